// Control statements.
#include "lang/mev_control.h"

#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "lang/msu_operands.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "lang/mev_assign.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mev_quick.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Context of the bounds and the step of a for loop: the row of _plus.
constexpr int32_t kCtxPlus = 15;
// Legal-operand column of the NULL kind.
constexpr int32_t kColNull = MEV_COL_CAT + DOM_NULL;

// ----- the statement-control status ---------------------------------------------
int16_t status() { return ZELV_env.getStatus().status; }

void set_status(int16_t s, uint16_t level) {
    ZELT_status st;
    st.status = s;
    st.level = level;
    ZELV_env.setStatus(st);
}

// Consumes a status of kind s: its level count goes down, and the status
// is cleared when the count reaches 0.
void consume(int16_t s) {
    ZELT_status st = ZELV_env.getStatus();
    if (st.status != s) return;
    if (st.level > 0) --st.level;
    if (st.level == 0) st.status = ZEL_STATUS_CONTINUE;
    ZELV_env.setStatus(st);
}

// Loops start without a value of their own.
void clear_last() {
    MEVV_ASSIGNED = 0;
    MMMfree(MEVV_EVAL_LAST);
    MEVV_EVAL_LAST = nullptr;
}

// The start of a loop statement of size cells (its operator counted): the
// statement held while it runs and the last value cleared, unless the
// prologue settles it (answered(), answer()).
class LoopStart {
public:
    LoopStart(MMMTheader* call, int32_t flags, size_t size, const char* name)
        : hold_(MMMcopy(call)) {
        answered_ = MES_stmt_prologue(call, flags, &as_is_) == MES_PROLOGUE_DONE;
        if (answered_) return;
        if (MMMcounter(call) != size) MEV_set_error(kErrArgCount, name);
        clear_last();
    }
    bool answered() const { return answered_; }
    MMMTheader* answer() const { return as_is_; }

private:
    MNST_ref hold_;
    MMMTheader* as_is_ = nullptr;
    bool answered_ = false;
};

// The end of a statement a break may leave: the break is spent here, and
// the statement has no value of its own.
MMMTheader* break_spent(int32_t context) {
    consume(ZEL_STATUS_BREAK);
    return MES_stmt_result(nullptr, MEV_COL_NONE, context);
}

MMMTheader* eval_at(MMMTheader* x, int32_t context) {
    MMMTheader* r = MEV_eval(x, context, 0);
    return r ? r : MMMcopy(ZELV_CAT_NULL);
}

bool is_loop_var(MMMTheader* x) {
    return MTR_category(x) == DOM_IDENT || MTR_category(x) == DOM_VAR;
}

// ----- numbers of the for loops ---------------------------------------------------
// Integers, floats and rationals (category codes up to 5), RD_NAN not:
// no count starts, stops or steps at it.
bool is_real(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    if (c == DOM_FLOAT) return MCA_get_sign(MCA_cat_image(x)) != -2;
    return c >= CAT_BIG_INT && c <= 5;
}

int compare(MMMTheader* a, MMMTheader* b) {
    int64_t x = 0, y = 0;
    if (MCA_int64_of(a, &x) && MCA_int64_of(b, &y)) return x < y ? -1 : x > y ? 1 : 0;
    MCAT_stack_mark mark;
    return MCAP::gcmp(MCA_cat_to_pari_rd(a), MCA_cat_to_pari_rd(b));
}

// compare(a, b) for a b whose machine value (when it has one) was read
// once: bWord with y.
int compare_to(MMMTheader* a, MMMTheader* b, bool bWord, int64_t y) {
    int64_t x = 0;
    if (bWord && MCA_int64_of(a, &x)) return x < y ? -1 : x > y ? 1 : 0;
    return compare(a, b);
}

int sign(MMMTheader* x) {
    MCAT_stack_mark mark;
    return MCAP::gsigne(MCA_cat_to_pari_rd(x));
}

// ----- loops ---------------------------------------------------------------------------
// The body of a loop, run as MES_eval runs it: a sum assignment, alone or
// among the statements of a sequence, through its loop step.
class BodySteps {
public:
    explicit BodySteps(MMMTheader* body) : body_(body) {
        single_ = MES_loop_step_prepare(body, &direct_);
        if (single_ || MTR_category(body) != DOM_EXPR || MMMcounter(body) < 2) return;
        // The statements of a sequence that have the form get their own steps.
        steps_.resize(MMMcounter(body) - 1);
        bool any = false;
        for (size_t i = 0; i < steps_.size(); ++i)
            any = MES_loop_step_prepare(MTR_son(body, i + 1), &steps_[i]) || any;
        if (!any) steps_.clear();
    }

