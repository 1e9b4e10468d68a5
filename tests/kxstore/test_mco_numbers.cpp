// Numbers, intervals, domains and domain elements in mcode: the raw word
// layouts, round trips with their signatures, the text form with its float
// format, the refusal of damaged number data, domains rebuilt by finding or
// evaluating them, and elements of library domains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_out.h"
#include "base/mbs_restore.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mdm_interface.h"
#include "mcode/mt_xdr.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

#include "doubles_ident.h"
#include "kernel_error.h"
#include "doubles_builders.h"
namespace kxsave {
// The fixture runs this before it installs its own evaluator doubles, and runs the counterpart
// after it has released gMade.
void setUp();
void tearDown();
}  // namespace kxsave

namespace {

using kxtest::list;

using Bytes = std::vector<unsigned char>;
using kxident::gMessages;

// Big-endian words of a hand-made stream.
struct Wire {
    Bytes b;
    // Shifting by 24, 16, 8 and 0 fixes the byte order whatever the host: 0x8096 becomes 00 00 80
    // 96. Returning the object lets a test chain a whole stream in one expression.
    Wire& w(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
        return *this;
    }
    // Image words lie in memory in host order, so each one goes through w() instead of being
    // copied as bytes.
    Wire& words(const uint32_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) w(p[i]);
        return *this;
    }
    // Two words and four single bytes make 12 bytes, which keeps the buffer a multiple of four, as
    // text() needs.
    Wire& header(unsigned char longformat, unsigned char coding) {
        w(0x8096).w(4);
        b.insert(b.end(), {longformat, 1, coding, 0});
        return *this;
    }
    Wire& obj(uint32_t code, uint32_t length) { return w(code).w(0).w(length); }
    // A single byte fills a whole word, as XDR has it: byte(2) gives 00 00 00 02.
    Wire& byte(unsigned char c) { return w(c); }
    // The size goes out twice, then the characters, then zeros up to a word boundary: "Dom::T"
    // takes 8 + 6 + 2 = 16 bytes. The padding is measured on the whole buffer, so everything
    // before the text must already end on a word boundary.
    Wire& text(const std::string& t) {
        w(static_cast<uint32_t>(t.size())).w(static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
};

using kxtest::errorOf;

// The pointer still belongs to the parent. A test that stores it elsewhere takes its own reference
// with MMMcopy.
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

MMMTheader* number(const char* text) { return MCA_init_cat_pari(MCAP::lisexpr(text, prec), 1); }

// The division reduces to lowest terms, so p and q need not survive as given, and a q that divides
// p yields an integer instead of a fraction.
MMMTheader* fraction(long p, long q) { return MCA_init_cat_pari(MCAP::gdiv(MCAP::stoi(p), MCAP::stoi(q)), 1); }

// A complex number built as it stands (no normalisation).
MMMTheader* complexOf(MCAT_gen re, MCAT_gen im) { return MCA_make_cat_pari(MCAP::mkcomplex(re, im), 1); }

// --- doubles of the evaluator's domain services -----------------------------
// The domain that "make" builds; evaluations.
MMMTheader* gMade = nullptr;
// Both doubles below count here. A test that expects 0 thereby shows that reading the data ran no
// evaluation.
int gEvaluations = 0;

// The key and an empty slot table go into the body first and the signature is taken last, because
// it depends on the sons.
MMMTheader* newDomain(const char* key) {
    MMMTheader* d = MTR_new_cat_dom(MCO_DOMAIN_BODY_SONS);
    MMMTheader* body = son(d, 0);
    *MMMgetPtrAdr(body, MCO_DOMAIN_KEY) = MTR_new_cat_string(key);
    *MMMgetPtrAdr(body, MCO_DOMAIN_SLOTS) = MTA_new_table();
    MSG_sig(d);
    return d;
}

// Evaluation of calls op(args) whose operator is a string: "make" gives
// gMade, "elem" an element of gMade holding the argument, "toexpr" turns an
// element into the call elem(its son 1).
MMMTheader* evalDouble(MMMTheader* x, int32_t, int32_t) {
    ++gEvaluations;
    MMMTheader* op = son(x, 0);
    // An operator that is not a string gets the empty name, which matches no branch, so the call
    // comes back as itself.
    const std::string name = MTR_is_cat(op, DOM_STRING) ? MSR_get_string(op) : "";
    // The copy is another reference to the same cell, which is why tests can compare the result
    // with gMade by pointer.
    if (name == "make") return MMMcopy(gMade);
    if (name == "elem") {
        MMMTheader* e = MTR_new_cat_ext(2);
        *MMMgetPtrAdr(e, 0) = MMMcopy(gMade);
        *MMMgetPtrAdr(e, 1) = MMMcopy(son(x, 1));
        MSG_sig(e);
        return e;
    }
    if (name == "toexpr") {
        MNST_ref elem(MTR_new_cat_string("elem"));
        // Son 1 of the call is the element, and son 1 of that is its first content. An element
        // (domain, 5, "x") becomes elem(5), and the "x" is dropped.
        return MTR_new_cat_expr(elem.get(), 1, son(son(x, 1), 1));
    }
    return MMMcopy(x);
}

MMMTheader* evalSelf(MMMTheader* x, int32_t, int32_t) {
    ++gEvaluations;
    return MMMcopy(x);
}

class McoNumbersTest : public ::testing::Test {
protected:
    // The evaluator's domain table up (the real one), under the doubles of
    // evaluation.
    static void domainTableUp() {
        kxtest::add("MEV/eval");
        kxtest::add("MEV/arith");
        // The doubles are entered again after the two add calls, so they stand whatever those
        // calls put into these table places.
        MEVV_JumpTab[DOM_EXPR] = evalDouble;
        MEVV_JumpTab[DOM_STRING] = evalSelf;
    }

    // The count and the domain table start fresh for each test. A domain left over from another
    // test would be found by its key, and the reader would then skip the path under test.
    void SetUp() override {
        kxsave::setUp();
        gEvaluations = 0;
        MEVV_DOMAIN_ASS_MEM = MAM_create(0);
        MEVV_JumpTab[DOM_EXPR] = evalDouble;
        MEVV_JumpTab[DOM_STRING] = evalSelf;
    }
    // gMade is released while the kernel state is still up, and it is null in tests that build no
    // domain. Clearing it keeps the next test from freeing the same cell again.
    void TearDown() override {
        MMMfree(gMade);
        gMade = nullptr;
        kxsave::tearDown();
    }

    // A longformat of 1 writes raw words and 2 writes text. Coding 5 replaces repeated objects by
    // back references, while 4 writes them out again. The status check is an EXPECT because an
    // ASSERT cannot stand in a function that returns a value.
    Bytes encode(MMMTheader* x, unsigned char longformat, unsigned char coding) {
        MTheapStream heap(512, 512);
        MTxdrScanner scanner(&heap, 2);
        MTkernParser parser(&scanner);
        MTmcodeHeader const h(150, longformat, 1, coding, 0);
        EXPECT_EQ(parser.write(x, &h), 0);
        // The bytes are copied out because the heap stream ends with this function.
        return Bytes(heap.data(), heap.data() + heap.length());
    }

    // Taking the bytes by value gives the stream a buffer of its own that can be written to and
    // lives until the read is over. The result is set to null first without being freed, so a
    // caller must not pass the address of a pointer that still owns a cell.
    MTmcodeParser::Stat decode(Bytes bytes, MMMTheader** out, bool evaluate = false) {
        MTbufferStream buf(bytes.data(), static_cast<unsigned int>(bytes.size()));
        MTxdrScanner scanner(&buf, 2);
        MTkernParser parser(&scanner);
        // Evaluation is off unless the test asks for it, so a stream that needs it is refused by
        // default.
        parser.allowEvaluation(evaluate);
        *out = nullptr;
        return parser.read(out);
    }

    // The caller owns the result. It is null when reading failed, hence the ASSERT on it in the
    // tests before they look inside.
    MMMTheader* roundTrip(MMMTheader* x, unsigned char longformat, unsigned char coding, bool evaluate = false) {
        MMMTheader* back = nullptr;
        EXPECT_EQ(decode(encode(x, longformat, coding), &back, evaluate), 0);
        return back;
    }
};

// --------------------------------------------------------------- numbers

TEST_F(McoNumbersTest, FractionTravelsAsLengthsWordZeroAndItsTwoIntegers) {
    MNST_ref q(fraction(3, 4));
    const uint32_t* img = MCA_cat_image(q);
    // Words 1 and 2 of a fraction's image are the distances, in words, from the start of the image
    // to the numerator and the denominator.
    const uint32_t* num = img + img[1];
    const uint32_t* den = img + img[2];
    ASSERT_EQ(num[2], 3u);
    ASSERT_EQ(den[2], 4u);
    Wire want;
    // Both lengths come first, then the fraction's word 0, then the two integers. The distances in
    // words 1 and 2 are not sent, so the reader has to work them out again from the lengths.
    want.header(1, 4).obj(0x4004, 1).w(3).w(3).w(img[0]).words(num, 3).words(den, 3);
    const Bytes bytes = encode(q, 1, 4);
    EXPECT_EQ(bytes, want.b);

    MNST_ref back(nullptr);
    ASSERT_EQ(decode(bytes, back.addr()), 0);
    EXPECT_EQ(MTR_cat(back), DOM_RAT);
    EXPECT_TRUE(MCM_equal_intern(back, q));
    EXPECT_EQ(back->getSig(), q->getSig());
    EXPECT_EQ(son(back, 0)->getSig(), son(q, 0)->getSig());
}

TEST_F(McoNumbersTest, ComplexWithIntegerAndFractionPartsHasOneAndTwoComponents) {
    MNST_ref z(complexOf(MCAP::stoi(2), MCAP::gdiv(MCAP::stoi(-3), MCAP::stoi(4))));
    ASSERT_EQ(MTR_cat(z), DOM_COMPLEX);
    const uint32_t* img = MCA_cat_image(z);
    const uint32_t* re = img + img[1];
    const uint32_t* im = img + img[2];
    // The distances inside the imaginary fraction also count from the start of the whole image,
    // not from the fraction itself, so img is the base here and not im.
    const uint32_t* num = img + im[1];
    const uint32_t* den = img + im[2];
    Wire want;
    // The real part 2 has one component and the imaginary part -3/4 has two, hence the counts 1
    // and 2, followed by the three lengths of 3. The words then follow depth first: complex word
    // 0, the real part, the fraction's word 0, numerator, denominator.
    want.header(1, 5).obj(0x4006, 1).w(1).w(2).w(3).w(3).w(3).w(img[0]).words(re, 3).w(im[0]).words(num, 3).words(
        den, 3);
    EXPECT_EQ(encode(z, 1, 5), want.b);
    MNST_ref back(roundTrip(z, 1, 5));
    ASSERT_TRUE(back.get());
    EXPECT_TRUE(MCM_equal_intern(back, z));
    EXPECT_EQ(son(back, 0)->getSig(), son(z, 0)->getSig());
}

TEST_F(McoNumbersTest, NumbersRoundTripInRawWordsWithTheirSignatures) {
    // The values sit on the edges: the two ends of the 32-bit range, the first integer above it,
    // integers of several words, a float zero, complex numbers with parts of unequal kinds, and
    // the three special floats.
    std::vector<MMMTheader*> values = {
        number("0"),   number("1"),        number("-7"),       number("2147483647"), number("-2147483648"),
        number("2147483648"), number("-1000000000000000000000000000000"), number("1.5"),
        number("-3.25e-10"), MMMcopy(MCAC_r_zero), fraction(-5, 7), MMMcopy(MCAC_ci),
        complexOf(MCAP::lisexpr("1.25", prec), MCAP::lisexpr("-2.5", prec)),
        complexOf(MCAP::gdiv(MCAP::stoi(1), MCAP::stoi(3)), MCAP::lisexpr("12345678901234567890", prec)),
        MMMcopy(MCAC_rd_inf), MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_nan)};
    // Measured after the values exist, so any difference at the end comes from cells that the
    // round trips failed to release.
    const size_t used = MMMused_memory();
    for (MMMTheader* x : values) {
        for (unsigned char coding : {4, 5}) {
            MNST_ref back(roundTrip(x, 1, coding));
            ASSERT_TRUE(back.get());
            EXPECT_EQ(MTR_cat(back), MTR_cat(x));
            const uint32_t* a = MCA_cat_image(x);
            const uint32_t* b = MCA_cat_image(back);
            EXPECT_EQ(son(back, 0)->getSize(), son(x, 0)->getSize());
            EXPECT_EQ(std::memcmp(a, b, son(x, 0)->getSize()), 0);
            EXPECT_EQ(son(back, 0)->getSig(), son(x, 0)->getSig());
            EXPECT_EQ(back->getSig(), x->getSig());
        }
    }
    EXPECT_EQ(MMMused_memory(), used) << "cells left behind";
    for (MMMTheader* x : values) MMMfree(x);
    // The special floats keep their sign bytes; RD_INF signs as 1.
    MNST_ref inf(roundTrip(MCAC_rd_inf, 1, 5));
    // The top byte of word 1 holds the sign. It is 2 here, where an ordinary positive integer has
    // 1.
    EXPECT_EQ(MCA_cat_image(inf)[1] >> 24, 2u);
    EXPECT_EQ(son(inf, 0)->getSig(), 1u);
}

TEST_F(McoNumbersTest, IntegerLongerThanItsValueTravelsByItsEffectiveLength) {
    // An image whose length exceeds its effective length sends only the
    // effective words; the reader makes the two agree.
    const uint32_t image[5] = {(1u << 24) | (1u << 16) | 5u, (1u << 24) | 3u, 42u, 0xdeadbeefu, 0xdeadbeefu};
    // Word 0 claims five words and word 1 says three are in use. The two filler words behind 42
    // must not reach the stream.
    MNST_ref x(MCA_init_cat_image(image, 5));
    Wire want;
    // The announced length is the effective 3, yet word 0 goes out unchanged and still says 5.
    // Three words follow it in the count, so the reader cannot take its length from word 0.
    want.header(1, 4).obj(0x4003, 1).w(3).w(image[0]).w(image[1]).w(42);
    EXPECT_EQ(encode(x, 1, 4), want.b);
    MNST_ref back(nullptr);
    ASSERT_EQ(decode(want.b, back.addr()), 0);
    EXPECT_EQ(MCA_int_value(back), 42);
    // The low 16 bits of word 0 hold the length, which the reader has brought from 5 down to 3.
    EXPECT_EQ(MCA_cat_image(back)[0] & 0xffffu, 3u);
}

TEST_F(McoNumbersTest, DamagedRawNumbersAreRefusedWithAStatus) {
    // In word 0 the top byte is the kind (1 integer, 2 real, 4 fraction, 6 complex) and the low
    // bits are the length in words. In pos the top byte is the sign and the low bits are the
    // effective length.
    const uint32_t one = (1u << 24) | 3u, pos = (1u << 24) | 3u, real3 = (2u << 24) | 3u, frac = (4u << 24) | 3u,
                   cplx = (6u << 24) | 3u;
    struct Case {
        const char* what;
        Wire in;
        MTmcodeParser::Stat status;
    };
    std::vector<Case> cases;
    // Puts the stream header and an object header of length 1 in front of the body. Status 10 is
    // expected where the stream ends before the words it announced, and status 2 where the words
    // contradict each other.
    auto add = [&](const char* what, uint32_t code, MTmcodeParser::Stat st, std::function<void(Wire&)> body) {
        Wire w;
        w.header(1, 4).obj(code, 1);
        body(w);
        cases.push_back({what, w, st});
    };
    add("length 1", 0x4003, 2, [&](Wire& w) { w.w(1).w(one); });
    // A length must fit the low 16 bits of word 0, so 65535 is the most. Only one word follows
    // here, and status 2 instead of 10 shows that the length is judged before the words are
    // fetched.
    add("length beyond an image", 0x4003, 2, [&](Wire& w) { w.w(70000).w(one); });
    add("negative length", 0x4003, 2, [&](Wire& w) { w.w(0xffffffffu); });
    add("words missing", 0x4003, 10, [&](Wire& w) { w.w(3).w(one).w(pos); });
    add("a real under DOM_INT", 0x4003, 2, [&](Wire& w) { w.w(3).w(real3).w(0x800001u).w(0x80000000u); });
    // Word 1 claims nine words in use where three exist. Arithmetic that trusted it would read
    // past the image.
    add("effective length above the words", 0x4003, 2, [&](Wire& w) { w.w(3).w(one).w((1u << 24) | 9u).w(5); });
    // Four words are sent while word 0 says three. A real is refused for this, whereas an integer
    // with the same disagreement is brought into line.
    add("real length disagrees", 0x4002, 2,
        [&](Wire& w) { w.w(4).w(real3).w(0x800001u).w(0x80000000u).w(0); });
    add("fraction word 0 of an integer", 0x4004, 2,
        [&](Wire& w) { w.w(3).w(3).w(one).w(one).w(pos).w(1).w(one).w(pos).w(2); });
    add("fraction of reals", 0x4004, 2,
        [&](Wire& w) { w.w(3).w(3).w(frac).w(real3).w(0x800001u).w(0x80000000u).w(one).w(pos).w(2); });
    // A part has one component, or two when it is a fraction, so a count of 3 fits no number.
    add("three components", 0x4006, 2, [&](Wire& w) { w.w(3).w(1); });
    add("complex word 0 of a fraction", 0x4006, 2,
        [&](Wire& w) { w.w(1).w(1).w(3).w(3).w(frac).w(one).w(pos).w(1).w(one).w(pos).w(2); });
    add("complex ends early", 0x4006, 10, [&](Wire& w) { w.w(1).w(1).w(3).w(3).w(cplx).w(one); });
    for (Case& c : cases) {
        MNST_ref back(nullptr);
        EXPECT_EQ(decode(c.in.b, back.addr()), c.status) << c.what;
        // A refused object must leave no partly built cell with the caller.
        EXPECT_EQ(back.get(), nullptr) << c.what;
    }
}

// The text form is read as a number, without the language's parser: a
// text that is no number (a program among them) is a damaged object.
TEST_F(McoNumbersTest, TextFormReadsNumbersAndNothingElse) {
    auto cplx = [](MCAT_gen re, MCAT_gen im) {
        return MCA_init_cat_pari(MCAP::mkcomplex(re, im), 1);
    };
    auto lib = [](const char* text) { return MCAP::lisexpr(text, prec); };
    const struct {
        const char* text;
        std::function<MMMTheader*()> value;
        int16_t category;
    } numbers[] = {
        {"1234", [] { return number("1234"); }, DOM_INT},
        {"-42", [] { return number("-42"); }, DOM_INT},
        {"12345678901234567890123", [] { return number("12345678901234567890123"); }, CAT_BIG_INT},
        {"2/3", [] { return fraction(2, 3); }, DOM_RAT},
        {"-4/6", [] { return fraction(-2, 3); }, DOM_RAT},
        {"1.25", [] { return number("1.25"); }, DOM_FLOAT},
        {"1e+20", [] { return number("1.0e20"); }, DOM_FLOAT},
        {"-2.5E-3", [] { return number("-0.0025"); }, DOM_FLOAT},
        {"I", [&] { return cplx(lib("0"), lib("1")); }, DOM_COMPLEX},
        {"-2*I", [&] { return cplx(lib("0"), lib("-2")); }, DOM_COMPLEX},
        {"- 1/2 - 3/4*I",
         [&] { return cplx(MCAP::gdiv(lib("-1"), lib("2")), MCAP::gdiv(lib("-3"), lib("4"))); },
         DOM_COMPLEX},
        {"1 + 0.5*I", [&] { return cplx(lib("1.0"), lib("0.5")); }, DOM_COMPLEX},
    };
    for (const auto& n : numbers) {
        Wire w;
        // The object code is 0x4002 for every row, even for integers, fractions and complex
        // numbers. The category of the result therefore has to come from the text and not from the
        // code.
        w.header(2, 4).obj(0x4002, 1).text(n.text);
        MNST_ref x(nullptr);
        ASSERT_EQ(decode(w.b, x.addr()), 0) << n.text;
        EXPECT_EQ(MTR_category(x), n.category) << n.text;
        // The wanted value is built without the text reader: "-4/6" is compared with the reduced
        // -2/3, and "1 + 0.5*I" with a number whose real part is the float 1.0.
        MNST_ref want(n.value());
        EXPECT_TRUE(MCM_equal_intern(x, want)) << n.text;
    }
    Wire inf;
    inf.header(2, 4).obj(0x4002, 1).text("RD_NINF");
    MNST_ref x(nullptr);
    ASSERT_EQ(decode(inf.b, x.addr()), 0);
    // The pointers are compared, since the name must give the shared constant itself and not an
    // equal cell.
    EXPECT_EQ(x.get(), MCAC_rd_ninf);
    // Several of these have a value in the language, such as 2^3, 1 + 2 and I*I, but they call for
    // arithmetic. Others break the form: the imaginary part of 2*I + 1 stands first, and .5 and 1.
    // lack digits on one side of the point.
    for (const char* bad : {"x -> x", "f(1)", "1 +", "1/0", "2^3", "", " ", "1.", ".5", "--1",
                            "I*I", "2*I + 1", "1 + 2", "1e", "RD_INFX", "0x10", "1 2"}) {
        Wire w;
        w.header(2, 4).obj(0x4002, 1).text(bad);
        MNST_ref back(nullptr);
        EXPECT_EQ(decode(w.b, back.addr()), MTmcodeParser::CreateError) << bad;
        EXPECT_EQ(back.get(), nullptr) << bad;
    }
    Wire cut;
    // The first length word is there and the stream then ends, so the status is 10 and not
    // CreateError.
    cut.header(2, 4).obj(0x4002, 1).w(3);
    MMMTheader* none = nullptr;
    EXPECT_EQ(decode(cut.b, &none), 10);
    // The float format is restored on every way out.
    EXPECT_EQ(MEVV_pref.floatFormat[0], 'e');
}

TEST_F(McoNumbersTest, TextFormWritesTheLinearTextWithFloatFormatG) {
    // A number printer double that records the float format in force.
    static std::string formats;
    // The string is static so that the lambda can use it without a capture, which it needs to
    // convert to a plain function pointer. It is cleared because it outlives one run of the test.
    formats.clear();
    MIOT_cat_out const saved = MIOV_JumpTab[DOM_INT];
    kxtest::add("MIO/out");
    MIOV_JumpTab[DOM_INT] = [](MMMTheader* x, long) -> MMMTheader* {
        formats += MEVV_pref.floatFormat[0];
        MIO_print_string(std::to_string(MCA_int_value(x)).c_str());
        return nullptr;
    };
    MNST_ref n(number("-42"));
    Wire want;
    want.header(2, 4).obj(0x4003, 1).text("-42");
    EXPECT_EQ(encode(n, 2, 4), want.b);
    MIO_exit();
    MIOV_JumpTab[DOM_INT] = saved;
    // A single letter shows both that the printer ran once and that the format was g at that
    // moment. The next check shows that it is back to e afterwards.
    EXPECT_EQ(formats, "g");
    EXPECT_EQ(MEVV_pref.floatFormat[0], 'e');
}

TEST_F(McoNumbersTest, CellsWithoutANumberBodyAreNotWritten) {
    MNST_ref hollow(MTR_new_cat_cell(DOM_INT, 1));
    MTheapStream heap(512, 512);
    MTxdrScanner scanner(&heap, 2);
    MTkernParser parser(&scanner);
    // Raw words and text reach the number's body by different ways, so both have to notice that it
    // is absent. The writer raises kernel error 1005 here instead of returning a status.
    for (unsigned char longformat : {1, 2}) {
        MTmcodeHeader const h(150, longformat, 1, 4, 0);
        EXPECT_EQ(errorOf([&] { parser.write(hollow, &h); }), 1005);
    }
}

// -------------------------------------------------------------- intervals

MMMTheader* interval(MMMTheader* left, MMMTheader* right) {
    // The order is real left, imaginary left, real right, imaginary right, so sons 0 and 2 of the
    // box are the real bounds. The interval takes over the references passed in.
    return MCO_interval_of(left, MMMcopy(MCAC_r_zero), right, MMMcopy(MCAC_r_zero));
}

TEST_F(McoNumbersTest, RealIntervalKeepsItsBoundsAndGetsRealZeroImaginaryBounds) {
    // One bound is a float and the other an integer, so the round trip also shows that neither is
    // converted to the kind of the other.
    MNST_ref iv(interval(number("1.0"), number("2")));
    for (unsigned char coding : {4, 5}) {
        MNST_ref back(roundTrip(iv, 1, coding));
        ASSERT_TRUE(back.get());
        ASSERT_TRUE(MTR_is_cat(back, DOM_INTERVAL));
        // A count of 1 means that the reader kept no reference of its own.
        ASSERT_EQ(MMMcounter(back), 1u);
        MMMTheader* box = son(back, 0);
        EXPECT_TRUE(MCM_equal_intern(son(box, 0), son(son(iv, 0), 0)));
        EXPECT_TRUE(MCM_equal_intern(son(box, 2), son(son(iv, 0), 2)));
        // The imaginary bounds are not in the stream. The reader fills in the shared zero cell,
        // hence the comparison by pointer.
        EXPECT_EQ(son(box, 1), MCAC_r_zero);
        EXPECT_EQ(son(box, 3), MCAC_r_zero);
        EXPECT_EQ(back->getSig(), iv->getSig());
    }
    // Only the real bounds travel: two objects after the header.
    Wire want;
    want.header(1, 4).obj(0x4008, 1).obj(0x4002, 1);
    Bytes bytes = encode(iv, 1, 4);
    // This form of std::equal runs to the end of want, so the first 36 bytes are compared: the
    // stream header and two object headers.
    EXPECT_TRUE(std::equal(want.b.begin(), want.b.end(), bytes.begin()));
}

TEST_F(McoNumbersTest, IntervalsWithBoundsOutOfOrderOrNotRealAreRefused) {
    MNST_ref reversed(interval(number("3"), number("2")));
    MNST_ref complexBound(interval(MMMcopy(MCAC_ci), number("2")));
    MNST_ref undefined(interval(MMMcopy(MCAC_rd_nan), number("2")));
    // Infinite bounds are legal as long as they are in order, which sets them apart from the
    // undefined bound above.
    MNST_ref infinite(interval(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_rd_inf)));
    MMMTheader* back = nullptr;
    for (MMMTheader* bad : {reversed.get(), complexBound.get(), undefined.get()}) {
        // The writer does not check bounds, since encode expects status 0 for these intervals. The
        // refusal comes from the reader.
        EXPECT_EQ(decode(encode(bad, 1, 4), &back), 2);
        EXPECT_EQ(back, nullptr);
    }
    ASSERT_EQ(decode(encode(infinite, 1, 4), &back), 0);
    MMMfree(back);
}

