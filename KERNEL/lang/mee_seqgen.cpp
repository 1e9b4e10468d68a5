// Sequence generators.
#include "lang/mee_seqgen.h"

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "lang/msu_operands.h"
#include "lang/msu_subs.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mev_index.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Operator rows: the contexts in which the forms evaluate.
constexpr int32_t kCtxSeqgen = 4;
constexpr int32_t kCtxSeqin = 28;
constexpr int32_t kCtxSeqstep = 29;

// The most values a sequence may have (its count is a signed 32-bit word).
constexpr int64_t kMaxCount = 2147483647;

bool is_null(const MMMTheader* x) { return MTR_category(x) == DOM_NULL; }
bool is_int(const MMMTheader* x) {
    return MTR_category(x) == DOM_INT || MTR_category(x) == CAT_BIG_INT;
}
// Integers, floats and rationals.
bool is_real(const MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c >= CAT_BIG_INT && c <= 5;
}
bool is_loop_var(const MMMTheader* x) {
    return MTR_category(x) == DOM_IDENT || MTR_category(x) == DOM_VAR;
}
bool is_range(MMMTheader* x) { return MMMcounter(x) == 3 && MTR_is_expr(x, ID__range); }

// x evaluated; nothing becomes NULL.
MMMTheader* eval_at(MMMTheader* x, int32_t context, int32_t flags) {
    MMMTheader* r = MEV_eval(x, context, flags);
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

// ----- numbers ----------------------------------------------------------------
int num_sign(MMMTheader* x) {
    MCAT_stack_mark mark;
    return MCAP::gsigne(MCA_cat_to_pari_rd(x));
}

int num_compare(MMMTheader* a, MMMTheader* b) {
    MCAT_stack_mark mark;
    return MCAP::gcmp(MCA_cat_to_pari_rd(a), MCA_cat_to_pari_rd(b));
}

MMMTheader* num_sub(MMMTheader* a, MMMTheader* b) {
    return MCA_calc_gen(a, b, nullptr, MCA_OP_SUB);
}

// x / y truncated towards zero, as an integer cell.
MMMTheader* trunc_quotient(MMMTheader* x, MMMTheader* y) {
    MNST_ref q(MCA_calc_gen(x, y, nullptr, MCA_OP_DIV));
    MCAT_stack_mark mark;
    long exponent = 0;
    return MCA_init_cat_pari(MCAP::gcvtoi(MCA_cat_to_pari(q), &exponent), 0);
}

// The difference d above 2147483647.
bool above_max(MMMTheader* d) {
    MNST_ref max(MCA_new_int(static_cast<int32_t>(kMaxCount)));
    return num_compare(d, max) > 0;
}

// A count of values, refused before anything is made when it does not fit.
void check_count(int64_t count) {
    if (count > kMaxCount) MEV_set_error(kErrNoMemory, "");
}

// The number of values n + 1 of a stepped form, from n = trunc((b - a)/s);
// -1 when n is negative, 1300 when there are too many.
int64_t stepped_count(MMMTheader* n) {
    if (MTR_category(n) == CAT_BIG_INT) {
        if (MCA_is_neg(n)) return -1;
        MEV_set_error(kErrNoMemory, "");
    }
    const int64_t k = MCA_int_value(n);
    if (k < 0) return -1;
    check_count(k + 1);
    return k + 1;
}

// ----- results ----------------------------------------------------------------
// The values of a sequence being made: an _exprseq call with room for a
// known number of operands, filled from the front. NULL values are dropped.
class seq_builder {
public:
    explicit seq_builder(int64_t room) {
        check_count(room);
        cell_.reset(MTR_new_cat_expr_empty(ID__exprseq, static_cast<size_t>(room)));
        room_ = static_cast<size_t>(room);
    }
    // Takes over the reference to value.
    void push(MMMTheader* value) {
        MNST_ref v(value);
        if (is_null(v) || used_ >= room_) return;
        *MMMgetPtrAdr(cell_, ++used_) = v.release();
    }
    // No value: NULL; one: that value; else the sequence, flattened.
    MMMTheader* finish(int32_t mode) {
        if (used_ == 0) return MMMcopy(ZELV_CAT_NULL);
        if (used_ == 1) return MMMcopy(MTR_son(cell_, 1));
        if (used_ < room_ && !MMMnewcounter(cell_.addr(), used_ + 1))
            MEV_set_error(kErrNoMemory, "");
        MSG_sig(cell_);
        MGS_flat(cell_.addr(), mode);
        return cell_.release();
    }

private:
    MNST_ref cell_;
    size_t room_ = 0;
    size_t used_ = 0;
};

// n copies of value (which stays the caller's); NULL for a NULL value.
MMMTheader* repeat(MMMTheader* value, int64_t n) {
    if (is_null(value) || n == 1) return MMMcopy(value);
    seq_builder seq(n);
    for (int64_t k = 0; k < n; ++k) {
        MCA_count_step();
        seq.push(MMMcopy(value));
    }
    return seq.finish(MGS_FLAT_SAME_OP);
}

// ----- the protected loop -----------------------------------------------------------
// Gives the variable its saved value and, for an identifier, its property.
void restore_var(MMMTheader* var, MMMTheader* value, MMMTheader* property) {
    MPE_write_val(var, value, 0);
    if (property && MTR_category(var) == DOM_IDENT) MID_write_ident_property(var, property);
}

// Clears the variable before the loop. An environment variable keeps its
// value: its write hook refuses NULL, and the first value follows at once.
void clear_var(MMMTheader* var) {
    if (MTR_category(var) == DOM_IDENT && MID_has_write_hook(var)) return;
    MPE_write_val(var, ZELV_CAT_NULL, 0);
}

// Evaluates body once for each of the count values next(0), next(1), ...
// (new references) given to the variable in turn. The variable's value
// and an identifier's property are saved and come back afterwards, for an
// identifier also when an error ends the loop (a local variable's
// procedure is being left then).
template <class Next>
MMMTheader* var_loop(MMMTheader* var, MMMTheader* body, int64_t count, int32_t context,
                     int32_t flags, Next&& next) {
    seq_builder seq(count);
    MNST_ref saved(MPE_read_val_nowarn(var));
    MNST_ref property(MTR_category(var) == DOM_IDENT ? MID_read_ident_property(var) : nullptr);
    clear_var(var);
    try {
        for (int64_t k = 0; k < count; ++k) {
            MNST_ref value(next(k));
            MPE_write_val(var, value, 0);
            seq.push(eval_at(body, context, flags));
        }
    } catch (const MEVT_error&) {
        if (MTR_category(var) == DOM_IDENT) restore_var(var, saved, property);
        throw;
    }
    restore_var(var, saved, property);
    return seq.finish(MGS_FLAT_SAME_OP);
}

// ----- the frame ---------------------------------------------------------------------
// Arguments as they stand, domain elements among arguments 2 to the last.
MEVT_frame seq_frame(int32_t row) {
    return MEVT_frame().as_operator().held().checked_in(row).overloading(2, -1);
}

// ----- _seqgen ----------------------------------------------------------------------------
// $ r
MMMTheader* seq_range(MMMTheader* call, int32_t flags) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_seqgen);
    MNST_ref r(eval_at(MTR_son(call, 1), kCtxSeqgen, flags));
    if (is_null(r)) return r.release();
    if (!is_range(r)) return MTR_new_cat_expr(ID__seqgen, 1, r.get());
    MMMTheader* a = MTR_son(r, 1);
    MMMTheader* b = MTR_son(r, 2);
    if (!is_int(a) || !is_int(b)) MEV_set_error(kErrIllegalArg, fn);
    int64_t count;
    if (MTR_category(a) == DOM_INT && MTR_category(b) == DOM_INT) {
        count = int64_t(MCA_int_value(b)) - MCA_int_value(a) + 1;
    } else {
        MNST_ref d(num_sub(b, a));
        if (num_sign(d) <= 0) return num_sign(d) == 0 ? MMMcopy(a) : MMMcopy(ZELV_CAT_NULL);
        if (MTR_category(d) != DOM_INT || MCA_int_value(d) >= kMaxCount)
            MEV_set_error(kErrNoMemory, "");
        count = int64_t(MCA_int_value(d)) + 1;
    }
    if (count <= 0) return MMMcopy(ZELV_CAT_NULL);
    if (count == 1) return MMMcopy(a);
    seq_builder seq(count);
    if (MTR_category(a) == DOM_INT && MTR_category(b) == DOM_INT) {
        const int64_t first = MCA_int_value(a);
        for (int64_t k = 0; k < count; ++k) {
            MCA_count_step();
            seq.push(MCA_new_int(static_cast<int32_t>(first + k)));
        }
    } else {
        MNST_ref cur(MMMcopy(a));
        for (int64_t k = 0; k < count; ++k) {
            MCA_count_step();
            if (k > 0) MCA_plus_minus(cur.addr(), 1);
            seq.push(MMMcopy(cur));
        }
    }
    return seq.finish(MGS_FLAT_SAME_OP);
}

