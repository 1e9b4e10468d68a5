// Library tar archives: header fields, scanning and the ".toc" index, the
// lookup, reading members through the byte streams, and the archive list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "test_kernel.h"
#include "base/mcl_bytestream.h"
#include "io/mfo_tar.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"

namespace {

// A file that can't be opened yields an empty string, so a caller can't tell a missing file from
// an empty one by this result.
std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream's destructor flushes and closes it, so the bytes are
// on hand for the next open once this returns.
void spill(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// One tar header block: the name, the size as 11 octal digits, the type.
std::string header(const std::string& name, size_t size, char type) {
    // Every field not set below stays zero, the checksum included. A name of 100 bytes or more
    // fills its field without a terminating zero, and longer ones are cut.
    std::string h(512, '\0');
    std::memcpy(&h[0], name.data(), std::min<size_t>(name.size(), 100));
    char field[12];
    // Eleven digits and the terminating zero fill the 12-byte size field exactly: 5 bytes of data
    // give "00000000005".
    std::snprintf(field, sizeof field, "%011zo", size);
    std::memcpy(&h[124], field, 12);
    h[156] = type;
    return h;
}

std::string padded(const std::string& data) {
    // The outer modulo keeps data that already ends on a block boundary from gaining a whole extra
    // block: 5 bytes get 507 zeros, while 0 or 512 bytes get none.
    return data + std::string((512 - data.size() % 512) % 512, '\0');
}

std::string entry(const std::string& name, const std::string& data, char type = '0') {
    return header(name, data.size(), type) + padded(data);
}

// Regular members and the two zero blocks a tar tool ends with.
std::string archive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string t;
    for (const auto& m : members) t += entry(m.first, m.second);
    return t + std::string(1024, '\0');
}

// A non-empty KALIX_FIXTURES wins over the folder derived from this source file. If the compiler
// was given a relative path, the fallback is relative too and must be used before a test changes
// the current directory.
std::string fixtureDir() {
    const char* root = std::getenv("KALIX_FIXTURES");
    if (root && *root) return std::string(root) + "/files";
    std::string dir = __FILE__;
    return dir.substr(0, dir.rfind('/')) + "/../fixtures/files";
}

// Sets the modification time of a file, in seconds from now.
void age(const std::string& file, long seconds) {
    // utimes takes the access time first and the modification time second; both get the same
    // value. Negative seconds put the file in the past.
    struct timeval tv[2];
    gettimeofday(&tv[0], nullptr);
    tv[0].tv_sec += seconds;
    tv[1] = tv[0];
    utimes(file.c_str(), tv);
}

// Gives each test a fresh temporary folder and one closed archive object, and puts back the
// process-wide state that tests alter: the services, the tar operations and the current directory.
class TarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state is saved before the assertion below can fail, because GoogleTest runs TearDown
        // even after a fatal failure in SetUp.
        saved_ = std::make_unique<kxtest::SavedServices>();
        savedOps_ = MCLV_tar_ops;
        cwd_ = std::filesystem::current_path();
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/kxtar.XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "";
        ASSERT_FALSE(dir_.empty());
        kxtest::add("MFO/tar");
    }
    void TearDown() override {
        kxtest::reset();
        std::error_code ec;
        // Some tests change into dir_, so the old directory is restored before the folder is
        // removed. The error code overloads keep a failure here from throwing out of TearDown.
        std::filesystem::current_path(cwd_, ec);
        MCLV_tar_ops = savedOps_;
        saved_.reset();
        std::filesystem::remove_all(dir_, ec);
    }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    // An archive file of the members, opened.
    MCLT_TarFile& open(const std::string& bytes, int expect = 1) {
        // The expected result is 1 for an archive opened with its index written, and 0 when the
        // index could not be written. The archive must be closed before a second call in one test,
        // since opening an open one gives -1.
        spill(at("t.tar"), bytes);
        EXPECT_EQ(tar_.Open(at("t.tar").c_str()), expect) << tar_.errorText();
        return tar_;
    }
    // Goes through the byte stream with an "archive#member" path, not through tar_. The text
    // "<closed>" marks a failed open, which keeps it apart from an empty member.
    std::string readMember(const std::string& memberPath) {
        MCLT_iostream s;
        if (!s.io_fopen(memberPath.c_str(), "r")) return "<closed>";
        std::string text;
        // The loop ends on a negative result and not on a zero byte, so binary members come back
        // whole.
        for (int c; (c = s.io_fgetc()) >= 0;) text += static_cast<char>(c);
        s.io_fclose();
        return text;
    }

    std::string dir_;
    std::filesystem::path cwd_;
    MCLT_TarFile tar_;
    std::unique_ptr<kxtest::SavedServices> saved_;
    MCLT_tar_ops savedOps_;
};

