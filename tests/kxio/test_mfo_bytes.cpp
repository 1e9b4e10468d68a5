// Raw bytes and encoded text: readbytes and writebytes, to64 and from64
// with their adapter streams, and writeContent.
#include <cryptopp/gzip.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "io/mfo_bytes.h"
#include "io/mfo_file.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "io/mco_kernparser.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "io/msv_save.h"

#include "files_fixture.h"
#include "test_kernel.h"

namespace {

using namespace kxfiles;

// Gives a test two forms of the same path in its folder: file for reading and writing the bytes
// directly from C++, name for passing the path to a built-in as a kernel string.
class MfoBytes : public FilesTest {
protected:
    std::string file(const char* name) { return path(name); }
    // Makes a new object at every call, to be handed over as an argument. An object that a test
    // wants to keep is passed as MMMcopy instead.
    MMMTheader* name(const char* n) { return str(path(n).c_str()); }
};

// Builds the string byte by byte, so zeros can stand anywhere; constructing it from a literal
// would stop at the first zero. 255 and 0xff become the single byte with all bits set.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

TEST_F(MfoBytes, WritebytesWritesEachTypeInEitherOrder) {
    struct Case {
        const char* type;
        bool little;
        std::vector<int32_t> values;
        // The expected bytes follow from the width and order of the type: 258 is 1 * 256 + 2, so a
        // little-endian Word is 2, 1, 0, 0, and -2 as a big-endian SignedWord is 255, 255, 255,
        // 254.
        std::string written;
    } cases[] = {
        {"SignedShort", true, {1, 2}, bytes({1, 0, 2, 0})},
        {"SignedShort", false, {1, 2}, bytes({0, 1, 0, 2})},
        {"Byte", false, {0, 255}, bytes({0, 255})},
        {"SignedByte", false, {-1, 127}, bytes({255, 127})},
        {"Short", true, {65535}, bytes({255, 255})},
        {"SignedWord", false, {-2}, bytes({255, 255, 255, 254})},
        {"Word", true, {258}, bytes({2, 1, 0, 0})},
    };
    for (const Case& c : cases) {
        MMMTheader* l = list({});
        for (int32_t v : c.values) {
            // Adds one slot and fills it at index counter - 1. The list goes in by address, so l
            // must be read again after the call and no element pointer kept from before it.
            MMMnewcounter(&l, MMMcounter(l) + 1);
            *MMMgetPtrAdr(l, MMMcounter(l) - 1) = num(v);
        }
        // Computed only now, because the elements were put into the list directly after it was
        // made.
        MSG_sig(l);
        const std::string n = path("w.bin");
        // The cases share one file name, so the two bytes of the Byte case, written after a
        // four-byte result, also show that the old content is cut off.
        EXPECT_EQ(run(MFO_eval_writebytes, "writebytes",
                      {str(n.c_str()), l, ident(c.type), ident(c.little ? "LittleEndian" : "BigEndian")}),
                  "NULL");
        EXPECT_EQ(readFile(n), c.written) << c.type;
    }
    // The default is Byte.
    MMMfree(invoke(MFO_eval_writebytes, "writebytes", {name("d.bin"), list({num(7), num(8)})}));
    EXPECT_EQ(readFile(file("d.bin")), bytes({7, 8}));
}

TEST_F(MfoBytes, ReadbytesReadsTheValuesBack) {
    // Without an order the bytes are read big-endian: 1, 0 gives 1 * 256 + 0 = 256 and 2, 0 gives
    // 512. LittleEndian turns the same bytes into 1 and 2.
    writeFile(file("t.bin"), bytes({1, 0, 2, 0}));
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("t.bin"), ident("Short")}), "[256, 512]");
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("t.bin"), ident("Short"), ident("LittleEndian")}),
              "[1, 2]");
    writeFile(file("f.bin"), bytes({255, 255, 255, 255}));
    // The same four bytes give the largest unsigned Word or -1, depending on the type alone.
    // 4294967295 does not fit a signed 32-bit number, so the reader needs a wider value for it.
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("f.bin"), ident("Word")}), "[4294967295]");
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("f.bin"), ident("SignedWord")}), "[-1]");
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("f.bin"), ident("SignedByte"), num(2)}),
              "[-1, -1]");

    // A short last item is dropped; a count beyond the end gives what there is.
    writeFile(file("five.bin"), bytes({1, 2, 3, 4, 5}));
    // 1 * 256 + 2 = 258 and 3 * 256 + 4 = 772; the fifth byte has no partner.
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("five.bin"), ident("Short")}), "[258, 772]");
    // Here the count stands before the type, above after it: both orders are accepted.
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("five.bin"), num(10), ident("Byte")}),
              "[1, 2, 3, 4, 5]");
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("five.bin"), num(2)}), "[1, 2]");
    writeFile(file("empty.bin"), "");
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("empty.bin")}), "[]");

    // Lists longer than the first places grow.
    writeFile(file("big.bin"), std::string(3000, '\x01'));
    MNST_ref big(invoke(MFO_eval_readbytes, "readbytes", {name("big.bin")}));
    EXPECT_EQ(MMMcounter(big.get()), 3000u);
}

