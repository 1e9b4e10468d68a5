// File handles and the file built-ins: opening and file kinds, temporary
// files, appending, WRITEPATH, the watermark, fprint and write, fread and
// MFO_read, finput and ftextinput, the protocol file, locks and the file
// name helpers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "io/mfo_file.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_out.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mpa_parser.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

#include "files_fixture.h"

namespace {

using namespace kxfiles;

// Helpers that move between handle numbers, which the tests compare and do sums with, and the
// kernel objects the built-ins take and return.
class MfoFile : public FilesTest {
protected:
    // fopen(args...) as a handle number (-1 for anything else).
    int32_t open(std::initializer_list<MMMTheader*> args) {
        // The reference frees the returned object once its number is taken. A FAIL result becomes
        // -1, so tests check for a number above 0 before they use the handle.
        MNST_ref h(invoke(MFO_eval_fopen, "fopen", args));
        return handleValue(h.get());
    }
    // Opens as Text, so no binary headers get into the file and its content is exactly what a test
    // prints.
    int32_t openText(const std::string& name, const char* mode = "Write") {
        return open({str(path(name).c_str()), ident("Text"), ident(mode)});
    }
    // Null when the number belongs to no open handle. Tests that read a field of the result at
    // once therefore rely on the handle being open.
    const _MFOT_finfo* info(int32_t h) {
        MNST_ref n(num(h));
        return MFO_handle_info(n.get());
    }
    static std::string bytes(std::initializer_list<int> b) {
        std::string s;
        for (int c : b) s += static_cast<char>(c);
        return s;
    }
};

// The length is given because the bytes include zeros: without it the string would end after the
// fifth byte. A new binary file holds these eight bytes before any object is written.
const std::string kBinHeaders = std::string("\x03\x01\x01\x01\x02\x00\x00\x00", 8);

TEST_F(MfoFile, HandlesCountFromOneAndKeepTheirNames) {
    // Expecting 1 relies on no handle being open when a test starts.
    EXPECT_EQ(openText("a.txt"), 1);
    EXPECT_EQ(openText("b.txt"), 2);
    EXPECT_EQ(run(MFO_eval_fname, "fname", {num(2)}), "\"" + path("b.txt") + "\"");
    // 0 stands for the standard output. It has no file name, and closing it is accepted without an
    // error.
    EXPECT_EQ(run(MFO_eval_fname, "fname", {num(0)}), "NIL");
    EXPECT_EQ(run(MFO_eval_fclose, "fclose", {num(0)}), "NULL");
    EXPECT_EQ(run(MFO_eval_fclose, "fclose", {num(1)}), "NULL");
    // After closing, the number is unknown again, so a second fclose is an error and not a silent
    // success.
    EXPECT_EQ(info(1), nullptr);
    EXPECT_EQ(errorOf(MFO_eval_fclose, "fclose", {num(1)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fclose, "fclose", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_fclose, "fclose", {str("x")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fname, "fname", {num(7)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fname, "fname", {num(1), num(2)}), 1004);
}

TEST_F(MfoFile, FopenRefusesMalformedRequests) {
    const std::string n = path("x");
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {str(n.c_str()), str("y")}), 1005);
    // One format and one mode at most: two of the same sort are refused even though each is valid
    // alone.
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {str(n.c_str()), ident("Text"), ident("Bin")}),
              1005);
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {str(n.c_str()), ident("Read"), ident("Write")}),
              1005);
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {num(3)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {ident("Other"), str(n.c_str())}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {ident("Text")}), 1005);
    // TempFile chooses its own name and is meant for writing, so neither a name nor Read may go
    // with it.
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {ident("TempFile"), str(n.c_str())}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fopen, "fopen", {ident("TempFile"), ident("Read")}), 1005);
    // A well-formed request for a file that can't be opened returns the value FAIL and raises
    // nothing. Scripts have to test the result, and so does open above.
    EXPECT_EQ(run(MFO_eval_fopen, "fopen", {str(path("missing").c_str())}), "FAIL");
    EXPECT_EQ(run(MFO_eval_fopen, "fopen", {str(path("no/such/dir").c_str()), ident("Write")}),
              "FAIL");
}

