// Indexed reads, string indexing, the evaluation of sets, lists and domain
// elements, not, truth values, float conversion, operator expressions
// applied to arguments and the call of a domain.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "lang/msr_string.h"
#include "lang/mee_logic.h"
#include "lang/mev_assign.h"
#include "lang/mev_control.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "lang/mev_interval.h"
#include "lang/mpa_parser.h"
#include "store/mar_array.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "doubles_envvars.h"

namespace {

using namespace kxenv;

// Returns its call as it received it.
MMMTheader* echo(MMMTheader* call, int32_t, int32_t, MMMTheader*) { return MMMcopy(call); }
// Stands in as the C function of the print cell that defineFuncEnv builds. It returns null, so the
// printer code stored beside it is what identifies the printer.
MMMTheader* nothing(MMMTheader**, MMMTheader*, long, MMMTheader*) { return nullptr; }

// A function environment for name: evaluated by echo, printed by the
// printer of code printerCode, with entries (key, built-in).
void defineFuncEnv(const char* name, int32_t printerCode,
                   std::initializer_list<std::pair<const char*, MMMTheader*>> entries) {
    // Slot 0 holds the built-in that evaluates a call, slot 1 the print cell and slot 2 the table
    // of entries. Because slot 0 is echo, a call such as _plus(a, b) comes back unchanged, and the
    // tests below can read the operands in its printed text.
    MMMTheader* fenv = MTR_new_cat_func_env();
    *MMMgetPtrAdr(fenv, 0) = builtin(name, echo, 0);
    MMMTheader* out = MTR_new_cat_exec(4);
    *MMMgetPtrAdr(out, 0) = MTR_new_code(MTR_code_fn(nothing), printerCode);
    *MMMgetPtrAdr(out, 1) = num(0);
    *MMMgetPtrAdr(out, 2) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(out, 3) = str(name);
    // The signature is taken once the four operands are in place, and before the cell goes into
    // fenv, which is itself signed last.
    MSG_sig(out);
    *MMMgetPtrAdr(fenv, 1) = out;
    *MMMgetPtrAdr(fenv, 2) = MTA_new_table();
    // The entries arrive as owned references: each value is released after it is written to the
    // table, so a caller passes a fresh built-in and must not free it.
    for (const auto& e : entries) {
        MNST_ref key(str(e.first));
        MTA_write_table(MMMgetPtrAdr(fenv, 2), key, 0, e.second, 0);
        MMMfree(e.second);
    }
    MSG_sig(fenv);
    assign(name, fenv);
    MMMfree(fenv);
}

// Fixture that puts the functions under test behind their language names, so that a test can build
// an ordinary call and send it through MEV_eval. The names are defined anew for each test, after
// the shared set-up and before its teardown.
class MevIndex : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        // Comparisons enclose constants through the interval conversion,
        // which checks for interrupts on long runs.
        ZELV_services.iv_convert_symbolic = MIV_convert_symbolic;
        ZELV_services.interrupt = MEV_interrupt;
        // The two hooks get empty functions, so calling them during an evaluation has no effect.
        ZELV_services.peek_events = [] {};  // no front end
        ZELV_services.age_modules = [] {};
        defineBuiltin("_index", MEV_eval_index, MTR_CODE_MEV_eval_index);
        defineBuiltin("indexval", MEV_eval_index_val, MTR_CODE_MEV_eval_index_val);
        defineBuiltin("_not", MEV_eval_not, MTR_CODE_MEV_eval_not);
        defineBuiltin("_domainfunccall", MEV_eval_domainfunccall,
                      MTR_CODE_MEV_eval_domainfunccall);
        // These three environments differ from a plain echo by their "operator" entry.
        // OperatorExpressionsApplied relies on it when an expression such as _plus(sin, cos)
        // itself stands in operator position.
        defineFuncEnv("_plus", 1100,
                      {{"operator", builtin("_op_plusmult", MEV_eval_op_plusmult,
                                            MTR_CODE_MEV_eval_op_plusmult)}});
        defineFuncEnv("_power", 1100,
                      {{"operator",
                        builtin("_op_power", MEV_eval_op_power, MTR_CODE_MEV_eval_op_power)}});
        defineFuncEnv("_fconcat", 1100,
                      {{"operator", builtin("_op_fconcat", MEV_eval_op_fconcat,
                                            MTR_CODE_MEV_eval_op_fconcat)}});
    }
    void TearDown() override { tearDown(); }
};

