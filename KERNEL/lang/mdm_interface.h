// The module programming interface: the MF functions through which dynamic
// modules, and the kernel itself, build, read and evaluate kernel values.
//
// Ownership words: new (the result carries one reference for the caller),
// borrowed (no reference added), consumed (the function takes over the
// caller's reference), kept (only read).
#ifndef KALIX_KERNEL_LANG_MDM_INTERFACE_H
#define KALIX_KERNEL_LANG_MDM_INTERFACE_H

#include <cstdint>

#include "store/mmm_memory.h"

// ---------------------------------------------------------------------------
// Entries of the interface (MFeval, MFcall1 and MFcall are the evaluator's:
// lang/mev_eval.h)
// ---------------------------------------------------------------------------
// A new empty finite set.
MMMTheader* MFnewSet();
// The expression parsed from text (new), not evaluated, through the
// evaluator's MEV_parse_text. A syntax error, or a kernel error pending
// after the parse, unwinds to the active catch point. The second argument
// is not used.
MMMTheader* MFtext2expr2(const char* text, long unused = 0);
// The slot slotName (kept) of domain (kept) through the domain's slot
// look-up (new); FAIL (new) when there is none.
MMMTheader* MFgetDomain(MMMTheader* domain, MMMTheader* slotName);

#endif
