// Sums and products of mixed operands (numbers at the word edges, floats,
// complex numbers, powers, sums, calls) put in normal form with every
// short cut of the sort on and with all of them off: the same results.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"

namespace {

using namespace kxnormal;

class NormalSwitches : public ::testing::Test {
protected:
    void SetUp() override { setUpWithOperators(); }
    void TearDown() override {
        MGSV_merge_runs = MGSV_key_views = MGSV_order_memo = true;
        tearDown();
    }
};

MMMTheader* power(MMMTheader* b, MMMTheader* e) { return call("_power", {b, e}); }

struct Maker {
    std::mt19937 gen;
    explicit Maker(unsigned seed) : gen(seed) {}
    MMMTheader* name() {
        static const char* names[] = {"x", "y", "z", "a", "b"};
        return ident(names[gen() % 5]);
    }
    MMMTheader* number() {
        static const char* texts[] = {"2147483647", "-2147483648", "4294967296",
                                      "9223372036854775807", "-9223372036854775808",
                                      "18446744073709551616", "0.5", "-2.5", "0.0", "3"};
        switch (gen() % 6) {
        case 0: return rat(long(gen() % 7) - 3, 4);
        case 1: return cplx(gen() % 2 ? "1" : "0.5", gen() % 2 ? "-2" : "3");
        case 2: return integer(int32_t(gen() % 7) - 3);
        default: return num(texts[gen() % 10]);
        }
    }
    MMMTheader* base() {
        switch (gen() % 6) {
        case 0: return plus({name(), integer(1)});
        case 1: return call("f", {name()});
        default: return name();
        }
    }
    MMMTheader* exponent() {
        switch (gen() % 5) {
        case 0: return rat(1, 2);
        case 1: return num("1.5");
        case 2: return integer(-int32_t(gen() % 3) - 1);
        default: return integer(int32_t(gen() % 4) + 2);
        }
    }
    MMMTheader* factor() {
        switch (gen() % 5) {
        case 0: return number();
        case 1: return base();
        default: return power(base(), exponent());
        }
    }
    MMMTheader* term() {
        if (gen() % 6 == 0) return number();
        const size_t k = 1 + gen() % 4;
        MNST_ref c(MTR_new_cat_expr(k + 1));
        *MMMgetPtrAdr(c, 0) = ident("_mult");
        for (size_t i = 1; i <= k; ++i) *MMMgetPtrAdr(c, i) = factor();
        MSG_sig(c);
        return c.release();
    }
    // A sum (or a product) of n operands, unevaluated.
    MMMTheader* top(bool product, size_t n) {
        MNST_ref c(MTR_new_cat_expr(n + 1));
        *MMMgetPtrAdr(c, 0) = ident(product ? "_mult" : "_plus");
        for (size_t i = 1; i <= n; ++i) *MMMgetPtrAdr(c, i) = product ? factor() : term();
        MSG_sig(c);
        return c.release();
    }
};

// The normal form's text, or the error's code.
std::string normal(MMMTheader* x, bool shortCuts) {
    MGSV_merge_runs = MGSV_key_views = MGSV_order_memo = shortCuts;
    std::string r;
    // (No event poll in the test kernel.)
    MEVV_interrupt = 0;
    try {
        MNST_ref v(evaluate(x, 0));
        r = show(v);
    } catch (const MEVT_error& e) {
        r = "error " + std::to_string(e.code);
    }
    MGSV_merge_runs = MGSV_key_views = MGSV_order_memo = true;
    return r;
}

TEST_F(NormalSwitches, MixedSumsAndProductsGiveTheSameNormalForms) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        const bool product = seed % 4 == 0;
        const size_t n = 2 + seed * 13 % (seed % 5 == 0 ? 150 : 25);
        // Each way gets its own input built from the same seed.
        Maker m1(seed), m2(seed);
        MNST_ref a(m1.top(product, n));
        MNST_ref b(m2.top(product, n));
        const std::string input = show(a);
        const std::string fast = normal(a, true);
        const std::string slow = normal(b, false);
        EXPECT_EQ(fast, slow) << "seed " << seed << "\ninput " << input;
    }
}

}  // namespace
