// Operands of objects.
#include "builtins/msu_operands.h"

#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "builtins/msy_register.h"
#include "lang/mev_error.h"
#include "lang/mev_eval.h"
#include "main/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

namespace {

// Picks operands out of an object by position. MSU_eval_op_intern turns the position into a pair
// a, b, lets a domain element's own method answer first, then takes the bounds from shape_of and
// fetches through operand, sequence or all_operands. shape_of and operand switch over the same
// categories and have to be changed together, because operand reads most sons without checking its
// index and relies on the bounds tested before. Every answer carries a reference of its own.
constexpr int32_t kErrIllegalArg = 1005;
constexpr int32_t kErrRangeType = 1016;
constexpr int32_t kErrTooLarge = 1029;
constexpr int32_t kErrNotYet = 1035;

// Quick-reference index of the domain method "op".
constexpr int32_t kQuickOp = 5;
// Procedure flags: options held as flags, body hidden.
constexpr int16_t kProcFlagged = 0x8;
constexpr int16_t kProcNoExpose = 0x200;
// In a flagged procedure this position has no son behind it, so the positions after it lie one son
// lower than their number.
constexpr size_t kProcOptions = 3;

MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// Answers -1 for null, for cells of another type and for cells under 4 bytes. A son can therefore
// be passed in untested, and such a cell lands in the default branch of the switches.
int16_t category(const MMMTheader* x) {
    return (x && x->getType() == MMM_CAT && x->getSize() >= 4) ? MTR_cat(x) : -1;
}

// How op(x) shows all operands.
enum class msu_all {
    self,      // the object itself
    list,      // NULL for none, the operand for one, else a sequence
    sequence,  // always a sequence
    call,      // an expression: NULL, the operand, the object for _exprseq, a sequence
};

// The operand view of an object: operands 1 to n, operand 0 when has0.
struct msu_shape {
    size_t n = 0;
    bool has0 = false;
    msu_all all = msu_all::sequence;
    bool same = false;    // one-son object: itself at every position
    bool empty = false;   // a call without operands: NULL at every position
};

MMMTheader* nil_if_empty(MMMTheader* x) { return MMMcopy(x ? x : ZELV_CAT_NIL); }

MMMTheader* int_cell(int32_t v) { return MTRV_services.new_int(v); }

// Numerator and denominator, or real and imaginary part (1 or 2).
MMMTheader* number_part(MMMTheader* x, size_t i) {
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari_rd(x);
    // The bounds of shape_of leave only 1 and 2 here: 3/4 gives 3 for position 1 and 4 for
    // position 2.
    MCAT_gen part = category(x) == DOM_RAT ? (i == 1 ? MCAP::numer(g) : MCAP::denom(g))
                                           : (i == 1 ? MCAP::greal(g) : MCAP::gimag(g));
    return MCA_init_cat_pari(part, 1);
}

// Being noreturn, it lets the cases of shape_of end with this call without falling into the next
// case.
[[noreturn]] void not_yet() { MEV_set_error(kErrNotYet, "op"); }

// A code cell is presented by its registered number; write_code in msu_subsop.cpp goes the other
// way and turns a number back into the cell.
MMMTheader* code_number(MMMTheader* code) {
    if (code && code->getType() == MMM_CODE) return MTR_find_number_for_code(code);
    return nil_if_empty(code);
}

int16_t proc_flags(MMMTheader* p) { return MTR_cat_flags(p); }

// Fixes the valid positions without fetching anything. A view without has0 starts at 1, and n is
// the last position that operand can serve.
msu_shape shape_of(MMMTheader* x) {
    msu_shape s;
    const size_t count = MMMcounter(x);
    switch (category(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_STRING:
    case DOM_BOOL:
    case DOM_NIL:
    case DOM_FAIL:
    case DOM_IDENT:
    case DOM_NULL:
        s.n = 1;
        s.all = msu_all::self;
        return s;
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_VAR:
        s.n = 2;
        return s;
    case DOM_FRAME:
        s.n = 2;
        return s;
    case DOM_SET:
    case DOM_TABLE:
        // Son 0 is the hash table that holds the entries; an object without sons has no table to
        // ask and counts as empty.
        s.n = count > 0 ? static_cast<size_t>(MAM_count(son(x, 0))) : 0;
        s.all = msu_all::list;
        return s;
    case DOM_LIST:
        s.n = count;
        s.all = msu_all::list;
        return s;
    case DOM_ARRAY:
        s.has0 = true;
        s.n = count > MAR_ELEMENTS ? MMMcounter(son(x, MAR_ELEMENTS)) : 0;
        return s;
    case DOM_FUNC_ENV:
    case DOM_EXEC:
        s.n = count;
        return s;
    case DOM_PROC_ENV: {
        const size_t body = count > 0 ? MMMcounter(son(x, 0)) : 0;
        s.has0 = true;
        // Four sons of the body have no position, so a body of 9 sons has 5 operands and the last
        // of them is son 8.
        s.n = body > 4 ? body - 4 : 0;
        return s;
    }
    case DOM_PROC:
        if (ZELV_env.getDebugMode() & ZEL_DEBUG) not_yet();
        s.has0 = true;
        // With flags the options add a position that has no son, which makes up for son 0: 13 sons
        // give the positions 1 to 13. Without flags position i is son i and the last one is count
        // - 1.
        s.n = (proc_flags(x) & kProcFlagged) ? count : (count > 0 ? count - 1 : 0);
        return s;
    case DOM_INTERVAL:
    case DOM_POLY:
    case DOM_RPOLY:
    case DOM_DOMAIN:
        not_yet();
    default:
        break;
    }
    // Expressions, domain elements and every other kind of object.
    if (category(x) != DOM_EXPR && category(x) != CAT_DOM_ELEMENT && count == 1) {
        s.same = true;
        s.n = 1;
        s.all = msu_all::self;
        return s;
    }
    // Son 0 takes position 0, so f(a, b) with its three sons has n = 2.
    s.has0 = count > 0;
    s.n = count > 0 ? count - 1 : 0;
    s.all = msu_all::call;
    s.empty = s.n == 0;
    return s;
}

// Operand i (0 <= i <= n, 0 only with has0) of x, new reference.
MMMTheader* operand(MMMTheader* x, size_t i) {
    switch (category(x)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_STRING:
    case DOM_BOOL:
    case DOM_NIL:
    case DOM_FAIL:
    case DOM_IDENT:
    case DOM_NULL:
        return MMMcopy(x);
    case DOM_RAT:
    case DOM_COMPLEX:
        return number_part(x, i);
    case DOM_VAR: {
        int32_t w[2] = {0, 0};
        // The two numbers lie as raw 32-bit words in the memory of son 0, and memcpy reads them
        // without any demand on alignment.
        std::memcpy(w, son(x, 0)->getMem(), sizeof w);
        return int_cell(w[i - 1]);
    }
    case DOM_FRAME:
        return nil_if_empty(son(son(x, 0), i - 1));
    case DOM_SET:
    case DOM_TABLE: {
        size_t k = 1;
        // Positions in a set or table follow the iteration order of its hash table, so finding
        // entry i takes a walk over the i - 1 entries before it.
        for (MAMT_iterator it(son(x, 0)); !it.at_end(); it.next(), ++k) {
            if (k != i) continue;
            if (category(x) == DOM_SET) return MMMcopy(it.key());
            return MTR_new_cat_expr(ID__equal, 2, it.key(), it.value());
        }
        return MMMcopy(ZELV_CAT_FAILED);
    }
    case DOM_LIST:
        return MMMcopy(son(x, i - 1));
    case DOM_ARRAY:
        if (i == 0) return MAR_get_status_info(x);
        return MMMcopy(son(son(x, MAR_ELEMENTS), i - 1));
    case DOM_FUNC_ENV:
        return nil_if_empty(son(x, i - 1));
    case DOM_EXEC: {
        MMMTheader* s = son(x, i - 1);
        return code_number(s);
    }
    case DOM_PROC_ENV: {
        MMMTheader* body = son(x, 0);
        if (i == 0) {
            // The first two words are stored with an offset of 1 and 3: stored values 3 and 3 are
            // shown as 2 and 0.
            const int32_t words[3] = {MPE_word(body, 0) - 1, MPE_word(body, 1) - 3,
                                      MPE_word(body, 2)};
            MNST_ref list(MTR_new_cat_stat_list(3));
            // The slots of the new list are empty, so each fresh integer is stored directly and
            // its reference passes to the list. The signature follows once all three are in place.
            for (size_t k = 0; k < 3; ++k) *MMMgetPtrAdr(list.get(), k) = int_cell(words[k]);
            MSG_sig(list.get());
            return list.release();
        }
        // Positions 1 to 3 are the sons 0 to 2 and position 4 is son 7; the sons 3 to 6 are passed
        // over, matching the 4 subtracted in shape_of.
        MMMTheader* s = son(body, i <= 3 ? i - 1 : i + 3);
        // A nested environment is stored as a bare body without a category, so it is wrapped into
        // an object before it leaves.
        if (s && s->getType() == MMM_PROC_ENV) return MTR_new_cat_proc_env(MMMcopy(s));
        return nil_if_empty(s);
    }
    case DOM_PROC: {
        if (i == 0) return code_number(son(x, 0));
        if (!(proc_flags(x) & kProcFlagged)) return nil_if_empty(son(x, i));
        if (i <= 2) return nil_if_empty(son(x, i));
        if (i == kProcOptions) not_yet();
        if (i == 4 && (proc_flags(x) & kProcNoExpose)) return MMMcopy(ZELV_CAT_FAILED);
        // Position 3 has no son, hence position 4 reads son 3 and position 13 reads son 12.
        return nil_if_empty(son(x, i - 1));
    }
    default:
        return nil_if_empty(son(x, i));
    }
}

// The operands a to b of x as a sequence (new reference).
MMMTheader* sequence(MMMTheader* x, size_t a, size_t b) {
    std::vector<MMMTheader*> ops;
    ops.reserve(b >= a ? b - a + 1 : 0);
    // Frees the operands gathered so far when fetching a later one ends in an exception.
    struct Owned {
        std::vector<MMMTheader*>& v;
        ~Owned() {
            for (MMMTheader* c : v) MMMfree(c);
        }
    } owned{ops};
    // Calling operand for each position would restart the walk every time and make a long range
    // quadratic.
    if (category(x) == DOM_SET || category(x) == DOM_TABLE) {
        // One walk through the table for the whole range.
        size_t k = 1;
        for (MAMT_iterator it(son(x, 0)); !it.at_end() && k <= b; it.next(), ++k) {
            if (k < a) continue;
            ops.push_back(category(x) == DOM_SET
                              ? MMMcopy(it.key())
                              : MTR_new_cat_expr(ID__equal, 2, it.key(), it.value()));
        }
    } else {
        for (size_t i = a; i <= b && b >= a; ++i) ops.push_back(operand(x, i));
    }
    std::vector<MMMTheader*> taken;
    // The swap leaves ops empty, so the destructor of owned no longer frees the references that go
    // into the new expression.
    taken.swap(ops);
    return MTR_build_cat_expr_array(ID__exprseq, taken.size(), taken.data());
}

MMMTheader* all_operands(MMMTheader* x, const msu_shape& s) {
    switch (s.all) {
    case msu_all::self:
        return MMMcopy(x);
    case msu_all::list:
        if (s.n == 0) return MMMcopy(ZELV_CAT_NULL);
        if (s.n == 1) return operand(x, 1);
        return sequence(x, 1, s.n);
    case msu_all::sequence:
        return sequence(x, 1, s.n);
    case msu_all::call:
        // An expression sequence already is the sequence of its operands, so the object itself is
        // shared and not built again.
        if (category(x) == DOM_EXPR && son(x, 0) == ID__exprseq) return MMMcopy(x);
        if (s.n == 0) return MMMcopy(ZELV_CAT_NULL);
        if (s.n == 1) return operand(x, 1);
        return sequence(x, 1, s.n);
    }
    return MMMcopy(x);
}

// True for a call such as _index(a), whose two sons are the operator and one argument.
// MSU_eval_op_intern answers positions past that argument differently for it.
bool is_index_of_one(MMMTheader* x) {
    return category(x) == DOM_EXPR && MMMcounter(x) == 2 && son(x, 0) == ID__index;
}

// The domain's "op" method on an element, or null.
MMMTheader* element_op(MMMTheader* x, MMMTheader* p, bool all, int32_t context, int32_t flags) {
    // A null answer from either call sends the caller on to the general view. For one position or
    // a range the method is handed the whole call op(x, p).
    if (all) return MEVV_services.domain_ass_call1quick(kQuickOp, x, context, flags);
    MNST_ref call(MTR_new_cat_expr(ID_op, 2, x, p));
    int32_t kinds = 0;
    return MEVV_services.domain_ass_callmquick(0, kQuickOp, call.get(), context, flags, 1, 2, 1, 1,
                                               &kinds);
}

}  // namespace

MMMTheader* MSU_build_range(int32_t low, int32_t size) {
    // The sum is formed in 64 bits so that the test sees the true end: low 2147483647 with size 2
    // gives 2147483648 and raises 1012. Size 0 gives an end one below low, which is an empty
    // range.
    const int64_t high = static_cast<int64_t>(low) + size - 1;
    if (high < INT32_MIN || high > INT32_MAX) MEV_set_error(1012, "_range");
    MNST_ref a(MTRV_services.new_int(low));
    MNST_ref b(MTRV_services.new_int(static_cast<int32_t>(high)));
    return MTR_new_cat_expr(ID__range, 2, a.get(), b.get());
}

void MSU_check_range(MMMTheader* r, int32_t* a, int32_t* b, const char* name) {
    if (category(r) != DOM_EXPR || MMMcounter(r) == 0 || son(r, 0) != ID__range)
        MEV_set_error(kErrIllegalArg, name);
    MMMTheader* lo = MMMcounter(r) > 1 ? son(r, 1) : nullptr;
    MMMTheader* hi = MMMcounter(r) > 2 ? son(r, 2) : nullptr;
    // A big integer would fail the DOM_INT test below as well and be reported as 1016, so it has
    // to be looked for first. A missing end is null here, has category -1 and is caught by the
    // count below.
    if (category(lo) == CAT_BIG_INT || category(hi) == CAT_BIG_INT)
        MEV_set_error(kErrTooLarge, "_range");
    if (MMMcounter(r) != 3 || category(lo) != DOM_INT || category(hi) != DOM_INT)
        MEV_set_error(kErrRangeType, "_range");
    *a = MTRV_services.int_value(lo);
    *b = MTRV_services.int_value(hi);
}

MMMTheader* MSU_eval_op_intern(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags,
                               MMMTheader*) {
    const bool all = !p || category(p) == DOM_NULL;
    int32_t a = 0, b = 0;
    if (!all) {
        if (category(p) == DOM_INT) {
            a = b = MTRV_services.int_value(p);
            if (a < 0) return MMMcopy(ZELV_CAT_FAILED);
        } else if (category(p) == DOM_EXPR) {
            MSU_check_range(p, &a, &b, "op");
            // The empty range is recognised before the signs are tested, so _range(0, -1) gives
            // NULL and not FAIL.
            if (b < a) return MMMcopy(ZELV_CAT_NULL);
            if (a < 0 || b < 0) return MMMcopy(ZELV_CAT_FAILED);
        } else {
            MEV_set_error(kErrIllegalArg, "op");
        }
    }
    if (category(x) == CAT_DOM_ELEMENT) {
        if (MMMTheader* r = element_op(x, p, all, context, flags)) return r;
    }
    const msu_shape s = shape_of(x);
    if (all) return all_operands(x, s);
    // Comes before any test of the bounds: position 7 of such an object is still the object
    // itself.
    if (s.same) return MMMcopy(x);
    const size_t ua = static_cast<size_t>(a);
    const size_t ub = static_cast<size_t>(b);
    // For f() position 0 is the operator f, while position 1 or 5 gives NULL where other objects
    // would give FAIL.
    if (s.empty) return ua == 0 ? operand(x, 0) : MMMcopy(ZELV_CAT_NULL);
    // For _index(a) position 2 gives NULL and the range 1 to 5 gives just a; position 1 and
    // position 0 go on to the general rule.
    if (is_index_of_one(x) && ua >= 1) {
        if (a == b && ua >= 2) return MMMcopy(ZELV_CAT_NULL);
        if (a < b) return operand(x, 1);
    }
    // Needed apart from the upper bound, since operand would compute i - 1 from an unsigned 0 for
    // kinds without a position 0.
    if (ua == 0 && !s.has0) return MMMcopy(ZELV_CAT_FAILED);
    // A range is not cut down to what exists: 2 to 4 of a list with three elements gives FAIL.
    if (ub > s.n) return MMMcopy(ZELV_CAT_FAILED);
    if (a == b) return operand(x, ua);
    return sequence(x, ua, ub);
}
