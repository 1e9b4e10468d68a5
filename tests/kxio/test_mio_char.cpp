// Character and line output: line breaking, capture, tabs and backspaces,
// the sending of one output, the protocol copy, conversion to text and the
// collector.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/mbs_restore.h"
#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "store/mpe_procenv.h"
#include "store/mtr_constructors.h"
#include "doubles_output.h"
#include "text_stream.h"
#include "doubles_fixture.h"


namespace {

using kxout::ident;
using kxout::num;
using kxout::str;
using kxout::take;

// The texts of the children of a capture node, with their positions.
struct Line {
    std::string text;
    long row, column;
};
// The node is only read here, so the caller still has to free it. Children come back in index
// order, which is the order in which the lines were captured.
std::vector<Line> linesOf(MMMTheader* node) {
    std::vector<Line> out;
    for (size_t i = 0; i < MMMcounter(node); ++i) {
        MMMTheader* t = *MMMgetPtrAdr(node, i);
        long h, w, b, p, r, c;
        MIO_get_param(t, &h, &w, &b, &p);
        MIO_get_pos(node, i, &r, &c);
        // The characters of a text box begin 16 bytes into its cell. Taking w of them gives the
        // complete text only for a box one row high, which is what a captured line is.
        out.push_back({std::string(t->getMem() + 16, static_cast<size_t>(w)), r, c});
    }
    return out;
}

// Takes over the string cell: the characters are copied into s first, because the pointer from
// MTR_get_string is of no use once the cell is freed.
std::string textOf(MMMTheader* body) {
    std::string s(MTR_get_string(body), static_cast<size_t>(MTR_string_length(body)));
    MMMfree(body);
    return s;
}

// Has the signature of a printer in MIOV_JumpTab. There is no return statement because
// MEV_set_error leaves by throwing MEVT_error, which the tests below catch.
MMMTheader* raiseError(MMMTheader*, long) { MEV_set_error(1028, "boom"); }

// What printing text and sending it as print output leaves on a stream of
// the given kind: its characters and how often it was flushed.
struct Sent {
    std::string text;
    int flushes;
    bool operator==(const Sent& o) const { return text == o.text && flushes == o.flushes; }
};
// Google Test uses this operator to show both values when a comparison of two Sent objects fails.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << '"' << s.text << "\" " << s.flushes << " flushes";
}
Sent sentToStream(int16_t kind, const char* text) {
    kxtest::TextStream stream(kind);
    // Declared after the stream and therefore destroyed before it, so MIOV_OUTPUT has its old
    // value back before the stream it pointed to is gone.
    const MBST_restore<MCLT_bytestream*> keep(MIOV_OUTPUT, &stream);
    MIO_print_string(text);
    MIO_send_text_output(MIOV_ot_print);
    // The text is copied into the result before the locals are destroyed. The order of the two
    // members must match the declaration of Sent.
    return {stream.text, stream.flushes};
}

using MioCharTest = kxtest::DoublesTest<kxout::setUp, kxout::tearDown>;

TEST_F(MioCharTest, LinearLinesBreakAtTheTextWidthWithABackslash) {
    MIOV_PRETTY_PRINT = false;
    // With a width of 75, a line takes 74 characters and the backslash stands in the last column,
    // so 200 characters split into 74 + 74 + 52.
    MIO_print_string(std::string(200, 'x').c_str());
    MIO_send_text_output(MIOV_ot_print);
    EXPECT_EQ(take(), std::string(74, 'x') + "\\\n" + std::string(74, 'x') + "\\\n" +
                          std::string(52, 'x'));
    EXPECT_EQ(MIOV_OUTPUT_TEXT.length(), 0u);

    // A backslash two columns before the margin starts the next line.
    MIOV_ACT_LEN = 1;
    MIO_print_string((std::string(73, 'y') + "\\").c_str());
    MIO_send_text_output(MIOV_ot_print);
    // 74 characters fit on a line in the case above, but here the break comes after 73, since the
    // 74th is itself a backslash. The first backslash in the expected text is the continuation
    // mark, the second one is the printed character.
    EXPECT_EQ(take(), std::string(73, 'y') + "\\\n\\");

    // In the pretty form outside a block the layout broke the lines: only
    // the column count starts again.
    MIOV_PRETTY_PRINT = true;
    MIOV_ACT_LEN = 1;
    MIO_print_string(std::string(80, 'z').c_str());
    MIO_send_text_output(MIOV_ot_print);
    EXPECT_EQ(take(), std::string(80, 'z'));
    // The count starts at 1 and begins again after 74 characters; the remaining 80 - 74 = 6 take
    // it from 1 to 7.
    EXPECT_EQ(MIOV_ACT_LEN, 7);
}

