// Quick calls of built-ins.
//
// A call whose operator is an identifier holding the function environment
// of a built-in (as the identifier's look-up cache tells for the current
// frame), written with the built-in's registered name, goes straight to
// the built-in's entry: the same counts, depth and argument checks as the
// general evaluation, without its layers.
#ifndef KALIX_KERNEL_LANG_MEV_QUICK_H
#define KALIX_KERNEL_LANG_MEV_QUICK_H

#include <cstdint>

#include "lang/mid_ident.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"

// Native entry of a built-in (the code cell of its exec cell).
using MEVT_quick_entry = MMMTheader* (*)(MMMTheader* call, int32_t context, int32_t flags,
                                         MMMTheader* exec);

// The exec cell (borrowed) of the built-in that call's operator stands
// for, and its entry in *entry, when the quick way applies; the counts and
// checks that evaluating the call and its operator make are then done.
// Null, with nothing done, when the call must take the general way.
MMMTheader* MEV_quick_exec(MMMTheader* call, int32_t flags, MEVT_quick_entry* entry);

// MEV_eval(x, context, flags), taking the quick way for a call of a
// built-in.
MMMTheader* MEV_eval_quick(MMMTheader* x, int32_t context, int32_t flags);

// The exec cell (borrowed) and entry of the built-in that call's operator
// stands for, found as MEV_quick_exec finds it, but with nothing counted
// or checked beyond the look-up: null when the look-up does not give one.
// The answer holds while MNSV_value_generation and the current frame stay.
MMMTheader* MEV_quick_builtin_of(MMMTheader* call, MEVT_quick_entry* entry);

// An identifier's own plain record in the current frame, as
// MID_plain_own_record_of finds it, kept between the steps of a loop: while
// the generation, the frame, the identifier's look-up cache and the
// record's flags stay and the record holds the same cell, it is found again
// by a few comparisons.
struct MEVT_plain_record {
    MMMTheader* ident = nullptr;
    MMMTheader* names = nullptr;  // the identifier's record (no hook slots)
    MMMTheader* record = nullptr;
    MMMTheader* frame = nullptr;
    uint64_t generation = 0;

    // MID_plain_own_record_of(ident, value).
    MMMTheader* of(MMMTheader* id, MMMTheader* value) {
        if (id == ident && generation == MNSV_value_generation && frame == MFRV_CURRENT_FRAME) {
            MMMTheader* n = MNS_ident_record(id);
            if (n == names && MMMcounter(n) == MNS_REC_ORDINARY &&
                *MMMgetPtrAdr(n, MNS_REC_CACHE_FRAME) == frame &&
                *MMMgetPtrAdr(n, MNS_REC_CACHE_VALUE) == record &&
                (MNS_value_flags(record) & (MNS_VALUE_PROPERTY | MTR_PROTECTION_MASK)) == 0 &&
                *MMMgetPtrAdr(record, 0) == value)
                return record;
        }
        MMMTheader* r = MID_plain_own_record_of(id, value);
        ident = nullptr;
        if (!r) return nullptr;
        MMMTheader* n = MNS_ident_record(id);
        if (MMMcounter(n) == MNS_REC_ORDINARY) {
            ident = id;
            names = n;
            record = r;
            frame = MFRV_CURRENT_FRAME;
            generation = MNSV_value_generation;
        }
        return r;
    }
};

#endif