// Integers in the list are converted to the floating type, so they come back as 3.0 and -2.0 and
// not as 3 and -2.
TEST_F(MfoBytes, FloatsRoundTripAndSpecialValuesAreRead) {
    MMMfree(invoke(MFO_eval_writebytes, "writebytes", {name("d.bin"), list({num(3)}), ident("Double")}));
    // IEEE double, high byte first: 3 is 1.5 * 2, which gives the leading bytes 0x40 0x08 and
    // zeros after them.
    EXPECT_EQ(readFile(file("d.bin")), bytes({0x40, 0x08, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("d.bin"), ident("Double")}), "[3.0]");
    MMMfree(invoke(MFO_eval_writebytes, "writebytes",
                   {name("f.bin"), list({num(-2)}), ident("Float"), ident("LittleEndian")}));
    // -2 as a single is 0xc0000000, so in little-endian order its only non-zero byte comes last.
    EXPECT_EQ(readFile(file("f.bin")), bytes({0, 0, 0, 0xc0}));
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("f.bin"), ident("Float"), ident("LittleEndian")}),
              "[-2.0]");

    // Three big-endian singles: 0x7fc00000 is a quiet NaN, 0x7f800000 plus infinity and 0xff800000
    // minus infinity. Each is read as an identifier instead of a number.
    writeFile(file("s.bin"), bytes({0x7f, 0xc0, 0, 0, 0x7f, 0x80, 0, 0, 0xff, 0x80, 0, 0}));
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {name("s.bin"), ident("Float")}),
              "[RD_NAN, RD_INF, RD_NINF]");
}

TEST_F(MfoBytes, WritebytesRefusesValuesOutsideTheType) {
    struct Case {
        // Each value lies just outside its type: 256 is one above 255, 128 one above 127, 32768
        // one above 32767, and -1 is one below zero for the unsigned types.
        const char* type;
        int32_t value;
    } cases[] = {{"Byte", 256},        {"Byte", -1},       {"Short", -1},
                 {"SignedByte", 128},  {"SignedShort", 32768}, {"Word", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes",
                          {name("x.bin"), list({num(c.value)}), ident(c.type)}),
                  1005)
            << c.type << " " << c.value;
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {name("x.bin"), list({str("a")})}), 1005);

    // The values before the bad one are in the file.
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes",
                      {name("p.bin"), list({num(1), num(2), num(256), num(3)})}),
              1005);
    EXPECT_EQ(readFile(file("p.bin")), bytes({1, 2}));
    EXPECT_NE(gMessages.back().find("[writebytes]"), std::string::npos);
}

