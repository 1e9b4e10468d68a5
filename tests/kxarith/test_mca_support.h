// Helpers of the number tests (defined in doubles_numbers.cpp).
#ifndef KALIX_TESTS_KXARITH_TEST_MCA_SUPPORT_H
#define KALIX_TESTS_KXARITH_TEST_MCA_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "base/mev_error.h"
#include "store/mmm_memory.h"
#include "kernel_error.h"

namespace kxnum {
extern int gPolls;
extern int gPollError;
extern std::string gMessages;
extern int gToFloatCalls;
extern std::map<std::string, std::function<MCAT_gen()>> gExprs;
extern size_t gUsedAfterStore;

void setUp(long stackBytes);
void tearDown();
using kxtest::errorOf;
MMMTheader* num(const char* text);
MMMTheader* rat(long p, long q);
MMMTheader* cplx(const char* re, const char* im);
bool sameNumber(MMMTheader* a, MMMTheader* b);
double toDouble(MMMTheader* x);
int16_t cat(MMMTheader* x);
long words(MMMTheader* x);

// Number tests: the store, the constructors and the arithmetic started for
// each test (with a small prime table), and no cell left behind.
class NumberTest : public ::testing::Test {
protected:
    virtual long stackBytes() const { return 4000000; }
    void SetUp() override { setUp(stackBytes()); }
    void TearDown() override {
        tearDown();
        EXPECT_EQ(MMMused_memory(), gUsedAfterStore) << "cells leaked";
    }
};

// Releases a cell at the end of a scope.
struct Hold {
    explicit Hold(MMMTheader* c) : cell(c) {}
    ~Hold() { MMMfree(cell); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    MMMTheader* operator->() const { return cell; }
    operator MMMTheader*() const { return cell; }
    MMMTheader* cell;
};

}  // namespace kxnum

#endif
