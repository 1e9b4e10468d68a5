// The string built-ins: indexing of strings (reading and assignment),
// strmatch, substring, stdlib::collapsews, text2list, text2tbl, tbl2text.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// The first case sets s and the later ones read it, so the order of the cases matters. Negative
// indices count from the end: with five characters, -1 is "o" and -2..-1 is "lo". Index 0 and
// index 6 lie outside the text and raise an error, while a range ending one before its start, such
// as 3..2, is the empty string. The name in brackets differs between a single index and a range,
// and both are part of the expected text.
TEST(LangStrings, IndexingReadsCharactersAndRanges) {
    kxlang::expectAll({
        {"s := \"hello\":", ""},
        {"s[1];", "\"h\""},
        {"s[-1];", "\"o\""},
        {"s[0];", "Error: Invalid index [string]"},
        {"s[6];", "Error: Invalid index [string]"},
        {"s[2..3];", "\"el\""},
        {"s[3..2];", "\"\""},
        {"s[-2..-1];", "\"lo\""},
        {"s[2..9];", "Error: Invalid index [DOM_STRING]"},
    });
}

// A write past the end fills the gap with blanks: "hello" with position 7 set gets a blank at 6,
// and t, assigned before the write, still reads "hello". A single index takes only the first
// character of the new text, whereas a range is replaced by all of it, so 3..2 inserts before
// position 3 and an empty text deletes the range. The statements s; after the errors check that a
// refused write leaves the old value. In the chained case s[2..3] is "bc" and may grow to "bcx",
// giving "qbcx".
TEST(LangStrings, IndexedAssignmentWritesCopies) {
    kxlang::expectAll({
        {"s := \"hello\": t := s: s[7] := \"x\": s;", "\"hello x\""},
        {"s[6], s[7], s[8], t;", "Error: Invalid index [string]"},
        {"s[6], s[7], t;", "\" \", \"x\", \"hello\""},
        {"s := \"hello\": s[1] := \"XYZ\": s;", "\"Xello\""},
        {"s := \"hello\": s[2..3] := \"ABC\": s;", "\"hABClo\""},
        {"s := \"hello\": s[3..2] := \"-\": s;", "\"he-llo\""},
        {"s := \"hello\": s[2..3] := \"\": s;", "\"hlo\""},
        {"s := \"hello\": s[2] := \"\";", "Error: Illegal argument [_assign]"},
        {"s;", "\"hello\""},
        // A write past the length limit is refused before the text is built.
        {"s := \"abc\": s[2147483647..3] := \"xyz\";", "Error: String too long [_assign]"},
        {"s := \"abc\": s[2147483646..3] := \"xyzw\";", "Error: String too long [_assign]"},
        {"s;", "\"abc\""},
        // A character indexed again can be changed but not grown: the
        // longer text would not fit back into its one position.
        {"s := \"abc\": s[1][2] := \"z\";", "Error: Invalid index [_assign]"},
        {"s[-1][5] := \"z\";", "Error: Invalid index [_assign]"},
        {"s;", "\"abc\""},
        {"s[1][1] := \"q\": s[2..3][3] := \"x\": s;", "\"qbcx\""},
        {"L := [\"ab\"]: L[1][3] := \"c\": L;", "[\"abc\"]"},
    });
}

