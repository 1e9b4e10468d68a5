// The doubles of the constructors' and code table's tests
// (doubles_constructors.cpp) and the fixture that brings the store up
// with them.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_CONSTRUCTORS_H
#define KALIX_TESTS_SUPPORT_DOUBLES_CONSTRUCTORS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "store/mmm_memory.h"

namespace kxctor {

// What current_frame answers.
extern MMMTheader* gFrame;
// Identifiers passed to eval_once, in order.
extern std::string gEvaluated;

void installServices();
void removeServices();

// The store up to the constructors with the doubles installed; the count
// of internal errors and the pending error are put back after each test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int32_t savedInternal_ = 0;
};

}  // namespace kxctor

#endif
