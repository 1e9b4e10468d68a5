// A byte stream for tests that keeps every character written to it.
#ifndef KALIX_TESTS_SUPPORT_TEXT_STREAM_H
#define KALIX_TESTS_SUPPORT_TEXT_STREAM_H

#include <cstdint>
#include <string>

#include "base/mcl_bytestream.h"

namespace kxtest {

// Output of the given kind (a string collection unless told otherwise):
// every character lands in text, nothing can be read, flushes are counted.
class TextStream : public MCLT_bytestream {
public:
    explicit TextStream(int16_t k = MCL_KIND_STRING) { kind = k; }
    int io_fflush() override {
        ++flushes;
        return 0;
    }
    int io_fgetc() override { return -1; }
    int io_fputc(int c) override {
        text += static_cast<char>(c);
        return c;
    }
    int io_fputs(const char* s) override {
        text += s;
        return 0;
    }
    std::string text;
    int flushes = 0;
};

}  // namespace kxtest

#endif