// The options decide the shape of the result: a Boolean alone, [first, last] with Index, a set
// with All. Since a set merges equal members, the two matches of "b" in "abcb" give one item until
// Index adds their positions. With groups, ReturnMatches lists the whole match first and then each
// group, so two groups put the table of names at r[4]. A group that took no part still holds its
// place, as "" at [0, -1].
TEST(LangStrings, StrmatchFindsAndReports) {
    kxlang::expectAll({
        {"strmatch(\"abc\", \"b\");", "TRUE"},
        {"strmatch(\"abc\", \"x\");", "FALSE"},
        {"strmatch(\"abc\", \"b\", Index);", "[2, 2]"},
        {"strmatch(\"abc\", \"x\", Index);", "FALSE"},
        {"strmatch(\"abcb\", \"b\", All);", "{\"b\"}"},
        {"strmatch(\"abcb\", \"b\", All, Index);", "{[2, 2], [4, 4]}"},
        {"strmatch(\"abc\", \"x\", All);", "{}"},
        {"strmatch(\"abc\", \"b.\", ReturnMatches);", "\"bc\""},
        {"strmatch(\"ab\", \"(a)(x)?b\", ReturnMatches);", "[\"ab\", \"a\", \"\"]"},
        {"strmatch(\"ab\", \"(a)(x)?b\", ReturnMatches, Index);",
         "[[1, 2, \"ab\"], [1, 1, \"a\"], [0, -1, \"\"]]"},
        // named groups come last as a table
        {"r := strmatch(\"k=v\", \"(?<key>\\\\w)=(\\\\w)\", ReturnMatches): r[1], r[2], r[3];",
         "\"k=v\", \"k\", \"v\""},
        {"r[4][\"key\"];", "\"k\""},
        {"r := strmatch(\"k=v\", \"(?<key>\\\\w)=(\\\\w)\", ReturnMatches, Index):"
         " r[2], r[4][\"key\"];",
         "[1, 1, \"k\"], \"k\""},
        // an empty match moves on: one item for each place
        {"nops(strmatch(\"abc\", \"x*\", All, Index));", "4"},
        // positions count bytes
        {"strmatch(\"a\\tb\", \"b\", Index);", "[3, 3]"},
        {"strmatch(\"a\u00e9b\", \"\u00e9\", Index);", "[2, 3]"},
        {"strmatch(\"a\u00e9b\", \"b\", Index);", "[4, 4]"},
        {"strmatch(\"\u00e9\", \"^.$\");", "FALSE"},
        {"strmatch(\"\u00e9\", \"^..$\");", "TRUE"},
    });
}

// An empty match is reported with its end one before its start, so the empty pattern gives [1, 0].
// For "b*" on "ab" that means empty at 1, "b" at 2 and empty at 3. Sets are compared with bool,
// which keeps the test independent of the order in which they print. The nested repetition in
// (a+)+$ makes the matcher try exponentially many splits of the run of a before the final "!"
// rules them all out, which reaches the match limit. The last case checks that ordinary matching
// still works after these errors.
TEST(LangStrings, StrmatchPatterns) {
    kxlang::expectAll({
        // options inside the pattern
        {"strmatch(\"ABC\", \"b\");", "FALSE"},
        {"strmatch(\"ABC\", \"(?i)b\", Index);", "[2, 2]"},
        {"strmatch(\"a\\nb\", \"(?m)^b\", Index);", "[3, 3]"},
        {"strmatch(\"abc\", \"\", Index);", "[1, 0]"},
        // after an empty match the search goes on one character further
        {"bool(strmatch(\"ab\", \"b*\", All, Index) = {[1, 0], [2, 2], [3, 2]});", "TRUE"},
        {"bool(strmatch(\"a1b2\", \"([a-z])(\\\\d)\", All) ="
         " {[\"a1\", \"a\", \"1\"], [\"b2\", \"b\", \"2\"]});",
         "TRUE"},
        // a name used twice reads the group that took part
        {"strmatch(\"xa\", \"(?J)(?<n>a)|(?<n>b)\", ReturnMatches)[4][\"n\"];", "\"a\""},
        {"strmatch(\"xb\", \"(?J)(?<n>a)|(?<n>b)\", ReturnMatches)[4][\"n\"];", "\"b\""},
        {"strmatch(\"ab\", \"(?<n>a)(?<n>b)\");",
         "Error: two named subpatterns have the same name (PCRE2_DUPNAMES not set) in pattern"
         " [strmatch]"},
        // a match that gives up is an error, not FALSE
        {"strmatch(\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\", \"(a+)+$\");",
         "Error: match limit exceeded in pattern [strmatch]"},
        // also after a first match of All
        {"traperror(strmatch(\"xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\", \"x|(a+)+$\", All));",
         "2100"},
        {"strmatch(\"abc\", \"b\");", "TRUE"},
    });
}

