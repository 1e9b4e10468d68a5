// Powers of ten by binary powering of 10^8 from an exact small power.
#include "arith/mrd_power.h"

#include <vector>

namespace {

std::vector<uword> running;  // the running power 10^(8 * 2^k)

}  // namespace

// Writes |n| as 8c + r, starts from the exact 10^r and multiplies in 10^(8 * 2^k) for each set bit
// k of c: 10^20 is 10^4 * 10^16.
void rdpowerof10(uword* z, sword n, signed char dir) {
    static const sword small[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const size_t len = rd_len(z);
    const uint64_t a = n < 0 ? uint64_t(-int64_t(n)) : uint64_t(n);
    // A negative n ends in a reciprocal, which swaps upper and lower bounds, so the positive power
    // is rounded the opposite way.
    const signed char d = n < 0 ? static_cast<signed char>(-dir) : dir;
    copyrs(z, small[a % 8]);
    uint64_t c = a / 8;
    if (c) {
        running.assign(len, 0u);
        rd_init_real(running.data(), len);
        copyrs(running.data(), 100000000);
        for (; c; c >>= 1) {
            if (c & 1u) rdmulrr(z, z, running.data(), d);
            if (c > 1) rdmulrr(running.data(), running.data(), running.data(), d);
        }
    }
    if (n < 0) {
        std::vector<uword> one(len);
        rd_init_real(one.data(), len);
        copyrs(one.data(), 1);
        std::vector<uword> p(z, z + len);
        rddivrr(z, one.data(), p.data(), dir);
    }
}