    void run() {
        if (single_) {
            if (!MES_loop_step(&direct_)) MES_eval(body_);
        } else if (!steps_.empty()) {
            MES_eval_body(body_, steps_.data(), steps_.size());
        } else {
            MES_eval(body_);
        }
    }

private:
    MMMTheader* body_;
    bool single_ = false;
    MEST_loop_step direct_;
    std::vector<MEST_loop_step> steps_;
};

MMMTheader* for_loop(MMMTheader* call, int32_t context, int32_t flags, bool down) {
    constexpr const char* for_name = MTR_builtin_name(MTR_CODE_MES_eval_for);
    constexpr const char* for_down_name = MTR_builtin_name(MTR_CODE_MES_eval_for_down);
    const char* name = down ? for_down_name : for_name;
    const LoopStart loop(call, flags, 6, name);
    if (loop.answered()) return loop.answer();

    MNST_ref start(eval_at(MTR_son(call, 2), kCtxPlus));
    if (!is_real(start.get())) MEV_set_error(kErrNotReal, name);
    MMMTheader* var = MTR_son(call, 1);
    if (!is_loop_var(var)) MEV_set_error(kErrBadVar, name);

    MNST_ref step;
    long intStep = 1;
    if (MTR_category(MTR_son(call, 4)) != DOM_NIL) {
        step.reset(eval_at(MTR_son(call, 4), kCtxPlus));
        if (!is_real(step.get())) MEV_set_error(kErrNotReal, name);
        if (sign(step.get()) <= 0) MEV_set_error(kErrNotPositive, name);
        if (MTR_category(step.get()) == DOM_INT) {
            intStep = MCA_int_value(step.get());
            step.reset();
        }
    }
    MNST_ref stop(eval_at(MTR_son(call, 3), kCtxPlus));
    if (!is_real(stop.get())) MEV_set_error(kErrNotReal, name);

    // The bound stays the same cell: its machine value is read once.
    int64_t stopInt = 0;
    const bool stopWord = MCA_int64_of(stop.get(), &stopInt);

    MNST_ref cur(MMMcopy(start.get()));
    MPE_write_val(var, start.get(), 0);
    // A counter that only the variable and this loop hold is stepped in
    // place (no hooks see the variable's values).
    const bool plainVar =
        MTR_category(var) == DOM_VAR || (!MID_has_read_hook(var) && !MID_has_write_hook(var));
    BodySteps body(MTR_son(call, 5));
    const bool identVar = MTR_category(var) == DOM_IDENT;
    MEVT_plain_record varRecord;
    // The machine value of cur when it is known (curKnown): cur only
    // changes in this loop while the variable holds it (the loop's own
    // reference keeps everyone else from changing it in place).
    int64_t curInt = 0;
    bool curKnown = false;
    for (;;) {
        const int c = curKnown && stopWord ? (curInt < stopInt   ? -1
                                              : curInt > stopInt ? 1
                                                                 : 0)
                                           : compare_to(cur.get(), stop.get(), stopWord, stopInt);
        if (down ? c < 0 : c > 0) break;
        if (status() != ZEL_STATUS_CONTINUE) break;
        body.run();
        // The loop goes on from what the variable holds now.
        MMMTheader* held = nullptr;
        bool slotHolds = false;  // a local variable's slot holds cur
        if (identVar) {
            held = MID_cached_ident_val(var);
        } else {
            bool missing = false;
            MMMTheader* v = MPE_var_get_val_nowarn(var, &missing, nullptr);
            slotHolds = v && v == cur.get();
            MMMfree(v);
            if (slotHolds) held = cur.get();
        }
        if (!held || held != cur.get()) {
            cur.reset(held ? MMMcopy(held) : MPE_read_val(var));
            curKnown = false;
        }
        if (!is_real(cur.get()))
            MEV_set_error(kErrLoopVar, name, "Illegal assignment to loop variable");
        if (!curKnown && stopWord && MTR_category(cur.get()) == DOM_INT)
            curKnown = MCA_int64_of_int(cur.get(), &curInt);
        consume(ZEL_STATUS_NEXT);
        if (status() != ZEL_STATUS_CONTINUE) break;
        const long k = down ? -intStep : intStep;
        bool written = false;
        if (step.get())
            cur.reset(MCA_calc_gen(cur.get(), step.get(), nullptr, down ? MCA_OP_SUB : MCA_OP_ADD));
        else if (plainVar && MCA_step_int_in_place(cur.get(), 2, k)) {
            curInt += k;
            // What MID_value_changed_in_place does, with the record kept.
            if (MMMTheader* r = identVar ? varRecord.of(var, cur.get()) : nullptr) {
                MID_record_value_changed(r);
                written = true;
            } else if (slotHolds) {
                // Writing the cell back into the slot that holds it changes
                // nothing.
                written = true;
            }
        } else MCA_plus_minus(cur.addr(), k);
        if (!written) curKnown = false;
        // Written back also after a step in place, unless the record was
        // brought up to date: the variable's record takes the new value's
        // signature.
        if (!written) MPE_write_val(var, cur.get(), 0);
    }
    return break_spent(context);
}

