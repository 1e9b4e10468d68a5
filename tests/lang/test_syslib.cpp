// The kernel together with the shipped system library: float conversion
// through the operators' float entries, numeric tests, indexing, the
// arithmetic operators and their normal form, differentiation, expression
// tools, and the typeset content that MathContent makes for the notebook.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "kalix_session.h"

namespace {

// The cases of one table run in order in one session, so a value or domain set by one case is
// still there for those below it. The numeric tests answer in three values: an unbound x gives
// UNKNOWN, and so does isnonzero(0.0), while the exact 0 gives FALSE.
TEST(LangSysLib, FloatEntriesAndNumericTests) {
    kxlang::expectAll({
        {"float(PI + 1);", "4.141592654"},
        {"float(2*PI);", "6.283185307"},
        {"float(PI^2);", "9.869604401"},
        {"float(x + 1/3);", "x + 0.3333333333"},
        {"float(2^x);", "2.0^x"},
        {"_float_power(2, 1/2);", "1.414213562"},
        {"_float_power(1);", "Error: Wrong number of arguments [_power]"},
        {"stdlib::isless(PI, 22/7);", "TRUE"},
        {"stdlib::isless(22/7, PI);", "FALSE"},
        {"stdlib::isless(I, 1);", "FALSE"},
        {"stdlib::isless(1, 2);", "TRUE"},
        {"stdlib::isless(1/3, 0.5);", "TRUE"},
        {"stdlib::isless(x, 1);", "UNKNOWN"},
        {"stdlib::isless(1);", "Error: Wrong number of arguments [stdlib::isless]"},
        {"stdlib::isnonzero(PI - 3);", "TRUE"},
        {"stdlib::isnonzero(0.0);", "UNKNOWN"},
        {"stdlib::isnonzero(0);", "FALSE"},
        {"stdlib::isnonzero(1/3);", "TRUE"},
        // an imaginary part that is a fraction is not taken for 0
        {"stdlib::isnonzero(I/2), stdlib::isnonzero(-3*I/4), stdlib::isnonzero(1/2 + I/3);",
         "TRUE, TRUE, TRUE"},
        {"stdlib::isnonzero(x);", "UNKNOWN"},
        {"stdlib::isnonzero();", "Error: Wrong number of arguments [stdlib::isnonzero]"},
        {"abs(3 + 4*I);", "5"},
        {"abs(-2.5);", "2.5"},
        {"abs(RD_NINF);", "RD_INF"},
        {"2^(-1), 2.0^(-1), 2^3.0;", "1/2, 0.5, 8.0"},
        {"lambertW(x);", "lambertW(x)"},
        {"lambertW(1.5, 1.0);", "lambertW(1.5, 1.0)"},
    });
}

// What the kernel calls by name in the library: _sortsum answers FAIL, so a
// sum prints with its first non-negative term swapped to the front; a
// domain called as a function makes an element through its "new" slot.
TEST(LangSysLib, LibraryEntriesTheKernelCalls) {
    // The swap exchanges two places and moves nothing else: in -x - y + 2*z the term 2*z trades
    // places with -x, which gives 2*z - y - x and not 2*z - x - y. D::new has to be assigned
    // before D(1, 2) is called; E never gets that slot, so its call ends in the error.
    kxlang::expectAll({
        {"-x + y;", "y - x"},
        {"-x - y + 2*z;", "2*z - y - x"},
        {"D := newDomain(\"D\"): D::new := proc() begin new(D, args()) end_proc:", ""},
        {"e := D(1, 2): domtype(e), extop(e);", "D, 1, 2"},
        {"E := newDomain(\"E\"): E(1);",
         "Error: Domain attribute \"new\" missing [_domainfunccall]"},
    });
}

// The order of the set cases matters. x and y are both 1 when {x, y} collapses to {1}, and they
// are deleted before the last cases, which need x as a plain name. A sequence bound to z is spread
// into the set, and float({1, 1.0}) merges two entries that become equal.
TEST(LangSysLib, IndexSetsTruthAndFloat) {
    kxlang::expectAll({
        {"[a, b, c][-1];", "c"},
        {"[a, b, c][2..3];", "[b, c]"},
        {"[a, b, c][3..2];", "[]"},
        {"[a, b, c][0];", "Error: Invalid index [list]"},
        {"\"abc\"[5];", "Error: Invalid index [string]"},
        {"L[1];", "L[1]"},
        {"T := table(): T[5];", "T[5]"},
        {"(a + b + c)[2];", "b"},
        {"(a + b + c)[1..2];", "a + b"},
        {"x := 1: y := 1: {x, y};", "{1}"},
        {"delete x, y: z := (1, 2): {z};", "{1, 2}"},
        {"[null(), 1];", "[1]"},
        {"bool(1 < 2);", "TRUE"},
        {"bool(PI < 4);", "TRUE"},
        {"bool(q < 1);", "Error: Can't evaluate to boolean [_less]"},
        {"float({1, 1.0});", "{1.0}"},
        {"(sin + cos)(x);", "cos(x) + sin(x)"},
        {"(f@g@h)(x);", "f(g(h(x)))"},
    });
}

// A number is multiplied into a sum only when nothing else is in the product: 2*(x + y) becomes
// 2*x + 2*y, but (x + y)*2*z keeps its sum. Rational powers split off the whole part of the
// exponent, so 2^(3/2) is 2*2^(1/2), and a root is taken only when it comes out exactly: 8^(1/3)
// is 2, while 12^(1/2) stays.
TEST(LangSysLib, ArithmeticOperators) {
    kxlang::expectAll({
        {"_plus(), _mult(), _plus(x);", "0, 1, x"},
        {"_plus(null());", "0"},
        {"op(1 + 2 + x);", "x, 3"},
        {"2*(x + y);", "2*x + 2*y"},
        {"(x + y)*2*z;", "2*z*(x + y)"},
        {"-x*y*(-z);", "x*y*z"},
        {"op(-x*y);", "x, y, -1"},
        {"x^0, x^0.0, 2.0^0, 1^x;", "1, 1.0, 1.0, 1"},
        {"(-1)^x;", "(-1)^x"},
        {"0^2, 0.0^2, 0^x;", "0, 0.0, 0^x"},
        {"0^(-1);", "Error: Division by zero [_power]"},
        {"0^(1 + I);", "Error: Division by zero [_power]"},
        {"(-1)^(1/2), (-1)^(3/2), (-1)^(5/2), (-1)^(1/3);", "I, -I, I, (-1)^(1/3)"},
        {"8^(1/3), (-4)^(1/2), 12^(1/2);", "2, 2*I, 12^(1/2)"},
        {"2^(3/2), 2^(-1/2), (-2)^(1/2);", "2*2^(1/2), 1/2*2^(1/2), I*2^(1/2)"},
        {"2.0^(1/2), 2^(1/2);", "1.414213562, 2^(1/2)"},
        {"(x^2)^3, (x^2)^(1/2), (x^(1/2))^2;", "x^6, (x^2)^(1/2), x"},
        {"op((-x)^3);", "x^3, -1"},
        {"poly(x + 1, [x])^(-2);", "1/poly(x^2 + 2*x + 1, [x])"},
        {"poly(x + 1, [x])^(1/2);", "Error: Integer expected [_power]"},
        {"_negate(1, 2);", "Error: Wrong number of arguments [_negate]"},
        {"_power(1);", "Error: Wrong number of arguments [_power]"},
        {"_power(NIL, 2);", "Error: Illegal operand [_power]"},
    });
}

// Powers of one base add their exponents, so 2^(1/2)*2^(1/3) is 2^(5/6), from 1/2 + 1/3. A sign
// leaves its base only under an integer exponent: (-x)^3*x becomes -x^4, but (-x)^(1/2)*x^(1/2)
// must stay as it is.
TEST(LangSysLib, NormalFormOfSumsAndProducts) {
    kxlang::expectAll({
        {"x + 0, x*1, x*0, x*0.0, 2 + 3;", "x, x, 0, 0.0, 5"},
        {"op(x + x);", "x, 2"},
        {"x - x, 2*x + 3*x;", "0, 5*x"},
        {"x*x, x^y*x^y, x^2*x^(-2);", "x^2, x^(2*y), 1"},
        {"2^(1/2)*2^(1/2), 2^(1/2)*2^(1/3);", "2, 2^(5/6)"},
        {"(-x)^2*x, (-x)^3*x;", "x^3, -x^4"},
        {"(-x)^(1/2)*x^(1/2);", "(-x)^(1/2)*x^(1/2)"},
        {"_plus(null(), x), _mult(null(), x);", "x, x"},
        {"_or(a, not a, b), _and(a, not a);", "TRUE, FALSE"},
        {"{1, 2} union {2, 3};", "{1, 2, 3}"},
    });
}

// A call of an unknown function stays as a diff call while its argument is the variable itself;
// when the argument is an expression, the chain rule applies and D names the slot, as in
// 2*x*D([1], f)(x^2, y). Several variables are taken in turn: x^2*y^3 gives 2*x*y^3 by x and then
// 6*x*y^2 by y.
TEST(LangSysLib, Differentiation) {
    kxlang::expectAll({
        {"diff(f);", "f"},
        {"diff();", "Error: Wrong number of arguments [ in 'diff' ]"},
        {"diff(x^3, x);", "3*x^2"},
        {"diff(x^y, x);", "x^(y - 1)*y"},
        {"diff(0^y, y);", "0"},
        {"diff(f(x), x);", "diff(f(x), x)"},
        {"diff(f(x^2), x);", "2*x*D(f)(x^2)"},
        {"diff(f(x, y), x);", "diff(f(x, y), x)"},
        {"diff(f(x^2, y), x);", "2*x*D([1], f)(x^2, y)"},
        {"diff(D([1], f)(x^2, y), x);", "2*x*D([1, 1], f)(x^2, y)"},
        {"diff(diff(g(x), x), y);", "0"},
        {"diff(diff(g(x, y), x), y);", "diff(g(x, y), x, y)"},
        {"diff(x^2*y^3, x, y);", "6*x*y^2"},
        {"diff(x^2, 2);", "diff(x^2, 2)"},
        {"diff(\"abc\", x);", "0"},
        {"diff([x], x);", "Error: Illegal argument [diff]"},
        {"diff(FAIL, x);", "Error: Evaluation of argument failed [ in 'diff' ]"},
    });
}

// A second argument of float changes the precision for that call only, so DIGITS must read 10
// afterwards, also when the evaluation ends in an error, as 0^(-1) does here. zip stops at the
// shorter list unless a default is given: with 10 the last pair is 3 + 10 = 13.
TEST(LangSysLib, ExpressionTools) {
    kxlang::expectAll({
        {"hold();", ""},
        {"hold(a, b);", "a, b"},
        {"x := 3: hold(x);", "x"},
        {"level(x);", "3"},
        {"eval();", ""},
        {"float(PI, 30) - float(PI, 30), DIGITS;", "0.0, 10"},
        {"traperror(float(hold(_power)(0, -1), 30)), DIGITS;", "1025, 10"},
        {"append([1], 2, 3), append(5);", "[1, 2, 3], 5"},
        {"append(5, 1);", "Error: Illegal argument [append]"},
        {"map([1, 2, 3], i -> if i = 2 then null() else i end_if);", "[1, 3]"},
        {"map({1, 2}, i -> 7);", "{7}"},
        {"split(5, i -> TRUE);", "[5, null(), null()]"},
        {"zip([1, 2, 3], [4, 5], _plus), zip([1, 2, 3], [4, 5], _plus, 10);",
         "[5, 7], [5, 7, 13]"},
        {"null(1);", "Error: Wrong number of arguments [null]"},
        {"bool(not 1 < 2);", "FALSE"},
    });
}

// Wrong results a user met in the shipped session.
TEST(LangSysLib, MendedResults) {
    // The column in the option error is the one just after the word: foo takes columns 15 to 17,
    // so 18 is reported. An empty print still ends its line, which gives the blank line between 0
    // and 1.
    kxlang::expectAll({
        {"abs(1 + I);", "2^(1/2)"},
        {"bool(1 < 2 and 3 < 4), bool(1 < 2 or 4 < 3), bool(2 < 1 or 3 < 2);",
         "TRUE, TRUE, FALSE"},
        {"bool(not (1 < 2 and 3 < 4)), bool(1 < 2 and UNKNOWN);", "FALSE, UNKNOWN"},
        // A return ends its own procedure, not the caller's loop.
        {"q := proc(y) begin return(y); 0 end_proc: "
         "p := proc() local i, r; begin r := null(); for i from 1 to 3 do r := r, q(i) "
         "end_for; r end_proc: p();",
         "1, 2, 3"},
        {"print(0); print(); print(1);", "0\n\n1"},
        {"print(0); print(NoNL); print(1);", "0\n1"},
        {"proc() option foo; begin end_proc;", "Error: Unknown procedure option 'foo' [col 18]"},
        {"option foo;", "Error: Unexpected 'option' [col 1]"},
    });
}

// Sets in sums and products go to DOM_SET's slot of the operator; without
// it they stay illegal operands.
TEST(LangSysLib, SetsOverloadSumsAndProducts) {
    // The slots are added one at a time, so each operator is seen failing before its own slot
    // exists. The set comes first in the slot's arguments whichever side it was typed on. A zero
    // is dropped before the slot is asked, or {1} + 0 would give a list, and negation does not
    // fall back on the _mult slot.
    kxlang::expectAll({
        {"x + {1, 2};", "Error: Illegal operand [_plus]"},
        {"DOM_SET::_plus := (s, t) -> [s, t]:", ""},
        {"x + {1, 2}, {1, 2} + x;", "[{1, 2}, x], [{1, 2}, x]"},
        {"{1} + {2};", "[{1}, {2}]"},
        {"{1} + 0;", "{1}"},
        {"x*{1};", "Error: Illegal operand [_mult]"},
        {"DOM_SET::_mult := (s, t) -> \"product\": x*{1};", "\"product\""},
        {"-{1};", "Error: Illegal operand [_negate]"},
        {"_equal::_plus := (e, t) -> \"equation\": (a = b) + 1;", "\"equation\""},
    });
}

// Seeded random sums of signed terms: a power of a sum expands to the same
// polynomial as a product of the sum with its terms reordered, and as the
// power computed by poly.
TEST(LangSysLib, ExpandAgreesWithProductsAndPolynomials) {
    // The fixed seed makes a failing input come back on the next run. The generator's numbers are
    // laid down by the C++ standard, but the way std::shuffle uses them is not, so another
    // standard library may build other sums.
    std::mt19937 rng(20261214);
    const char* const vars[] = {"a", "b", "x", "y", "z"};
    // Gives a number from 0 to n - 1; n must be positive.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<kxlang::Case> cases;
    for (int round = 0; round < 24; ++round) {
        const int count = 2 + pick(4);
        std::vector<std::string> terms;
        for (int t = 0; t < count; ++t) {
            // Coefficients are 1 to 3 and carry no sign; the sign is kept apart in signs, so that
            // the sum can be written with " - " instead of a negative factor.
            const int c = 1 + pick(3);
            std::string term = std::to_string(c);
            // Every term but the last has a variable, and the last has one half of the time, so a
            // sum holds at most one constant. Names may repeat, so like terms can merge or even
            // cancel.
            if (t + 1 < count || pick(2)) term += std::string("*") + vars[pick(5)];
            terms.push_back(term);
        }
        // Both vectors must have the same length. A positive first term gets no sign: {"2*a",
        // "1*x"} with signs {1, -1} gives "(2*a - 1*x)". The parentheses are needed because the
        // callers append "^k" or "*" to the text.
        auto sum = [&](const std::vector<std::string>& ts, const std::vector<int>& signs) {
            std::string s;
            for (size_t i = 0; i < ts.size(); ++i)
                s += (signs[i] < 0 ? " - " : (i ? " + " : "")) + ts[i];
            return "(" + s + ")";
        };
        std::vector<int> signs;
        // About one term in three is negative.
        for (int t = 0; t < count; ++t) signs.push_back(pick(3) == 0 ? -1 : 1);
        // The indices are shuffled, not the terms, so that each term keeps its own sign in the
        // reordered sum.
        std::vector<size_t> order(terms.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<std::string> shuffled;
        std::vector<int> shuffledSigns;
        for (size_t i : order) {
            shuffled.push_back(terms[i]);
            shuffledSigns.push_back(signs[i]);
        }
        const std::string p = sum(terms, signs);
        const std::string q = sum(shuffled, shuffledSigns);
        // The exponent is 2 to 4. The product below therefore has at least the first power of p,
        // and a sum whose terms all cancel never leads to 0^0.
        const int k = 2 + pick(3);
        const std::string power = p + "^" + std::to_string(k);
        // For k = 3 this compares p^3 with q*p^2. Since q is p in another order, the difference
        // must cancel completely, and a wrong sign or a lost term leaves a remainder.
        cases.push_back({"expand(" + power + ") - expand(" + q + "*" + p + "^" +
                             std::to_string(k - 1) + ");",
                         "0"});
        // The variable list has to name everything in vars, or a term would not be read as a
        // polynomial in these variables. expr turns the result back into an expression, so that it
        // can be subtracted.
        cases.push_back({"expand(" + power + ") - expr(poly(" + q + ", [a, b, x, y, z])^" +
                             std::to_string(k) + ");",
                         "0"});
    }
    // Fixed sums with negative terms, tried whatever the random rounds produce.
    cases.push_back({"expand((a + b - c + d)^2) - expand((a + b - c + d)*(d - c + b + a));", "0"});
    cases.push_back({"expand((x + y - z - 1)^2) - expr(poly(x + y - z - 1, [x, y, z])^2);", "0"});
    cases.push_back({"expand((2*x + y - z - 1)^3) - expr(poly(2*x + y - z - 1, [x, y, z])^3);",
                     "0"});
    // The sum is stored as b - c and the sign goes to the numeric factor at the end, because a*(c
    // - b) equals -1*a*(b - c).
    cases.push_back({"op(a*(c - b));", "a, b - c, -1"});
    kxlang::expectAll(cases);
}

// ---------------------------------------------------------------------------
// Typeset content
// ---------------------------------------------------------------------------

std::string fixture(const char* name) {
    // The path goes one folder up from KALIX_LIB and from there into tests/fixtures, so the two
    // folders must keep their places relative to each other.
    return std::string(KALIX_LIB) + "/../tests/fixtures/" + name;
}

// Shows a content tree compactly: template[attributes](operands).
const char* const kShow =
    "show := proc(c) local r, i; begin "
    "if domtype(c) = Content then r := extop(c, 1); "
    "if extop(c, 2) <> \"\" then r := r . \"[\" . extop(c, 2) . \"]\" end_if; "
    "r := r . \"(\"; for i from 4 to extnops(c) do "
    "if i > 4 then r := r . \", \" end_if; r := r . show(extop(c, i)) end_for; r . \")\" "
    "elif domtype(c) = MathContent then \"MathContent(\" . show(extop(c, 1)) . \")\" "
    "else expr2text(c) end_if end_proc:";

// The content of a value, shown.
std::string mc(const std::string& value) {
    // The value is pasted in as source text and is evaluated on the way to MathContent; a case
    // that needs an unevaluated form brings its own hold. The session must have run kShow first.
    // show reads the template name from slot 1, the attribute text from slot 2 and the operands
    // from slot 4 on.
    return "print(Unquoted, show(MathContent(" + value + "))):";
}

// value is an expression as typed; content is what show prints for it, without the enclosing
// MathContent( ).
struct ContentCase {
    std::string value;
    std::string content;
};

// Two tests read this table: one compares the trees, the other collects the template names from
// the expected texts. A case that brings in a new template therefore needs its name in
// mathcontent_names.txt as well.
const std::vector<ContentCase>& contentCases() {
    static const std::vector<ContentCase> cases = {
        {"x", "x"},
        {"alpha + Gamma", "plus[Signs=\"++\"](`&alpha;`, `&Gamma;`)"},
        {"12", "12"},
        {"-3", "negate(3)"},
        {"3/4", "divide(3, 4)"},
        {"-3/4", "negate(divide(3, 4))"},
        {"2.5", "2.5"},
        {"-2.5", "negate(2.5)"},
        // The imaginary unit and the truth values become identifiers named
        // like keywords, which print in backquotes.
        {"2 - 3*I", "plus[Signs=\"+-\"](2, times(3, `I`))"},
        {"-I", "negate(`I`)"},
        {"\"text\"", "\"text\""},
        {"\"a&alpha;b\"", "\"a&amp;alpha;b\""},
        {"`x&y` + alpha", "plus[Signs=\"++\"](`x&amp;y`, `&alpha;`)"},
        {"x - 2*y + 3", "plus[Signs=\"+-+\"](x, times(2, y), 3)"},
        {"-x + y", "plus[Signs=\"+-\"](y, x)"},
        {"-x*y", "negate(times(x, y))"},
        {"a/b^2", "divide(a, power(b, 2))"},
        {"2*a/(3*b)", "divide(times(2, a), times(3, b))"},
        {"x^2/2 + sin(y)", "plus[Signs=\"++\"](apply(sin, y), divide(power(x, 2), 2))"},
        {"sqrt(x)", "sqrt(x)"},
        {"x^(1/2)", "sqrt(x)"},
        {"x^(-1/2)", "divide(1, sqrt(x))"},
        {"sum(1/k^2, k = 1..n)", "sum(divide(1, power(k, 2)), k, 1, n)"},
        {"int(f(x), x = 0..1)", "int(apply(f, x), x, 0, 1)"},
        {"x^(1/3)", "power(x, divide(1, 3))"},
        {"f(x, y)", "apply(f, x, y)"},
        {"x[i, j]", "subscript(x, seq(i, j))"},
        {"hold(a, b)", "seq(a, b)"},
        {"hold(_exprseq)()", "seq()"},
        {"hold(f)()", "apply(f)"},
        {"[1, alpha]", "list(1, `&alpha;`)"},
        {"{1}", "set(1)"},
        {"a = b", "eq(a, b)"},
        {"a <> b", "neq(a, b)"},
        {"a < b", "lt(a, b)"},
        {"a <= b", "leq(a, b)"},
        {"a and not b or c", "or(c, and(a, not(b)))"},
        {"1 ... 2", "interval(1.0, 2.0)"},
        {"(1 ... 2) union (3 ... 4)", "union(interval(1.0, 2.0), interval(3.0, 4.0))"},
        {"table(a = 1)", "apply(table, eq(a, 1))"},
        {"array(1..2, 1..2, [[1, 2], [3, 4]])", "matrix[Rows=\"2\",Cols=\"2\"](1, 2, 3, 4)"},
        {"array(1..3, [7, 8, 9])", "matrix[Rows=\"1\",Cols=\"3\"](7, 8, 9)"},
        // entries without a value show as in the text output
        {"array(1..2, 0..1, [[5, NIL], [NIL, 6]])",
         "matrix[Rows=\"2\",Cols=\"2\"](5, subscript(`?`, seq(1, 1)), subscript(`?`, seq(2, 0)), 6)"},
        {"array(1..2, [NIL, y])", "matrix[Rows=\"1\",Cols=\"2\"](subscript(`?`, 1), y)"},
        {"a*b^(-1)*w^(-1/2)", "divide(a, times(b, sqrt(w)))"},
        {"TRUE", "`TRUE`"},
    };
    // The table is static, so the reference stays valid after the return.
    return cases;
}

// kShow must be the first entry, since every later one calls show.
TEST(LangMathContent, ValuesAsContentTrees) {
    std::vector<kxlang::Case> table = {{kShow, ""}};
    for (const ContentCase& c : contentCases())
        table.push_back({mc(c.value), "MathContent(" + c.content + ")"});
    kxlang::expectAll(table);
}

// The template names the cases use are exactly those listed for the
// notebook's template file, so every name written has a template there.
TEST(LangMathContent, TemplateNamesMatchTheSharedList) {
    std::ifstream in(fixture("mathcontent_names.txt"));
    // Stops here when the list is absent; otherwise every used name would be reported as a
    // difference.
    ASSERT_TRUE(in) << "missing mathcontent_names.txt";
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) listed.insert(line);

    std::set<std::string> used;
    for (const ContentCase& c : contentCases()) {
        const std::string& t = c.content;
        // The quoted text is the whole tree, and letters before a bracket inside it would be
        // mistaken for a template name.
        if (t[0] == '"') continue;  // a text
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '(' && t[i] != '[') continue;
            // Walks back from the bracket over the letters before it. In plus[Signs="+-"](2, ...)
            // the "[" at index 4 gives "plus"; the "(" after "]" has no letter before it, so b
            // stays at i and nothing is added. A word right after "&" is part of an entity, not a
            // template.
            size_t b = i;
            while (b > 0 && std::isalpha(static_cast<unsigned char>(t[b - 1]))) --b;
            if (b < i && (b == 0 || t[b - 1] != '&')) used.insert(t.substr(b, i - b));
        }
    }
    used.erase("Rows");  // attribute text, not a template
    // Equality works both ways: a name listed but used by no case fails just like one used but not
    // listed.
    EXPECT_EQ(used, listed);
}