TEST_F(MfoBytes, ArgumentsAndFilesAreChecked) {
    writeFile(file("t.bin"), "ab");
    // The codes mean the same throughout: 1004 for no arguments, 1005 for an unsuitable argument
    // or unknown handle, 1021 for a file that can't be read this way and 1007 for one that can't
    // be written.
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {name("t.bin"), num(1), num(2)}), 1005);
    // A count of 0 is an error and doesn't mean "the whole file", which is asked for by leaving
    // the count out.
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {name("t.bin"), num(0)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {name("t.bin"), ident("Byte"), ident("Short")}),
              1005);
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {name("t.bin"), ident("Other")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {name("missing.bin")}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {num(9)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {list({})}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {}), 1004);
    // A missing list is reported as a bad argument, 1005, and not as a wrong number of arguments.
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {name("x.bin")}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {name("x.bin"), list({}), list({})}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {name("x.bin"), list({}), num(2)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {name("no/dir/x.bin"), list({})}), 1007);

    // A kernel binary file is no raw file.
    MMMfree(invoke(MFO_eval_write, "write", {name("k.bin")}));
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {name("k.bin")}), 1021);

    // Handles: opened for reading with Raw, or for writing with Raw.
    MNST_ref raw(invoke(MFO_eval_fopen, "fopen", {name("t.bin"), ident("Raw")}));
    MNST_ref text(invoke(MFO_eval_fopen, "fopen", {name("t.bin")}));
    MNST_ref out(invoke(MFO_eval_fopen, "fopen", {name("o.bin"), ident("Raw"), ident("Write")}));
    MNST_ref textOut(invoke(MFO_eval_fopen, "fopen", {name("o.txt"), ident("Text"), ident("Write")}));
    // A copy is passed each time because the references keep their own handle objects for the
    // later calls.
    EXPECT_EQ(run(MFO_eval_readbytes, "readbytes", {MMMcopy(raw.get())}), "[97, 98]");
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {MMMcopy(text.get())}), 1021);
    EXPECT_EQ(errorOf(MFO_eval_readbytes, "readbytes", {MMMcopy(out.get())}), 1021);
    // Two calls on one handle add up to "AB", so writebytes neither rewinds nor closes it. The
    // bytes must be on disk while the handle is still open, since the file is read right after.
    EXPECT_EQ(run(MFO_eval_writebytes, "writebytes", {MMMcopy(out.get()), list({num(65)})}), "NULL");
    EXPECT_EQ(run(MFO_eval_writebytes, "writebytes", {MMMcopy(out.get()), list({num(66)})}), "NULL");
    EXPECT_EQ(readFile(file("o.bin")), "AB");
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {MMMcopy(raw.get()), list({})}), 1007);
    EXPECT_EQ(errorOf(MFO_eval_writebytes, "writebytes", {MMMcopy(textOut.get()), list({})}), 1007);
}

TEST_F(MfoBytes, To64AndFrom64CarryValues) {
    // Only a gets a value. b is passed without one, so the text must also be able to say that an
    // identifier has no value.
    assign("a", num(5));
    MNST_ref t(invoke(MFO_eval_to64, "stdlib::to64", {ident("a"), ident("b")}));
    ASSERT_TRUE(MTR_is_cat(t.get(), DOM_STRING));
    const std::string text = MSR_get_string(t.get());
    for (char c : text)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("+/=\n", c)) << c;

    // Both get other values first, so the checks below can succeed only if from64 really sets a
    // back to 5 and takes the value of b away.
    assign("a", num(1));
    assign("b", num(2));
    gMarkQuiet.clear();
    EXPECT_EQ(run(MFO_eval_from64, "stdlib::from64", {MMMcopy(t.get())}), "NULL");
    EXPECT_EQ(valueOf("a"), "5");
    EXPECT_EQ(valueOf("b"), "<none>");
    EXPECT_FALSE(MFOV_QUIET);

    // The result is that of the last statement executed.
    MNST_ref one(invoke(MFO_eval_to64, "stdlib::to64", {ident("a")}));
    MMMfree(invoke(MFO_eval_from64, "stdlib::from64", {MMMcopy(t.get())}));
    EXPECT_EQ(run(MFO_eval_from64, "stdlib::from64", {MMMcopy(one.get())}), "5");

    // The text decodes to the save format's header and objects.
    MCLT_bytestream_from_string decoded(text.c_str());
    ASSERT_TRUE(decoded.ok());
    ASSERT_GT(decoded.size(), 5u);
    // The loop variable is unsigned because io_fgetc gives a byte as a non-negative int; a signed
    // char above 127 would not compare equal.
    for (unsigned char c : MSV_HEADER) EXPECT_EQ(decoded.io_fgetc(), c);
    EXPECT_EQ(decoded.io_fgetc(), MSV_OBJECT_MARKER);

    // No identifiers: the header alone; nothing is assigned.
    MNST_ref empty(invoke(MFO_eval_to64, "stdlib::to64", {}));
    EXPECT_GT(std::strlen(MSR_get_string(empty.get())), 0u);
    EXPECT_EQ(run(MFO_eval_from64, "stdlib::from64", {MMMcopy(empty.get())}), "NULL");
}

