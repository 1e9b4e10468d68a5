// Conversion into intervals of values that are evaluated first, and the
// interval built-ins that evaluate.
#ifndef KALIX_KERNEL_LANG_MEV_INTERVAL_H
#define KALIX_KERNEL_LANG_MEV_INTERVAL_H

#include <cstdint>

struct MMMTheader;

// The interval of an identifier, or null when it has none and whole is
// false.
MMMTheader* MIV_read_ident_interval_val(MMMTheader* ident, bool whole);
// The interval of an identifier, a call or a domain element (not consumed);
// null when there is none (MIV_convert then gives FAIL or the whole plane).
// Installed as the service iv_convert_symbolic.
MMMTheader* MIV_convert_symbolic(MMMTheader* x, bool whole);
// Numbers and identifiers inside x (consumed) replaced by intervals; not
// evaluated.
MMMTheader* MIV_rec_interval(MMMTheader* x);

// The built-ins interval (407), hull (400) and DOM_INTERVAL::set2expr(I, x)
// (408: TRUE when x lies in I).

#endif
