// Start-up shared by the kernel benchmarks, on the test kernel: the cell
// store and numbers, or (for the benchmarks that evaluate) the kernel up to
// the normal form. Each runs once per program.
#pragma once

#include <cstdint>
#include <cstring>

#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mmm_memory.h"
#include "store/msg_signature.h"
#include "test_kernel.h"

namespace kxbench {

inline void quiet(int32_t, const char*) {}

// Brings the kernel up to `last` once, with a large arithmetic stack and a
// prime table of 100000; errors are not printed, events not polled.
// The evaluator's periodic check (every 200,000 steps) polls events and ages
// the library modules: with no front end and no modules both do nothing, as
// a missing service would fail the statement under way.
inline void start(const char* last, std::initializer_list<const char*> without = {}) {
    ZELV_env.arithStackSize = 8000000;
    ZELV_env.primeLimit = 100000;
    kxtest::boot(last, without);
    MCAV_poll_hook = nullptr;
    MEVV_print_error_hook = quiet;
    ZELV_services.peek_events = [] {};
    ZELV_services.age_modules = [] {};
}

// Cells, signatures, order, constructors, numbers and identifiers.
inline void startCore() {
    static bool started = false;
    if (started) return;
    started = true;
    start("MNS", {"MFR"});
}

// The kernel up to the evaluator and the normal form, with the registered
// built-ins.
inline void startEvaluator() {
    static bool started = false;
    if (started) return;
    started = true;
    start("MGS");
}

// The cell store and its order alone.
inline void startStore() {
    static bool started = false;
    if (started) return;
    started = true;
    kxtest::boot("MCM");
}

// A machine integer cell with its signature.
inline MMMTheader* newInt(int32_t v) {
    MMMTheader* c = MMMmalloc(MMM_INT, 4, 0);
    std::memcpy(c->getMem(), &v, 4);
    MSG_sig(c);
    return c;
}

}  // namespace kxbench
