// The built-in _pref: reads and sets the preferences of MEVV_pref.
//
// _pref(Key) reads a preference, _pref(Key = value) sets it. An unknown
// key or a value the preference does not take answers FAIL and changes
// nothing; a successful write answers NULL (TimesDot: the previous text).
#ifndef KALIX_KERNEL_BUILTINS_MSY_PREF_H
#define KALIX_KERNEL_BUILTINS_MSY_PREF_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

MTRT_builtin MSY_eval_pref;

#endif