// f $ n
MMMTheader* seq_repeat(MMMTheader* call, int32_t flags) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_seqgen);
    MNST_ref n(eval_at(MTR_son(call, 2), kCtxSeqgen, flags));
    if (MTR_category(n) == CAT_BIG_INT) MEV_set_error(kErrTooLarge, fn);
    if (MTR_category(n) != DOM_INT) MEV_set_error(kErrIllegalArg, fn);
    const int64_t count = MCA_int_value(n);
    if (count < 1) return MMMcopy(ZELV_CAT_NULL);
    MNST_ref value(eval_at(MTR_son(call, 1), kCtxSeqgen, flags));
    return repeat(value, count);
}

// f $ i = r
MMMTheader* seq_var(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_seqgen);
    MMMTheader* var = MTR_son(call, 2);
    if (!is_loop_var(var)) MEV_set_error(kErrIllegalArg, fn);
    MNST_ref r(eval_at(MTR_son(call, 3), kCtxSeqgen, flags));
    if (!is_range(r)) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* a = MTR_son(r, 1);
    MMMTheader* b = MTR_son(r, 2);
    if (!is_int(a) || !is_int(b)) {
        // Other ends go the way of the stepped form with step 1.
        r.reset();
        MNST_ref stepped(MTR_new_cat_expr(MTR_son(call, 0), 4, MTR_son(call, 1), var,
                                          MTR_son(call, 3), MCAC_one));
        return MEE_seqstep_internal(stepped, context, flags, function, "_seqgen");
    }
    MMMTheader* body = MTR_son(call, 1);
    if (MTR_category(a) == DOM_INT && MTR_category(b) == DOM_INT) {
        const int64_t first = MCA_int_value(a);
        const int64_t count = int64_t(MCA_int_value(b)) - first + 1;
        if (count <= 0) return MMMcopy(ZELV_CAT_NULL);
        check_count(count);
        return var_loop(var, body, count, kCtxSeqgen, flags, [first](int64_t k) {
            return MCA_new_int(static_cast<int32_t>(first + k));
        });
    }
    MNST_ref d(num_sub(b, a));
    if (num_sign(d) < 0) return MMMcopy(ZELV_CAT_NULL);
    if (above_max(d)) MEV_set_error(kErrTooLarge, fn);
    const int64_t count = int64_t(MCA_int_value(d)) + 1;
    check_count(count);
    MNST_ref cur(MMMcopy(a));
    return var_loop(var, body, count, kCtxSeqgen, flags, [&cur](int64_t k) {
        if (k > 0) MCA_plus_minus(cur.addr(), 1);
        return MMMcopy(cur.get());
    });
}

