// System information: earlier results, timing, shell commands through the
// front end, the system name, the process id, the argument-test switch,
// memory figures and the length of an object.
#include "main/msy_sysinfo.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "lang/mhi_history.h"
#include "main/mcl_client.h"
#include "main/zel_main.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mpe_procenv.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "main/msy_sysinfo_internal.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

using namespace msy_info;

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------
MMMTheader* msy_info::long_value(long long v) {
    // Negative input counts as 0, so a caller gets a number, not an error.
    if (v < 0) v = 0;
    if (v <= INT32_MAX) return MCA_new_int(static_cast<int32_t>(v));
    // Values above INT32_MAX become a big integer built by hand, most significant word first. The
    // word count stands in both leading words and must match the length given to
    // MCA_init_cat_image. 2147483648 has hi = 0 and takes three words; 4294967301 has hi = 1, a
    // low word of 5, and takes four.
    const uint64_t u = static_cast<uint64_t>(v);
    const uint32_t hi = static_cast<uint32_t>(u >> 32);
    const uint32_t words = hi ? 4u : 3u;
    uint32_t image[4] = {(uint32_t(MCA_T_INT) << 24) | (1u << 16) | words, (1u << 24) | words, hi,
                         static_cast<uint32_t>(u)};
    // Without a high half the low word moves up, so that the number does not start with a zero
    // word.
    if (!hi) image[2] = image[3];
    return MCA_init_cat_image(image, words);
}

namespace {

// ---------------------------------------------------------------------------
// length
// ---------------------------------------------------------------------------
// The evaluated call name(x) with the arguments only flattened.
MMMTheader* call1(const char* name, MMMTheader* x) {
    // Both references are dropped on return; the caller owns the result and has to release it.
    MNST_ref fn(MTR_new_cat_ident(name));
    MNST_ref expr(MTR_new_cat_expr(fn.get(), 1, x));
    return MEV_eval(expr.get(), MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY);
}

// A digit count as a machine value; 1026 unless it is a DOM_INT.
long long length_of_cell(MMMTheader* n) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_length);
    if (MTR_is_cat(n, DOM_INT)) return int_value(n);
    // MEV_set_error does not come back, which is why no value is returned after it.
    MEV_set_error(kErrPositive, fn);
}

// Declared ahead because the two functions call each other: length_of_operands measures each
// operand through length_intern.
long long length_intern(MMMTheader* x, uintptr_t floor);

// 1 plus the lengths of the operands of x (op(x)).
long long length_of_operands(MMMTheader* x, uintptr_t floor) {
    MNST_ref ops(call1("op", x));
    MMMTheader* o = ops.get();
    // An object without operands of its own can come back from op as nothing or as itself.
    // Descending into it would then recurse without end, so it counts 1.
    if (!o || o == x || MCM_equal_intern(o, x)) return 1;
    // Several operands arrive as a sequence whose son 0 is the operator, hence the start at 1. If
    // op gives the sequence a, b of two identifiers, the result is 1 + 1 + 1 = 3; an empty
    // sequence leaves 1.
    if (MTR_is_cat(o, DOM_EXPR) && MMMcounter(o) > 0 && MTR_son(o, 0) == ID__exprseq) {
        long long sum = 1;
        for (size_t i = 1; i < MMMcounter(o); ++i) sum += length_intern(MTR_son(o, i), floor);
        return sum;
    }
    // A single operand arrives bare, not wrapped in a sequence. One identifier gives 1 + 1 = 2,
    // and a NULL object gives 1 + 0 = 1.
    return 1 + length_intern(o, floor);
}

// Recursive measure of one object. The floor is computed once by MSY_eval_length and handed down
// unchanged, so each level tests its own stack depth against the same limit before it goes deeper.
long long length_intern(MMMTheader* x, uintptr_t floor) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_length);
    if (MEV_frame_below(floor)) MEV_stack_exhausted();
    MEV_count();
    if (!x) return 0;
    switch (MTR_cat(x)) {
    case DOM_INT:
    case CAT_BIG_INT: {
        MNST_ref n(MCA_length(x));
        return length_of_cell(n.get());
    }
    case DOM_NULL:
        return 0;
    // Composite kinds are measured through op, not through their sons, so what counts is the
    // operands the language shows, not the layout of the cell.
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_SET:
    case DOM_LIST:
    case DOM_ARRAY:
    case DOM_TABLE:
    case DOM_EXPR:
    case DOM_PROC:
    case DOM_POLY:
    case DOM_RPOLY:
    case CAT_DOM_ELEMENT:
        return length_of_operands(x, floor);
    // These kinds count 1 whatever they hold; a domain or a function environment is not descended
    // into.
    case DOM_FLOAT:
    case DOM_BOOL:
    case DOM_NIL:
    case DOM_FRAME:
    case DOM_IDENT:
    case DOM_FUNC_ENV:
    case DOM_VAR:
    case DOM_PROC_ENV:
    case DOM_EXEC:
    case DOM_DEBUG:
    case DOM_DOMAIN:
    case DOM_FAIL:
        return 1;
    case DOM_INTERVAL:
        return 3;
    case DOM_STRING:
        return MTR_string_length(MTR_son(x, 0));
    default:
        MEV_set_error(kErrUnknownType, fn);
    }
}

