// Printers of calls, indexing, slots, the sequence operators and user
// prefix and postfix operators.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_call.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "doubles_fixture.h"
#include "doubles_print.h"


namespace {

using kxprint::call;
using kxprint::id;
using kxprint::linear;
using kxprint::num;
using kxprint::rows;
using kxprint::str;

// One string per printed row, from top to bottom. Lists of several rows are put in parentheses
// inside EXPECT_EQ, because the preprocessor would split the macro arguments at the commas between
// braces.
typedef std::vector<std::string> Rows;

// Builds the unevaluated call _range(a, b), which prints as "1..3" for 1 and 3. The bounds pass
// through text because num takes a string.
MMMTheader* range(long a, long b) {
    return call("_range", {num(std::to_string(a).c_str()), num(std::to_string(b).c_str())});
}

using PrintCallTest = kxtest::DoublesTest<kxprint::setUp, kxprint::tearDown>;

TEST_F(PrintCallTest, LinearForms) {
    // The expressions are built by functions, so each one exists only from its turn in the loop.
    // The short form d::f needs a string that is a plain name: "a b", the keyword "end" and the
    // identifier f all stay as slot(...). Compound objects before an index or a slot are
    // bracketed, as in (x^2)[1], but not a call that is itself called, as in f(x)(y).
    const struct {
        std::function<MMMTheader*()> make;
        const char* text;
    } cases[] = {
        {[] { return call("g", {id("a"), id("b")}); }, "g(a, b)"},
        {[] { return call("g", {}); }, "g()"},
        {[] { return call("g", {call("_exprseq", {id("a"), id("b")})}); }, "g((a, b))"},
        {[] { return call("_index", {id("x"), num("1"), num("2")}); }, "x[1, 2]"},
        {[] { return call("_index", {call("_power", {id("x"), num("2")}), num("1")}); },
         "(x^2)[1]"},
        {[] { return call("slot", {id("d"), str("a b")}); }, "slot(d, \"a b\")"},
        {[] { return call("slot", {id("d"), str("f")}); }, "d::f"},
        {[] { return call("slot", {id("d"), str("end")}); }, "slot(d, \"end\")"},
        {[] { return call("slot", {id("d"), id("f")}); }, "slot(d, f)"},
        {[] { return call("slot", {call("f", {id("x")}), str("a")}); }, "(f(x))::a"},
        {[] { return kxprint::callOf(call("f", {id("x")}), {id("y")}); }, "f(x)(y)"},
        {[] { return call("_seqgen", {id("i"), id("i"), range(1, 3)}); }, "i $ i = 1..3"},
        {[] { return call("_seqgen", {id("a")}); }, "$ a"},
        {[] { return call("_seqgen", {id("a"), id("b")}); }, "a $ b"},
        {[] { return call("_seqgen", {id("a"), id("b"), id("c"), id("d")}); }, "a $ b $ c $ d"},
        {[] { return call("_seqin", {id("a"), id("b"), id("c")}); }, "a $ b in c"},
        {[] { return call("_seqstep", {id("a"), num("2")}); }, "$ a step 2"},
        {[] { return call("_seqstep", {id("a"), id("b"), num("2")}); }, "a $ b step 2"},
        {[] { return call("_seqstep", {id("a"), id("b"), range(1, 9), num("2")}); },
         "a $ b = 1..9 step 2"},
        {[] { return call("_plus", {call("_seqgen", {id("i"), id("i"), range(1, 3)}), id("x")}); },
         "(i $ i = 1..3) + x"},
    };
    for (const auto& c : cases) EXPECT_EQ(linear(c.make()), c.text);
}

TEST_F(PrintCallTest, PrettyForms) {
    EXPECT_EQ(rows(call("g", {id("a"), id("b")}), 10), Rows{"g(a, b)"});
    EXPECT_EQ(rows(call("g", {}), 10), Rows{"g()"});
    EXPECT_EQ(rows(call("_index", {id("x"), num("1"), num("2")}), 10), Rows{"x[1, 2]"});
    EXPECT_EQ(rows(call("slot", {call("f", {id("x")}), str("a")}), 10), Rows{"(f(x))::a"});
    EXPECT_EQ(rows(call("_seqgen", {id("i"), id("i"), range(1, 3)}), 10), Rows{"i $ i = 1..3"});
    EXPECT_EQ(rows(call("_seqstep", {id("a"), num("2")}), 10), Rows{"$ a step 2"});
    // Sequences never bracket themselves in the pretty form.
    EXPECT_EQ(rows(call("_seqin", {id("a"), id("b"), id("c")}), 1000), Rows{"a $ b in c"});
    // The exponent takes a row of its own above the base, in column 3 after "g(x". The blank it
    // leaves below explains the "g(x )" in the second row.
    EXPECT_EQ(rows(call("g", {call("_power", {id("x"), num("2")})}), 10), (Rows{"   2", "g(x )"}));
    // The second argument of rows is the context: the call that prints bare at 10 is bracketed at
    // 2000.
    EXPECT_EQ(rows(call("g", {id("a")}), 2000), Rows{"(g(a))"});

    // The name and the arguments form one node: a long call breaks between
    // its arguments.
    std::vector<MMMTheader*> args;
    // The twelve names take 110 characters and the separators 22; with "g(" and ")" that is 135,
    // well over the width of 75, so the call has to break.
    for (int i = 0; i < 12; ++i) args.push_back(id(("argument" + std::to_string(i)).c_str()));
    const std::string out = kxprint::result(call("g", args), true, 75);
    EXPECT_EQ(out.substr(0, 13), "\ng(argument0,");
    // Later lines start with three blanks and an argument. Together with the check before, this
    // shows that the name and the first argument stay on one line.
    EXPECT_NE(out.find("\n   argument"), std::string::npos) << out;
}

TEST_F(PrintCallTest, NamesFromTheFunctionEnvironment) {
    // Its own "print" entry.
    MMMTheader* f = kxprint::funcEnv(MIO_out_stand_sys_func, MTR_CODE_MIO_out_stand_sys_func, 0,
                                     nullptr, "fn");
    MNST_ref key(MTR_new_cat_string("print"));
    MNST_ref shown(MTR_new_cat_string("F"));
    // The environment is passed by address and may be a different object afterwards, so it is
    // bound to the name only after the insertion.
    MEV_func_env_insert(&f, key, shown, 0);
    kxprint::setValue("fn", f);
    EXPECT_EQ(linear(call("fn", {id("a")})), "F(a)");

    // The built-in's own name when there is no print entry.
    kxprint::setValue("gn", kxprint::funcEnv(MIO_out_stand_sys_func,
                                             MTR_CODE_MIO_out_stand_sys_func, 0, nullptr, "G"));
    // The identifier in the call is gn, yet "G" is printed: the name comes from the built-in
    // inside the environment, not from the call.
    EXPECT_EQ(linear(call("gn", {id("a")})), "G(a)");

    // A language procedure as output: FAIL keeps the call, a string stands
    // for the whole call (rows in the pretty form), other values too.
    MMMTheader* h = kxprint::funcEnv(MIO_out_stand_sys_func, MTR_CODE_MIO_out_stand_sys_func, 0,
                                     nullptr, "hn");
    // Entry 1 holds the output function. It is exchanged directly in the object, so the signature
    // has to be computed again before the environment is used.
    MMMreplace(MMMgetPtrAdr(h, 1), MNST_ref(id("hprint")));
    MSG_sig(h);
    kxprint::setValue("hn", h);
    MMMTheader* answer = nullptr;
    // The function returns a copy and captures answer by reference; the test can change the answer
    // between prints and keeps its own reference to free.
    kxprint::gFunctions["hprint"] = [&](MMMTheader*) { return MMMcopy(answer); };
    answer = MMMcopy(ZELV_CAT_FAILED);
    EXPECT_EQ(linear(call("hn", {id("a")})), "hn(a)");
    MMMfree(answer);
    answer = MTR_new_cat_string("two\nlines");
    // The pretty form splits the string at its newline into two rows, while the linear form keeps
    // the newline in the text. In both the string is unquoted and the argument a disappears.
    EXPECT_EQ(rows(call("hn", {id("a")}), 10), (Rows{"two", "lines"}));
    EXPECT_EQ(linear(call("hn", {id("a")})), "two\nlines");
    MMMfree(answer);
    answer = MTR_new_cat_ident("H");
    EXPECT_EQ(linear(call("hn", {id("a")})), "H");
    MMMfree(answer);
    answer = nullptr;
}

TEST_F(PrintCallTest, AliasAndDebuggerNames) {
    MMMTheader* table = MTA_new_table();
    MTA_write_table(&table, MNST_ref(id("f")), 0, MNST_ref(str("F")), 0);
    MIOV_ALIAS = true;
    // The pointer is saved and put back before the table is freed, since the global would
    // otherwise refer to released memory.
    MMMTheader* saved = MIOV_ALIAS_TABLE;
    MIOV_ALIAS_TABLE = table;
    // The table maps f to the string "F", which is printed without quotes because it takes the
    // place of a name.
    EXPECT_EQ(kxprint::atContext(call("f", {id("a")}), 10), "F(a)");
    MIOV_ALIAS_TABLE = saved;
    MIOV_ALIAS = false;
    MMMfree(table);

    MMMTheader* p = MTR_new_proc();
    *MMMgetPtrAdr(p, 5) = id("myproc");
    MSG_sig(p);
    // In debug mode a procedure used as the function prints by the name stored in it, here
    // "myproc", instead of by its body.
    MIOV_DEBUG_MODE = true;
    EXPECT_EQ(kxprint::atContext(kxprint::callOf(p, {num("1")}), 10), "myproc(1)");
    MIOV_DEBUG_MODE = false;
}

long gIndent = 0;
long gMaxIndent = 0;
// Adds up the changes in gIndent and remembers the highest sum reached. A sum of 0 at the end
// shows that raises and lowerings balance.
void countIndent(long delta) {
    gIndent += delta;
    if (gIndent > gMaxIndent) gMaxIndent = gIndent;
}

TEST_F(PrintCallTest, ArgumentListsRaiseTheStatementIndentation) {
    MIOV_stmt_indent = countIndent;
    gIndent = gMaxIndent = 0;
    EXPECT_EQ(linear(call("f", {call("g", {id("x")})})), "f(g(x))");
    MIOV_stmt_indent = [](long) {};
    EXPECT_EQ(gIndent, 0);
    // The argument list of g lies inside that of f, so both raises are in force at the same time
    // and add up to 4.
    EXPECT_EQ(gMaxIndent, 4);
}

TEST_F(PrintCallTest, UserPrefixAndPostfixOperators) {
    kxprint::defineOp("fact", MIO_out_postfix_op, MTR_CODE_MIO_out_postfix_op, 1600, "!");
    kxprint::defineOp("neg", MIO_out_prefix_op, MTR_CODE_MIO_out_prefix_op, 1600, "~");
    EXPECT_EQ(linear(call("fact", {id("x")})), "x!");
    EXPECT_EQ(linear(call("neg", {call("_plus", {id("a"), id("b")})})), "~(a + b)");
    EXPECT_EQ(linear(call("_power", {call("fact", {id("x")}), num("2")})), "x!^2");
    // The context equals the priority given to defineOp, and that is enough for brackets. As the
    // base of a power the same term stays bare, as the line before shows.
    EXPECT_EQ(kxprint::atContext(call("fact", {id("x")}), 1600), "(x!)");
    // A postfix operator takes one operand; with two the printer falls back to the ordinary call
    // under the function's name.
    EXPECT_EQ(linear(call("fact", {id("x"), id("y")})), "fact(x, y)");
    EXPECT_EQ(rows(call("fact", {id("x")}), 10), Rows{"x!"});
    EXPECT_EQ(rows(call("neg", {call("_plus", {id("a"), id("b")})}), 10), Rows{"~(a + b)"});
    // The power is bracketed as an operand and its exponent stands in the row above, which leaves
    // the blank after x.
    EXPECT_EQ(rows(call("fact", {call("_power", {id("x"), num("2")})}), 10),
              (Rows{"  2", "(x ) !"}));
}

}  // namespace
