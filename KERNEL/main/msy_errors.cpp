// Errors as values, the parser's call-backs, identifier protection and the
// user-information channel.
#include "main/msy_errors.h"

#include <exception>
#include <string>

#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "io/mfo_file.h"
#include "out/mio_out.h"
#include "base/mev_errtab.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "main/mut_error.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "main/zel_main.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {
// Implements built-ins that turn raised errors into returned codes, raise user errors and
// warnings, and hold session settings: parser call-backs, identifier protection and the
// user-information table. Most built-ins run the common prologue through MEVT_call and return at
// once if it has already answered; traperror and userinfo work on the raw call instead. Trapping
// goes through MSY_trap, where TrapAlarm encloses TrapState, so the evaluator is put back before
// the alarm is settled and a pending error is passed outwards. Results are new references that the
// caller owns. Error codes from 2000 up are dropped after a trap instead of being raised again.
constexpr int32_t kFirstParserCode = 2000;

// Legal-operand columns of the built-ins' own results.
constexpr int32_t kColInt = 33;
constexpr int32_t kColNull = 43;

// Messages longer than this are cut to kMessageKeep characters and "...".
constexpr size_t kMessageMax = 300;
// 297 characters plus the three dots make 300, so a cut message is as long as the longest uncut
// one.
constexpr size_t kMessageKeep = 297;

// Slot 0 of a call holds the operator, so the arguments are slots 1 to nargs.
size_t nargs(MMMTheader* call) { return MMMcounter(call) - 1; }
MMMTheader* new_int(int32_t v) { return ZELV_services.new_int(v); }

// ---------------------------------------------------------------------------
// traperror
// ---------------------------------------------------------------------------
// What traperror saves before it evaluates, and puts back on every path.
class TrapState {
public:
    // The members take the old values first; only then does the body switch error printing off, so
    // noPrint_ holds the caller's setting and nested traps unwind correctly.
    TrapState()
        : env_(MEVV_ACT_ENV),
          envRef_(MMMcopy(MEVV_ACT_ENV)),
          actProc_(MMMcopy(MIOV_ACT_PROC)),
          procDepth_(ZELV_REAL_PROC_DEPTH),
          actDepth_(MEVV_ACT_DEPTH),
          noPrint_(MUTV_NO_PRINT_ERROR),
          mark_(MFO_save_descr()) {
        MUTV_NO_PRINT_ERROR = true;
    }
    // Runs after success and after an error alike. The reference in actProc_ moves back into
    // MIOV_ACT_PROC, so whatever stands there is freed first and actProc_ itself must not be
    // freed.
    ~TrapState() {
        MFO_set_save_descr(mark_.get());
        MMMfree(MIOV_ACT_PROC);
        MIOV_ACT_PROC = actProc_;
        MUTV_NO_PRINT_ERROR = noPrint_;
    }
    TrapState(const TrapState&) = delete;
    TrapState& operator=(const TrapState&) = delete;

    // The evaluator after an error: snapshot, depths and activation; the
    // files opened since the call began are closed.
    void error_reset() {
        // Must run while this trap's file mark is still in force: the destructor puts the outer
        // mark back, and closing above that one could take files the caller had open.
        MFO_close_above_mark();
        snapshot_.error_reset();
        // Set after the snapshot's own reset, so that the values saved here are the ones that
        // remain.
        ZELV_REAL_PROC_DEPTH = procDepth_;
        MEVV_ACT_ENV = env_;
        MEVV_ACT_DEPTH = actDepth_;
    }

private:
    // A plain pointer for putting MEVV_ACT_ENV back; the counted reference beside it is what keeps
    // it valid.
    MMMTheader* env_;
    MNST_ref envRef_;  // keeps the activation alive while it is saved
    MMMTheader* actProc_;
    int32_t procDepth_;
    int32_t actDepth_;
    bool noPrint_;
    MNST_ref mark_;
    MEVT_save_state snapshot_;
};

