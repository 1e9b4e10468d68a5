// Start-up shared by the kernel benchmarks: the cell store and numbers, then
// (for the benchmarks that evaluate) identifiers, registration and the
// evaluator. Each runs once per program.
#pragma once

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "main/msy_register.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mgs_normal.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

namespace kxbench {

inline void quiet(int32_t, const char*) {}

// Cells, signatures, order, constructors, numbers and identifiers.
inline void startCore() {
    static bool started = false;
    if (started) return;
    started = true;
    MMMfirst_init(nullptr);
    MMMinit(0);
    MSG_init();
    MCM_init();
    MTR_init();
    ZELV_env.arithStackSize = 8000000;
    ZELV_env.primeLimit = 100000;
    MCA_init();
    MCAV_poll_hook = nullptr;
    MNS_init();
}

// The core plus frames, identifiers, the registered built-ins, the
// evaluator and the normal form; errors are not printed.
inline void startEvaluator() {
    static bool started = false;
    if (started) return;
    started = true;
    startCore();
    MFR_init();
    MID_init();
    MEVV_print_error_hook = quiet;
    MSY_init();
    MGS_init();
    MEV_init();
    MGS_normal_init();
}

}  // namespace kxbench