// The text of the evaluation of x (taken over) at statement level, or
// "error <code>: <message>".
std::string evalText(MMMTheader* x, int32_t context = MEV_CTX_STMT, int32_t flags = 0) {
    // The reference owns x from here on, so x is released whether the evaluation returns or
    // throws.
    MNST_ref v(x);
    // Cleared first, so that lastMessage in the handler can only report a message of this
    // evaluation.
    gMessages.clear();
    try {
        MNST_ref r(MEV_eval(v, context, flags));
        return show(r);
    } catch (const MEVT_error& e) {
        // The pending error code is reset by hand after the catch; otherwise it would still be set
        // when the next expression of the same test is evaluated.
        MEVV_ERROR = 0;
        return "error " + std::to_string(e.code) + ": " + lastMessage();
    }
}

// The same for any computation that returns a new reference.
std::string run(const std::function<MMMTheader*()>& f) {
    // Follows the same steps as evalText, but f may call a function directly, without going
    // through MEV_eval. What f captures stays owned by the caller.
    gMessages.clear();
    try {
        MNST_ref r(f());
        return show(r);
    } catch (const MEVT_error& e) {
        MEVV_ERROR = 0;
        return "error " + std::to_string(e.code) + ": " + lastMessage();
    }
}

MMMTheader* range(int32_t a, int32_t b) { return call("_range", {num(a), num(b)}); }
MMMTheader* abc() { return list({ident("a"), ident("b"), ident("c")}); }
// Builds _index(x, i1, i2, ...) with x as the first operand. The references to x and the indices
// are handed to the new call and not released here, whereas the operator name is released after
// the build. An empty index list gives _index(x), which the argument count test uses.
MMMTheader* index(MMMTheader* x, std::initializer_list<MMMTheader*> indices) {
    std::vector<MMMTheader*> sons{x};
    sons.insert(sons.end(), indices.begin(), indices.end());
    MMMTheader* op = ident("_index");
    MMMTheader* c = MTR_build_cat_expr_array(op, sons.size(), sons.data());
    MMMfree(op);
    return c;
}

// ----- string indexing ---------------------------------------------------------
// The text that MSR_str_chr reads from s, "none", or the error code.
std::string strRead(const char* s, MMMTheader* idx) {
    // Both arguments are put under references before the try block, so the error path releases
    // them too.
    MNST_ref i(idx);
    MNST_ref string(str(s));
    try {
        // A null third argument asks for a read. The text is taken with the length reported right
        // after the call, not up to a terminator: for 2..3 in "hello" that is two characters,
        // "el". A null pointer means nothing was selected, which differs from an empty selection
        // of length 0.
        const char* t = MSR_str_chr(string.addr(), i, nullptr);
        return t ? std::string(t, MSR_str_chr_length()) : "none";
    } catch (const MEVT_error& e) {
        MEVV_ERROR = 0;
        return "error " + std::to_string(e.code);
    }
}

// The string after writing t at idx into s ("none" when nothing selected).
std::string strWrite(const char* s, MMMTheader* idx, const char* t) {
    MNST_ref i(idx);
    MNST_ref string(str(s));
    // A second reference to the same string is held during the write. The write therefore has to
    // leave this cell alone and put its result into the one behind string.addr().
    MNST_ref shared(MMMcopy(string.get()));
    try {
        const char* r = MSR_str_chr(string.addr(), i, t);
        EXPECT_STREQ(MSR_get_string(shared), s) << "the shared original stays";
        // The returned pointer only tells whether something was selected; the new text is read
        // from string, whose cell the call may have replaced.
        return r ? std::string(MSR_get_string(string)) : "none";
    } catch (const MEVT_error& e) {
        MEVV_ERROR = 0;
        return "error " + std::to_string(e.code);
    }
}

