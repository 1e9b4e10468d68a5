// The test kernel as the kernel fuzz targets start it: the store, the
// arithmetic (without an event poll), the names and the frames. The
// language's parser is not started: data never reaches it, and a reader
// that called it would meet the internal failure. Kernel errors are
// expected outcomes, except the internal failure 1103, which is a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "arith/mca_pari.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace fuzzkernel {

// Only internal failures are shown, with the stack that raised them where a
// sanitizer runtime is linked in.
inline void quiet(int32_t code, const char* text) {
    if (code != 1103) return;
    std::fprintf(stderr, "%s\n", text);
    if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
}
inline void outOfMemory() { MEV_set_error(1300, ""); }
inline void builtinA() {}
inline void builtinB() {}

inline MMMTheader* currentFrame() { return MFRV_CURRENT_FRAME; }

// A value record of ident for frame, kept by the identifier's values table.
inline MMMTheader* insertValue(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* rec = MMMcalloc(MMM_IDENT_VALUE, 4, 1);
    MAM_insert(MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES), frame, rec);
    MMMfree(rec);
    return rec;
}

// The kernel up to the constructors, the numbers, the names and the frames,
// with two built-in codes to refer to.
inline void boot() {
    kxtest::boot("MTR");
    // Requests beyond the limit raise 1300 instead of exhausting the fuzzer.
    MMMVlimit = 512u << 20;
    MMMout_of_memory_handler(outOfMemory);
    MMMmemory_limit_handler(outOfMemory);
    ZELV_env.arithStackSize = 4000000;
    ZELV_env.primeLimit = 100000;
    kxtest::add("MCA");
    // There is no front end whose events the arithmetic would poll.
    MCA_set_poll_timer(0);
    MCAV_poll_hook = nullptr;
    kxtest::add("MNS");
    ZELV_services.current_frame = currentFrame;
    ZELV_services.insert_new_value = insertValue;
    // The collection of names the inputs left unused asks the identifiers.
    ZELV_services.unused_ident = MID_is_unused_ident;
    MEVV_print_error_hook = quiet;
    MFRV_ROOT_FRAME = MTR_new_cat_frame(MMMcopy(ZELV_CAT_NIL), MTR_new_cat_string("::"));
    MMMinsert_global(&MFRV_ROOT_FRAME);
    MFRV_CURRENT_FRAME = MMMcopy(MFRV_ROOT_FRAME);
    MMMinsert_global(&MFRV_CURRENT_FRAME);
    MMMfree(MTR_new_code(MTR_code_fn(builtinA), 100));
    MMMfree(MTR_new_code(MTR_code_fn(builtinB), 1036));
}

// Runs f; a kernel error ends it (false), an internal failure the fuzzer.
template <class F>
bool guarded(F f) {
    try {
        f();
        return true;
    } catch (const MEVT_error& e) {
        if (e.code == 1103) std::abort();
        MEVV_ERROR = 0;
        MCA_reset_avma();
        return false;
    }
}

}  // namespace fuzzkernel