TEST_F(MioCharTest, CaptureBreaksLinesAtColumns) {
    // A captured line then holds 9 characters and the backslash, so 12 characters give lines of 9
    // and 3.
    COLUMNS = 10;
    MIO_make_STRING_BUFFER(nullptr);
    MIO_print_string("abcdefghijkl");
    MMMTheader* rows = MIO_flush_STRING_BUFFER();
    std::vector<Line> lines = linesOf(rows);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "abcdefghi\\");
    EXPECT_EQ(lines[1].text, "jkl");
    EXPECT_EQ(lines[1].row, 1);
    EXPECT_EQ(lines[1].column, 0);
    long h, w, b, p;
    MIO_get_param(rows, &h, &w, &b, &p);
    EXPECT_EQ(h, 2);
    // The width counts the backslash: 9 + 1 = 10 for the first line, against 3 for the second.
    EXPECT_EQ(w, 10);
    // Turning the rows back into a string removes the continuation backslash and joins the two
    // lines.
    EXPECT_EQ(textOf(MIO_miostring2mmmstring(rows)), "abcdefghijkl");

    // Number mode keeps one logical row: the next line covers the backslash.
    MIO_make_NUM_BUFFER(nullptr);
    MIO_print_string("abcdefghijkl");
    MMMTheader* row = MIO_flush_NUM_BUFFER();
    lines = linesOf(row);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].row, 0);
    // The first line occupies columns 0 to 9 with the backslash in column 9. Placing the second
    // line there overwrites the mark, and the logical width becomes 9 + 3 = 12.
    EXPECT_EQ(lines[1].column, 9);
    MIO_get_param(row, &h, &w, &b, &p);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(w, 12);
    MMMfree(row);

    // A line feed closes the line; the buffer grows past its capacity.
    COLUMNS = 2000;
    MIO_make_STRING_BUFFER(nullptr);
    MIO_print_string(("ab\n" + std::string(1500, 'q')).c_str());
    // The assignment inside the call keeps the node, which linesOf does not free, for the MMMfree
    // at the end.
    lines = linesOf(rows = MIO_flush_STRING_BUFFER());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ab");
    EXPECT_EQ(lines[1].text, std::string(1500, 'q'));
    // The grown capacity outlasts the flush; it is not set back when the capture ends.
    EXPECT_GE(MIOV_DYNBUFFER_LEN, 1536);
    MMMfree(rows);
}

TEST_F(MioCharTest, TabsMoveToTheNextStop) {
    struct Case {
        int before;
        size_t blanks;
    };
    // Stops lie 8 columns apart. Four characters need 4 blanks to reach the stop, while 8
    // characters already stand on one and move a full 8 to the next.
    for (const Case& c : {Case{4, 4}, Case{8, 8}, Case{0, 8}}) {
        MIO_make_STRING_BUFFER(nullptr);
        MIO_print_string((std::string(static_cast<size_t>(c.before), 'a') + "\tb").c_str());
        std::vector<Line> lines = linesOf(MIO_flush_STRING_BUFFER());
        MMMfree(NUM_BUFFER);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text,
                  std::string(static_cast<size_t>(c.before), 'a') + std::string(c.blanks, ' ') + "b")
            << c.before;
    }
    // Direct output writes the tab itself and counts up to the stop.
    MIO_print_string("abc\t");
    // The count runs from 1, so after "abc" it is 4 and the next stop is 1 + 8 = 9.
    EXPECT_EQ(MIOV_ACT_LEN, 9);
    MIO_send_text_output(MIOV_ot_print);
    EXPECT_EQ(take(), "abc\t");
}

