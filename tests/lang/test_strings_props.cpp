// Seeded random properties of the string built-ins over texts of any bytes
// (UTF-8 characters and bytes that are no UTF-8): each run collects the
// inputs that break an identity, so a failure prints them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// C: the 255 one-byte strings "\001" to "\377", defined in pieces (the
// echo of a statement breaks lines after 511 bytes); rnd as in the other
// property tests; text(n) n random bytes, word(n) n of a few letters,
// separators and blanks, so that separators and needles occur.
std::vector<kxlang::Case> setup(unsigned seed) {
    std::vector<kxlang::Case> cases = {{"PRETTYPRINT := FALSE: C := []:", ""}};
    for (int from = 1; from < 256; from += 32) {
        std::string line = "C := C . [";
        for (int b = from; b < from + 32 && b < 256; ++b) {
            if (b != from) line += ", ";
            if (b == '"') line += "\"\\\"\"";
            else if (b == '\\') line += "\"\\\\\"";
            else if (b == '\n') line += "\"\\n\"";
            else if (b == '\r') line += "\"\\r\"";
            else line += "\"" + std::string(1, static_cast<char>(b)) + "\"";
        }
        cases.push_back({line + "]:", ""});
    }
    cases.push_back({"nops(C), length(_concat(op(C)));", "255, 255"});
    cases.push_back({"s := " + std::to_string(seed) + ":", ""});
    cases.push_back(kxlang::kRandomDefinition);
    cases.push_back({"text := n -> _concat(\"\", C[1 + rnd(255)] $ j = 1..n):", ""});
    cases.push_back({"word := n -> _concat(\"\", [\"a\", \"b\", \"\303\251\", \",\", \";\", \" \", "
                     "\"\\t\"][1 + rnd(7)] $ j = 1..n):",
                     ""});
    cases.push_back({"rstr := n -> if rnd(2) = 0 then text(n) else word(n) end_if:", ""});
    cases.push_back({"bad := []:", ""});
    return cases;
}

void expectNoneBad(unsigned seed, const std::vector<std::string>& loop) {
    kxlang::expectNoneBad(setup(seed), loop);
}

// substring, indexing and indexed assignment cut and join the same text.
TEST(LangStringsProps, SubstringIndexingAndAssignmentAgree) {
    expectNoneBad(11, {
        "cut := proc(w, i, n) local L, a, m, z; begin L := length(w); "
        "a := substring(w, 1, i - 1); m := substring(w, i, n); "
        "z := substring(w, i + n, L - i - n + 1); "
        "if a . m . z <> w or length(m) <> n then bad := append(bad, [sub, w, i, n]) end_if; "
        "if n > 0 and w[i..i + n - 1] <> m then bad := append(bad, [rng, w, i, n]) end_if; "
        "if i <= L and (w[i] <> substring(w, i, 1) or w[i - L - 1] <> w[i]) then "
        "bad := append(bad, [idx, w, i]) end_if; [a, z] end_proc:",
        "put := proc(w, i, n, a, z, r) local t; begin t := w; t[i..i + n - 1] := r; "
        "if t <> a . r . z then bad := append(bad, [asg, w, i, n, r]) end_if; t := w; "
        "t[i] := r; if t <> a . substring(r, 1, 1) . substring(w, i + 1, length(w) - i) then "
        "bad := append(bad, [asg1, w, i, r]) end_if end_proc:",
        "for it from 1 to 250 do w := rstr(rnd(40)); L := length(w); i := 1 + rnd(L + 1); "
        "n := rnd(L - i + 2); az := cut(w, i, n); r := rstr(1 + rnd(5)); "
        "if i <= L and (i > 1 or n > 0) then put(w, i, n, az[1], az[2], r) end_if end_for:",
    });
}

// Pieces cut at separators join to the text; a needle put into a text is
// found where it was put, as often as it occurs.
TEST(LangStringsProps, SplittingAndSearching) {
    expectNoneBad(23, {
        "split := proc(w, sep) begin "
        "if _concat(\"\", op(text2list(w, sep))) <> w then bad := append(bad, [t2l, w, sep]) "
        "end_if; if _concat(\"\", op(text2list(w, sep, Cyclic))) <> w then "
        "bad := append(bad, [t2lc, w, sep]) end_if; "
        "if tbl2text(text2tbl(w, sep)) <> w then bad := append(bad, [t2t, w, sep]) end_if "
        "end_proc:",
        "find := proc(hay, nd) local p, q; begin p := \"\\\\Q\" . nd . \"\\\\E\"; "
        "q := text2list(hay, [nd]); "
        "if strmatch(hay, p, Index) <> [length(q[1]) + 1, length(q[1]) + length(nd)] then "
        "bad := append(bad, [find, hay, nd]) end_if; "
        "if nops(strmatch(hay, p, All, Index)) <> nops(select(q, x -> bool(x = nd))) then "
        "bad := append(bad, [all, hay, nd]) end_if end_proc:",
        "for it from 1 to 250 do split(rstr(rnd(40)), [word(1 + rnd(2)) $ k = 1..1 + rnd(3)]); "
        "nd := word(1 + rnd(3)); find(text(rnd(12)) . nd . rstr(rnd(12)), nd) end_for:",
    });
}

// collapsews leaves no run of white space and changes nothing further;
// to64 and from64 carry any text.
TEST(LangStringsProps, CollapseAndBase64) {
    expectNoneBad(37, {
        "for it from 1 to 150 do w := rstr(rnd(3) * rnd(60)); c := stdlib::collapsews(w); "
        "if stdlib::collapsews(c) <> c or strmatch(c, \"[ \\\\x08-\\\\x0d]{2}\") or "
        "length(c) > length(w) then bad := append(bad, [cws, w]) end_if; "
        "u := w; v := stdlib::to64(u); delete u; stdlib::from64(v); "
        "if u <> w then bad := append(bad, [b64, w]) end_if end_for:",
    });
}

}  // namespace
