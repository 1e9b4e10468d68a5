// Substitution by position: subsop, extsubsop and their workers.
#include "builtins/msu_subsop.h"

#include <cstring>
#include <vector>

#include "lang/mee_domain.h"
#include "arith/mca_number.h"
#include "lang/msu_operands.h"
#include "lang/msu_subs.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_flatten.h"
#include "lang/mev_header.h"
#include "lang/mev_proc.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {
// Replaces operands by position and answers the changed object. MSU_eval_subsop_intern holds one
// working reference and applies its equations from left to right, each to the result of the one
// before; an integer position goes to MSU_eval_subsop_int, a list to MSU_eval_subsop_list, which
// descends step by step and rebuilds on the way back. Kinds with plain sons are written through
// the slot from MSU_get_operand, the others are taken apart and built anew. The workers update *x
// and report a refusal in *status, and they share evalFlag, which when set keeps the final result
// from being evaluated. After a change to the sons the signature has to be computed again.
const char* const kSeeMaxlevel = "See ?MAXLEVEL";

// Quick-reference index of the domain method "subsop".
constexpr int32_t kQuickSubsop = 7;
// Procedures: options held as flags, the closed mark, the options' position.
constexpr int16_t kProcFlagged = MEV_PROC_NORMALISED;
constexpr int16_t kProcClosed = 0x4000;
constexpr int32_t kProcOptions = 3;
constexpr int32_t kProcLastPos = 13;

// Evaluation of the result and of a rebuilt polynomial call.
constexpr int32_t kResultFlags = MEV_FLAG_NORMALISE;

// Son 0 is the operator; a cell without sons counts as 0 arguments so that the subtraction cannot
// wrap.
size_t arg_count(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }

bool debug_mode() { return (ZELV_env.getDebugMode() & ZEL_DEBUG) != 0; }

// Compares the address of the current frame with the lowest one permitted, as the stack grows
// downwards, and raises an error while there is still room to handle it. A floor of 0 switches the
// test off.
void check_stack() {
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, kSeeMaxlevel);
}

// The initial target of MSUV_subsop_box: until another worker is installed there, replacing inside
// a one-box interval raises an error.
void no_subsop_box(MMMTheader**, const int32_t*, size_t, MMMTheader*, int32_t*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_subsop);
    MEV_set_error(kErrNotImplemented, fn);
}

bool is_unsimplified(MMMTheader* x) {
    // The category is tested first so that the identifier for the comparison is built only when
    // the argument is an identifier at all.
    if (MTR_category(x) != DOM_IDENT) return false;
    MNST_ref id(MTR_new_cat_ident("Unsimplified"));
    return MCM_equal_intern(x, id);
}

bool is_element(MMMTheader* x) { return MTR_category(x) == CAT_DOM_ELEMENT; }

// Puts the caller's evaluation flag back unless the worker succeeded.
class flag_keeper {
public:
    // Has to be created before the worker touches the flag, because the value found here is the
    // one that is put back.
    flag_keeper(uint16_t* flag, const int32_t* status)
        : flag_(flag),
          status_(status),
          kept_(*flag) {}
    // Runs on each way out of the worker, so the early returns need no clean-up of their own.
    ~flag_keeper() {
        if (*status_ != 0) *flag_ = kept_;
    }
    flag_keeper(const flag_keeper&) = delete;
    flag_keeper& operator=(const flag_keeper&) = delete;

private:
    uint16_t* flag_;
    // Held as a pointer because the status is set only after the keeper was created and is read
    // when the scope ends.
    const int32_t* status_;
    uint16_t kept_;
};

// Operand i of x through the operand view (domain methods included).
MMMTheader* view_operand(MMMTheader* x, int32_t i, int32_t context, int32_t flags,
                         MMMTheader* fenv) {
    // A position that does not exist comes back as the object FAIL and not as null, which the
    // domain element branch of MSU_eval_subsop_list relies on.
    MNST_ref p(ZELV_services.new_int(i));
    return MSU_eval_op_intern(x, p, context, flags, fenv);
}

// A rational as _divide(numerator, denominator).
MMMTheader* rat_as_call(MMMTheader* x) {
    // In call form the general rule applies: 3/4 becomes _divide(3, 4), where position 1 is 3,
    // position 2 is 4 and position 0 is the operator.
    MNST_ref n(view_operand(x, 1, MEV_CTX_ARG, 0, nullptr));
    MNST_ref d(view_operand(x, 2, MEV_CTX_ARG, 0, nullptr));
    return MTR_new_cat_expr(ID__divide, 2, n.get(), d.get());
}