TEST_F(MfoFile, FirstBytesDecideTheKindOfAFile) {
    const std::string bin = path("k.bin");
    // Write without a format makes a binary file.
    const int32_t h = open({str(bin.c_str()), ident("Write")});
    EXPECT_EQ(info(h)->format, MFO_BIN);
    EXPECT_EQ(run(MFO_eval_fclose, "fclose", {num(h)}), "NULL");
    EXPECT_EQ(readFile(bin), kBinHeaders);

    const int32_t r = open({str(bin.c_str())});
    ASSERT_GT(r, 0);
    EXPECT_EQ(info(r)->format, MFO_BIN);
    EXPECT_EQ(info(r)->mode, MFO_READ);
    // The kind found in the file wins over the requested one: a binary file opens neither as Text
    // nor as Raw.
    EXPECT_EQ(run(MFO_eval_fopen, "fopen", {str(bin.c_str()), ident("Text")}), "FAIL");
    EXPECT_EQ(run(MFO_eval_fopen, "fopen", {str(bin.c_str()), ident("Raw")}), "FAIL");

    // Files too short to hold a header, even empty ones, count as text. The last case starts with
    // 3 like a binary file, but its next bytes differ from the known header, so it is refused and
    // not taken for text.
    struct Case {
        std::string content;
        int32_t format;   // of fopen(name), 0: FAIL
    } cases[] = {{"x := 1:\n", MFO_TEXT}, {"ab", MFO_TEXT}, {"", MFO_TEXT},
                 {std::string("\x03\x02\x02\x01", 4), 0}};
    for (const Case& c : cases) {
        writeFile(path("k.txt"), c.content);
        const int32_t t = open({str(path("k.txt").c_str())});
        // A refused file has no handle, so its format is counted as 0 without asking for its info.
        EXPECT_EQ(t > 0 ? info(t)->format : 0, c.format) << c.content;
    }
    const int32_t raw = open({str(path("k.txt").c_str()), ident("Raw")});
    EXPECT_EQ(raw, -1);  // the kind-4 file is refused by every reader
    writeFile(path("k.txt"), "abc");
    // Raw comes from the request here: by its content alone this file would be opened as text.
    EXPECT_EQ(info(open({str(path("k.txt").c_str()), ident("Raw")}))->format, MFO_RAW);
}