// ---------------------------------------------------------------- domains

MMMTheader* call(const char* op, std::vector<MMMTheader*> args) {
    // The operator is a string and not an identifier because evalDouble recognises its calls by
    // string operators.
    MNST_ref o(MTR_new_cat_string(op));
    return MTR_build_cat_expr_array(o.get(), args.size(), args.data());
}

// Matches may start at any byte and may overlap. Adding the needle's size on the left avoids an
// unsigned subtraction that would wrap when the needle is longer than the data.
size_t count(const Bytes& hay, const Bytes& needle) {
    size_t n = 0;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) ++n;
    return n;
}

// Enters the domain under its key, which is how the reader finds a domain that the kernel already
// knows.
void registerDomain(MMMTheader* d) {
    MAM_insert(&MEVV_DOMAIN_ASS_MEM, son(son(d, 0), MCO_DOMAIN_KEY), d);
}

MMMTheader* slotsOf(MMMTheader* d) { return son(son(d, 0), MCO_DOMAIN_SLOTS); }

// ------------------------------------------------------------ polynomials

// A term cell of k terms over n exponent words each, with the given
// coefficients and trailing son.
MMMTheader* terms(std::vector<std::vector<int32_t>> expos, std::vector<MMMTheader*> coeffs,
                  MMMTheader* trailing = nullptr) {
    // The number of variables is taken from the first row, so there must be at least one row, one
    // for each coefficient, and all of the same length.
    const size_t k = coeffs.size(), n = expos[0].size();
    // The exponents lie as raw 32-bit words in the cell's own memory, and the coefficients are its
    // sons. Two terms over two variables take 4 * 2 * 2 = 16 bytes and 2 + 1 sons, the last being
    // the trailing one.
    MMMTheader* t = MMMpalloc(MMM_DIST_POLY, 4 * k * n, k + 1);
    for (size_t i = 0; i < k; ++i) {
        std::memcpy(static_cast<int32_t*>(MMMgetMemAdr(t)) + i * n, expos[i].data(), 4 * n);
        *MMMgetPtrAdr(t, i) = coeffs[i];
    }
    *MMMgetPtrAdr(t, k) = trailing;
    MSG_sig(t);
    return t;
}

