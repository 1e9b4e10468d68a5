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

#include "store/mmm_memory.h"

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

#endif