TEST_F(MfoFile, TempFileIsPrivateAndBinary) {
    const int32_t h = open({ident("TempFile")});
    ASSERT_GT(h, 0);
    MNST_ref name(invoke(MFO_eval_fname, "fname", {num(h)}));
    const std::string file = MSR_get_string(name.get());
    // in the kernel's own folder, /tmp/kalix.<pid>.XXXXXX, mode 0700
    const std::string folder = "/tmp/kalix." + std::to_string(getpid()) + ".";
    ASSERT_EQ(file.compare(0, folder.size(), folder), 0) << file;
    // After the prefix come six characters that complete the folder name, a slash and six
    // characters of file name.
    ASSERT_EQ(file.size(), folder.size() + 6 + 1 + 6) << file;
    struct stat st;
    // lstat does not follow symbolic links, so a link in place of the folder or the file would
    // fail the type checks below.
    ASSERT_EQ(lstat(file.substr(0, folder.size() + 6).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the permission bits are compared: nobody but the owner may enter the folder, and below
    // nobody else may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(info(h)->format, MFO_BIN);
    MMMfree(invoke(MFO_eval_fclose, "fclose", {num(h)}));
    EXPECT_EQ(readFile(file), kBinHeaders);
    // This file lies outside the test's own folder, so the test removes it itself.
    std::remove(file.c_str());
}

TEST_F(MfoFile, AppendKeepsTheKindOfTheFile) {
    writeFile(path("t.txt"), "one\n");
    // No format is given, so it is taken from the existing file. If it were treated as new, binary
    // headers would end up after "one\n".
    const int32_t h = open({str(path("t.txt").c_str()), ident("Append")});
    ASSERT_GT(h, 0);
    MMMfree(invoke(MFO_eval_fprint, "fprint", {ident("Unquoted"), num(h), str("two")}));
    MMMfree(invoke(MFO_eval_fclose, "fclose", {num(h)}));
    EXPECT_EQ(readFile(path("t.txt")), "one\ntwo\n");

    // A missing file becomes a binary file with both headers.
    const int32_t b = open({str(path("new.bin").c_str()), ident("Append")});
    EXPECT_EQ(info(b)->format, MFO_BIN);
    MMMfree(invoke(MFO_eval_fclose, "fclose", {num(b)}));
    EXPECT_EQ(readFile(path("new.bin")), kBinHeaders);

    // Appending to a binary file writes no header again.
    const int32_t again = open({str(path("new.bin").c_str()), ident("Append")});
    EXPECT_EQ(info(again)->format, MFO_BIN);
    MMMfree(invoke(MFO_eval_fclose, "fclose", {num(again)}));
    // Still the same eight bytes after a second append: the headers are written only when the file
    // is created.
    EXPECT_EQ(readFile(path("new.bin")), kBinHeaders);

    // Asking for Bin on an existing text file fails, which keeps one file from holding both kinds.
    EXPECT_EQ(run(MFO_eval_fopen, "fopen", {str(path("t.txt").c_str()), ident("Bin"), ident("Append")}),
              "FAIL");
}

TEST_F(MfoFile, WritepathPrefixesRelativeNamesOnly) {
    std::filesystem::create_directory(path("out"));
    // The environment holds this object as a plain pointer, so the test frees the old value by
    // hand before it sets another one below.
    ZELV_env.writePathValue = str((gDir + "/out/").c_str());
    const int32_t h = open({str("w.txt"), ident("Text"), ident("Write")});
    // fname reports the name with the folder in front, so a script can see where its file really
    // went.
    EXPECT_EQ(run(MFO_eval_fname, "fname", {num(h)}), "\"" + path("out/w.txt") + "\"");
    EXPECT_TRUE(MFO_file_exist(path("out/w.txt").c_str()));
    const int32_t a = open({str(path("abs.txt").c_str()), ident("Text"), ident("Write")});
    EXPECT_EQ(run(MFO_eval_fname, "fname", {num(a)}), "\"" + path("abs.txt") + "\"");
    // Reading takes the name as it is.
    EXPECT_EQ(run(MFO_eval_fopen, "fopen", {str("w.txt")}), "FAIL");

    MMMfree(ZELV_env.writePathValue);
    // A write path that is not a string makes the open fail; it is not ignored in favour of the
    // current folder.
    ZELV_env.writePathValue = num(3);
    EXPECT_EQ(run(MFO_eval_fopen, "fopen", {str("w.txt"), ident("Write")}), "FAIL");
}

TEST_F(MfoFile, ResetClosesTheHandlesAboveTheWatermarkAndReusesTheirNumbers) {
    EXPECT_EQ(openText("a"), 1);
    // Puts the watermark at the highest handle, 1, and returns the former one, 0, as an object the
    // caller frees. The reset below therefore closes 2 and 3 and keeps 1.
    MMMTheader* previous = MFO_save_descr();
    EXPECT_EQ(handleValue(previous), 0);
    MMMfree(previous);
    EXPECT_EQ(openText("b"), 2);
    EXPECT_EQ(openText("c"), 3);
    MFO_reset(false);
    EXPECT_NE(info(1), nullptr);
    EXPECT_EQ(info(2), nullptr);
    EXPECT_EQ(info(3), nullptr);
    // The next number continues from the watermark, so 2 is given out again. A handle number kept
    // from before a reset may thus come to mean another file.
    EXPECT_EQ(openText("d"), 2);

    // A saved watermark put back closes what came after it.
    MMMTheader* mark = MFO_save_descr();   // watermark 2, previous 1
    EXPECT_EQ(handleValue(mark), 1);
    // Puts the watermark back from 2 to 1, so this reset closes handle 2, which it would have kept
    // otherwise. The call doesn't take the object over; it is freed right after.
    MFO_set_save_descr(mark);
    MMMfree(mark);
    MFO_reset(false);
    EXPECT_EQ(info(2), nullptr);
    EXPECT_EQ(openText("e"), 2);
}

TEST_F(MfoFile, FprintWritesObjectsAsTextLines) {
    MMMfree(invoke(MFO_eval_fprint, "fprint",
                   {ident("Text"), str(path("o.txt").c_str()), num(1), num(2)}));
    // By default each object is followed by a colon, and one newline ends the line.
    EXPECT_EQ(readFile(path("o.txt")), "1:2:\n");
    MMMfree(invoke(MFO_eval_fprint, "fprint",
                   {ident("Unquoted"), ident("Text"), str(path("p.txt").c_str()), str("ab"), num(1)}));
    // Unquoted drops the quotes and also the colons: "ab" and 1 run together as ab1.
    EXPECT_EQ(readFile(path("p.txt")), "ab1\n");
    MMMfree(invoke(MFO_eval_fprint, "fprint",
                   {ident("NoNL"), ident("Text"), str(path("q.txt").c_str()), str("x")}));
    // NoNL leaves the newline out and, as the bare x shows, the quotes and colon too.
    EXPECT_EQ(readFile(path("q.txt")), "x");
    // With no objects the file is still created, but not even a newline is written to it.
    MMMfree(invoke(MFO_eval_fprint, "fprint", {ident("Text"), str(path("e.txt").c_str())}));
    EXPECT_TRUE(MFO_file_exist(path("e.txt").c_str()));
    EXPECT_EQ(readFile(path("e.txt")), "");

    // The standard output.
    MMMfree(invoke(MFO_eval_fprint, "fprint", {ident("Unquoted"), num(0), str("ab"), num(1)}));
    // Handle 0 goes to the standard output, whose text the fixture collects in gSink. It is
    // cleared in between so that each check sees one call.
    EXPECT_EQ(gSink, "ab1\n");
    gSink.clear();
    MMMfree(invoke(MFO_eval_fprint, "fprint", {ident("NoNL"), num(0), str("x")}));
    EXPECT_EQ(gSink, "x");

    // No line breaking, and the output settings come back.
    const std::string longText(300, 'y');
    MMMfree(invoke(MFO_eval_fprint, "fprint",
                   {ident("Text"), str(path("l.txt").c_str()), str(longText.c_str())}));
    EXPECT_EQ(readFile(path("l.txt")), "\"" + longText + "\":\n");
    // fprint changes these process-wide settings while it prints. If one were not put back, later
    // output would be unquoted, of the wrong width or sent to the wrong place.
    EXPECT_EQ(MEVV_TEXTWIDTH, MIO_DEFAULT_TEXTWIDTH);
    EXPECT_FALSE(MIOV_STRING_UNQUOTED);
    EXPECT_EQ(MIOV_OUTPUT, nullptr);
    EXPECT_EQ(MIOV_ACT_LEN, 1);

    // Into a binary file the objects go through the save format: reading
    // the file back executes them.
    MMMfree(invoke(MFO_eval_fprint, "fprint", {str(path("f.bin").c_str()), num(5)}));
    EXPECT_EQ(readFile(path("f.bin")).substr(0, 8), kBinHeaders);
    EXPECT_EQ(run(MFO_eval_fread, "fread", {str(path("f.bin").c_str())}), "5");
}

TEST_F(MfoFile, FprintRefusesBadFiles) {
    writeFile(path("r.txt"), "x");
    const int32_t r = open({str(path("r.txt").c_str())});
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {}), 1004);
    // Text by itself counts as having no arguments, 1004, while Unquoted by itself below gives
    // 1005.
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {ident("Text")}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {ident("Text"), num(5)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {ident("Unquoted")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {list({}), num(1)}), 1005);
    // The handle exists but is open for reading, hence the file error 1007. Handle 9 doesn't
    // exist, which makes it a bad argument, 1005.
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {num(r), num(1)}), 1007);
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {num(9), num(1)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fprint, "fprint", {ident("Text"), str(path("no/dir").c_str()), num(1)}),
              1007);
}