// Several boxes as _union of one-box intervals.
MMMTheader* union_as_call(MMMTheader* x) {
    const size_t n = MMMcounter(x);
    std::vector<MMMTheader*> boxes;
    boxes.reserve(n);
    // Each box gets an interval of its own, so position i of the call names the i-th box and
    // position 0 the operator _union.
    for (size_t i = 0; i < n; ++i) boxes.push_back(MTR_new_interval(1, MTR_son(x, i)));
    return MTR_build_cat_expr_array(ID__union, boxes.size(), boxes.data());
}

// re + im*I.
MMMTheader* complex_call(MMMTheader* re, MMMTheader* im) {
    MNST_ref t(MTR_new_cat_expr(ID__mult, 2, im, MCAC_ci));
    return MTR_new_cat_expr(ID__plus, 2, re, t.get());
}

// Evaluates the rebuilt call of a polynomial into *x.
void poly_from_call(MMMTheader** x, MMMTheader* c) {
    // The call is evaluated first and its result once more as it is. *x is freed only after both,
    // so it is still whole if an evaluation raises an error; c stays the caller's.
    MNST_ref r(MEV_eval(c, MEV_CTX_ARG, MEV_FLAG_NORMALISE));
    MMMTheader* p = MEV_eval(r ? r.get() : ZELV_CAT_NULL, MEV_CTX_ARG, MEV_FLAG_AS_IS);
    MMMfree(*x);
    *x = p ? p : MMMcopy(ZELV_CAT_NULL);
}

// The call form of a polynomial, private.
MMMTheader* poly_call(MMMTheader* x) {
    MMMTheader* c = MSUV_poly_expr(x);
    // The callers overwrite sons of this call in place, which must not show in another holder of
    // the same cell.
    MMMchange(&c);
    return c;
}

// The set without its i-th element (1-based, iteration order); the
// element itself in *removed. False when there is no such element.
bool set_without(MMMTheader* x, int32_t i, MMMTheader** rest, MMMTheader** removed) {
    MMMTheader* t = MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr;
    if (i < 1 || i > MAM_count(t)) return false;
    // The remaining elements go into a new table and *x is left alone, so a caller can still give
    // up. With i = 2 of three elements the first and third go to the new table and the second to
    // *removed.
    MNST_ref table(MAM_create(static_cast<size_t>(MAM_count(t))));
    int32_t k = 1;
    for (MAMT_iterator it(t); !it.at_end(); it.next(), ++k) {
        if (k == i) *removed = MMMcopy(it.key());
        else MAM_cond_insert(table.addr(), it.key(), nullptr);
    }
    *rest = table.release();
    return true;
}

// A set around the element table t (taken over), v added unless NULL.
MMMTheader* set_with(MMMTheader* t, MMMTheader* v) {
    // A NULL value inserts nothing, so replacing an element of a set by NULL removes it.
    if (v && MTR_category(v) != DOM_NULL) MSE_insert_set(&t, v);
    MMMTheader* s = MTR_new_cat_set_finite();
    *MMMgetPtrAdr(s, 0) = t;
    MSG_sig(s);
    return s;
}

// The i-th entry (1-based, iteration order) of a table as key and value.
bool table_entry(MMMTheader* x, int32_t i, MMMTheader** key, MMMTheader** value) {
    MMMTheader* t = MMMcounter(x) > 0 ? MTR_son(x, 0) : nullptr;
    if (i < 1 || i > MAM_count(t)) return false;
    int32_t k = 1;
    // Key and value get references of their own, since table_rewrite later deletes the entry they
    // come from.
    for (MAMT_iterator it(t); !it.at_end(); it.next(), ++k) {
        if (k != i) continue;
        *key = MMMcopy(it.key());
        *value = MMMcopy(it.value());
        return true;
    }
    return false;
}

// The table *x with the entry under key replaced by index = value.
void table_rewrite(MMMTheader** x, MMMTheader* key, MMMTheader* index, MMMTheader* value) {
    // The object and the hash table inside it are separate cells and may be shared separately, so
    // both are made private before the entry is changed.
    MTA_private_table(x, false);
    MMMTheader** t = MMMgetPtrAdr(*x, 0);
    MMMchange(t);
    // Deletion comes first: when index equals key, deleting afterwards would remove the entry just
    // written.
    MAM_delete(t, key);
    MAM_insert(t, index, value);
    MSG_sig(*x);
}

// Installs the code cell of the number v in *slot; false when v is no
// registered number.
bool write_code(MMMTheader** slot, MMMTheader* v) {
    if (MTR_category(v) != DOM_INT) return false;
    // The number is looked up before the old cell is freed, so an unknown number leaves the slot
    // as it was.
    MMMTheader* code = MTR_find_code_for_number(static_cast<long>(ZELV_services.int_value(v)));
    if (!code) return false;
    MMMfree(*slot);
    *slot = code;
    return true;
}

