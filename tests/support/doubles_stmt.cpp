// A small kernel for the tests of the statements: the store, numbers over
// the arithmetic library, identifiers and frames, the evaluator, the
// registered built-ins (the statements, relations and lazy logic bound to
// their real functions) and an evaluating parser. Doubles stand in for
// what later parts of the kernel provide: the procedure interpreter (the
// remember table, else the call itself), sums of numbers, the truth value
// of conditions, a client that may quit, and a recording built-in visit.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "main/msy_register.h"
#include "out/mio_out.h"
#include "lang/mee_logic.h"
#include "lang/mev_assign.h"
#include "lang/mev_control.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "doubles_stmt.h"
#include "test_kernel.h"
#include "doubles_builders.h"
#include "doubles_text.h"
#include "lang/mev_frame.h"

namespace kxstmt {

std::vector<std::string> gMessages;  // errors and warnings printed
std::vector<std::string> gPrinted;   // results printed by the parser
std::vector<std::string> gVisits;    // arguments of visit(...)
bool gCanQuit = false;               // the client's quit feature

std::string show(MMMTheader* x);

namespace {

int32_t gNextCode = 9500;
int gClient = 0;  // the address stands for the active client

// Services the evaluator's start installs elsewhere, as they were before.
std::unique_ptr<kxtest::SavedServices> gSaved;

MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

void capture(int32_t, const char* text) { gMessages.emplace_back(text); }

bool printResult(MMMTheader* value, const char*, bool) {
    gPrinted.push_back(show(value));
    return true;
}

MCLT_client* actClient() { return reinterpret_cast<MCLT_client*>(&gClient); }
bool hasFeature(MCLT_client*, long bits) { return gCanQuit && (bits & ZEL_CAN_QUIT) != 0; }

// The procedure interpreter: a remembered value, else the call of the
// procedure's name on the evaluated arguments (what the body of a formal
// remember procedure gives).
MMMTheader* interpreter(MMMTheader* call, int32_t, int32_t flags, MMMTheader* proc) {
    int32_t first = 0;
    MNST_ref args(MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first));
    MMMTheader* table = son(proc, 4);
    MMMTheader* v = nullptr;
    if (MTR_is_cat(table, DOM_TABLE) && MTA_read_table(table, args.get(), 1, &v)) return v;
    MMMchange(args.addr());
    MMMreplace(MMMgetPtrAdr(args.get(), 0), son(proc, 5));
    MSG_sig(args.get());
    return args.release();
}

// visit(a, ...): records the evaluated arguments, yields NULL (or what
// its remember table holds for them).
MMMTheader* visit(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    gVisits.push_back(kxtest::arguments(args, show));
    return MMMcopy(ZELV_CAT_NULL);
}

// a + b + ...: the sum of numbers, else the call with evaluated operands.
MMMTheader* plus(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    int32_t first = 0;
    MNST_ref args(MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first));
    const size_t n = MMMcounter(args.get());
    for (size_t i = 1; i < n; ++i)
        if (!MCA_is_number(son(args.get(), i))) return args.release();
    MNST_ref sum(MMMcopy(MCAC_zero));
    for (size_t i = 1; i < n; ++i)
        sum.reset(MCA_calc_gen(sum.get(), son(args.get(), i), nullptr, MCA_OP_ADD));
    return sum.release();
}

// Binds name to a function environment whose evaluation exec calls fn
// (the output exec and the entries of a registered built-in are kept).
void bind(const char* name, MEVT_builtin_fn fn) {
    MNST_ref id(MTR_new_cat_ident(name));
    MNST_ref old(MID_read_ident_val(id.get()));
    const bool registered = MTR_is_cat(old.get(), DOM_FUNC_ENV);
    auto kept = [&](size_t i) { return registered ? MMMcopy(son(old.get(), i)) : nullptr; };
    MNST_ref fenv(kxtest::funcEnv(kxtest::builtinExec(name, fn, gNextCode++), kept(1), kept(2)));
    kxtest::bindRoot(name, fenv.get());
}

std::string number(MMMTheader* x) {
    MCAT_stack_mark mark;
    switch (MTR_cat(x)) {
    case DOM_INT:
    case DOM_RAT:
        return kxtest::exact(x);
    case DOM_FLOAT: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", MCAP::gtodouble(MCA_cat_to_pari_rd(x)));
        return buf;
    }
    default:
        return "number";
    }
}

