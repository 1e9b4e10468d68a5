// The calling frame of a built-in: the prologue with named options instead
// of the header function's positional arguments, and the argument-count
// check that names the built-in.
#ifndef KALIX_KERNEL_LANG_MEV_FRAME_H
#define KALIX_KERNEL_LANG_MEV_FRAME_H

#include <cstddef>
#include <cstdint>

#include "lang/mev_header.h"
#include "store/mmm_memory.h"

// Options of the prologue. The arguments are always evaluated (unless
// as_is) and flattened in argument context.
struct MEVT_frame {
    int32_t options = 0;            // header options (MEV_OPT_*)
    int32_t column = MEV_COL_NONE;  // legal-operand column of the built-in's kind
    int32_t overload = 0;           // MEV_OVL_* bits
    int32_t from = 0;               // argument positions whose domain may
    int32_t to = 0;                 // take over the call (-1: to the last)
    bool as_is = false;             // arguments taken as they stand

    MEVT_frame& with_options(int32_t o) { options = o; return *this; }
    MEVT_frame& of_kind(int32_t c) { column = c; return *this; }
    MEVT_frame& overloading(int32_t first, int32_t last, int32_t bits = 0) {
        from = first;
        to = last;
        overload = bits;
        return *this;
    }
    MEVT_frame& held(bool on = true) { as_is = on; return *this; }
};

// The prologue of a built-in. True when it answered: *args is then the
// answer; else *args is the call with its treated arguments.
bool MEV_prologue(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                  MMMTheader** args, const MEVT_frame& frame = MEVT_frame());

#endif
