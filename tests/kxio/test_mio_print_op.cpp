// Printers of operators and the printed normal forms: brackets by
// priority, sums with " - ", products with their coefficient in front,
// fractions, raised exponents, the special operators, and the order of
// sums through the library's _sortsum and its fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_op.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "lang/mev_proc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "doubles_parser.h"
#include "doubles_fixture.h"
#include "doubles_print.h"


namespace {

using kxprint::call;
using kxprint::cplx;
using kxprint::id;
using kxprint::linear;
using kxprint::num;
using kxprint::rat;
using kxprint::rows;

// The rows of a pretty box from top to bottom, with leading blanks but without line feeds.
typedef std::vector<std::string> Rows;

// These helpers build calls of the operator functions just as they are given, without simplifying
// them. The order of the operands is therefore part of each test: a numeric coefficient goes last
// in a product, and a quotient is a power with a negative exponent.
MMMTheader* plus(std::vector<MMMTheader*> a) { return call("_plus", std::move(a)); }
MMMTheader* mult(std::vector<MMMTheader*> a) { return call("_mult", std::move(a)); }
MMMTheader* power(MMMTheader* b, MMMTheader* e) { return call("_power", {b, e}); }

using PrintOpTest = kxtest::DoublesTest<kxprint::setUp, kxprint::tearDown>;

TEST_F(PrintOpTest, PrintedFormsInTheLinearForm) {
    // A number at the end of a product is its coefficient and is printed first: x, y, -2 gives
    // -2*x*y. A number at the start is an ordinary factor, so -3, x gives (-3)*x with brackets.
    const struct {
        std::function<MMMTheader*()> make;
        const char* text;
    } cases[] = {
        {[] { return cplx("-2", "-3"); }, "- 2 - 3*I"},
        {[] { return cplx("0", "-1"); }, "-I"},
        {[] { return power(id("x"), num("-1")); }, "1/x"},
        {[] { return mult({id("x"), power(id("y"), num("-1"))}); }, "x/y"},
        {[] { return mult({id("x"), id("y"), num("-1")}); }, "-x*y"},
        {[] { return mult({plus({id("a"), id("b")}), id("c")}); }, "(a + b)*c"},
        {[] { return power(rat(1, 2), id("x")); }, "(1/2)^x"},
        {[] { return call("g", {call("_exprseq", {id("a"), id("b")})}); }, "g((a, b))"},
        {[] { return call("slot", {call("f", {id("x")}), MTR_new_cat_string("a")}); },
         "(f(x))::a"},
        {[] { return kxprint::callOf(call("f", {id("x")}), {id("y")}); }, "f(x)(y)"},
        // More normal forms.
        {[] { return plus({id("a"), mult({id("b"), id("c")})}); }, "a + b*c"},
        {[] { return power(id("x"), power(id("y"), id("z"))); }, "x^(y^z)"},
        {[] { return power(power(id("x"), id("y")), id("z")); }, "(x^y)^z"},
        {[] { return plus({id("a"), id("b"), mult({id("c"), num("-1")})}); }, "a + b - c"},
        {[] { return plus({id("x"), num("-3")}); }, "x - 3"},
        {[] { return mult({id("x"), id("y"), num("-2")}); }, "-2*x*y"},
        {[] { return mult({power(id("x"), num("-1")), num("2")}); }, "2/x"},
        {[] { return mult({id("x"), power(id("y"), num("-2"))}); }, "x/y^2"},
        {[] { return mult({power(id("x"), num("-1")), id("y")}); }, "1/x*y"},
        {[] { return power(id("x"), num("-2")); }, "1/x^2"},
        {[] { return power(plus({id("a"), id("b")}), num("-1")); }, "1/(a + b)"},
        {[] { return mult({id("x"), rat(-1, 2)}); }, "-1/2*x"},
        {[] { return mult({id("x"), num("-3.5")}); }, "-3.5*x"},
        {[] { return mult({id("x"), cplx("0", "2")}); }, "2*I*x"},
        {[] { return mult({num("-3"), id("x")}); }, "(-3)*x"},
        {[] { return plus({id("a"), mult({id("b"), num("-2")})}); }, "a - 2*b"},
        {[] { return call("_equal", {plus({id("a"), id("b")}), num("0")}); }, "a + b = 0"},
        {[] { return call("_range", {num("1"), num("3")}); }, "1..3"},
        {[] { return call("_and", {id("a"), call("_not", {id("b")})}); }, "a and not b"},
        {[] { return call("_not", {call("_and", {id("a"), id("b")})}); }, "not (a and b)"},
        {[] { return call("_concat", {id("a"), plus({id("b"), id("c")})}); }, "a.(b + c)"},
        // Wrong operand counts print as calls.
        {[] { return plus({id("x")}); }, "_plus(x)"},
        {[] { return call("_not", {id("a"), id("b")}); }, "_not(a, b)"},
        {[] { return call("_divide", {id("a")}); }, "_divide(a)"},
        // The special operators.
        {[] { return call("_negate", {id("x")}); }, "-x"},
        {[] { return mult({call("_negate", {id("x")}), id("y")}); }, "(-x)*y"},
        {[] { return call("_invert", {id("x")}); }, "1/x"},
        {[] { return call("_divide", {id("x"), plus({id("y"), id("z")})}); }, "x/(y + z)"},
        {[] { return call("_subtract", {id("x"), id("y")}); }, "x - y"},
        {[] { return mult({call("_subtract", {id("x"), id("y")}), id("z")}); }, "(x - y)*z"},
    };
    // An inverted factor divides what stands before it: x, y^-1 gives x/y. In first place it needs
    // a 1 above it, so x^-1, y gives 1/x*y, which reads from left to right as the same value. With
    // the coefficient 2 at the end, x^-1 takes that as its numerator and gives 2/x.
    for (const auto& c : cases) EXPECT_EQ(linear(c.make()), c.text);
}

TEST_F(PrintOpTest, StatementSequenceAsValueIsBracketed) {
    // As a value the sequence needs brackets, since its semicolon would otherwise end the
    // surrounding statement. The separator is a semicolon, a blank and a line feed.
    EXPECT_EQ(linear(call("_stmtseq", {id("a"), id("b")})), "(a; \nb)");
    // The statement form: no brackets where statements stand, and debug
    // markers are no statements of their own.
    EXPECT_EQ(kxprint::atContext(call("_stmtseq", {id("a"), id("b")}), 0), "a; \nb");
    // The marker stands first, so this also shows that no separator is left over in front of a.
    EXPECT_EQ(linear(call("_stmtseq", {MTR_new_cat_debug(3 * 32768 + 1), id("a"), id("b")})),
              "(a; \nb)");
}

// gFunctions holds the doubles of the library functions by name and gCalls counts their calls.
// Entries are replaced and erased as the test goes on, so the order of the steps matters.
TEST_F(PrintOpTest, SumsFollowTheLibraryOrderOrTheFallback) {
    // Missing _sortsum: a non-negative term moves to the front.
    EXPECT_EQ(linear(plus({mult({id("a"), num("-1")}), id("b"), id("c")})), "b - a + c");
    // Both terms are negative, so none can move to the front and the order stays. The leading
    // minus of a sum is followed by a blank, unlike the minus of a product.
    EXPECT_EQ(linear(plus({mult({id("a"), num("-1")}), num("-2")})), "- a - 2");

    // _sortsum answering FAIL: the same fallback.
    kxprint::gFunctions["_sortsum"] = [](MMMTheader*) { return MMMcopy(ZELV_CAT_FAILED); };
    EXPECT_EQ(linear(plus({mult({id("a"), num("-1")}), id("b")})), "b - a");
    // The text alone would be the same without any call, so the count shows that _sortsum was
    // really asked before the fallback was used.
    EXPECT_GT(kxprint::gCalls["_sortsum"], 0);

    // Its own order: the terms reversed.
    kxprint::gFunctions["_sortsum"] = [](MMMTheader* s) {
        // MMMchange gets the address of r, since r may have to become an object of its own before
        // it is altered. Without this step the swap could change the sum that the printer still
        // holds.
        MMMTheader* r = MMMcopy(s);
        MMMchange(&r);
        // Place 0 holds the operator, so the terms run from 1 to the counter minus 1. Swapping the
        // first and last of three terms reverses them: a, b, c becomes c, b, a.
        std::swap(*MMMgetPtrAdr(r, 1), *MMMgetPtrAdr(r, MMMcounter(r) - 1));
        return r;
    };
    EXPECT_EQ(linear(plus({id("a"), id("b"), id("c")})), "c + b + a");

    // A failing _sortsum: ???? in the linear form, the error in the pretty
    // form.
    kxprint::gFunctions["_sortsum"] = [](MMMTheader*) -> MMMTheader* {
        // A library function reports failure by setting the error and returning null, which
        // differs from the FAIL value above that merely declines to sort.
        MEV_set_error(1035, "_sortsum");
        return nullptr;
    };
    // The linear form doesn't pass the error on but prints a placeholder in its place. The pretty
    // form below throws it, with the code that the double set.
    EXPECT_EQ(linear(plus({id("a"), id("b")})), "`????`");
    int code = 0;
    try {
        rows(plus({id("a"), id("b")}), 10);
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1035);
    // The output error state and the evaluator's error number are separate, so both are cleared.
    // Erasing the double brings back the state without _sortsum.
    MIO_error_reset(false);
    MEVV_ERROR = 0;
    kxprint::gFunctions.erase("_sortsum");

    // KeepOrder Always never sorts; the negative first term stays.
    MEVV_pref.keepOrder = 2;
    // The earlier checks have raised the counters, so they are cleared to let the zero below speak
    // for this one sum only.
    kxprint::gCalls.clear();
    EXPECT_EQ(linear(plus({mult({id("a"), num("-1")}), id("b")})), "- a + b");
    EXPECT_EQ(kxprint::gCalls["_sortsum"], 0);
    MEVV_pref.keepOrder = 1;
    // DomainsOnly does not sort while a domain element's print result prints.
    MIOV_DOM_EXT_MODE = true;
    EXPECT_EQ(kxprint::atContext(plus({id("a"), id("b"), id("c")}), 10), "a + b + c");
    MIOV_DOM_EXT_MODE = false;
}

TEST_F(PrintOpTest, SignsNegationAndNormalForms) {
    struct signCase {
        std::function<MMMTheader*()> make;
        bool negative;
    };
    // A sum counts as negative only if all its terms are: -a - b does, -a + b does not. A complex
    // number with a positive real part is not negative, whatever the sign of its imaginary part.
    // In a product the coefficient decides, at either end.
    const signCase signs[] = {
        {[] { return num("-2"); }, true},
        {[] { return rat(-1, 3); }, true},
        {[] { return num("-0.5"); }, true},
        {[] { return cplx("0", "-1"); }, true},
        {[] { return cplx("1", "-1"); }, false},
        {[] { return mult({id("x"), num("-2")}); }, true},
        {[] { return mult({num("-2"), id("x")}); }, true},
        {[] { return mult({id("x"), id("y")}); }, false},
        {[] { return call("_negate", {id("x")}); }, true},
        {[] { return plus({mult({id("a"), num("-1")}), mult({id("b"), num("-1")})}); }, true},
        {[] { return plus({mult({id("a"), num("-1")}), id("b")}); }, false},
        {[] { return id("x"); }, false},
    };
    for (const auto& s : signs) {
        // The reference keeps the object alive for both uses, so linear is given a copy of its own
        // for the failure text.
        MNST_ref x(s.make());
        EXPECT_EQ(MIO_is_neg(x), s.negative) << linear(MMMcopy(x));
    }

    struct negCase {
        std::function<MMMTheader*()> make;
        const char* text;
    };
    // Negation works on the coefficient: -2 becomes 2, -1 disappears, and a product without one
    // gets -1. A coefficient in first place stays there, so 3, x becomes -3, x and prints as
    // (-3)*x. A complex number changes the sign of both parts.
    const negCase negs[] = {
        {[] { return mult({id("x"), num("-2")}); }, "2*x"},
        {[] { return mult({id("x"), num("-1")}); }, "x"},
        {[] { return mult({id("x"), id("y")}); }, "-x*y"},
        {[] { return mult({num("3"), id("x")}); }, "(-3)*x"},
        {[] { return mult({num("-1"), id("x")}); }, "x"},
        {[] { return call("_negate", {id("x")}); }, "x"},
        {[] { return num("-5"); }, "5"},
        {[] { return cplx("1", "-1"); }, "- 1 + I"},
    };
    for (const auto& n : negs) {
        MNST_ref x(n.make());
        EXPECT_EQ(linear(MIO_negate(x, true)), n.text);
    }
    // Other values go through the library's _negate.
    kxprint::gFunctions["_negate"] = [](MMMTheader*) { return MTR_new_cat_ident("negated"); };
    // A plain identifier has no coefficient to change. The double answers with a fixed name
    // whatever its argument is, so the text shows that the library was asked.
    MNST_ref y(id("y"));
    EXPECT_EQ(linear(MIO_negate(y, true)), "negated");

    MNST_ref inv(power(id("x"), num("-3")));
    // A power counts as inverted when its exponent is a negative number. Inverting it changes the
    // sign of the exponent, so x^-3 becomes x^3 instead of a fraction.
    EXPECT_TRUE(MIO_is_inverted(inv));
    EXPECT_EQ(linear(MIO_invert(inv)), "x^3");

    // The five samples differ in one point each. The normal form wants the coefficient last, no
    // product directly inside a product, and no power of two plain numbers. A number raised to a
    // symbol is accepted.
    MNST_ref normal(mult({id("x"), id("y"), num("2")}));
    MNST_ref coefficientFirst(mult({num("2"), id("x")}));
    MNST_ref nested(mult({mult({id("x"), id("y")}), id("z")}));
    MNST_ref numberPower(power(num("2"), num("3")));
    MNST_ref powerOfSymbol(power(num("2"), id("x")));
    EXPECT_TRUE(MIO_has_normal_form(normal));
    EXPECT_FALSE(MIO_has_normal_form(coefficientFirst));
    EXPECT_FALSE(MIO_has_normal_form(nested));
    EXPECT_FALSE(MIO_has_normal_form(numberPower));
    EXPECT_TRUE(MIO_has_normal_form(powerOfSymbol));
}

TEST_F(PrintOpTest, DomainElementsAskTheirDomain) {
    // Place 0 of the element holds its domain. gSlots gives the answers to slot lookups in it:
    // each slot names a function, which is then found in gFunctions.
    MNST_ref elem(MTR_new_cat_ext(1));
    *MMMgetPtrAdr(elem, 0) = id("e");
    // Without the slots the domain has no answer, and the element counts as not negative.
    EXPECT_FALSE(MIO_is_neg(elem));
    kxprint::gSlots["isNeg"] = id("isNegFn");
    kxprint::gFunctions["isNegFn"] = [](MMMTheader*) { return MMMcopy(ZELV_CAT_BOOL_TRUE); };
    // isNeg alone is not enough: the domain needs _negate too.
    EXPECT_FALSE(MIO_is_neg(elem));
    // Only the presence of this slot matters for the sign question: the test registers no function
    // under negFn.
    kxprint::gSlots["_negate"] = id("negFn");
    EXPECT_TRUE(MIO_is_neg(elem));

    EXPECT_FALSE(MIO_is_inverted(elem));
    // The slot reuses the function that answers TRUE. Unlike isNeg, this question needs no second
    // slot: the domain has been given none for inverting.
    kxprint::gSlots["isInverted"] = id("isNegFn");
    EXPECT_TRUE(MIO_is_inverted(elem));
}

// The exponent starts in the column after the base and lies one row higher. For x^2 the box is two
// columns wide, and (75 - 2) / 2 = 36 blanks go before x, 37 before the 2.
TEST_F(PrintOpTest, PrettyPowerIsRaised) {
    // x^2 at the text width 75: exponent row, then the base, centred.
    EXPECT_EQ(kxprint::result(power(id("x"), num("2")), true, 75),
              "\n" + std::string(37, ' ') + "2\n" + std::string(36, ' ') + "x\n");
    // A sum or a fraction as base needs brackets, because the raised exponent would otherwise seem
    // to belong to its last part only. The exponent is indented by the full width of the base, 7
    // columns for (x + 1) and 5 for (1/2).
    EXPECT_EQ(rows(power(plus({id("x"), num("1")}), num("2")), 10),
              (Rows{"       2", "(x + 1)"}));
    EXPECT_EQ(rows(power(rat(1, 2), id("x")), 10), (Rows{"     x", "(1/2)"}));
    // Too wide to raise: the linear form.
    MEVV_TEXTWIDTH = 10;
    // Base and exponent take five columns each, which together reach the text width of 10. In the
    // linear form the exponent needs brackets, which its raised position makes unnecessary.
    EXPECT_EQ(rows(power(id("abcde"), plus({id("x"), id("y")})), 10), Rows{"abcde^(x + y)"});
    MEVV_TEXTWIDTH = 75;
}

TEST_F(PrintOpTest, PrettyProductsAndFractions) {
    // The bar is as wide as the wider of numerator and denominator, and the narrower one is
    // centred on it.
    EXPECT_EQ(rows(mult({id("x"), power(id("y"), num("-1"))}), 10), (Rows{"x", "-", "y"}));
    EXPECT_EQ(rows(power(id("x"), num("-1")), 10), (Rows{"1", "-", "x"}));
    EXPECT_EQ(rows(mult({id("x"), id("y"), num("-1")}), 10), Rows{"-x y"});
    EXPECT_EQ(rows(mult({plus({id("a"), id("b")}), num("-1")}), 10), Rows{"-(a + b)"});
    EXPECT_EQ(rows(mult({id("x"), num("3")}), 10), Rows{"3 x"});
    // The numerator of the coefficient goes above the bar and its denominator below: 2/3 times x
    // has "2 x" on top, a bar of three and the 3 in the middle.
    EXPECT_EQ(rows(mult({id("x"), rat(2, 3)}), 10), (Rows{"2 x", "---", " 3"}));
    // The minus goes to the row of the bar, followed by a blank, and the other rows are indented
    // by two to match. The numerator 1 is not printed beside x.
    EXPECT_EQ(rows(mult({id("x"), rat(-1, 3)}), 10), (Rows{"  x", "- -", "  3"}));
    EXPECT_EQ(rows(mult({plus({id("a"), id("b")}), id("c")}), 10), Rows{"(a + b) c"});
    // The text between factors is a global preference, so the blank is put back before the next
    // products are printed.
    std::strcpy(MEVV_pref.timesDot, "*");
    EXPECT_EQ(rows(mult({id("x"), id("y")}), 10), Rows{"x*y"});
    std::strcpy(MEVV_pref.timesDot, " ");
    // Wider than the line allows: on one line.
    MEVV_TEXTWIDTH = 10;
    // The numerator alone is 12 columns wide, more than the 10 of the line, so no fraction is
    // built. The brackets keep the whole product as the dividend.
    EXPECT_EQ(rows(mult({id("abcdefghij"), id("k"), power(id("y"), num("-1"))}), 10),
              Rows{"(abcdefghij k) / y"});
    MEVV_TEXTWIDTH = 75;
}

TEST_F(PrintOpTest, PrettySumsAndSpecialOperators) {
    EXPECT_EQ(rows(plus({id("a"), mult({id("b"), num("-1")}), id("c")}), 10), Rows{"a - b + c"});
    MEVV_pref.keepOrder = 2;
    EXPECT_EQ(rows(plus({mult({id("a"), num("-1")}), id("b")}), 10), Rows{"- a + b"});
    MEVV_pref.keepOrder = 1;
    // A sum has priority 1000, so the context 1100 of a product puts brackets around it.
    EXPECT_EQ(rows(plus({id("a"), id("b")}), 1100), Rows{"(a + b)"});
    EXPECT_EQ(rows(call("_not", {id("a")}), 10), Rows{"not a"});
    // The operator binds more weakly than a context of 300, while the outermost context of 10
    // leaves it bare.
    EXPECT_EQ(rows(call("_not", {id("a")}), 300), Rows{"(not a)"});
    EXPECT_EQ(rows(call("_negate", {id("x")}), 10), Rows{"-x"});
    // Without the brackets the minus would apply to x alone.
    EXPECT_EQ(rows(call("_negate", {plus({id("x"), id("y")})}), 10), Rows{"-(x + y)"});
    EXPECT_EQ(rows(call("_negate", {id("x")}), 1100), Rows{"(-x)"});
    EXPECT_EQ(rows(call("_invert", {id("x")}), 10), (Rows{"1", "-", "x"}));
    EXPECT_EQ(rows(call("_divide", {id("ab"), id("c")}), 10), (Rows{"ab", "--", "c"}));
    // The right operand of a difference needs brackets even though it has the same level, since x
    // - y + z would be another value.
    EXPECT_EQ(rows(call("_subtract", {id("x"), plus({id("y"), id("z")})}), 10),
              Rows{"x - (y + z)"});
    // A general operator joins its operands with its symbol.
    EXPECT_EQ(rows(call("_equal", {id("a"), num("1")}), 10), Rows{"a = 1"});
    // The box carries the priority of its operator, 400, together with the flag for a compound
    // expression, so that an outer operator can decide about brackets.
    EXPECT_EQ(kxprint::priority(call("_equal", {id("a"), num("1")}), 10), 400 | MIO_COMPOUND);
    // A statement sequence switches to the statement form.
    MNST_ref seq(call("_stmtseq", {id("a"), id("b")}));
    // The box is requested directly here and not through the helpers, so the test switches on the
    // pretty form itself.
    MIOV_PRETTY_PRINT = true;
    MNST_ref box(MIO_out_category(seq.addr(), 10, nullptr));
    EXPECT_TRUE(MIOV_PRINT_STMT);
    // The statement form stays on after the box is made. Leaving it here keeps it from carrying
    // over into later output.
    MIO_exit_stmt();
}

TEST_F(PrintOpTest, DeepFirstTermsRaiseTheOutputRecursionError) {
    MMMTheader* deep = id("x");
    // Each round makes the previous sum the first term of a new one, so the nesting is 300000
    // levels deep. The sign of a sum depends on its terms, so the check has to go down into them.
    for (int i = 0; i < 300000; ++i) deep = plus({deep, id("y")});
    int code = 0;
    try {
        // The descent must end in the error 1302 before the program stack is used up. The
        // exception is caught so that the error number can be cleared and the sum freed.
        MIO_is_neg(deep);
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1302);
    MEVV_ERROR = 0;
    MMMfree(deep);
}

// The system init file defines _sortsum in the language. The parser
// fixture with the evaluator and _procdef (but no other registered
// built-in) makes its procedures: every statement must reach execution
// without a syntax error.
TEST(SystemInitFile, DefinesSortsum) {
    // The fixtures folder is tests/fixtures of the source tree.
    const char* fixtures = std::getenv("KALIX_FIXTURES");
    // An assertion that ends the test is needed here, because a std::string must not be built from
    // a null pointer.
    ASSERT_TRUE(fixtures && *fixtures);
    const std::string path = std::string(fixtures) + "/../../lib/sysinit.kx";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream text;
    text << in.rdbuf();
    kxparse::setUp();
    // The evaluator and _procdef must be in place before the text is parsed, because procedures
    // are made during parsing.
    kxparse::addEvaluator();
    kxparse::bindBuiltin("_procdef", MEV_eval_procdef);
    const std::string tree = kxparse::tree(text.str().c_str());
    // The messages are copied before tearDown, so that the checks below don't depend on the state
    // of the fixture.
    const std::vector<std::string> messages = kxparse::gMessages;
    kxparse::tearDown();
    // messages[0] is evaluated only when the check fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(messages.empty()) << messages[0];
    // The first statement assigns the procedure made while parsing.
    const std::string first = "_stmtseq(_assign(_sortsum, <cat " + std::to_string(DOM_PROC) + ">), ";
    // A position of 0 means that the tree starts with this text. It would fail if _sortsum were
    // not assigned first or if the assigned value were not of the category DOM_PROC.
    EXPECT_EQ(tree.find(first), 0u) << tree;
}

}  // namespace
