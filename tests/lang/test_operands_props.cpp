// Seeded random values taken apart and put together again: subsop with the
// operand already there, op by ranges and paths, nops, rebuilding from the
// operator, map with id, and select against split. Each failure is collected
// with the value's number and the value itself, so the message shows it.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Builds random values as source text for the kernel to parse. All choices draw from the one
// generator gen_, so adding, removing or reordering a draw changes every later value of that seed.
class ValueGen {
public:
    explicit ValueGen(unsigned seed) : gen_(seed) {}

    // The depth falls by one at each recursive call and 0 allows only atoms, so the recursion
    // ends; value(3) nests at most three constructors around an atom.
    std::string value(int depth) {
        static const char* const atoms[] = {
            "a",  "b",     "c",     "x",    "y",     "0",     "1",   "-2", "7",
            "2/3", "-5/7", "1+2*I", "3-I/2", "10^25", "\"s\"", "TRUE", "NIL", "1.5"};
        // Above depth 0 a quarter of the draws stop early with an atom, which mixes shallow and
        // deep operands. The size is computed from the table, so the index stays in range when
        // atoms are added.
        if (depth == 0 || pick(4) == 0) return atoms[pick(sizeof atoms / sizeof atoms[0])];
        // k runs from 0 to 4; zero is wanted, since it yields empty calls, lists, sets and tables.
        const int k = pick(5);
        std::vector<std::string> ch;
        // The children are drawn before the form is chosen, so forms that take other operands,
        // such as powers and equations, leave them unused.
        for (int i = 0; i < k; ++i) ch.push_back(value(depth - 1));
        switch (pick(11)) {
        case 0: return "f(" + join(ch, "") + ")";
        case 1: return "[" + join(ch, "") + "]";
        case 2: return "{" + join(ch, "") + "}";
        // An empty sum cannot be written, so k = 0 falls back to a call without operands. The
        // parentheses keep a child such as -2 a separate term: (a)+(-2).
        case 3: return k ? "(" + join(ch, "+", true) + ")" : "g()";
        case 4: return k ? "(" + join(ch, "*", true) + ")" : "g()";
        case 5: return "(" + value(depth - 1) + ")^" + (pick(2) ? "2" : "x");
        // The outer parentheses keep the equation one value when it stands inside a call or on the
        // right of a table entry.
        case 6: return "((" + value(depth - 1) + ") = (" + value(depth - 1) + "))";
        case 7: {
            std::string t = "table(";
            // The keys are 1 to k, so equal children still make distinct entries: a, a gives
            // 1=a,2=a.
            for (int i = 0; i < k; ++i) t += (i ? "," : "") + std::to_string(i + 1) + "=" + ch[i];
            return t + ")";
        }
        case 8:
            // The upper bound is the number of children, so the entry list always fits; k = 0
            // would ask for the range 1..0.
            return k ? "array(1.." + std::to_string(k) + ", [" + join(ch, "") + "])" : "h()";
        case 9: return k ? "z[" + join(ch, "") + "]" : "z";
        default: return "hold(g)(" + join(ch, "") + ")";
        }
    }

private:
    // The distribution includes both ends, hence n - 1. n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

    static std::string join(const std::vector<std::string>& v, const char* sep,
                            bool paren = false) {
        std::string s;
        for (size_t i = 0; i < v.size(); ++i) {
            // An empty separator stands for a comma; it is written before each item except the
            // first.
            if (i) s += *sep ? sep : ",";
            s += paren ? "(" + v[i] + ")" : v[i];
        }
        return s;
    }

    std::mt19937 gen_;
};

// The checkers append [number, value, what, detail] to bad. The kernel
// echoes long input lines in pieces, so each statement stays short.
const char* const kCheckers[] = {
    "no := proc() begin bad := append(bad, [args()]) end_proc:",
    "skip := {DOM_SET, DOM_TABLE, DOM_RAT, DOM_COMPLEX, DOM_ARRAY}:",
    "chk1 := proc(e, n) local i, s; begin "
    "if domtype(e) <> DOM_ARRAY and nops(e) <> nops([op(e)]) then no(n, e, \"nops\") end_if; "
    "for i from 0 to nops(e) do if [op(e, i)] <> [FAIL] and not contains({DOM_SET, DOM_TABLE}, domtype(e)) then "
    "if traperror((s := subsop(e, i = op(e, i)))) <> 0 then no(n, e, \"subsop error\", i) "
    "elif s <> e then no(n, e, \"subsop\", i, s) end_if end_if end_for end_proc:",
    "chk2 := proc(e, n, i) local j, s; begin "
    "for j from 0 to nops(op(e, i)) do if [op(e, [i, j])] <> [FAIL] and nops([op(e, [i, j])]) = 1 then "
    "if traperror((s := subsop(e, [i, j] = op(e, [i, j])))) <> 0 then no(n, e, \"path error\", [i, j]) "
    "elif s <> e then no(n, e, \"path\", [i, j], s) end_if end_if end_for end_proc:",
    "chk3 := proc(e, n) local i, j, p; begin for i from 1 to nops(e) do for j from i to nops(e) do "
    "if [op(e, i..j)] <> [op(e, p) $ p = i..j] then no(n, e, \"range\", i..j) end_if end_for end_for; "
    "if domtype(e) = DOM_EXPR and op(e, 0)(op(e)) <> e then no(n, e, \"rebuild\") end_if; "
    "if traperror((p := map(e, id))) <> 0 then no(n, e, \"map error\") elif p <> e then no(n, e, \"map\", p) end_if end_proc:",
    "chk4 := proc(e, n) local p, sp; begin p := y -> bool(sysorder(y, c)); "
    "if traperror((sp := split(e, p))) <> 0 then no(n, e, \"split error\") "
    "elif sp[1] <> select(e, p) or sp[2] <> select(e, y -> not p(y)) then no(n, e, \"split\", sp) "
    "elif domtype(e) = DOM_LIST and nops(sp[1]) + nops(sp[2]) <> nops(e) then no(n, e, \"count\") end_if end_proc:",
    "inner := (e, i) -> not contains(skip, domtype(e)) and not contains(skip, domtype(op(e, i))):",
    "splits := e -> domtype(e) <> DOM_ARRAY and (domtype(e) <> DOM_EXPR or contains({\"f\", \"g\", \"_plus\", \"_mult\", \"_index\"}, expr2text(op(e, 0)))):",
    "chk := proc(e, n) local i; begin chk1(e, n); chk3(e, n); if splits(e) then chk4(e, n) end_if; "
    "for i from 1 to nops(e) do if inner(e, i) then chk2(e, n, i) end_if end_for end_proc:",
};