MMMTheader* next_or_break(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                          int16_t kind, const char* name) {
    MMMTheader* r = nullptr;
    if (MES_stmt_prologue(call, flags, &r) == MES_PROLOGUE_DONE) return r;
    if (MEV_header_func(call, 0, context, flags, fenv, MEV_FLATTEN_NORMAL, MEV_CTX_ARG, &r,
                        kColNull, 0, 0, 0, 0) == MEV_HEADER_DONE)
        return r;
    MNST_ref args(r);
    const size_t n = MMMcounter(args.get());
    const bool ok = n == 1 || (n == 2 && MTR_category(MTR_son(args.get(), 1)) == DOM_INT &&
                               (ZELV_services.int_value(MTR_son(args.get(), 1)) & 0xFFFF) != 0);
    if (!ok) MEV_set_error(kErrIntExpected, name);
    set_status(kind, 1);
    return MES_stmt_result(ZELV_CAT_NULL, kColNull, context);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sequences and conditionals
// ---------------------------------------------------------------------------
MMMTheader* MES_eval_stmtseq(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    MMMTheader* as_is = nullptr;
    if (MES_stmt_prologue(call, flags, &as_is) == MES_PROLOGUE_DONE) return as_is;
    MNST_ref hold(MMMcopy(call));
    const size_t n = MMMcounter(call);
    for (size_t i = 1; i < n; ++i) {
        MES_eval(MTR_son(call, i));
        if (status() != ZEL_STATUS_CONTINUE) break;
    }
    return MES_stmt_result(nullptr, MEV_COL_NONE, context);
}

MMMTheader* MES_eval_if(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    MMMTheader* as_is = nullptr;
    if (MES_stmt_prologue(call, flags, &as_is) == MES_PROLOGUE_DONE) return as_is;
    if (MMMcounter(call) != 4) MEV_set_error(kErrArgCount, "if");
    MNST_ref hold(MMMcopy(call));
    MMMTheader* out = nullptr;
    const int32_t kind = MEV_eval_bool1(MTR_son(call, 1), &out);
    MMMfree(out);
    if (kind == MTR_BOOL_TRUE) MES_eval(MTR_son(call, 2));
    else if (kind == MTR_BOOL_FALSE) MES_eval(MTR_son(call, 3));
    else MEV_set_error(kErrNotBool, "if");
    return MES_stmt_result(nullptr, MEV_COL_NONE, context);
}

MMMTheader* MES_eval_case(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    MMMTheader* as_is = nullptr;
    if (MES_stmt_prologue(call, flags, &as_is) == MES_PROLOGUE_DONE) return as_is;
    const size_t n = MMMcounter(call);
    if (n < 2) MEV_set_error(kErrArgCount, "case");
    MNST_ref hold(MMMcopy(call));
    MNST_ref x(eval_at(MTR_son(call, 1), MEV_CTX_OPERATOR));
    const bool otherwise = (n - 2) % 2 == 1;
    const size_t pairsEnd = otherwise ? n - 1 : n;
    bool matched = false;
    for (size_t i = 2; i + 1 < pairsEnd && status() == ZEL_STATUS_CONTINUE; i += 2) {
        if (!matched) {
            MNST_ref k(eval_at(MTR_son(call, i), MEV_CTX_OPERATOR));
            matched = MCM_equal_intern(k.get(), x.get());
        }
        // From the first match on every statement runs (fall-through).
        if (matched) MES_eval(MTR_son(call, i + 1));
    }
    if (otherwise && status() == ZEL_STATUS_CONTINUE) MES_eval(MTR_son(call, n - 1));
    return break_spent(context);
}

// ---------------------------------------------------------------------------
// Loops
// ---------------------------------------------------------------------------
MMMTheader* MES_eval_while(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    const LoopStart loop(call, flags, 3, "while");
    if (loop.answered()) return loop.answer();
    BodySteps body(MTR_son(call, 2));
    while (status() == ZEL_STATUS_CONTINUE) {
        const int32_t kind = MEV_eval_bool(MTR_son(call, 1));
        if (kind == MTR_BOOL_FALSE) break;
        if (kind != MTR_BOOL_TRUE) MEV_set_error(kErrUnknown, "while");
        body.run();
        consume(ZEL_STATUS_NEXT);
    }
    return break_spent(context);
}

MMMTheader* MES_eval_repeat(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    const LoopStart loop(call, flags, 3, "repeat");
    if (loop.answered()) return loop.answer();
    BodySteps body(MTR_son(call, 1));
    for (;;) {
        body.run();
        consume(ZEL_STATUS_NEXT);
        if (status() == ZEL_STATUS_BREAK) {
            consume(ZEL_STATUS_BREAK);
            break;
        }
        if (status() != ZEL_STATUS_CONTINUE) break;
        const int32_t kind = MEV_eval_bool(MTR_son(call, 2));
        if (kind == MTR_BOOL_TRUE) break;
        if (kind != MTR_BOOL_FALSE) MEV_set_error(kErrUnknown, "repeat");
    }
    return MES_stmt_result(nullptr, MEV_COL_NONE, context);
}

MMMTheader* MES_eval_for(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    return for_loop(call, context, flags, false);
}

MMMTheader* MES_eval_for_down(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    return for_loop(call, context, flags, true);
}

MMMTheader* MES_eval_for_in(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MES_eval_for_in);
    const LoopStart loop(call, flags, 4, fn);
    if (loop.answered()) return loop.answer();
    MMMTheader* var = MTR_son(call, 1);
    if (!is_loop_var(var)) MEV_set_error(kErrBadVar, fn);
    MNST_ref x(eval_at(MTR_son(call, 2), MEV_CTX_OPERATOR));
    MNST_ref ops(MSU_eval_op_intern(x.get(), ZELV_CAT_NULL, context, flags, fenv));
    MMMTheader* body = MTR_son(call, 3);
    if (ops.get() && MTR_category(ops.get()) != DOM_NULL) {
        if (MTR_category(ops.get()) == DOM_EXPR && MMMcounter(ops.get()) > 0 &&
            MTR_son(ops.get(), 0) == ID__exprseq) {
            const size_t n = MMMcounter(ops.get());
            for (size_t i = 1; i < n; ++i) {
                MPE_write_val(var, MTR_son(ops.get(), i), 0);
                MES_eval(body);
                consume(ZEL_STATUS_NEXT);
                if (status() != ZEL_STATUS_CONTINUE) break;
            }
        } else {
            MPE_write_val(var, ops.get(), 0);
            MES_eval(body);
        }
    }
    consume(ZEL_STATUS_NEXT);
    return break_spent(context);
}