// The cell takes over the three references, and the signature is taken once they are in place.
MMMTheader* polyCell(int16_t cat, MMMTheader* body, MMMTheader* vars, MMMTheader* ring) {
    MMMTheader* p = MTR_new_cat_cell(cat, 3);
    *MMMgetPtrAdr(p, 0) = body;
    *MMMgetPtrAdr(p, 1) = vars;
    *MMMgetPtrAdr(p, 2) = ring;
    MSG_sig(p);
    return p;
}

MMMTheader* identList(std::vector<const char*> names) {
    MMMTheader* l = MTR_new_cat_stat_list(names.size());
    for (size_t i = 0; i < names.size(); ++i) *MMMgetPtrAdr(l, i) = MTR_new_cat_ident(names[i]);
    MSG_sig(l);
    return l;
}

TEST_F(McoNumbersTest, PolynomialTravelsAsCountsRingExponentsCoefficientsAndNames) {
    // 3*x^2*y + 5 over [x, y] and Expr
    MNST_ref p(polyCell(DOM_POLY, terms({{2, 1}, {0, 0}}, {MCA_new_int(3), MCA_new_int(5)}),
                        identList({"x", "y"}), MTR_new_cat_ident("Expr")));
    const Bytes bytes = encode(p, 1, 4);
    Wire head;
    // Two terms, two variables and ring kind 0 for Expr, then the exponents term by term: 2 1 for
    // x^2*y and 0 0 for the constant.
    head.obj(0x4022, 3).w(2).w(2).w(0).w(2).w(1).w(0).w(0);
    EXPECT_EQ(count(bytes, head.b), 1u);
    // The two names stand directly behind each other as bare texts, with no object header between
    // them.
    EXPECT_EQ(count(bytes, Wire().text("x").text("y").b), 1u);
    MNST_ref back(roundTrip(p, 1, 4));
    ASSERT_TRUE(MTR_is_cat(back.get(), DOM_POLY));
    EXPECT_TRUE(MCM_equal_intern(back.get(), p));
    EXPECT_EQ(back->getSig(), p->getSig());
}

