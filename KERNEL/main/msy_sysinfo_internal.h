// Helpers shared by the files of the system-information built-ins
// (msy_sysinfo, msy_help, msy_idents, msy_reset).
#ifndef KALIX_KERNEL_MAIN_MSY_SYSINFO_INTERNAL_H
#define KALIX_KERNEL_MAIN_MSY_SYSINFO_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "base/mev_error.h"
#include "base/zel_env.h"
#include "lang/mev_header.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

namespace msy_info {

// Legal-operand columns of the built-ins' own results.
constexpr int32_t kColExprseq = 1;
constexpr int32_t kColInt = MEV_COL_CAT + DOM_INT;
constexpr int32_t kColString = MEV_COL_CAT + DOM_STRING;
constexpr int32_t kColBool = MEV_COL_CAT + DOM_BOOL;
constexpr int32_t kColNull = MEV_COL_CAT + DOM_NULL;
constexpr int32_t kColSet = MEV_COL_CAT + DOM_SET;

// Client features.
constexpr long kCanHelp = 0x1000;
constexpr long kCanBrowseHelp = 0x4000;
constexpr long kCanExecSystem = 0x8000;

inline size_t nargs(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }
inline MMMTheader* null_value() { return MMMcopy(ZELV_CAT_NULL); }
inline MMMTheader* bool_value(bool b) {
    return MMMcopy(b ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}
inline int32_t int_value(MMMTheader* x) { return ZELV_services.int_value(x); }

// Raises code with name after releasing the arguments.
[[noreturn]] inline void fail(MNST_ref& args, int32_t code, const char* name) {
    args.reset();
    MEV_set_error(code, name);
}

// A non-negative machine integer as a kernel integer (beyond a DOM_INT as
// a big integer).
MMMTheader* long_value(long long v);

}  // namespace msy_info

#endif