// ---------------------------------------------------------------------------
// next, break, quit, return
// ---------------------------------------------------------------------------
MMMTheader* MES_eval_next(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return next_or_break(call, context, flags, fenv, ZEL_STATUS_NEXT, "next");
}

MMMTheader* MES_eval_break(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return next_or_break(call, context, flags, fenv, ZEL_STATUS_BREAK, "break");
}

MMMTheader* MES_eval_quit(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    MMMTheader* as_is = nullptr;
    if (MES_stmt_prologue(call, flags, &as_is) == MES_PROLOGUE_DONE) return as_is;
    MCLT_client* client = ZELV_services.act_client();
    if (client && ZELV_services.client_has_feature(client, ZEL_CAN_QUIT))
        set_status(ZEL_STATUS_QUIT, 0);
    else MEV_warning(kWarnQuit, "quit");
    return MES_stmt_result(ZELV_CAT_NULL, kColNull, context);
}

MMMTheader* MES_eval_return(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    MMMTheader* r = nullptr;
    if (MEV_header_func(call, 0, context, flags, fenv, MEV_FLATTEN_NORMAL, MEV_CTX_ARG, &r,
                        MEV_COL_NONE, 0, 0, 0, 0) == MEV_HEADER_DONE)
        return r;
    MNST_ref args(r);
    const size_t n = MMMcounter(args.get());
    MNST_ref value;
    if (n <= 1) {
        value.reset(MMMcopy(ZELV_CAT_NULL));
    } else if (n == 2) {
        value.reset(MMMcopy(MTR_son(args.get(), 1)));
    } else {
        value.reset(MMMcopy(args.get()));
        MMMchange(value.addr());
        MMMreplace(MMMgetPtrAdr(value.get(), 0), ID__exprseq);
        MSG_sig(value.get());
    }
    set_status(ZEL_STATUS_RETURN, 0);
    MES_record_last(value.get());
    ++MEVV_ASSIGNED;
    return value.release();
}