// Long values keep every operand in order. The contents are gathered in
// one pass; appending them one at a time took time quadratic in the length.
TEST(LangMathContent, LongValuesKeepEveryOperand) {
    // Shows the template name, the number of operands and the first and last of them. The 3 is
    // taken off for the slots before the first operand.
    const std::string parts =
        "print(Unquoted, expr2text([extop(c, 1), extnops(c) - 3, extop(c, 4), "
        "extop(c, extnops(c))])):";
    // The counts follow from the trees. A call or table has its own name as first operand, so 3000
    // arguments make 3001. The attribute text of the sum is Signs="" with 3000 signs in it, 8 +
    // 3000 = 3008 characters. The matrix has 40*50 entries and ends in 40*50 = 2000. The elements
    // of the set are compared as a set, so their order does not matter.
    kxlang::expectAll({
        {"c := extop(MathContent([i $ i = 1..3000]), 1):" + parts, "[\"list\", 3000, 1, 3000]"},
        {"c := extop(MathContent({i $ i = 1..3000}), 1):"
         "print(Unquoted, expr2text([extop(c, 1), bool({extop(c, i) $ i = 4..extnops(c)} = {i $ i = 1..3000})])):",
         "[\"set\", TRUE]"},
        {"c := extop(MathContent(hold(f)(i $ i = 1..3000)), 1):" + parts,
         "[\"apply\", 3001, f, 3000]"},
        {"c := extop(MathContent(_plus(x.i $ i = 1..3000)), 1):"
         "print(Unquoted, expr2text([extop(c, 1), extnops(c) - 3, length(extop(c, 2))])):",
         "[\"plus\", 3000, 3008]"},
        {"c := extop(MathContent(table(i = -i $ i = 1..1000)), 1):"
         "print(Unquoted, expr2text([extop(c, 1), extnops(c) - 3, extop(c, 4)])):",
         "[\"apply\", 1001, table]"},
        {"c := extop(MathContent(_mult(x.i^(-1) $ i = 1..1000)*y), 1):"
         "print(Unquoted, expr2text([extop(c, 1), extop(c, 4), extnops(extop(c, 5)) - 3])):",
         "[\"divide\", y, 1000]"},
        {"c := extop(MathContent(array(1..40, 1..50, [[i*j $ j = 1..50] $ i = 1..40])), 1):" + parts,
         "[\"matrix\", 2000, 1, 2000]"},
    });
}

