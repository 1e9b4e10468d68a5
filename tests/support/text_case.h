// One row of a test's table: a text in and the text expected for it.
#ifndef KALIX_TESTS_SUPPORT_TEXT_CASE_H
#define KALIX_TESTS_SUPPORT_TEXT_CASE_H

namespace kxtest {

struct TextCase {
    const char* in;
    const char* out;
};

}  // namespace kxtest

#endif