TEST_F(McoNumbersTest, PolynomialRingsVariablesAndTheZeroPolynomialRoundTrip) {
    MNST_ref intmod(MTR_new_cat_ident("IntMod"));
    MNST_ref seven(MCA_new_int(7));
    MNST_ref sinx(call("sin", {MTR_new_cat_ident("x")}));
    MMMTheader* vars = MTR_new_cat_stat_list(2);
    *MMMgetPtrAdr(vars, 0) = MTR_new_cat_ident("y");
    *MMMgetPtrAdr(vars, 1) = MMMcopy(sinx.get());
    MSG_sig(vars);
    MNST_ref mod(polyCell(DOM_POLY, terms({{1, 1}, {0, 2}}, {MCA_new_int(3), MCA_new_int(6)}), vars,
                          MTR_new_cat_expr(intmod.get(), 1, seven.get())));
    // a variable that is no identifier: the marker 3 before the ring kind 1
    const Bytes bytes = encode(mod, 1, 4);
    // When all variables are identifiers the ring kind follows the two counts directly. Here
    // sin(x) is among them, so the marker comes in between.
    EXPECT_EQ(count(bytes, Wire().w(2).w(2).w(3).w(1).b), 1u);
    MNST_ref back(roundTrip(mod, 1, 4));
    EXPECT_TRUE(MCM_equal_intern(back.get(), mod));
    // The zero polynomial has the integer 0 as its body instead of a term cell, and it travels as
    // a term count of 0 with its variable count and ring kind intact.
    MNST_ref zero(polyCell(DOM_POLY, MCA_new_int(0), identList({"x"}), MTR_new_cat_ident("Expr")));
    EXPECT_EQ(count(encode(zero, 1, 4), Wire().obj(0x4022, 3).w(0).w(1).w(0).b), 1u);
    MNST_ref zback(roundTrip(zero, 1, 4));
    EXPECT_TRUE(MCM_equal_intern(zback.get(), zero));
}