TEST_F(MioCharTest, BackspaceStaysOnlyOnStringStreams) {
    MIO_print_string("a\bb");
    // The backspace sets the column count back as a line feed would: 2 after the first letter, 1
    // after the backspace, 2 after the second letter.
    EXPECT_EQ(MIOV_ACT_LEN, 2);
    MIO_send_text_output(MIOV_ot_print);
    // On the default sink the backspace arrives as a line feed; the string stream below receives
    // it unchanged.
    EXPECT_EQ(take(), "a\nb");
    EXPECT_EQ(sentToStream(MCL_KIND_STRING, "a\bb"), (Sent{"a\bb", 1}));
    // The text went to the string stream alone, so nothing was left over for the default sink.
    EXPECT_EQ(take(), "");
}

TEST_F(MioCharTest, OneOutputGoesToTheClientOrTheSink) {
    MIO_print_string("hi");
    MIO_send_text_output(MIOV_ot_warning);
    EXPECT_EQ(take(), "hi");
    EXPECT_TRUE(kxout::gSent.empty());

    // From here on finished outputs go to the client as one record made of type, kind and text,
    // and the sink stays empty.
    kxout::gHasClient = true;
    MIO_print_string("hi");
    MIO_send_text_output(MIOV_ot_warning);
    MIO_send_text_output(MIOV_ot_warning);  // nothing left: nothing sent
    MIO_print_string("protocol only");
    // An output of the protocol type is not sent to the client, yet its text is still removed from
    // the buffer, as the empty buffer checked below shows.
    MIO_send_text_output(MIOV_ot_PROTOCOL);
    EXPECT_EQ(kxout::gSent, std::vector<std::string>{"_wrn|_txt|hi"});
    EXPECT_EQ(MIOV_OUTPUT_TEXT.length(), 0u);
    EXPECT_EQ(take(), "");

    // A file stream gets the characters directly and is flushed.
    EXPECT_EQ(sentToStream(MCL_KIND_FILE, "to file"), (Sent{"to file", 1}));
    // The client is still connected, but the count stays at the one record from before: a file
    // stream as output takes precedence over the client.
    EXPECT_EQ(kxout::gSent.size(), 1u);
}

TEST_F(MioCharTest, TheProtocolFileCopiesStandardOutput) {
    kxout::gProtocolOn = true;
    MIOV_PRETTY_PRINT = false;
    MIO_print_string((std::string(80, 'y') + "\t").c_str());
    // Checked without any send call, so the copy is made while characters are printed. It contains
    // the same breaks as the output, 74 + 6 characters, and the tab as it is.
    EXPECT_EQ(kxout::gProtocol, std::string(74, 'y') + "\\\n" + std::string(6, 'y') + "\t");

    kxout::gProtocol.clear();
    kxtest::TextStream file(MCL_KIND_FILE);
    // With the output redirected to another stream nothing is copied, because the protocol follows
    // standard output only.
    MIOV_OUTPUT = &file;
    MIO_print_string("abc");
    EXPECT_EQ(kxout::gProtocol, "");
}