TEST_F(MfoFile, WriteWritesAssignmentsAsText) {
    assign("a", num(5));
    MMMfree(invoke(MFO_eval_write, "write",
                   {ident("Text"), str(path("w.txt").c_str()), ident("a"), ident("b")}));
    // b has no value, so the file gets a delete for it: reading the file back must remove a value
    // b may have by then. hold keeps the stored value from being evaluated at that time.
    EXPECT_EQ(readFile(path("w.txt")), "a := hold(5):\ndelete b:\n");

    // What came before a bad argument is written.
    EXPECT_EQ(errorOf(MFO_eval_write, "write",
                      {ident("Text"), str(path("v.txt").c_str()), ident("a"), num(7)}),
              1005);
    EXPECT_EQ(readFile(path("v.txt")), "a := hold(5):\n");

    MMMfree(invoke(MFO_eval_write, "write", {num(0), ident("a")}));
    EXPECT_EQ(gSink, "a := hold(5):\n");
    // Without identifiers everything is dumped. The fixture logs the call in gSaveLog, with 7 for
    // this text file and 8 for the binary file in a later test.
    MMMfree(invoke(MFO_eval_write, "write", {ident("Text"), str(path("d.txt").c_str())}));
    EXPECT_EQ(readFile(path("d.txt")), "dump\n");
    EXPECT_EQ(gSaveLog.back(), "dump 7");

    writeFile(path("r.txt"), "x");
    const int32_t r = open({str(path("r.txt").c_str())});
    EXPECT_EQ(errorOf(MFO_eval_write, "write", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_write, "write", {ident("Text")}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_write, "write", {ident("Text"), num(5), ident("a")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_write, "write", {list({}), ident("a")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_write, "write", {num(r), ident("a")}), 1007);
    EXPECT_EQ(errorOf(MFO_eval_write, "write", {num(9), ident("a")}), 1005);
}

TEST_F(MfoFile, BinaryWriteAndFreadRestoreTheValues) {
    assign("a", num(5));
    MMMfree(invoke(MFO_eval_write, "write", {str(path("s.bin").c_str()), ident("a"), ident("b")}));
    EXPECT_EQ(readFile(path("s.bin")).substr(0, 8), kBinHeaders);

    // Both values are changed after writing, so the checks prove that the file restores a and
    // removes the value of b.
    assign("a", num(1));
    assign("b", num(2));
    // NULL is the result of the last statement in the file, the one that removes the value of b.
    EXPECT_EQ(run(MFO_eval_fread, "fread", {str(path("s.bin").c_str())}), "NULL");
    EXPECT_EQ(valueOf("a"), "5");
    EXPECT_EQ(valueOf("b"), "<none>");

    // With no identifiers every identifier is dumped.
    MMMfree(invoke(MFO_eval_write, "write", {str(path("all.bin").c_str())}));
    EXPECT_EQ(gSaveLog.back(), "dump 8");
    EXPECT_EQ(readFile(path("all.bin")).substr(0, 8), kBinHeaders);
}

TEST_F(MfoFile, FreadRunsTextFilesAndArchiveMembers) {
    writeFile(path("r.kx"), "mark(1):\n7\n");
    // Both statements run, and the result of fread is that of the last one, 7; mark shows that the
    // first was executed.
    EXPECT_EQ(run(MFO_eval_fread, "fread", {str(path("r.kx").c_str())}), "7");
    EXPECT_EQ(gMarks, std::vector<std::string>{"1"});

    // A member of a library archive made by a tar tool.
    std::filesystem::copy_file(fixture("lib.tar"), path("lib.tar"));
    EXPECT_EQ(run(MFO_eval_fread, "fread", {str((path("lib.tar") + "#std/a.kx").c_str())}), "42");
    EXPECT_EQ(gMarks.back(), "\"a.kx\"");
    // The two lines compared are 15 and 40 characters long, 55 together; what follows them is not
    // checked.
    EXPECT_EQ(readFile(path("lib.toc")).substr(0, 55),
              "KALIX_TARINDEX\n### DO NOT MODIFY THIS FILE BY HAND ###\n");

    // A handle stays open after its file was read.
    const int32_t h = open({str(path("r.kx").c_str())});
    EXPECT_EQ(run(MFO_eval_fread, "fread", {num(h)}), "7");
    EXPECT_NE(info(h), nullptr);

    // Quiet: the file's statements run with the quiet flag.
    gMarkQuiet.clear();
    EXPECT_EQ(run(MFO_eval_fread, "fread", {str(path("r.kx").c_str()), ident("Quiet")}), "7");
    EXPECT_EQ(gMarkQuiet, std::vector<bool>{true});
    // The quiet flag and the current file name belong to the running read only, and both must be
    // back to their resting state when it ends.
    EXPECT_FALSE(MFOV_QUIET);
    EXPECT_EQ(ZELV_env.get_READ_FILENAME(), nullptr);

    const int32_t w = openText("w.txt");
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str("a"), ident("Quiet"), ident("Plain"), num(1)}),
              1004);
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str(path("missing").c_str())}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {num(9)}), 1005);
    // A handle open for writing gives 1021, the same error as a missing file, whereas the unknown
    // handle 9 gives 1005.
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {num(w)}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str(path("r.kx").c_str()), ident("Loud")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {list({})}), 1005);
}

