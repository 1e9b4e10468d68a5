// Expression tools as typed by a user: hold, eval, level, val, float,
// bool, id, null, append, text2expr, expr2text, map, select, split, zip.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// One step of substitution is told apart from full evaluation: u holds the name v, and v is then
// set to 7, so level(u, 1) stops at v while eval(u) goes on to 7.
TEST(LangExprTools, HoldEvalIdNull) {
    // The rows share one session, so their order matters: x is 3 from the third row on, yet
    // hold(x)(1) still gives x(1) because the held name is not replaced by its value. In a list
    // null() vanishes, which leaves [1].
    kxlang::expectAll({
        {"hold();", ""},
        {"hold(a, b);", "a, b"},
        {"x := 3: hold(x);", "x"},
        {"hold(x)(1);", "x(1)"},
        {"eval();", ""},
        {"u := hold(v): v := 7: level(u, 1);", "v"},
        {"eval(u);", "7"},
        {"eval(u, u);", "7, 7"},
        {"id();", ""},
        {"id(a);", "a"},
        {"id(a, b);", "a, b"},
        {"[null(), 1];", "[1]"},
        {"null(1);", "Error: Wrong number of arguments [null]"},
    });
}

// The chain y to z to w makes the number of steps visible: level 0 leaves y, level 1 gives z, and
// no level at all runs through to w. With hold(y) the single step only removes the hold, so y
// itself comes back.
TEST(LangExprTools, LevelLimitsSubstitution) {
    // Inside p LEVEL reads 1, while at the top it reads 100. The last two rows differ only in the
    // slot: D defines level and answers the call, E does not, and its element is then refused like
    // any other level that is not a valid number.
    kxlang::expectAll({
        {"y := z: z := w:", ""},
        {"level(y, 0);", "y"},
        {"level(y, 1);", "z"},
        {"level(y);", "w"},
        {"level(hold(y), 1);", "y"},
        {"level(y, -1);", "Error: Illegal argument [level]"},
        {"level(y, 1.5);", "Error: Illegal argument [level]"},
        {"level();", "Error: Wrong number of arguments [level]"},
        {"level(y, 1, 2);", "Error: Wrong number of arguments [level]"},
        // LEVEL is back after the call, also after an error.
        {"p := proc() begin level(y, 1), LEVEL end_proc: p();", "z, 1"},
        {"LEVEL;", "100"},
        // A domain element as level goes to the domain's slot.
        {"D := newDomain(\"D\"): D::level := (x, n) -> \"dom\": level(y, new(D, 1));",
         "\"dom\""},
        {"E := newDomain(\"E\"): level(y, new(E, 1));", "Error: Illegal argument [level]"},
    });
}

// Since z also has a value, a result of z rather than w shows that val stops after one
// replacement, including inside nested lists and sets.
TEST(LangExprTools, ValReplacesOneStep) {
    // T is replaced by its table and the y inside stays, but map hands the table itself to val, so
    // its entry becomes z; printing T afterwards shows that the stored table was not changed. In
    // p, l receives the name m before m is set to 5, so val(l) gives m and not 5.
    kxlang::expectAll({
        {"y := z: z := w:", ""},
        {"val(y);", "z"},
        {"val([y, {y}, 1, \"s\"]);", "[z, {z}, 1, \"s\"]"},
        {"val(hold(f(y, q)));", "hold(f(z, q))"},
        // The value of an identifier is not looked into.
        {"T := table(1 = hold(y)): val(T);", "table(1=y)"},
        {"map([T], val);", "[table(1=z)]"},
        {"T;", "table(1=y)"},
        {"map([{hold(y), hold(z)}], val);", "[{z, w}]"},
        {"p := proc() local l; begin l := m; m := 5; val(l) end_proc: p();", "m"},
        {"val();", "Error: Wrong number of arguments [val]"},
        // Domain elements go through the domain's val slot.
        {"D := newDomain(\"D\"): D::val := x -> \"v\": map([new(D, 1), hold(y)], val);",
         "[\"v\", z]"},
    });
}