// The time limit of one traperror: arms the alarm on construction and
// settles it with the alarm that was running before (the outer one).
class TrapAlarm {
public:
    // Arms the nearer of two deadlines. With limit 10 and an outer alarm that has 4 seconds left,
    // the outer one is armed again and outerFirst_ is set; with limit 3 and 10 seconds left, the
    // new limit stays armed. Equal times count as the outer deadline. Limit 0 leaves alarm and
    // mode alone.
    explicit TrapAlarm(unsigned limit) : limit_(limit), mode_(ZELV_env.watchdogMode) {
        if (limit_ == 0) return;
        ZELV_env.watchdogMode = 'E';
        outer_ = MUT_set_alarm(limit_, ZEL_env_catchWatchdog);
        if (outer_ != 0 && outer_ <= limit_) {
            MUT_set_alarm(outer_, ZEL_env_catchWatchdog);
            outerFirst_ = true;
        }
    }
    // Covers an exit by an exception that MSY_trap does not catch; on the normal path settle has
    // already run, and a second run would arm the alarm from stale numbers.
    ~TrapAlarm() {
        if (limit_ != 0 && !settled_) settle();
    }
    TrapAlarm(const TrapAlarm&) = delete;
    TrapAlarm& operator=(const TrapAlarm&) = delete;

    // Puts the outer alarm back with what remains of it. Returns false when
    // the outer deadline has passed meanwhile (MEVV_ERROR is then 1320).
    bool settle() {
        settled_ = true;
        if (limit_ == 0) return true;
        // Swapping the alarm yields the seconds left on the one armed for this trap; 0 means it
        // has rung.
        const unsigned r = MUT_set_alarm(outer_, ZEL_env_catchWatchdog);
        // An alarm that rang while this call ran is answered here (its own
        // limit, or 1320 for the outer one below): a flag the poll has not
        // seen yet must not end the kernel at the outer level.
        if (r == 0) ZELV_sig_watchdog = 0;
        bool ok = true;
        if (outer_ == 0) {
            MUT_reset_alarm();
            ZELV_env.watchdogMode = mode_;
            return true;
        }
        long remainder;
        // Here the armed alarm was the outer one, so what is left on it is directly the outer
        // remainder.
        if (outerFirst_) {
            if (r != 0) {
                remainder = static_cast<long>(r);
            } else {
                // Not the limit of an enclosing traperror but the watchdog
                // of the start options: it ends the kernel as it does
                // outside. Passed on as 1320 it aborted the command without
                // a word and left the kernel without its watchdog.
                if (mode_ != 'E') {
                    ZEL_puts_raw("Watchdog time exceeded.");
                    ZEL_mainexit(2, true);
                }
                // Negative, so that the line arming the alarm below skips a deadline that has
                // already passed.
                remainder = -1;
                MEVV_ERROR = kErrTime;
                ok = false;
            }
        } else {
            // The outer alarm had more time than the limit, so rest is at least 1. With outer 10
            // and limit 3, rest is 7: if the body leaves 2 seconds on its limit, the outer alarm
            // gets 9; if the limit rang, it gets 7.
            const long rest = static_cast<long>(outer_) - static_cast<long>(limit_);
            remainder = r != 0 ? static_cast<long>(r) + rest : rest;
        }
        MUT_reset_alarm();
        ZELV_env.watchdogMode = mode_;
        if (remainder >= 1) MUT_set_alarm(static_cast<unsigned>(remainder), ZEL_env_catchWatchdog);
        return ok;
    }

private:
    unsigned limit_;
    char mode_;
    unsigned outer_ = 0;
    bool outerFirst_ = false;
    bool settled_ = false;
};

// The time limit argument: a positive DOM_INT, else 1005.
unsigned trap_limit(MMMTheader* expression) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_traperror);
    MNST_ref t(MEV_eval(expression, MEV_CTX_ARG, 0));
    if (!MTR_is_cat(t.get(), DOM_INT)) MEV_set_error(kErrIllegalArg, fn);
    const int32_t v = ZELV_services.int_value(t.get());
    // Zero is refused as well, since MSY_trap takes 0 to mean no limit.
    if (v <= 0) MEV_set_error(kErrIllegalArg, fn);
    return static_cast<unsigned>(v);
}