// Yields 0 when the clock did not advance or was set back, so a time is never negative.
long long elapsed(long now, long then) { return now > then ? now - then : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_last(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_last);
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    // Zero and negative positions are refused here, so the slot arithmetic below can rely on n
    // being at least 1.
    if (!MTR_is_cat(x, DOM_INT) || int_value(x) <= 0) fail(args, kErrIllegalArg, fn);
    const int32_t n = int_value(x);
    // n was read out first because x belongs to the arguments released here. Errors after this
    // point go to MEV_set_error directly, as there are no arguments left for fail to handle.
    args.reset();

    // Inside a procedure last(n) looks at that activation's own results; at top level it asks the
    // session history.
    MMMTheader* env = MEVV_ACT_ENV;
    if (env) {
        // The activation's ring of its last three results.
        if (n > 3 || env->getType() != MMM_PROC_ENV || env->getSize() < 4 * (MPE_W_HISTORY + 1) ||
            MMMcounter(env) <= MPE_HISTORY + 2)
            MEV_set_error(kErrIllegalArg, fn);
        // The index names the slot to be written next, so the newest result lies just before it. A
        // value out of range is taken as 0.
        int32_t next = MPE_word(env, MPE_W_HISTORY);
        if (next < 0 || next > 2) next = 0;
        // The remainder of a negative number is negative in C++, hence the + 3 and the second % 3.
        // With next = 1, n = 1 gives slot 0, n = 2 gives slot 2 and n = 3 gives slot 1.
        const int32_t slot = ((next - n) % 3 + 3) % 3;
        MMMTheader* r = MTR_son(env, MPE_HISTORY + static_cast<size_t>(slot));
        // The slot is still empty when the procedure has produced fewer than n results.
        if (!r) MEV_set_error(kErrIllegalArg, fn);
        // The ring keeps its own reference, so the caller gets one of its own.
        return MMMcopy(r);
    }
    MMMTheader* r = MHI_get_last(n);
    if (!r) MEV_set_error(kErrIllegalArg, fn);
    return r;
}

MMMTheader* MSY_eval_history(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_history);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n > 1) fail(args, kErrArgCount, fn);
    if (n == 0) return MCA_new_int(MHI_get_history_index());
    MMMTheader* x = MTR_son(args.get(), 1);
    // Zero passes this test and is refused below with a different error code than a negative
    // number or a non-integer.
    if (!MTR_is_cat(x, DOM_INT) || int_value(x) < 0) fail(args, kErrIntExpected, fn);
    const int32_t k = int_value(x);
    args.reset();
    if (k <= 0 || k > MHI_get_history_index()) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* r = MHI_get_history(k);
    // An entry can be absent even though its number is within range.
    if (!r) MEV_set_error(kErrIllegalArg, fn);
    return r;
}

namespace {

// time() and rtime(): by the clock, the time the arguments took, or with
// none the time since the session began (at *session_start). "None" is
// counted in the call as written: arguments whose values are NULL (print,
// a procedure ending in print) vanish from the evaluated call, yet were
// timed.
MMMTheader* time_of(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                    long (*clock)(), const long* session_start) {
    const bool none = nargs(call) == 0;
    // Must be read before the MEVT_call is constructed, since that evaluates the arguments being
    // timed.
    const long start = clock();
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColInt));
    if (args.answered()) return args.release();
    // Read before the arguments are released, so that freeing them is not part of the measured
    // time.
    const long now = clock();
    args.reset();
    return long_value(elapsed(now, none ? *session_start : start));
}

}  // namespace

MMMTheader* MSY_eval_time(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    // The clock and the session start must belong together: MUT_clock goes with startCpuTime, and
    // MUT_clock_msec with startWallTime in rtime.
    return time_of(call, context, flags, exec, MUT_clock, &ZELV_env.startCpuTime);
}

MMMTheader* MSY_eval_rtime(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return time_of(call, context, flags, exec, MUT_clock_msec, &ZELV_env.startWallTime);
}