TEST_F(MevIndex, StringIndexingReadsAndWrites) {
    // Positions count from 1, and negative ones count back from the end, so -1 is the "o" of
    // "hello". A single index outside the text, here 0 or 6, selects nothing without raising an
    // error.
    EXPECT_EQ(strRead("hello", num(1)), "h");
    EXPECT_EQ(strRead("hello", num(-1)), "o");
    EXPECT_EQ(strRead("hello", num(0)), "none");
    EXPECT_EQ(strRead("hello", num(6)), "none");
    EXPECT_EQ(strRead("hello", range(2, 3)), "el");
    // A range whose end lies just before its start is an empty selection, not a failure, hence ""
    // and not "none".
    EXPECT_EQ(strRead("hello", range(3, 2)), "");
    EXPECT_EQ(strRead("hello", range(-2, -1)), "lo");
    // Unlike a single index, a range that runs past the end is an error: 9 exceeds the length 5.
    EXPECT_EQ(strRead("hello", range(2, 9)), "error 1017");
    EXPECT_EQ(strRead("hello", ident("i")), "none");

    // Writing beyond the end fills the gap with blanks: "hello" has 5 characters, so position 6
    // becomes a blank and position 7 the "x".
    EXPECT_EQ(strWrite("hello", num(7), "x"), "hello x");
    // A single index replaces one character and takes just the first one of the new text, so "xyz"
    // contributes "x".
    EXPECT_EQ(strWrite("hello", num(1), "xyz"), "xello");
    EXPECT_EQ(strWrite("hello", num(-1), "O"), "hellO");
    // A range is replaced as a whole and the length may change: "el" gives way to "ABC", and 5
    // characters become 6.
    EXPECT_EQ(strWrite("hello", range(2, 3), "ABC"), "hABClo");
    // An empty range inserts before its start: 3..2 puts "Z" between "he" and "llo".
    EXPECT_EQ(strWrite("hello", range(3, 2), "Z"), "heZllo");
    // An empty text deletes the selected range, but a single index needs a character to write, so
    // the same empty text at index 2 below gives error 1005.
    EXPECT_EQ(strWrite("hello", range(2, 3), ""), "hlo");
    // Padding applies to ranges as well: position 3 becomes a blank and the text starts at 4. The
    // end of the range, 5, does not force a fifth character.
    EXPECT_EQ(strWrite("hi", range(4, 5), "X"), "hi X");
    EXPECT_EQ(strWrite("hello", num(0), "x"), "none");
    EXPECT_EQ(strWrite("hello", num(2), ""), "error 1005");
}

// ----- indexed reads -----------------------------------------------------------
TEST_F(MevIndex, ListsStringsAndExpressions) {
    // The list takes over the counting rules of strings, with -1 as the last element. A range
    // yields a list again, even an empty one for 3..2.
    EXPECT_EQ(evalText(index(abc(), {num(-1)})), "c");
    EXPECT_EQ(evalText(index(abc(), {num(2)})), "b");
    EXPECT_EQ(evalText(index(abc(), {range(2, 3)})), "[b, c]");
    EXPECT_EQ(evalText(index(abc(), {range(-2, -1)})), "[b, c]");
    EXPECT_EQ(evalText(index(abc(), {range(3, 2)})), "[]");
    // Lists have no quiet "nothing selected": 0, an index past the end and a range that starts at
    // 0 all raise 1017.
    EXPECT_EQ(evalText(index(abc(), {num(0)})), "error 1017: Error: Invalid index [list]");
    EXPECT_EQ(evalText(index(abc(), {num(4)})), "error 1017: Error: Invalid index [list]");
    EXPECT_EQ(evalText(index(abc(), {range(0, 1)})), "error 1017: Error: Invalid index [list]");
    // An index that is still a symbol cannot be decided, so the call is returned instead of an
    // error.
    EXPECT_EQ(evalText(index(abc(), {ident("i")})), "_index([a, b, c], i)");
    EXPECT_EQ(evalText(index(abc(), {})), "error 1004: Error: Wrong number of arguments [_index]");

    EXPECT_EQ(evalText(index(str("abc"), {num(2)})), "\"b\"");
    EXPECT_EQ(evalText(index(str("abc"), {range(2, 3)})), "\"bc\"");
    // Here the evaluation reports an error for a position past the end, where the direct read
    // through MSR_str_chr just returned null.
    EXPECT_EQ(evalText(index(str("abc"), {num(5)})),
              "error 1017: Error: Invalid index [string]");

    // Held in a reference and copied for each use, because index takes over what it is given.
    MNST_ref sum(call("_plus", {ident("a"), ident("b"), ident("c")}));
    EXPECT_EQ(evalText(index(MMMcopy(sum.get()), {num(2)})), "b");
    // A range of operands keeps the operator: the first two operands of _plus(a, b, c) come back
    // as _plus(a, b).
    EXPECT_EQ(evalText(index(MMMcopy(sum.get()), {range(1, 2)})), "_plus(a, b)");
    // The sequence is indexed as one object. If it were spliced into the arguments, a would become
    // the indexed object and b an index.
    EXPECT_EQ(evalText(index(call("_exprseq", {ident("a"), ident("b")}), {num(2)})), "b");
    EXPECT_EQ(evalText(index(call("f", {ident("a")}), {num(1)})), "_index(f(a), 1)");

    // An integer has no parts to select, so it is refused and not left symbolic like f(a).
    EXPECT_EQ(evalText(index(num(5), {num(1)})), "error 1001: Error: Illegal operand [_index]");
}