// The text to64 would make of one statement (taken over) in the save format.
MMMTheader* text64(MMMTheader* statement) {
    MNST_ref s(statement);
    std::string text;
    MCLT_string_from_bytestream stream(text);
    MSV_open(&stream, 2);
    MSV_write(&stream, s.get(), false);
    MSV_close(&stream);
    // Base64 turns three bytes into four characters, so the last group can be completed and padded
    // only once the input has ended. text must not be read before this.
    stream.end();
    return MTR_new_cat_string(text.c_str());
}

TEST_F(MfoBytes, From64RunsQuietlyAndRefusesOtherTexts) {
    MNST_ref t(text64(call("mark", {num(9)})));
    EXPECT_EQ(run(MFO_eval_from64, "stdlib::from64", {MMMcopy(t.get())}), "NULL");
    EXPECT_EQ(gMarks, std::vector<std::string>{"9"});
    // mark noted the quiet flag as true while the text ran; the next check shows that it was
    // lowered afterwards.
    EXPECT_EQ(gMarkQuiet, std::vector<bool>{true});
    EXPECT_FALSE(MFOV_QUIET);

    // The last text is well-formed base64, so decodable input is not enough: the decoded bytes
    // must be in the save format. The empty string is refused too and not treated as an empty
    // program.
    for (const char* bad : {"abc", "", "!!!", "SGVsbG8gd29ybGQ="}) {
        EXPECT_EQ(errorOf(MFO_eval_from64, "stdlib::from64", {str(bad)}), 1005) << bad;
        EXPECT_NE(gMessages.back().find("[stdlib::from64]"), std::string::npos);
    }
    EXPECT_EQ(errorOf(MFO_eval_from64, "stdlib::from64", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_from64, "stdlib::from64", {num(1)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_to64, "stdlib::to64", {num(1)}), 1005);
    EXPECT_NE(gMessages.back().find("[stdlib::to64]"), std::string::npos);
    EXPECT_FALSE(MFOV_QUIET);
}

TEST_F(MfoBytes, From64PassesOnErrorsAfterItsCleanup) {
    // The error is raised by the statement inside the text, after decoding has succeeded. It must
    // come out as 1028, not as the 1005 used for bad texts, and the quiet flag must be lowered on
    // this path as well.
    MNST_ref t(text64(call("fail", {num(1028)})));
    EXPECT_EQ(errorOf(MFO_eval_from64, "stdlib::from64", {MMMcopy(t.get())}), 1028);
    EXPECT_FALSE(MFOV_QUIET);
    // The save stream was closed: the next text reads as usual.
    MNST_ref next(text64(call("mark", {num(4)})));
    EXPECT_EQ(run(MFO_eval_from64, "stdlib::from64", {MMMcopy(next.get())}), "NULL");
    EXPECT_EQ(gMarks.back(), "4");
}

TEST_F(MfoBytes, WriteContentWritesTheContentAsMcode) {
    const std::string n = file("c.mc");
    EXPECT_EQ(run(MFO_eval_writeContent, "stdlib::writeContent", {str(n.c_str()), num(1), str("x")}),
              "NULL");
    // The stream header (version 150; long format 2, float format 1,
    // coding 4, 0), then the list MathContent::create made.
    const std::string written = readFile(n);
    // Stops here on a short file, because substr throws when its start lies beyond the end.
    ASSERT_GE(written.size(), 12u);
    EXPECT_EQ(written.substr(2, 2), bytes({0x80, 150}));
    EXPECT_EQ(written.substr(8, 4), bytes({2, 1, 4, 0}));
    // The expected file is built by driving the parser and scanner directly on the list of 1 and
    // "x", which are the arguments that follow the file name. Comparing whole files then also
    // covers the bytes not checked above.
    MTheapStream expected(512, 512);
    {
        MTxdrScanner scanner(&expected, 2);
        MTkernParser writer(&scanner);
        MNST_ref content(list({num(1), str("x")}));
        const MTmcodeHeader header(150, 2, 1, 4, 0);
        ASSERT_EQ(writer.write(content.get(), &header), 0);
        // Moves what the scanner still holds into the heap stream. Without it the expected bytes
        // read after the block could be incomplete.
        scanner.flush();
    }
    EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(expected.data()), expected.length()));

    EXPECT_EQ(errorOf(MFO_eval_writeContent, "stdlib::writeContent", {}), 1004);
    EXPECT_EQ(errorOf(MFO_eval_writeContent, "stdlib::writeContent", {num(1)}), 1005);
    EXPECT_EQ(errorOf(MFO_eval_writeContent, "stdlib::writeContent", {name("no/dir/c.mc"), num(1)}),
              1007);
    EXPECT_NE(gMessages.back().find("[stdlib::writeContent]"), std::string::npos);

    // A secure kernel writes only into its write folders, WRITEPATH or not.
    ZELV_services.secure_kernel = [] { return true; };
    // Kept as a string of its own, since the setting is replaced twice before it is put back.
    const std::string saved = ZELV_env.secureWritePath();
    ZELV_env.setSecureWritePath("/nonexistent-kalix-folder");
    // The name is absolute and was written without trouble above, so 1107 comes from the folder
    // rule alone. With the test folder as write folder the same call succeeds, which errorOf
    // reports as 0.
    EXPECT_EQ(errorOf(MFO_eval_writeContent, "stdlib::writeContent", {str(n.c_str()), num(1)}), 1107);
    ZELV_env.setSecureWritePath(gDir.c_str());
    EXPECT_EQ(errorOf(MFO_eval_writeContent, "stdlib::writeContent", {str(n.c_str()), num(1)}), 0);
    ZELV_env.setSecureWritePath(saved.c_str());
}

// The round trip through the kernel's own save format.
TEST_F(MfoBytes, To64AndFrom64ThroughTheSaveFormat) {
    assign("a", num(5));
    MNST_ref t(invoke(MFO_eval_to64, "stdlib::to64", {ident("a")}));
    MNST_ref a(ident("a"));
    // Takes the value away and frees the old one that is returned, so the 5 found later can only
    // come from the text.
    MMMfree(MID_replace_ident_val(a.get(), nullptr, 4, MFRV_CURRENT_FRAME, false));
    EXPECT_EQ(valueOf("a"), "<none>");
    EXPECT_EQ(run(MFO_eval_from64, "stdlib::from64", {MMMcopy(t.get())}), "5");
    EXPECT_EQ(valueOf("a"), "5");

    // And through a binary file.
    MMMfree(invoke(MFO_eval_write, "write", {name("s.bin"), ident("a"), ident("b")}));
    assign("a", num(1));
    assign("b", num(2));
    MMMfree(invoke(MFO_eval_fread, "fread", {name("s.bin")}));
    EXPECT_EQ(valueOf("a"), "5");
    EXPECT_EQ(valueOf("b"), "<none>");
}

}  // namespace