TEST_F(MioCharTest, Expr2textIsTheLinearTextAndLeavesTheStateAlone) {
    MMMTheader* l = kxout::list({num(1), str("a\"b"), ident("x")});
    // A value that neither a fresh line nor the converted text would leave behind, so a lost
    // restore shows in the check below.
    MIOV_ACT_LEN = 17;
    // The quote inside the string is written without an escape, so the text is not necessarily
    // valid input again.
    EXPECT_EQ(textOf(MIO_expr2text(l)), "[1, \"a\"b\", x]");
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    EXPECT_FALSE(MIOV_EXPR2TEXT_MODE);
    EXPECT_EQ(COLUMNS, 75);
    EXPECT_EQ(MIOV_ACT_LEN, 17);
    EXPECT_EQ(NUM_BUFFER, nullptr);
    EXPECT_EQ(MIOV_OUTPUT_TEXT.length(), 0u);
    MMMfree(l);

    // Lines longer than the line buffer come back joined.
    std::vector<MMMTheader*> many;
    for (int i = 0; i < 300; ++i) many.push_back(num(i));
    l = kxout::list(many);
    std::string expected = "[";
    for (int i = 0; i < 300; ++i) expected += (i ? ", " : "") + std::to_string(i);
    // The text has 790 digits, 299 separators of 2 characters and 2 brackets, 1390 characters in
    // all. It comes back without a backslash or line feed although COLUMNS is 75.
    EXPECT_EQ(textOf(MIO_expr2text(l)), expected + "]");

    // Inside a capture the capture goes on afterwards, in a line buffer
    // that follows the capacity the conversion grew.
    MIOV_DYNBUFFER_LEN = MIO_DYNBUFFER_STEP;
    MIO_make_NUM_BUFFER(nullptr);
    MIO_print_string("ab");
    EXPECT_EQ(textOf(MIO_expr2text(l)), expected + "]");
    EXPECT_GT(MIOV_DYNBUFFER_LEN, MIO_DYNBUFFER_STEP);
    // The line buffer needs one byte more than the capacity. The capture must get a buffer of the
    // new size back, or the characters printed next could run past its end.
    EXPECT_GE(static_cast<long>(MIOV_DYNBUFFER_SP->getSize()), MIOV_DYNBUFFER_LEN + 1);
    MIO_print_string("cd");
    MMMTheader* row = MIO_flush_NUM_BUFFER();
    std::vector<Line> lines = linesOf(row);
    ASSERT_EQ(lines.size(), 1u);
    // The text before and after the conversion forms one line, and nothing of the converted list
    // has leaked into it.
    EXPECT_EQ(lines[0].text, "abcd");
    MMMfree(row);
    MMMfree(l);
}

TEST_F(MioCharTest, Expr2textErrorPassesOnUnlessOneWasPending) {
    MIOV_JumpTab[DOM_NIL] = raiseError;
    // The nil comes second, so the error is raised in the middle of the list, when output state
    // has been switched and text already captured.
    MMMTheader* l = kxout::list({num(1), MMMcopy(ZELV_CAT_NIL)});
    const uint16_t guard = MEVV_interrupt_guard;

    // No error is pending, so the new one has to reach the caller. The second half of the test
    // starts with one pending and gets a replacement text instead.
    MEVV_ERROR = 0;
    int code = 0;
    try {
        MMMfree(MIO_expr2text(l));
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1028);
    // The state is checked after the exception: the error stays pending for the caller while
    // modes, buffer, width and interrupt guard are back at their former values.
    EXPECT_EQ(MEVV_ERROR, 1028);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    EXPECT_FALSE(MIOV_PRINT_NUMBER);
    EXPECT_FALSE(MIOV_EXPR2TEXT_MODE);
    EXPECT_EQ(NUM_BUFFER, nullptr);
    EXPECT_EQ(COLUMNS, 75);
    EXPECT_EQ(MEVV_interrupt_guard, guard);

    MEVV_ERROR = 1005;
    // With 1005 pending the inner error 1028 is swallowed. The result is four question marks, and
    // the pending code is not overwritten.
    EXPECT_EQ(textOf(MIO_expr2text(l)), "????");
    EXPECT_EQ(MEVV_ERROR, 1005);
    MEVV_ERROR = 0;
    MMMfree(l);
}

TEST_F(MioCharTest, Expr2textNestsOnlyUpToMaxdepth) {
    MMMTheader* x = ident("x");
    // One conversion counts as one level of nesting, so a limit of 0 refuses even a single
    // identifier and a limit of 1 lets it pass.
    MEVV_MAXDEPTH = 0;
    int code = 0;
    try {
        MMMfree(MIO_expr2text(x));
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1010);
    // Stops the test when there is no message, since back() on an empty vector is undefined.
    ASSERT_FALSE(kxout::gMessages.empty());
    EXPECT_EQ(kxout::gMessages.back(), "Error: Recursive definition [See ?MAXDEPTH]");
    // A pending error would change how the next conversion treats errors, so it is cleared before
    // the limit is raised.
    MEVV_ERROR = 0;
    MEVV_MAXDEPTH = 1;
    EXPECT_EQ(textOf(MIO_expr2text(x)), "x");
    MMMfree(x);
}