// Each seed gets its own generator, its own run and a new list bad, so a failure names the seed to
// repeat.
TEST(LangOperandsProps, RandomValuesTakenApartAndRebuilt) {
    for (unsigned seed : {25u, 2025u, 90125u}) {
        ValueGen gen(seed);
        // The checkers go first because the statements that follow call chk.
        std::vector<std::string> statements(std::begin(kCheckers), std::end(kCheckers));
        statements.push_back("bad := []:");
        for (int n = 0; n < 300; ++n) {
            std::string v = gen.value(3);
            while (v.size() > 300) v = gen.value(3);
            // A text the kernel cannot evaluate, such as a division by zero, raises an error that
            // traperror catches, and the value is skipped rather than reported.
            statements.push_back("if traperror((v := " + v + ")) = 0 then chk(v, " +
                                 std::to_string(n) + ") end_if:");
        }
        // The semicolon makes this statement show its result, unlike the colons before it, and it
        // must stay last because out.back() is what gets compared.
        statements.push_back("bad;");
        const std::vector<std::string> out = kxlang::run(statements);
        // One output per statement is required before the last one can be taken as the answer to
        // bad.
        ASSERT_EQ(out.size(), statements.size());
        EXPECT_EQ(out.back(), "[]") << "seed " << seed;
    }
}

// Replacements inside sets, tables, arrays, polynomials and intervals, by
// NULL and by sequences, where the general identity does not reach.
TEST(LangOperandsProps, ReplacementsInsideContainers) {
    // A sequence is spliced in, and a set then merges duplicates: {a, b} with 1 = (b, c) becomes
    // {b, c}. A replacement that would break the container gives FAIL: six array entries fit 1..6
    // but not 1..5, and hull(1, 2) cannot start at 3. Positions from -2^31 to 2^31 - 1 may give
    // FAIL, but 2^31 raises an error. An identifier is its own operand, so a path of 1000 ones
    // still reaches x.
    kxlang::expectAll({
        {"subsop({f(a)}, [1, 1] = (x, y)), subsop({f(a)}, [1] = null());", "{f(x, y)}, {}"},
        {"subsop({a, b}, 1 = (b, c)), subsop({f(a)}, [0, 1] = x);", "{b, c}, FAIL"},
        {"subsop(table(a = 1), [1, 2] = x), subsop(table(a = 1), [1, 3] = x);",
         "table(a=x), FAIL"},
        {"subsop(table(a = [1]), [1, 2, 1] = x), subsop(table(), 1 = (a = 1));",
         "table(a=[x]), FAIL"},
        {"subsop([[a, b]], [1, 1] = null()), subsop([[a, b]], [1, 2] = (x, y));",
         "[[b]], [[a, x, y]]"},
        {"subsop([f(x), g(y)], [1, 1] = null(), [2, 1] = null());", "[f(), g()]"},
        {"subsop(array(1..2), [1, 1] = x), subsop(array(1..2), [1, 0] = x);",
         "array(1..2, (1) = x), FAIL"},
        {"subsop(array(1..2, 1..3, [[1, 2, 3], [4, 5, 6]]), 0 = (1, 1..6))[6];", "6"},
        {"subsop(array(1..2, 1..3), 0 = (1, 1..5));", "FAIL"},
        {"subsop(poly(x^2 + 1, [x]), [1, 1] = x^3), subsop(poly(x, [x]), [4, 1] = x);",
         "poly(x^3 + 1, [x]), FAIL"},
        {"subsop(hull(1, 2), 1 = 1/2), subsop(hull(1, 2), 1 = 3), subsop(hull(1, 2), [1, 1] = 0);",
         "0.5 ... 2.0, FAIL, FAIL"},
        {"w := hull(1, 2) + I*hull(3, 4): subsop(w, [2, 2] = 10), subsop(w, [2, 1] = 10);",
         "(1.0 ... 2.0) + (3.0 ... 10.0)*I, FAIL"},
        {"subsop(1 + 2*I, 1 = null()), subsop(1 + 2*I, [1, 1] = 3);", "2*I, FAIL"},
        {"subsop(x, [1 $ i = 1..1000] = y), subsop(f(g(a)), [1, x] = y);", "y, FAIL"},
        {"subsop(x, [1 $ i = 1..100000] = y);", "Error: Recursive definition [See ?MAXLEVEL]"},
        {"subsop(f(a, b), 2^31 - 1 = x), subsop(f(a, b), -2^31 = x);", "FAIL, FAIL"},
        {"subsop(f(a, b), 2^31 = x);", "Error: Specified operand doesn't exist [subsop]"},
        {"subsop(f(a), 1..2 = x);", "Error: Specified operand doesn't exist [subsop]"},
    });
}

}  // namespace