TEST_F(McoNumbersTest, RecursivePolynomialTravelsAsItsSonsWithNestedBodies) {
    // (y + 1)*x + 1 with x over y, no ordering
    MMMTheader* inner = terms({{1}, {0}}, {MCA_new_int(1), MCA_new_int(1)}, MTR_new_cat_ident("y"));
    // The coefficient of x is itself a term cell, the one in y. The trailing son names the
    // variable of each level, so the polynomial needs no separate variable list and has NIL in its
    // place.
    MMMTheader* body = terms({{1}, {0}}, {inner, MCA_new_int(1)}, MTR_new_cat_ident("x"));
    MNST_ref r(polyCell(DOM_RPOLY, body, MMMcopy(ZELV_CAT_NIL), MTR_new_cat_ident("Expr")));
    const Bytes bytes = encode(r, 1, 4);
    // The body's length 3 is two coefficients plus the trailing variable. Then come one exponent
    // per term and the exponents 1 and 0. The nested body has a header of the same kind, but the
    // outer header in front makes the pattern unique.
    EXPECT_EQ(count(bytes, Wire().obj(0x4028, 3).obj(45, 3).w(1).w(1).w(0).b), 1u);
    MNST_ref back(roundTrip(r, 1, 4));
    ASSERT_TRUE(MTR_is_cat(back.get(), DOM_RPOLY));
    EXPECT_TRUE(MCM_equal_intern(back.get(), r));
    EXPECT_EQ(back->getSig(), r->getSig());
}