TEST_F(MioCharTest, StringObjectBecomesATextBox) {
    struct Case {
        const char* text;
        long height, width, baseline;
        const char* chars;
    };
    // Line feed, carriage return with line feed, and backspace each end a row. The second text
    // gives the rows a, bc and d, padded to width 2 and stored one after the other as "a bcd ".
    // The baseline is half the height rounded down: 3 gives 1, 4 gives 2. An empty text is still
    // one row high.
    const Case cases[] = {
        {"ab", 1, 2, 0, "ab"},
        {"a\r\nbc\bd", 3, 2, 1, "a bcd "},
        {"x\ny\nz\nw", 4, 1, 2, "xyzw"},
        {"", 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        MMMTheader* box = MIO_catstring2miostring(str(c.text));
        long h, w, b, p;
        MIO_get_param(box, &h, &w, &b, &p);
        EXPECT_EQ(h, c.height) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(b, c.baseline) << c.text;
        // Read up to the terminating zero, so this also checks that nothing follows the last row.
        EXPECT_EQ(std::string(box->getMem() + 16), c.chars) << c.text;
        MMMfree(box);
    }
}

TEST_F(MioCharTest, CollectorAddsTextsAndValues) {
    MIOT_collect c;
    for (int i = 0; i < 25; ++i) EXPECT_TRUE(c.add("t"));
    // A null value is accepted and reported as success, but adds no item: the count stays at 25.
    EXPECT_TRUE(c.add(static_cast<MMMTheader*>(nullptr)));
    EXPECT_EQ(c.count(), 25u);
    // The cell grows ahead of its use, so its child counter is larger than the number of items.
    // Code that walks the cell has to use count().
    EXPECT_GT(MMMcounter(c.cell()), 25u);
    c.clear();
    EXPECT_EQ(c.count(), 0u);

    EXPECT_EQ(c.printf("%d%%", 5), 2);
    // One formatted item holds at most 4095 characters. The result is the stored length, not the
    // 5000 that the format would need.
    EXPECT_EQ(c.printf("%s", std::string(5000, 'w').c_str()), 4095);
    EXPECT_TRUE(c.newline());
    EXPECT_EQ(c.count(), 3u);
    EXPECT_EQ(MTR_string_length(*MMMgetPtrAdr(c.cell(), 1)), 4095);
    EXPECT_STREQ(MTR_get_string(*MMMgetPtrAdr(c.cell(), 2)), "\n");
}

TEST_F(MioCharTest, CollectorPrintsOneLinearOutputOnOtherTypes) {
    kxout::gHasClient = true;
    MIOT_collect c;
    c.add("a");
    c.add("b");
    MMMTheader* two = num(2);
    c.add(two);
    // The collector holds its own reference, so the caller's can go before printing.
    MMMfree(two);
    c.print(MIOV_ot_warning, true);
    // Three items become a single record on one line, though pretty printing is on; the line feed
    // comes from print, not from an item.
    EXPECT_EQ(kxout::gSent, std::vector<std::string>{"_wrn|_txt|ab2\n"});
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    EXPECT_EQ(MMMcounter(c.cell()), 3u);
}

TEST_F(MioCharTest, CollectorLayoutSeparatesItemsWithLineBreaks) {
    MIOT_collect c;
    c.add("a");
    c.add("b");
    MMMTheader* v = num(2);
    c.add(v);
    c.add("c");
    c.add(v);
    MMMfree(v);
    MMMTheader* node = MIO_out_collect(c.cell());
    // Adjacent texts merge: "a" and "b" form one box, followed by 2, "c" and 2. These four boxes
    // with three breaks between them make 7 children.
    ASSERT_EQ(MMMcounter(node), 7u);
    // Negative heights are line breaks: -2 stands where a text is followed by a value, -1 where a
    // value is followed by a text. The writer lays out the line before the break differently for
    // the two.
    const long heights[] = {1, -2, 1, -1, 1, -2, 1};
    for (size_t i = 0; i < 7; ++i) {
        long h, w, b, p;
        MIO_get_param(*MMMgetPtrAdr(node, i), &h, &w, &b, &p);
        EXPECT_EQ(h, heights[i]) << i;
    }
    long h, w, b, p;
    MIO_get_param(node, &h, &w, &b, &p);
    EXPECT_EQ(h, 1);
    // The lines stand below each other, so the width is that of the widest box, "ab", and not the
    // sum.
    EXPECT_EQ(w, 2);
    MMMfree(node);
}

}  // namespace