TEST(TarHeader, Octal2LongReadsOctalFieldsAndRefusesOthers) {
    // The width bounds how many characters are read: "7777" with width 3 is octal 777, or 511.
    // Leading blanks are skipped and a trailing blank or zero byte ends the number, so "   17 " is
    // 15. A foreign character such as the x in "12x" gives -1, while an empty field gives 0.
    struct Case {
        int width;
        const char* text;
        long value;
    } cases[] = {
        {11, "00000000021", 17},      {11, "0000644\0", 420},   {11, "   17 ", 15},
        {11, "", 0},                  {11, "12x", -1},          {3, "7777", 511},
        {3, "    ", -1},              {3, "   ", 0},            {2, "  7", 0},            {11, "00000001000\0", 512},
        {0, "17", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZEL_octal2long(c.width, c.text), c.value) << '"' << c.text << "\" " << c.width;
}

// The archive of the fixtures was made with `tar -b1 -cf lib.tar std/a.kx`.
TEST_F(TarTest, ToolMadeArchiveIsIndexedAndItsMemberRead) {
    // The archive is copied because its index is written beside it; the fixture folder stays
    // untouched.
    std::filesystem::copy_file(fixtureDir() + "/lib.tar", at("lib.tar"));
    const std::string content = readMember(at("lib.tar") + "#std/a.kx");
    EXPECT_EQ(content, "mark(\"a.kx\"):\n42\n");

    // The index: the member and the two zero blocks, which have empty names.
    const std::string toc = slurp(at("lib.toc"));
    // Each line holds start, end and name, sorted by name, so the empty names come first. The
    // member's header fills bytes 0 to 511 and its 17 bytes of data run from 512 up to 529. The
    // zero blocks at 1024 and 1536 are taken as headers, with data starting 512 bytes later. The
    // total 11 counts a terminator per name: 9 + 1 + 1.
    EXPECT_EQ(toc,
              "KALIX_TARINDEX\n"
              "### DO NOT MODIFY THIS FILE BY HAND ###\n"
              "3           11          number of Files, total file name length\n"
              "1536        1536        \n"
              "2048        2048        \n"
              "512         529         std/a.kx\n");
    // A '/' after the '#' is skipped.
    EXPECT_EQ(readMember(at("lib.tar") + "#/std/a.kx"), content);
}

TEST_F(TarTest, TrustedIndexIsReadAndAStaleOrForeignOneRescanned) {
    spill(at("t.tar"), archive({{"a.kx", "alpha"}}));
    ASSERT_EQ(tar_.Open(at("t.tar").c_str()), 1);
    tar_.Close();
    long s = 0, e = 0;

    // An index of the right form is believed: it names the member b.kx.
    std::string toc = slurp(at("t.toc"));
    // The new name has the same length, so the counts in the index still agree with its lines.
    toc.replace(toc.find("a.kx"), 4, "b.kx");
    spill(at("t.toc"), toc);
    // Five seconds ahead makes the index clearly newer than the archive, whatever the resolution
    // of the file times.
    age(at("t.toc"), 5);
    ASSERT_EQ(tar_.Open(at("t.tar").c_str()), 1);
    EXPECT_EQ(tar_.FindLibFile("b.kx", s, e), 1);
    // The archive does hold a.kx, so this miss shows that the index was used without a scan.
    EXPECT_EQ(tar_.FindLibFile("a.kx", s, e), 0);
    tar_.Close();

    // Older than the archive, of another first line, or with counts that
    // disagree with its lines: scanned again and rewritten.
    const std::vector<std::pair<std::string, long>> bad = {
        {toc, -100},
        {"OTHER_INDEX\n" + toc.substr(toc.find('\n') + 1), 5},
        {std::string(toc).replace(toc.find("3  "), 1, "4"), 5},
    };
    // All three indexes name b.kx, so finding a.kx proves a new scan. The last two are dated
    // ahead, which leaves their contents as the only ground for rejection.
    for (const auto& b : bad) {
        spill(at("t.toc"), b.first);
        age(at("t.toc"), b.second);
        ASSERT_EQ(tar_.Open(at("t.tar").c_str()), 1);
        EXPECT_EQ(tar_.FindLibFile("a.kx", s, e), 1) << b.first;
        EXPECT_EQ(tar_.FindLibFile("b.kx", s, e), 0);
        EXPECT_NE(slurp(at("t.toc")).find("a.kx"), std::string::npos);
        tar_.Close();
    }
}

TEST_F(TarTest, UnwritableIndexCostsOnlyTheScan) {
    // A directory of that name blocks the write even for root, which permission bits would not.
    std::filesystem::create_directory(at("t.toc"));  // no file can be made there
    MCLT_TarFile& t = open(archive({{"a.kx", "alpha"}}), 0);
    long s = 0, e = 0;
    EXPECT_EQ(t.FindLibFile("a.kx", s, e), 1);
}

TEST_F(TarTest, LookupIgnoresCaseButPrefersTheExactNeighbour) {
    MCLT_TarFile& t = open(archive({{"foo.kx", "lower"}, {"FOO.kx", "upper"}, {"bar.kx", "b"},
                                     {"pkg/x.kx", "x"}}));
    // The lookup yields byte offsets into the archive file, with the end exclusive. For foo.kx
    // they are 512 and 517, which cut out "lower".
    auto content = [&](const char* name) {
        long s = 0, e = 0;
        if (!t.FindLibFile(name, s, e)) return std::string("<none>");
        const std::string bytes = slurp(at("t.tar"));
        return bytes.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
    };
    EXPECT_EQ(content("foo.kx"), "lower");
    EXPECT_EQ(content("FOO.kx"), "upper");
    EXPECT_EQ(content("BAR.KX"), "b");
    EXPECT_EQ(content("Pkg/X.kx"), "x");
    EXPECT_EQ(content("baz.kx"), "<none>");
}

TEST_F(TarTest, MemberNamesBeginningWithTheArchiveFolderAreFound) {
    std::filesystem::create_directory(at("pkg"));
    spill(at("pkg/lib.tar"), archive({{"std/x.kx", "x!"}}));
    // Relative paths are needed here: the archive's folder is then "pkg/", the very prefix that
    // the first member name below carries and the stored name lacks.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_EQ(readMember("pkg/lib.tar#pkg/std/x.kx"), "x!");
    EXPECT_EQ(readMember("pkg/lib.tar#std/x.kx"), "x!");
    EXPECT_EQ(readMember("pkg/lib.tar#pkg/std/y.kx"), "<closed>");
}

TEST_F(TarTest, DataOfLongNameAndExtendedHeadersIsSkipped) {
    // The data of a long-name entry looks like a header of its own.
    const std::string disguised = header("evil.kx", 0, '0');
    // The long-name entry declares 512 bytes, exactly the disguised block. A scanner that failed
    // to step over data by its size would index evil.kx.
    const std::string bytes = entry("././@LongLink", disguised, 'L') +
                              entry("pax", "30 path=whatever\n", 'x') + entry("dir/", "", '5') +
                              entry("real.kx", "real") + std::string(1024, '\0');
    MCLT_TarFile& t = open(bytes);
    long s = 0, e = 0;
    EXPECT_EQ(t.FindLibFile("evil.kx", s, e), 0);
    EXPECT_EQ(t.FindLibFile("dir/", s, e), 0);
    EXPECT_EQ(t.FindLibFile("real.kx", s, e), 1);
    // real.kx and the two zero blocks.
    EXPECT_EQ(t.memberCount(), 3);
}

TEST_F(TarTest, ThreeMembersAndTwoZeroBlocksGiveFiveEntries) {
    MCLT_TarFile& t = open(archive({{"a", "1"}, {"b", "22"}, {"c", "333"}}));
    EXPECT_EQ(t.memberCount(), 5);
    EXPECT_EQ(t.entry(0).name, std::string());
    EXPECT_EQ(t.entry(1).name, std::string());
    // Each name counts its terminator: two bytes for each of the three members and one for each
    // empty name, 8 in all.
    EXPECT_EQ(t.nameBytes(), 2 + 2 + 2 + 1 + 1);
}

TEST_F(TarTest, MemberReadsStayInsideTheirMember) {
    MCLT_TarFile& t = open(archive({{"one", "ab\ncd"}, {"two", "0123456789"}}));
    // Both handles belong to one archive object, so the interleaved reads below show that each
    // keeps a position of its own.
    const long h1 = t.lfopen("one", "r");
    const long h2 = t.lfopen("two", "rb");
    ASSERT_GT(h1, 0);
    ASSERT_GT(h2, 0);
    char buf[64];
    ASSERT_NE(t.lfgets(buf, sizeof buf, h1), nullptr);
    EXPECT_STREQ(buf, "ab\n");
    // Alternate reads go on where each member stopped.
    EXPECT_EQ(t.lfgetc(h2), '0');
    ASSERT_NE(t.lfgets(buf, sizeof buf, h1), nullptr);
    EXPECT_STREQ(buf, "cd");  // never the bytes of the next member
    EXPECT_EQ(t.lfgets(buf, sizeof buf, h1), nullptr);
    EXPECT_EQ(t.lfeof(h1), 1);
    EXPECT_EQ(t.lfgetc(h2), '1');

    // Only whole items are read.
    EXPECT_EQ(t.lfread(buf, 3, 10, h2), 2u);
    EXPECT_EQ(std::string(buf, 6), "234567");
    EXPECT_EQ(t.lfread(buf, 3, 1, h2), 0u);

    // Seeks: from the start, from the position, before the end.
    EXPECT_EQ(t.lfseek(h2, 10, SEEK_END), 0);
    EXPECT_EQ(t.lfgetc(h2), '0');
    EXPECT_EQ(t.lfseek(h2, 3, SEEK_CUR), 0);
    EXPECT_EQ(t.lfgetc(h2), '4');
    EXPECT_EQ(t.lfseek(h2, 2, SEEK_SET), 0);
    EXPECT_EQ(t.lfgetc(h2), '2');
    EXPECT_EQ(t.lflength(h2), 10);
    // Valid targets run from 0 to length - 1, so 10 is refused as well as -1. Seeking to the very
    // end fails for the same reason, as the SEEK_END case with 0 shows.
    for (long off : {10L, -1L}) {
        EXPECT_EQ(t.lfseek(h2, off, SEEK_SET), 1);
        EXPECT_STREQ(t.errorText(), "fseek out of range.");
    }
    EXPECT_EQ(t.lfseek(h2, 0, SEEK_END), 1);

    EXPECT_EQ(t.lfclose(h1), 0);
    EXPECT_EQ(t.lfclose(h1), -1);
    EXPECT_STREQ(t.errorText(), "library file could not be closed (perhaps it's alreay closed?).");
    EXPECT_EQ(t.lfgetc(h1), -1);
    EXPECT_EQ(t.lfeof(h1), 1);
}

TEST_F(TarTest, EmptyMemberCannotBeSeekedAndZeroBytesDoNotShiftPositions) {
    // The explicit length 5 is needed, as a plain literal would stop at its zero byte. An empty
    // member has no valid position, so even a seek to 0 fails.
    MCLT_TarFile& t = open(archive({{"empty", ""}, {"bin", std::string("a\0b\nc", 5)}, {"z", "Z"}}));
    const long e = t.lfopen("empty", "r");
    EXPECT_EQ(t.lfseek(e, 0, SEEK_SET), 1);
    EXPECT_EQ(t.lfgetc(e), -1);
    const long b = t.lfopen("bin", "r");
    char buf[16];
    // This line is the 4 bytes "a", zero, "b" and newline, though strlen sees 1. The position must
    // advance by bytes read, or the next call would not start at "c".
    ASSERT_NE(t.lfgets(buf, sizeof buf, b), nullptr);
    ASSERT_NE(t.lfgets(buf, sizeof buf, b), nullptr);
    EXPECT_STREQ(buf, "c");
    EXPECT_EQ(t.lfgets(buf, sizeof buf, b), nullptr);
}

TEST_F(TarTest, MembersAreReadOnlyAndMissingOnesFail) {
    spill(at("t.tar"), archive({{"a.kx", "alpha"}}));
    for (const char* mode : {"w", "a", "wb"}) {
        MCLT_iostream s;
        EXPECT_EQ(s.io_fopen((at("t.tar") + "#a.kx").c_str(), mode), 0) << mode;
        EXPECT_EQ(s.GetType(), MCL_KIND_NONE);
    }
    MCLT_TarFile& t = open(archive({{"a.kx", "alpha"}}));
    // Failure is 0 here, which is why handles start at 1.
    EXPECT_EQ(t.lfopen("a.kx", "w"), 0);
    EXPECT_STREQ(t.errorText(), "Cannot write into tar archive.");
    EXPECT_EQ(t.lfopen("b.kx", "r"), 0);
    EXPECT_STREQ(t.errorText(), "library file not found in tar archive.");
    EXPECT_EQ(readMember(at("missing.tar") + "#a.kx"), "<closed>");
}

TEST_F(TarTest, OpeningAndClosingReportTheirState) {
    spill(at("t.tar"), archive({{"a.kx", "alpha"}}));
    EXPECT_EQ(tar_.Close(), 1);
    EXPECT_STREQ(tar_.errorText(), "tar archive already closed.");
    EXPECT_EQ(tar_.lfopen("a.kx", "r"), 0);
    EXPECT_STREQ(tar_.errorText(), "tar archive not open.");
    ASSERT_EQ(tar_.Open(at("t.tar").c_str()), 1);
    EXPECT_STREQ(tar_.folder(), (dir_ + "/").c_str());
    EXPECT_STREQ(tar_.baseName(), "t");
    EXPECT_EQ(tar_.Open(at("t.tar").c_str()), -1);
    EXPECT_STREQ(tar_.errorText(), "tar archive already open.");
    const long h = tar_.lfopen("a.kx", "r");
    // Closing succeeds although a member is still open; its handle then fails with an error
    // instead of reading.
    EXPECT_EQ(tar_.Close(), 0);
    EXPECT_EQ(tar_.lfseek(h, 0, SEEK_SET), 1);
    EXPECT_STREQ(tar_.errorText(), "tar file not open.");

    MCLT_TarFile other;
    EXPECT_EQ(other.Open(at("none.tar").c_str()), -1);
    EXPECT_STREQ(other.errorText(), "fopen on tar archive failed.");
    // The file exists and is a well-formed empty archive, so it is the 40-character base name that
    // makes the open fail.
    const std::string longName = at(std::string(40, 'n') + ".tar");
    spill(longName, archive({}));
    EXPECT_EQ(other.Open(longName.c_str()), -1);
}

TEST_F(TarTest, SecureKernelRefusesArchivesOutsideTheReadList) {
    spill(at("t.tar"), archive({{"a.kx", "alpha"}}));
    ZELV_services.secure_kernel = [] { return true; };
    // The path is kept as an own copy, because the setter below replaces the current one. The
    // checks use EXPECT, since a failing ASSERT would leave the test before the path is put back.
    const std::string saved = ZELV_env.secureReadPath();
    ZELV_env.setSecureReadPath("/nonexistent-kalix-folder");
    EXPECT_EQ(tar_.Open(at("t.tar").c_str()), -1);
    EXPECT_STREQ(tar_.errorText(), "Secure kernel, permission denied.");
    ZELV_env.setSecureReadPath(saved.c_str());
}

TEST_F(TarTest, HandleTableGrowsBeyondItsFirstForty) {
    MCLT_TarFile& t = open(archive({{"a.kx", "alpha"}}));
    std::vector<long> handles;
    // The first table has slots 0 to 39 with slot 0 never given out, so handle 40 is the first
    // that needs a larger table.
    for (int i = 0; i < 45; ++i) handles.push_back(t.lfopen("a.kx", "r"));
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), 45);
    EXPECT_TRUE(t.hasOpenMembers());
    // Freed handles are given out again from the lowest.
    EXPECT_EQ(t.lfclose(3), 0);
    EXPECT_EQ(t.lfopen("a.kx", "r"), 3);

    MCLT_LibFileTable table;
    EXPECT_EQ(table.capacity(), 40);
    EXPECT_EQ(table.freeCount(), 39);
    // The reserved slot 0 and the first index past the table are both refused with 1.
    EXPECT_EQ(table.CloseFileEntry(0), 1);
    EXPECT_EQ(table.CloseFileEntry(40), 1);
}

TEST_F(TarTest, ListOpensEachArchivePathOnce) {
    spill(at("t.tar"), archive({{"a.kx", "alpha"}}));
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Archives are told apart by the path as written, so "t.tar" and "./t.tar" give two objects
    // for one file. The count of 2 holds only if the list was empty when the test began.
    MCLT_TarFile* a = MCLV_TAR_LIST.FindTar("t.tar");
    MCLT_TarFile* b = MCLV_TAR_LIST.FindTar("./t.tar");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(MCLV_TAR_LIST.FindTar("t.tar"), a);
    EXPECT_EQ(MCLV_TAR_LIST.count(), 2);
    EXPECT_EQ(MCLV_TAR_LIST.FindTar("missing.tar"), nullptr);

    // An archive whose member is still read survives the closing of the
    // list as a closed archive: the stream sees its end.
    MCLT_iostream s;
    ASSERT_EQ(s.io_fopen((at("t.tar") + "#a.kx").c_str(), "r"), 1);
    EXPECT_EQ(s.io_fgetc(), 'a');
    MCLV_TAR_LIST.CloseAll();
    EXPECT_EQ(s.io_fgetc(), -1);
    EXPECT_EQ(s.io_feof(), 1);
}

}  // namespace
