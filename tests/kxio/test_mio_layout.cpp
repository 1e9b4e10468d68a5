// The layout engine: boxes, brackets, capture, and the writer that breaks
// boxes into fields of the text width and prints them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "store/mmm_memory.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "text_stream.h"

namespace {

std::vector<std::string> gErrors;
// Installed as the error hook, so messages are collected instead of being written into the output
// under test.
void captureError(int32_t, const char* text) { gErrors.emplace_back(text); }

class LayoutTest : public ::testing::Test {
protected:
    // Sets the global output state afresh, so a test that stops halfway cannot influence the next
    // one.
    void SetUp() override {
        kxtest::boot("MSG");
        MEVV_TEXTWIDTH = 75;
        COLUMNS = 75;
        MIOV_PRETTY_PRINT = true;
        MIOV_OUTPUT = nullptr;
        // Column 1 is the start of a line; breaking and tab stops count from here.
        MIOV_ACT_LEN = 1;
        MIOV_PRINT_BLOCK = MIOV_PRINT_NUMBER = MIOV_PRINT_STRING = false;
        MIOV_OUTPUT_TEXT.clear();
        gErrors.clear();
        MEVV_print_error_hook = captureError;
    }
    // Takes back what the tests point at or switch, in particular the error hook, which would
    // otherwise keep collecting for other tests in the same process.
    void TearDown() override {
        MIOV_OUTPUT = nullptr;
        MIOV_OUTPUT_TEXT.clear();
        MIOV_PRETTY_PRINT = true;
        MEVV_ERROR = 0;
        MEVV_print_error_hook = MEV_default_print_error;
    }

    // Reads the text buffer directly instead of sending it, then empties it and returns to column
    // 1, so each call sees only the output since the last one.
    static std::string out() {
        std::string s(reinterpret_cast<const char*>(MIOV_OUTPUT_TEXT.data()), MIOV_OUTPUT_TEXT.length());
        MIOV_OUTPUT_TEXT.clear();
        MIOV_ACT_LEN = 1;
        return s;
    }

    // Prints a box (consumed) and returns the output.
    static std::string print(MMMTheader* box, bool left = false) {
        MIO_out_print_box(box, left);
        MMMfree(box);
        return out();
    }

    // The rows of a box printed left aligned, without the leading line feed.
    static std::vector<std::string> rows(MMMTheader* box) {
        const std::string s = print(box, true);
        std::vector<std::string> r;
        EXPECT_FALSE(s.empty());
        // EXPECT_FALSE does not leave the function, so an empty output needs this return before
        // s[0] and the search from position 1.
        if (s.empty()) return r;
        EXPECT_EQ(s[0], '\n');
        size_t from = 1;
        for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1)
            r.push_back(s.substr(from, nl - from));
        return r;
    }
};

MMMTheader* text(const std::string& s) {
    return MIO_out_make_text(1, static_cast<long>(s.size()), 0, MIO_PRIO_ATOM, s.c_str());
}

struct Placed {
    MMMTheader* box;
    long row, column;
};

// A node holding the boxes (taken over) at their places.
MMMTheader* node(long h, long w, long b, long priority, const std::vector<Placed>& children) {
    MMMTheader* n = MIO_out_make_node(h, w, b, priority, children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        MIO_put_pointer(n, children[i].box, i);
        MIO_put_pos(n, i, children[i].row, children[i].column);
    }
    return n;
}

// Boxes side by side on row 0 (all one row high).
MMMTheader* line(const std::vector<MMMTheader*>& boxes, long priority = 0) {
    std::vector<Placed> placed;
    long w = 0;
    for (MMMTheader* b : boxes) {
        long bw;
        // Only the width is wanted; MIO_get_param accepts null for values that are not needed.
        MIO_get_param(b, nullptr, &bw, nullptr, nullptr);
        placed.push_back({b, 0, w});
        // Each box starts where the previous one ends, so boxes of width 3 and 2 stand at columns
        // 0 and 3 in a node of width 5.
        w += bw;
    }
    return node(1, w, 0, priority, placed);
}