// ----- the step worker -----------------------------------------------------------------
// The step of the forms with a body: a number other than the shared zeros.
MMMTheader* eval_body_step(MMMTheader* x, int32_t flags, const char* name) {
    MNST_ref s(eval_at(x, kCtxSeqstep, flags));
    if (!is_real(s) || s.get() == MCAC_zero || s.get() == MCAC_r_zero)
        MEV_set_error(kErrNotReal, name);
    return s.release();
}

// $ r step s
MMMTheader* step_range(MMMTheader* call, int32_t flags, const char* name) {
    MNST_ref r(eval_at(MTR_son(call, 1), kCtxSeqstep, flags));
    MNST_ref s(eval_at(MTR_son(call, 2), kCtxSeqstep, flags));
    if (!is_real(s)) MEV_set_error(kErrNotReal, name);
    if (MCA_is_neg(s) || MCM_equal_intern(s, MCAC_zero)) MEV_set_error(kErrNotPositive, name);
    if (is_null(r)) return r.release();
    if (!is_range(r)) return MTR_new_cat_expr(ID__seqstep, 2, r.get(), s.get());
    MMMTheader* a = MTR_son(r, 1);
    MMMTheader* b = MTR_son(r, 2);
    if (!is_real(a) || !is_real(b)) MEV_set_error(kErrIllegalArg, name);
    MNST_ref d(num_sub(b, a));
    const int sign = num_sign(d);
    if (sign == 0) return MMMcopy(a);
    if (sign < 0) return MMMcopy(ZELV_CAT_NULL);
    MNST_ref n(trunc_quotient(d, s));
    const int64_t count = stepped_count(n);
    if (count < 1) return MMMcopy(ZELV_CAT_NULL);
    seq_builder seq(count);
    MNST_ref cur(MMMcopy(a));
    for (int64_t k = 0; k < count; ++k) {
        MCA_count_step();
        if (k > 0) cur.reset(MCA_calc_gen(cur, s, nullptr, MCA_OP_ADD));
        seq.push(MMMcopy(cur));
    }
    return seq.finish(MGS_FLAT_SAME_OP);
}