TEST_F(MevIndex, NamesAndTablesAndArrays) {
    // An unassigned identifier stays; a list keeps its name under a
    // symbolic index.
    EXPECT_EQ(evalText(index(ident("L"), {num(1)})), "_index(L, 1)");
    MNST_ref l(abc());
    assign("L", l);
    // The result shows the name L and not [a, b, c]; only the index 3 below, which can be
    // resolved, reaches into the assigned list.
    EXPECT_EQ(evalText(index(ident("L"), {ident("i")})), "_index(L, i)");
    EXPECT_EQ(evalText(index(ident("L"), {num(3)})), "c");

    MNST_ref t(MTA_new_table());
    // The table maps 1 to the identifier y, and y receives the value 7 afterwards. That separates
    // the two reads below: _index evaluates the stored y to 7, indexval returns y itself.
    MNST_ref key(num(1));
    MNST_ref y(ident("y"));
    MTA_write_table(t.addr(), key, 0, y, 0);
    assign("T", t);
    MNST_ref seven(num(7));
    assign("y", seven);
    EXPECT_EQ(evalText(index(ident("T"), {num(1)})), "7") << "evaluated as far as LEVEL allows";
    EXPECT_EQ(evalText(call("indexval", {ident("T"), num(1)})), "y") << "as stored";
    // A key without an entry gives back the indexed call under the name of the table, not an
    // error.
    EXPECT_EQ(evalText(index(ident("T"), {num(5)})), "_index(T, 5)");

    // A one-dimensional array 1..3 with element 1 set.
    MNST_ref arrayExec(builtin("array", MAR_eval_array, MTR_CODE_MAR_eval_array));
    MNST_ref arrayCall(call("array", {range(1, 3)}));
    // The array is created by calling the built-in function directly, with its own cell as the
    // last argument, so "array" need not be defined as a name here.
    MNST_ref a(MAR_eval_array(arrayCall, 0, 0, arrayExec));
    ASSERT_TRUE(MTR_is_cat(a, DOM_ARRAY));
    int32_t err = 0;
    // The position is passed as an indexed call. The name A in it has no value yet; the write goes
    // to the cell behind a.addr(), and A is assigned after it.
    MNST_ref at(index(ident("A"), {num(1)}));
    MMMfree(MAR_replace_array(a.addr(), at, MNST_ref(ident("y")), false, 2, &err));
    ASSERT_EQ(err, 0);
    assign("A", a);
    EXPECT_EQ(evalText(index(ident("A"), {num(1)})), "7");
    EXPECT_EQ(evalText(index(ident("A"), {num(2)})), "_index(A, 2)") << "unassigned, named";
    // Two indices for an array with one dimension are an error, whatever their values.
    EXPECT_EQ(evalText(index(ident("A"), {num(1), num(1)})),
              "error 1119: Error: Index dimension mismatch [array]");
}

