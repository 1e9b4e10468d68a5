// The evaluation after a substitution is left out only for results that
// it would not change. Sums, products and powers of the value that the
// substitution leaves as they stand, and right sides, may come
// unevaluated (hold, Unsimplified, locals): the evaluation must still
// reach them. Failures collect the inputs.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangSubsSettled, UnevaluatedPartsAreEvaluatedAfterTheSubstitution) {
    kxlang::expectAll({
        {"subs(hold(2^2 + x), x = y);", "y + 4"},
        {"subs(hold(2^2 + x + z*w), x = y);", "y + w*z + 4"},
        {"subs(hold(_plus(a*b, z*w, y, x^1)), x = y);", "2*y + a*b + w*z"},
        {"subs(hold(_plus(a*b, z*w, y, x^0)), x = y);", "y + a*b + w*z + 1"},
        {"subs(hold(_plus(_power(0, -1), x, z*w)), x = y);", "Error: Division by zero [_power]"},
        {"subs(x, x = hold(2^2)), subs(x + y, x = hold(2^2));", "4, y + 4"},
        {"subs(a*x + b*y + c*x^2, x = hold(_plus(z, 1, 1)));", "a*(z + 2) + c*(z + 2)^2 + b*y"},
        {"f := proc() local e; begin e := hold(2^2 + x*z + w); subs(e, x = y) end_proc: f();",
         "w + y*z + 4"},
        // Unsimplified keeps them.
        {"subs(hold(2^2 + x), x = y, Unsimplified);", "2^2 + y"},
    });
}

// Random trees of sums, products and powers built without evaluation: the
// result of subs, when it succeeds, is one that evaluation leaves alone.
TEST(LangSubsSettled, ResultsOfUnevaluatedTreesAreEvaluated) {
    kxlang::expectNoneBad(
        {
            {"bad := []:", ""},
            kxlang::kRandomDefinition,
            {"mk := proc(f, a, b) begin subs(hold(F_(A_, B_)), [F_ = f, A_ = a, B_ = b], "
             "Unsimplified) end_proc:",
             ""},
            {"mk3 := proc(f, a, b, c) begin subs(hold(F_(A_, B_, C_)), "
             "[F_ = f, A_ = a, B_ = b, C_ = c], Unsimplified) end_proc:",
             ""},
            {"mk1 := proc(f, a) begin subs(hold(F_(A_)), [F_ = f, A_ = a], Unsimplified) "
             "end_proc:",
             ""},
            {"leaf := proc() begin [x, y, z, w, 0, 1, -1, 2, 1/2, -3, 2^40, x][rnd(12) + 1] "
             "end_proc:",
             ""},
            {"gen := proc(d) local k; begin if d = 0 then return(leaf()) end_if; k := rnd(11); "
             "if k < 2 then leaf() elif k = 9 then mk3(_plus, gen(d - 1), gen(d - 1), gen(d - 1)) "
             "elif k = 10 then mk3(_mult, gen(d - 1), gen(d - 1), gen(d - 1)) "
             "elif k < 4 then mk(_plus, gen(d - 1), gen(d - 1)) "
             "elif k < 6 then mk(_mult, gen(d - 1), gen(d - 1)) "
             "elif k = 6 then mk(_power, gen(d - 1), [0, 1, 2, -1, 3][rnd(5) + 1]) "
             "elif k = 7 then mk1(_plus, gen(d - 1)) else mk1(_mult, gen(d - 1)) end_if "
             "end_proc:",
             ""},
            {"rhs := proc() local k; begin k := rnd(6); if k = 0 then y elif k = 1 then gen(2) "
             "elif k = 2 then mk(_plus, y, 1) elif k = 3 then mk(_power, y, 2) "
             "elif k = 4 then 1/y else [0, 1, -1, 2, 1/2][rnd(5) + 1] end_if end_proc:",
             ""},
            {"check := proc() local e, r, u; begin e := gen(4); r := rhs(); "
             "if not has(e, x) then return() end_if; "
             "if traperror((u := subs(e, x = r))) = 0 and expr2text(u) <> expr2text(eval(u)) "
             "then bad := bad . [[expr2text(e), expr2text(r), expr2text(u)]] end_if end_proc:",
             ""},
        },
        1, {"for t from 1 to 1500 do check() end_for:"});
}

}  // namespace