TEST_F(MfoFile, SignedLibraryOnlyRefusesUnsignedPlainReads) {
    writeFile(path("r.kx"), "mark(1):\n");
    // With this preference a Plain read needs a signed file; the same unsigned file is still read
    // without Plain further down.
    MEVV_pref.signedLibOnly = 1;
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str(path("r.kx").c_str()), ident("Plain")}), 1107);
    EXPECT_EQ(ZELV_env.get_READ_FILENAME(), nullptr);
    // Wraps the direct call in the signature of a built-in, so that errorOf can catch the error
    // MFO_read raises. The lambda captures nothing, as it must to convert to a function pointer.
    EXPECT_EQ(errorOf([](MMMTheader*, int32_t, int32_t, MMMTheader*) -> MMMTheader* {
                          MFO_read(path("r.kx").c_str(), true);
                          return nullptr;
                      },
                      "read", {}),
              1107);
    // Not plain, or signed: read.
    EXPECT_EQ(run(MFO_eval_fread, "fread", {str(path("r.kx").c_str())}), "NULL");
    ZELV_services.file_is_signed = [](const char*) { return true; };
    EXPECT_EQ(MFO_read(path("r.kx").c_str(), true), 1);
    // Exactly two marks, one for each accepted read: the two refused reads ran nothing from the
    // file.
    EXPECT_EQ(gMarks.size(), 2u);
    // The nesting count must return to 0 after refused reads as well as after completed ones.
    EXPECT_EQ(MFOV_FREAD_COUNT, 0);
}

TEST_F(MfoFile, FailingFreadClosesTheFilesItOpened) {
    const int32_t kept = openText("kept.txt");
    // Moves the watermark up to the handle just opened. The cleanup after the failing read closes
    // only what lies above it, so this handle survives.
    MMMfree(MFO_save_descr());
    writeFile(path("bad.kx"), "fopen(\"" + path("x.txt") + "\", Text, Write):\nfail(1028):\n");
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str(path("bad.kx").c_str())}), 1028);
    // The file exists, so the script's fopen did run. The handle it got, kept + 1, was closed
    // because of the error and not because it was never opened.
    EXPECT_TRUE(MFO_file_exist(path("x.txt").c_str()));
    EXPECT_EQ(info(kept + 1), nullptr);
    EXPECT_NE(info(kept), nullptr);
    // The number the script used is free again, which would not be so if its handle had leaked.
    EXPECT_EQ(openText("y.txt"), kept + 1);
    EXPECT_EQ(ZELV_env.get_READ_FILENAME(), nullptr);
}

TEST_F(MfoFile, FileReadingItselfEndsWithTheRecursionError) {
    // Each read starts the next before it ends, so only the recursion limit stops it, and the
    // error has to unwind all the nested reads.
    writeFile(path("self.kx"), "fread(\"" + path("self.kx") + "\"):\n");
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str(path("self.kx").c_str())}), 1010);
    EXPECT_EQ(ZELV_env.get_READ_FILENAME(), nullptr);
    // Numbering starts at 1 again: none of the nested reads left a handle open.
    EXPECT_EQ(openText("after.txt"), 1);
}

