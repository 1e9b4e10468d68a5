// Typeset kernel output as the kernel writes it, for the sheet's formula
// reader.
#ifndef KALIX_TESTS_KXSHEET_MATHCONTENT_H
#define KALIX_TESTS_KXSHEET_MATHCONTENT_H

#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"

#include <cstring>
#include <vector>

// The MathContent value of one integer, as the kernel writes it.
inline std::vector<unsigned char> mathContentOf(char const* integer)
{
    MTheapStream out(0, 256);
    MTxdrScanner x(&out, 2);
    unsigned put = 0;
    auto head = [&](unsigned short code, unsigned long length) {
        unsigned long flags = 0;
        x.write(&code, 1, put);
        x.write(&flags, 1, put);
        x.write(&length, 1, put);
    };
    auto token = [&](unsigned short code, char const* s) {
        head(code, 0);
        unsigned n = unsigned(std::strlen(s));
        x.write(&n, 1, put);
        x.write(s, put);
    };
    head(0x4024, 2);
    head(0x4023, 2);
    unsigned char version = 2;
    x.write(&version, 1, put);
    token(0x4014, "MathContent");
    token(0x4014, "MathContent");
    token(0x4003, integer);
    return std::vector<unsigned char>(out.data(), out.data() + out.length());
}

#endif