// Writes v into the slot of the given kind; false with *status set on
// refusal.
bool write_slot(MMMTheader** slot, int32_t kind, MMMTheader* v, int32_t* status) {
    // Options held as flags have no cell. MSU_get_operand returns x itself for them, and writing
    // there would replace the whole procedure by v.
    if (kind == MSU_SLOT_OPTIONS) {
        *status = kErrNotAllowed;
        return false;
    }
    if (kind == MSU_SLOT_CODE) {
        if (!write_code(slot, v)) {
            *status = kErrIllegalOperand;
            return false;
        }
        return true;
    }
    MMMreplace(slot, v);
    return true;
}

// The domain's "subsop" method on x with i = v; null without one.
MMMTheader* element_subsop(MMMTheader* x, int32_t i, MMMTheader* v, int32_t context,
                           int32_t flags) {
    // Builds the call subsop(x, i = v) for the domain's method, with the position as an integer
    // object.
    MNST_ref p(ZELV_services.new_int(i));
    MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, p.get(), v));
    MNST_ref c(MTR_new_cat_expr(ID_subsop, 2, x, eq.get()));
    int32_t kinds = 0;
    return MEE_domain_ass_callmquick(0, kQuickSubsop, c, context, flags, 1, 2, 1, 1,
                                               &kinds);
}

// The general rule: the slot from MSU_get_operand receives v.
void subsop_slot(MMMTheader** x, int32_t i, MMMTheader* v, int32_t* status) {
    int32_t kind = MSU_SLOT_PLAIN;
    // This may already have exchanged *x for a private or stripped copy, so pointers into the old
    // object must not be used afterwards.
    MMMTheader** slot = MSU_get_operand(x, i, &kind, status);
    if (!slot) return;
    if (!write_slot(slot, kind, v, status)) return;
    // When the slot is x itself, v has taken the place of the whole object and no holder is left
    // whose sons have changed.
    if (slot != x) MSG_sig(*x);
}

// Path steps inside the slot of the general rule.
MMMTheader* path_in_slot(MMMTheader** x, MMMTheader* v, MMMTheader* path, size_t k, size_t n,
                         int32_t i, int32_t* status, int32_t context, int32_t flags,
                         MMMTheader* fenv, uint16_t* evalFlag) {
    int32_t kind = MSU_SLOT_PLAIN;
    MMMTheader** slot = MSU_get_operand(x, i, &kind, status);
    if (!slot) return nullptr;
    // Must come before the comparison of slot with x, because the options are also reported with x
    // as the slot.
    if (kind == MSU_SLOT_OPTIONS) {
        *status = kErrNotAllowed;
        return nullptr;
    }
    if (kind == MSU_SLOT_CODE) {
        *status = kErrIllegalOperand;
        return nullptr;
    }
    // An atomic object is its own operand 1, so the path goes on in the same object: the path [1,
    // 1] on an integer replaces the integer.
    if (slot == x)
        return MSU_eval_subsop_list(x, v, path, k + 1, n, status, context, flags, fenv, evalFlag);
    // The inner step works on a reference of its own, with NIL standing for an unset son. If it is
    // refused, the slot still holds the old son.
    MMMTheader* inner = MMMcopy(*slot ? *slot : ZELV_CAT_NIL);
    MNST_ref holder(inner);
    if (!MSU_eval_subsop_list(holder.addr(), v, path, k + 1, n, status, context, flags, fenv,
                              evalFlag))
        return nullptr;
    // The inner step may have exchanged the object behind holder, so the slot is written from
    // holder and not from inner.
    MMMreplace(slot, holder.get());
    MSG_sig(*x);
    return *x;
}

}  // namespace

// Worker for intervals with exactly one box, reached from both the single position and the path
// form. It gets the steps as plain integers and reports through *status like the other workers.
void (*MSUV_subsop_box)(MMMTheader** x, const int32_t* path, size_t n, MMMTheader* v,
                        int32_t* status) = no_subsop_box;

