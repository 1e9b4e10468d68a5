// Seeded random lists, sets, tables and arrays checked in the real kalix
// against identities and plain models: sort gives an ordered permutation,
// set operations agree with membership, tables with a list of pairs.
// Each failure is collected with the case's number and input, so the
// message shows it.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Source of the random cases. One object is drawn from in sequence, so an additional draw anywhere
// shifts each case after it. The engine's sequence is fixed by the C++ standard but the
// distribution's is not, so a seed and case number from a failure name the same input only under
// the same standard library.
class Gen {
public:
    explicit Gen(unsigned seed) : gen_(seed) {}

    // Gives 0 to n - 1 inclusive; n must be at least 1, since the distribution needs its lower
    // bound not to exceed the upper one.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

    // The pool is taken by reference to an array, so N is deduced and entries can be added to a
    // pool without touching a count. Doing so still changes the lists drawn from the existing
    // seeds.
    template <size_t N>
    std::string from(const char* const (&pool)[N]) {
        return pool[pick(static_cast<int>(N))];
    }

private:
    std::mt19937 gen_;
};

// An empty vector gives an empty string, so the callers' brackets around it make a valid [] or {}.
std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
}

// Runs the statements and expects the last one, bad, to print [].
void expectNoBad(std::vector<std::string> statements, const std::string& what) {
    // The list is a copy, so appending leaves the caller's statements alone. The script itself
    // must have set bad to [] beforehand, or the last output would be the bare name.
    statements.push_back("bad;");
    const std::vector<std::string> out = kxlang::run(statements);
    // Outputs are matched to statements by position below, so the sizes must agree first. A failed
    // ASSERT leaves just this helper, and a caller looping over seeds goes on with the next one.
    ASSERT_EQ(out.size(), statements.size());
    // A checker that stops with an error records nothing and would leave bad at [], which looks
    // like success. Hence the output of each earlier statement is searched for an error as well.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        EXPECT_EQ(out[i].find("Error"), std::string::npos) << statements[i] << "\n" << out[i];
    EXPECT_EQ(out.back(), "[]") << what;
}

// Appends its whole argument sequence to the session's bad as one list, so the checkers can report
// any number of details. It must be defined ahead of the checkers' first call, as must bad.
const char* const kNo = "no := proc() begin bad := append(bad, [args()]) end_proc:";

// ----- sort ---------------------------------------------------------------------
const char* const kNumbers[] = {"0",    "1",   "-1",    "2",   "-3",    "7",     "1/2",
                                "-5/3", "2/4", "1.5",   "-0.25", "1.0", "2.0",   "10^20",
                                "-10^20", "3.0e5", "0.0", "1e-3", "1/3"};
// Includes the empty string, prefixes such as "a" and "ab", and both letter cases. The expected
// order of two strings is taken from sort itself on a list of two, so the check is that longer
// lists agree with the exchange of a pair.
const char* const kStrings[] = {"\"a\"", "\"b\"", "\"B\"", "\"\"", "\"ab\"", "\"aa\"", "\"Z\"",
                                "\"a b\""};
// The bare names must have no value in the session, or the lists would hold something else. A
// drawn list made up of [1] alone counts as kind 3 for the checker, being led by numbers, although
// it came from this pool.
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