// 1028 is the error number trapped for each of these values. The last case has a formula and gives
// 0, which shows that the number comes from the value and not from the way the call is made.
TEST(LangMathContent, ValuesWithoutFormulaFallBackToText) {
    kxlang::expectAll({
        {"E := newDomain(\"E\"): traperror(MathContent(new(E, 1)));", "1028"},
        {"traperror(MathContent(a..b));", "1028"},
        {"traperror(MathContent(proc(x) begin x end_proc));", "1028"},
        {"traperror(MathContent(x -> x^2));", "1028"},
        {"traperror(MathContent(poly(x^2, [x])));", "1028"},
        {"traperror(MathContent(x + 1));", "0"},
    });
}

// The typeset road of a result: with "_con" as the result format the kernel
// computes MathContent(hold(x)) and sends it (the terminal client drops the
// mcode); a value without a formula is printed as text instead.
TEST(LangMathContent, ResultsTakeTheTypesetRoad) {
    // show is defined before the output format is switched. The sum prints nothing as text because
    // it goes out as content. _lastContentOutput is read after new(E, 1) and still holds the sum,
    // so a value that falls back to text does not replace it.
    kxlang::expectAll({
        {kShow, ""},
        {"outputFormat(\"_res\", \"_con\");", ""},
        {"x^2/2 + sin(y);", ""},
        {"E := newDomain(\"E\"): new(E, 1);", "new(E, 1)"},
        {"print(Unquoted, show(_lastContentOutput)):",
         "MathContent(plus[Signs=\"++\"](apply(sin, y), divide(power(x, 2), 2)))"},
    });
}