// Finds the place to write operand i and makes *x private first, so the caller may store through
// the slot at once. The slot points into *x and is lost when *x is exchanged. Null comes with
// *status set; a slot equal to x means the object itself, or the options when *kind says so.
MMMTheader** MSU_get_operand(MMMTheader** x, int32_t i, int32_t* kind, int32_t* status) {
    *kind = MSU_SLOT_PLAIN;
    // Later comparisons cast i to size_t, where a negative position would turn into a huge one.
    if (i < 0) {
        *status = kErrNoOperand;
        return nullptr;
    }
    const int16_t cat = MTR_category(*x);
    switch (cat) {
    case DOM_INT:
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_STRING:
    case DOM_BOOL:
    case DOM_NULL:
    case DOM_NIL:
    case DOM_FAIL:
    case DOM_IDENT:
    case DOM_PROC_ENV:
        if (i == 1) return x;
        *status = kErrNoOperand;
        return nullptr;
    case DOM_FRAME:
        *status = kErrNotAllowed;
        return nullptr;
    case DOM_EXEC:
    case DOM_LIST:
    case DOM_FUNC_ENV: {
        // Positions of these kinds start at 1 and map to son i - 1, so 0 has no son to name.
        if (i == 0 || static_cast<size_t>(i) > MMMcounter(*x)) {
            *status = kErrNoOperand;
            return nullptr;
        }
        // The debug information is removed before the slot is taken, because this puts another
        // object into *x.
        if (cat == DOM_FUNC_ENV && i == 4 && debug_mode()) {
            MMMTheader* clean = MSU_remove_debug_info(*x);
            MMMfree(*x);
            *x = clean;
        }
        // Has to come before the address is taken: a slot in a shared cell would change the object
        // for its other holders too.
        MMMchange(x);
        MMMTheader** slot = MMMgetPtrAdr(*x, static_cast<size_t>(i - 1));
        if (cat == DOM_EXEC && *slot && (*slot)->getType() == MMM_CODE) *kind = MSU_SLOT_CODE;
        return slot;
    }
    case DOM_PROC: {
        const bool flagged = (MTR_cat_flags(*x) & kProcFlagged) != 0;
        const size_t count = MMMcounter(*x);
        size_t index = static_cast<size_t>(i);
        if (flagged) {
            if (i > kProcLastPos) {
                *status = kErrNoOperand;
                return nullptr;
            }
            if (i == kProcOptions) {
                *kind = MSU_SLOT_OPTIONS;
                return x;
            }
            // The options take position 3 without a son, so position 4 is son 3 and position 13 is
            // son 12, as operand in msu_operands.cpp reads them.
            if (i > kProcOptions) index = static_cast<size_t>(i - 1);
        }
        // Tests the son number after the shift, since a procedure can have fewer sons than the
        // highest position permits.
        if (index >= count) {
            *status = kErrNoOperand;
            return nullptr;
        }
        if (i == 4 && debug_mode()) {
            MMMTheader* clean = MSU_remove_debug_info(*x);
            MMMfree(*x);
            *x = clean;
        }
        MMMchange(x);
        // Writing one of these positions takes the closed mark off a flagged procedure. MMMchange
        // has run before, so only the private copy loses the mark.
        if (flagged && (i == 4 || (i >= 7 && i <= 10)))
            MTR_set_cat_flags(*x, static_cast<int16_t>(MTR_cat_flags(*x) & ~kProcClosed));
        if (i == 0) *kind = MSU_SLOT_CODE;
        return MMMgetPtrAdr(*x, index);
    }
    default:
        break;
    }
    // The bound and the slot below are taken from the stripped sequence, so this has to precede
    // both.
    if (debug_mode() && MTR_category(*x) == DOM_EXPR && MMMcounter(*x) > 0 &&
        MTR_son(*x, 0) == ID__stmtseq) {
        MMMTheader* clean = MSU_remove_debug_info(*x);
        MMMfree(*x);
        *x = clean;
    }
    // Position 0, the operator, is valid here: f(a, b) has three sons and takes the positions 0 to
    // 2.
    if (static_cast<size_t>(i) >= MMMcounter(*x)) {
        *status = kErrNoOperand;
        return nullptr;
    }
    MMMchange(x);
    return MMMgetPtrAdr(*x, static_cast<size_t>(i));
}