TEST_F(MevIndex, DomainsByIndexvalAndCall) {
    MNST_ref d(MTR_new_cat_dom(17));
    // A borrowed pointer to the first operand of the domain, which holds the entry table in its
    // own first slot. It is valid as long as d keeps the domain alive and is not released here.
    MMMTheader* body = *MMMgetPtrAdr(d.get(), 0);
    *MMMgetPtrAdr(body, 0) = MTA_new_table();
    for (auto e : {std::make_pair("key", str("D")), std::make_pair("foo", num(42))}) {
        MNST_ref k(str(e.first));
        MTA_write_table(MMMgetPtrAdr(body, 0), k, 0, e.second, 0);
        MMMfree(e.second);
    }
    MSG_sig(body);
    MSG_sig(d.get());
    assign("D", d);
    EXPECT_EQ(evalText(call("indexval", {ident("D"), str("foo")})), "42");
    // An entry that does not exist gives FAIL, not an error and not the unevaluated call that a
    // table read returns.
    EXPECT_EQ(evalText(call("indexval", {ident("D"), str("bar")})), "FAIL");
    EXPECT_EQ(evalText(call("indexval", {ident("D"), str("foo"), str("x")})),
              "error 1017: Error: Invalid index [indexval]");

    EXPECT_EQ(evalText(call("_domainfunccall", {ident("D"), num(1)})),
              "error 1036: Error: Domain attribute \"new\" missing [_domainfunccall]");
    // The entry is written into the body after D was assigned, and the call through the name D
    // below finds it, so the name and body refer to the same domain.
    MNST_ref maker(builtin("new", echo, 0));
    MNST_ref newKey(str("new"));
    MTA_write_table(MMMgetPtrAdr(body, 0), newKey, 0, maker, 0);
    // Since the maker is echo, the text shows the very call it received: the domain operand is
    // gone and the remaining arguments 1 and 2 are passed on.
    EXPECT_EQ(evalText(call("_domainfunccall", {ident("D"), num(1), num(2)})), "new(1, 2)");
    EXPECT_EQ(evalText(call("_domainfunccall", {num(5)})),
              "error 1005: Error: Illegal argument [_domainfunccall]");
    EXPECT_EQ(evalText(call("_domainfunccall", {})),
              "error 1004: Error: Wrong number of arguments [_domainfunccall]");
}

// ----- sets, lists, domain elements ------------------------------------------
TEST_F(MevIndex, SetsAndListsEvaluateTheirElements) {
    // x and y become equal only by evaluation, so the set of two identifiers must shrink to one
    // element.
    MNST_ref one(num(1));
    assign("x", one);
    assign("y", one);
    EXPECT_EQ(evalText(set({ident("x"), ident("y")})), "{1}");
    // A value that is a sequence is spliced in: {z} with z = 1, 2 ends up with two elements. The
    // test counts them, which makes the order inside the set irrelevant.
    MNST_ref pair(call("_exprseq", {num(1), num(2)}));
    assign("z", pair);
    MNST_ref s(set({ident("z")}));
    MNST_ref sv(MEV_eval(s, MEV_CTX_STMT, 0));
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(sv.get(), 0)), 2);
    MNST_ref symbols(set({ident("a"), ident("b")}));
    MNST_ref same(MEV_eval(symbols, MEV_CTX_STMT, 0));
    // Compares the pointers, not the contents: a set whose elements evaluate to themselves must
    // not be rebuilt. The same holds for the list further down.
    EXPECT_EQ(same.get(), symbols.get()) << "nothing changed: the set itself";

    // NULL vanishes from a list, while a sequence widens it: in [a, z, x] the symbol a stays, z
    // contributes 1 and 2, and x contributes 1.
    EXPECT_EQ(evalText(list({MMMcopy(ZELV_CAT_NULL), num(1)})), "[1]");
    EXPECT_EQ(evalText(list({ident("a"), ident("z"), ident("x")})), "[a, 1, 2, 1]");
    MNST_ref plain(abc());
    MNST_ref kept(MEV_eval(plain, MEV_CTX_STMT, 0));
    EXPECT_EQ(kept.get(), plain.get());

    // A domain element with NIL in place of its domain, so there is no method that could evaluate
    // it.
    MNST_ref element(MTR_new_cat_ext(1));
    *MMMgetPtrAdr(element.get(), 0) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(element.get());
    MNST_ref ev(MEV_eval(element, MEV_CTX_STMT, 0));
    EXPECT_EQ(ev.get(), element.get()) << "no evaluate slot: the element itself";
}

// ----- not -----------------------------------------------------------------------
TEST_F(MevIndex, NotPushesItselfInward) {
    // The negation is absorbed by the relation: not (a = b) becomes a <> b, without a remaining
    // _not. A plain symbol offers nothing to absorb it and keeps the call.
    EXPECT_EQ(evalText(call("_not", {call("_equal", {ident("a"), ident("b")})})),
              "_unequal(a, b)");
    EXPECT_EQ(evalText(call("_not", {MMMcopy(ZELV_CAT_BOOL_TRUE)})), "FALSE");
    EXPECT_EQ(evalText(call("_not", {ident("a")})), "_not(a)");
    EXPECT_EQ(evalText(call("_not", {ident("a"), ident("b")})),
              "error 1004: Error: Wrong number of arguments [_not]");
}