// Each seed gets its own script: the definitions first, then an empty bad, then one chk call per
// list. chk compares sort(l) with the order of the list's kind and with the sorted reversal, then
// repeats the permutation and order checks with explicit comparison functions.
TEST(LangContainersProps, SortGivesOrderedPermutation) {
    for (unsigned seed : {7u, 1977u, 31337u}) {
        Gen g(seed);
        std::vector<std::string> st{kNo};
        st.insert(st.end(), std::begin(kSortCheckers), std::end(kSortCheckers));
        st.push_back("bad := []:");
        // There must be eleven entries here, because the draw below uses pick(11). Size 0 is of
        // kind 1 for the checker, since no element clears any of its flags.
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
                    // The choice is drawn once into c before the nested conditional, so the three
                    // pools are equally likely.
                    const int c = g.pick(3);
                    e.push_back(c == 0 ? g.from(kNumbers) : c == 1 ? g.from(kStrings) : g.from(kOthers));
                    break;
                }
                // About one element in four is 1.0, the others 1. Neither is less than the other,
                // so numle falls through to sysorder, and the sort has to be consistent among
                // numerically equal elements.
                default: e.push_back(g.pick(4) ? "1" : "1.0"); break;  // many equal
                }
            }
            // The kernel echoes long input lines in pieces: statements stay short.
            const std::string list = "[" + join(e) + "]";
            // Forty entries like [10^20, FALSE] take 40*14 + 39*2 + 2 = 640 characters and are
            // skipped, while forty like [0, x] take 320 and stay. A skipped list has used up its
            // number n, so the numbers in the script can have gaps.
            if (list.size() > 400) continue;
            st.push_back("chk(" + list + ", " + std::to_string(n) + "):");
        }
        expectNoBad(st, "seed " + std::to_string(seed));
    }
}