// Option names are case-sensitive, so index is refused where Index is accepted. A domain element
// in either argument hands the call to the strmatch slot of its domain, which receives all
// arguments unchanged. The case for the missing slot has to run before the slot is defined,
// because the definition of F stays in force for the later cases.
TEST(LangStrings, StrmatchErrors) {
    kxlang::expectAll({
        {"strmatch(\"abc\");", "Error: Wrong number of arguments [strmatch]"},
        {"strmatch(\"abc\", \"b\", index);", "Error: Illegal argument [strmatch]"},
        {"strmatch(\"abc\", \"b\", 1);", "Error: Illegal argument [strmatch]"},
        {"strmatch(\"abc\", b);", "Error: Illegal argument [strmatch]"},
        {"strmatch(1, \"b\");", "Error: Illegal argument [strmatch]"},
        {"strmatch(\"abc\", \"(b\");",
         "Error: missing closing parenthesis in pattern [strmatch]"},
        {"traperror(strmatch(\"abc\", \"[b\"));", "2100"},
        {"F := newDomain(\"F\"): strmatch(new(F, 1), \"b\");",
         "Error: Domain attribute \"strmatch\" missing"},
        {"F::strmatch := () -> [args()]: strmatch(\"a\", new(F, 1));", "[\"a\", new(F, 1)]"},
    });
}

// The second argument is a start position, optionally followed by a length, or a range. Start 6
// with length 0 is allowed in a text of five characters because nothing is read, but start 5 with
// length 2 would need a sixth character. Unlike indexing with brackets, negative positions do not
// count from the end. A symbol as position is an illegal argument, but as the end of a range it is
// an invalid index.
TEST(LangStrings, Substring) {
    kxlang::expectAll({
        {"substring(\"hello\", 2, 3);", "\"ell\""},
        {"substring(\"hello\", 2..3);", "\"el\""},
        {"substring(\"hello\", 2);", "\"e\""},
        {"substring(\"hello\", 6, 0);", "\"\""},
        {"substring(\"hello\", 3..2);", "\"\""},
        {"substring(\"hello\", 1, 5);", "\"hello\""},
        {"substring(\"hello\", 0, 1);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", 5, 2);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", 2, -1);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", -1);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", 3..1);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", 2, 1/2);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", 1..x);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", 2^40, 1);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", 2^40);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", -2^40);", "Error: Invalid index [substring]"},
        {"substring(\"hello\", x);", "Error: Illegal argument [substring]"},
        {"substring(\"hello\");", "Error: Wrong number of arguments [substring]"},
        {"substring(\"hello\", 1, 2, 3);", "Error: Wrong number of arguments [substring]"},
        {"substring(hello, 1, 2);", "Error: Illegal argument [substring]"},
    });
}

// Runs at the ends shrink to one blank as well and are not trimmed away. Errors carry the name
// stringlib::collapseWhitespace although the call is made through stdlib::collapsews.
TEST(LangStrings, CollapseWhitespace) {
    kxlang::expectAll({
        {"stdlib::collapsews(\" a \\t\\n b \");", "\" a b \""},
        {"stdlib::collapsews(\"\");", "\"\""},
        {"stdlib::collapsews(\"a\\r\\n\\n\\tb\");", "\"a b\""},
        {"stdlib::collapsews(\"ab\");", "\"ab\""},
        {"stdlib::collapsews();",
         "Error: Wrong number of arguments [stringlib::collapseWhitespace]"},
        {"stdlib::collapsews(\"a\", \"b\");",
         "Error: Wrong number of arguments [stringlib::collapseWhitespace]"},
        {"stdlib::collapsews(1);", "Error: Illegal argument [stringlib::collapseWhitespace]"},
    });
}