// ----- truth values ----------------------------------------------------------------
// Test "_and": TRUE when every operand is TRUE, the call otherwise.
MMMTheader* allTrue(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    // Operands start at 1, as slot 0 holds the operator. TRUE is recognised by the address of the
    // shared constant or, for another cell, by its content. One operand that is not TRUE returns
    // the whole call, which then is no truth value.
    for (size_t i = 1; i < MMMcounter(call); ++i)
        if (*MMMgetPtrAdr(call, i) != ZELV_CAT_BOOL_TRUE &&
            !(MTR_is_cat(*MMMgetPtrAdr(call, i), DOM_BOOL) &&
              MTR_get_int(*MMMgetPtrAdr(*MMMgetPtrAdr(call, i), 0)) == MTR_BOOL_TRUE))
            return MMMcopy(call);
    return MMMcopy(ZELV_CAT_BOOL_TRUE);
}
// A "bool" entry: TRUE for the argument 1, 7 for anything else.
MMMTheader* oneIsTrue(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    // Without an argument a stays null, and the operand is not read past the end of the call.
    MMMTheader* a = MMMcounter(call) > 1 ? *MMMgetPtrAdr(call, 1) : nullptr;
    if (MTR_is_cat(a, DOM_INT) && ZELV_services.int_value(a) == 1)
        return MMMcopy(ZELV_CAT_BOOL_TRUE);
    // The 7 is deliberately no truth value. It shows where the result of a "bool" entry is passed
    // on as it is and where it leads to an error.
    return ZELV_services.new_int(7);
}

MMMTheader* complexNumber() {
    return MCA_init_cat_pari(MCAP::mkcomplex(MCAP::stoi(1), MCAP::stoi(2)), 1);
}

std::string boolText(MMMTheader* x) {
    MNST_ref v(x);
    return run([&] { return MEV_bool(v); });
}

TEST_F(MevIndex, TruthValues) {
    // Each row holds a function that builds its value, so no cell exists before the loop reaches
    // the row. PI < 4 can be decided from an enclosure of PI, but PI < PI cannot, since both sides
    // have the same enclosure; it ends in the error, not in FALSE.
    const struct {
        std::function<MMMTheader*()> value;
        const char* expected;
    } rows[] = {
        {[] { return MMMcopy(ZELV_CAT_BOOL_UNKNOWN); }, "UNKNOWN"},
        {[] { return call("_less", {num(1), num(2)}); }, "TRUE"},
        {[] { return call("_less", {num(2), num(1)}); }, "FALSE"},
        {[] { return call("_less", {num(2), num(2)}); }, "FALSE"},
        {[] { return call("_leequal", {num(2), num(2)}); }, "TRUE"},
        {[] { return call("_leequal", {num(3), num(2)}); }, "FALSE"},
        {[] { return call("_less", {number("0.5"), number("0.6")}); }, "TRUE"},
        {[] { return call("_less", {ident("PI"), num(4)}); }, "TRUE"},
        {[] { return call("_less", {num(4), ident("PI")}); }, "FALSE"},
        {[] { return call("_leequal", {ident("PI"), num(3)}); }, "FALSE"},
        {[] { return call("_less", {ident("x"), num(1)}); },
         "error 1003: Error: Can't evaluate to boolean [_less]"},
        {[] { return call("_leequal", {num(1), ident("x")}); },
         "error 1003: Error: Can't evaluate to boolean [_leequal]"},
        {[] { return call("_less", {ident("PI"), ident("PI")}); },
         "error 1003: Error: Can't evaluate to boolean [_less]"},
        {[] { return call("_less", {num(1)}); },
         "error 1004: Error: Wrong number of arguments [_less]"},
        {[] { return call("_less", {complexNumber(), num(1)}); },
         "error 282: Error: Complex arguments are not allowed in comparisons"},
        {[] { return call("_equal", {ident("a"), ident("a")}); }, "TRUE"},
        {[] { return call("_equal", {ident("a"), ident("b")}); }, "FALSE"},
        {[] { return call("_unequal", {ident("a"), ident("b")}); }, "TRUE"},
        {[] {
             // The two sides have their operands in opposite order and still count as equal.
             // Compared operand by operand as written, a would meet b and the answer would be
             // FALSE.
             return call("_equal", {call("_equal", {ident("a"), ident("b")}),
                                    call("_equal", {ident("b"), ident("a")})});
         },
         "TRUE"},
        {[] { return call("_equal", {ident("a")}); },
         "error 1004: Error: Wrong number of arguments [_equal]"},
        {[] { return call("_and", {call("_less", {num(1), num(2)}), MMMcopy(ZELV_CAT_BOOL_TRUE)}); },
         "TRUE"},
        {[] { return call("_and", {call("_less", {num(2), num(1)}), MMMcopy(ZELV_CAT_BOOL_TRUE)}); },
         "error 1003: Error: Can't evaluate to boolean [bool]"},
        {[] { return call("rel", {num(1)}); }, "TRUE"},
        {[] { return call("rel", {num(2)}); }, "7"},
        {[] { return call("f", {ident("x")}); },
         "error 1003: Error: Can't evaluate to boolean [bool]"},
        {[] { return num(5); }, "error 1003: Error: Can't evaluate to boolean [bool]"},
    };
    // Both names must be defined before the first row is evaluated. With allTrue, the row with 2 <
    // 1 gets its call back unchanged, which explains the error in place of FALSE.
    defineBuiltin("_and", allTrue, 0);
    defineFuncEnv("rel", 1100, {{"bool", builtin("rel_bool", oneIsTrue, 0)}});
    for (const auto& r : rows) {
        MNST_ref v(r.value());
        // The text of the value labels a failing row. boolText takes over its argument, so it
        // receives a copy while v keeps the original.
        const std::string text = show(v);
        EXPECT_EQ(boolText(MMMcopy(v.get())), r.expected) << text;
    }
}