MMMTheader* MSY_eval_system(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_system);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColInt));
    if (args.answered()) return args.release();
    // Tested before the client and the arguments, so under a secure kernel every call that gets
    // here ends with this error, even a malformed one.
    if (ZELV_env.secureKernel()) fail(args, kErrSecure, fn);
    MCLT_client* client = MCL_act_client();
    if (!client || !client->has_feature(kCanExecSystem)) fail(args, kErrClient, fn);
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    if (!MTR_is_cat(x, DOM_STRING)) fail(args, kErrIllegalArg, fn);
    // The text is copied because releasing the arguments may free the string cell.
    const std::string command = MSR_get_string(x);
    args.reset();

    // A result still queued belongs to a command an interrupt abandoned.
    MCLT_mssg::kill_answers(client);
    // 1 is the result whenever no answer can be had: the request could not be sent, the answer
    // carries no value, or the client went away while waiting.
    if (!client->send_system(command.c_str())) return MCA_new_int(1);
    while (client->alive()) {
        MMMTheader* result = nullptr;
        if (MCLT_mssg::handle_system_result(client, &result)) {
            if (result) return result;
            return MCA_new_int(1);
        }
        // Events are handled between polls, so the kernel goes on serving its clients while the
        // command runs.
        MCL_handle_events(false);
        // Waiting for the front end: poll without spinning the processor.
        const timespec pause = {0, 5 * 1000 * 1000};
        // Pauses 5 ms, about 200 polls a second at most. A signal may cut the pause short, which
        // only brings the next poll forward.
        nanosleep(&pause, nullptr);
    }
    return MCA_new_int(1);
}

MMMTheader* MSY_eval_sysname(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_sysname);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColString));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n == 0) return MTR_new_cat_string("UNIX");
    if (n > 1) fail(args, kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    // The test is on the evaluated argument and is case-sensitive: an Arch that has been assigned
    // a value no longer arrives as this identifier and leads to the error below.
    if (MTR_is_cat(x, DOM_IDENT) && std::strcmp(MNS_ident_text(x), "Arch") == 0)
        return MTR_new_cat_string("linux");
    fail(args, kErrIllegalArg, fn);
}

MMMTheader* MSY_eval_getpid(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_getpid);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColString));
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 0) fail(args, kErrArgCount, fn);
    return long_value(static_cast<long long>(getpid()));
}

MMMTheader* MSY_eval_testargs(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_testargs);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColBool));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    // Without an argument the flag is only reported, not changed. The answer is also TRUE at
    // procedure depth 0 or 1, whatever the flag says.
    if (n == 0) return bool_value(MSYV_TESTARGS || ZELV_REAL_PROC_DEPTH < 2);
    if (n > 1) fail(args, kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    const int32_t b = MTR_is_cat(x, DOM_BOOL) ? MTR_get_int(MTR_son(x, 0)) : 0;
    if (b != MTR_BOOL_TRUE && b != MTR_BOOL_FALSE) fail(args, kErrIllegalArg, fn);
    const bool on = b == MTR_BOOL_TRUE;
    // The old setting is returned so that a caller can put it back later: with the flag off,
    // testargs(TRUE) gives FALSE and turns it on.
    const bool previous = MSYV_TESTARGS;
    MSYV_TESTARGS = on;
    return bool_value(previous);
}

MMMTheader* MSY_eval_bytes(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_bytes);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColExprseq));
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 0) fail(args, kErrArgCount, fn);
    // The three numbers are held by references until the sequence is built, and these are dropped
    // on return.
    MNST_ref used(long_value(ZEL_memory_used()));
    MNST_ref reserved(long_value(ZEL_memory_reserved()));
    // A fixed figure, the largest 32-bit signed integer, not a measurement.
    MNST_ref limit(MCA_new_int(2147483647));
    return MTR_new_cat_expr(ID__exprseq, 3, used.get(), reserved.get(), limit.get());
}

MMMTheader* MSY_eval_length(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_length);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, 1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n == 0) return MCA_new_int(0);
    const uintptr_t floor = MEV_stack_floor();
    // Several arguments count like a sequence, with 1 for the whole: length(a, b) of two
    // identifiers is 1 + 1 + 1 = 3, while length(a) is just 1.
    long long sum = n == 1 ? 0 : 1;
    for (size_t i = 1; i <= n; ++i) {
        sum += length_intern(MTR_son(args.get(), i), floor);
        // Checked after each argument, so the sum handed to long_value fits a machine integer.
        if (sum > INT32_MAX) MEV_set_error(kErrPositive, fn);
    }
    return long_value(sum);
}
