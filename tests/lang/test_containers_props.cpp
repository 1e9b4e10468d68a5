// Seeded random lists, sets, tables and arrays checked in the real kalix
// against identities and plain models: sort gives an ordered permutation,
// set operations agree with membership, tables with a list of pairs.
// Each failure is collected with the case's number and input, so the
// message shows it.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

class Gen {
public:
    explicit Gen(unsigned seed) : gen_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

    template <size_t N>
    std::string from(const char* const (&pool)[N]) {
        return pool[pick(static_cast<int>(N))];
    }

private:
    std::mt19937 gen_;
};

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
}

// Runs the statements and expects the last one, bad, to print [].
void expectNoBad(std::vector<std::string> statements, const std::string& what) {
    statements.push_back("bad;");
    const std::vector<std::string> out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i + 1 < out.size(); ++i)
        EXPECT_EQ(out[i].find("Error"), std::string::npos) << statements[i] << "\n" << out[i];
    EXPECT_EQ(out.back(), "[]") << what;
}

const char* const kNo = "no := proc() begin bad := append(bad, [args()]) end_proc:";

// ----- sort ---------------------------------------------------------------------
const char* const kNumbers[] = {"0",    "1",   "-1",    "2",   "-3",    "7",     "1/2",
                                "-5/3", "2/4", "1.5",   "-0.25", "1.0", "2.0",   "10^20",
                                "-10^20", "3.0e5", "0.0", "1e-3", "1/3"};
const char* const kStrings[] = {"\"a\"", "\"b\"", "\"B\"", "\"\"", "\"ab\"", "\"aa\"", "\"Z\"",
                                "\"a b\""};
const char* const kOthers[] = {"x",    "y",     "a",   "f(x)", "x+1", "2*x", "x^2", "[1]",
                               "{1}", "TRUE", "FALSE", "NIL", "I",   "1+I", "PI"};

// le(a, b, k) is the order sort must give for a list of kind k: numbers,
// strings, lists led by numbers, anything else. Strings are checked
// against the exchange sort of two elements.
const char* const kSortCheckers[] = {
    "same := (x, y) -> sysorder(x, y) and sysorder(y, x):",
    "cnt := (l, x) -> nops(select(l, y -> same(x, y))):",
    "isreal := x -> contains({DOM_INT, DOM_RAT, DOM_FLOAT}, domtype(x)):",
    "numle := (a, b) -> if bool(a < b) then TRUE elif bool(b < a) then FALSE "
    "else sysorder(a, b) end_if:",
    "kind := proc(l) local e, k1, k2, k3; begin k1 := TRUE; k2 := TRUE; k3 := TRUE; "
    "for e in l do if not isreal(e) then k1 := FALSE end_if; "
    "if domtype(e) <> DOM_STRING then k2 := FALSE end_if; "
    "if domtype(e) <> DOM_LIST or nops(e) = 0 then k3 := FALSE "
    "elif not isreal(e[1]) then k3 := FALSE end_if end_for; "
    "if k1 then 1 elif k2 then 2 elif k3 then 3 else 4 end_if end_proc:",
    "le := proc(a, b, k) begin case k of 1 do return(numle(a, b)) "
    "of 2 do return(bool(sort([b, a]) = [a, b])) "
    "of 3 do if bool(a[1] < b[1]) then return(TRUE) elif bool(b[1] < a[1]) then return(FALSE) "
    "else return(sysorder(a, b)) end_if otherwise return(sysorder(a, b)) end_case end_proc:",
    "perm := proc(l, s, n, w) local i; begin if nops(s) <> nops(l) then no(n, l, w, \"length\", s) "
    "else for i from 1 to nops(l) do if cnt(l, l[i]) <> cnt(s, l[i]) then "
    "no(n, l, w, \"perm\", s); return() end_if end_for end_if end_proc:",
    "ordered := proc(s, f, n, l, w) local i; begin for i from 1 to nops(s) - 1 do "
    "if not f(s[i], s[i + 1]) then no(n, l, w, i, s); break end_if end_for end_proc:",
    // The orders are total, so the input order does not matter.
    "chk1 := proc(l, n) local s, k; begin s := sort(l); perm(l, s, n, \"plain\"); k := kind(l); "
    "ordered(s, (u, v) -> le(u, v, k), n, l, \"order\"); "
    "if sort([l[-i] $ i = 1..nops(l)]) <> s then no(n, l, \"reversed\", s) end_if end_proc:",
    "chk2 := proc(l, n, f, g, w) local t; begin t := sort(l, f); perm(l, t, n, w); "
    "ordered(t, g, n, l, w . \" order\") end_proc:",
    "chk := proc(l, n) begin chk1(l, n); "
    "chk2(l, n, (u, v) -> not sysorder(v, u), sysorder, \"user\"); "
    "chk2(l, n, sysorder, sysorder, \"sysorder\"); "
    "chk2(l, n, (u, v) -> sysorder(v, u), (u, v) -> sysorder(v, u), \"desc\"); "
    "if kind(l) = 1 then chk2(l, n, (u, v) -> u < v, (u, v) -> bool(u <= v), \"num\") end_if "
    "end_proc:",
};