TEST_F(MevIndex, EvaluatedConditions) {
    defineFuncEnv("rel", 1100, {{"bool", builtin("rel_bool", oneIsTrue, 0)}});
    MNST_ref one(num(1));
    assign("one", one);
    // These conditions hold a name, which must be evaluated before the comparison: one is 1, so 1
    // < 2 is TRUE and 3 <= 1 is FALSE.
    MNST_ref yes(call("_less", {ident("one"), num(2)}));
    MNST_ref no(call("_leequal", {num(3), ident("one")}));
    MNST_ref other(call("rel", {num(2)}));
    EXPECT_EQ(MEV_eval_bool(yes), MTR_BOOL_TRUE);
    EXPECT_EQ(MEV_eval_bool(no), MTR_BOOL_FALSE);
    MMMTheader* out = nullptr;
    // This variant reports an undecided condition as -1 and hands the value over through out,
    // which the caller must release. MEV_eval_bool raises an error for the same condition.
    EXPECT_EQ(MEV_eval_bool1(other, &out), -1);
    EXPECT_EQ(show(out), "7");
    MMMfree(out);
    EXPECT_EQ(run([&]() -> MMMTheader* {
                  MEV_eval_bool(other);
                  // Reached only if no error is raised; the lambda needs a result of the type that
                  // run expects.
                  return nullptr;
              }),
              "error 1003: Error: Can't evaluate to boolean");
    // The conditions of the parser's "%if".
    EXPECT_EQ(MEV_parser_bool(yes), 1);
    EXPECT_EQ(MEV_parser_bool(no), 0);
    EXPECT_EQ(MEV_parser_bool(other), -1);
    MNST_ref decided(call("_less", {num(1), num(2)}));
    MNST_ref b(MEV_bool(decided));
    EXPECT_EQ(show(b), "TRUE");
}

TEST_F(MevIndex, DeepNestingRaisesTheRecursionError) {
    MNST_ref x(MMMcopy(ZELV_CAT_BOOL_TRUE));
    // release hands the previous value to the new call, so each step wraps it without a copy.
    // After 300000 steps the recursion must end in error 1010 before it exhausts the native stack.
    for (int i = 0; i < 300000; ++i) x.reset(call("_not", {x.release()}));
    EXPECT_EQ(boolText(MMMcopy(x.get())), "error 1010: Error: Recursive definition [See ?MAXLEVEL]");
    MNST_ref l(num(1));
    for (int i = 0; i < 300000; ++i) l.reset(list({l.release()}));
    EXPECT_EQ(run([&] { return MEV_float(l); }),
              "error 1010: Error: Recursive definition [See ?MAXLEVEL]");
}

// ----- float conversion -----------------------------------------------------------
// A "float" entry: float of a call taken as it stands.
MMMTheader* floatEntry(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    // The count comes from the call but a single argument is passed, so this entry fits calls with
    // exactly one argument, such as g(x).
    return MTR_new_cat_expr(MNST_ref(ident("floated")), MMMcounter(call) - 1,
                            *MMMgetPtrAdr(call, 1));
}

