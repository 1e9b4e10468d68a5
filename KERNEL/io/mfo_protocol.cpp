// The protocol file: copies of the output and the interactive input.
#include <string>

#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "io/mfo_internal.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace mfo {

MCLT_iostream mfo_prot_source;

namespace {

// The name the protocol was started with, for the message of a failed write.
std::string prot_name;
// A copy did not reach the file: nothing more is written to it, and the
// failure is told once the output line is complete.
bool prot_failed = false;

}  // namespace

void start_protocol(MCLT_iostream stream, MCLT_iostream source, const char* name) {
    MFOV_PROT_FILE = stream;
    mfo_prot_source = source;
    prot_name = name ? name : "";
    prot_failed = false;
}

bool protocol_active() { return MFOV_PROT_OUT && MFOV_PROT_FILE.io_isopen(); }

void protocol_write(const char* text, size_t n) {
    if (!MFOV_PROT_FILE.io_isopen() || !text) return;
    if (!prot_failed) {
        const bool written = MFOV_PROT_FILE.io_fwrite(text, 1, n) == n;
        prot_failed = MFOV_PROT_FILE.io_fflush() != 0 || !written;
    }
    if (n > 0 && text[n - 1] == '\n') tell_protocol_failure();
}

void protocol_input(const char* text) {
    if (!MFOV_PROT_IN || !MFOV_PROT_FILE.io_isopen() || !text) return;
    if (!prot_failed) {
        const bool written = MFOV_PROT_FILE.io_fputs(text) >= 0;
        prot_failed = MFOV_PROT_FILE.io_fflush() != 0 || !written;
    }
    tell_protocol_failure();
}

void tell_protocol_failure() {
    if (!prot_failed) return;
    const std::string name = prot_name;
    end_protocol();
    MEV_warning(kErrWrite, MTR_builtin_name(MTR_CODE_MFO_eval_protocol), name.c_str());
}

void end_protocol() {
    if (MFOV_PROT_FILE.io_isopen()) {
        if (MFOV_PROT_IN) MFOV_PROT_FILE.io_fflush();
        MFOV_PROT_FILE.io_fclose();
    }
    MFOV_PROT_FILE = MCLT_iostream(nullptr);
    mfo_prot_source = MCLT_iostream();
    prot_name.clear();
    prot_failed = false;
}

}  // namespace mfo

void MFO_protocol_input(const char* text) { mfo::protocol_input(text); }