// DIGITS has to be restored on every way out of float, so it is read again after a rejected digit
// count, after an error in a called procedure and after an error in a domain's float slot.
TEST(LangExprTools, FloatWithDigitsLeavesDigits) {
    // The run with DIGITS at 12 would expose a restore to the default 10 instead of the previous
    // value. DIGITS is raised to 30 before t30 is printed because the setting also limits how many
    // digits are shown.
    kxlang::expectAll({
        {"t30 := float(1/3, 30): t10 := float(1/3): DIGITS;", "10"},
        {"DIGITS := 30: t30;", "0.333333333333333333333333333333"},
        {"bool(t10 = t30);", "FALSE"},
        {"DIGITS := 12: float(1/3, 30): DIGITS;", "12"},
        {"DIGITS := 10:", ""},
        {"float(x, -1);", "Error: Argument out of range [DIGITS]"},
        {"DIGITS;", "10"},
        {"f := x -> error(\"boom\"): float(f(1), 30);", "Error: boom [f]"},
        {"DIGITS;", "10"},
        {"D := newDomain(\"D\"): D::float := x -> error(\"no\"): float(new(D, 1), 30);",
         "Error: no [D::float]"},
        {"DIGITS;", "10"},
        {"float();", "Error: Wrong number of arguments [float]"},
        {"float(1, 2, 3);", "Error: Wrong number of arguments [float]"},
        {"float(null());", ""},
    });
}

// float(x, d) evaluates x at d digits: the calls inside it compute with them.
TEST(LangExprTools, FloatWithDigitsReachesTheCallsInside) {
    // Each value is computed while DIGITS is 10 and shown at 30, so an inner call made at 10
    // digits would give wrong trailing digits. For exp(50), 22 of the 30 digits stand before the
    // point and 8 after it. NIL as digit count leaves the current precision in force.
    kxlang::expectAll({
        {"a := float(sin(50), 30): DIGITS := 30: a;", "-0.262374853703928785914393646913"},
        {"DIGITS := 10: b := float(exp(50), 30): DIGITS := 30: b;",
         "5184705528587072464087.45332293"},
        {"DIGITS := 10:", ""},
        // a procedure called in x sees DIGITS set, and DIGITS is back after it
        {"f := proc() begin DIGITS end_proc: float(f(), 15), DIGITS;", "15.0, 10"},
        {"float(sin(1), NIL);", "0.8414709848"},
        {"float(sin(1), 2.5);", "Error: Argument out of range [DIGITS]"},
        {"DIGITS;", "10"},
    });
}

// float(e, d) agrees with float(e) at DIGITS = d to d - 1 digits for
// expressions whose calls compute on numbers.
TEST(LangExprTools, FloatWithDigitsAgreesWithDigitsSet) {
    // The difference is taken at DIGITS = 100 so that the comparison adds no rounding of its own,
    // and DIGITS goes back to 10 so that the next float(g(j, k), d) starts from a lower setting.
    // The bound is relative: for d = 20 it is 10^(-18) times abs(b). As k starts at 2, ln(k) is
    // not 0 and the bound does not collapse.
    kxlang::expectNoneBad(
        {
            {"bad := []:", ""},
            kxlang::kRandomDefinition,
            {"g := proc(j, k) begin if j = 1 then exp(k) elif j = 2 then sin(k) elif j = 3 "
             "then ln(k) else 2^(1/2)*10^k end_if end_proc:",
             ""},
        },
        2718,
        {"for i from 1 to 60 do j := 1 + rnd(4): k := 2 + rnd(80): d := [20, 30, 50][1 + rnd(3)]: "
         "a := float(g(j, k), d): DIGITS := d: b := float(g(j, k)): DIGITS := 100: "
         "if abs(a - b) > 10^(2 - d)*abs(b) then bad := bad.[[j, k, d, a, b]] end_if: "
         "DIGITS := 10 end_for:"});
}

// Truth has three values, and UNKNOWN is passed through as a result, also when it comes from a
// domain's bool slot. Two different names without values compare as FALSE, not UNKNOWN, whereas a
// number such as 1 is an error.
TEST(LangExprTools, Bool) {
    kxlang::expectAll({
        {"bool(TRUE);", "TRUE"},
        {"bool(UNKNOWN);", "UNKNOWN"},
        {"bool(3 = 3);", "TRUE"},
        {"bool(a = b);", "FALSE"},
        {"bool(a = a and TRUE);", "TRUE"},
        {"bool(1);", "Error: Can't evaluate to boolean [bool]"},
        {"bool();", "Error: Wrong number of arguments [bool]"},
        {"bool(TRUE, FALSE);", "Error: Wrong number of arguments [bool]"},
        {"D := newDomain(\"D\"): D::bool := x -> UNKNOWN: bool(new(D, 1));", "UNKNOWN"},
    });
}