// ---------------------------------------------------------------------------
// error and warning
// ---------------------------------------------------------------------------
// The message of error and warning from the string argument.
std::string error_message(MMMTheader* text) {
    MMMTheader* body = MTR_son(text, 0);
    const int32_t length = MTR_string_length(body);
    std::string message(MTR_get_string(body), length > 0 ? static_cast<size_t>(length) : 0);
    message = message.c_str();  // up to the first zero byte
    // Exactly 300 characters pass unchanged; 301 become 297 and the dots. The procedure name is
    // added after this cut, so the final message can be longer than 300.
    if (message.size() > kMessageMax) {
        message.resize(kMessageKeep);
        message += "...";
    }
    MNST_ref proc(MUT_get_procname());
    if (proc.get()) {
        message += " [";
        message.append(MTR_get_string(proc.get()),
                       static_cast<size_t>(MTR_string_length(proc.get())));
        message += "]";
    }
    return message;
}

// ---------------------------------------------------------------------------
// protected
// ---------------------------------------------------------------------------
MMMTheader* level_ident(uint32_t level) {
    switch (level) {
    case MID_PROTECT_WARNING:
        return ID_Warning;
    case MID_PROTECT_ERROR:
    case MID_PROTECT_ALWAYS:
        return ID_Error;
    case MID_PROTECT_USER:
        return ID_User;
    default:
        return ID_None;
    }
}

// The level named by an identifier; false for anything else.
bool level_of(MMMTheader* x, uint32_t* level) {
    const std::pair<MMMTheader*, uint32_t> names[] = {{ID_None, MID_PROTECT_NONE},
                                                      {ID_Warning, MID_PROTECT_WARNING},
                                                      {ID_Error, MID_PROTECT_ERROR},
                                                      {ID_User, MID_PROTECT_USER}};
    for (const auto& n : names)
        if (x && x == n.first) {
            *level = n.second;
            return true;
        }
    return false;
}

// The name of the running procedure as a value (NIL when there is none).
MMMTheader* running_procedure() {
    MMMTheader* env = MEVV_ACT_ENV;
    if (!env || !MPE_is_env(env)) return MMMcopy(ZELV_CAT_NIL);
    const int32_t slot = MPE_word(env, MPE_W_VAR_BASE);
    if (slot < 0 || static_cast<size_t>(slot) >= MMMcounter(env)) return MMMcopy(ZELV_CAT_NIL);
    MMMTheader* name = MTR_son(env, static_cast<size_t>(slot));
    return MMMcopy(name ? name : ZELV_CAT_NIL);
}

}  // namespace

// The argument reaches this function unevaluated and is evaluated inside MSY_trap; evaluating it
// any earlier would let its errors escape the catch point.
MMMTheader* MSY_eval_traperror(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_traperror);
    (void)exec;
    MMMTheader* answer = nullptr;
    if (MEV_header_func_2(call, 0, context, flags, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, &answer,
                          kColInt) == MEV_HEADER_DONE)
        return answer;
    const size_t n = nargs(call);
    if (n < 1 || n > 2) MEV_set_error(kErrArgCount, fn);
    const unsigned limit = n == 2 ? trap_limit(MTR_son(call, 2)) : 0;
    return new_int(MSY_trap(limit, [&] {
        // With either flag set the argument is not evaluated, so nothing can be raised and the
        // answer is 0.
        if (!(flags & (MEV_FLAG_FLAT_ONLY | MEV_FLAG_AS_IS)))
            MMMfree(MEV_eval(MTR_son(call, 1), MEV_CTX_ARG, flags));
    }));
}

// Returns the code of an error raised by body, or raises again when the error belongs to an
// enclosing level. A body that fails with 1028 gives 1028 and leaves MEVV_ERROR at 0; a body that
// outruns its own limit gives 1320.
int32_t MSY_trap(unsigned limit, void (*body)(void*), void* data) {
    TrapAlarm alarm(limit);
    int32_t code = 0;
    {
        // The inner block ends the state's lifetime before the alarm is settled, so a re-raise
        // below starts from the restored evaluator.
        TrapState state;
        try {
            body(data);
        } catch (const MEVT_error&) {
            // Read first, because the reset and the clearing that follow may change the global.
            code = MEVV_ERROR;
            state.error_reset();
            // Without a limit of its own, this trap cannot be the source of a time error: it
            // belongs to an enclosing one, so it stays set and is raised again below.
            if (!(code == kErrTime && limit == 0)) MEVV_ERROR = 0;
        }
    }
    const bool outer_alive = alarm.settle();
    // Catches three cases: the foreign time error kept above, an outer deadline found by settle,
    // and an ordinary code that body left in MEVV_ERROR without throwing.
    if ((MEVV_ERROR >= 1 && MEVV_ERROR < kFirstParserCode) || !outer_alive) MEV_reraise();
    // A parser code left behind is cleared and does not count as a failure; code keeps whatever
    // the catch recorded.
    if (MEVV_ERROR >= kFirstParserCode) MEVV_ERROR = 0;
    return code;
}

