// Printers of containers, domains and constants: lists, sets in the order
// of the library's sort slot, tables and arrays in both forms (the framed
// matrix included), domains, domain elements, built-ins, function and
// procedure environments, polynomials and the constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_cont.h"
#include "lang/mev_pref.h"
#include "store/mar_array.h"
#include "store/mns_ident.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "doubles_output.h"
#include "doubles_builders.h"
#include "doubles_fixture.h"
#include "doubles_print2.h"



namespace {

using kxtest::set;

using kxout::ident;
using kxout::num;
using kxout::str;
using kxprint2::expr;
using kxprint2::linearAt;
using kxprint2::prettyRows;

// lin and rows release the value they print, so tests can build it inside the call. linearAt and
// prettyRows leave it with the caller and are used where one value is printed several times. Both
// forms start from context 10, which adds no brackets here.
class PrintContTest : public kxtest::DoublesTest<kxprint2::setUp, kxprint2::tearDown> {
protected:

    // The linear text at the top level, then x released.
    std::string lin(MMMTheader* x, long context = 10) {
        std::string s = linearAt(x, context);
        MMMfree(x);
        return s;
    }
    // The pretty rows, then x released.
    std::string rows(MMMTheader* x, long context = 10) {
        std::string s = prettyRows(x, context);
        MMMfree(x);
        return s;
    }
};

// Takes over the keys and values it is given. The table keeps its own references, so they are
// released after each write; t is passed by address because writing may exchange the table object.
MMMTheader* table(std::vector<std::pair<MMMTheader*, MMMTheader*>> entries) {
    MMMTheader* t = MTA_new_table();
    for (auto& e : entries) {
        MTA_write_table(&t, e.first, 0, e.second, 0);
        MMMfree(e.first);
        MMMfree(e.second);
    }
    return t;
}

// An array with the given bounds (low, high) per dimension and entries in
// row order (null: unset).
MMMTheader* array(std::vector<std::pair<int32_t, int32_t>> bounds, std::vector<MMMTheader*> entries) {
    int32_t* dims = nullptr;
    const int32_t d = static_cast<int32_t>(bounds.size());
    MMMTheader* a = MAR_new_array(d, &dims);
    // dims[1] to dims[d] hold the lower bounds and the next d cells the sizes, not the upper
    // bounds. For 1..2, 0..1 this gives 1, 0, 2, 2, the last from 1 - 0 + 1.
    for (int32_t k = 0; k < d; ++k) {
        dims[1 + k] = bounds[k].first;
        dims[1 + d + k] = bounds[k].second - bounds[k].first + 1;
    }
    // The bounds must be set before this call, as the list of elements is built from them.
    MAR_build_empty_array(a);
    MMMTheader* l = *MMMgetPtrAdr(a, MAR_ELEMENTS);
    // Null entries and entries left out at the end keep the unset value the array was built with.
    // The last index runs fastest: in 1..2, 0..1 the fourth entry is (2,1).
    for (size_t i = 0; i < entries.size() && i < MMMcounter(l); ++i) {
        if (!entries[i]) continue;
        // The cell already holds a filler, which is released before the new entry takes its place.
        MMMfree(*MMMgetPtrAdr(l, i));
        *MMMgetPtrAdr(l, i) = entries[i];
    }
    // The list is signed before the array that contains it, so that the signature of the array
    // rests on the final contents.
    MSG_sig(l);
    MSG_sig(a);
    return a;
}

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
TEST_F(PrintContTest, ConstantsPrintTheirNames) {
    EXPECT_EQ(lin(MMMcopy(ZELV_CAT_BOOL_TRUE)), "TRUE");
    EXPECT_EQ(lin(MMMcopy(ZELV_CAT_BOOL_FALSE)), "FALSE");
    EXPECT_EQ(lin(MMMcopy(ZELV_CAT_BOOL_UNKNOWN)), "UNKNOWN");
    EXPECT_EQ(lin(MMMcopy(ZELV_CAT_NIL)), "NIL");
    EXPECT_EQ(lin(MMMcopy(ZELV_CAT_FAILED)), "FAIL");
    EXPECT_EQ(rows(MMMcopy(ZELV_CAT_BOOL_TRUE)), "TRUE");
    EXPECT_EQ(rows(MMMcopy(ZELV_CAT_FAILED)), "FAIL");
}

TEST_F(PrintContTest, NullIsNothingAtTopLevelAndNullCallElsewhere) {
    EXPECT_EQ(lin(MMMcopy(ZELV_CAT_NULL), 10), "");
    // At context 20 an empty text would leave a gap in the surrounding expression, so the value
    // appears as a call.
    EXPECT_EQ(lin(MMMcopy(ZELV_CAT_NULL), 20), "null()");
    MMMTheader* box = MIO_out_cat_null(ZELV_CAT_NULL, 10);
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    // The printer answers a box of size 0 rather than a null pointer, and the caller frees it like
    // any other.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0);
    MMMfree(box);
    // NULL inside a list; nothing at all as a result.
    EXPECT_EQ(lin(kxout::list({ident("a"), MMMcopy(ZELV_CAT_NULL)})), "[a, null()]");
    EXPECT_EQ(kxprint2::result(ZELV_CAT_NULL, false), "");
}

// ---------------------------------------------------------------------------
// Lists and sets
// ---------------------------------------------------------------------------
TEST_F(PrintContTest, ListsPrintInSquareBrackets) {
    EXPECT_EQ(lin(kxout::list({ident("a"), ident("b")})), "[a, b]");
    EXPECT_EQ(lin(kxout::list({})), "[]");
    EXPECT_EQ(rows(kxout::list({ident("a"), ident("b")})), "[a, b]");
    EXPECT_EQ(rows(kxout::list({})), "[]");
    // Entries that bind weaker than a list entry get parentheses.
    EXPECT_EQ(lin(kxout::list({expr("_exprseq", {ident("a"), ident("b")}), num(1)})),
              "[(a, b), 1]");
    // A value without a printer inside a list.
    EXPECT_EQ(lin(kxout::list({MTR_new_cat_frame(MMMcopy(ZELV_CAT_NIL), str("f"))})), "[/* 19 */]");
    // A centred result line.
    MMMTheader* l = kxout::list({ident("a"), ident("b")});
    // The text is 6 columns wide, so (75 - 6) / 2 = 34 blanks, rounded down, centre it.
    EXPECT_EQ(kxprint2::result(l, false), "\n" + std::string(34, ' ') + "[a, b]\n");
    MMMfree(l);
}

TEST_F(PrintContTest, ListOfThreeRowEntriesGetsTallBrackets) {
    MMMTheader* a = array({{1, 2}, {1, 2}}, {num(1), num(2), num(3), num(4)});
    const std::string r = rows(kxout::list({a}));
    // The framed matrix inside takes five rows, so the list bracket is drawn over several rows
    // too. Its top starts with "-- ", and further down its bar stands two blanks before the bar of
    // the matrix, which gives "|  |".
    EXPECT_EQ(r.substr(0, 3), "-- ");
    EXPECT_NE(r.find("|  |"), std::string::npos) << r;
}

TEST_F(PrintContTest, SetsFollowTheSortSlotOrFallBackToTheirOwnOrder) {
    // The names are put in against the alphabet, so that the set's own order, b before a, can be
    // told from a sorted one.
    MMMTheader* s = set({ident("b"), ident("a")});
    // Without a sort slot: the set's own order.
    EXPECT_EQ(linearAt(s, 10), "{b, a}");

    // The library's sort slot of DOM_SET orders the entries.
    kxout::gSlots[DOM_SET]["sort"] = ident("setsort");
    int calls = 0;
    // Plays the library's sort function: it collects copies of the keys from the table inside the
    // set, sorts them by name and returns them as a list. The printer takes the order of the
    // entries from that list.
    kxout::gFunctions["setsort"] = [&calls](MMMTheader* call) {
        ++calls;
        MMMTheader* st = kxout::held(call);
        std::vector<MMMTheader*> keys;
        for (MAMT_iterator it(*MMMgetPtrAdr(st, 0)); !it.at_end(); it.next())
            keys.push_back(MMMcopy(it.key()));
        std::sort(keys.begin(), keys.end(), [](MMMTheader* x, MMMTheader* y) {
            return std::string(MNS_ident_text(x)) < MNS_ident_text(y);
        });
        return kxout::list(keys);
    };
    EXPECT_EQ(linearAt(s, 10), "{a, b}");
    EXPECT_EQ(prettyRows(s, 10), "{a, b}");
    // The linear and the pretty print have each asked the library once.
    EXPECT_EQ(calls, 2);

    // FAIL (or anything that is not a list) keeps the set's own order.
    kxout::gFunctions["setsort"] = [](MMMTheader*) { return MMMcopy(ZELV_CAT_FAILED); };
    EXPECT_EQ(linearAt(s, 10), "{b, a}");
    // A library function that is missing leaves the call unevaluated.
    kxout::gFunctions.erase("setsort");
    EXPECT_EQ(linearAt(s, 10), "{b, a}");

    // The debugger's listing never calls the library.
    kxout::gFunctions["setsort"] = [&calls](MMMTheader*) {
        ++calls;
        return MMMcopy(ZELV_CAT_FAILED);
    };
    // The counter starts again from 0, and the function just registered still counts. It staying
    // at 0 shows that debug mode never reached the library, not merely that the answer was
    // ignored.
    calls = 0;
    MIOV_DEBUG_MODE = true;
    EXPECT_EQ(linearAt(s, 10), "{b, a}");
    MIOV_DEBUG_MODE = false;
    EXPECT_EQ(calls, 0);
    MMMfree(s);
    EXPECT_EQ(lin(set({})), "{}");
    EXPECT_EQ(rows(set({})), "{}");
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------
TEST_F(PrintContTest, TablesLinearHaveNoBlanks) {
    // The linear form joins key and value with a bare "=" and the entries with a bare comma,
    // unlike the pretty form below, which puts blanks around the sign.
    EXPECT_EQ(lin(table({{ident("a"), num(1)}, {ident("b"), num(2)}})), "table(a=1,b=2)");
    EXPECT_EQ(lin(MTA_new_table()), "table()");
    // Keys and values at context 400, NULL as null().
    EXPECT_EQ(lin(table({{expr("_exprseq", {ident("a"), ident("b")}), MMMcopy(ZELV_CAT_NULL)}})),
              "table((a, b)=null())");
}

TEST_F(PrintContTest, TablesPrettyOneEntryPerRow) {
    // Each entry has a row of its own, indented by two and ended by a comma except for the last.
    // An empty table stays on one line.
    EXPECT_EQ(rows(table({{ident("a"), num(1)}, {ident("b"), num(2)}})),
              "table(\n  a = 1,\n  b = 2\n)");
    EXPECT_EQ(rows(MTA_new_table()), "table()");
    EXPECT_EQ(rows(table({{expr("_exprseq", {ident("a"), ident("b")}), num(1)}})),
              "table(\n  (a, b) = 1\n)");
    // Printing rows uses the global block flag, which has to be off again afterwards or it would
    // affect later output.
    EXPECT_FALSE(MIOV_PRINT_BLOCK);

    // An entry too wide for the line is printed linearly.
    MEVV_TEXTWIDTH = 12;
    // With its indentation the entry needs 2 + 11 = 13 columns, one more than the width of 12. It
    // still stays in one row instead of breaking.
    EXPECT_EQ(rows(table({{ident("abc"), ident("defgh")}})), "table(\n  abc = defgh\n)");
    MEVV_TEXTWIDTH = 75;
}

TEST_F(PrintContTest, TableResultKeepsItsRows) {
    MMMTheader* t = table({{ident("a"), num(1)}, {ident("b"), num(2)}});
    // The widest row, "  a = 1,", has 8 columns, so (75 - 8) / 2 = 33 blanks. The same padding
    // goes before every row, which keeps their relative indentation.
    const std::string pad(33, ' ');
    EXPECT_EQ(kxprint2::result(t, false),
              "\n" + pad + "table(\n" + pad + "  a = 1,\n" + pad + "  b = 2\n" + pad + ")\n");
    MMMfree(t);
}

// ---------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------
TEST_F(PrintContTest, ArraysLinearListTheSetEntries) {
    EXPECT_EQ(lin(array({{1, 2}}, {ident("a"), ident("b")})), "array(1..2, (1) = a, (2) = b)");
    // The two unset entries are left out, and the indices count from the lower bounds: the second
    // dimension starts at 0, so the first entry is (1,0).
    EXPECT_EQ(lin(array({{1, 2}, {0, 1}}, {num(1), nullptr, nullptr, num(4)})),
              "array(1..2, 0..1, (1,0) = 1, (2,1) = 4)");
    // An array without set entries shows only its bounds.
    EXPECT_EQ(lin(array({{1, 3}}, {})), "array(1..3)");
}

TEST_F(PrintContTest, SmallArraysPrintAsFramedMatrices) {
    // Rows of a two-dimensional array are separated by an empty row and stand two blanks from the
    // frame; a single row, as below, stands one blank from it.
    EXPECT_EQ(rows(array({{1, 2}, {1, 2}}, {num(1), num(2), num(3), num(4)})),
              "+-      -+\n"
              "|  1, 2  |\n"
              "|        |\n"
              "|  3, 4  |\n"
              "+-      -+");
    // One dimension: one row; entries centred in their columns.
    EXPECT_EQ(rows(array({{1, 3}}, {num(1), num(22), num(3)})),
              "+-        -+\n| 1, 22, 3 |\n+-        -+");
    // An unset entry shows its indices.
    EXPECT_EQ(rows(array({{1, 2}, {1, 2}}, {num(1), nullptr, num(3), num(4)})),
              "+-            -+\n"
              "|  1, ?[1, 2]  |\n"
              "|              |\n"
              "|  3,    4     |\n"
              "+-            -+");
    // The matrix separator preference.
    std::strcpy(MEVV_pref.matrixSeparator, " ");
    // The preference replaces the whole separator, comma and blank, so a single blank is left
    // between the columns.
    EXPECT_EQ(rows(array({{1, 2}}, {num(1), num(2)})), "+-   -+\n| 1 2 |\n+-   -+");
}

TEST_F(PrintContTest, WideAndHighDimensionalArraysUseTheArrayForm) {
    // The narrow width makes this short vector switch from the frame to the array form, where each
    // entry gets its own row with its index.
    MEVV_TEXTWIDTH = 20;
    EXPECT_EQ(rows(array({{1, 5}}, {num(1), num(2), num(3), num(4), num(5)})),
              "array(1..5,\n  (1) = 1,\n  (2) = 2,\n  (3) = 3,\n  (4) = 4,\n  (5) = 5\n)");
    MEVV_TEXTWIDTH = 75;
    // Three dimensions cannot be drawn as a matrix, so the array form is used although the width
    // is back at 75 and there are only two entries.
    EXPECT_EQ(rows(array({{1, 1}, {1, 1}, {1, 2}}, {ident("a"), ident("b")})),
              "array(1..1, 1..1, 1..2,\n  (1, 1, 1) = a,\n  (1, 1, 2) = b\n)");
    EXPECT_EQ(rows(array({{1, 1}, {1, 1}, {1, 1}}, {})), "array(1..1, 1..1, 1..1)");
    EXPECT_FALSE(MIOV_PRINT_BLOCK);
}

TEST_F(PrintContTest, MalformedArrayPrintsItsCategory) {
    // The object is of the array category but has one part, an empty list, and thus no usable
    // bounds. The printer must notice this and print the category number in comment signs instead
    // of reading on.
    MMMTheader* a = MTR_new_cat_cell(DOM_ARRAY, 1);
    *MMMgetPtrAdr(a, 0) = kxout::list({});
    MSG_sig(a);
    EXPECT_EQ(lin(a), "/* 24 */");
}

// ---------------------------------------------------------------------------
// Domains and domain elements
// ---------------------------------------------------------------------------
MMMTheader* domain(MMMTheader* name, MMMTheader* key) {
    // Takes over name and key and stores them in cells 11 and 13 of the body, which is part 0 of
    // the domain. A null name leaves its cell empty.
    MMMTheader* d = MTR_new_cat_dom(17);
    MMMTheader* body = *MMMgetPtrAdr(d, 0);
    *MMMgetPtrAdr(body, 11) = name;
    *MMMgetPtrAdr(body, 13) = key;
    MSG_sig(d);
    return d;
}

TEST_F(PrintContTest, DomainsPrintTheirNameOrKeyUnquoted) {
    // The name comes before the key. A null name or FAIL leads to the key, and both print without
    // quotes although they are strings.
    EXPECT_EQ(lin(domain(str("Dom::Poly"), str("Dom::Key"))), "Dom::Poly");
    EXPECT_EQ(lin(domain(nullptr, str("Dom::Key"))), "Dom::Key");
    EXPECT_EQ(lin(domain(MMMcopy(ZELV_CAT_FAILED), str("K"))), "K");
    EXPECT_EQ(rows(domain(nullptr, str("K"))), "K");
    // A domain named by itself falls back to its key.
    MMMTheader* d = domain(nullptr, str("Self"));
    *MMMgetPtrAdr(*MMMgetPtrAdr(d, 0), 11) = MMMcopy(d);
    // Printing the name would mean printing the domain again without end, so the key is used.
    EXPECT_EQ(linearAt(d, 10), "Self");
    // The domain holds a reference to itself, which has to be cut before it can be released. The
    // cell is cleared first, so that freeing d does not come upon the same reference again.
    MMMTheader** self = MMMgetPtrAdr(*MMMgetPtrAdr(d, 0), 11);
    MMMTheader* s = *self;
    *self = nullptr;
    MMMfree(s);
    MMMfree(d);
}

// Cell 0 holds the domain and the sons follow from cell 1, so one cell more than there are sons is
// needed. The domain and the sons are taken over.
MMMTheader* element(MMMTheader* d, std::vector<MMMTheader*> sons) {
    MMMTheader* x = MTR_new_cat_ext(sons.size() + 1);
    *MMMgetPtrAdr(x, 0) = d;
    for (size_t i = 0; i < sons.size(); ++i) *MMMgetPtrAdr(x, i + 1) = sons[i];
    MSG_sig(x);
    return x;
}

TEST_F(PrintContTest, DomainElementsWithoutPrintMethodPrintAsNew) {
    EXPECT_EQ(lin(element(domain(str("D"), str("D")), {num(1), num(2)})), "new(D, 1, 2)");
    EXPECT_EQ(rows(element(domain(str("D"), str("D")), {num(1), num(2)})), "new(D, 1, 2)");
}

TEST_F(PrintContTest, DomainElementsUseThePrintMethod) {
    MMMTheader* d = domain(str("D"), str("D"));
    kxprint2::gDomainSlots[d]["print"] = ident("dprint");
    // The slots are registered under the pointer d, so the element gets a copy of that same
    // domain, and d itself is released only after the last print.
    MMMTheader* x = element(MMMcopy(d), {num(7)});

    // A string answer is the finished text: it prints without quotes and keeps its newline in both
    // forms.
    kxout::gFunctions["dprint"] = [](MMMTheader*) { return str("seven\nlines"); };
    EXPECT_EQ(linearAt(x, 10), "seven\nlines");
    EXPECT_EQ(prettyRows(x, 10), "seven\nlines");

    kxout::gFunctions["dprint"] = [](MMMTheader*) {
        return expr("_plus", {ident("u"), ident("v")});
    };
    EXPECT_EQ(linearAt(x, 10), "u + v");
    EXPECT_EQ(linearAt(x, 1100), "(u + v)");  // the caller's context in linear output

    // A method answering the element itself never recurses.
    kxout::gFunctions["dprint"] = [](MMMTheader* call) { return MMMcopy(kxout::held(call)); };
    // Printing the answer would call the method again for the same element, so a fixed text ends
    // the attempt.
    EXPECT_EQ(linearAt(x, 10), "????");

    // In text conversion mode "expr2text" comes first.
    kxprint2::gDomainSlots[d]["expr2text"] = ident("dtext");
    kxout::gFunctions["dtext"] = [](MMMTheader*) { return str("T"); };
    MIOV_EXPR2TEXT_MODE = true;
    EXPECT_EQ(linearAt(x, 10), "T");
    MIOV_EXPR2TEXT_MODE = false;
    MMMfree(x);
    MMMfree(d);
}

// ---------------------------------------------------------------------------
// Built-ins, function and procedure environments, polynomials
// ---------------------------------------------------------------------------
MMMTheader* exec(std::vector<MMMTheader*> sons) {
    // The number of cells equals the number of sons, and the printer depends on it: with four
    // parts it finds a name, with two it prints the general form builtin(...).
    MMMTheader* b = MTR_new_cat_exec(sons.size());
    for (size_t i = 0; i < sons.size(); ++i) *MMMgetPtrAdr(b, i) = sons[i];
    MSG_sig(b);
    return b;
}

TEST_F(PrintContTest, BuiltinsPrintTheirName) {
    EXPECT_EQ(lin(exec({MMMcopy(ZELV_CAT_NIL), MMMcopy(ZELV_CAT_NIL), str("sin"), MMMcopy(ZELV_CAT_NIL)})),
              "sin");
    // The third part is the operator sign and the fourth the name of the function. When the fourth
    // is a string it wins, so "_plus" is printed and not "+".
    EXPECT_EQ(lin(exec({MMMcopy(ZELV_CAT_NIL), num(300), str("+"), str("_plus")})), "_plus");
    EXPECT_EQ(lin(exec({num(1), num(2)})), "builtin(1, 2)");
    EXPECT_EQ(rows(exec({num(1), num(2)})), "builtin(1, 2)");
}

// Builds an environment whose built-in is named "fenv", the text expected when no print entry is
// used. A null print leaves the table empty; otherwise the value is taken over and released after
// the write.
MMMTheader* funcEnvWithPrint(MMMTheader* print) {
    MMMTheader* f = MTR_new_cat_func_env();
    *MMMgetPtrAdr(f, 0) = exec({MMMcopy(ZELV_CAT_NIL), MMMcopy(ZELV_CAT_NIL), str("fenv"),
                                MMMcopy(ZELV_CAT_NIL)});
    *MMMgetPtrAdr(f, 1) = MMMcopy(ZELV_CAT_NIL);
    MMMTheader* t = MTA_new_table();
    if (print) {
        MMMTheader* key = str("print");
        MTA_write_table(&t, key, 0, print, 0);
        MMMfree(key);
        MMMfree(print);
    }
    *MMMgetPtrAdr(f, 2) = t;
    MSG_sig(f);
    return f;
}

TEST_F(PrintContTest, FunctionEnvironmentsUseTheirPrintEntry) {
    EXPECT_EQ(lin(funcEnvWithPrint(nullptr)), "fenv");
    kxout::gFunctions["fprint"] = [](MMMTheader*) { return str("pretty f"); };
    EXPECT_EQ(lin(funcEnvWithPrint(ident("fprint"))), "pretty f");
    // A print entry that answers the environment itself is ignored.
    kxout::gFunctions["fprint"] = [](MMMTheader* call) { return MMMcopy(kxout::held(call)); };
    EXPECT_EQ(lin(funcEnvWithPrint(ident("fprint"))), "fenv");
    // Here the environment is hidden inside the answer as an argument of g. Printing that would
    // lead back to the same entry, so this answer is ignored too, not only the environment itself.
    kxout::gFunctions["fprint"] = [](MMMTheader* call) {
        return expr("g", {MMMcopy(kxout::held(call))});
    };
    EXPECT_EQ(lin(funcEnvWithPrint(ident("fprint"))), "fenv");
}

TEST_F(PrintContTest, ProcedureEnvironmentsPrintTheirAddress) {
    MMMTheader* body = MMMcalloc(MMM_PROC_ENV, 20, 7);
    MMMTheader* e = MTR_new_cat_proc_env(body);
    // The address printed is that of the inner body, not of the value e around it, and it is
    // converted through long, which fixes how it is written as a decimal number.
    const std::string expected =
        "DOM_PROC_ENV(" + std::to_string(static_cast<long>(reinterpret_cast<uintptr_t>(body))) + ")";
    EXPECT_EQ(linearAt(e, 10), expected);
    EXPECT_EQ(prettyRows(e, 10), expected);
    // The body belongs to e from its creation on and is released with it, so it is not freed
    // separately.
    MMMfree(e);
}

TEST_F(PrintContTest, PolynomialsPrintThroughTheirExpression) {
    // The polynomial can be empty because both conversion functions below ignore their argument;
    // only what they return decides the output.
    MMMTheader* p = MTR_new_cat_cell(DOM_POLY, 0);
    MSG_sig(p);
    // No expression for it: the polynomial prints as its category.
    ZELV_lang_services.poly_to_expr = [](MMMTheader*) -> MMMTheader* { return nullptr; };
    EXPECT_EQ(linearAt(p, 10), "/* 34 */");
    // The conversion gives an ordinary call of poly with the expression and the list of its
    // variables, which then prints through the usual printers for calls, sums and lists.
    ZELV_lang_services.poly_to_expr = [](MMMTheader*) {
        return expr("poly", {expr("_plus", {ident("x"), num(1)}), kxout::list({ident("x")})});
    };
    EXPECT_EQ(linearAt(p, 10), "poly(x + 1, [x])");
    MMMfree(p);
}

}  // namespace
