// Helpers shared by the interval module's files (not for other modules).
#ifndef KALIX_KERNEL_ARITH_MIV_INTERNAL_H
#define KALIX_KERNEL_ARITH_MIV_INTERNAL_H

#include <vector>

#include "arith/mca_precision.h"
#include "arith/mrd_float.h"
#include "store/mmm_memory.h"

// Bound slots of a box.
constexpr int MIV_LEFT = 0;
constexpr int MIV_TOP = 1;
constexpr int MIV_RIGHT = 2;
constexpr int MIV_BOTTOM = 3;

// The real image of a bound cell.
const uword* miv_img(MMMTheader* bound);
// comparerr of two bound cells, and a <= b, a < b (false with a NaN).
signed char miv_cmp(MMMTheader* a, MMMTheader* b);
bool miv_le(MMMTheader* a, MMMTheader* b);
bool miv_lt(MMMTheader* a, MMMTheader* b);
// The sign byte of a bound cell.
signed char miv_sign(MMMTheader* bound);
// A bound cell of a real image (shared cells for zero and the specials).
MMMTheader* miv_wrap(const uword* z);

// A real of the working precision, zero.
struct miv_real {
    miv_real();
    uword* p() { return w.data(); }
    std::vector<uword> w;
};

// Box i of an interval, bound slot of a box (borrowed), and replacing a
// bound (the reference to cell is taken over, the old one released).
MMMTheader* miv_box(MMMTheader* iv, size_t i);
MMMTheader*& miv_bound(MMMTheader* box, int slot);
void miv_set_bound(MMMTheader* box, int slot, MMMTheader* cell);

// -x exactly.
std::vector<uword> miv_neg(const std::vector<uword>& x);
// A real box of two bound images (new box, signature computed).
MMMTheader* miv_real_box(const uword* lo, const uword* hi);

// Holds boxes (references taken over) until done() makes them one
// simplified interval; released on an error.
struct miv_box_list {
    std::vector<MMMTheader*> v;
    ~miv_box_list();
    void add(MMMTheader* b) { v.push_back(b); }
    MMMTheader* done();
};

#endif
