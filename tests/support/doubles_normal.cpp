// Set-up of a kernel for the tests of the normal form, the sign test and
// sorting: the store, the arithmetic library, identifiers, frames, the
// built-in registration, the evaluator and the normal-form module. Stand-ins
// for the operators _plus, _mult and _power (their own module is built
// elsewhere) run the calling sequence of the normal form; a recording
// stand-in for slot shows the domain calls. Builders of numbers, calls and
// lists, and a short text of values for comparisons.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "main/msy_register.h"
#include "lang/mee_sort.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mee_arith.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mfr_frame.h"
#include "lang/mgs_normal.h"
#include "lang/mid_ident.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"
#include "test_kernel.h"
#include "doubles_builders.h"
#include "doubles_text.h"

namespace kxnormal {

std::vector<std::string> gMessages;
std::vector<std::string> gSlotCalls;
int32_t gNextCode = 9500;

namespace {

int32_t gSavedInternal = 0;

void capture(int32_t, const char* text) { gMessages.emplace_back(text); }

MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// The arguments of an operator call: as they stand with 0x100, else
// evaluated; flattened (nested calls of the operator and sequences).
MMMTheader* operands(MMMTheader* call, int32_t flags) {
    if (flags & MEV_FLAG_AS_IS) {
        MMMTheader* c = MMMcopy(call);
        MGS_flat(&c, MGS_FLAT_SAME_OP | MGS_FLAT_EXPRSEQ);
        return c;
    }
    int32_t first = 0;
    return MEV_eval_args(call, 0, MEV_CTX_ARG, MGS_FLAT_SAME_OP | MGS_FLAT_EXPRSEQ, flags, &first);
}

// The cell with count operands (shrunk, signed): 0 / 1 operands give the
// neutral element / the operand.
MMMTheader* finish(MNST_ref& cell, size_t count, int32_t neutral) {
    if (count == 0) return MCA_new_int(neutral);
    if (count == 1) return MMMcopy(son(cell, 1));
    MMMnewcounter(cell.addr(), count + 1);
    MSG_sig(cell);
    return cell.release();
}

MMMTheader* withSpecial(MMMTheader* special, MMMTheader* result, MMMTheader* op, int32_t neutral) {
    if (!special) return result;
    MNST_ref kept(special);
    const bool set = MTR_is_cat(special, DOM_SET);
    MNST_ref domain(MMMcopy(set ? ID_DOM_SET : MGS_special_expr(special)));
    MNST_ref combined(MGS_call_dom_slot(domain, op, 2, MMMcopy(special), result));
    if (MTR_is_cat(combined, DOM_INT) && MCA_int_value(combined) == neutral)
        return kept.release();
    return combined.release();
}

// _plus: constants, terms, the constant behind the terms, the special
// operand.
MMMTheader* plusDouble(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MNST_ref cell(operands(call, flags));
    size_t count = 0;
    MMMTheader* sp = nullptr;
    const bool constant = MGS_combine_constants(cell.addr(), 1, 8, MGS_OP_PLUS, &count, &sp);
    MNST_ref special(sp);
    MNST_ref k;
    if (constant) {
        k.reset(son(cell, count));
        *MMMgetPtrAdr(cell, count) = nullptr;
        --count;
    }
    MGS_sort_and_combine_summands(cell.addr(), &count, context, flags, exec);
    if (k) {
        MMMnewcounter(cell.addr(), count + 2);
        *MMMgetPtrAdr(cell, ++count) = k.release();
    }
    MMMTheader* result = finish(cell, count, 0);
    return withSpecial(special.release(), result, ID__plus, 0);
}

// Restores the caller's product constant.
struct ConstScope {
    MMMTheader* saved;
    ConstScope() : saved(MGSV_const) { MGSV_const = nullptr; }
    ~ConstScope() {
        MMMfree(MGSV_const);
        MGSV_const = saved;
    }
};

// _mult: constants, signs of the factors, factors, the constant last.
MMMTheader* multDouble(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MNST_ref cell(operands(call, flags));
    ConstScope scope;
    size_t count = 0;
    MMMTheader* sp = nullptr;
    const bool constant = MGS_combine_constants(cell.addr(), 1, 8, MGS_OP_MULT, &count, &sp);
    MNST_ref special(sp);
    if (constant) {
        MGSV_const = son(cell, count);
        *MMMgetPtrAdr(cell, count) = nullptr;
        --count;
    }
    uint8_t sign = 0;
    for (size_t i = 1; i <= count; ++i) {
        MMMTheader* f = son(cell, i);
        if (!MGS_is_neg(f, true)) continue;
        MMMchange(cell.addr());
        MMMTheader* neg = MGS_negate_(f, true);
        MMMfree(son(cell, i));
        *MMMgetPtrAdr(cell, i) = neg;
        sign ^= 1;
    }
    MGS_sort_and_combine_factors(cell.addr(), &count, &sign, context, flags, exec);
    if (sign) {
        MMMTheader* c = MGSV_const ? MGS_negate_(MGSV_const, true) : MMMcopy(MCAC_one_);
        MMMfree(MGSV_const);
        MGSV_const = c;
    }
    if (MGSV_const && MTR_is_cat(MGSV_const, DOM_INT) && MCA_int_value(MGSV_const) == 1) {
        MMMfree(MGSV_const);
        MGSV_const = nullptr;
    }
    if (MGSV_const) {
        MMMchange(cell.addr());
        MMMnewcounter(cell.addr(), count + 2);
        *MMMgetPtrAdr(cell, ++count) = MGSV_const;
        MGSV_const = nullptr;
    }
    MMMTheader* result = finish(cell, count, 1);
    return withSpecial(special.release(), result, ID__mult, 1);
}

// _power: numbers with an integer exponent computed, anything else stays.
MMMTheader* powerDouble(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    MNST_ref cell(operands(call, flags));
    if (MMMcounter(cell) == 3) {
        MMMTheader* b = son(cell, 1);
        MMMTheader* e = son(cell, 2);
        if (MCA_is_number(b) && (MTR_is_cat(e, DOM_INT) || MTR_is_cat(e, CAT_BIG_INT)))
            return MCA_calc_gen(b, e, nullptr, MCA_OP_POW);
        if (MTR_is_cat(e, DOM_INT) && MCA_int_value(e) == 1) return MMMcopy(b);
    }
    return cell.release();
}

// The function a slot call returns: records its operands, answers with the
// identifier "combined".
MMMTheader* slotFunction(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    std::string s = "(";
    for (size_t i = 1; i < MMMcounter(call); ++i) {
        if (i > 1) s += ", ";
        s += show(son(call, i));
    }
    gSlotCalls.back() += s + ")";
    return MTR_new_cat_ident("combined");
}

// slot(d, n): records d::n and answers with the recording function.
MMMTheader* slotDouble(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    std::string s;
    for (size_t i = 1; i < MMMcounter(call); ++i) {
        if (i > 1) s += "::";
        s += show(son(call, i));
    }
    gSlotCalls.push_back(s);
    return builtin("slotFunction", slotFunction);
}

}  // namespace

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------
MMMTheader* integer(int32_t v) { return MCA_new_int(v); }
MMMTheader* num(const char* text) { return MCA_init_cat_pari(MCAP::lisexpr(text, prec), 1); }
MMMTheader* rat(long p, long q) {
    return MCA_init_cat_pari(MCAP::gdiv(MCAP::stoi(p), MCAP::stoi(q)), 1);
}
MMMTheader* cplx(const char* re, const char* im) {
    return MCA_make_cat_pari(MCAP::mkcomplex(MCAP::lisexpr(re, prec), MCAP::lisexpr(im, prec)),
                             1);
}

MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args) {
    MNST_ref op(ident(name));
    return expr(op, args);
}
MMMTheader* plus(std::initializer_list<MMMTheader*> operands) { return call("_plus", operands); }
MMMTheader* mult(std::initializer_list<MMMTheader*> operands) { return call("_mult", operands); }
// A DOM_EXEC of a built-in under a fresh code number.
MMMTheader* builtin(const char* name, MEVT_builtin_fn fn) {
    return kxtest::builtinExec(name, fn, gNextCode++);
}