// append returns a new list, so L is still [1] afterwards. Called with one argument it gives that
// argument back even if it is no list; the type matters once there is something to append.
TEST(LangExprTools, AppendAndTexts) {
    // expr2text joins several arguments into one text and escapes inner quotes. text2expr gives
    // the parsed expression without evaluating it, so x stays x although it is 3. A syntax error
    // can be caught by traperror, which returns its number, 2004.
    kxlang::expectAll({
        {"append([1], 2, 3);", "[1, 2, 3]"},
        {"append([], a);", "[a]"},
        {"append(5);", "5"},
        {"append(5, 1);", "Error: Illegal argument [append]"},
        {"append();", "Error: Wrong number of arguments [append]"},
        {"L := [1]: append(L, 2): L;", "[1]"},
        {"expr2text();", "\"\""},
        {"expr2text(a);", "\"a\""},
        {"expr2text(a, b);", "\"a, b\""},
        {"expr2text([1, \"s\"]);", "\"[1, \\\"s\\\"]\""},
        {"text2expr(\"a + b\");", "a + b"},
        {"x := 3: text2expr(\"x\");", "x"},
        {"text2expr(\"f(x\");", "Error: ')' expected [line 1, col 3]"},
        {"traperror(text2expr(\"f(x\"));", "2004"},
        {"text2expr(1);", "Error: Illegal argument [text2expr]"},
        {"text2expr();", "Error: Wrong number of arguments [text2expr]"},
        {"F := newDomain(\"F\"): text2expr(new(F, 1));",
         "Error: Domain attribute \"text2expr\" missing"},
    });
}

// What happens to a void result depends on the container: in lists and sets the element
// disappears, as 2 does under f, but a table keeps the index with null() as its entry. A result of
// several values is spliced in, which turns [1, 2] into [1, 1, 2, 2].
TEST(LangExprTools, MapByKindOfObject) {
    // Extra arguments follow the element, so g receives (a, 5). An object without parts, such as
    // 5, is passed to the function whole. The result is normally simplified, a + a becoming 2*a,
    // unless Unsimplified is given; that option does not count as the function, hence the argument
    // error. A[2] checks that mapping left the array alone.
    kxlang::expectAll({
        {"f := proc(x) begin if x = 2 then null() else g(x) end_if end_proc:", ""},
        {"map([1, 2, 3], f);", "[g(1), g(3)]"},
        {"map([1, 2, 3], g);", "[g(1), g(2), g(3)]"},
        {"map({1, 2}, proc(x) begin 7 end_proc);", "{7}"},
        {"map({1, 2, 3}, f);", "{g(1), g(3)}"},
        {"map([1, 2], proc(x) begin x, x end_proc);", "[1, 1, 2, 2]"},
        {"map(hold(h(a, b)), g, 5);", "h(g(a, 5), g(b, 5))"},
        {"map(hold(a = b), g);", "g(a) = g(b)"},
        {"map(hold(a + a), id);", "2*a"},
        {"map(hold(a + a), id, Unsimplified);", "a + a"},
        {"map([1, 2], g, Unsimplified);", "[g(1), g(2)]"},
        {"map(5, g, 7);", "g(5, 7)"},
        {"map(null(), g);", ""},
        {"map(table(1 = a, 2 = b), g);", "table(1=g(a),2=g(b))"},
        {"map(table(1 = a), x -> null());", "table(1=null())"},
        {"A := array(1..3, [1, 2, 3]): map(A, g);",
         "array(1..3, (1) = g(1), (2) = g(2), (3) = g(3))"},
        {"A[2];", "2"},
        {"map(newDomain(\"M\"), g);", "Error: Illegal argument [map]"},
        {"map([1, 2]);", "Error: Wrong number of arguments [map]"},
        {"map([1, 2], Unsimplified);", "Error: Wrong number of arguments [map]"},
        {"D := newDomain(\"D\"): D::map := (x, f) -> \"mapped\": map(new(D, 1), g);",
         "\"mapped\""},
    });
}

