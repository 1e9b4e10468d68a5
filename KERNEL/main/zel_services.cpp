// The services of kernel modules that exist, installed into the hook points
// of start-up and the main loop, and the raw-line entry that modules call.
// Kept apart from the hook defaults so that a test program with doubles of
// these services does not pull them in.
#include <cstdarg>

#include "lang/mev_error.h"
#include "main/zel_hooks.h"

void MFputsRaw(const char* text);

namespace {

void raise_error(int32_t code, const char* detail, const char* arg) {
    MEV_set_error(code, detail, arg ? arg : "");
}

int32_t error_code() { return MEVV_ERROR; }

void errorhandling(bool reset) {
    if (reset) MEVV_ERROR = 0;
}

}  // namespace

void ZEL_install_services() {
    ZELV_services.set_error = raise_error;
    ZELV_services.error_code = error_code;
    ZELV_services.errorhandling = errorhandling;
}

void MFputsRaw(const char* text) { ZEL_puts_raw(text); }