// f $ n step s
MMMTheader* step_repeat(MMMTheader* call, int32_t flags, const char* name) {
    MNST_ref n(eval_at(MTR_son(call, 2), kCtxSeqstep, flags));
    if (!is_real(n)) MEV_set_error(kErrIllegalArg, name);
    MNST_ref s(eval_body_step(MTR_son(call, 3), flags, name));
    MNST_ref count(trunc_quotient(n, s));
    if (MTR_category(count) != DOM_INT) MEV_set_error(kErrTooLarge, name);
    const int64_t k = MCA_int_value(count);
    if (k < 1) return MMMcopy(ZELV_CAT_NULL);
    MNST_ref value(eval_at(MTR_son(call, 1), kCtxSeqstep, flags));
    return repeat(value, k);
}

// An end of a stepped loop: a real number, after float conversion.
MMMTheader* loop_end(MMMTheader* x, const char* name) {
    MNST_ref e(MMMcopy(x));
    if (!is_real(e)) e.reset(MEV_float(e));
    if (!is_real(e)) MEV_set_error(kErrIllegalArg, name);
    return e.release();
}

// f $ i = r step s
MMMTheader* step_var(MMMTheader* call, int32_t flags, const char* name) {
    MMMTheader* var = MTR_son(call, 2);
    if (!is_loop_var(var)) MEV_set_error(kErrIllegalArg, name);
    MNST_ref r(eval_at(MTR_son(call, 3), kCtxSeqstep, flags));
    MNST_ref s(eval_body_step(MTR_son(call, 4), flags, name));
    if (!is_range(r)) MEV_set_error(kErrIllegalArg, name);
    MNST_ref a(loop_end(MTR_son(r, 1), name));
    MNST_ref b(loop_end(MTR_son(r, 2), name));
    const bool small = MTR_category(a) == DOM_INT && MTR_category(b) == DOM_INT;
    MNST_ref d(num_sub(b, a));
    if (!small && above_max(d)) MEV_set_error(kErrTooLarge, name);
    MNST_ref n(trunc_quotient(d, s));
    const int64_t count = stepped_count(n);
    if (count < 0) {
        if (small) return MMMcopy(ZELV_CAT_NULL);
        MEV_set_error(kErrIllegalArg, name);
    }
    return var_loop(var, MTR_son(call, 1), count, kCtxSeqstep, flags, [&a, &s](int64_t k) {
        if (k == 0) return MMMcopy(a.get());
        MNST_ref kc(MCA_new_int(static_cast<int32_t>(k)));
        MNST_ref offset(MCA_calc_gen(kc, s, nullptr, MCA_OP_MUL));
        return MCA_calc_gen(a, offset, nullptr, MCA_OP_ADD);
    });
}