// An order that answers TRUE for equal elements (sysorder, u <= v, or
// always TRUE) takes n log n comparisons, not n^2, and still sorts.
TEST(LangContainersProps, SortWithNonStrictOrderStaysNLogN) {
    // The comparison functions count their calls in c, which each case resets. For 2000 elements n
    // log n is about 22000 and n^2 is 4000000, so the bound of 200000 separates the two with room
    // for constant factors. In the second case 2000 = 3*666 + 2, which gives 666 zeros but 667
    // ones and twos. With the order that always answers TRUE no arrangement is wrong, so just the
    // set of elements is compared.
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
    // The cases build on each other. L is made while its names have no value and keeps those
    // names, so each later assignment changes what L evaluates to: with z null it has 0 elements,
    // with z := 1 again 100000, and with z := (1, 2) twice as many. The drop to 0 must therefore
    // not shrink the stored list.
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

// ----- sets ---------------------------------------------------------------------
const char* const kSetAtoms[] = {"1",   "2",   "1.0", "1/2", "x",     "f(x)", "[1]",  "{1}",
                                 "\"a\"", "\"1\"", "x+1", "TRUE", "NIL", "0",   "a[1]", "table(1=2)"};

// Union, intersection and difference against membership in the element
// lists, and the identities between them.
const char* const kSetCheckers[] = {
    "inl := (l, x) -> bool(contains(l, x) > 0):",
    "chk1 := proc(A, B, n) local U, N, M; begin U := A union B; N := A intersect B; M := A minus B; "
    "if U <> B union A or N <> B intersect A then no(n, A, B, \"commute\") end_if; "
    "if nops(U) <> nops(A) + nops(B) - nops(N) then no(n, A, B, \"count\", U, N) end_if; "
    "if M union N <> A or M intersect B <> {} then no(n, A, B, \"split\", M, N) end_if; "
    "if _union(A, B, A) <> U or _intersect(A, B, A) <> N then no(n, A, B, \"n-ary\") end_if end_proc:",
    "chk2 := proc(A, B, n) local la, lb, e; begin la := [op(A)]; lb := [op(B)]; "
    "for e in la . lb do "
    "if contains(A union B, e) <> (inl(la, e) or inl(lb, e)) then no(n, A, B, \"in union\", e) end_if; "
    "if contains(A intersect B, e) <> (inl(la, e) and inl(lb, e)) then no(n, A, B, \"in inter\", e) end_if; "
    "if contains(A minus B, e) <> (inl(la, e) and not inl(lb, e)) then no(n, A, B, \"in minus\", e) end_if "
    "end_for end_proc:",
    "chk3 := proc(A, n) begin if A union {} <> A or {} union A <> A or A minus {} <> A or "
    "A minus A <> {} or A intersect {} <> {} or A intersect A <> A or {op(A)} <> A then "
    "no(n, A, \"identities\") end_if end_proc:",
};

// Two random sets per case go through three checkers: identities between the operations,
// membership of each element, and the empty and equal operand. The count check is nops(U) =
// nops(A) + nops(B) - nops(N); for {1, 2} and {2, x} that is 2 + 2 - 1 = 3.
TEST(LangContainersProps, SetOperationsAgreeWithMembership) {
    for (unsigned seed : {11u, 2024u}) {
        Gen g(seed);
        std::vector<std::string> st{kNo};
        st.insert(st.end(), std::begin(kSetCheckers), std::end(kSetCheckers));
        st.push_back("bad := []:");
        // Again eleven sizes for pick(11). They count the drawn elements; duplicates merge in the
        // braces, so a set may be smaller, which is why the checkers use nops and not these
        // numbers.
        static const int sizes[] = {0, 1, 2, 3, 5, 8, 15, 16, 17, 20, 30};
        for (int n = 0; n < 80; ++n) {
            std::string sets[2];
            for (std::string& set : sets) {
                std::vector<std::string> e;
                const int k = sizes[g.pick(11)];
                for (int i = 0; i < k; ++i) {
                    // A third each: mixed atoms, integers from -5 to 39, and names s0 to s29. The
                    // ranges are narrow so that two larger sets are likely to share elements and
                    // the intersection is not trivially empty.
                    const int c = g.pick(3);
                    e.push_back(c == 0   ? g.from(kSetAtoms)
                                : c == 1 ? std::to_string(g.pick(45) - 5)
                                         : "s" + std::to_string(g.pick(30)));
                }
                set = "{" + join(e) + "}";
            }
            const std::string num = std::to_string(n);
            st.push_back("A := " + sets[0] + ": B := " + sets[1] + ":");
            st.push_back("chk1(A, B, " + num + "): chk2(A, B, " + num + "): chk3(A, " + num + "):");
        }
        expectNoBad(st, "seed " + std::to_string(seed));
    }
}

// ----- tables ---------------------------------------------------------------------
const char* const kKeys[] = {"1",  "-1",  "0",   "1.0", "1/2", "x",    "f(x)", "[1, 2]",
                             "{1}", "\"a\"", "\"1\"", "x+1", "TRUE", "a[1]", "10^30"};

// The table T against the key list K and value list V: a key is a list of
// indices, so T[1, 2] has the key [1, 2].
const char* const kTableCheckers[] = {
    "put := proc(k, v) local i; begin T[op(k)] := v; i := contains(K, k); "
    "if i = 0 then K := append(K, k); V := append(V, v) else V[i] := v end_if end_proc:",
    "del := proc(k) local i; begin delete T[op(k)]; i := contains(K, k); "
    "if i > 0 then delete K[i]; delete V[i] end_if; "
    "if contains(T, op(k)) then no(\"stale\", k) end_if end_proc:",
    "chk := proc(n) local i; begin if nops(T) <> nops(K) then no(n, \"count\", T, K) end_if; "
    "for i from 1 to nops(K) do if not contains(T, op(K[i])) then no(n, \"missing\", K[i]) "
    "elif T[op(K[i])] <> V[i] then no(n, \"value\", K[i], T[op(K[i])], V[i]) end_if end_for end_proc:",
};

// T is the real table, K and V the parallel key and value lists that model it. put and del change
// both sides and chk compares them, so T must not be written except through those two procedures.
TEST(LangContainersProps, TableAgreesWithListOfPairs) {
    Gen g(4711);
    std::vector<std::string> st{kNo};
    st.insert(st.end(), std::begin(kTableCheckers), std::end(kTableCheckers));
    st.push_back("bad := []:");
    for (int t = 0; t < 12; ++t) {
        st.push_back("T := table(): K := []: V := []:");
        // Rounds 0, 3, 6 and 9 are the long ones; repeated keys and deletions keep the table
        // smaller than the number of steps.
        const int steps = t % 3 == 0 ? 80 : 25;  // past 16 entries the table hashes
        for (int step = 0; step < steps; ++step) {
            std::vector<std::string> k;
            // The key is a list of indices, which the checkers unpack with op. The pool's [1, 2]
            // drawn alone gives the key [[1, 2]], a single index that is itself a list, while the
            // default branch makes two or three separate indices.
            switch (g.pick(4)) {
            case 0: k.push_back(g.from(kKeys)); break;
            case 1: k.push_back(std::to_string(g.pick(60) - 3)); break;
            case 2: k.push_back("k" + std::to_string(g.pick(40))); break;
            default:
                for (int i = 0, m = 2 + g.pick(2); i < m; ++i) k.push_back(g.from(kKeys));
            }
            const std::string key = "[" + join(k) + "]";
            // About a third of the steps delete, often a key that was never put. Then the model
            // stays as it is, and the deletion must pass without an error and leave the key
            // absent.
            if (g.pick(3) == 0) st.push_back("del(" + key + "):");
            else st.push_back("put(" + key + ", " + std::to_string(g.pick(100)) + "):");
            // In a short round this compares after steps 6, 13 and 20, so a fault shows near the
            // step that caused it; the check after the loop covers the remaining steps.
            if (step % 7 == 6) st.push_back("chk([" + std::to_string(t) + ", " + std::to_string(step) + "]):");
        }
        st.push_back("chk([" + std::to_string(t) + ", \"end\"]):");
    }
    expectNoBad(st, "tables");
}

// ----- arrays ---------------------------------------------------------------------
// Reads and writes at random indices inside, below and past the bounds of
// arrays of one to three dimensions (negative and extreme bounds included)
// against a model of the entries; then all entries through op.
TEST(LangContainersProps, ArrayAgreesWithModel) {
    Gen g(8086);
    // The outer two put the bounds at the edge of the 32-bit range: from 2147483645 with the
    // largest size 3 the upper bound is 2147483647, and the index one past it no longer fits a
    // word. The arithmetic here needs long long for that reason.
    static const long long lows[] = {-2147483648LL, -5, -1, 0, 1, 7, 2147483645LL};
    std::vector<kxlang::Case> cases;
    for (int t = 0; t < 10; ++t) {
        const int d = 1 + g.pick(3);
        std::vector<long long> lo(d), size(d);
        std::string ranges, dims = std::to_string(d), ones;
        for (int k = 0; k < d; ++k) {
            lo[k] = lows[g.pick(7)];
            size[k] = 1 + g.pick(3);
            const std::string r = std::to_string(lo[k]) + ".." + std::to_string(lo[k] + size[k] - 1);
            ranges += (k ? ", " : "") + r;
            dims += ", " + r;
            // Collects one index per dimension; the final case adds another, so a two-dimensional
            // array is read as A[1, 1, 1] and must report the dimension mismatch.
            ones += "1, ";
        }
        cases.push_back({"delete A: A := array(" + ranges + "):", ""});
        // A key missing from the map means an unassigned entry.
        std::map<std::vector<long long>, int> model;
        for (int step = 0; step < 25; ++step) {
            std::vector<long long> ix(d);
            bool inside = true;
            std::string text;
            for (int k = 0; k < d; ++k) {
                const int c = g.pick(6);
                // One draw in six lies just below the range, one just above, the rest inside. A
                // single bad coordinate makes the whole index bad, so in three dimensions about 8
                // of 27 accesses are in bounds.
                ix[k] = c == 0 ? lo[k] - 1 : c == 1 ? lo[k] + size[k] : lo[k] + g.pick(size[k]);
                inside = inside && ix[k] >= lo[k] && ix[k] < lo[k] + size[k];
                text += (k ? ", " : "") + std::to_string(ix[k]);
            }
            // An index outside the one-word integers leaves the read unevaluated.
            bool word = true;
            for (long long v : ix) word = word && v >= INT32_MIN && v <= INT32_MAX;
            const int what = g.pick(3);
            if (what == 0) {
                const int v = g.pick(1000);
                cases.push_back({"A[" + text + "] := " + std::to_string(v) + ":",
                                 inside ? "" : "Error: Illegal argument [_assign]"});
                // A refused write must leave the array unchanged, so the model changes just for
                // indices in bounds.
                if (inside) model[ix] = v;
            } else if (what == 1) {
                cases.push_back({"delete A[" + text + "]:",
                                 inside ? "" : "Error: Illegal argument [delete]"});
                // Erasing a missing key does nothing, matching the expectation that deleting an
                // unassigned entry is silent.
                if (inside) model.erase(ix);
            } else {
                // A read has three outcomes. In bounds it gives the value, or the indexed name if
                // unassigned; out of bounds it is an error, unless an index exceeds 32 bits. So
                // -2147483649 reads back as A[-2147483649], though a write or delete there is
                // still refused.
                std::string expected = "A[" + text + "]";
                if (word && !inside) expected = "Error: Illegal argument [array]";
                else if (inside && model.count(ix)) expected = std::to_string(model[ix]);
                cases.push_back({"A[" + text + "];", expected});
            }
        }
        std::string all;
        // Counts through the indices with the last one running fastest, the order in which op must
        // list the entries. For 0..1 in two dimensions that is (0,0), (0,1), (1,0), (1,1): a
        // coordinate reaching its end is reset and carries to the one before it, and a carry out
        // of the first ends the loop.
        std::vector<long long> ix(lo);
        for (;;) {
            all += (all.empty() ? "" : ", ") + (model.count(ix) ? std::to_string(model[ix]) : "NIL");
            int k = d - 1;
            while (k >= 0 && ++ix[k] == lo[k] + size[k]) ix[k] = lo[k], --k;
            if (k < 0) break;
        }
        cases.push_back({"[op(A)], op(A, 0);", "[" + all + "], " + dims});
        cases.push_back({"A[" + ones + "1];", "Error: Index dimension mismatch [array]"});
    }
    kxlang::expectAll(cases);
}

// ----- domains --------------------------------------------------------------------
// Random arithmetic over elements of a domain whose operator slots work on
// the wrapped integers gives what the same arithmetic gives on the
// integers themselves.
const char* const kDomainSetUp[] = {
    "D := newDomain(\"DP\"): D::new := x -> new(D, x):",
    "D::val := x -> if domtype(x) = D then extop(x, 1) else x end_if:",
    "D::_plus := () -> D(_plus(op(map([args()], D::val)))):",
    "D::_mult := () -> D(_mult(op(map([args()], D::val)))):",
    "D::_negate := x -> D(-D::val(x)): D::_invert := x -> D(1/D::val(x)):",
    "D::_subtract := (x, y) -> D(D::val(x) - D::val(y)):",
    "D::_divide := (x, y) -> D(D::val(x) / D::val(y)):",
    "D::_power := (x, y) -> D(D::val(x) ^ D::val(y)):",
    "D::_less := (x, y) -> bool(D::val(x) < D::val(y)):",
    "D::_leequal := (x, y) -> bool(D::val(x) <= D::val(y)):",
};

// Builds a random expression at most depth operators deep, stopping early at an atom a third of
// the time. Both operands are drawn into variables first, which fixes the order of the draws; y is
// drawn even where the power and negation leave it out. Exponents run from -1 to 2, so inversion
// and the zeroth power occur too.
std::string arith(Gen& g, int depth) {
    static const char* const atoms[] = {"a", "b", "c", "1", "2", "-3", "1/2"};
    if (depth == 0 || g.pick(3) == 0) return g.from(atoms);
    const std::string x = arith(g, depth - 1);
    const std::string y = arith(g, depth - 1);
    switch (g.pick(7)) {
    case 0: return "(" + x + " + " + y + ")";
    case 1: return "(" + x + " - " + y + ")";
    case 2: return "(" + x + " * " + y + ")";
    case 3: return "(" + x + " / " + y + ")";
    case 4: return "(" + x + ")^" + std::to_string(g.pick(4) - 1);
    case 5: return "(-" + x + ")";
    default: return "_plus(" + x + ", " + y + ", " + arith(g, depth - 1) + ")";
    }
}

// Turns the expression into the plain version with a = 3, b = 4 and c = -2, so (b - c) becomes (4
// - (-2)). It replaces single characters, which works because _plus, the one word arith writes,
// contains none of these letters. The values must match those of A, B and C in the test below.
std::string replaced(std::string s) {
    std::string out;
    for (char ch : s) {
        if (ch == 'a') out += "3";
        else if (ch == 'b') out += "4";
        else if (ch == 'c') out += "(-2)";
        else out += ch;
    }
    return out;
}

// Each expression is evaluated twice, on plain numbers as p and on domain elements as q. Plain
// constants remain in the second form, as in (A + 1/2), so the slots must also take mixed
// operands, which D::val passes through unwrapped.
TEST(LangContainersProps, DomainOperatorsAgreeWithPlainOnes) {
    Gen g(1999);
    std::vector<std::string> st{kNo};
    st.insert(st.end(), std::begin(kDomainSetUp), std::end(kDomainSetUp));
    st.push_back("bad := []: A := D(3): B := D(4): C := D(-2):");
    for (int n = 0; n < 150; ++n) {
        std::string e = arith(g, 4);
        while (e.size() > 80) e = arith(g, 4);
        std::string withDomain;
        for (char ch : e)
            withDomain += ch == 'a' ? std::string("A") : ch == 'b' ? std::string("B")
                        : ch == 'c' ? std::string("C") : std::string(1, ch);
        const std::string num = std::to_string(n);
        // The plain form runs first under traperror, and an expression that fails there, say by
        // dividing by zero, is skipped. Otherwise q must unwrap to p and also satisfy q < D(p + 1)
        // and q <= D(p), which exercises the two comparison slots.
        st.push_back("if traperror((p := " + replaced(e) + ")) = 0 then q := " + withDomain +
                     ": if D::val(q) <> p or bool(q < D(p + 1)) <> TRUE or bool(q <= D(p)) <> TRUE "
                     "then no(" + num + ", \"" + withDomain + "\", q, p) end_if end_if:");
    }
    expectNoBad(st, "domain arithmetic");
}

// ----- typeset form ------------------------------------------------------------------
// The formula of a table or array keeps an index or entry that is a
// sequence or null(), and every entry stays in its place; the value's
// text comes beside it.
TEST(LangContainersProps, TypesetTablesAndArraysKeepEveryEntry) {
    // The opening text shared by the expected array forms, and below it the one for tables; the
    // cases supply the operands, the closing brackets and the text form.
    const std::string m = "new(MathContent, new(Content, \"matrix\", ";
    const std::string t = "new(MathContent, new(Content, \"apply\", \"\", \"\", table, ";
    // A sequence must stay one operand, wrapped as "seq", or the entries after it would shift. In
    // B the index (1, -1) is the third entry, so (e, f) replaces c between b and d. A null() entry
    // appears as a call of null without operands, whereas the unassigned third entry of A becomes
    // `?` with subscript 3, which keeps the two distinct.
    kxlang::expectAll({
        {"MathContent(table((1, 2) = 3));",
         t + "new(Content, \"eq\", \"\", \"\", new(Content, \"seq\", \"\", \"\", 1, 2), 3)), "
             "\"table((1, 2)=3)\")"},
        {"T := table(): T[1] := (a, b): T[] := 5: T;", "table(1=(a, b),null()=5)"},
        {"MathContent(T);",
         t + "new(Content, \"eq\", \"\", \"\", 1, new(Content, \"seq\", \"\", \"\", a, b)), "
             "new(Content, \"eq\", \"\", \"\", new(Content, \"apply\", \"\", \"\", null), 5)), "
             "\"table(1=(a, b),null()=5)\")"},
        {"A := array(1..3): A[1] := (x, y): A[2] := null(): A;",
         "array(1..3, (1) = x, y, (2) = null())"},
        {"MathContent(A);",
         m + "\"Rows=\\\"1\\\",Cols=\\\"3\\\"\", \"\", new(Content, \"seq\", \"\", \"\", x, y), "
             "new(Content, \"apply\", \"\", \"\", null), new(Content, \"subscript\", \"\", \"\", `?`, 3)), "
             "\"array(1..3, (1) = x, y, (2) = null())\")"},
        {"B := array(0..1, -1..0, [[a, b], [c, d]]): B[1, -1] := (e, f): MathContent(B);",
         m + "\"Rows=\\\"2\\\",Cols=\\\"2\\\"\", \"\", a, b, new(Content, \"seq\", \"\", \"\", e, f), d), "
             "\"array(0..1, -1..0, (0,-1) = a, (0,0) = b, (1,-1) = e, f, (1,0) = d)\")"},
    });
}

}  // namespace