TEST_F(McoNumbersTest, DamagedPolynomialsAreRefusedWithAStatus) {
    MMMTheader* out = nullptr;
    // exponents not descending: 3*x^2 + 5 with its exponent words swapped
    MNST_ref p(polyCell(DOM_POLY, terms({{2}, {0}}, {MCA_new_int(3), MCA_new_int(5)}), identList({"x"}),
                        MTR_new_cat_ident("Expr")));
    Bytes up = encode(p, 1, 4);
    const Bytes words = Wire().w(2).w(1).w(0).w(2).w(0).b;
    auto at = std::search(up.begin(), up.end(), words.begin(), words.end());
    ASSERT_NE(at, up.end());
    // Bytes 15 and 19 are the low bytes of the fourth and fifth words, the exponents 2 and 0.
    // Swapping them gives 0 and 2, and the rest of the stream stays valid.
    std::swap(at[15], at[19]);
    EXPECT_EQ(decode(up, &out), 2);
    // negative term count
    EXPECT_EQ(decode(Wire().header(1, 4).obj(0x4022, 3).w(0xffffffffu).w(1).w(0).b, &out), 2);
    // a term count beyond what any stream may announce
    EXPECT_EQ(decode(Wire().header(1, 4).obj(0x4022, 3).w(0x7fffffffu).w(0x7fffffffu).w(0).b, &out), 2);
    // A recursive polynomial has three sons: body, variables and ring.
    EXPECT_EQ(decode(Wire().header(1, 4).obj(0x4028, 2).b, &out), 2);
    // Length 1 leaves room for the trailing son but for no term. The stream after this one has a
    // term but no exponent word for it.
    EXPECT_EQ(decode(Wire().header(1, 4).obj(45, 1).w(1).b, &out), 2);
    EXPECT_EQ(decode(Wire().header(1, 4).obj(45, 2).w(0).b, &out), 2);
    EXPECT_EQ(out, nullptr);
}