TEST(LangContainersProps, SortGivesOrderedPermutation) {
    for (unsigned seed : {7u, 1977u, 31337u}) {
        Gen g(seed);
        std::vector<std::string> st{kNo};
        st.insert(st.end(), std::begin(kSortCheckers), std::end(kSortCheckers));
        st.push_back("bad := []:");
        static const int sizes[] = {0, 1, 2, 3, 5, 6, 7, 8, 12, 20, 40};
        for (int n = 0; n < 120; ++n) {
            const int k = sizes[g.pick(11)];
            const int kind = g.pick(6);
            std::vector<std::string> e;
            for (int i = 0; i < k; ++i) {
                switch (kind) {
                case 0: e.push_back(g.from(kNumbers)); break;
                case 1: e.push_back(g.from(kStrings)); break;
                case 2: e.push_back("[" + g.from(kNumbers) + ", " + g.from(kOthers) + "]"); break;
                case 3: e.push_back(g.from(kOthers)); break;
                case 4: {
                    const int c = g.pick(3);
                    e.push_back(c == 0 ? g.from(kNumbers) : c == 1 ? g.from(kStrings) : g.from(kOthers));
                    break;
                }
                default: e.push_back(g.pick(4) ? "1" : "1.0"); break;  // many equal
                }
            }
            // The kernel echoes long input lines in pieces: statements stay short.
            const std::string list = "[" + join(e) + "]";
            if (list.size() > 400) continue;
            st.push_back("chk(" + list + ", " + std::to_string(n) + "):");
        }
        expectNoBad(st, "seed " + std::to_string(seed));
    }
}

// An order that answers TRUE for equal elements (sysorder, u <= v, or
// always TRUE) takes n log n comparisons, not n^2, and still sorts.
TEST(LangContainersProps, SortWithNonStrictOrderStaysNLogN) {
    kxlang::expectAll({
        {"c := 0: s := sort([1 $ i = 1..2000], (u, v) -> (c := c + 1; sysorder(u, v))): "
         "bool(c < 100*2000), bool(s = [1 $ i = 1..2000]);",
         "TRUE, TRUE"},
        {"c := 0: s := sort([i mod 3 $ i = 1..2000], (u, v) -> (c := c + 1; bool(u <= v))): "
         "bool(c < 100*2000), bool(s = [0 $ i = 1..666, 1 $ i = 1..667, 2 $ i = 1..667]);",
         "TRUE, TRUE"},
        {"c := 0: s := sort([i $ i = 1..2000], (u, v) -> (c := c + 1; TRUE)): "
         "bool(c < 100*2000), bool({op(s)} = {i $ i = 1..2000});",
         "TRUE, TRUE"},
        {"c := 0: s := sort([2001 - i $ i = 1..2000], (u, v) -> (c := c + 1; bool(u <= v))): "
         "bool(c < 100*2000), bool(s = [i $ i = 1..2000]);",
         "TRUE, TRUE"},
        {"sort([b, a], (u, v) -> bool(u = v)), sort([3, 1, 2], (u, v) -> UNKNOWN);",
         "[b, a], [3, 1, 2]"},
        {"sort([3, 1, 2], (u, v) -> 1);", "Error: Can't evaluate to boolean [sort]"},
        {"sort(5);", "Error: Illegal argument [sort]"},
        {"sort();", "Error: Wrong number of arguments [sort]"},
    });
}

// Elements that evaluate to NULL drop out of a list wherever they stand;
// sequences splice in. 10^5 of them go in one pass.
TEST(LangContainersProps, ListEvaluationDropsNullElements) {
    kxlang::expectAll({
        {"x := null(): y := (1, 2): [x, 1, x, y, x, 2, f(y), x], [x], [x, x], [1, x], [x, 1];",
         "[1, 1, 2, 2, f(1, 2)], [], [], [1], [1]"},
        {"delete a, b: L := [a, b, a, c]: a := null(): L, nops(L), L[2];", "[b, c], 2, c"},
        {"b := (p, q): L, nops(L);", "[p, q, c], 3"},
        {"delete z: L := [z $ i = 1..100000]: z := null(): nops(L);", "0"},
        {"z := 1: nops(L), L[100000];", "100000, 1"},
        {"z := (1, 2): nops(L), L[-1];", "200000, 2"},
        {"delete z: L := [(if i mod 3 = 0 then z else i end_if) $ i = 1..99999]: z := null(): "
         "bool(L = [(if i mod 3 = 0 then null() else i end_if) $ i = 1..99999]);",
         "TRUE"},
    });
}

}  // namespace
