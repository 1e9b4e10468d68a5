// Kernel byte streams: ids, kinds, member paths, and the operations of
// closed, file and archive-member streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/mcl_bytestream.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"

namespace kxmain {
// Declared by hand here; the tests that open real files or archive members call it before their
// first open.
void installDoubles();
// Process-wide flag, so a test that raises it must lower it again before anything opens a relative
// name.
extern bool gSecure;
}  // namespace kxmain

namespace {

// Makes a uniquely named file under /tmp holding exactly the given content and returns its path.
// The descriptor is closed first, because the streams open the file by name; the caller has to
// unlink it.
std::string tempFile(const std::string& content) {
    // mkstemp writes the chosen characters over the six X, so the template must be a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/kx_stream_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    return name;
}

TEST(ByteStream, IdsCountFromFourAndStandardStreamsKeepTheirs) {
    // Sets the counter so the ids don't depend on tests that ran before. From 3 the first stream
    // gets 4, the stdout stream reports 2 but still uses up 5, and next gets 6.
    MCLV_NEXT_ID = 3;
    MCLT_iostream first;
    EXPECT_EQ(first.GetId(), 4);
    MCLT_iostream out(stdout);
    EXPECT_EQ(out.GetId(), 2);
    MCLT_iostream next;
    EXPECT_EQ(next.GetId(), 6);   // the standard stream advanced the counter
    EXPECT_EQ(MCLT_iostream(stdin).GetId(), 1);
    EXPECT_EQ(MCLT_iostream(stderr).GetId(), 3);
    MCLT_iostream copy(next);
    EXPECT_EQ(copy.GetId(), 6);   // a copy is the same stream
}

TEST(ByteStream, MemberPathsSplitAtTheLastHash) {
    struct Case {
        const char* path;
        // Expected answer of ScanURL: 2 for the paths containing ".tar#" and 1 for the others, so
        // a '#' after another extension, as in a.tarx#b, is not enough.
        int url;
        // 0 when the path holds a '#' to split at, -1 when it holds none. One slash right after
        // the '#' is dropped from the member, so "#/std/a.kx" gives "std/a.kx".
        int split;
        const char* archive;
        const char* member;
    };
    const Case cases[] = {
        {"lib/x.tar#/std/a.kx", 2, 0, "lib/x.tar", "std/a.kx"},
        {"a.tar#b#c", 2, 0, "a.tar#b", "c"},
        {"lib/x.tar#", 2, 0, "lib/x.tar", ""},
        {"a.tarx#b", 1, 0, "a.tarx", "b"},
        {"dir.tar/file", 1, -1, "", nullptr},
        {"plain.kx", 1, -1, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ScanURL(c.path), c.url);
        // Both outputs start with wrong values, so the unsplit cases also prove that ScanTarURL
        // sets length to 0 and member to null when it returns -1.
        size_t length = 99;
        const char* member = "x";
        EXPECT_EQ(ScanTarURL(c.path, length, member), c.split);
        EXPECT_EQ(std::string(c.path, length), c.archive);
        if (c.member) EXPECT_STREQ(member, c.member);
        else EXPECT_EQ(member, nullptr);
    }
}

TEST(ByteStream, NeverOpenedStreamAnswersAsClosed) {
    // A default stream has no kind, and some of its answers differ from those of a closed file
    // stream: io_fputs gives 0 here but -1 there.
    MCLT_iostream s;
    char buf[8];
    EXPECT_EQ(s.GetType(), MCL_KIND_NONE);
    EXPECT_EQ(s.io_fputs("abc"), 0);
    EXPECT_EQ(s.io_fputc('a'), -1);
    EXPECT_EQ(s.io_feof(), 1);
    EXPECT_EQ(s.io_fgetc(), -1);
    EXPECT_EQ(s.io_fgets(buf, sizeof buf), nullptr);
    EXPECT_EQ(s.io_fread(buf, 1, 4), 0u);
    EXPECT_EQ(s.io_fwrite("ab", 1, 2), 0u);
    EXPECT_EQ(s.io_fprintf("%d", 1), -1);
    EXPECT_EQ(s.io_fflush(), -1);
    EXPECT_EQ(s.io_fseek(0, SEEK_SET), 1);
    EXPECT_EQ(s.io_flength(), -1);
    EXPECT_FALSE(s.io_isopen());
    EXPECT_EQ(s.io_fclose(), 0);
    // Two streams of no kind don't compare equal, so comparing with a fresh stream can't be used
    // to ask whether a stream is unopened.
    EXPECT_FALSE(s == MCLT_iostream());
}

TEST(ByteStream, ClosedFileStreamRefusesOutput) {
    // Constructing from a null FILE pointer still makes a stream of the file kind, only a closed
    // one. Closing it succeeds and takes the kind back to none.
    MCLT_iostream s(nullptr);
    EXPECT_EQ(s.GetType(), MCL_KIND_FILE);
    EXPECT_FALSE(s.io_isopen());
    EXPECT_EQ(s.io_fputs("abc"), -1);
    EXPECT_EQ(s.io_fputc('a'), -1);
    EXPECT_EQ(s.io_fflush(), -1);
    EXPECT_EQ(s.io_feof(), 1);
    EXPECT_EQ(s.io_fclose(), 0);
    EXPECT_EQ(s.GetType(), MCL_KIND_NONE);
}

TEST(ByteStream, FileStreamReadsWritesAndMeasures) {
    kxmain::installDoubles();
    // 15 bytes in all: 6 for "hello\n" and 9 for "world 42\n".
    std::string path = tempFile("hello\nworld 42\n");
    MCLT_iostream s;
    ASSERT_EQ(s.io_fopen(path.c_str(), "r"), 1);
    EXPECT_EQ(s.GetType(), MCL_KIND_FILE);
    EXPECT_TRUE(s.io_isopen());
    EXPECT_EQ(s.io_fgetc(), 'h');
    char buf[16];
    ASSERT_NE(s.io_fgets(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "ello\n");
    // Measured after 6 bytes were read. Were the position not put back, the scan below would not
    // start at "world".
    EXPECT_EQ(s.io_flength(), 15);   // the position stays
    char word[8];
    int n = 0;
    EXPECT_EQ(s.io_fscanf("%7s %d", word, &n), 2);
    EXPECT_STREQ(word, "world");
    EXPECT_EQ(n, 42);
    s.io_rewind();
    EXPECT_EQ(s.io_fgetc(), 'h');
    EXPECT_EQ(s.io_fclose(), 0);
    EXPECT_EQ(s.GetType(), MCL_KIND_NONE);

    MCLT_iostream w;
    ASSERT_EQ(w.io_fopen(path.c_str(), "w"), 1);
    EXPECT_GE(w.io_fputs("ab"), 0);
    EXPECT_EQ(w.io_fputc('c'), 'c');
    EXPECT_EQ(w.io_fprintf("%d", 7), 1);
    EXPECT_EQ(w.io_fwrite("xy", 1, 2), 2u);
    EXPECT_EQ(w.io_fflush(), 0);
    // 2 bytes from "ab", 1 from 'c', 1 from "7" and 2 from "xy"; opening with "w" has emptied the
    // old 15 bytes.
    EXPECT_EQ(w.io_flength(), 6);
    w.io_fclose();
    unlink(path.c_str());
}

TEST(ByteStream, CopiesShareTheFileAndOneCloseClosesAll) {
    kxmain::installDoubles();
    std::string path = tempFile("abc");
    MCLT_iostream a;
    ASSERT_EQ(a.io_fopen(path.c_str(), "r"), 1);
    {
        // The inner block makes the copy's destructor run while the original is still in use.
        MCLT_iostream copy(a);
        EXPECT_TRUE(copy == a);
    }
    EXPECT_EQ(a.io_fgetc(), 'a');   // destroying the copy closed nothing
    MCLT_iostream b(a);
    // b goes on at the second byte because copies share one file position as well as the file.
    EXPECT_EQ(b.io_fgetc(), 'b');
    EXPECT_EQ(b.io_fclose(), 0);
    EXPECT_FALSE(a.io_isopen());    // closed for every copy
    // Using a FILE after fclose is undefined behaviour, so the closed state must reach the copies;
    // a answers from it instead of touching the file.
    EXPECT_EQ(a.io_fgetc(), -1);
    EXPECT_EQ(a.io_fputs("x"), -1);
    EXPECT_EQ(a.io_feof(), 1);
    unlink(path.c_str());
}

TEST(ByteStream, ResetDetachesWithoutClosing) {
    kxmain::installDoubles();
    std::string path = tempFile("abc");
    MCLT_iostream a;
    ASSERT_EQ(a.io_fopen(path.c_str(), "r"), 1);
    MCLT_iostream b(a);
    // Only b lets go of the file. The original still has to be closed, or the file would stay
    // open.
    b.io_reset();
    EXPECT_EQ(b.GetType(), MCL_KIND_NONE);
    EXPECT_EQ(a.io_fgetc(), 'a');
    a.io_fclose();
    unlink(path.c_str());
}

TEST(ByteStream, FailedOpenLeavesAClosedFileStream) {
    kxmain::installDoubles();
    MCLT_iostream s;
    EXPECT_EQ(s.io_fopen("/nonexistent/dir/file.kx", "r"), 0);
    // A failed file open leaves the file kind behind, whereas the failed member opens tested below
    // leave no kind.
    EXPECT_EQ(s.GetType(), MCL_KIND_FILE);
    EXPECT_FALSE(s.io_isopen());

    // A secure kernel refuses a relative name before opening anything.
    kxmain::gSecure = true;
    std::string path = tempFile("abc");
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir("/tmp"), 0);
    // Drops the five characters of "/tmp/", which leaves a name relative to the new working
    // directory.
    std::string rel = path.substr(5);
    EXPECT_EQ(s.io_fopen(rel.c_str(), "r"), 0);
    EXPECT_FALSE(s.io_isopen());
    kxmain::gSecure = false;
    // The same name opens once the flag is down, so the refusal came from the flag and not from
    // the file.
    EXPECT_EQ(s.io_fopen(rel.c_str(), "r"), 1);
    s.io_fclose();
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
    unlink(path.c_str());
}

// A fake archive layer: one archive "lib/x.tar" with the member "std/a.kx"
// holding "12 ab\nrest".
namespace fake {
const char kContent[] = "12 ab\nrest";
// A non-null marker that is not dereferenced: the fake functions ignore their archive argument.
MCLT_TarFile* const kTar = reinterpret_cast<MCLT_TarFile*>(0x1000);
// One position and one open flag serve the whole fake, so it can model just one open member at a
// time.
long pos = 0;
bool open = false;
std::string lastArchive;

MCLT_TarFile* find(const char* path) {
    lastArchive = path;
    return std::strcmp(path, "lib/x.tar") == 0 ? kTar : nullptr;
}
// Accepts the member name only without its leading slash and refuses writing modes. 0 means
// failure; 3 is an arbitrary non-zero member handle.
long lfopen(MCLT_TarFile*, const char* member, const char* mode) {
    if (mode[0] == 'w' || mode[0] == 'a' || std::strcmp(member, "std/a.kx") != 0) return 0;
    open = true;
    pos = 0;
    return 3;
}
int lfclose(MCLT_TarFile*, long) {
    open = false;
    return 0;
}
int lfgetc(MCLT_TarFile*, long) {
    return pos < static_cast<long>(sizeof kContent - 1) ? kContent[pos++] : -1;
}
// Follows fgets: it stops after a newline, which it keeps, after size - 1 characters or at the
// end, and returns null only when nothing is left.
char* lfgets(MCLT_TarFile*, char* buf, int size, long) {
    long left = static_cast<long>(sizeof kContent - 1) - pos;
    if (left <= 0) return nullptr;
    int k = 0;
    while (k < size - 1 && k < left) {
        buf[k] = kContent[pos + k];
        if (buf[k++] == '\n') break;
    }
    buf[k] = 0;
    pos += k;
    return buf;
}
// True as soon as the last byte has been read, while C's feof needs a read beyond the end first.
int lfeof(MCLT_TarFile*, long) { return pos >= static_cast<long>(sizeof kContent - 1); }
long lflength(MCLT_TarFile*, long) { return sizeof kContent - 1; }
}  // namespace fake

TEST(ByteStream, MemberStreamsGoThroughTheArchiveLayer) {
    kxmain::installDoubles();
    MCLT_iostream s;
    EXPECT_EQ(s.io_fopen("lib/x.tar#/std/a.kx", "r"), 0);   // no archive layer yet
    EXPECT_EQ(s.GetType(), MCL_KIND_NONE);

    MCLV_tar_ops.find = fake::find;
    MCLV_tar_ops.lfopen = fake::lfopen;
    MCLV_tar_ops.lfclose = fake::lfclose;
    MCLV_tar_ops.lfgetc = fake::lfgetc;
    MCLV_tar_ops.lfgets = fake::lfgets;
    MCLV_tar_ops.lfeof = fake::lfeof;
    MCLV_tar_ops.lflength = fake::lflength;

    EXPECT_EQ(s.io_fopen("lib/x.tar#/std/a.kx", "w"), 0);   // members are read-only
    EXPECT_EQ(s.GetType(), MCL_KIND_NONE);
    EXPECT_EQ(s.io_fopen("lib/y.tar#a.kx", "r"), 0);
    // The archive part is 604 characters long. The open must fail before find is called, so
    // lastArchive still holds the name from the previous open.
    EXPECT_EQ(s.io_fopen((std::string(600, 'd') + ".tar#m").c_str(), "r"), 0);
    EXPECT_EQ(fake::lastArchive, "lib/y.tar");   // the overlong archive was not looked up

    ASSERT_EQ(s.io_fopen("lib/x.tar#/std/a.kx", "r"), 1);
    EXPECT_EQ(s.GetType(), MCL_KIND_MEMBER);
    EXPECT_TRUE(s.io_isopen());
    EXPECT_EQ(s.io_fputs("x"), -1);
    EXPECT_EQ(s.io_fputc('x'), -1);
    EXPECT_EQ(s.io_fwrite("x", 1, 1), 0u);
    EXPECT_EQ(s.io_fprintf("x"), -1);
    EXPECT_EQ(s.io_fflush(), -1);
    EXPECT_EQ(s.io_flength(), 10);
    int n = 0;
    char w[4];
    // The scan also uses up the newline after "ab", so the next character is 'r'. The width 3
    // leaves room for the terminator in w.
    EXPECT_EQ(s.io_fscanf("%d %3s", &n, w), 2);
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(w, "ab");
    EXPECT_EQ(s.io_fgetc(), 'r');
    MCLT_iostream copy(s);
    EXPECT_TRUE(copy == s);
    EXPECT_EQ(copy.io_fclose(), 0);
    EXPECT_FALSE(fake::open);
    EXPECT_FALSE(s.io_isopen());
    EXPECT_EQ(s.io_fgetc(), -1);
    EXPECT_EQ(s.io_feof(), 1);

    // The table is global; putting the empty one back lets later tests start without an archive
    // layer, as the first open above requires.
    MCLV_tar_ops = MCLV_no_tar_ops;
}

TEST(ByteStream, StringScans) {
    // The first two results are lengths of leading runs: "aab" lies within the set, and "abc"
    // comes before the '-'. The third is a pointer to the first match, null when there is none.
    EXPECT_EQ(MEN_mbsspn("aab-c", "ab"), 3u);
    EXPECT_EQ(MEN_mbscspn("abc-d", "-"), 3u);
    EXPECT_STREQ(MEN_mbspbrk("abc-d", "-d"), "-d");
    EXPECT_EQ(MEN_mbspbrk("abc", "xyz"), nullptr);
}

}  // namespace