TEST_F(McoNumbersTest, DomainWithCreateDomTravelsAsKeyAndValueAndFindsTheExistingDomain) {
    MNST_ref d(newDomain("Dom::T"));
    MTA_write_table(MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_SLOTS), MNST_ref(MTR_new_cat_string("create_dom")),
                    0, MNST_ref(call("make", {})), 0);
    MNST_ref l(list({MMMcopy(d), MMMcopy(d)}));

    // Key and "create_dom" value; the second occurrence is a reference to
    // the number the domain got after them (key 1, "make" 2, the call 3).
    Wire domain;
    // The byte 2 says that the key is followed by the "create_dom" value. That value is the call
    // itself, not evaluated, and its length 1 is the operator without arguments.
    domain.obj(0x4023, 1).byte(2).obj(0x400A, 1).text("Dom::T").obj(0x401A, 1).obj(0x400A, 1).text("make");
    Wire five;
    five.header(1, 5).obj(0x4017, 2);
    five.b.insert(five.b.end(), domain.b.begin(), domain.b.end());
    five.obj(0x40C9, 0).w(4);
    EXPECT_EQ(encode(l, 1, 5), five.b);
    // Without back references the domain is written in full each time.
    Bytes four = encode(l, 1, 4);
    EXPECT_EQ(count(four, domain.b), 2u);

    // A kernel that knows the key returns its domain and evaluates nothing.
    registerDomain(d);
    // Both codings must lead to the same cell: in one the second son is a back reference, in the
    // other the key is looked up a second time.
    for (const Bytes& bytes : {five.b, four}) {
        MNST_ref back(nullptr);
        ASSERT_EQ(decode(bytes, back.addr()), 0);
        EXPECT_EQ(son(back, 0), d.get());
        EXPECT_EQ(son(back, 1), d.get());
    }
    EXPECT_EQ(gEvaluations, 0);

    // Otherwise "create_dom" builds it, which data alone may not do.
    MAM_free(&MEVV_DOMAIN_ASS_MEM);
    // The domain d is no longer in the table, so its key is not found and the reader has to turn
    // to the "create_dom" value.
    gMade = newDomain("Dom::T");
    MNST_ref back(nullptr);
    EXPECT_EQ(decode(five.b, back.addr()), 2);
    // The refusal has to come before the evaluator is called, not after.
    EXPECT_EQ(gEvaluations, 0);
    ASSERT_EQ(decode(five.b, back.addr(), true), 0);
    EXPECT_EQ(son(back, 0), gMade);
    EXPECT_EQ(son(back, 1), gMade);
    // The second son refers back to the finished domain, so one evaluation serves both.
    EXPECT_EQ(gEvaluations, 1);
}

