// Test doubles of the printers: the store, the arithmetic and the output
// module started with the real printers of atoms, operators and calls; an
// evaluator double that calls registered language functions; identifier
// values (function environments of the operators, built like the
// registration builds them); domain slots of domain elements; and builders
// of values and trees.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_call.h"
#include "io/mio_print_num.h"
#include "io/mio_print_op.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "base/zel_hooks.h"
#include "store/mcm_compare.h"
#include "lang/mid_ident.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_builders.h"
#include "doubles_print.h"

namespace kxprint {

// Messages of kernel errors raised since the set-up.
std::vector<std::string> gMessages;
// Language functions by name: each gets the operand of f(hold(x)).
std::map<std::string, std::function<MMMTheader*(MMMTheader*)>> gFunctions;
// Slots of the domain of every domain element.
std::map<std::string, MMMTheader*> gSlots;
// Calls of language functions, by name.
std::map<std::string, int> gCalls;

namespace {

std::string gSink;

struct saved_prefs {
    int16_t keepOrder;
    int16_t trailingZeroes;
    char floatFormat[2];
    char timesDot[10];
};
saved_prefs gSavedPrefs;

// Copies the preferences the tests change, from the kernel's to the saved
// ones or back.
template <class To, class From>
void copyPrefs(To& to, const From& from) {
    to.keepOrder = from.keepOrder;
    to.trailingZeroes = from.trailingZeroes;
    std::memcpy(to.floatFormat, from.floatFormat, sizeof gSavedPrefs.floatFormat);
    std::memcpy(to.timesDot, from.timesDot, sizeof gSavedPrefs.timesDot);
}
MIOT_out_string_fn gSavedOutString = nullptr;

void capture(int32_t, const char* text) { gMessages.emplace_back(text); }
void sink(const char*, const char* text) { gSink += text; }

std::string nameOf(MMMTheader* op) { return MNS_is_ident(op) ? MNS_ident_text(op) : ""; }

// f(hold(x)) calls the registered f with x; anything else stays as it is.
MMMTheader* evalDouble(MMMTheader* x) {
    if (MTR_is_cat(x, DOM_EXPR) && MMMcounter(x) == 2) {
        const std::string name = nameOf(*MMMgetPtrAdr(x, 0));
        auto it = gFunctions.find(name);
        if (it != gFunctions.end()) {
            ++gCalls[name];
            MMMTheader* arg = *MMMgetPtrAdr(x, 1);
            if (MTR_is_cat(arg, DOM_EXPR) && nameOf(*MMMgetPtrAdr(arg, 0)) == "hold")
                arg = *MMMgetPtrAdr(arg, 1);
            return it->second(arg);
        }
    }
    return MMMcopy(x);
}

MMMTheader* domainOf(MMMTheader* value) {
    return MTR_is_cat(value, CAT_DOM_ELEMENT) ? MTR_new_cat_string("Dom") : nullptr;
}

MMMTheader* domainSlot(MMMTheader*, MMMTheader* name) {
    auto it = gSlots.find(MSR_get_string(name));
    return MMMcopy(it == gSlots.end() ? ZELV_CAT_FAILED : it->second);
}

}  // namespace

// A function environment whose output built-in is fn with the code number,
// priority, print symbol (null: NIL) and name.
MMMTheader* funcEnv(MIOT_op_out fn, int32_t code, int32_t priority, const char* symbol,
                    const char* name) {
    MMMTheader* exec = MTR_new_cat_exec(4);
    *MMMgetPtrAdr(exec, 0) = MTR_new_code(MTR_code_fn(fn), code);
    *MMMgetPtrAdr(exec, 1) = MCA_new_int(priority);
    *MMMgetPtrAdr(exec, 2) = symbol ? MTR_new_cat_string(symbol) : MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(exec, 3) = MTR_new_cat_string(name);
    MSG_sig(exec);
    return kxtest::funcEnv(nullptr, exec);
}

// Gives the identifier a value (the reference is taken over).
void setValue(const char* name, MMMTheader* value) {
    MMMTheader* id = MTR_new_cat_ident(name);
    MMMfree(MID_replace_ident_val(id, value, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(id);
    MMMfree(value);
}

// Binds an operator name to a function environment of the printer.
void defineOp(const char* name, MIOT_op_out fn, int32_t code, int32_t priority,
              const char* symbol) {
    setValue(name, funcEnv(fn, code, priority, symbol, name));
}

void setUp() {
    ZELV_env.arithStackSize = 4000000;
    ZELV_env.primeLimit = 100000;
    MCA_set_digits(10);
    MCA_reset();
    // The store with frames and identifiers: operators find their printers
    // through their identifiers' values.
    kxtest::boot("MNS");
    kxtest::add("MID/ident");
    MCA_set_poll_timer(0);
    MCAV_poll_hook = nullptr;
    MEVV_print_error_hook = capture;
    gMessages.clear();
    gFunctions.clear();
    gCalls.clear();

    copyPrefs(gSavedPrefs, MEVV_pref);
    MEVV_pref.keepOrder = 1;
    MEVV_pref.trailingZeroes = 0;
    MEVV_pref.floatFormat[0] = 'g';
    MEVV_pref.floatFormat[1] = 0;
    std::strcpy(MEVV_pref.timesDot, " ");

    ZELV_services.eval_once = evalDouble;
    ZELV_lang_services.domain_of = domainOf;
    ZELV_lang_services.domain_slot = domainSlot;
    MIOV_printers = MIOV_no_printers;
    gSavedOutString = MIOV_out_string;
    kxtest::add("MIO");
    MIOV_no_client_sink = sink;
    MIOV_OUTPUT = nullptr;
    MIOV_OUTPUT_TEXT.clear();
    MIOV_ACT_LEN = 1;
    MEVV_TEXTWIDTH = 75;
    ZELV_env.setStatusContinue();
    gSink.clear();

    defineOp("_plus", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 1000, " + ");
    defineOp("_mult", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 1100, "*");
    defineOp("_power", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 1200, "^");
    defineOp("_exprseq", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 20, ", ");
    defineOp("_stmtseq", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 10, "; ");
    defineOp("_equal", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 400, " = ");
    defineOp("_range", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 500, "..");
    defineOp("_union", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 600, " union ");
    defineOp("_and", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 200, " and ");
    defineOp("_concat", MIO_out_stand_op, MTR_CODE_MIO_out_stand_op, 1700, ".");
    defineOp("_not", MIO_out_not, MTR_CODE_MIO_out_not, 300, "not ");
    defineOp("_negate", MIO_out_negate, MTR_CODE_MIO_out_negate, 1000, "_negate");
    defineOp("_invert", MIO_out_invert, MTR_CODE_MIO_out_invert, 1100, "_invert");
    defineOp("_divide", MIO_out_divex, MTR_CODE_MIO_out_divex, 1100, "_divex");
    defineOp("_subtract", MIO_out_subtract, MTR_CODE_MIO_out_subtract, 1100, "_invert");
    defineOp("_index", MIO_out_index, MTR_CODE_MIO_out_index, 0, "");
    defineOp("slot", MIO_out_slot, MTR_CODE_MIO_out_slot, 0, "::");
    defineOp("_seqgen", MIO_out_seqgen, MTR_CODE_MIO_out_seqgen, 300, " $ ");
    defineOp("_seqin", MIO_out_seqin, MTR_CODE_MIO_out_seqin, 300, " $ ");
    defineOp("_seqstep", MIO_out_seqstep, MTR_CODE_MIO_out_seqstep, 300, " $ ");
}

void tearDown() {
    kxtest::reset("MNS");
    for (auto& v : gSlots) MMMfree(v.second);
    gSlots.clear();
    gFunctions.clear();
    copyPrefs(MEVV_pref, gSavedPrefs);
    MIOV_printers = MIOV_no_printers;
    MIOV_no_client_sink = MIO_stdout_sink;
    MIOV_out_string = gSavedOutString;
    MIOV_OUTPUT = nullptr;
    for (MIOT_cat_out& f : MIOV_JumpTab) f = nullptr;
    MIOV_PRETTY_PRINT = true;
    MEVV_TEXTWIDTH = 75;
    kxtest::reset();
}

// ---------------------------------------------------------------------------
// Builders (new references; arguments taken over)
// ---------------------------------------------------------------------------
MMMTheader* num(const char* text) { return MCA_init_cat_pari(MCAP::lisexpr(text, prec), 1); }
MMMTheader* rat(long p, long q) {
    return MCA_init_cat_pari(MCAP::gdiv(MCAP::stoi(p), MCAP::stoi(q)), 1);
}
namespace {
// A library number of a text; "p/q" makes a fraction.
MCAT_gen part(const char* text) {
    const char* slash = std::strchr(text, '/');
    if (!slash) return MCAP::lisexpr(text, prec);
    const std::string p(text, slash);
    return MCAP::gdiv(MCAP::lisexpr(p.c_str(), prec), MCAP::lisexpr(slash + 1, prec));
}
}  // namespace

MMMTheader* cplx(const char* re, const char* im) {
    return MCA_init_cat_pari(MCAP::mkcomplex(part(re), part(im)), 1);
}
MMMTheader* id(const char* name) { return MTR_new_cat_ident(name); }
MMMTheader* str(const char* text) { return MTR_new_cat_string(text); }
MMMTheader* str(const std::string& text) {
    return MTR_new_cat_string(MTR_new_mmm_string(text.data(), text.size()));
}

MMMTheader* callOf(MMMTheader* op, std::vector<MMMTheader*> args) {
    MMMTheader* c = MTR_build_cat_expr_array(op, args.size(), args.data());
    MMMfree(op);
    return c;
}
MMMTheader* call(const char* name, std::vector<MMMTheader*> args) {
    return callOf(id(name), std::move(args));
}

// An interval of one box per (left, right, bottom, top) quadruple of texts.
MMMTheader* interval(const std::vector<std::vector<const char*>>& boxes) {
    std::vector<MMMTheader*> cells;
    for (const auto& b : boxes) {
        MMMTheader* box = MTR_new_mmm_interval();
        *MMMgetPtrAdr(box, 0) = num(b[0]);
        *MMMgetPtrAdr(box, 1) = num(b[3]);
        *MMMgetPtrAdr(box, 2) = num(b[1]);
        *MMMgetPtrAdr(box, 3) = num(b[2]);
        cells.push_back(box);
    }
    MMMTheader* iv = MTR_new_interval_array(cells.size(), cells.data());
    for (MMMTheader* c : cells) MMMfree(c);
    return iv;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------
// What MIO_out printed on "_res", taken.
std::string take() {
    std::string s = gSink;
    gSink.clear();
    return s;
}

// The result output of x (released) with PRETTYPRINT as given.
std::string result(MMMTheader* x, bool pretty, long width) {
    const bool saved = MIOV_PRETTY_PRINT;
    MIOV_PRETTY_PRINT = pretty;
    MEVV_TEXTWIDTH = width;
    MIO_out(x, MIOV_ot_result, true, false);
    MIOV_PRETTY_PRINT = saved;
    MEVV_TEXTWIDTH = 75;
    MMMfree(x);
    return take();
}

// The linear result output of x (released), without the final line feed.
std::string linear(MMMTheader* x) {
    std::string s = result(x, false, 75);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// x printed through the dispatch at a context in the linear form (x
// released).
std::string atContext(MMMTheader* x, long context) {
    const bool saved = MIOV_PRETTY_PRINT;
    MIOV_PRETTY_PRINT = false;
    MNST_ref holder(x);
    MMMfree(MIO_out_category(holder.addr(), context, nullptr));
    MIOV_PRETTY_PRINT = saved;
    MIO_send_text_output(MIOV_ot_print);
    return take();
}

// The rows of the pretty box of x at a context, trailing blanks removed (x
// released).
std::vector<std::string> rows(MMMTheader* x, long context) {
    MIOV_PRETTY_PRINT = true;
    COLUMNS = MEVV_TEXTWIDTH;
    MNST_ref holder(x);
    MNST_ref box(MIO_out_category(holder.addr(), context, nullptr));
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    std::vector<std::string> out(size_t(h > 0 ? h : 0), std::string(size_t(w), ' '));
    std::function<void(MMMTheader*, long, long)> draw = [&](MMMTheader* bx, long r0, long c0) {
        if (!bx) return;
        if (bx->getType() == MMM_OUT_TEXT) {
            long th, tw, tb, tp;
            MIO_get_param(bx, &th, &tw, &tb, &tp);
            const char* chars = static_cast<const char*>(MMMgetMemAdr(bx, 16));
            for (long r = 0; r < th; ++r)
                for (long c = 0; c < tw; ++c)
                    if (r0 + r >= 0 && r0 + r < h && c0 + c >= 0 && c0 + c < w)
                        out[size_t(r0 + r)][size_t(c0 + c)] = chars[r * tw + c];
            return;
        }
        for (size_t i = 0; i < MMMcounter(bx); ++i) {
            long r, c;
            MIO_get_pos(bx, i, &r, &c);
            draw(*MMMgetPtrAdr(bx, i), r0 + r, c0 + c);
        }
    };
    draw(box, 0, 0);
    for (std::string& r : out)
        while (!r.empty() && r.back() == ' ') r.pop_back();
    return out;
}

// The masked priority word of the pretty box of x (released).
long priority(MMMTheader* x, long context) {
    MIOV_PRETTY_PRINT = true;
    MNST_ref holder(x);
    MNST_ref box(MIO_out_category(holder.addr(), context, nullptr));
    return MIO_get_priority(box);
}

}  // namespace kxprint
