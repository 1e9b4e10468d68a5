#include "main/mdm_embed.h"

#include <cstdlib>
#include <cstring>

#include "arith/mca_number.h"
#include "base/mcl_bytestream.h"
#include "base/mev_error.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "lang/mdm_interface.h"
#include "lang/mee_domain.h"
#include "main/mut_utils.h"
#include "lang/mev_eval.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

MMMTheader* MFtrap(MMMTheader* value, long* error) {
    static const char* const tmp = "!trap?tmp!";
    MNST_ref id(MTR_new_cat_ident(tmp));
    MMMTheader* assign = MTR_new_cat_expr(MTR_new_cat_ident("_assign"), 2, MMMcopy(id), value);
    MNST_ref code(MFeval(MTR_new_cat_expr(MTR_new_cat_ident("traperror"), 1, assign)));
    *error = MTR_category(code) == DOM_INT ? MCA_int_value(code) : 0;
    MMMTheader* r = *error ? MTR_new_cat_null() : MFeval(MMMcopy(id));
    MMMfree(MFeval(MTR_new_cat_expr(MTR_new_cat_ident("_delete"), 1, MMMcopy(id))));
    return r;
}

namespace {

// Evaluations of this interface under way. The host's callback runs in the
// middle of one, where cells in use are held only by the evaluator's own
// frames: a collection there would free them.
int embed_busy = 0;

struct Busy : MUTT_scope_count {
    Busy() : MUTT_scope_count(embed_busy) {}
};

// Parses the text under a catch point of its own: a syntax error answers
// null with its number instead of unwinding into the caller.
MMMTheader* parse(const char* text, long* error) {
    return MEV_catch([&]() -> MMMTheader* { return MFtext2expr2(text ? text : "", 0); },
                     [&](int32_t code) -> MMMTheader* {
                         *error = code ? code : 1;
                         MEVV_ERROR = 0;
                         return nullptr;
                     });
}

// Parses and evaluates; null with *error set when either fails.
MMMTheader* evaluate(const char* text, long* error) {
    Busy busy;
    long dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    MMMTheader* e = parse(text, error);
    if (!e) return nullptr;
    MMMTheader* v = MEV_catch([&]() -> MMMTheader* { return MFtrap(e, error); },
                              [&](int32_t code) -> MMMTheader* {
                                  *error = code ? code : 1;
                                  MEVV_ERROR = 0;
                                  return nullptr;
                              });
    if (*error) {
        MMMfree(v);
        return nullptr;
    }
    return v;
}

}  // namespace

extern "C" {

bool kalixInit(const char* libPath) {
    static char a0[] = "kalix", a1[] = "-S", a2[] = "-l";
    char* argv[] = {a0, a1, a2, const_cast<char*>(libPath ? libPath : ""), nullptr};
    return kalixInitArgv(4, argv);
}

bool kalixInitArgv(int argc, char** argv) {
    // One kernel per process: a second start, also after kalixExit, would
    // run on state the first one left behind.
    static bool started = false;
    if (started) return false;
    started = true;
    Busy busy;
    ZEL_install_services();
    return ZEL_maininit(argc, argv);
}

void kalixExit() { ZEL_mainexit(0, false); }

bool kalixReset() {
    long error = 0;
    char* answer = kalixEvalString("reset()", &error);
    kalixFreeString(answer);
    kalixGarbageCollection();
    return error == 0;
}

void kalixGarbageCollection() {
    if (embed_busy == 0) MEE_free_unused();
}

void kalixSetCallback(void (*callback)()) { MEVV_callback = callback; }

char* kalixEvalString(const char* text, long* error) {
    MNST_ref v(evaluate(text, error));
    if (!v.get()) return nullptr;
    MNST_ref body(MIO_expr2text(v));
    const char* s = MTR_get_string(body);
    char* copy = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    if (copy) std::strcpy(copy, s);
    return copy;
}

void kalixFreeString(char* text) { std::free(text); }

void kalixEvalFile(const char* text, long* error, FILE* file, int pretty) {
    MNST_ref v(evaluate(text, error));
    if (!v.get() || !file) return;
    MCLT_iostream stream(file);
    MCLT_bytestream* savedOut = MIOV_OUTPUT;
    const bool savedPretty = MIOV_PRETTY_PRINT;
    MIOV_OUTPUT = &stream;
    MIOV_PRETTY_PRINT = pretty != 0;
    Busy busy;
    MEV_catch(
        [&]() -> int {
            MMMfree(MFcall("print", 1, MMMcopy(v)));
            return 0;
        },
        [&](int32_t code) -> int {
            if (error) *error = code;
            MEVV_ERROR = 0;
            return 0;
        });
    MIOV_OUTPUT = savedOut;
    MIOV_PRETTY_PRINT = savedPretty;
    std::fflush(file);
}

}  // extern "C"