// Replaces operand i of *x by v, which stays the caller's. The new object is built from the old
// one before that is freed, and a refusal leaves a valid object in *x, though possibly in its call
// form.
void MSU_eval_subsop_int(MMMTheader** x, int32_t i, MMMTheader* v, int32_t* status, int32_t context,
                         int32_t flags, MMMTheader* fenv, uint16_t* evalFlag) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_subsop);
    flag_keeper keep(evalFlag, status);
    if (i < 0) {
        *status = kErrNoOperand;
        return;
    }
    const int16_t cat = MTR_category(*x);
    // Results made from procedures and domain elements are answered without evaluation. The keeper
    // above takes this back if the replacement is refused.
    if (cat == DOM_PROC || cat == CAT_DOM_ELEMENT) *evalFlag = 1;
    switch (cat) {
    case DOM_RAT: {
        // The general rule on the _divide call accepts position 0 as well, which the complex
        // numbers below refuse.
        MMMTheader* c = rat_as_call(*x);
        MMMfree(*x);
        *x = c;
        subsop_slot(x, i, v, status);
        return;
    }
    case DOM_COMPLEX: {
        if (i != 1 && i != 2) {
            *status = kErrNoOperand;
            return;
        }
        // Both parts are fetched while *x still exists, as the new call needs the part that is not
        // replaced.
        MNST_ref re(view_operand(*x, 1, context, flags, fenv));
        MNST_ref im(view_operand(*x, 2, context, flags, fenv));
        MMMTheader* c = i == 1 ? complex_call(v, im) : complex_call(re, v);
        MMMfree(*x);
        *x = c;
        return;
    }
    case DOM_INTERVAL: {
        // Several boxes are handled as a _union call in which v replaces a whole box; a single box
        // goes to the box worker with a path of one step.
        if (MMMcounter(*x) != 1) {
            MMMTheader* c = union_as_call(*x);
            MMMfree(*x);
            *x = c;
            subsop_slot(x, i, v, status);
            return;
        }
        const int32_t path[1] = {i};
        MSUV_subsop_box(x, path, 1, v, status);
        return;
    }
    case DOM_ARRAY: {
        if (i == 0) {
            // Position 0 stands for the dimensions and not for an element, so it changes the array
            // itself and leaves the element list path below untouched.
            MTA_private_named(x, MAR_HOLDER, false);
            if (!MAR_change_array_dim(x, v)) *status = kErrIllegalArg;
            return;
        }
        MMMTheader* l = MMMcounter(*x) > MAR_ELEMENTS ? MTR_son(*x, MAR_ELEMENTS) : nullptr;
        if (!l || static_cast<size_t>(i) > MMMcounter(l)) {
            *status = kErrNoOperand;
            return;
        }
        MTA_private_named(x, MAR_HOLDER, false);
        // The address is taken after the array was made private, and the element list is a cell of
        // its own that needs the same. Signatures then follow from the inside out, list before
        // array.
        MMMTheader** list = MMMgetPtrAdr(*x, MAR_ELEMENTS);
        MMMchange(list);
        MMMreplace(MMMgetPtrAdr(*list, static_cast<size_t>(i - 1)), v);
        MSG_sig(*list);
        MSG_sig(*x);
        return;
    }
    case DOM_SET: {
        MMMTheader* rest = nullptr;
        MMMTheader* removed = nullptr;
        if (!set_without(*x, i, &rest, &removed)) {
            *status = kErrNoOperand;
            return;
        }
        MMMfree(removed);
        // set_with takes over the table of the remaining elements; the old set is freed once the
        // new one stands.
        MMMTheader* s = set_with(rest, v);
        MMMfree(*x);
        *x = s;
        return;
    }
    case DOM_TABLE: {
        // An entry can only be replaced by an equation index = value. Anything else raises an
        // error here and does not end in the FAIL that a missing position gives.
        if (!MTA_is_equation(v)) MEV_set_error(kErrIllegalArg, fn);
        MMMTheader* key = nullptr;
        MMMTheader* value = nullptr;
        if (!table_entry(*x, i, &key, &value)) {
            *status = kErrNoOperand;
            return;
        }
        // Keeps the old key alive through table_rewrite, which needs it to find the entry to
        // delete.
        MNST_ref k(key);
        MNST_ref old(value);
        table_rewrite(x, k, MTR_son(v, 1), MTR_son(v, 2));
        return;
    }
    case DOM_VAR: {
        if (i != 1 && i != 2) {
            *status = kErrNoOperand;
            return;
        }
        if (MTR_category(v) != DOM_INT || ZELV_services.int_value(v) < 0) {
            *status = kErrIllegalOperand;
            return;
        }
        int32_t w[2] = {0, 0};
        // Both words are read and one is changed: the words 3 and 5 with i = 2 and v = 7 give a
        // new object of 3 and 7.
        std::memcpy(w, MTR_son(*x, 0)->getMem(), sizeof w);
        w[i - 1] = ZELV_services.int_value(v);
        MMMTheader* nv = MTR_new_cat_var(w[0], w[1]);
        MMMfree(*x);
        *x = nv;
        return;
    }
    case DOM_POLY:
    case DOM_RPOLY: {
        if (i < 1 || i > 3) {
            *status = kErrNoOperand;
            return;
        }
        MNST_ref c(poly_call(*x));
        // The call may have fewer arguments than three: with two arguments it has 3 sons and
        // position 3 is refused.
        if (static_cast<size_t>(i) >= MMMcounter(c)) {
            *status = kErrNoOperand;
            return;
        }
        MMMreplace(MMMgetPtrAdr(c, static_cast<size_t>(i)), v);
        // The changed call gets its signature before it is evaluated back into a polynomial.
        MSG_sig(c);
        poly_from_call(x, c);
        return;
    }
    case CAT_DOM_ELEMENT:
        // The domain's method has the first say; only when it gives null is the son written
        // directly.
        if (MMMTheader* r = element_subsop(*x, i, v, context, flags)) {
            MMMfree(*x);
            *x = r;
            return;
        }
        subsop_slot(x, i, v, status);
        return;
    case DOM_FRAME:
        *status = kErrNotAllowed;
        return;
    default:
        subsop_slot(x, i, v, status);
        return;
    }
}

