// Sequences, logical operators, relations, integer division, set
// operators, concatenation and composition as typed by a user.
#include <gtest/gtest.h>

#include <string>

#include "kalix_session.h"

namespace {

// An empty sequence prints as nothing, so its expected text is empty, and a sequence of one
// operand is that operand. Nested sequences are spliced in place: (a, (b, c)) has three operands,
// and the empty one between a and b disappears.
TEST(LangLogic, SequencesAreFlatAndCollapse) {
    kxlang::expectAll({
        {"_exprseq();", ""},
        {"_exprseq(x);", "x"},
        {"(a, (b, c));", "a, b, c"},
        {"_exprseq(a, _exprseq(), b);", "a, b"},
    });
}

// Without operands a call gives its neutral value, FALSE for or and TRUE for and. Nested calls and
// sequences are flattened before sorting, so _and(c, _and(b, a), (d, a)) holds c, b, a, d, a and
// prints four operands once the second a is merged. A negation sorts by what it negates: not b
// lands between a and c.
TEST(LangLogic, AndOrDropNeutralsStopAtDecidersAndSort) {
    kxlang::expectAll({
        {"_or();", "FALSE"},
        {"_and();", "TRUE"},
        {"x or FALSE;", "x"},
        {"x or TRUE;", "TRUE"},
        {"FALSE or FALSE;", "FALSE"},
        {"_or(FALSE, FALSE, x, FALSE);", "x"},
        {"x and FALSE and y;", "FALSE"},
        {"x or UNKNOWN;", "UNKNOWN or x"},
        {"c or a or b;", "a or b or c"},
        {"_and(c, _and(b, a), (d, a));", "a and b and c and d"},
        {"(not b) and c and a;", "a and not b and c"},
        // x meets not x in the sort and decides the call.
        {"(not x) and y and x;", "FALSE"},
        {"x or y or not x;", "TRUE"},
        {"1 or x;", "Error: Illegal operand [_or]"},
    });
}

// The operand lists are longer than the 25 at which sorting changes method, and the rules of short
// calls must still hold.
TEST(LangLogic, ManyOperandsAreSortedAndMergedToo) {
    std::string many = "a1";
    for (int i = 2; i <= 30; ++i) many += " or a" + std::to_string(i);
    std::string sorted = "a1";
    // Names sort as text, not by their number: a10 to a19 come between a1 and a2, and a30 follows
    // a3. The list starts at a10 because a1 is already in the string.
    for (const char* s : {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "2", "20",
                          "21", "22", "23", "24", "25", "26", "27", "28", "29", "3", "30", "4",
                          "5", "6", "7", "8", "9"})
        sorted += std::string(" or a") + s;
    // The first call has 32 operands, two of them repeats that must merge, leaving 30. In the
    // second, not a13 has to meet a13 among 31 operands for the call to become TRUE.
    kxlang::expectAll({
        {many + " or a7 or a1;", sorted},
        {many + " or not a13;", "TRUE"},
    });
}

// With x set to 0, evaluating 1/x raises an error, so the FALSE and TRUE results show that the
// operand after the deciding one was not evaluated; the last case reaches it and fails. UNKNOWN
// does not decide: evaluation goes on and it is the result when no later operand decides.
TEST(LangLogic, LazyFormsStopAtTheDecidingOperand) {
    kxlang::expectAll({
        {"x := 0:", ""},
        {"_lazy_and(FALSE, 1/x = 1);", "FALSE"},
        {"_lazy_or(TRUE, 1/x = 1);", "TRUE"},
        {"_lazy_and(UNKNOWN, TRUE);", "UNKNOWN"},
        {"_lazy_or(TRUE, UNKNOWN);", "TRUE"},
        {"_lazy_or(FALSE, UNKNOWN, FALSE);", "UNKNOWN"},
        {"_lazy_and((TRUE, FALSE), y);", "FALSE"},
        {"_lazy_and(TRUE, 1/x = 1);", "Error: Division by zero"},
    });
}

// A relation is not decided by evaluation, even between numbers; that takes bool. A sequence
// argument is spliced and may supply both sides, as in _less((1, 2)). A lone identifier leaves the
// call unevaluated, whereas a lone f(x) is a wrong argument count.
TEST(LangLogic, RelationsStaySymbolic) {
    kxlang::expectAll({
        {"1 < 2;", "1 < 2"},
        {"_less((1, 2));", "1 < 2"},
        {"_less(x);", "_less(x)"},
        {"_less(f(x));", "Error: Wrong number of arguments [relational operator]"},
        {"_less(x, y, z);", "Error: Wrong number of arguments [relational operator]"},
        {"_leequal(a, b), _equal(a, b), _unequal(a, b);", "a <= b, a = b, a <> b"},
    });
}

// RD_NAN compared with anything is neither less, equal nor greater: every
// inequality with it is FALSE, so a loop bounded by it stops at once. The
// infinities keep their order.
TEST(LangLogic, InequalitiesWithSpecialFloats) {
    // The while condition is FALSE at its first test, so i stays 0 and traperror returns 0 for no
    // error; its second argument is a time limit that ends a loop running on. In the last case,
    // not RD_NAN <= 0 is TRUE although RD_NAN > 0 is FALSE, so a negated inequality must not be
    // rewritten as the opposite one.
    kxlang::expectAll({
        {"bool(RD_NAN < 1), bool(RD_NAN <= 1), bool(RD_NAN > 1), bool(RD_NAN >= 1);",
         "FALSE, FALSE, FALSE, FALSE"},
        {"bool(1 < RD_NAN), bool(1 <= RD_NAN), bool(1 > RD_NAN), bool(1 >= RD_NAN);",
         "FALSE, FALSE, FALSE, FALSE"},
        {"bool(RD_NAN <= RD_NAN), bool(RD_NAN >= RD_INF), bool(RD_NINF <= RD_NAN), "
         "bool(1/2 <= RD_NAN), bool(RD_NAN <= 1...2);",
         "FALSE, FALSE, FALSE, FALSE, FALSE"},
        {"bool(RD_INF <= RD_INF), bool(RD_NINF <= 1), bool(RD_INF <= 10^100), "
         "bool(RD_NINF >= RD_NINF), bool(2 <= 2.0);",
         "TRUE, TRUE, FALSE, TRUE, TRUE"},
        {"i := 0: traperror((while i <= RD_NAN do i := i + 1 end_while), 5), i;", "0, 0"},
        {"if RD_NAN >= 0 then yes else no end_if, bool(not RD_NAN <= 0);", "no, TRUE"},
    });
}

// For two values of a pool of integers, rationals, floats and the special
// floats, a <= b holds unless b < a, and never with RD_NAN (the last one).
TEST(LangLogic, LessOrEqualIsNotGreater) {
    // RD_NAN is recognised by its index, nops(P), so it has to stay the last entry when the pool
    // grows. The pool holds equal values of different types, such as 1 and 1.0: there b < a is
    // FALSE, so both a <= b and b >= a must be TRUE. Failing pairs are collected in bad.
    kxlang::expectNoneBad(
        {kxlang::kRandomDefinition,
         {"P := [0, 1, -1, 2/3, -1/2, 0.0, 1.0, 0.6666666667, -0.5, 10^30, RD_INF, RD_NINF, "
          "RD_NAN]: bad := []:",
          ""}},
        4126,
        {"for it from 1 to 300 do j := 1 + rnd(nops(P)); k := 1 + rnd(nops(P)); a := P[j]; "
         "b := P[k]; want := if j = nops(P) or k = nops(P) then FALSE else not bool(b < a) "
         "end_if; if bool(a <= b) <> want or bool(b >= a) <> want then "
         "bad := append(bad, [a, b]) end_if end_for:"});
}

// div rounds down and mod gives the matching non-negative remainder: -7 = -3*3 + 2. mods takes the
// remainder nearest zero, so 5 = 2*3 - 1 gives -1. A zero divisor is an error even when the
// dividend is symbolic.
TEST(LangLogic, IntegerDivision) {
    kxlang::expectAll({
        {"7 mod 3;", "1"},
        {"7 div 3;", "2"},
        {"-7 div 3;", "-3"},
        {"_negate(7) div 3;", "-3"},
        {"-7 mod 3;", "2"},
        {"mods(5, 3);", "-1"},
        {"mods(7, 4), mods(-7, 4);", "-1, 1"},
        {"modp(7, 3);", "1"},
        {"2^40 div 3;", "366503875925"},
        {"x mod 3;", "x mod 3"},
        {"x mod 0;", "Error: Division by zero [mod]"},
        {"x div 0;", "Error: Division by zero [div]"},
        {"mods(x, 0);", "Error: Division by zero [mods]"},
        {"_mod(7);", "Error: Wrong number of arguments [mod]"},
        {"7.5 mod 2;", "Error: Illegal operand [_mod]"},
    });
}

TEST(LangLogic, RangesHaveTwoEnds) {
    kxlang::expectAll({
        {"1..2;", "1..2"},
        {"_range(1);", "Error: Wrong number of arguments [_range]"},
    });
}

// Explicit sets are merged into one, which is printed before the symbolic operands. An empty
// intersection decides the whole call, so x is dropped there. An empty union is {}, but an empty
// intersect has no neutral set and stays as it is.
TEST(LangLogic, SetOperators) {
    kxlang::expectAll({
        {"{1, 2} union {2, 3} union x;", "{1, 2, 3} union x"},
        {"{} union x;", "x"},
        {"_union();", "{}"},
        {"x union y union x;", "x union y"},
        {"{1, 2} intersect {2, 3} intersect x;", "{2} intersect x"},
        {"{1} intersect {2} intersect x;", "{}"},
        {"_intersect();", "_intersect()"},
        {"x intersect x;", "x"},
        {"{1} minus {1};", "{}"},
        {"{} minus x;", "{}"},
        {"x minus x;", "{}"},
        {"x minus {};", "x"},
        {"{1, 2} minus {2};", "{1}"},
        {"{1} minus x;", "{1} minus x"},
        {"_minus(x);", "Error: Wrong number of arguments [minus]"},
        {"1 union x;", "Error: Illegal operand [_union]"},
    });
}

// The left operand sets the kind of result: a string takes in the text of what follows, an
// identifier grows into a longer name, and a list accepts lists. Hence "ab".5 works while 5."ab"
// is an error. Chains go from left to right.
TEST(LangLogic, Concatenation) {
    kxlang::expectAll({
        {"\"ab\".5;", "\"ab5\""},
        {"\"ab\".x;", "\"abx\""},
        {"\"a\".1.\"c\".x;", "\"a1cx\""},
        {"\"s\".f(x);", "\"sf(x)\""},
        {"x.1;", "x1"},
        {"a.b.c;", "abc"},
        {"x.\"\";", "x"},
        {"[1].[2, 3];", "[1, 2, 3]"},
        {"[].[1].[];", "[1]"},
        {"_concat();", ""},
        {"[1].2;", "Error: Illegal argument [_concat]"},
        {"5.\"ab\";", "Error: Illegal argument [_concat]"},
    });
}

// Composing nothing gives the identity, and a single function is returned unwrapped.
TEST(LangLogic, Composition) {
    kxlang::expectAll({
        {"_fconcat();", "id"},
        {"_fconcat(f);", "f"},
        {"f@g;", "f@g"},
    });
}

// The statements share d and e, and the case with the missing _concat slot must run before the
// slot is assigned. The last case has e on the right: its slot is still found, ahead of the error
// a leading number would give.
TEST(LangLogic, DomainElementsOverload) {
    kxlang::expectAll({
        {"d := newDomain(\"d\"): e := new(d, 1):", ""},
        // Logic and ranges go on without the slot; the others need it.
        {"e or x;", "x or new(d, 1)"},
        {"e..2;", "new(d, 1)..2"},
        {"e.1;", "Error: Domain attribute \"_concat\" missing"},
        {"e union {1};", "Error: Domain attribute \"_union\" missing"},
        {"e mod 2;", "Error: Domain attribute \"_mod\" missing"},
        {"d::_concat := proc() begin \"hi\" end_proc:", ""},
        {"1 . e;", "\"hi\""},
    });
}

}  // namespace
