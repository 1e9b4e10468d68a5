// The fixture of a test suite that brings a family of doubles up before
// every test and takes it down after.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_FIXTURE_H
#define KALIX_TESTS_SUPPORT_DOUBLES_FIXTURE_H

#include <gtest/gtest.h>

namespace kxtest {

template <void (*Up)(), void (*Down)()>
class DoublesTest : public ::testing::Test {
protected:
    void SetUp() override { Up(); }
    void TearDown() override { Down(); }
};

}  // namespace kxtest

#endif
