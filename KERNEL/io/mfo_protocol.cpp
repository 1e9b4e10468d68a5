// The protocol file: copies of the output and the interactive input.
#include "io/mfo_internal.h"

namespace mfo {

MCLT_iostream mfo_prot_source;

bool protocol_active() { return MFOV_PROT_OUT && MFOV_PROT_FILE.io_isopen(); }

void protocol_write(const char* text, size_t n) {
    if (!MFOV_PROT_FILE.io_isopen() || !text) return;
    MFOV_PROT_FILE.io_fwrite(text, 1, n);
    MFOV_PROT_FILE.io_fflush();
}

void protocol_input(const char* text) {
    if (!MFOV_PROT_IN || !MFOV_PROT_FILE.io_isopen() || !text) return;
    MFOV_PROT_FILE.io_fputs(text);
    MFOV_PROT_FILE.io_fflush();
}

void end_protocol() {
    if (MFOV_PROT_FILE.io_isopen()) {
        if (MFOV_PROT_IN) MFOV_PROT_FILE.io_fflush();
        MFOV_PROT_FILE.io_fclose();
    }
    MFOV_PROT_FILE = MCLT_iostream(nullptr);
    mfo_prot_source = MCLT_iostream();
}

}  // namespace mfo

void MFO_protocol_input(const char* text) { mfo::protocol_input(text); }