// Handles one step of the path and leaves the rest to a recursive call on the operand found. For
// the path [2, 1] in f(a, g(b)) with value c it takes g(b), turns it into g(c) and writes that
// back as operand 2. The answer is *x without a new reference, or null with *status set.
MMMTheader* MSU_eval_subsop_list(MMMTheader** x, MMMTheader* v, MMMTheader* path, size_t k,
                                 size_t n, int32_t* status, int32_t context, int32_t flags,
                                 MMMTheader* fenv, uint16_t* evalFlag) {
    // Every level of the path passes through here, so a very long path ends in an error and not in
    // a stack overflow.
    check_stack();
    flag_keeper keep(evalFlag, status);
    // With no step left, v takes the place of the object itself; an empty path replaces the whole
    // object.
    if (k >= n) {
        MMMreplace(x, v);
        return *x;
    }
    // All remaining steps are checked before anything is changed, so an invalid step at the end of
    // the path is found before the outer levels are taken apart.
    for (size_t j = k; j < n; ++j) {
        if (MTR_category(MTR_son(path, j)) != DOM_INT) {
            *status = kErrIllegalArg;
            return nullptr;
        }
    }
    const int32_t i = ZELV_services.int_value(MTR_son(path, k));
    if (k + 1 == n) {
        MSU_eval_subsop_int(x, i, v, status, context, flags, fenv, evalFlag);
        return *status ? nullptr : *x;
    }
    if (i < 0) {
        *status = kErrNoOperand;
        return nullptr;
    }
    const int16_t cat = MTR_category(*x);
    if (cat == DOM_PROC || cat == CAT_DOM_ELEMENT) *evalFlag = 1;
    switch (cat) {
    // A path with further steps is refused for these kinds: their parts can be replaced, but not
    // descended into.
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_VAR:
        *status = kErrNoOperand;
        return nullptr;
    case DOM_SET: {
        if (i == 0) {
            *status = kErrNoOperand;
            return nullptr;
        }
        MMMTheader* rest = nullptr;
        MMMTheader* removed = nullptr;
        if (!set_without(*x, i, &rest, &removed)) {
            *status = kErrNoOperand;
            return nullptr;
        }
        // Element and remaining table are held apart while the element is worked on. The place of
        // an element in the hash table depends on its content, so it has to be inserted anew and
        // cannot be changed inside the table.
        MNST_ref table(rest);
        MNST_ref e(removed);
        if (!MSU_eval_subsop_list(e.addr(), v, path, k + 1, n, status, context, flags, fenv,
                                  evalFlag))
            return nullptr;
        // Ownership of the table passes to the new set only at this point; a refusal above frees
        // it and leaves *x as it was. An element that has become NULL is dropped.
        MMMTheader* s = set_with(table.release(), e);
        MMMfree(*x);
        *x = s;
        return *x;
    }
    case DOM_TABLE: {
        MMMTheader* key = nullptr;
        MMMTheader* value = nullptr;
        if (i == 0 || !table_entry(*x, i, &key, &value)) {
            *status = kErrNoOperand;
            return nullptr;
        }
        MNST_ref kk(key);
        MNST_ref vv(value);
        // The entry is presented as an equation, so the next step chooses its side: [3, 2] is the
        // value of the third entry and [3, 1] its index.
        MNST_ref eq(MTR_new_cat_expr(ID__equal, 2, key, value));
        if (!MSU_eval_subsop_list(eq.addr(), v, path, k + 1, n, status, context, flags, fenv,
                                  evalFlag))
            return nullptr;
        // The steps may have changed the equation itself. Its sons 1 and 2 are read next, so it
        // must still be an expression with exactly two operands.
        if (MTR_category(eq) != DOM_EXPR || MMMcounter(eq) != 3) {
            *status = kErrIllegalOperand;
            return nullptr;
        }
        // The old key is passed along with the new index, because the index may have been changed
        // by the path.
        table_rewrite(x, kk, MTR_son(eq, 1), MTR_son(eq, 2));
        return *x;
    }
    case DOM_ARRAY: {
        if (i == 0) {
            *status = kErrNotAllowed;
            return nullptr;
        }
        MMMTheader* l = MMMcounter(*x) > MAR_ELEMENTS ? MTR_son(*x, MAR_ELEMENTS) : nullptr;
        if (!l) {
            *status = kErrNoOperand;
            return nullptr;
        }
        MNST_ref list(MMMcopy(l));
        // The step is passed on as k and not k + 1, since position i of the array is position i of
        // its element list.
        if (!MSU_eval_subsop_list(list.addr(), v, path, k, n, status, context, flags, fenv,
                                  evalFlag))
            return nullptr;
        // The list has to come back with its old length, as the array still carries its unchanged
        // dimensions.
        if (MTR_category(list) != DOM_LIST || MMMcounter(list) != MMMcounter(l)) {
            *status = kErrIllegalOperand;
            return nullptr;
        }
        MTA_private_named(x, MAR_HOLDER, false);
        MMMreplace(MMMgetPtrAdr(*x, MAR_ELEMENTS), list.get());
        MSG_sig(*x);
        return *x;
    }
    case DOM_POLY:
    case DOM_RPOLY: {
        if (i < 1 || i > 3) {
            *status = kErrNoOperand;
            return nullptr;
        }
        MNST_ref c(poly_call(*x));
        // Again k and not k + 1: the step names an argument of the call form, which has not been
        // entered yet.
        if (!MSU_eval_subsop_list(c.addr(), v, path, k, n, status, context, flags, fenv, evalFlag))
            return nullptr;
        poly_from_call(x, c);
        return *x;
    }
    case CAT_DOM_ELEMENT: {
        // The operand is read through the domain's "op" method where there is one, and written
        // back below through its "subsop" method, so a domain keeps control of its own
        // representation in both directions.
        MNST_ref o(view_operand(*x, i, context, flags, fenv));
        // FAIL marks a missing position, and an operand that happens to be FAIL is refused in the
        // same way.
        if (MTR_category(o) == DOM_FAIL) {
            *status = kErrNoOperand;
            return nullptr;
        }
        if (!MSU_eval_subsop_list(o.addr(), v, path, k + 1, n, status, context, flags, fenv,
                                  evalFlag))
            return nullptr;
        MSU_eval_subsop_int(x, i, o, status, context, flags, fenv, evalFlag);
        return *status ? nullptr : *x;
    }
    case DOM_INTERVAL: {
        if (MMMcounter(*x) != 1) {
            MMMTheader* c = union_as_call(*x);
            MMMfree(*x);
            *x = c;
            // The step k now names one interval of the _union call, so the path is followed from
            // there by the general rule.
            return path_in_slot(x, v, path, k, n, i, status, context, flags, fenv, evalFlag);
        }
        std::vector<int32_t> p;
        // The check at the start of the method guarantees integers here, so no step needs a test
        // before the conversion.
        for (size_t j = k; j < n; ++j) p.push_back(ZELV_services.int_value(MTR_son(path, j)));
        MSUV_subsop_box(x, p.data(), p.size(), v, status);
        return *status ? nullptr : *x;
    }
    case DOM_FRAME:
        *status = kErrNotAllowed;
        return nullptr;
    default:
        return path_in_slot(x, v, path, k, n, i, status, context, flags, fenv, evalFlag);
    }
}