TEST_F(MevIndex, FloatConversion) {
    MNST_ref three(num(3));
    EXPECT_EQ(run([&] { return MEV_float(three); }), "3f");
    // Computes 1/2 with the arithmetic; the check below makes sure that it is a rational number
    // before the conversion is tested.
    MNST_ref half(MCA_calc_gen(MNST_ref(num(1)), MNST_ref(num(2)), nullptr, 1));
    ASSERT_TRUE(MTR_is_cat(half, DOM_RAT));
    EXPECT_EQ(run([&] { return MEV_float(half); }), "0.5f");
    MNST_ref x(ident("x"));
    EXPECT_EQ(run([&] { return MEV_float(x); }), "x");
    EXPECT_EQ(run([&] { return MEV_float(ID_PI); }), "3.14159f");
    // The integer 1 and the float 1.0 are distinct elements until both become 1.0. The converted
    // set must be normalised again, or it would hold the same float twice.
    MNST_ref s(set({num(1), number("1.0")}));
    MNST_ref fs(MEV_float(s));
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(fs.get(), 0)), 1) << "equal floats merge";
    MNST_ref l(list({num(1), ident("x"), ident("PI")}));
    EXPECT_EQ(run([&] { return MEV_float(l); }), "[1f, x, 3.14159f]");
    MNST_ref c(call("f", {num(2)}));
    EXPECT_EQ(run([&] { return MEV_float(c); }), "f(2)") << "arguments are not converted";
    // With a "float" entry the conversion of a call is left to that entry; f above has none and is
    // returned unchanged.
    defineFuncEnv("g", 1101, {{"float", builtin("g_float", floatEntry, 0)}});
    MNST_ref gc(call("g", {ident("x")}));
    EXPECT_EQ(run([&] { return MEV_float(gc); }), "floated(x)");
    // PI applied to an argument converts like PI alone; the argument x is dropped.
    MNST_ref pc(call("PI", {ident("x")}));
    EXPECT_EQ(run([&] { return MEV_float(pc); }), "3.14159f");
    // Conversions requested through the service table must reach this same function.
    EXPECT_EQ(ZELV_services.to_float, MEV_float);
}

// ----- operator expressions applied --------------------------------------------------
TEST_F(MevIndex, OperatorExpressionsApplied) {
    // The operator of this expression is itself a sum. Its "operator" entry applies each operand
    // to x, giving sin(x) and cos(x) under the same _plus.
    MNST_ref sum(expr(call("_plus", {ident("sin"), ident("cos")}), {ident("x")}));
    EXPECT_EQ(evalText(MMMcopy(sum.get())), "_plus(sin(x), cos(x))");
    // Only the base is applied to the argument; the exponent 2 stays as it is.
    MNST_ref power(expr(call("_power", {ident("f"), num(2)}), {ident("x")}));
    EXPECT_EQ(evalText(MMMcopy(power.get())), "_power(f(x), 2)");
    // The composition is nested from the right: h receives x, then g, and f is outermost. Without
    // functions the result is NULL, not x.
    MNST_ref comp(expr(call("_fconcat", {ident("f"), ident("g"), ident("h")}), {ident("x")}));
    EXPECT_EQ(evalText(MMMcopy(comp.get())), "f(g(h(x)))");
    MNST_ref empty(expr(call("_fconcat", {}), {ident("x")}));
    EXPECT_EQ(evalText(MMMcopy(empty.get())), "NULL");

    // The functions are called directly here, with operands that a normal application would not
    // produce: a number in place of the sum, no composition at all, and a power without a base.
    MNST_ref bad(call("_op_plusmult", {num(1), num(2)}));
    EXPECT_EQ(run([&] { return MEV_eval_op_plusmult(bad, 0, 0, nullptr); }),
              "error 1001: Error: Illegal operand [_op_plusmult]");
    MNST_ref few(call("_op_fconcat", {ident("x")}));
    EXPECT_EQ(run([&] { return MEV_eval_op_fconcat(few, 0, 0, nullptr); }),
              "error 1004: Error: Wrong number of arguments [_op_fconcat]");
    MNST_ref noBase(call("_op_power", {call("f", {}), call("_power", {})}));
    EXPECT_EQ(run([&] { return MEV_eval_op_power(noBase, 0, 0, nullptr); }),
              "error 1001: Error: Illegal operand [_op_power]");
}

}  // namespace
