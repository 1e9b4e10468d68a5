// Printers of statements and procedures: the source form line by line,
// the statement form of pretty output, arrow procedures, local variables
// by name, debug markers, and the debugger's listing with the positions it
// inserts.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_call.h"
#include "io/mio_print_stmt.h"
#include "io/mdb_debuginfo.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_output.h"
#include "doubles_fixture.h"
#include "doubles_print2.h"



namespace {

using kxout::ident;
using kxout::num;
using kxprint2::expr;
using kxprint2::linearAt;
using kxprint2::nil;
using kxprint2::procedure;

constexpr int16_t FOLDED = 0x08;

class PrintStmtTest : public kxtest::DoublesTest<kxprint2::setUp, kxprint2::tearDown> {
protected:

    std::string lin(MMMTheader* x, long context = 10) {
        std::string s = kxprint2::linearAt(x, context);
        MMMfree(x);
        return s;
    }
    std::string res(MMMTheader* x, bool left = true) {
        std::string s = kxprint2::result(x, left);
        MMMfree(x);
        return s;
    }
};

MMMTheader* var(int32_t depth, int32_t index) { return MTR_new_cat_var(depth, index); }

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------
TEST_F(PrintStmtTest, AssignmentNeedsParenthesesOnlyInsideExpressions) {
    EXPECT_EQ(lin(expr("_assign", {ident("x"), num(1)})), "x := 1");
    EXPECT_EQ(lin(expr("_assign", {ident("x"), num(1)}), 20), "(x := 1)");
    EXPECT_EQ(lin(kxout::list({expr("_assign", {ident("x"), num(1)})})), "[(x := 1)]");
    // The value of an assignment binds weaker than a sequence.
    EXPECT_EQ(lin(expr("_assign", {ident("x"), expr("_exprseq", {num(1), num(2)})})),
              "x := (1, 2)");
}

TEST_F(PrintStmtTest, StatementsPrintOnTheirLines) {
    const struct {
        MMMTheader* stmt;
        const char* text;
    } cases[] = {
        {expr("_if", {ident("a"), ident("b"), ident("c")}),
         "if a then \n  b\nelse \n  c\nend_if"},
        {expr("_if", {ident("a"), ident("b"), nil()}), "if a then \n  b\nend_if"},
        {expr("_for", {ident("i"), num(1), num(3), nil(), nil()}), "for i from 1 to 3 do \nend_for"},
        {expr("_for", {ident("i"), num(1), num(9), num(2), ident("x")}),
         "for i from 1 to 9 step 2 do \n  x\nend_for"},
        {expr("_for_down", {ident("i"), num(3), num(1), nil(), ident("x")}),
         "for i from 3 downto 1 do\n  x\nend_for"},
        {expr("_for_in", {ident("x"), ident("S"), ident("y")}), "for x in S do \n  y\nend_for"},
        {expr("_while", {expr("_less", {ident("i"), num(3)}), ident("i")}),
         "while i < 3 do\n  i\nend_while"},
        {expr("_repeat", {ident("x"), expr("_less", {ident("i"), num(3)})}),
         "repeat \n  x\nuntil i < 3 end_repeat"},
        {expr("_case", {ident("x"), num(1), ident("a"), num(2), ident("b"), ident("c")}),
         "case x\n  of 1 do \n    a\n  of 2 do \n    b\n  otherwise\n    c\nend_case"},
        {expr("_case", {ident("x"), num(1), nil()}), "case x\n  of 1 do \n    \nend_case"},
        {expr("_delete", {ident("a"), ident("b")}), "delete a, b"},
        {expr("_save", {ident("a")}), "save a"},
        {expr("_next", {}), "next"},
        {expr("_break", {}), "break"},
        {expr("_quit", {}), "quit"},
    };
    for (const auto& c : cases) EXPECT_EQ(lin(c.stmt), c.text);
    EXPECT_EQ(MIOV_INDENT, 0);
}

TEST_F(PrintStmtTest, NestedBodiesIndentByTwo) {
    MMMTheader* inner = expr("_for", {ident("j"), num(1), num(2), nil(),
                                      expr("_stmtseq", {ident("b"), ident("c")})});
    EXPECT_EQ(lin(expr("_if", {ident("a"), inner, nil()})),
              "if a then \n  for j from 1 to 2 do \n    b; \n    c\n  end_for\nend_if");
    // A statement sequence as a value is bracketed; statements inside an
    // expression too.
    EXPECT_EQ(lin(expr("_stmtseq", {ident("a"), ident("b")})), "(a; \nb)");
    EXPECT_EQ(lin(expr("_plus", {expr("_next", {}), num(1)})), "(next) + 1");
    // Argument lists of calls are indented through the hook of the call
    // printer.
    MIOV_stmt_indent(2);
    EXPECT_EQ(MIOV_INDENT, 2);
    MIOV_stmt_indent(-2);
    EXPECT_EQ(MIOV_INDENT, 0);
}

TEST_F(PrintStmtTest, WrongOperandCountsPrintAsCalls) {
    EXPECT_EQ(lin(expr("_assign", {ident("x")})), "_assign(x)");
    EXPECT_EQ(lin(expr("_if", {ident("a")})), "_if(a)");
    EXPECT_EQ(lin(expr("_for", {ident("i"), num(1)})), "_for(i, 1)");
    EXPECT_EQ(lin(expr("_delete", {})), "_delete()");
    EXPECT_EQ(lin(expr("_stmtseq", {ident("a")})), "_stmtseq(a)");
}

TEST_F(PrintStmtTest, PrettyOutputUsesTheStatementForm) {
    // Five lines, trailing blanks removed, nothing left in statement mode.
    EXPECT_EQ(res(expr("_if", {ident("a"), ident("b"), ident("c")})),
              "\nif a then\n  b\nelse\n  c\nend_if\n");
    EXPECT_FALSE(MIOV_PRINT_STMT);
    EXPECT_FALSE(MIOV_PRINT_BLOCK);
    // A statement inside a list switches the whole result.
    EXPECT_EQ(res(kxout::list({expr("_next", {}), num(1)})), "\n[(next), 1]\n");
    // A statement line longer than the text width stays one line of the
    // box; only the character layer continues it with a backslash.
    MEVV_TEXTWIDTH = 20;
    EXPECT_EQ(res(expr("_for", {ident("index"), num(1000), num(2000), nil(), ident("body")})),
              "\nfor index from 1000\\\n to 2000 do\n  body\nend_for\n\n");
    MEVV_TEXTWIDTH = 75;
}

// ---------------------------------------------------------------------------
// Procedures
// ---------------------------------------------------------------------------
// proc(x = 1 : DOM_INT, y) name f; local a, b; option remember;
// begin a := x + y; a end_proc
MMMTheader* example() {
    return procedure(FOLDED | 0x40,
                     {{1, expr("_exprseq", {ident("x"), ident("y")})},
                      {2, expr("_exprseq", {ident("a"), ident("b")})},
                      {3, expr("_stmtseq", {expr("_assign", {var(0, 2), expr("_plus", {var(0, 4), var(0, 5)})}),
                                            var(0, 2)})},
                      {5, ident("f")},
                      {6, expr("_exprseq", {ident("DOM_INT"), nil()})},
                      {9, expr("_exprseq", {num(1), nil()})}});
}

const char* const kExample =
    "proc(x = 1 : DOM_INT, y)\n"
    "  name f;\n"
    "  local a, b;\n"
    "  option remember;\n"
    "begin\n"
    "  a := x + y;\n"
    "  a\n"
    "end_proc";

TEST_F(PrintStmtTest, ProcedurePrintsInItsSourceForm) {
    EXPECT_EQ(res(example()), std::string("\n") + kExample + "\n");
    // The linear form keeps the blank that follows each "; ".
    std::string linear = kExample;
    linear.replace(linear.find("y;\n"), 3, "y; \n");
    EXPECT_EQ(lin(example()), linear);
    EXPECT_EQ(MIOV_ACT_PROC, nullptr);
}

TEST_F(PrintStmtTest, ProcedureHeadingParts) {
    // Options in their fixed order; a return type; saved globals; local
    // types; a single parameter with its default and type.
    MMMTheader* p = procedure(FOLDED | 0x20 | 0x40 | 0x100,
                              {{1, ident("x")},
                               {2, ident("t")},
                               {3, ident("x")},
                               {6, ident("Type")},
                               {7, ident("R")},
                               {8, ident("LT")},
                               {9, MMMcopy(ZELV_CAT_NULL)},
                               {10, expr("_exprseq", {ident("g"), ident("h")})}});
    EXPECT_EQ(lin(p),
              "proc(x = null() : Type) : R\n  local t : LT;\n  save g, h;\n"
              "  option remember, hold, escape;\nbegin\n  x\nend_proc");
    // noExpose hides the body; a name of one son prints nothing.
    EXPECT_EQ(lin(procedure(FOLDED | 0x210, {{1, ident("x")}, {3, ident("x")}, {5, expr("_exprseq", {})}})),
              "proc(x)\n  option noDebug, noExpose;\nbegin\n  /* Hidden */\nend_proc");
    EXPECT_EQ(lin(procedure(FOLDED, {})), "proc()\nbegin\nend_proc");
}

TEST_F(PrintStmtTest, ArrowProcedures) {
    auto arrow = [](MMMTheader* params, MMMTheader* body, int16_t extra = 0) {
        return procedure(FOLDED | 0x80 | extra, {{1, params}, {3, body}});
    };
    EXPECT_EQ(lin(arrow(ident("x"), expr("_power", {ident("x"), num(2)}))), "x -> x^2");
    EXPECT_EQ(lin(arrow(ident("x"), expr("_power", {ident("x"), num(2)})), 20), "x -> x^2");
    EXPECT_EQ(lin(arrow(ident("x"), expr("_power", {ident("x"), num(2)})), 1000), "(x -> x^2)");
    EXPECT_EQ(lin(arrow(expr("_exprseq", {ident("x"), ident("y")}), expr("_plus", {ident("x"), ident("y")}))),
              "(x, y) -> x + y");
    EXPECT_EQ(lin(arrow(nil(), num(1))), "() -> 1");
    EXPECT_EQ(lin(arrow(ident("x"), ident("x"), 0x210)), "x -> /* Hidden */");
    EXPECT_EQ(res(arrow(ident("x"), expr("_power", {ident("x"), num(2)}))), "\nx -> x^2\n");
    // Arrows are written in full in the debugger's listing.
    MIOV_DEBUG_MODE = true;
    MMMTheader* p = arrow(ident("x"), ident("x"));
    EXPECT_EQ(linearAt(p, 10).substr(0, 8), "proc(x)\n");
    MIOV_DEBUG_MODE = false;
    MMMfree(p);
}

TEST_F(PrintStmtTest, LocalVariablesPrintByName) {
    // An inner procedure refers to a local of the outer one.
    MMMTheader* inner = procedure(FOLDED, {{3, var(1, 2)}});
    MMMTheader* outer = procedure(FOLDED, {{2, ident("a")}, {3, expr("_assign", {var(0, 2), inner})}});
    EXPECT_EQ(lin(outer),
              "proc()\n  local a;\nbegin\n  a := proc()\n  begin\n    a\n  end_proc\nend_proc");

    // A closure names the locals of its environment.
    MMMTheader* defining = procedure(FOLDED, {{2, ident("z")}});
    MMMTheader* env = MTR_new_mmm_proc_env(defining, ZELV_CAT_NIL, nullptr, nullptr, ZELV_CAT_NIL, 0,
                                           1, 0, 0);
    MMMTheader* closure = procedure(FOLDED, {{3, var(1, 2)}, {11, MTR_new_cat_proc_env(MMMcopy(env))}});
    EXPECT_EQ(lin(closure), "proc()\nbegin\n  z\nend_proc");

    // Outside procedure printing the running activation names them.
    EXPECT_EQ(lin(var(0, 2)), "DOM_VAR(0,2)");
    MEVV_ACT_ENV = env;
    EXPECT_EQ(lin(var(0, 2)), "z");
    EXPECT_EQ(lin(var(1, 2)), "DOM_VAR(1,2)");
    MEVV_ACT_ENV = nullptr;
    MMMfree(env);
    MMMfree(defining);
}

TEST_F(PrintStmtTest, DebugMarkersShowOnlyInVerboseMode) {
    MDB_create_file_table();
    std::string name = "lib.kx";
    const long key = MDB_get_key(&name[0]);
    MMMTheader* seq = expr("_stmtseq", {MTR_new_cat_debug(static_cast<int32_t>(MDB_make_position(3, key))),
                                        ident("a")});
    EXPECT_EQ(linearAt(seq, 0), "a");
    ZELV_env.setDebugMode(ZEL_DEBUG_VERBOSE);
    EXPECT_EQ(linearAt(seq, 0), "// lib.kx:3; \na");
    ZELV_env.setDebugOff();
    MMMfree(seq);
}

// ---------------------------------------------------------------------------
// The debugger's listing
// ---------------------------------------------------------------------------
// The positions of the debug values of a tree in print order (the
// operands of statement sequences, depth first), as lines.
void collectLines(MMMTheader* x, std::vector<long>& lines) {
    if (MTR_is_cat(x, DOM_DEBUG)) {
        lines.push_back(MDB_position_line(MDB_get_info(x)));
        return;
    }
    if (!MTR_is_cat(x, DOM_EXPR) && !MTR_is_cat(x, DOM_PROC)) return;
    for (size_t i = 0; i < MMMcounter(x); ++i) collectLines(*MMMgetPtrAdr(x, i), lines);
}

std::string fileText(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
    return s;
}

TEST_F(PrintStmtTest, ListingInsertsThePrintedLines) {
    MDB_create_file_table();
    std::string name = "/tmp/listing";
    const long key = MDB_get_key(&name[0]);
    MMMTheader* body = expr(
        "_stmtseq",
        {expr("_assign", {ident("a"), num(1)}),
         expr("_repeat", {expr("_stmtseq", {ident("b"), ident("c")}), expr("_less", {ident("i"), num(3)})}),
         expr("_if", {ident("a"), ident("d"), nil()})});
    MMMTheader* p = procedure(FOLDED, {{3, body}});
    MMMTheader* shared = MMMcopy(p);
    MMMchange(&p);

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    MCLT_iostream stream(f);
    long lines = 4;
    MCLT_bytestream* output = MIOV_OUTPUT;
    MIO_create_debug(&p, &stream, key, &lines);
    EXPECT_EQ(fileText(f),
              "proc()\nbegin\n  a := 1; \n  repeat \n    b; \n    c\n  until i < 3 end_repeat; \n"
              "  if a then \n    d\n  end_if\nend_proc\n\n");
    std::fclose(f);
    // Lines 5 to 15 written, line 16 blank.
    EXPECT_EQ(lines, 16);
    EXPECT_EQ(MIOV_OUTPUT, output);
    EXPECT_EQ(MEVV_TEXTWIDTH, 75);
    EXPECT_FALSE(MIOV_DEBUG_MODE);

    // Every statement, the line of "until", the branch of the if and the
    // line of end_proc.
    EXPECT_TRUE(MDB_has_debug_infos(p));
    EXPECT_EQ(MDB_first_debug_info(p), MDB_make_position(7, key));
    std::vector<long> found;
    collectLines(*MMMgetPtrAdr(p, 3), found);
    EXPECT_EQ(found, (std::vector<long>{7, 8, 9, 10, 11, 12, 13, 15}));
    // The original stays as it was, and the copy prints as before.
    EXPECT_FALSE(MDB_has_debug_infos(shared));
    EXPECT_EQ(linearAt(p, 10), linearAt(shared, 10));
    const uint32_t sig = p->getSig();
    MSG_sig(p);
    EXPECT_EQ(p->getSig(), sig);
    MMMfree(shared);
    MMMfree(p);
}

// The position words of the debug values of a tree in print order.
void collectWords(MMMTheader* x, std::vector<uint32_t>& words) {
    if (MTR_is_cat(x, DOM_DEBUG)) {
        words.push_back(MDB_get_info(x));
        return;
    }
    if (!MTR_is_cat(x, DOM_EXPR) && !MTR_is_cat(x, DOM_PROC)) return;
    for (size_t i = 0; i < MMMcounter(x); ++i) collectWords(*MMMgetPtrAdr(x, i), words);
}

TEST_F(PrintStmtTest, ListingPositionsNeverSpillIntoOtherBits) {
    MDB_create_file_table();
    std::string name = "/tmp/long";
    const long key = MDB_get_key(&name[0]);
    struct Case {
        long before;  // lines written before the listing
        long key;
        std::vector<uint32_t> marked;  // words of the markers in the body
    };
    const auto at = [key](long line) { return MDB_make_position(line, key); };
    // Lines above 65535 keep their positions up to the last line a word
    // holds; beyond it, and with the key of a full file table, the markers
    // get position 0 (and the end_proc line none, 0 being the last made).
    const Case cases[] = {
        {70000, key, {at(70003), at(70004), at(70005)}},
        {MDB_MAX_LINE - 3, key, {at(MDB_MAX_LINE), 0}},
        {0, MDB_FILE_SLOTS, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        MDB_create_file_table();
        MMMTheader* p = procedure(FOLDED, {{3, expr("_stmtseq", {ident("a"), ident("b")})}});
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        MCLT_iostream stream(f);
        long lines = c.before;
        MIO_create_debug(&p, &stream, c.key, &lines);
        std::fclose(f);
        // proc(), begin, a, b, end_proc and one blank line.
        EXPECT_EQ(lines, c.before + 6);
        std::vector<uint32_t> found;
        collectWords(*MMMgetPtrAdr(p, 3), found);
        EXPECT_EQ(found, c.marked);
        MMMfree(p);
    }
}

}  // namespace