// ----- _seqin ------------------------------------------------------------------------------
// The operand values of x in their order (new references; null for an
// empty operand).
void operand_values(MMMTheader* x, int32_t n, MMMTheader* function, MMMTheader** out) {
    switch (MTR_category(x)) {
    case DOM_LIST:
        for (int32_t k = 0; k < n; ++k) out[k] = MMMcopy(MTR_son(x, static_cast<size_t>(k)));
        return;
    case DOM_SET: {
        int32_t k = 0;
        for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end() && k < n; it.next())
            out[k++] = MMMcopy(it.key());
        return;
    }
    case DOM_TABLE: {
        int32_t k = 0;
        for (MAMT_iterator it(MTR_son(x, 0)); !it.at_end() && k < n; it.next())
            out[k++] = MTR_new_cat_expr(ID__equal, 2, it.key(), it.value());
        return;
    }
    default:
        for (int32_t k = 0; k < n; ++k) {
            MNST_ref position(MCA_new_int(k + 1));
            out[k] = MSU_eval_op_intern(x, position, kCtxSeqin, MEV_FLAG_FLAT_ONLY, function);
        }
        return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The built-ins
// ---------------------------------------------------------------------------
MMMTheader* MEE_eval_seqgen(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_seqgen);
    MEVT_call args(call, context, flags, function, seq_frame(kCtxSeqgen));
    if (args.answered()) return args.release();
    // Normalise only: the call stands, nothing is generated.
    if (flags & MEV_FLAG_NORMALISE) return args.release();
    switch (MMMcounter(args)) {
    case 2:
        return seq_range(args, flags);
    case 3:
        return seq_repeat(args, flags);
    case 4:
        return seq_var(args, context, flags, function);
    default:
        MEV_set_error(kErrArgCount, fn);
    }
}

MMMTheader* MEE_eval_seqstep(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_seqstep);
    MEVT_call args(call, context, flags, function, seq_frame(kCtxSeqgen));
    if (args.answered()) return args.release();
    if (flags & MEV_FLAG_NORMALISE) return args.release();
    return MEE_seqstep_internal(args, context, flags, function, fn);
}

MMMTheader* MEE_seqstep_internal(MMMTheader* call, int32_t, int32_t flags, MMMTheader*,
                                 const char* name) {
    MNST_ref hold(MMMcopy(call));
    switch (MMMcounter(call)) {
    case 3:
        return step_range(call, flags, name);
    case 4:
        return step_repeat(call, flags, name);
    case 5:
        return step_var(call, flags, name);
    default:
        MEV_set_error(kErrArgCount, name);
    }
}

MMMTheader* MEE_eval_seqin(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_seqin);
    MEVT_call args(call, context, flags, function, seq_frame(kCtxSeqin));
    if (args.answered()) return args.release();
    if (flags & MEV_FLAG_NORMALISE) return args.release();
    if (MMMcounter(args) != 4) MEV_set_error(kErrArgCount, fn);
    MMMTheader* body = MTR_son(args, 1);
    MMMTheader* var = MTR_son(args, 2);
    if (!is_loop_var(var)) MEV_set_error(kErrIllegalArg, fn);

    MNST_ref x;
    {
        const int32_t level = MEVV_LEVEL;
        try {
            MEVV_LEVEL = 1;
            x.reset(eval_at(MTR_son(args, 3), kCtxSeqin, flags));
        } catch (const MEVT_error&) {
            MEVV_LEVEL = level;
            throw;
        }
        MEVV_LEVEL = level;
    }
    const int32_t n = MSU_eval_nops_intern(x, kCtxSeqin, flags, function);
    if (n <= 0) return MMMcopy(ZELV_CAT_NULL);

    // One slot per operand, filled in order; empty and NULL slots are
    // dropped when the sequence is made.
    seq_builder seq(n);
    MNST_ref slots(MTR_new_cat_expr_empty(ID__exprseq, static_cast<size_t>(n)));
    operand_values(x, n, function, MMMgetPtrAdr(slots, 1));

    MNST_ref saved(MPE_read_val_nowarn(var));
    MNST_ref property(MTR_category(var) == DOM_IDENT ? MID_read_ident_property(var) : nullptr);
    clear_var(var);
    try {
        for (int32_t k = 1; k <= n; ++k) {
            MMMTheader* v = MTR_son(slots, static_cast<size_t>(k));
            if (!v) continue;
            MNST_ref held(MTR_new_cat_expr(ID_level, 2, v, MCAC_zero));
            uint16_t noEval = 0;
            MNST_ref e;
            if (MSU_eval_subs_intern(body, var, held, kCtxSeqin, flags, &noEval)) {
                e.reset(MSUV_TMP);
                MSUV_TMP = nullptr;
                if (!noEval)
                    e.reset(eval_at(e, MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY | MEV_FLAG_NORMALISE));
            } else {
                e.reset(MMMcopy(body));
            }
            seq.push(eval_at(e, kCtxSeqin, flags));
        }
    } catch (const MEVT_error&) {
        restore_var(var, saved, property);
        throw;
    }
    restore_var(var, saved, property);
    return seq.finish(MGS_FLAT_EXPRSEQ);
}