// Separators stay in the list as items of their own. One at the start leaves an empty piece before
// it, but one at the end leaves none after it. In "a<=b" with "=", "<", "<=", the "<" wins the tie
// at position 2 by its place in the list, and the "=" left over then cuts again with an empty
// piece between. Cyclic looks for one separator at a time and stops when that one is not found:
// after the second ";" it wants ",", so "d;e" stays whole.
TEST(LangStrings, Text2listCutsAtSeparators) {
    kxlang::expectAll({
        {"text2list(\"a,b;c\", [\",\", \";\"]);", "[\"a\", \",\", \"b\", \";\", \"c\"]"},
        {"text2list(\",a\", [\",\"]);", "[\"\", \",\", \"a\"]"},
        {"text2list(\"a,,\", [\",\"]);", "[\"a\", \",\", \"\", \",\"]"},
        {"text2list(\"abc\", [\",\"]);", "[\"abc\"]"},
        {"text2list(\"abc\", []);", "[\"abc\"]"},
        {"text2list(\"\", []);", "[\"\"]"},
        {"text2list(\"\", [\",\"]);", "[]"},
        // the earliest separator wins, on a tie the first in the list
        {"text2list(\"a<=b\", [\"=\", \"<\", \"<=\"]);", "[\"a\", \"<\", \"\", \"=\", \"b\"]"},
        {"text2list(\"a<=b\", [\"<=\", \"<\"]);", "[\"a\", \"<=\", \"b\"]"},
        {"text2list(\"a,b\", [\";\", \",\"], Cyclic);", "[\"a,b\"]"},
        {"text2list(\"a;b,c;d;e\", [\";\", \",\"], Cyclic);",
         "[\"a\", \";\", \"b\", \",\", \"c\", \";\", \"d;e\"]"},
        {"text2list(\"a,b\", [\",\", \"\"]);", "Error: Illegal argument [text2list]"},
        // with Cyclic a separator is only tried when its turn comes
        {"text2list(\"a;b\", [\",\", \"\"], Cyclic);", "[\"a;b\"]"},
        {"text2list(\"a,b\", [\",\", 1]);", "Error: Illegal argument [text2list]"},
        {"text2list(\"a,b\", \",\");", "Error: Illegal argument [text2list]"},
        {"text2list(1, [\",\"]);", "Error: Illegal argument [text2list]"},
        {"text2list(\"a,b\", [\",\"], cyclic);", "Error: Illegal argument [text2list]"},
        {"text2list(\"a,b\");", "Error: Wrong number of arguments [text2list]"},
        {"text2list(\"a\", [], Cyclic, 1);", "Error: Wrong number of arguments [text2list]"},
    });
}

// The table has the pieces and separators under 1, 2, 3 and so on, which lets tbl2text rebuild the
// text by joining them in that order. A gap in the indices, as with 1 and 3 only, or an entry that
// is not a string is therefore an error. An empty text gives an empty table even without
// separators, where text2list returns [""].
TEST(LangStrings, Text2tblAndBack) {
    kxlang::expectAll({
        {"T := text2tbl(\"a,b\", [\",\"]): T[1], T[2], T[3], nops(T);",
         "\"a\", \",\", \"b\", 3"},
        {"tbl2text(T);", "\"a,b\""},
        {"nops(text2tbl(\"\", []));", "0"},
        {"nops(text2tbl(\"\", [], Cyclic));", "0"},
        {"text2tbl(\"ab\", [])[1];", "\"ab\""},
        {"tbl2text(text2tbl(\"x=1;y=2\", [\";\", \"=\"]));", "\"x=1;y=2\""},
        {"text2tbl(\"a\", [\"\"]);", "Error: Illegal argument [text2tbl]"},
        {"text2tbl(\"a\");", "Error: Wrong number of arguments [text2tbl]"},
        {"tbl2text(table());", "\"\""},
        {"tbl2text(table(1 = \"a\", 3 = \"c\"));", "Error: Illegal argument [tbl2text]"},
        {"tbl2text(table(1 = \"a\", 2 = b));", "Error: Illegal argument [tbl2text]"},
        {"tbl2text([\"a\"]);", "Error: Illegal argument [tbl2text]"},
        {"tbl2text();", "Error: Wrong number of arguments [tbl2text]"},
    });
}

// A name joined from many parts at once: every part in order, numbers and
// strings as text, the result an identifier of the whole name.
TEST(LangStrings, NamesJoinedFromManyParts) {
    // In the long name position p holds the digit for i = p - 1, as v takes position 1. Positions
    // 5000 and 5001 thus show 4999 mod 10 and 5000 mod 10, which is "90", and the length is 5001.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"_concat(x, i $ i = 1..12);", "x123456789101112"},
        {"bool(_concat(x, \"ab\", 3, y) = xab3y), domtype(x.\"\".2);", "TRUE, DOM_IDENT"},
        {"n := _concat(v, i mod 10 $ i = 1..5000): length(expr2text(n)), expr2text(n)[5000..5001];",
         "5001, \"90\""},
    });
}

}  // namespace