TEST_F(MfoFile, InterruptDuringAReadAbortsAtItsEnd) {
    // The interrupt doesn't stop the file at once: mark(2) still runs and 1102 is raised at the
    // end. The two marks of "2" checked below come from the two reads.
    writeFile(path("i.kx"), "interrupt():\nmark(2):\n");
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str(path("i.kx").c_str())}), 1102);
    EXPECT_FALSE(ZELV_env.userInterrupt);
    // A plain read runs to its end with interrupts blocked.
    EXPECT_EQ(errorOf(MFO_eval_fread, "fread", {str(path("i.kx").c_str()), ident("Plain")}), 1102);
    EXPECT_EQ(gMarks, (std::vector<std::string>{"2", "2"}));
    // The pending interrupt is cleared when it is reported, so it can't abort the next evaluation
    // too.
    EXPECT_FALSE(ZELV_env.userInterrupt);
    EXPECT_EQ(MFOV_FREAD_COUNT, 0);
}

TEST_F(MfoFile, FinputReadsStatementsOneByOne) {
    writeFile(path("in.kx"), "1; 2; x + y; 4");
    const int32_t h = open({str(path("in.kx").c_str())});
    // Without identifiers a single statement is read and returned, and the handle moves past it.
    // The next call therefore starts at 2.
    EXPECT_EQ(run(MFO_eval_finput, "finput", {num(h)}), "1");
    // One statement is read for each identifier, and the last one is returned. x + y comes back as
    // an unevaluated call, since finput parses and does not execute.
    EXPECT_EQ(run(MFO_eval_finput, "finput", {num(h), ident("p"), ident("q")}), "_plus(x, y)");
    EXPECT_EQ(valueOf("p"), "2");
    EXPECT_EQ(valueOf("q"), "_plus(x, y)");
    // Only the 4 is left. r gets it, s stays without a value, and reaching the end makes the
    // result NULL and not 4.
    EXPECT_EQ(run(MFO_eval_finput, "finput", {num(h), ident("r"), ident("s")}), "NULL");
    EXPECT_EQ(valueOf("r"), "4");
    EXPECT_EQ(valueOf("s"), "<none>");
    EXPECT_EQ(run(MFO_eval_finput, "finput", {num(h)}), "NULL");

    // A binary file gives its objects.
    assign("a", num(5));
    MMMfree(invoke(MFO_eval_write, "write", {str(path("s.bin").c_str()), ident("a")}));
    // Reading by name starts at the beginning. The assignment stored by write is returned as an
    // object and is not carried out.
    EXPECT_EQ(run(MFO_eval_finput, "finput", {str(path("s.bin").c_str())}),
              "sysassign(a, hold(5))");

    const int32_t w = openText("w.txt");
    EXPECT_EQ(errorOf(MFO_eval_finput, "finput", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_finput, "finput", {num(9)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_finput, "finput", {num(w)}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_finput, "finput", {str(path("missing").c_str())}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_finput, "finput", {list({})}), 1005);
    writeFile(path("in.kx"), "1; 2");
    // A target that is not an identifier is refused.
    EXPECT_EQ(errorOf(MFO_eval_finput, "finput", {str(path("in.kx").c_str()), num(5)}), 1005);
}

TEST_F(MfoFile, FtextinputReadsLines) {
    writeFile(path("t.txt"), "line one\nline two\n");
    // Reading by name opens the file for this call only and gives its first line. The handle
    // opened next keeps its position from call to call.
    EXPECT_EQ(run(MFO_eval_ftextinput, "ftextinput", {str(path("t.txt").c_str())}), "\"line one\"");
    const int32_t h = open({str(path("t.txt").c_str())});
    // Gives s the first line and t the second, and returns the last one read. The newline is not
    // part of the string.
    EXPECT_EQ(run(MFO_eval_ftextinput, "ftextinput", {num(h), ident("s"), ident("t")}),
              "\"line two\"");
    EXPECT_EQ(valueOf("s"), "\"line one\"");
    EXPECT_EQ(run(MFO_eval_ftextinput, "ftextinput", {num(h)}), "NULL");

    MMMfree(invoke(MFO_eval_write, "write", {str(path("s.bin").c_str())}));
    const int32_t b = open({str(path("s.bin").c_str())});
    // Binary files are refused by handle and by name alike, as their bytes are no text lines.
    EXPECT_EQ(errorOf(MFO_eval_ftextinput, "ftextinput", {num(b)}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_ftextinput, "ftextinput", {str(path("s.bin").c_str())}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_ftextinput, "ftextinput", {}), 1004);
    EXPECT_NE(gMessages.back().find("[ftextinput]"), std::string::npos);
}

TEST_F(MfoFile, ProtocolCopiesOutputAndInput) {
    MMMfree(invoke(MFO_eval_protocol, "protocol", {str(path("p.txt").c_str())}));
    EXPECT_TRUE(MIOV_protocol.active());
    MIOV_protocol.write("out ", 4);
    // Input reaches the protocol by its own entry and lands in the same file as the output, in the
    // order of the calls.
    MFO_protocol_input("in\n");
    MMMfree(invoke(MFO_eval_protocol, "protocol", {}));
    EXPECT_FALSE(MIOV_protocol.active());
    EXPECT_EQ(readFile(path("p.txt")), "out in\n");

    MMMfree(invoke(MFO_eval_protocol, "protocol", {str(path("q.txt").c_str()), ident("OutputOnly")}));
    MIOV_protocol.write("o", 1);
    // With OutputOnly the input is dropped: q.txt ends up holding only "o".
    MFO_protocol_input("i");
    // Starting a protocol ends the one that is running, so q.txt is complete from here on. With
    // InputOnly the output side counts as inactive.
    MMMfree(invoke(MFO_eval_protocol, "protocol", {str(path("r.txt").c_str()), ident("InputOnly")}));
    EXPECT_FALSE(MIOV_protocol.active());
    MFO_protocol_input("i");
    MMMfree(invoke(MFO_eval_protocol, "protocol", {}));
    EXPECT_EQ(readFile(path("q.txt")), "o");
    EXPECT_EQ(readFile(path("r.txt")), "i");

    writeFile(path("rd.txt"), "x");
    const int32_t rd = open({str(path("rd.txt").c_str())});
    const int32_t bin = open({str(path("b.bin").c_str()), ident("Write")});
    EXPECT_EQ(errorOf(MFO_eval_protocol, "protocol", {str("a"), ident("InputOnly"), num(1)}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_protocol, "protocol", {str(path("s").c_str()), ident("Both")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_protocol, "protocol", {num(9)}), 1005);
    // A protocol needs a text file open for writing, so a reading handle and a binary one are both
    // refused with 1007.
    EXPECT_EQ(errorOf(MFO_eval_protocol, "protocol", {num(rd)}), 1007);
    EXPECT_EQ(errorOf(MFO_eval_protocol, "protocol", {num(bin)}), 1007);
    EXPECT_EQ(errorOf(MFO_eval_protocol, "protocol", {list({})}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_protocol, "protocol", {str(path("no/dir").c_str())}), 1007);
}

TEST_F(MfoFile, ProtocolOnAHandleNeverClosesItsFileTwice) {
    const int32_t h = openText("q.txt");
    // The protocol uses the handle's own file and doesn't open it a second time. The text of both
    // therefore lands in the order it was written, first "P1 " and then "H1".
    MMMfree(invoke(MFO_eval_protocol, "protocol", {num(h)}));
    EXPECT_TRUE(MIOV_protocol.active());
    MIOV_protocol.write("P1 ", 3);
    MMMfree(invoke(MFO_eval_fprint, "fprint", {ident("NoNL"), num(h), str("H1")}));
    // Closing the handle ends the protocol.
    MMMfree(invoke(MFO_eval_fclose, "fclose", {num(h)}));
    EXPECT_FALSE(MIOV_protocol.active());
    EXPECT_FALSE(MFOV_PROT_FILE.io_isopen());
    EXPECT_EQ(readFile(path("q.txt")), "P1 H1");

    // A reset that closes the handle leaves the protocol running on it.
    const int32_t g = openText("g.txt");
    MMMfree(invoke(MFO_eval_protocol, "protocol", {num(g)}));
    // Unlike fclose, a reset gives up the handle but not the file while the protocol uses it.
    // Ending the protocol is then what closes the file.
    MFO_reset(false);
    EXPECT_EQ(info(g), nullptr);
    EXPECT_TRUE(MIOV_protocol.active());
    MIOV_protocol.write("after", 5);
    MMMfree(invoke(MFO_eval_protocol, "protocol", {}));
    EXPECT_EQ(readFile(path("g.txt")), "after");
    // The reset gave the numbers back.
    EXPECT_EQ(openText("n.txt"), 1);
}

TEST_F(MfoFile, FlockLocksAgainstOtherProcesses) {
    const int32_t h = openText("l.txt");
    // 0 when another process can take a write lock on the file.
    auto otherCanLock = [&]() {
        // fcntl locks belong to a process and never conflict within it, so only another process
        // can tell whether the file is locked. A forked child doesn't inherit its parent's locks.
        const pid_t pid = fork();
        if (pid == 0) {
            // A write lock needs a descriptor open for writing. The child opens its own, because
            // closing one in the parent would drop the parent's lock on this file.
            const int fd = ::open(path("l.txt").c_str(), O_WRONLY);
            struct flock fl;
            // With start and length left at 0 the lock covers the whole file, whatever its size.
            std::memset(&fl, 0, sizeof fl);
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            // F_SETLK fails at once when the file is locked and doesn't wait. _exit ends the child
            // without flushing the stdio buffers it copied from the parent or running exit
            // handlers.
            _exit(fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_EQ(run(MFO_eval_flock, "flock", {num(h)}), "TRUE");
    EXPECT_FALSE(otherCanLock());
    // The process already holds the lock, so even the blocking form returns at once and doesn't
    // wait for itself.
    EXPECT_EQ(run(MFO_eval_flock, "flock", {num(h), ident("Block")}), "TRUE");
    EXPECT_EQ(run(MFO_eval_unlock, "unlock", {num(h)}), "TRUE");
    EXPECT_TRUE(otherCanLock());

    EXPECT_EQ(errorOf(MFO_eval_flock, "flock", {}), 1004);
    // The lock functions use codes of their own: 1026 for an argument that is no handle number and
    // 1030 for an unknown option. An unopened handle still gives 1005.
    EXPECT_EQ(errorOf(MFO_eval_flock, "flock", {str("x")}), 1026);
    EXPECT_EQ(errorOf(MFO_eval_flock, "flock", {num(h), ident("Wait")}), 1030);
    EXPECT_EQ(errorOf(MFO_eval_flock, "flock", {num(9)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_unlock, "unlock", {}), 1004);
    // unlock's errors name flock, whose release half it is.
    EXPECT_NE(gMessages.back().find("[flock]"), std::string::npos);
    EXPECT_EQ(errorOf(MFO_eval_unlock, "unlock", {str("x")}), 1026);
    EXPECT_NE(gMessages.back().find("[flock]"), std::string::npos);
    EXPECT_EQ(errorOf(MFO_eval_unlock, "unlock", {num(9)}), 1005);
    EXPECT_NE(gMessages.back().find("[flock]"), std::string::npos);
}

TEST_F(MfoFile, ExternalFilesBecomeHandles) {
    FILE* f = std::fopen(path("ext.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Puts an already open C file into the handle table. As no name is known for it, fname gives a
    // fixed text.
    MNST_ref h(MFO_get_stream(f, "Write", "Text"));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(run(MFO_eval_fname, "fname", {MMMcopy(h.get())}), "\"External C file\"");
    EXPECT_EQ(MFO_get_stream(h.get()), f);
    // The words for mode and format must match exactly: "write" in small letters and "Binary"
    // instead of Bin each give null, not an error.
    EXPECT_EQ(MFO_get_stream(f, "write", "Text"), nullptr);
    EXPECT_EQ(MFO_get_stream(f, "Read", "Binary"), nullptr);
    MMMfree(invoke(MFO_eval_fprint, "fprint", {ident("NoNL"), MMMcopy(h.get()), str("z")}));
    // Closing the handle has to write out the buffered "z", since the test reads the file right
    // after and makes no fclose call of its own.
    MMMfree(invoke(MFO_eval_fclose, "fclose", {MMMcopy(h.get())}));
    EXPECT_EQ(readFile(path("ext.txt")), "z");
}

TEST_F(MfoFile, MfoReadReadsWholeFiles) {
    // Called directly, a missing file is answered with 0 and a completed read with 1, while the
    // fread built-in raises 1021 for a missing file.
    EXPECT_EQ(MFO_read(path("missing").c_str(), false), 0);
    writeFile(path("r.kx"), "mark(3):\n");
    EXPECT_EQ(MFO_read(path("r.kx").c_str(), false), 1);
    EXPECT_EQ(gMarks, std::vector<std::string>{"3"});
    EXPECT_EQ(ZELV_env.get_READ_FILENAME(), nullptr);
}

TEST_F(MfoFile, FileNameHelpers) {
    struct Join {
        const char* folder;
        const char* name;
        // Folder and name are joined by exactly one slash, whichever side brings it. An empty or
        // null folder gives the name alone, and an empty name gives the folder without a slash at
        // its end.
        const char* joined;
    } joins[] = {{"/a", "b", "/a/b"},  {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"},
                 {"/a", "", "/a"},     {"", "b", "b"},        {nullptr, "b", "b"}};
    for (const Join& j : joins) {
        std::string dst;
        MFO_create_file_name(dst, j.folder, j.name);
        EXPECT_EQ(dst, j.joined);
    }
    EXPECT_STREQ(MFO_get_file_name("/a/b/c.kx"), "c.kx");
    EXPECT_STREQ(MFO_get_file_name("c.kx"), "c.kx");
    std::string dir;
    MFO_get_dir_name(dir, "/a/b/c.kx");
    EXPECT_EQ(dir, "/a/b");
    // A name without a slash comes back whole as the folder, not as an empty string or ".", so
    // callers can't take the result for a real folder.
    MFO_get_dir_name(dir, "c.kx");
    EXPECT_EQ(dir, "c.kx");
    // dir still holds "c.kx" here, so a null name must clear the target and not leave it as it
    // was.
    MFO_get_dir_name(dir, nullptr);
    EXPECT_EQ(dir, "");

    std::filesystem::create_directory(path("sub"));
    // Takes a list of folders separated by colons and resolves each one by itself: sub/../sub
    // becomes sub, and the separator stays.
    char* c = MFO_compress_dir_name((path("sub") + "/../sub:" + gDir).c_str());
    // The test folder's own path may contain symbolic links, so the expected text is built from
    // its canonical form too.
    const std::string canon = std::filesystem::canonical(gDir).string();
    EXPECT_EQ(std::string(c), canon + "/sub:" + canon);
    // The result was allocated for the caller, who releases it with free and not with MMMfree.
    std::free(c);
    // A folder counts as an existing file here, so a true answer doesn't mean that the name can be
    // opened for reading text.
    EXPECT_TRUE(MFO_file_exist(path("sub").c_str()));
    EXPECT_FALSE(MFO_file_exist(path("none").c_str()));
}

}  // namespace

