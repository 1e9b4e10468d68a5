// Values that a save file must give back as they were written: the edge
// values of the kinds the format holds.
#include <gtest/gtest.h>

#include <string>

#include "kalix_session.h"

namespace {

// Before: the hull of RD_NAN was written, but its undefined bounds were
// refused on reading, so the file could not be read back.
TEST(LangSaveFileValues, TheUndefinedIntervalComesBack) {
    kxlang::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("nan.bin");
    kxlang::expectAll({
        {"A := hull(RD_NAN): L := [A, 1...2, hull(-RD_INF, 0)]:", ""},
        {"write(\"" + file + "\", A, L): K := A: M := L: delete A, L: fread(\"" + file +
             "\"): A, bool(L = M);",
         "RD_NAN ... RD_NAN, TRUE"},
        {"stdlib::from64(stdlib::to64(K));", "RD_NAN ... RD_NAN"},
    });
}

}  // namespace
