// The library seam: error translation, stack doubling, the stack mark,
// the event poll, the number reader and start/end.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <random>
#include <string>

#include "arith/mca_numtheory.h"
#include "arith/mca_pari_family.h"
#include "arith/mca_seam_internal.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mtr_constructors.h"
#include "test_mca_support.h"

using namespace kxnum;

namespace {

class McaSeam : public NumberTest {};

TEST_F(McaSeam, LibraryErrorsBecomeTheirLegacyNumbers) {
    Hold one(num("1")), zero(num("0")), big(num("1.0e2000000"));
    struct Row {
        const char* what;
        std::function<void()> f;
        int code;
    };
    const Row rows[] = {
        {"1/0", [&] { MCA_calc_gen(one, zero, nullptr, MCA_OP_DIV); }, 23},
        {"1 mod 0", [&] { MCA_calc_gen(one, zero, nullptr, MCA_OP_MOD); }, 36},
        {"1 div 0", [&] { MCA_calc_gen(one, zero, nullptr, MCA_OP_DIVENT); }, 36},
        {"I < 1", [&] { MCAP::gcmp(MCAP::gi(), MCAP::gun()); }, 282},
        {"log(0)", [&] { MCAP::glog(MCAP::gzero(), prec); }, 426},
        {"exp(1e30)", [&] { MCAP::gexp(MCAP::dbltor(1e30), prec); }, 98},
        {"double(1e5000000)", [&] { MCAP::rtodbl(MCA_cat_to_pari(big)); }, 45},
        {"1/0.0", [&] { MCAP::gdiv(MCAP::gun(), MCAP::gzeror()); }, 23},
        {"image exponent", [&] { MMMfree(MCA_init_cat_pari(MCAP::real2n(1L << 30, prec), 1)); }, 98},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(errorOf(r.f), r.code) << r.what;
        MCA_reset_avma();
        EXPECT_EQ(MCA_avma(), MCAV_avglob);
    }
    EXPECT_NE(gMessages.find("Division by zero"), std::string::npos) << gMessages;
}

// Reals below the smallest normal double become the nearest subnormal
// (ties to even), not 0.
TEST_F(McaSeam, TinyRealsBecomeSubnormalDoubles) {
    const double ulp = std::ldexp(1.0, -1074);
    struct Row {
        long times;  // the real: times * 2^shift
        long shift;
        double want;
    };
    const Row rows[] = {
        {1, -1075, 0.0},       {3, -1075, 2 * ulp},  {5, -1076, ulp},
        {-1, -1074, -ulp},     {1, -1080, 0.0},      {(1L << 52) - 1, -1074, std::ldexp(1.0, -1022) - ulp},
        {(1L << 53) - 1, -1075, std::ldexp(1.0, -1022)},
    };
    for (const Row& r : rows) {
        MCAT_gen x = MCAP::gmulsg(r.times, MCAP::real2n(r.shift, prec));
        EXPECT_EQ(MCAP::rtodbl(x), r.want) << r.times << " * 2^" << r.shift;
    }
    std::mt19937_64 rng(1074);
    for (int i = 0; i < 2000; ++i) {
        const double d = std::ldexp(double(rng() >> 12), -1074) * (rng() & 1 ? -1 : 1);
        EXPECT_EQ(MCAP::rtodbl(MCAP::dbltor(d)), d) << std::hexfloat << d;
    }
    MCA_reset_avma();
}

// The stack grows by itself, and after the command gives back what it took.
TEST_F(McaSeam, TheStackGrowsUpToItsMaximumAndShrinksAfterTheCommand) {
    const long start = MCA_stack_committed();
    EXPECT_GT(MCA_stack_size(), 256L * 1000000) << "a quarter of the memory by default";
    // 40 powers of 200 KB each, all kept on the stack.
    auto hungry = [] {
        for (long i = 0; i < 40; ++i) MCAP::gpuigs(MCAP::stoi(3), 1000000 + i);
    };
    EXPECT_EQ(errorOf(hungry), 0);
    EXPECT_GT(MCA_stack_committed(), start);
    const MCAT_sp top = MCA_avma();
    MCA_shrink_stack();  // what the powers left lies below the start size: kept
    EXPECT_GT(MCA_stack_committed(), start);
    EXPECT_EQ(MCA_avma(), top);
    MCA_reset_avma();
    MCA_shrink_stack();
    EXPECT_EQ(MCA_stack_committed(), start);
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
    EXPECT_EQ(errorOf(hungry), 0);
    MCA_reset_avma();
}

// -a gives the largest size.
class McaSmallStack : public NumberTest {
protected:
    long stackBytes() const override { return 1000000; }
    void SetUp() override {
        ZELV_env.arithStackGiven = true;
        NumberTest::SetUp();
    }
    void TearDown() override {
        ZELV_env.arithStackGiven = false;
        NumberTest::TearDown();
    }
};

TEST_F(McaSmallStack, OverflowDoublesTheStackAndTheRetypedCommandSucceeds) {
    ASSERT_EQ(MCA_stack_size(), 1000000);
    Hold pi(MCA_recompute_pi(nullptr));
    MMMTheader* cachedPi = MCAV_gpi;
    const unsigned long gen = MCA_stack_generation();
    MMMTheader* result = nullptr;
    auto command = [&result] { result = MCA_init_cat_pari(MCAP::mpfact(100000), 1); };
    EXPECT_EQ(errorOf(command), 44);
    EXPECT_EQ(MCA_stack_size(), 2000000);
    EXPECT_NE(MCA_stack_generation(), gen);
    EXPECT_NE(gMessages.find("New size: 1953 KB"), std::string::npos) << gMessages;
    MCA_reset_avma();
    // Cells made before still hold their values; pi is not computed again.
    Hold one(num("1"));
    EXPECT_EQ(one.cell, MCAC_one);
    Hold pi2(MCA_recompute_pi(nullptr));
    EXPECT_EQ(MCAV_gpi, cachedPi);
    EXPECT_TRUE(MCM_equal_intern(pi, pi2));
    EXPECT_NEAR(toDouble(MCAC_half), 0.5, 0.0);
    // The same command again.
    EXPECT_EQ(errorOf(command), 0);
    Hold r(result);
    EXPECT_EQ(cat(r), CAT_BIG_INT);
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
}

TEST_F(McaSeam, StackMarkRestoresOnEveryWayOut) {
    const MCAT_sp av = MCA_avma(), mark = MCAV_avglob;
    {
        MCAT_stack_mark m;
        MCAP::stoi(12345);
        EXPECT_EQ(MCAV_avglob, av);
        Hold x(num("77"));  // a reset goes back to the inner mark only
        EXPECT_EQ(MCA_avma(), av);
        MCAP::stoi(1);
    }
    EXPECT_EQ(MCA_avma(), av);
    EXPECT_EQ(MCAV_avglob, mark);
    EXPECT_EQ(errorOf([] {
                  MCAT_stack_mark m;
                  MCAP::gdiv(MCAP::gun(), MCAP::gzero());
              }),
              23);
    EXPECT_EQ(MCA_avma(), av);
    EXPECT_EQ(MCAV_avglob, mark);
}

TEST_F(McaSeam, LongLoopsPollAndAnInterruptLeavesTheStackAtTheMark) {
    gPolls = 0;
    Hold one(num("1"));
    MMMTheader* x = MMMcopy(one.cell);
    for (int i = 0; i < 3000; ++i) MCA_plus_minus(&x, 1);
    EXPECT_EQ(MCA_int_value(x), 3001);
    MMMfree(x);
    EXPECT_GE(gPolls, 2);
    // The poll turns a pending interrupt into error 1102 inside a library
    // loop; the error handling's reset puts the stack back at the mark.
    MCA_set_digits(300);
    gPollError = 1102;
    EXPECT_EQ(errorOf([] { MMMfree(MCA_compute_catalan(prec)); }), 1102);
    gPollError = 0;
    EXPECT_NE(MCA_avma(), MCAV_avglob);
    MCA_reset_avma();
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
}

TEST_F(McaSeam, TheCpuTimerOnlyAsksForAPoll) {
    MCA_set_poll_timer(1000);
    gPolls = 0;
    // Busy library work for well over one timer period, in few steps.
    MCA_set_digits(3000);
    for (int i = 0; i < 40 && gPolls == 0; ++i) {
        MCAT_stack_mark m;
        MCAP::gexp(MCAP::gtofp(MCAP::stoi(i + 1), prec), prec);
    }
    MCA_set_poll_timer(0);
    EXPECT_GE(gPolls, 1);
}

// Calls that may run long run in a child process while the kernel polls.
class McaDetached : public McaSeam {
protected:
    void SetUp() override {
        McaSeam::SetUp();
        MCA_set_detached_calls(true);
    }
    void TearDown() override {
        MCA_set_detached_calls(false);
        McaSeam::TearDown();
    }
    // Every child has been reaped: the kernel reaps them without waiting,
    // at its polls; each ends within milliseconds of its answer or kill.
    static bool noChildLeft() {
        for (int i = 0; i < 200 && MCA_detached_pending(false) > 0; ++i) usleep(10000);
        return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
    }
};

// A result that comes from the child is the one the kernel computes
// itself, for every kind of object the long calls answer with.
TEST_F(McaDetached, ResultsFromTheChildEqualTheKernelsOwn) {
    std::mt19937_64 rng(20261217);
    struct Row {
        const char* what;
        std::function<MCAT_gen()> call;
    };
    MCAT_gen n = nullptr, p = nullptr, a = nullptr;
    const Row rows[] = {
        {"factor", [&] { return MCAP::auxdecomp(n); }},
        {"phi", [&] { return MCAP::phi(n); }},
        {"next prime", [&] { return MCAP::bigprem(MCAP::gpuigs(n, 5), prec); }},
        {"is prime", [&] { return MCAP::isprime(n) ? MCAP::gun() : MCAP::gzero(); }},
        {"is prime (a prime)", [&] { return MCAP::isprime(p) ? MCAP::gun() : MCAP::gzero(); }},
        {"igamma", [&] { return MCAP::lib_incgam(a, MCAP::dbltor(2.5), prec); }},
        {"gamma far out", [&] { return MCAP::ggamma(MCAP::gadd(a, MCAP::gi()), prec); }},
    };
    for (int round = 0; round < 6; ++round) {
        MCAT_stack_mark mark;
        // A prime above the size whose proof runs in a child, a number
        // above the size factored in a child (the prime times small
        // numbers: quick to factor), and an argument far out.
        MCA_set_detached_calls(false);
        p = MCAP::bigprem(MCAP::gaddsg(long(rng() >> 2), MCAP::gpuigs(MCAP::stoi(2), 193)), prec);
        n = p;
        for (int k = 0; k < 3; ++k) n = MCAP::gmul(n, MCAP::stoi(long(rng() % 60000) + 2));
        a = MCAP::gaddsg(long(rng() % 100000) + 1024, MCAP::dbltor(0.25));
        for (const Row& r : rows) {
            MCA_set_detached_calls(true);
            MCAT_gen there = r.call();
            MCA_set_detached_calls(false);
            MCAT_gen here = r.call();
            EXPECT_TRUE(MCAP::gegal(there, here))
                << r.what << " of " << MCAP::itostr(n) << ", a = " << MCA_gen_exponent(a)
                << " (seed 20261217, round " << round << ")";
        }
    }
    EXPECT_TRUE(noChildLeft());
}

// The library's errors in the child are the kernel's errors, and a child
// that the poll stops (an interrupt while 2^251-1 is factored) is ended;
// the kernel goes on with the next call.
TEST_F(McaDetached, ErrorsAndInterruptsEndTheChildAndTheKernelGoesOn) {
    MCA_set_digits(2000);
    for (bool detached : {true, false}) {
        MCA_set_detached_calls(detached);
        EXPECT_EQ(errorOf([] { MCAP::ggamma(MCAP::gzero(), prec); }), 426) << detached;
    }
    MCA_set_detached_calls(true);
    MCA_set_digits(10);
    MCAT_gen m = MCAP::lisexpr(
        "3618502788666131106986593281521497120414687020801267626233049500247285301247", prec);
    const MCAT_sp before = MCA_avma();
    gPolls = 0;
    gPollError = 1102;
    EXPECT_EQ(errorOf([m] { MCAP::auxdecomp(m); }), 1102);
    gPollError = 0;
    EXPECT_EQ(gPolls, 1);
    EXPECT_EQ(MCA_avma(), before);
    EXPECT_TRUE(noChildLeft());
    // 3 (2^127 - 1), a prime times 3: factored at once.
    MCAT_gen p = MCAP::gaddsg(-1, MCAP::gpuigs(MCAP::stoi(2), 127));
    MCAT_gen f = MCAP::auxdecomp(MCAP::gmul(p, MCAP::stoi(3)));
    MCA_set_detached_calls(false);
    EXPECT_TRUE(MCAP::gegal(f, MCAP::auxdecomp(MCAP::gmul(p, MCAP::stoi(3)))));
    EXPECT_TRUE(noChildLeft());
}

// Proofs of large primes build class polynomials, whose modular
// algorithms start from the library's sieve of primes above 2^31: the
// child divided by zero while that sieve was never made. A composite near
// each prime is told apart. (The proofs run in the child, as in the
// kernel: the library's caches that they fill are not cleared by its end,
// which a second start of the library in this test program would meet.)
TEST_F(McaDetached, ProofsOfLargePrimesAnswer) {
    MCAT_gen two = MCAP::stoi(2);
    MCAT_gen p800 = MCAP::bigprem(MCAP::gpuigs(two, 800), prec);
    MCAT_gen m1279 = MCAP::gaddsg(-1, MCAP::gpuigs(two, 1279));
    for (MCAT_gen p : {p800, m1279}) {
        EXPECT_TRUE(MCAP::isprime(p)) << MCAP::itostr(p);
        EXPECT_FALSE(MCAP::isprime(MCAP::gaddsg(2, p))) << MCAP::itostr(p);
    }
    EXPECT_TRUE(noChildLeft());
}

// A child that dies of a signal gives the kernel's own error naming the
// function that asked, not the internal failure (which asks for a bug
// report and ends the kernel after ten), and the kernel goes on.
TEST_F(McaDetached, AChildThatDiesGivesAnErrorNamingTheCall) {
    const int32_t internalBefore = MEVV_internal_error_cnt;
    for (int sig : {SIGFPE, SIGSEGV, SIGABRT}) {
        gMessages.clear();
        MCAT_gen (*dies)(void*) = [](void* s) -> MCAT_gen {
            signal(*static_cast<int*>(s), SIG_DFL);
            raise(*static_cast<int*>(s));
            return nullptr;
        };
        EXPECT_EQ(errorOf([&] { MCA_lib_call_long(dies, &sig, "isprime"); }), 1202) << sig;
        EXPECT_EQ(gMessages, "Error: Computation failed in the arithmetic library [isprime]\n")
            << sig;
    }
    EXPECT_EQ(MEVV_internal_error_cnt, internalBefore);
    EXPECT_TRUE(MCAP::isprime(MCAP::stoi(101)));
    EXPECT_TRUE(noChildLeft());
}

TEST_F(McaSeam, TheNumberReaderReadsNumbersOnly) {
    Hold a(num("-000123")), b(num("4.5e3")), c(num("+.5"));
    EXPECT_EQ(MCA_int_value(a), -123);
    EXPECT_EQ(cat(b), DOM_FLOAT);
    EXPECT_DOUBLE_EQ(toDouble(b), 4500.0);
    EXPECT_DOUBLE_EQ(toDouble(c), 0.5);
    for (const char* bad : {"", "-", "1+1", "1e", "system(\"true\")", "0x10", "1.5.2", "Pi"})
        EXPECT_EQ(errorOf([bad] { MCAP::lisexpr(bad, prec); }), 1005) << bad;
    // A literal too long for any image is refused at once.
    const std::string huge(700000, '7');
    EXPECT_EQ(errorOf([&huge] { MCAP::lisexpr(huge.c_str(), prec); }), 17);
    Hold ok(num("12"));
    EXPECT_EQ(MCA_int_value(ok), 12);
}

TEST_F(McaSeam, HugeDigitsRaiseTheOverflowErrorAndTheKernelGoesOn) {
    MCA_set_digits(1000000);
    EXPECT_EQ(errorOf([] { MMMfree(MCA_float(MCAC_one)); }), 17);
    EXPECT_EQ(errorOf([] { MMMfree(MCA_recompute_pi(nullptr)); }), 17);
    MCA_reset_avma();
    MCA_set_digits(10);
    Hold f(MCA_float(MCAC_one));
    EXPECT_DOUBLE_EQ(toDouble(f), 1.0);
}

TEST_F(McaSeam, ExitReleasesTheSharedCellsOnce) {
    Hold pi(MCA_recompute_pi(nullptr));
    Hold e(MCA_recompute_euler(nullptr));
    EXPECT_NE(MCAV_gpi, nullptr);
    EXPECT_EQ(MCAC_one->getRef(), 1);
    EXPECT_EQ(MCAC_rd_nan->getRef(), 1);
    EXPECT_EQ(ZELV_services.new_int, MCA_new_int);
}

}  // namespace