// Counts the statements of s and passes over debug entries. Mode 2 turns the statement number in
// *pos into a son index: with the sons debug, s1, debug, s2 the number 2 becomes 4. Other modes
// leave the count in *pos, where mode 3 stops at 2. The answer is 0, with the son index in *pos,
// when one statement was found, and 1 otherwise.
int MSU_is_stmtseq(MMMTheader* s, int32_t* pos, int32_t mode) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_subsop);
    const int32_t limit = mode == 2 ? *pos : mode == 3 ? 2 : INT32_MAX;
    int32_t found = 0;
    int32_t last = 0;
    for (size_t i = 1; i < MMMcounter(s) && found < limit; ++i) {
        if (MTR_category(MTR_son(s, i)) == DOM_DEBUG) continue;
        ++found;
        last = static_cast<int32_t>(i);
    }
    // In mode 2 with a number above 1, a single statement found means that the wanted one is
    // missing, so that case must go on to the error below.
    if (found == 1 && !(mode == 2 && limit > 1)) {
        *pos = last;
        return 0;
    }
    if (mode == 2) {
        if (found < limit) MEV_set_error(kErrNoOperand, fn);
        *pos = last;
    } else {
        *pos = found;
    }
    return 1;
}

MMMTheader* MSU_eval_subsop_intern(MMMTheader* args, int32_t context, int32_t flags,
                                   MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_subsop);
    size_t n = arg_count(args);
    if (n == 0) MEV_set_error(kErrArgCount, fn);
    // Shares the first argument; the workers copy before they write, so the caller's object keeps
    // its content.
    MNST_ref v(MMMcopy(MTR_son(args, 1)));
    if (n == 1) return v.release();
    uint16_t evalFlag = 0;
    // The mark counts only as the last argument, and never as the first, because a single argument
    // has been answered above. It is taken off the count so that the loop does not read it as an
    // equation.
    if (is_unsimplified(MTR_son(args, n))) {
        evalFlag = 1;
        --n;
    }
    for (size_t k = 2; k <= n; ++k) {
        MMMTheader* l = nullptr;
        MMMTheader* r = nullptr;
        MSU_check_equation(MTR_son(args, k), &l, &r, fn);
        MNST_ref pos(l);
        MNST_ref value(r);
        // Starts at 0 for each equation, while evalFlag lives across all of them: once a
        // successful replacement has set it, the final result stays unevaluated.
        int32_t status = 0;
        if (MTR_category(pos) == DOM_INT) {
            MSU_eval_subsop_int(v.addr(), ZELV_services.int_value(pos), value, &status, context,
                                flags, fenv, &evalFlag);
        } else if (MTR_category(pos) == DOM_LIST) {
            MSU_eval_subsop_list(v.addr(), value, pos, 0, MMMcounter(pos), &status, context, flags,
                                 fenv, &evalFlag);
        } else {
            MEV_set_error(kErrNoOperand, fn);
        }
        // One refused position discards the whole result, including the replacements made by
        // earlier equations.
        if (status != 0) return MMMcopy(ZELV_CAT_FAILED);
    }
    if (evalFlag) return v.release();
    // All replacements are evaluated together at the end, so an intermediate object between two
    // equations is never simplified and its positions stay as written.
    MMMTheader* e = MEV_eval(v, MEV_CTX_ARG, kResultFlags);
    return e ? e : MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MSU_eval_subsop(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* function) {
    // Prepares the arguments and may already hold a finished answer, which then goes out without a
    // substitution.
    MEVT_call args(call, context, flags, function, MEVT_frame().as_operator());
    if (args.answered()) return args.release();
    return MSU_eval_subsop_intern(args, context, flags, function);
}