TEST_F(McoNumbersTest, DomainHoldingItselfIsNumberedBeforeItsSlots) {
    domainTableUp();
    MNST_ref d(newDomain("Dom::S"));
    MTA_write_table(MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_SLOTS), MNST_ref(MTR_new_cat_string("self")), 0, d, 0);
    MTA_write_table(MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_SLOTS), MNST_ref(MTR_new_cat_string("n")), 0,
                    MNST_ref(number("7")), 0);
    // With coding 5 the key is 1 and the domain 2, and the inner occurrence
    // is reference 2; with coding 4 only the domain has a number, and the
    // reference follows the byte 1.
    Wire head;
    // The byte 0 marks a domain without "create_dom": its key is followed by its slots.
    head.obj(0x4023, 1).byte(0).obj(0x400A, 1).text("Dom::S").obj(0x4019, 2);
    Bytes five = encode(d, 1, 5), four = encode(d, 1, 4);
    EXPECT_EQ(count(five, head.b), 1u);
    EXPECT_EQ(count(five, Wire().obj(0x40C9, 0).w(2).b), 1u);
    EXPECT_EQ(count(four, Wire().obj(0x4023, 1).byte(1).obj(0x40C9, 0).w(1).b), 1u);

    // "n" stands for the name of quick-reference slot 1 here: a new
    // domain's slots read are brought into its quick references.
    MNST_ref quickName(MTR_new_cat_string("n"));
    MMMTheader* quickCell = quickName.get();
    const MBST_restore<MMMTheader**> keepQuick(MEVV_DOMAIN_INDEXARRAY[1]);
    // The array holds addresses of cell pointers, so the entry points at a local variable here.
    // The restore object above puts the old entry back at the end of the test, before that address
    // goes stale.
    MEVV_DOMAIN_INDEXARRAY[1] = &quickCell;
    for (const Bytes& bytes : {five, four}) {
        // Without this the second pass would find the domain built by the first under its key, and
        // its slots would not be read in.
        MAM_free(&MEVV_DOMAIN_ASS_MEM);
        MNST_ref back(nullptr);
        ASSERT_EQ(decode(bytes, back.addr()), 0);
        ASSERT_NE(back.get(), d.get());
        MMMTheader* self = nullptr;
        ASSERT_TRUE(MTA_read_table(slotsOf(back), MNST_ref(MTR_new_cat_string("self")), 0, &self));
        EXPECT_EQ(self, back.get());
        MMMfree(self);
        ASSERT_TRUE(son(son(back, 0), 1));
        EXPECT_EQ(MCA_int_value(son(son(back, 0), 1)), 7);
        MMMTheader* known = nullptr;
        EXPECT_TRUE(MAM_in(MEVV_DOMAIN_ASS_MEM, MNST_ref(MTR_new_cat_string("Dom::S")), &known));
        // The reader has also entered the new domain under its key, so later streams find this
        // same cell.
        EXPECT_EQ(known, back.get());
        MMMfree(known);
        MMMreplace(MMMgetPtrAdr(son(back, 0), MCO_DOMAIN_SLOTS), nullptr);  // break the cycle
    }

    // A domain that exists keeps its own slots.
    MAM_free(&MEVV_DOMAIN_ASS_MEM);
    MNST_ref mine(newDomain("Dom::S"));
    registerDomain(mine);
    MNST_ref back(nullptr);
    ASSERT_EQ(decode(five, back.addr()), 0);
    EXPECT_EQ(back.get(), mine.get());
    // The slots in the stream are read past but not stored: the table stays empty, and the next
    // check shows the same for the quick reference.
    EXPECT_EQ(MAM_count(son(slotsOf(mine), 0)), 0);
    EXPECT_EQ(son(son(mine, 0), 1), nullptr);
    // The domain d holds itself through its slot "self", so its count could not reach zero while
    // the table is in place.
    MMMreplace(MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_SLOTS), nullptr);
}

TEST_F(McoNumbersTest, DomainElementsTravelAsSonsOrThroughCreateDomElem) {
    domainTableUp();
    MNST_ref d(newDomain("Dom::E"));
    registerDomain(d);
    MNST_ref e(MTR_new_cat_ext(3));
    *MMMgetPtrAdr(e, 0) = MMMcopy(d);
    *MMMgetPtrAdr(e, 1) = number("5");
    *MMMgetPtrAdr(e, 2) = MTR_new_cat_string("x");
    MSG_sig(e);

    // No "create_dom_elem" is set yet, so all three sons travel as they are, and the domain among
    // them is found by its key.
    MNST_ref plain(roundTrip(e, 1, 5));
    ASSERT_TRUE(plain.get());
    EXPECT_EQ(son(plain, 0), d.get());
    EXPECT_TRUE(MCM_equal_intern(plain, e));

    // With create_dom_elem the header keeps the son count and one CAT_EXT2
    // object follows, holding what create_dom_elem made of the element.
    MMMreplace(MMMgetPtrAdr(son(d, 0), MCO_QUICK_CREATE_DOM_ELEM),
               MNST_ref(MTR_new_cat_string("toexpr")).get());
    Bytes bytes = encode(e, 1, 5);
    Wire want;
    // The length 3 is the element's own son count. The wrapped expression has length 2, the
    // operator "elem" and its argument 5.
    want.header(1, 5).obj(0x4024, 3).obj(0x4012, 1).obj(0x401A, 2).obj(0x400A, 1).text("elem").obj(0x4003, 1);
    ASSERT_GE(bytes.size(), want.b.size());
    EXPECT_TRUE(std::equal(want.b.begin(), want.b.end(), bytes.begin()));
    // Writing called "toexpr" once. The count also covers the plain round trip above, which
    // therefore evaluated nothing.
    EXPECT_EQ(gEvaluations, 1);

    MNST_ref back(nullptr);
    EXPECT_EQ(decode(bytes, back.addr()), 2);
    // Evaluating elem(5) puts gMade into the new element, so it has to be d for the result to
    // belong to the right domain.
    gMade = MMMcopy(d);
    ASSERT_EQ(decode(bytes, back.addr(), true), 0);
    ASSERT_TRUE(MTR_is_cat(back, CAT_DOM_ELEMENT));
    EXPECT_EQ(son(back, 0), d.get());
    EXPECT_EQ(MCA_int_value(son(back, 1)), 5);

    // A first son that is neither a domain nor a CAT_EXT2.
    Wire wrong;
    wrong.header(1, 4).obj(0x4024, 2).obj(0x400A, 1).text("no");
    MMMTheader* out = nullptr;
    // This case raises a kernel error instead of returning a status, so it is caught by its
    // number.
    EXPECT_EQ(errorOf([&] { decode(wrong.b, &out); }), 1062);
    EXPECT_NE(gMessages.back().find("Reading wrong MCODE object, expecting a \"CAT_DOM\" object"),
              std::string::npos);
}

TEST_F(McoNumbersTest, Ext2WrapsOneObject) {
    MNST_ref w(MTR_new_cat_ext2(MTR_new_cat_string("w")));
    MNST_ref back(roundTrip(w, 1, 5));
    ASSERT_TRUE(MTR_is_cat(back, CAT_EXT2));
    EXPECT_TRUE(MCM_equal_intern(back, w));
    MMMTheader* out = nullptr;
    // The wrapper holds exactly one object, so an announced length of 2 is refused.
    EXPECT_EQ(decode(Wire().header(1, 4).obj(0x4012, 2).b, &out), 2);
}

}  // namespace