// split sorts the operands into three parts, for TRUE, FALSE and UNKNOWN in that order, and each
// part keeps the kind of the original, even when empty, as h() and table() show. For an object
// without parts the empty places are null().
TEST(LangExprTools, SelectAndSplit) {
    // Table entries are tested as equations, so the one to match is written 1 = a. A test that
    // answers g(1) is neither true nor false and raises the error of bool.
    kxlang::expectAll({
        {"select([1, 2, 3], _equal, 2);", "[2]"},
        {"select({1, 2, 3}, _unequal, 2);", "{1, 3}"},
        {"select(hold(h(1, 2, 3)), _unequal, 2);", "h(1, 3)"},
        {"select(hold(a + b + c), _unequal, b);", "a + c"},
        {"select(table(1 = a, 2 = b), _equal, 1 = a);", "table(1=a)"},
        {"select(5, _equal, 5);", "5"},
        {"select(5, _equal, 6);", ""},
        {"split([1, 2, 3], _equal, 2);", "[[2], [1, 3], []]"},
        {"split({1, 2}, _equal, 1);", "[{1}, {2}, {}]"},
        {"split(hold(h(1, 2, 1)), _equal, 1);", "[h(1, 1), h(2), h()]"},
        {"split(table(1 = a, 2 = b), _equal, 1 = a);", "[table(1=a), table(2=b), table()]"},
        {"split([1, 2, 3], x -> UNKNOWN);", "[[], [], [1, 2, 3]]"},
        {"split(5, _equal, 5);", "[5, null(), null()]"},
        {"split(x, _equal, 6);", "[null(), x, null()]"},
        {"select(array(1..2, [1, 2]), _equal, 2);", "Error: Illegal argument [select]"},
        {"split(array(1..2, [1, 2]), _equal, 2);", "Error: Illegal argument [split]"},
        {"select([1, 2], g);", "Error: Can't evaluate to boolean [bool]"},
        {"select([1]);", "Error: Wrong number of arguments [select]"},
        {"split([1]);", "Error: Wrong number of arguments [split]"},
    });
}

// Without a default the shorter list sets the length. With one, d fills in for whichever list runs
// out, on its own side of the call: g(3, d) in one case, g(d, 3) in the other.
TEST(LangExprTools, Zip) {
    // As with map, a null() result is dropped and a sequence is spliced into the list.
    kxlang::expectAll({
        {"zip([1, 2, 3], [a, b], g);", "[g(1, a), g(2, b)]"},
        {"zip([1, 2, 3], [a, b], g, d);", "[g(1, a), g(2, b), g(3, d)]"},
        {"zip([a, b], [1, 2, 3], g, d);", "[g(a, 1), g(b, 2), g(d, 3)]"},
        {"zip([1, 2], [3, 4], (x, y) -> if x = 1 then null() else h(x, y) end_if);",
         "[h(2, 4)]"},
        {"zip([1], [2], _exprseq);", "[1, 2]"},
        {"zip([], [], g);", "[]"},
        {"zip([1, 2], 3, g);", "Error: Illegal argument [zip]"},
        {"zip([1, 2], [3]);", "Error: Wrong number of arguments [zip]"},
        {"zip([1], [2], g, d, e);", "Error: Wrong number of arguments [zip]"},
    });
}

// A comparison that answers with an inequality is taken by its truth value.
TEST(LangExprTools, SortByAComparisonReturningAnInequality) {
    // The error names the place that failed: _less itself cannot order two names without values,
    // whereas an answer of 5 is rejected by sort.
    kxlang::expectAll({
        {"sort([3, 1, 2], (u, v) -> u < v);", "[1, 2, 3]"},
        {"sort([3, 1, 2], _less);", "[1, 2, 3]"},
        {"sort([3, 1, 2], proc(u, v) begin u > v end_proc);", "[3, 2, 1]"},
        {"sort([b, a], _less);", "Error: Can't evaluate to boolean [_less]"},
        {"sort([3, 1, 2], (u, v) -> 5);", "Error: Can't evaluate to boolean [sort]"},
    });
}

}  // namespace