// Procedures proc(name), frames.
std::string other(MMMTheader* x) {
    if (MTR_cat(x) == DOM_PROC) return "proc(" + show(son(x, 5)) + ")";
    return MTR_cat(x) == DOM_FRAME ? "frame" : "";
}

}  // namespace

// A compact text of a value: numbers, identifiers, "strings", lists [..],
// sets {..}, calls op(..), tables table(i=v, ..) in entry order, procedures
// proc(name), NULL NIL FAIL TRUE FALSE UNKNOWN.
std::string show(MMMTheader* x) {
    return kxtest::text(x, {"<null>", number, other, "<cat ", kxtest::TextStyle::kSetsAndTables});
}

void setUp() {
    gSaved = std::make_unique<kxtest::SavedServices>();
    kxtest::bootIdentifiers({"MGS/flatten"});
    MMMfree(MTR_new_code(MTR_code_fn(interpreter), 100));
    kxtest::add("MEV/eval");
    MEVV_ERROR = 0;
    MEVV_print_error_hook = capture;
    kxtest::add("MSY");

    bind("_assign", MES_eval_assign);
    bind("sysassign", MES_eval_sysassign);
    bind("_delete", MES_eval_delete);
    bind("sysdelete", MES_eval_sysdelete);
    bind("_save", MES_eval_save);
    bind("share", MES_eval_share);
    bind("_stmtseq", MES_eval_stmtseq);
    bind("_if", MES_eval_if);
    bind("_case", MES_eval_case);
    bind("_for", MES_eval_for);
    bind("_for_down", MES_eval_for_down);
    bind("_for_in", MES_eval_for_in);
    bind("_while", MES_eval_while);
    bind("_repeat", MES_eval_repeat);
    bind("_next", MES_eval_next);
    bind("_break", MES_eval_break);
    bind("_quit", MES_eval_quit);
    bind("return", MES_eval_return);
    bind("_less", MEE_eval_less);
    bind("_leequal", MEE_eval_leequal);
    bind("_equal", MEE_eval_equal);
    bind("_unequal", MEE_eval_unequal);
    bind("_lazy_and", MEE_eval_lazy_and);
    bind("_lazy_or", MEE_eval_lazy_or);
    bind("_plus", plus);
    bind("visit", visit);

    ZELV_services.act_client = actClient;
    ZELV_services.client_has_feature = hasFeature;
    ZELV_env.setStatusContinue();

    ZELV_lang_services.print_result = printResult;
    kxtest::add("MPA");

    gMessages.clear();
    gPrinted.clear();
    gVisits.clear();
    gCanQuit = false;
    MEEV_execute_share_all = false;
}

void tearDown() {
    MEVV_ACT_ENV = nullptr;
    if (MFRV_ROOT_FRAME) MFR_change_currentFrame(MFRV_ROOT_FRAME, false);
    kxtest::reset();
    gSaved.reset();
    ZELV_env.setStatusContinue();
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_ERROR = 0;
    MEVV_ASSIGNED = 0;
    MEVV_ACT_DEPTH = 0;
    MEEV_execute_share_all = false;
}

// Parses text and evaluates its statements one by one, as a front end's
// command does; the printed results go to gPrinted, messages to
// gMessages. Returns the printed results joined by "; ".
std::string run(const char* text) {
    gPrinted.clear();
    {
        MPAT_string_parser p(true, false, nullptr, 1);
        p.set_input(text);
        p.parse();
    }
    // What the error handling of the main loop resets.
    MEVV_ERROR = 0;
    MEVV_ACT_DEPTH = 0;
    MEVV_ASSIGNED = 0;
    if (!ZELV_env.getStatusQuit()) ZELV_env.setStatusContinue();
    std::string s;
    for (const std::string& r : gPrinted) s += (s.empty() ? "" : "; ") + r;
    return s;
}

// The value of an identifier visible from the current frame, shown.
std::string valueOf(const char* name) {
    MNST_ref id(MTR_new_cat_ident(name));
    MNST_ref v(MID_read_ident_val(id.get()));
    return show(v.get());
}

// The last message printed, "" when none.
std::string lastMessage() { return gMessages.empty() ? "" : gMessages.back(); }

}  // namespace kxstmt
