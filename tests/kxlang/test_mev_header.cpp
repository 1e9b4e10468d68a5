// The legal-operand table, the three prologue variants of the built-ins,
// overloading by domain elements, and the flattening of operand lists.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mid_ident.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_eval.h"
#include "kernel_error.h"
#include "doubles_fixture.h"

namespace {

using namespace kxeval;

using HeaderTest = kxtest::DoublesTest<setUp, tearDown>;

using kxtest::errorOf;

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------
TEST_F(HeaderTest, TheLegalOperandTable) {
    // One expectation: the context row, the operand column and the error code, where 0 means the
    // operand is legal.
    struct Entry {
        int row, column, code;
    };
    // Values are looked up by their category, shifted by this offset. The small plain columns,
    // such as 15 in row 15, lie outside that shifted range and are given as they are.
    const int cat = MEV_COL_CAT;
    const Entry entries[] = {
        {0, cat + DOM_PROC_ENV, 0},     {22, cat + DOM_PROC_ENV, 0},
        {1, 0, 0},                      {7, cat + DOM_STRING, 0},
        {4, cat + DOM_PROC_ENV, 1001},  {4, cat + DOM_PROC, 0},
        {29, cat + DOM_PROC_ENV, 1001}, {29, cat + DOM_STRING, 0},
        {29, 0, 0},                     {18, cat + DOM_POLY, 1001},
        {18, cat + DOM_RPOLY, 1001},    {18, cat + DOM_STRING, 0},
        {15, cat + DOM_STRING, 1001},   {15, cat + DOM_INT, 0},
        {15, 15, 0},                    {15, 12, 1001},
        {15, cat + DOM_COMPLEX, 0},     {15, cat + CAT_DOM_ELEMENT, 0},
        {15, cat + DOM_SET, 1001},      {12, cat + DOM_SET, 0},
        {27, cat + DOM_LIST, 1001},     {24, cat + DOM_EXEC, 1001},
        {2, cat + DOM_BOOL, 0},         {2, cat + DOM_INT, 1001},
        {3, 5, 0},                      {3, 15, 1001},
        {5, cat + DOM_COMPLEX, 1001},   {5, cat + DOM_FLOAT, 0},
        {5, cat + DOM_INTERVAL, 0},     {6, cat + DOM_STRING, 0},
        {10, cat + DOM_FLOAT, 1001},    {10, cat + DOM_RAT, 0},
        {17, cat + DOM_SET, 0},         {17, cat + DOM_FAIL, 0},
        {17, 19, 0},                    {17, cat + DOM_STRING, 1001},
        {12, cat + DOM_INTERVAL, 0},    {13, cat + DOM_INTERVAL, 1001},
        {13, cat + DOM_SET, 0},         {14, 13, 0},
        {11, cat + DOM_INT, 1001},      {11, cat + DOM_EXPR, 0},
        {20, cat + DOM_IDENT, 1001},    {23, cat + DOM_RPOLY, 0},
    };
    // The entry is itself the code to raise, so it is compared as a number. For example, a string
    // in row 15 gives 1001 and an integer there gives 0.
    for (const Entry& e : entries)
        EXPECT_EQ(MEV_legal_entry(e.row, e.column), e.code) << e.row << "," << e.column;
    // The last column is legal in each row, so it suits an operand that must not be refused
    // anywhere.
    for (int r = 0; r < MEV_LEGAL_ROWS; ++r) {
        EXPECT_EQ(MEV_legal_entry(r, MEV_LEGAL_COLS - 1), 0) << "row " << r;
        // Rows 20 to 23 map to row 0 and the others to themselves: 19 gives 19, 22 gives 0.
        EXPECT_EQ(MEVV_LegalOpConst[r], r >= 20 && r <= 23 ? 0 : r);
    }
    // Outside the table everything passes.
    EXPECT_EQ(MEV_legal_entry(MEV_CTX_BOOL, cat + DOM_STRING), 0);
    EXPECT_EQ(MEV_legal_entry(15, 200), 0);
}

// ---------------------------------------------------------------------------
// The prologue
// ---------------------------------------------------------------------------
int gComputed = 0;
// Counts the runs of mark(), that is, whether arguments were evaluated, while gComputed counts how
// often a call got past the prologue.
int gEvaluated = 0;
// Chooses the prologue in prologued(): 0 for MEV_header_func, 1 for MEV_header_func_1 and another
// value for MEV_header_func_2.
int32_t gVariant = 0;
// The table column for the built-in's own kind, checked against the context it is called in.
int32_t gColumn = 51;
// Passed to variants 0 and 1; variant 2 takes no overloading argument.
int32_t gOverload = 0;
int32_t gOptions = 0;

MMMTheader* mark(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    ++gEvaluated;
    return num(1);
}

// A built-in that runs the prologue variant gVariant and then "computes"
// by returning its treated call under the operator "done".
MMMTheader* prologued(MMMTheader* c, int32_t context, int32_t flags, MMMTheader* function) {
    // Starts as null because a prologue may let the built-in go on without supplying a treated
    // call; the code below then falls back on c.
    MMMTheader* r = nullptr;
    int16_t decision;
    if (gVariant == 0)
        decision = MEV_header_func(c, gOptions, context, flags, function, 2, 22, &r, gColumn,
                                   gOverload, 1, -1, 0);
    else if (gVariant == 1)
        decision = MEV_header_func_1(c, gOptions, context, flags, function, 2, 22, &r, gColumn,
                                     gOverload, 1, -1, 0);
    else
        decision = MEV_header_func_2(c, gOptions, context, flags, 22, 2, &r, gColumn);
    // The prologue has answered the call, so r is the final result and its reference goes to the
    // caller. gComputed stays as it was, which is how the tests see that nothing was computed.
    if (decision == MEV_HEADER_DONE) return r;
    ++gComputed;
    // Either takes over r or adds a reference to c, so that the release at the end of the function
    // is balanced in both cases.
    MNST_ref args(r ? r : MMMcopy(c));
    MNST_ref done(ident("done"));
    // A further reference to the cell that args holds makes it shared, so MMMchange() yields a
    // private copy and the operator can be replaced without altering the caller's call.
    MMMTheader* out = MMMcopy(args);
    MMMchange(&out);
    MMMreplace(MMMgetPtrAdr(out, 0), done);
    // The operator has changed, so the signature carried over from the old call has to be computed
    // again.
    MSG_sig(out);
    return out;
}

class PrologueTest : public HeaderTest {
protected:
    // The globals are reset here because gtest runs the tests in one process and each may leave
    // them changed. The base SetUp() comes first, since the built-ins are defined in the kernel it
    // brings up.
    void SetUp() override {
        HeaderTest::SetUp();
        gComputed = gEvaluated = 0;
        gVariant = 0;
        gColumn = 51;
        gOverload = 0;
        gOptions = 0;
        defineBuiltin("mark", mark);
        defineBuiltin("mkset", prologued);
    }
    // Goes through MEV_eval() rather than calling prologued() directly, so the prologue gets the
    // context, the flags and the function value from the real dispatch. The call c is taken over.
    std::string run(MMMTheader* c, int32_t context, int32_t flags = 0) {
        MNST_ref call(c);
        MNST_ref r(MEV_eval(call, context, flags));
        return show(r);
    }
};

TEST_F(PrologueTest, TheOwnKindIsCheckedBeforeTheArguments) {
    // Column 51 is illegal in row 15, so the call is refused before its argument is touched and
    // mark() has not run. In row 12 the same call is legal and mark() runs once.
    EXPECT_EQ(errorOf([&] { run(call("mkset", {call("mark", {})}), 15); }), 1001);
    EXPECT_EQ(lastMessage(), "Error: Illegal operand [_plus]");
    EXPECT_EQ(gEvaluated, 0);
    MEVV_ERROR = 0;
    EXPECT_EQ(run(call("mkset", {call("mark", {})}), 12), "done(1)");
    EXPECT_EQ(gEvaluated, 1);
    // Nothing is checked while an error is pending.
    MEVV_ERROR = 1028;
    // The call that was refused above now goes through, because a pending error switches off the
    // check of the own kind too.
    EXPECT_EQ(run(call("mkset", {call("mark", {})}), 15), "done(1)");
    MEVV_ERROR = 0;
    // Variant 1 makes no check of its own kind; variant 2 does.
    gVariant = 1;
    EXPECT_EQ(run(call("mkset", {call("mark", {})}), 15), "done(1)");
    gVariant = 2;
    // The call has no arguments, so the error can come just from the check of the built-in's own
    // kind.
    EXPECT_EQ(errorOf([&] { run(call("mkset", {}), 15); }), 1001);
    MEVV_ERROR = 0;
}

TEST_F(PrologueTest, NormaliseOnlyReturnsTheCallWithEvaluatedArguments) {
    for (int32_t v : {0, 2}) {
        gVariant = v;
        // mark() is evaluated to 1 and the sequence is spliced, but the operator is still mkset:
        // the prologue returned the call itself and the step that writes "done" was not reached.
        EXPECT_EQ(run(call("mkset", {call("mark", {}), seq({ident("a"), ident("b")})}), 22,
                      MEV_FLAG_NORMALISE),
                  "mkset(1, a, b)")
            << "variant " << v;
    }
    // Covers both variants of the loop, since the counter is not reset between them.
    EXPECT_EQ(gComputed, 0);
    // Variant 1 goes on with the normalised arguments (operators keep
    // their normal form under this flag).
    gVariant = 1;
    // Here the operator is "done", so under variant 1 the built-in did run, on the evaluated and
    // spliced arguments.
    EXPECT_EQ(run(call("mkset", {call("mark", {}), seq({ident("a")})}), 22, MEV_FLAG_NORMALISE),
              "done(1, a)");
    gComputed = 0;
    // Variant 2 leaves the arguments to the built-in.
    gVariant = 2;
    // Even without flags, mark() arrives unevaluated under variant 2, so a built-in using it must
    // evaluate its arguments itself.
    EXPECT_EQ(run(call("mkset", {call("mark", {})}), 22), "done(mark())");
    // Flattened only, or taken as they stand.
    gVariant = 0;
    // Flattening without evaluation splices the sequence but leaves mark() as a call. With
    // MEV_FLAG_AS_IS, in the next step, the sequence stays whole too.
    EXPECT_EQ(run(call("mkset", {call("mark", {}), seq({ident("a")})}), 22, MEV_FLAG_FLAT_ONLY),
              "done(mark(), a)");
    EXPECT_EQ(run(call("mkset", {seq({ident("a")})}), 22, MEV_FLAG_AS_IS), "done(_exprseq(a))");
}

TEST_F(PrologueTest, TheRememberTableAnswersFirst) {
    MNST_ref id(ident("mkset"));
    MNST_ref exec(MID_read_ident_val(id));
    MNST_ref table(MTA_new_table());
    // The key is the value 1 and not the call mark(), because the lookup uses the evaluated
    // arguments: mkset(mark()) becomes mkset(1) and is then found.
    MNST_ref key(num(1)), value(str("remembered"));
    MTA_write_table(table.addr(), key, 0, value, 0);
    MNST_ref own(MMMcopy(exec));
    // own shares the cell with exec, so it is made private before the table goes into son 3; exec
    // keeps its old state.
    MMMchange(own.addr());
    MMMreplace(MMMgetPtrAdr(own, 3), table);
    MSG_sig(own);
    assign("mkset", own);
    EXPECT_EQ(run(call("mkset", {call("mark", {})}), 22), "\"remembered\"");
    EXPECT_EQ(gComputed, 0);
    // The argument 2 is not in the table, so the built-in computes as usual.
    EXPECT_EQ(run(call("mkset", {num(2)}), 22), "done(2)");
}

TEST_F(PrologueTest, AFailArgumentUnderVariantOne) {
    gVariant = 1;
    gOptions = MEV_OPT_STOP_FAIL;
    // The evaluation stops at FAIL and the prologue answers with FAIL itself, so the built-in is
    // never entered.
    EXPECT_EQ(run(call("mkset", {MMMcopy(ZELV_CAT_FAILED), call("mark", {})}), 22), "FAIL");
    EXPECT_EQ(gComputed, 0);
}

// Domains of the tests, made by the real domain module: "D1" has a slot
// for each built-in the tests overload, answering "slot", the built-in's
// name and the operands it got; "D0" has no slots.
MMMTheader* slotOfD1(MMMTheader* c, int32_t, int32_t, MMMTheader* function) {
    // Son 2 of the function value holds its name. The answer therefore proves that the slot of the
    // right built-in was called and shows the operands it received.
    std::string s = std::string("slot ") + MSR_get_string(*MMMgetPtrAdr(function, 2)) + "(";
    for (size_t i = 1; i < MMMcounter(c); ++i) s += (i > 1 ? ", " : "") + show(*MMMgetPtrAdr(c, i));
    return str((s + ")").c_str());
}

MMMTheader* slotOfBase(MMMTheader*, int32_t, int32_t, MMMTheader*) { return str("base"); }

void giveSlot(MMMTheader* domain, const char* name, MEVT_builtin_fn fn) {
    MNST_ref n(str(name));
    MNST_ref v(builtin(name, fn));
    // The insertion wants the address of a reference, so it gets a local pointer. A failing
    // ASSERT_TRUE ends this helper but not the test that called it.
    MMMTheader* d = domain;
    ASSERT_TRUE(MEE_domain_insert(&d, n, v, 0));
}

// Brings up the domain module (it makes the base domains) and the domain
// D1 with its slots.
void domainsUp() {
    // The module has to be up before a domain is requested, so tests call this before they use
    // element().
    kxtest::add("MEV/arith");
    MNST_ref key(str("D1"));
    bool created = false;
    MNST_ref d(MEE_get_domain(key, &created));
    // The slots stay with the domain registered under "D1", so element("D1"), which asks for the
    // domain by the same key, yields elements that have them.
    for (const char* name : {"mkset", "f", "pickLast"}) giveSlot(d, name, slotOfD1);
}

// Returns a new element with the domain as its one son. An unknown key such as "D0" gives a domain
// without the slots.
MMMTheader* element(const char* domain) {
    MNST_ref key(str(domain));
    bool created = false;
    MMMTheader* e = MTR_new_cat_ext(1);
    *MMMgetPtrAdr(e, 0) = MEE_get_domain(key, &created);
    MSG_sig(e);
    return e;
}

TEST_F(PrologueTest, OverloadingByDomainElements) {
    domainsUp();
    // The base domain of integers has the slot too: it answers only when
    // base domains are asked for.
    MNST_ref intDomain(MEE_read_domain(DOM_INT));
    giveSlot(intDomain, "mkset", slotOfBase);
    // Switches off the check of the own kind, so that the results below depend on overloading
    // alone.
    gColumn = MEV_COL_NONE;
    // The base domain of integers already has a slot for mkset, yet the plain 1 in front is passed
    // over and D1 answers.
    EXPECT_EQ(run(call("mkset", {num(1), element("D1")}), 22), "\"slot mkset(1, <36>)\"");
    // An element whose domain lacks the slot is an error by default. With MEV_OVL_NO_ERROR, below,
    // the built-in handles the element itself.
    EXPECT_EQ(errorOf([&] { run(call("mkset", {num(1), element("D0")}), 22); }), 1036);
    EXPECT_EQ(lastMessage(), "Error: Domain attribute \"mkset\" missing");
    MEVV_ERROR = 0;
    gOverload = MEV_OVL_NO_ERROR;
    EXPECT_EQ(run(call("mkset", {num(1), element("D0")}), 22), "done(1, <36>)");
    // Base domains of plain values, whenever there is an argument.
    gOverload = MEV_OVL_BASE;
    EXPECT_EQ(run(call("mkset", {num(1)}), 22), "\"base\"");
    // Without arguments there is no value whose domain could be asked, so the built-in computes.
    EXPECT_EQ(run(call("mkset", {}), 22), "done()");
}

TEST_F(PrologueTest, OverloadingBounds) {
    domainsUp();
    // The element of D1 is operand 2, between two plain integers, so a range that leaves out
    // position 2 must not find it.
    MNST_ref args(call("f", {num(1), element("D1"), num(3)}));
    MNST_ref exec(builtin("f", prologued));
    MMMTheader* r = nullptr;
    // 0, 0 switches overloading off; from beyond to finds nothing.
    EXPECT_EQ(MEV_domain_func(args, 22, 0, exec, 2, 0, 0, 0, 0, &r), 0);
    // The range 3 to 2 is empty. In the next line -1 counts from the end as -1 + 4 = 3, so 3 to 3
    // is valid but lies behind the element.
    EXPECT_EQ(MEV_domain_func(args, 22, 0, exec, 2, 0, 3, 2, 0, &r), 0);
    EXPECT_EQ(MEV_domain_func(args, 22, 0, exec, 2, 0, 3, -1, 0, &r), 0);
    // Counted from the end: -2 + 4 = 2.
    EXPECT_EQ(MEV_domain_func(args, 22, 0, exec, 2, 0, -2, 10, 0, &r), 1);
    // A return of 1 comes with a result that the caller owns and must free.
    MMMfree(r);
    // The full range is given, but position 0 instead of 2 says that there is no domain element,
    // so nothing is overloaded.
    EXPECT_EQ(MEV_domain_func(args, 22, 0, exec, 0, 0, 1, -1, 0, &r), 0);
}

// ---------------------------------------------------------------------------
// The calling frame
// ---------------------------------------------------------------------------
// The last of one or two evaluated arguments; the first when asked for 3.
MMMTheader* pickLast(MMMTheader* c, int32_t context, int32_t flags, MMMTheader* exec) {
    // The frame evaluates the arguments and offers operands 1 to -1, that is all of them, for
    // overloading.
    MEVT_call args(c, context, flags, exec, MEVT_frame().overloading(1, -1));
    // If the call is already answered, the result must be returned before the arguments are read
    // or counted; release() hands it over.
    if (args.answered()) return args.release();
    args.expect(1, 2);
    // args keeps its own reference to the argument, so the result needs one of its own.
    return MMMcopy(args.arg(args.count()));
}

MMMTheader* pickThird(MMMTheader* c, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(c, context, flags, exec);
    if (args.answered()) return args.release();
    // There is no expect() here: asking for an argument that is not there raises the count error
    // by itself, as the call with two arguments shows.
    return MMMcopy(args.arg(3));
}

TEST_F(PrologueTest, TheCallingFrameNamesTheBuiltInInCountErrors) {
    defineBuiltin("pickLast", pickLast);
    defineBuiltin("pickThird", pickThird);
    assign("x", num(7));
    EXPECT_EQ(run(call("pickLast", {ident("x")}), 22), "7");
    // The sequence counts as two arguments once spliced, so the last one is 3.
    EXPECT_EQ(run(call("pickLast", {seq({num(2), num(3)})}), 22), "3");
    for (auto* c : {call("pickLast", {}), call("pickLast", {num(1), num(2), num(3)}),
                    call("pickThird", {num(1), num(2)})}) {
        // The name is read before run(), which takes the call over and releases it.
        const std::string name = show(MTR_son(c, 0));
        EXPECT_EQ(errorOf([&] { run(c, 22); }), 1004) << name;
        EXPECT_EQ(lastMessage(), "Error: Wrong number of arguments [" + name + "]");
        // Cleared in each round, so that the next call does not start with a pending error.
        MEVV_ERROR = 0;
    }
    // A domain element among the arguments takes the call over.
    domainsUp();
    EXPECT_EQ(run(call("pickLast", {num(1), element("D1")}), 22), "\"slot pickLast(1, <36>)\"");
}

// ---------------------------------------------------------------------------
// Flattening
// ---------------------------------------------------------------------------
// The text of x flattened with mode (x taken over), and whether anything
// was spliced.
std::string flat(MMMTheader* x, int32_t mode, bool* spliced = nullptr) {
    MNST_ref c(x);
    // Flattening may put another cell in place of the one given, so it gets the address and the
    // text is taken from c afterwards.
    const bool s = MGS_flat(c.addr(), mode);
    if (spliced) *spliced = s;
    return show(c);
}

TEST_F(HeaderTest, FlatteningSplicesSequencesAndNestedCalls) {
    struct Case {
        MMMTheader* x;
        int32_t mode;
        const char* expected;
        bool spliced;
    };
    MMMTheader* a = ident("a");
    MMMTheader* b = ident("b");
    auto A = [&] { return MMMcopy(a); };
    auto B = [&] { return MMMcopy(b); };
    // Mode 1 splices sequences and nested calls of the same operator, while mode 2 leaves nested
    // calls alone. Mode 8 keeps a sequence in first place. Mode 3 also opens a nested call that
    // sits inside a sequence. An empty sequence under mode 2 stays and does not count as spliced.
    const Case cases[] = {
        {call("_plus", {A(), seq({B(), ident("c")})}), 1, "_plus(a, b, c)", true},
        {call("_plus", {A(), seq({B(), ident("c")})}), 2, "_plus(a, b, c)", true},
        {call("_plus", {A(), seq({})}), 2, "_plus(a, _exprseq())", false},
        {call("_plus", {B(), call("_plus", {A()})}), 1, "_plus(b, a)", true},
        {call("_plus", {B(), call("_plus", {A()})}), 2, "_plus(b, _plus(a))", false},
        {call("f", {seq({A(), B()}), seq({ident("c"), ident("d")})}), 8,
         "f(_exprseq(a, b), c, d)", true},
        {call("_plus", {A(), seq({call("_plus", {B(), ident("c")}), ident("d")})}), 3,
         "_plus(a, b, c, d)", true},
        {call("f", {seq({A()}), B(), seq({ident("c"), ident("d"), ident("e")}),
                    seq({ident("g"), ident("h")}), ident("i")}),
         2, "f(a, b, c, d, e, g, h, i)", true},
        {call("f", {}), 2, "f()", false},
        {call("f", {A(), B()}), 3, "f(a, b)", false},
    };
    for (const Case& c : cases) {
        // Taken before flat(), which uses up the call, so that a failure can still name its input.
        const std::string before = show(c.x);
        bool spliced = false;
        EXPECT_EQ(flat(c.x, c.mode, &spliced), c.expected) << before;
        EXPECT_EQ(spliced, c.spliced) << before;
    }
    MMMfree(a);
    MMMfree(b);
}

TEST_F(HeaderTest, FlatteningCopiesSharedCellsAndKeepsSignatures) {
    MNST_ref original(call("f", {ident("a"), seq({ident("b"), ident("c")})}));
    // The second reference makes the cell shared; flattening must then work on a copy and leave
    // the original with its sequence.
    MNST_ref shared(MMMcopy(original));
    EXPECT_TRUE(MGS_flat(shared.addr(), 2));
    EXPECT_NE(shared.get(), original.get());
    EXPECT_EQ(show(original), "f(a, _exprseq(b, c))");
    MNST_ref fresh(call("f", {ident("a"), ident("b"), ident("c")}));
    // The flattened call must carry the same signature as one built flat from the start.
    EXPECT_EQ(shared->getSig(), fresh->getSig());

    // Mode 4: every son is an operand.
    MNST_ref list(MTR_new_cat_stat_list(3));
    *MMMgetPtrAdr(list, 0) = ident("a");
    *MMMgetPtrAdr(list, 1) = seq({ident("b"), ident("c")});
    *MMMgetPtrAdr(list, 2) = ident("d");
    MSG_sig(list);
    // The sequence in son 1 opens into sons 1 and 2, so three sons become four and d moves to son
    // 3.
    EXPECT_TRUE(MGS_flat(list.addr(), 4));
    ASSERT_EQ(MMMcounter(list), 4u);
    EXPECT_EQ(show(*MMMgetPtrAdr(list, 2)), "c");
}

TEST_F(HeaderTest, TheSortBufferGrowsForManySplices) {
    MMMTheader* f = ident("f");
    MNST_ref c(MTR_new_cat_expr(301));
    *MMMgetPtrAdr(c, 0) = f;
    // Each of the 300 sequences holds its number and a 0, so splicing gives 600 operands and, with
    // the operator, 601 sons.
    for (size_t i = 1; i <= 300; ++i) *MMMgetPtrAdr(c, i) = seq({num(int32_t(i)), num(0)});
    MSG_sig(c);
    EXPECT_TRUE(MGS_flat(c.addr(), 2));
    ASSERT_EQ(MMMcounter(c), 601u);
    // Sequence i ends up in sons 2i - 1 and 2i, so the number 300 stands in son 599.
    EXPECT_EQ(show(*MMMgetPtrAdr(c, 599)), "300");
    EXPECT_GE(MGSV_sort_capacity, 600u);
}

}  // namespace