// Writes the sons of a domain element directly and asks no domain method, unlike subsop. For any
// other first argument it behaves as subsop does.
MMMTheader* MSU_eval_extsubsop(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSU_eval_extsubsop);
    MEVT_call args(call, context, flags, function, MEVT_frame().as_operator());
    if (args.answered()) return args.release();
    const size_t n = arg_count(args);
    if (n == 0) MEV_set_error(kErrArgCount, fn);
    if (!is_element(MTR_son(args, 1)))
        return MSU_eval_subsop_intern(args, context, flags, function);
    MNST_ref x(MMMcopy(MTR_son(args, 1)));
    for (size_t k = 2; k <= n; ++k) {
        MMMTheader* e = MTR_son(args, k);
        if (MTR_category(e) != DOM_EXPR || MMMcounter(e) != 3 ||
            MTR_category(MTR_son(e, 1)) != DOM_INT)
            MEV_set_error(kErrIllegalOperand, fn);
        const int32_t i = ZELV_services.int_value(MTR_son(e, 1));
        MMMTheader* value = MTR_son(e, 2);
        // Son 0 of a domain element is its domain, so only another domain may be put there.
        if (i < 0 || (i == 0 && MTR_category(value) != DOM_DOMAIN))
            MEV_set_error(kErrIllegalOperand, fn);
        const size_t at = static_cast<size_t>(i);
        // The old count is kept because it separates the existing sons from the slots that growing
        // adds.
        const size_t had = MMMcounter(x);
        MMMchange(x.addr());
        if (at >= had) {
            MMMnewcounter(x.addr(), at + 1);
            // The gap is filled with NIL: writing position 5 of an element with 3 sons grows it to
            // 6, sets the sons 3 and 4 to NIL and son 5 to the value. New slots hold nothing to
            // free and are set, whereas an existing son is replaced.
            for (size_t j = had; j < at; ++j) MMMset(MMMgetPtrAdr(x, j), ZELV_CAT_NIL);
            MMMset(MMMgetPtrAdr(x, at), value);
        } else {
            MMMreplace(MMMgetPtrAdr(x, at), value);
        }
        MSG_sig(x);
        // Expression sequences among the sons are spread out after each equation, so the position
        // in the next equation counts the sons as they stand then.
        MGS_flat(x.addr(), MGS_FLAT_EXPRSEQ);
    }
    MSG_sig(x);
    return x.release();
}
