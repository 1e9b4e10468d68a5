// Builders of store cells made by hand with the cell API (doubles_tables.cpp),
// and the fixture of the store tests that brings the tables up and checks that
// a test leaves no cell behind.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "store/mmm_memory.h"

namespace kxtables {
MMMTheader* mkInt(int32_t v);
MMMTheader* mkBody(const char* text);
MMMTheader* mkBody(const char* text, size_t n);
MMMTheader* mkCat(int16_t cat, std::initializer_list<MMMTheader*> sons, int16_t flags = 0);
MMMTheader* mkString(const char* text);
MMMTheader* mkBool(int32_t kind);
MMMTheader* mkIdent(const char* name);
MMMTheader* mkDomInt(int32_t v);
int64_t domIntValue(MMMTheader* body);
// The hash table of a set, and its elements (DOM_INT values) in iteration
// order.
MMMTheader* tableOf(MMMTheader* set);
std::vector<int64_t> setElements(MMMTheader* set);
bool intBodiesEqual(MMMTheader* a, MMMTheader* b);
int intBodiesCompare(MMMTheader* a, MMMTheader* b);
void setUpStore();
void tearDownStore();

// The store brought up around each test; the cells in use at the end must be
// those in use at the start.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpStore();
        used_ = MMMused_memory();
    }
    void TearDown() override {
        EXPECT_EQ(MMMused_memory(), used_) << "cells leaked";
        tearDownStore();
    }
    size_t used_ = 0;
};
}  // namespace kxtables