// A value without a formula, or a file that cannot be written, leaves the
// old file as it was and no other file behind.
TEST(LangMathContent, AFailedWriteLeavesTheOldFile) {
    kxlang::TempDir dir;
    const std::string out = dir.file("old.mcode");
    {
        // The inner block closes the stream, so the old text is on disk before the session starts.
        std::ofstream o(out, std::ios::binary);
        o << "old";
    }
    // This file is never created here, so a failed write to it must not leave even an empty one.
    const std::string fresh = dir.file("fresh.mcode");
    // In the second case the part without a formula is a range inside an equation inside a call,
    // so a failure deep in the value must spare the file too. The last case fails on the missing
    // folder instead and has its own number, 1007.
    kxlang::expectAll({
        {"traperror(stdlib::writeContent(\"" + out + "\", hold(_union(y, z))));", "1028"},
        {"traperror(stdlib::writeContent(\"" + out + "\", hold(f(t, i = 1..1 + 2*I))));", "1028"},
        {"traperror(stdlib::writeContent(\"" + fresh + "\", hold(_union(y, z))));", "1028"},
        {"traperror(stdlib::writeContent(\"" + dir.path() + "/no/such.mcode\", 1));", "1007"},
    });
    std::ifstream in(out, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // The listing must be exactly the old file, which rules out both fresh.mcode and any helper
    // file under whatever name. With a single entry the unspecified order of directory_iterator
    // does not matter.
    EXPECT_EQ(names, std::vector<std::string>{"old.mcode"});
}

// A name that leaves no room for a file beside it is written in place.
TEST(LangMathContent, ALongNameIsWrittenInPlace) {
    kxlang::TempDir dir;
    // Linux file systems commonly allow 255 bytes for a name, so 250 fits by itself but leaves
    // only five for a suffix.
    const std::string name(250, 'c');
    const std::string out = dir.file(name.c_str());
    kxlang::expectAll({{"stdlib::writeContent(\"" + out + "\", x + 1);", ""}});
    // Checks only that more than a few bytes arrived, not what they are; the golden test below
    // compares the content.
    EXPECT_GT(std::filesystem::file_size(out), 12u);
}

// The mcode of MathContent(hold(x^2/2 + sin(y))), as the notebook reads it.
TEST(LangMathContent, GoldenMcodeOfASum) {
    kxlang::TempDir dir;
    const std::string out = dir.file("sum.mcode");
    // hold keeps the sum from being evaluated before writeContent gets it.
    kxlang::expectAll({
        {"stdlib::writeContent(\"" + out + "\", hold(x^2/2 + sin(y)));", ""},
    });
    std::ifstream got(out, std::ios::binary);
    ASSERT_TRUE(got);
    const std::string bytes((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
    std::ostringstream hex;
    static const char digits[] = "0123456789abcdef";
    // The bytes must be unsigned: as a signed char, 0x8a would be negative and index before the
    // start of digits. Here it gives 8 and 10, written "8a".
    for (unsigned char b : bytes) hex << digits[b >> 4] << digits[b & 15];

    std::ifstream want(fixture("mathcontent_sum.hex"));
    ASSERT_TRUE(want) << "missing mathcontent_sum.hex";
    std::string expected;
    // The fixture may be broken into lines anywhere, as they are joined again; its digits must be
    // lower case and without spaces to match.
    for (std::string line; std::getline(want, line);) expected += line;
    EXPECT_EQ(hex.str(), expected);
}

}  // namespace