// x with an exponent 2: two rows, baseline 1.
MMMTheader* power() { return node(2, 2, 1, 0, {{text("2"), 0, 1}, {text("x"), 1, 0}}); }

// a over b: three rows, baseline 1.
MMMTheader* fraction() {
    return node(3, 3, 1, 0, {{text("a"), 0, 1}, {text("---"), 1, 0}, {text("b"), 2, 1}});
}

}  // namespace

TEST_F(LayoutTest, BoxWordsAndMissingBoxes) {
    // The priority word carries flags besides the number: MIO_COMPOUND is combined with 1200 here,
    // and MIO_bitmask gives back the bare 1200.
    MMMTheader* n = MIO_out_make_node(3, 7, 1, 1200 | MIO_COMPOUND, 2);
    long h, w, b, p;
    MIO_get_param(n, &h, &w, &b, &p);
    EXPECT_EQ(MMMtype(n), MMM_OUT_NODE);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(p, 1200 | MIO_COMPOUND);
    EXPECT_EQ(MIO_bitmask(MIO_get_priority(n)), 1200);
    EXPECT_EQ(MIO_bitmask(MIO_UNBREAKABLE | MIO_COMPOUND | 1000000), 1000000);
    MIO_put_pos(n, 1, 2, 5);
    long r, c;
    MIO_get_pos(n, 1, &r, &c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 5);
    // Replaces the whole word, so the compound flag set at creation is gone afterwards.
    MIO_put_param(n, 4, 8, 2, 1050);
    EXPECT_EQ(MIO_get_priority(n), 1050);
    MMMfree(n);

    // The characters of a text box are stored row by row without separators: two rows of three
    // columns take the six characters "abc" and "def".
    MMMTheader* t = MIO_out_make_text(2, 3, 1, MIO_PRIO_ATOM, "abcdef");
    EXPECT_EQ(MMMtype(t), MMM_OUT_TEXT);
    EXPECT_EQ(std::string(t->getMem() + 16), "abcdef");
    MMMfree(t);

    MIO_get_param(nullptr, &h, &w, &b, &p);
    // A missing box counts as one empty row. Its priority is reported in two ways: 0 by
    // MIO_get_param, but the atom priority by MIO_get_priority, so it gets no brackets.
    EXPECT_EQ(h, 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(MIO_get_priority(nullptr), MIO_PRIO_ATOM);
    // Setting the priority of a missing box is allowed and has no effect.
    MIO_put_priority(nullptr, 5);

    // A negative height marks a forced line break, not an extent. Code that adds up heights has to
    // test for it first.
    MMMTheader* br = MIO_out_make_text(-1, 0, 0, 0, "");
    EXPECT_TRUE(MIO_is_newline(br));
    EXPECT_FALSE(MIO_is_newline(nullptr));
    MMMfree(br);

    MMMTheader* f = MIO_out_make_field(2);
    EXPECT_EQ(MMMtype(f), MMM_OUT_FIELD);
    // A head of 8 bytes, then for each row 75 columns and a terminating zero, so two rows take 8 +
    // 2 * 76 = 160 bytes. A new row is filled with blanks.
    EXPECT_EQ(f->getSize(), 8u + 2u * 76u);
    EXPECT_EQ(std::string(f->getMem() + 8), std::string(75, ' '));
    MMMfree(f);
}

TEST_F(LayoutTest, BracketShapes) {
    struct Case {
        const char* name;
        // A function and not a box, because every box is used up by its own case.
        MMMTheader* (*make)();
        char kind;
        std::vector<std::string> expected;
    };
    // One and two rows get brackets one character wide, placed on the lower row when there are
    // two. From three rows on, the brackets span the whole height, with blanks between them and
    // the content. An empty node gives just the pair, and for the frame that is the square one.
    const Case cases[] = {
        {"one row", [] { return line({text("x")}); }, '(', {"(x)"}},
        {"one row square", [] { return line({text("x")}); }, '[', {"[x]"}},
        {"one row brace", [] { return line({text("x")}); }, '{', {"{x}"}},
        {"two rows: lower row", power, '(', {"  2", "(x )"}},
        {"three rows round", fraction, '(', {"/  a  \\", "| --- |", "\\  b  /"}},
        {"three rows square", fraction, '[', {"--  a  --", "|  ---  |", "--  b  --"}},
        {"three rows brace", fraction, '{', {"{  a  }", "{ --- }", "{  b  }"}},
        {"framed", [] { return line({text("x")}); }, '+', {"+- -+", "| x |", "+- -+"}},
        {"empty round", [] { return MIO_out_make_node(0, 0, 0, 0, 0); }, '(', {"()"}},
        {"empty square", [] { return MIO_out_make_node(0, 0, 0, 0, 0); }, '[', {"[]"}},
        {"empty brace", [] { return MIO_out_make_node(0, 0, 0, 0, 0); }, '{', {"{}"}},
        {"empty framed", [] { return MIO_out_make_node(0, 0, 0, 0, 0); }, '+', {"[]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows(MIO_out_brackets(c.make(), c.kind)), c.expected);
    }

    MMMTheader* round = MIO_bracket(fraction());
    long h, w, b, p;
    MIO_get_param(round, &h, &w, &b, &p);
    EXPECT_EQ(h, 3);
    // The three columns of the fraction get two more on each side, the bracket and a blank: 3 + 2
    // * 2 = 7. Height and baseline stay as they were.
    EXPECT_EQ(w, 7);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(p, MIO_PRIO_ATOM | MIO_COMPOUND);
    MMMfree(round);
    MMMTheader* framed = MIO_out_brackets(line({text("x")}), '+');
    MIO_get_param(framed, &h, &w, &b, &p);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(b, 1);
    // Unlike the round brackets, a frame is also marked unbreakable, so the writer must keep it in
    // one piece.
    EXPECT_EQ(p, MIO_PRIO_ATOM | MIO_COMPOUND | MIO_UNBREAKABLE);
    MMMfree(framed);

    // In block mode a box wider than the text width gets one-row brackets
    // on its middle row.
    MIO_init_BLOCK();
    MMMTheader* wide = node(3, 80, 1, 0, {{text(std::string(80, 'w')), 1, 0}});
    MMMTheader* bracketed = MIO_out_brackets(wide, '(');
    MIO_exit_BLOCK();
    MIO_get_param(bracketed, &h, &w, &b, &p);
    // Two columns on each side again: 80 + 2 * 2 = 84, with the right bracket in the last column,
    // 83.
    EXPECT_EQ(w, 84);
    long r0, c0, rl, cl;
    // Child 0 is the left bracket and child 2 the right one; the content lies between them.
    MIO_get_pos(bracketed, 0, &r0, &c0);
    MIO_get_pos(bracketed, 2, &rl, &cl);
    EXPECT_EQ(r0, 1);
    EXPECT_EQ(rl, 1);
    EXPECT_EQ(cl, 83);
    long gh;
    MIO_get_param(*MMMgetPtrAdr(bracketed, 0), &gh, nullptr, nullptr, nullptr);
    EXPECT_EQ(gh, 1);
    MMMfree(bracketed);
}

TEST_F(LayoutTest, MinusAndOperator) {
    // At context 1000 the sign is set off by a blank and the result gets priority 1050. At 1500 a
    // one-row operand follows the sign directly.
    MMMTheader* inSum = MIO_minus(text("x"), 1000);
    EXPECT_EQ(MIO_get_priority(inSum), 1050);
    EXPECT_EQ(rows(inSum), std::vector<std::string>{"- x"});
    EXPECT_EQ(rows(MIO_minus(text("x"), 1500)), std::vector<std::string>{"-x"});
    // An operand of several rows gets the blank even at context 1500. The sign stands on the
    // baseline row.
    EXPECT_EQ(rows(MIO_minus(power(), 1500)), (std::vector<std::string>{"   2", "- x"}));

    MMMTheader* op = MIO_append_operator(power(), " + ");
    long h, w, b, p;
    MIO_get_param(op, &h, &w, &b, &p);
    EXPECT_EQ(h, 2);
    // The operator adds its full three characters to the width, 2 + 3 = 5, and is placed on the
    // baseline row.
    EXPECT_EQ(w, 5);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(p, MIO_COMPOUND);
    // The last blank of the operator is part of the box but is not printed, since rows are written
    // without trailing blanks.
    EXPECT_EQ(rows(op), (std::vector<std::string>{" 2", "x  +"}));
}

TEST_F(LayoutTest, ResultFittingOneLineIsCentred) {
    // The indentation is half of the free columns: (75 - 3) / 2 = 36.
    EXPECT_EQ(print(text("abc")), "\n" + std::string(36, ' ') + "abc\n");
    EXPECT_EQ(print(text("abc"), true), "\nabc\n");
    // Height 0: a single line feed; a field with nothing written: nothing.
    EXPECT_EQ(print(MIO_out_make_text(0, 0, 0, MIO_PRIO_ATOM, "")), "\n");
    EXPECT_EQ(print(nullptr), "");
    // Linear mode never indents.
    MIOV_PRETTY_PRINT = false;
    EXPECT_EQ(print(text("abc")), "\nabc\n");
    MIOV_PRETTY_PRINT = true;

    // The baseline row ends with a backspace on a string-collecting stream.
    kxtest::TextStream stream;
    MIOV_OUTPUT = &stream;
    MIO_out_print_box(power(), true);
    MIOV_OUTPUT = nullptr;
    // The upper row ends with a line feed as usual. The backspace on the baseline row tells a
    // reader of the string which row it is.
    EXPECT_EQ(stream.text, "\n 2\nx\b");
}

TEST_F(LayoutTest, LongSumBreaksAfterOperators) {
    std::vector<MMMTheader*> terms;
    for (int i = 1; i <= 25; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "a%02d", i);
        // A term with its operator is 6 columns wide. The last term gets no operator.
        terms.push_back(i < 25 ? MIO_append_operator(text(name), " + ") : text(name));
    }
    std::string first, second;
    for (int i = 1; i <= 12; ++i) first += (i > 1 ? " + a" : "a") + std::string(i < 10 ? "0" : "") + std::to_string(i);
    for (int i = 13; i <= 24; ++i) second += (i > 13 ? " + a" : "a") + std::to_string(i);
    // Twelve terms fill 72 columns and a thirteenth would need 78. Continuation lines are indented
    // by 3, so 3 + 72 = 75 just fits, and the last term remains for a third line.
    const std::string expected = "\n" + first + " +\n" + "\n   " + second + " +\n" + "\n   a25\n";
    EXPECT_EQ(print(line(terms, 1000)), expected);
    // Measured without the trailing blank, which the writer drops.
    for (const std::string& l : {first + " +", "   " + second + " +"}) EXPECT_LE(l.size(), 75u);
}

TEST_F(LayoutTest, NodeMovesWholeOnlyPastTheMiddle) {
    // Makes n boxes of ten equal letters, starting with c, so each piece can be told apart from
    // the prefix p in the output.
    auto parts = [](int n) {
        std::vector<MMMTheader*> v;
        for (int i = 0; i < n; ++i) v.push_back(text(std::string(10, static_cast<char>('c' + i))));
        return v;
    };
    // Past the middle: the compound node goes to the next line whole.
    {
        MMMTheader* prefix = text(std::string(50, 'p'));
        // The node is 40 wide and begins at column 50. 50 + 40 exceeds 75, and column 50 lies past
        // the middle, so the rest of the line is given up.
        MMMTheader* rest = line(parts(4), MIO_COMPOUND);
        const std::string s = print(node(1, 90, 0, 0, {{prefix, 0, 0}, {rest, 0, 50}}));
        EXPECT_EQ(s, "\n" + std::string(50, 'p') + "\n\n   cccccccccc" + "dddddddddd" + "eeeeeeeeee" +
                         "ffffffffff\n");
    }
    // Before the middle: the node is opened and filled child by child.
    {
        MMMTheader* prefix = text(std::string(30, 'p'));
        // Starting at column 30, four parts of ten reach column 70 and a fifth would reach 80. So
        // four stay on the first line and two move to the next.
        MMMTheader* rest = line(parts(6), MIO_COMPOUND);
        const std::string s = print(node(1, 90, 0, 0, {{prefix, 0, 0}, {rest, 0, 30}}));
        EXPECT_EQ(s, "\n" + std::string(30, 'p') + "cccccccccc" + "dddddddddd" + "eeeeeeeeee" +
                         "ffffffffff\n\n   gggggggggghhhhhhhhhh\n");
    }
}

TEST_F(LayoutTest, OverWideNumberPrintsAloneInBlockMode) {
    std::string digits;
    for (int i = 0; i < 200; ++i) digits += static_cast<char>('0' + i % 10);
    MIO_make_NUM_BUFFER(nullptr);
    MIO_print_string(digits.c_str());
    // In number mode the captured pieces form one logical row, so the box is 200 wide although
    // each piece fits the text width.
    MMMTheader* number = MIO_flush_NUM_BUFFER();
    long h, w, b, p;
    MIO_get_param(number, &h, &w, &b, &p);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(w, 200);
    // The flag keeps the writer from opening the node and distributing its pieces over the lines
    // as it would for a sum.
    MIO_put_priority(number, MIO_PRIO_ATOM | MIO_UNBREAKABLE);

    // The number is broken like linear text, 74 digits and a backslash, which leaves 200 - 148 =
    // 52 digits for the last line.
    const std::string expected = "\n" + digits.substr(0, 74) + "\\\n" + digits.substr(74, 74) + "\\\n" +
                                 digits.substr(148) + "\n";
    EXPECT_EQ(print(number), expected);
    // Block mode is switched on for this one number only. Mode, width and field must be as before
    // when the print returns.
    EXPECT_FALSE(MIOV_PRINT_BLOCK);
    EXPECT_EQ(COLUMNS, 75);
    EXPECT_EQ(MIOV_FIELD, nullptr);
}

TEST_F(LayoutTest, SeparatorMayEndAtTheMargin) {
    // The separator covers columns 74 and 75 counted from 0, one past the margin. Its blank may
    // fall away, so the comma still stands on the first line and only x moves on.
    MMMTheader* n = node(1, 77, 0, 0, {{text(std::string(74, 'p')), 0, 0}, {text(", "), 0, 74}, {text("x"), 0, 76}});
    EXPECT_EQ(print(n), "\n" + std::string(74, 'p') + ",\n\n   x\n");
}

TEST_F(LayoutTest, ForcedLineBreaks) {
    auto collected = [](long breakHeight) {
        MMMTheader* br = MIO_out_make_text(breakHeight, 0, 0, 0, "");
        return node(1, 3, 0, 0, {{text("abc"), 0, 0}, {br, 0, 0}, {text("def"), 0, 0}});
    };
    const std::string pad(36, ' ');
    // A break of height -1 keeps the line before it centred, with 36 blanks for three characters,
    // and no line feed comes first. Height -2 sets that line to the left after a line feed. The
    // line after the break is centred in both cases.
    EXPECT_EQ(print(collected(-1)), pad + "abc\n\n" + pad + "def\n");
    EXPECT_EQ(print(collected(-2)), "\nabc\n\n" + pad + "def\n");
}

TEST_F(LayoutTest, PiecesOutsideTheFieldAreClipped) {
    // The node is one row high, so the children on rows 4 and -2 lie below and above it. They must
    // be left out instead of being written outside the memory of the field.
    MMMTheader* n = node(1, 3, 0, 0, {{text("abc"), 0, 0}, {text("low"), 4, 0}, {text("neg"), -2, 1}});
    EXPECT_EQ(print(n, true), "\nabc\n");
}

TEST_F(LayoutTest, CaptureInNumberAndStringMode) {
    COLUMNS = 10;
    MIO_make_NUM_BUFFER(nullptr);
    MIO_print_string("abcdefghijkl");
    MMMTheader* num = MIO_flush_NUM_BUFFER();
    EXPECT_FALSE(MIOV_PRINT_NUMBER);
    EXPECT_EQ(NUM_BUFFER, nullptr);
    long h, w, b, p, r, c;
    MIO_get_param(num, &h, &w, &b, &p);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(p, MIO_PRIO_ATOM);
    ASSERT_EQ(MMMcounter(num), 2u);
    EXPECT_EQ(std::string(MMMgetPtrAdr(num, 0)[0]->getMem() + 16), "abcdefghi\\");
    EXPECT_EQ(std::string(MMMgetPtrAdr(num, 1)[0]->getMem() + 16), "jkl");
    MIO_get_pos(num, 1, &r, &c);
    // Row 0 and column 9 put the second piece over the backslash of the first, so the print below
    // shows the digits without a mark.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 9);
    // The narrow width was only for the capture. Printing at 75 columns shows that the pieces join
    // to one line of 12 characters.
    COLUMNS = 75;
    EXPECT_EQ(print(num, true), "\nabcdefghijkl\n");

    MIO_make_STRING_BUFFER(nullptr);
    EXPECT_TRUE(MIOV_PRINT_STRING);
    MIO_print_string("ab\ncdef");
    MMMTheader* str = MIO_flush_STRING_BUFFER();
    EXPECT_FALSE(MIOV_PRINT_STRING);
    MIO_get_param(str, &h, &w, &b, &p);
    EXPECT_EQ(h, 2);
    // The width is that of the longest line, "cdef", which MIOV_STRINGLEN also holds after the
    // flush.
    EXPECT_EQ(w, 4);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(MIOV_STRINGLEN, 4);
    EXPECT_EQ(rows(str), (std::vector<std::string>{"ab", "cdef"}));

    MMMTheader* bar = MIO_out_write_line(5);
    MIO_get_param(bar, &h, &w, &b, &p);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(rows(bar), std::vector<std::string>{"-----"});
}

TEST_F(LayoutTest, FormattedPrintsAndSymbols) {
    MIO_print_format_number("DOM_VAR(%ld,", 12);
    MIO_print_format_string("<%s>", "abc");
    EXPECT_EQ(out(), "DOM_VAR(12,<abc>");
    const std::string longText(5000, 'z');
    MIO_print_format_string("[%s]", longText.c_str());
    // The text is not cut at any fixed buffer size, in contrast to the printf of the collector,
    // which stops at 4095 characters.
    EXPECT_EQ(out(), "[" + longText + "]");

    MMMTheader* sep = MTR_new_mmm_string("; ");
    // In the pretty form the symbol comes back as a box for the caller to place and free, and
    // nothing is written.
    MMMTheader* box = MIO_print_symbol(sep);
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(w, 2);
    MMMfree(box);
    EXPECT_EQ(out(), "");
    MIOV_PRETTY_PRINT = false;
    EXPECT_EQ(MIO_print_symbol(sep), nullptr);
    // The linear form writes the symbol at once and returns null. The statement separator is
    // followed by a line feed, the comma is not.
    EXPECT_EQ(out(), "; \n");
    MMMTheader* comma = MTR_new_mmm_string(", ");
    EXPECT_EQ(MIO_print_symbol(comma), nullptr);
    EXPECT_EQ(out(), ", ");
    EXPECT_EQ(MIO_print_symbol(nullptr), nullptr);
    MMMfree(sep);
    MMMfree(comma);
}

TEST_F(LayoutTest, DeepBoxRaisesOutputRecursion) {
    MMMTheader* box = text("x");
    // Each node takes over the one before it, so the outermost box owns the whole chain and one
    // MMMfree releases it.
    for (int i = 0; i < 300000; ++i) box = node(1, 1, 0, 0, {{box, 0, 0}});
    int code = 0;
    try {
        MIO_out_print_box(box, false);
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    // The failed print has not taken the box, so it is freed here on both paths, after the
    // exception has been caught.
    MMMfree(box);
    EXPECT_EQ(code, 1302);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0], "Error: Infinite recursion in output detected");
    // The field allocated for the print must be released on the way out through the exception as
    // well, or the next output would find an old one.
    EXPECT_EQ(MIOV_FIELD, nullptr);
}