// Binds name in the current frame to value (not taken over), as a system
// write.
void assign(const char* name, MMMTheader* value) {
    MNST_ref id(ident(name));
    MMMfree(MID_replace_ident_val(id, value, MID_SYSTEM_WRITE, MFRV_CURRENT_FRAME, false));
}

void defineBuiltin(const char* name, MEVT_builtin_fn fn) {
    MNST_ref exec(builtin(name, fn));
    assign(name, exec);
}

// The value of x evaluated at context 22 with flags.
MMMTheader* evaluate(MMMTheader* x, int32_t flags) { return MEV_eval(x, MEV_CTX_ARG, flags); }

// ---------------------------------------------------------------------------
// Text of values
// ---------------------------------------------------------------------------
namespace {

// Integers, rationals p/q, floats in %.10g (with .0 when whole; RD_INF,
// RD_NINF and RD_NAN by their sign bytes), <complex>, sets by their size
// {n}.
std::string other(MMMTheader* x) {
    switch (MTR_cat(x)) {
    case DOM_INT:
        return std::to_string(MCA_int_value(x));
    case CAT_BIG_INT:
    case DOM_RAT:
    case DOM_FLOAT: {
        const uint32_t* img = MCA_cat_image(x);
        if (MTR_cat(x) == DOM_FLOAT) {
            const uint8_t sb = static_cast<uint8_t>(img[1] >> 24);
            if (sb == MCA_SIGN_INF) return "RD_INF";
            if (sb == MCA_SIGN_NINF) return "RD_NINF";
            if (sb == MCA_SIGN_NAN) return "RD_NAN";
        }
        MCAT_stack_mark mark;
        MCAT_gen g = MCA_cat_to_pari(x);
        if (MTR_cat(x) == DOM_RAT) {
            MMMTheader* n = MCA_init_cat_pari(MCAP::numer(g), 0);
            MMMTheader* d = MCA_init_cat_pari(MCAP::denom(g), 0);
            std::string s = show(n) + "/" + show(d);
            MMMfree(n);
            MMMfree(d);
            return s;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10g", MCAP::gtodouble(g));
        std::string s = buf;
        if (MTR_cat(x) == DOM_FLOAT && s.find_first_of(".e") == std::string::npos) s += ".0";
        return s;
    }
    case DOM_COMPLEX:
        return "<complex>";
    case DOM_SET:
        return "{" + std::to_string(MAM_count(son(x, 0))) + "}";
    default:
        return "";
    }
}

}  // namespace

std::string show(MMMTheader* x) { return kxtest::text(x, {"null", nullptr, other, "<"}); }

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------
void setUp() {
    kxtest::bootIdentifiers();
    gMessages.clear();
    gSlotCalls.clear();
    MEVV_ERROR = 0;
    MEVV_print_error_hook = capture;
    gSavedInternal = MEVV_internal_error_cnt;
    for (const char* part : {"MSY", "MGS/flatten", "MEV/eval", "MGS/normal"}) kxtest::add(part);
    ZELV_lang_services = ZELV_default_lang_services;
    MEVV_interrupt = 0;
    MEVV_interrupt_guard = 0;
    defineBuiltin("_plus", plusDouble);
    defineBuiltin("_mult", multDouble);
    defineBuiltin("_power", powerDouble);
    defineBuiltin("slot", slotDouble);
}

void setUpWithOperators() {
    setUp();
    defineBuiltin("_plus", MEE_eval_plus);
    defineBuiltin("_mult", MEE_eval_mult);
    defineBuiltin("_power", MEE_eval_power);
}

void tearDown() {
    kxtest::reset();
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_internal_error_cnt = gSavedInternal;
    MEVV_ERROR = 0;
    MCA_set_digits(10);
}

}  // namespace kxnormal