MMMTheader* MSY_eval_error_warning_intern(MMMTheader* call, int32_t context, int32_t flags,
                                          MMMTheader* exec, bool is_error) {
    constexpr const char* error_name = MTR_builtin_name(MTR_CODE_MSY_eval_error);
    constexpr const char* warning_name = MTR_builtin_name(MTR_CODE_MSY_eval_warning);
    const char* name = is_error ? error_name : warning_name;
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColInt));
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 1) MEV_set_error(kErrArgCount, name);
    if (!MTR_is_cat(MTR_son(args.get(), 1), DOM_STRING)) MEV_set_error(kErrIllegalArg, name);
    const std::string message = error_message(MTR_son(args.get(), 1));
    // MEV_set_error leaves by an exception, so the lines after this block serve warnings only.
    if (is_error) {
        args.reset();
        MEV_set_error(kErrPlainText, message.c_str());
    }
    MEV_warning(kWarnFreeText, message.c_str());
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MSY_eval_error(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return MSY_eval_error_warning_intern(call, context, flags, exec, true);
}

MMMTheader* MSY_eval_warning(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return MSY_eval_error_warning_intern(call, context, flags, exec, false);
}

MMMTheader* MSY_eval_lasterror(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_lasterror);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColInt));
    if (args.answered()) return args.release();
    // Counted before the reset, since the arguments are gone afterwards.
    const size_t n = args.count();
    args.reset();
    if (n != 0) MEV_set_error(kErrArgCount, fn);
    // Past the prologue there is no normal return: the function ends by raising.
    MEV_set_error(kErrLast, fn);
}

// Sets one of three call-backs and returns the previous one, or NIL. With an index alone the slot
// is emptied. A trailing MSYV_GLOBAL_IDENT selects the global set: index 2, a function and that
// identifier change the second slot of MPAV_global_CALLBACKS.
MMMTheader* MSY_eval_parser_callback(MMMTheader* call, int32_t context, int32_t flags,
                                     MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_parser_callback);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    size_t n = nargs(args.get());
    const bool global = n > 0 && MTR_son(args.get(), n) == MSYV_GLOBAL_IDENT;
    // Dropped from the count, so the checks below see only the index and the optional function.
    if (global) --n;
    if (n < 1 || n > 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* index = MTR_son(args.get(), 1);
    // Anything but an integer becomes 0 and fails the same range test.
    const int32_t i = MTR_is_cat(index, DOM_INT) ? ZELV_services.int_value(index) : 0;
    if (i < 1 || i > 3) MEV_set_error(kErrIllegalArg, fn);

    MMMTheader** set = global ? &MPAV_global_CALLBACKS : &MPAV_CALLBACKS;
    if (!*set) {
        *set = MMMcalloc(MMM_RECORD, 0, 3);
        MSG_sig(*set);
    }
    MMMTheader** slot = MMMgetPtrAdr(*set, static_cast<size_t>(i - 1));
    // The slot's reference passes to the caller without a copy, so the slot must be overwritten
    // next and the old value must not be freed here.
    MMMTheader* previous = *slot ? *slot : MMMcopy(ZELV_CAT_NIL);
    *slot = n == 2 ? MMMcopy(MTR_son(args.get(), 2)) : nullptr;
    // The signature depends on the contents, so it is renewed after the slot changes.
    MSG_sig(*set);
    return previous;
}

