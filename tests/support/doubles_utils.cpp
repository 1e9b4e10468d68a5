// Test helpers for the kernel utilities and the error printer: a small
// kernel with the output module started, the text of every output captured
// by output type, stand-in printers for identifiers and strings, and a
// flattener of expression sequences in place of the evaluator's.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "test_kernel.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "main/mut_error.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "store/mpe_procenv.h"
#include "store/mmm_gc.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace kxident {
void setUp();
void tearDown();
}  // namespace kxident

namespace kxutils {

// (output type, text) of every output since the set-up.
std::vector<std::pair<std::string, std::string>> gOutputs;
// Error code raised by the string printer (0: it prints).
int32_t gStringPrinterError = 0;

namespace {

void capture(const char* type, const char* text) { gOutputs.emplace_back(type, text); }

std::string nameOf(MMMTheader* x) {
    MMMTheader* body = *MMMgetPtrAdr(x, 0);
    return std::string(MTR_get_string(body), static_cast<size_t>(MTR_string_length(body)));
}

MMMTheader* printAtom(const std::string& text) {
    if (MIOV_PRETTY_PRINT && !MIOV_PRINT_NUMBER)
        return MIO_out_make_text(1, static_cast<long>(text.size()), 0, MIO_PRIO_ATOM, text.c_str());
    MIO_print_string(text.c_str());
    return nullptr;
}

MMMTheader* printIdent(MMMTheader* x, long) { return printAtom(nameOf(x)); }

MMMTheader* printString(MMMTheader* x, long) {
    if (gStringPrinterError) MEV_set_error(gStringPrinterError, "print");
    return printAtom("\"" + nameOf(x) + "\"");
}

// Splices the operands of _exprseq sons into the cell (mode 4: every son,
// else the sons after the operator).
bool flatten(MMMTheader** cell, int32_t mode) {
    const size_t first = mode == 4 ? 0 : 1;
    std::vector<MMMTheader*> sons;
    bool spliced = false;
    for (size_t i = 0; i < MMMcounter(*cell); ++i) {
        MMMTheader* s = *MMMgetPtrAdr(*cell, i);
        if (i >= first && MTR_is_expr(s, ID__exprseq) && MMMcounter(s) > 1) {
            for (size_t j = 1; j < MMMcounter(s); ++j) sons.push_back(*MMMgetPtrAdr(s, j));
            spliced = true;
        } else {
            sons.push_back(s);
        }
    }
    if (!spliced) return false;
    MMMTheader* c = MMMpalloc(MMM_CAT, (*cell)->getSize(), sons.size());
    std::memcpy(c->getMem(), (*cell)->getMem(), (*cell)->getSize());
    for (size_t i = 0; i < sons.size(); ++i) *MMMgetPtrAdr(c, i) = MMMcopy(sons[i]);
    MSG_sig(c);
    MMMfree(*cell);
    *cell = c;
    return true;
}

}  // namespace

// The store with identifiers (kxident), the output module and the error
// printer; output is captured instead of written.
void setUpOutput() {
    // A fresh root table: only the globals registered below are roots, so
    // that a collection in a test sees no stale roots of earlier tests.
    MMMexit();
    kxident::setUp();
    gOutputs.clear();
    gStringPrinterError = 0;
    kxtest::add("MIO");
    // Only identifiers and strings print, through the doubles.
    MIOV_printers = MIOV_no_printers;
    MIOV_printers.out_cat_ident = printIdent;
    MIOV_printers.out_cat_string = printString;
    MIO_register_printers();
    MIOV_no_client_sink = capture;
    ZELV_services.flat = flatten;
    MUTV_NO_PRINT_ERROR = false;
    ZELV_env.set_READ_FILENAME(nullptr);
    ZELV_env.setDebugOff();
    MUT_install_error_printer();
}

void tearDownOutput() {
    MUT_remove_error_printer();
    MUTV_NO_PRINT_ERROR = false;
    ZELV_env.set_READ_FILENAME(nullptr);
    ZELV_env.setDebugOff();
    MIOV_no_client_sink = MIO_stdout_sink;
    MIOV_printers = MIOV_no_printers;
    MEVV_ACT_ENV = nullptr;
    MEVV_ERROR = 0;
    kxident::tearDown();
}

// The texts printed on an output type, joined.
std::string printed(const char* type) {
    std::string s;
    for (const auto& o : gOutputs)
        if (o.first == type) s += o.second;
    return s;
}

}  // namespace kxutils