// With one argument it reports the level, with two it also sets a new one; both answer the level
// held before the call.
MMMTheader* MSY_eval_protected(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    // The identifier is named, not evaluated: protected(sin) asks about sin.
    MEVT_call args(call, context, flags | MEV_FLAG_AS_IS, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n < 1 || n > 2) MEV_set_error(kErrArgCount, "protect");
    MMMTheader* ident = MTR_son(args.get(), 1);
    if (!MTR_is_cat(ident, DOM_IDENT)) MEV_set_error(kErrIllegalArg, "protect");

    MMMTheader* frame = nullptr;
    MMMTheader* record = MID_get_value(ident, &frame);
    // An identifier without a value record counts as unprotected.
    const uint32_t level = record ? MID_get_protection(record) : MID_PROTECT_NONE;
    MMMTheader* previous = level_ident(level);
    if (n == 2) {
        if (level == MID_PROTECT_ALWAYS) {
            // The name is copied out first, because the identifier belongs to the arguments
            // released on the next line.
            const std::string text = MNS_ident_text(ident);
            args.reset();
            MEV_set_error(kErrProtected, "protect", text.c_str());
        }
        uint32_t wanted = 0;
        if (!level_of(MTR_son(args.get(), 2), &wanted)) {
            args.reset();
            MEV_set_error(kErrIllegalArg, "protect");
        }
        // A record found in another frame is left as it is; the new level goes to a record in the
        // current frame, which is created if needed.
        if (!record || frame != MFRV_CURRENT_FRAME)
            record = MID_insert_new_value(ident, MFRV_CURRENT_FRAME);
        MID_set_protection(record, wanted);
    }
    return MMMcopy(previous);
}

// Forwards its arguments to _print_userinfo with the running procedure's name put in front.
// Outside a procedure it raises an error.
MMMTheader* MSY_eval_userinfo(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_userinfo);
    (void)exec;
    if (!MEVV_ACT_ENV) MEV_set_error(kErrInteractive, fn);
    // With no table set it returns before touching the arguments, so they are not evaluated and
    // cost nothing.
    if (!MSYV_userinfo_level) return MMMcopy(ZELV_CAT_NULL);

    MNST_ref printer_ident(MTR_new_cat_ident("_print_userinfo"));
    MNST_ref printer(MEV_eval(printer_ident.get(), MEV_CTX_OPERATOR, 0));
    const size_t n = nargs(call);
    // Two slots more than the arguments: for two of them the call holds the printer, the procedure
    // name, then both arguments, each moved up by one.
    MNST_ref shifted(MTR_new_cat_expr(n + 2));
    *MMMgetPtrAdr(shifted.get(), 0) = MMMcopy(printer.get() ? printer.get() : ZELV_CAT_NULL);
    *MMMgetPtrAdr(shifted.get(), 1) = running_procedure();
    for (size_t i = 1; i <= n; ++i) *MMMgetPtrAdr(shifted.get(), i + 1) = MMMcopy(MTR_son(call, i));
    // Computed only once every slot is filled, since it covers the contents.
    MSG_sig(shifted.get());
    MMMfree(MEV_eval(shifted.get(), context, flags | MEV_FLAG_OP_DONE | MEV_FLAG_FLAT_ONLY));
    return MMMcopy(ZELV_CAT_NULL);
}

// Without an argument it returns the current table, or a new empty one if none is set. A table
// argument replaces the setting, and the answer is then NULL, not the former table.
MMMTheader* MSY_eval_userinfo_level(MMMTheader* call, int32_t context, int32_t flags,
                                    MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_userinfo_level);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n == 0) return MSYV_userinfo_level ? MMMcopy(MSYV_userinfo_level) : MTA_new_table();
    if (n > 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* table = MTR_son(args.get(), 1);
    if (!MTR_is_cat(table, DOM_TABLE)) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* entries = MTR_son(table, 0);
    // An empty table is stored as a null pointer, the state that MSY_eval_userinfo tests to stay
    // silent.
    const bool empty = !entries || MAM_count(entries) == 0;
    MMMfree(MSYV_userinfo_level);
    MSYV_userinfo_level = empty ? nullptr : MMMcopy(table);
    return MMMcopy(ZELV_CAT_NULL);
}
