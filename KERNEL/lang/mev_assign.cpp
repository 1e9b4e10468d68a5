// Assignment, deletion, save and share, and the statement step.
#include "lang/mev_assign.h"

#include <cstring>

#include "base/mbs_idents.h"
#include "base/mbs_restore.h"
#include "store/mtr_code.h"
#include "out/mio_char.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "lang/mee_arith.h"
#include "lang/mee_domain.h"
#include "lang/mev_control.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mev_proc.h"
#include "lang/mev_quick.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "lang/msr_string.h"
#include "store/mut_seq.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

bool MEEV_execute_share_all = false;

namespace {

// The remember table of a built-in.
constexpr size_t kExecRemember = 3;
// Options of a formal remember procedure: remember, options held as flags.
constexpr int16_t kFormalRemFlags = 0x48;
// Deepest nesting of an assignment target.
constexpr int kMaxOpenDepth = 5000;

bool is_call_of(MMMTheader* x, MMMTheader* op) {
    return op && MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

bool deleting(int32_t sf) { return (sf & MES_DELETE) != 0; }
const char* detail(int32_t sf) {
    return deleting(sf) ? "delete" : MTR_builtin_name_v<MTR_CODE_MES_eval_assign>;
}

// Raises a failure of assignment: an invalid target is 1011 for an
// assignment and 1005 for a deletion; other codes keep their number.
[[noreturn]] void mes_fail(int32_t code, int32_t sf) {
    if (code == kErrLeftHandSide && deleting(sf)) MEV_set_error(kErrIllegalArg, "delete");
    MEV_set_error(code, detail(sf));
}

bool is_frame_call(MMMTheader* t) {
    return is_call_of(t, ID__frame) || is_call_of(t, ID__parentFrame) ||
           is_call_of(t, ID__rootFrame);
}

// A target whose holder is no container of the path.
bool is_base(MMMTheader* t) {
    const int16_t c = MTR_category(t);
    return c == DOM_IDENT || c == DOM_VAR || is_frame_call(t);
}

bool is_exprseq(MMMTheader* x) { return is_call_of(x, ID__exprseq); }

// A copy of cell (new reference) whose son i is v; cell itself when it
// already is.
MMMTheader* with_son(MMMTheader* cell, size_t i, MMMTheader* v) {
    if (MTR_son(cell, i) == v) return MMMcopy(cell);
    MNST_ref c(MMMcopy(cell));
    MMMchange(c.addr());
    MMMreplace(MMMgetPtrAdr(c.get(), i), v);
    MSG_sig(c.get());
    return c.release();
}

// A call whose operands are first, then the operands of args from son
// `from` on, then last (when given); the operator is op. New reference.
MMMTheader* build_call(MMMTheader* op, MMMTheader* first, MMMTheader* args, size_t from,
                       MMMTheader* last) {
    const size_t extra = args && MMMcounter(args) > from ? MMMcounter(args) - from : 0;
    const size_t n = 1 + extra + (last ? 1 : 0);
    std::vector<MMMTheader*> ops;
    ops.reserve(n);
    ops.push_back(first);
    for (size_t i = 0; i < extra; ++i) ops.push_back(MTR_son(args, from + i));
    if (last) ops.push_back(last);
    return MTR_new_cat_expr_array(op, ops.size(), ops.data());
}

// The slot of a domain method (by name) called on the operands of call:
// the domain of operand 1 decides. Null when it has no such slot.
MMMTheader* domain_method(MMMTheader* name, MMMTheader* call) {
    int32_t kinds = 0;
    const int32_t last = static_cast<int32_t>(MMMcounter(call)) - 1;
    return MEE_domain_ass_callm(MEE_MODE_NAME, name, call, MEV_CTX_ARG, 0, 1, last, 1, 1, &kinds);
}

// The quick slot "slot" of operand 1's domain on the operands of call.
MMMTheader* slot_method(MMMTheader* call) {
    int32_t kinds = 0;
    const int32_t last = static_cast<int32_t>(MMMcounter(call)) - 1;
    return MEE_domain_ass_callmquick(0, MEE_QUICK_SLOT, call, MEV_CTX_ARG, 0, 1, last, 1, 1,
                                               &kinds);
}

// The domain of a value: its own for a domain element, else the base
// domain of its category (new reference or null).
MMMTheader* domain_of(MMMTheader* c) {
    if (MTR_category(c) == CAT_DOM_ELEMENT && MMMcounter(c) > 0) return MMMcopy(MTR_son(c, 0));
    return MEE_read_domain(MTR_category(c));
}

[[noreturn]] void unknown_slot(MMMTheader* name, MMMTheader* shown, int32_t sf) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_slot);
    if (MTR_category(name) == DOM_STRING) {
        if (shown) {
            MNST_ref text(MIO_expr2text(shown));
            MEV_set_error(kErrUnknownSlotName, fn, MTR_get_string(text.get()));
        }
        MEV_set_error(kErrUnknownSlotName, fn, MSR_get_string(name));
    }
    MEV_set_error(kErrUnknownSlot, detail(sf));
}

void release(MEST_level& l) {
    MMMfree(l.target);
    MMMfree(l.value);
    MMMfree(l.original);
    MMMfree(l.frame);
    MMMfree(l.property);
    l = MEST_level();
}

// A level being opened: released by the error that keeps it from reaching
// the path.
class opening_level {
public:
    // A level opened at target (copied).
    explicit opening_level(MMMTheader* target) { l.target = MMMcopy(target); }
    ~opening_level() {
        if (!pushed_) release(l);
    }
    opening_level(const opening_level&) = delete;
    opening_level& operator=(const opening_level&) = delete;
    void push_to(MEST_path* path) {
        path->push(l);
        pushed_ = true;
    }
    MEST_level l;

private:
    bool pushed_ = false;
};

// Lets the level's value stand in for what its holder held.
void stand_in(MEST_level& l, MMMTheader* value) {
    if (!l.replaced) {
        l.replaced = true;
        l.original = l.value;
    } else {
        MMMfree(l.value);
    }
    l.value = value;
}

// The remember-table slot of a built-in's exec or a procedure; null (and
// *which the name for messages) when the function has none.
MMMTheader** remember_slot(MMMTheader* fn, const char** which) {
    if (MTR_category(fn) == DOM_EXEC) {
        *which = "DOM_EXEC";
        return MMMcounter(fn) > kExecRemember ? MMMgetPtrAdr(fn, kExecRemember) : nullptr;
    }
    *which = "DOM_PROC";
    return MMMcounter(fn) > MEV_PROC_REMEMBER ? MMMgetPtrAdr(fn, MEV_PROC_REMEMBER) : nullptr;
}

// ----- putting back ------------------------------------------------------------

// Puts value (borrowed; what the inner level held) back into the container
// *c at the place target names. Only places that were taken out are
// written; container refusals are ignored (the caller is failing anyway).
void restore_into(MMMTheader** c, MMMTheader* target, MMMTheader* value) {
    if (!*c) return;
    if (is_call_of(target, ID__index)) {
        int32_t err = 0;
        switch (MTR_category(*c)) {
        case DOM_LIST:
            MMMfree(MUT_replace_list(c, target, value, 2, &err, 0));
            break;
        case DOM_ARRAY:
            MMMfree(MAR_replace_array(c, target, value, false, 2, &err));
            break;
        case DOM_TABLE:
            MTA_write_table(c, target, 2, value, 0);
            break;
        case DOM_EXPR:
            if (is_exprseq(*c)) MMMfree(MUT_replace_exprseq(c, target, value, &err, 0));
            break;
        default:
            break;
        }
    } else if (is_call_of(target, ID_slot) && MTR_category(*c) == DOM_DOMAIN &&
               MMMcounter(target) > 2) {
        MEE_domain_insert(c, MTR_son(target, 2), value, MES_SYSTEM_WRITE);
    }
}

// Gives the holder of a base level back exactly what it held before the
// level was opened, in the frame where it held it.
void restore_base(const MEST_level& l, MMMTheader* value) {
    if (!l.taken) return;
    if (MTR_category(l.target) == DOM_IDENT) {
        MMMTheader* ident = l.target;
        if (l.property && l.frame == MFRV_CURRENT_FRAME) {
            MID_write_ident_property(ident, l.property);
        } else if (l.had_record) {
            MMMfree(MID_replace_ident_val_intern(ident, MMMcopy(value), MID_SYSTEM_WRITE, l.frame));
        } else {
            // The record was made for the placeholder: it goes again, so the
            // identifier reads as before (an outer value shows through).
            MNS_clear_cache(ident);
            MAM_delete(MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES), l.frame);
        }
    } else if (MTR_category(l.target) == DOM_VAR) {
        MMMfree(MPE_var_replace(l.target, l.uninitialised ? nullptr : value, nullptr));
    }
}

// ----- opening -------------------------------------------------------------------

MMMTheader* mes_open(MMMTheader* t, MEST_path* path, int32_t sf, bool outermost);

void open_ident(MMMTheader* x, MEST_path* path, int32_t sf) {
    opening_level opening(x);
    MEST_level& l = opening.l;
    l.value = MID_read_ident_val(x);
    l.frame = MMMcopy(MFRV_CURRENT_FRAME);
    const int16_t c = MTR_category(l.value);
    if (c != DOM_FRAME && c != DOM_DOMAIN) {
        MMMTheader* found = nullptr;
        l.had_record = MID_get_value(x, &found) != nullptr && found == l.frame;
        if (l.had_record) l.property = MID_read_ident_property(x);
        MMMfree(MID_replace_ident_val(x, ZELV_CAT_FAILED, sf, l.frame, false));
        l.taken = true;
    }
    opening.push_to(path);
}

void open_var(MMMTheader* var, MEST_path* path, int32_t sf) {
    bool missing = false;
    MMMTheader* probe = MPE_var_get_val_nowarn(var, &missing, nullptr);
    const bool uninitialised = !missing && !probe;
    MMMfree(probe);
    MMMTheader* old = MPE_var_replace(var, ZELV_CAT_FAILED, nullptr);
    if (!old) MEV_set_error(kErrBadVar, detail(sf));
    MEST_level l;
    l.target = MMMcopy(var);
    l.value = old;
    l.taken = true;
    l.uninitialised = uninitialised;
    path->push(l);
}

MMMTheader* open_index(MMMTheader* t, MEST_path* path, int32_t sf, bool outermost) {
    MNST_ref args(MEV_eval_args_index(t, 0, MEV_FLATTEN_NORMAL, 0));
    if (MMMcounter(args.get()) < 2) mes_fail(kErrLeftHandSide, sf);
    MNST_ref x(mes_open(MTR_son(args.get(), 1), path, sf, false));
    MNST_ref t2(with_son(args.get(), 1, x.get()));
    {
        MEST_level& cl = path->top();
        if (!cl.value) {
            if (deleting(sf)) MEV_set_error(kErrIllegalArg, "delete");
            stand_in(cl, MTA_new_table());
        }
        if (outermost) {
            if (MTR_category(cl.value) == CAT_DOM_ELEMENT)
                stand_in(cl, MEV_eval(cl.value, MEV_CTX_ARG, 0));
            return t2.release();
        }
    }
    MEST_level& cl = path->top();
    MEST_level l;
    l.target = MMMcopy(t2.get());
    // A shared container is copied to take the element out; the holder
    // gets the container itself back after an error.
    MNST_ref shared(cl.value && cl.value->getRef() > 1 ? MMMcopy(cl.value) : nullptr);
    int32_t err = 0;
    switch (MTR_category(cl.value)) {
    case DOM_STRING: {
        if (MMMcounter(t2.get()) != 3) mes_fail(kErrLeftHandSide, sf);
        MMMTheader* s = cl.value;
        const char* text = MSR_str_chr(&s, MTR_son(t2.get(), 2), nullptr);
        if (!text) mes_fail(kErrLeftHandSide, sf);
        l.value = MTR_new_cat_string(MTR_new_mmm_string(text, MSR_str_chr_length()));
        break;
    }
    case DOM_LIST:
        l.value = MUT_replace_list(&cl.value, t2.get(), ZELV_CAT_FAILED, 2, &err, 0);
        l.taken = err == 0;
        break;
    case DOM_ARRAY:
        l.value = MAR_replace_array(&cl.value, t2.get(), ZELV_CAT_FAILED, false, 2, &err);
        l.taken = err == 0;
        break;
    case DOM_TABLE: {
        MMMTheader* v = nullptr;
        if (MTA_read_table(cl.value, t2.get(), 2, &v)) {
            l.value = v;
            MTA_write_table(&cl.value, t2.get(), 2, ZELV_CAT_FAILED, 0);
            l.taken = true;
        }
        break;
    }
    case DOM_EXPR:
        if (is_exprseq(cl.value)) {
            l.value = MUT_replace_exprseq(&cl.value, t2.get(), ZELV_CAT_FAILED, &err, 0);
            l.taken = err == 0;
        } else {
            if (deleting(sf)) {
                release(l);
                MEV_set_error(kErrIllegalArg, "delete");
            }
            stand_in(cl, MTA_new_table());
        }
        break;
    default: {
        MNST_ref call(build_call(ID__index, cl.value, t2.get(), 2, nullptr));
        MMMTheader* r = domain_method(MEVV_DOMAIN_ASS_INDEX, call.get());
        if (MTR_category(r) == DOM_FAIL) {
            MMMfree(r);
            r = nullptr;
        }
        l.value = r;
        break;
    }
    }
    if (err != 0) {
        release(l);
        mes_fail(err, sf);
    }
    if (shared.get() && cl.value != shared.get() && !cl.replaced) {
        cl.replaced = true;
        cl.original = shared.release();
    }
    path->push(l);
    return t2.release();
}

// What a method answered, FAIL taken as no value (null).
MMMTheader* null_for_fail(MMMTheader* r) {
    if (MTR_category(r) != DOM_FAIL) return r;
    MMMfree(r);
    return nullptr;
}

MMMTheader* open_slot(MMMTheader* t, MEST_path* path, int32_t sf, bool outermost) {
    MNST_ref args(MEV_eval_args_index(t, 0, MEV_FLATTEN_NORMAL, 0));
    if (MMMcounter(args.get()) != 3) mes_fail(kErrLeftHandSide, sf);
    MNST_ref d(mes_open(MTR_son(args.get(), 1), path, sf, false));
    MNST_ref t2(with_son(args.get(), 1, d.get()));
    MMMTheader* s = MTR_son(t2.get(), 2);
    {
        MEST_level& cl = path->top();
        if (!cl.value) mes_fail(kErrLeftHandSide, sf);
        if (MTR_category(cl.value) == CAT_DOM_ELEMENT)
            stand_in(cl, MEV_eval(cl.value, MEV_CTX_ARG, 0));
        if (outermost) return t2.release();
    }
    MEST_level& cl = path->top();
    opening_level opening(t2.get());
    MEST_level& l = opening.l;
    MMMTheader* c = cl.value;
    if (MCM_equal_intern(s, MEVV_DOMAIN_ASS_DOM)) {
        l.value = domain_of(c);
    } else if (MTR_category(c) == DOM_FRAME) {
        l.value = MFR_frame_slot(c, s);
    } else if (MTR_category(c) == DOM_FUNC_ENV) {
        l.value = MEE_func_env_slot(c, s, nullptr, MEV_CTX_ARG, 0, sf);
    } else if (MTR_category(c) == DOM_DOMAIN) {
        MMMTheader* v = MEE_domain_in(c, s);
        if (MTR_category(v) == DOM_FAIL) {
            MMMfree(v);
        } else {
            l.value = v;
            if (!MEE_domain_insert(&cl.value, s, ZELV_CAT_FAILED, sf))
                MEV_set_error(kErrBadKey, detail(sf));
            l.taken = true;
        }
    } else {
        MNST_ref call(build_call(ID_slot, c, t2.get(), 2, nullptr));
        MMMTheader* r = slot_method(call.get());
        if (!r) unknown_slot(s, nullptr, sf);
        l.value = null_for_fail(r);
    }
    opening.push_to(path);
    return t2.release();
}

MMMTheader* open_call(MMMTheader* t, MEST_path* path, int32_t sf, bool outermost) {
    int32_t first = 0;
    MNST_ref args(MEV_eval_args(t, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, 0, &first));
    if (!args.get()) mes_fail(kErrLeftHandSide, sf);
    MNST_ref f(mes_open(MTR_son(args.get(), 0), path, sf, false));
    MNST_ref t2(with_son(args.get(), 0, f.get()));
    {
        MEST_level& cl = path->top();
        if (!cl.value) {
            if (deleting(sf)) MEV_set_error(kErrIllegalArg, "delete");
            MMMTheader* p = MES_new_formal_rem_proc();
            MMMreplace(MMMgetPtrAdr(p, MEV_PROC_NAME), f.get());
            MSG_sig(p);
            stand_in(cl, p);
        }
        if (outermost) return t2.release();
    }
    MEST_level& cl = path->top();
    opening_level opening(t2.get());
    MEST_level& l = opening.l;
    MMMTheader* c = cl.value;
    MMMTheader* fn = MTR_category(c) == DOM_FUNC_ENV && MMMcounter(c) > 0 ? MTR_son(c, 0) : c;
    if (MTR_category(fn) == DOM_EXEC || MTR_category(fn) == DOM_PROC) {
        const char* which = "";
        MMMTheader** slot = remember_slot(fn, &which);
        MMMTheader* table = slot ? *slot : nullptr;
        if (MTR_category(table) == DOM_TABLE) {
            MMMTheader* v = nullptr;
            if (MTA_read_table(table, t2.get(), 1, &v)) l.value = v;
        } else if (MTR_category(table) != DOM_NIL) {
            MEV_set_error(kErrIllegalOperand, which);
        }
    } else {
        MNST_ref call(build_call(ID__assign, c, t2.get(), 1, nullptr));
        l.value = null_for_fail(domain_method(MEVV_DOMAIN_ASS_EVALUATEFUNCTION, call.get()));
    }
    opening.push_to(path);
    return t2.release();
}

// Nesting of targets being opened; deeper targets raise the recursion
// error instead of running out of stack.
int gOpenDepth = 0;

MMMTheader* mes_open(MMMTheader* t, MEST_path* path, int32_t sf, bool outermost) {
    struct Depth {
        Depth() {
            if (++gOpenDepth > kMaxOpenDepth) {
                --gOpenDepth;
                MEV_stack_exhausted();
            }
        }
        ~Depth() { --gOpenDepth; }
    } depth;
    switch (MTR_category(t)) {
    case DOM_IDENT:
        open_ident(t, path, sf);
        return MMMcopy(t);
    case DOM_VAR:
        open_var(t, path, sf);
        return MMMcopy(t);
    case DOM_EXPR:
        break;
    default:
        mes_fail(kErrLeftHandSide, sf);
    }
    if (MMMcounter(t) == 0) mes_fail(kErrLeftHandSide, sf);
    // A sequence names no container: taken as a call, (u, v) := ... would
    // store a remembered value of _exprseq and assign nothing.
    if (is_exprseq(t)) mes_fail(kErrLeftHandSide, sf);
    if (is_call_of(t, ID__index)) return open_index(t, path, sf, outermost);
    if (is_call_of(t, ID_slot)) return open_slot(t, path, sf, outermost);
    if (is_call_of(t, ID__concat)) {
        MNST_ref name(MEV_eval(t, MEV_CTX_ARG, 0));
        if (!name.get() || is_call_of(name.get(), ID__concat)) mes_fail(kErrLeftHandSide, sf);
        return mes_open(name.get(), path, sf, outermost);
    }
    if (is_frame_call(t)) {
        MEST_level l;
        l.value = MEV_eval(t, MEV_CTX_ARG, 0);
        l.target = MMMcopy(t);
        path->push(l);
        return MMMcopy(t);
    }
    return open_call(t, path, sf, outermost);
}

// ----- storing --------------------------------------------------------------------

// Writes v into the container of an index target (the top level); inner
// tells that v is an element changed by a deeper level of the target.
void store_index(MMMTheader* t, MEST_level& cl, MMMTheader* v, int32_t sf, bool inner) {
    int32_t err = 0;
    switch (MTR_category(cl.value)) {
    case DOM_STRING: {
        if (MTR_category(v) != DOM_STRING || MMMcounter(t) != 3) mes_fail(kErrLeftHandSide, sf);
        // The text's own length: it may hold NUL bytes.
        const int32_t n = MTR_string_length(MTR_son(v, 0));
        // One character position keeps one character: a changed character
        // that grew (s[1][2] := ...) would lose the change.
        if (inner && n != 1 && MTR_category(MTR_son(t, 2)) == DOM_INT) mes_fail(kErrBadIndex, sf);
        if (!MSR_str_chr(&cl.value, MTR_son(t, 2), MSR_get_string(v),
                         n > 0 ? static_cast<size_t>(n) : 0))
            mes_fail(kErrBadIndex, sf);
        return;
    }
    case DOM_LIST:
        MMMfree(MUT_replace_list(&cl.value, t, v, 2, &err, sf));
        break;
    case DOM_ARRAY:
        MMMfree(MAR_replace_array(&cl.value, t, v, false, 2, &err));
        break;
    case DOM_TABLE:
        MTA_write_table(&cl.value, t, 2, v, sf);
        break;
    case DOM_EXPR:
        if (is_exprseq(cl.value)) {
            MMMfree(MUT_replace_exprseq(&cl.value, t, v, &err, sf));
        } else {
            if (deleting(sf)) MEV_set_error(kErrIllegalArg, "delete");
            stand_in(cl, MTA_new_table());
            MTA_write_table(&cl.value, t, 2, v, sf);
        }
        break;
    default: {
        MNST_ref call(build_call(ID__index, cl.value, t, 2, v));
        MMMTheader* r = domain_method(MEVV_DOMAIN_ASS_SETINDEX, call.get());
        if (r) {
            stand_in(cl, r);
        } else {
            if (deleting(sf)) MEV_set_error(kErrIllegalArg, "delete");
            stand_in(cl, MTA_new_table());
            MTA_write_table(&cl.value, t, 2, v, sf);
        }
        break;
    }
    }
    if (err != 0) mes_fail(err, sf);
}

// Writes v into the container of a slot target.
void store_slot(MMMTheader* t, MEST_level& cl, MMMTheader* v, int32_t sf) {
    MMMTheader* s = MTR_son(t, 2);
    MMMTheader* c = cl.value;
    if (MCM_equal_intern(s, MEVV_DOMAIN_ASS_DOM)) {
        MNST_ref dom(domain_of(c));
        if (!dom.get() || !MCM_equal_intern(v, dom.get())) mes_fail(kErrLeftHandSide, sf);
        return;
    }
    switch (MTR_category(c)) {
    case DOM_FRAME: {
        if (MTR_category(s) == DOM_STRING && std::strcmp(MSR_get_string(s), "..") == 0) return;
        // A frame put back under its own name in its parent.
        const bool own =
            MNS_is_frame(v) && MNS_frame_parent(v) == c && MCM_equal_intern(MNS_frame_name(v), s);
        MFR_frame_slot(c, s, v, own ? MES_SYSTEM_WRITE : sf);
        return;
    }
    case DOM_FUNC_ENV:
        stand_in(cl, MEE_func_env_slot(c, s, v, MEV_CTX_ARG, 0, sf));
        return;
    case DOM_DOMAIN:
        if (!MEE_domain_insert(&cl.value, s, v, sf))
            MEV_set_error(kErrBadKey, detail(sf));
        return;
    default: {
        MNST_ref call(build_call(ID_slot, c, t, 2, v));
        MMMTheader* r = slot_method(call.get());
        if (!r) unknown_slot(s, t, sf);
        stand_in(cl, r);
        return;
    }
    }
}

// Writes the entry call -> v into the remember table of the function in
// *slot (a built-in's exec or a procedure), made private.
void write_remember(MMMTheader** slot, MMMTheader* call, MMMTheader* v, int32_t sf) {
    MMMchange(slot);
    const char* which = "";
    MMMTheader** table = remember_slot(*slot, &which);
    if (!table) MEV_set_error(kErrIllegalOperand, which);
    if (MTR_category(*table) == DOM_NIL || !*table) {
        MMMfree(*table);
        *table = MTA_new_table();
    } else if (MTR_category(*table) != DOM_TABLE) {
        MEV_set_error(kErrIllegalOperand, which);
    }
    MTA_write_table(table, call, 1, v, sf);
    MSG_sig(*slot);
}

// Writes v as the remembered value of a call target.
void store_call(MMMTheader* t, MEST_level& cl, MMMTheader* v, int32_t sf) {
    MMMTheader* c = cl.value;
    if (MTR_category(c) == DOM_FUNC_ENV && MMMcounter(c) > 0 &&
        (MTR_category(MTR_son(c, 0)) == DOM_EXEC || MTR_category(MTR_son(c, 0)) == DOM_PROC)) {
        // The environment is made private and its function changed in it.
        MMMchange(&cl.value);
        write_remember(MMMgetPtrAdr(cl.value, 0), t, v, sf);
        MSG_sig(cl.value);
        return;
    }
    if (MTR_category(c) == DOM_EXEC || MTR_category(c) == DOM_PROC) {
        write_remember(&cl.value, t, v, sf);
        return;
    }
    MNST_ref call(build_call(ID__assign, c, t, 1, v));
    MMMTheader* r = domain_method(MEVV_DOMAIN_ASS_SETFUNCCALL, call.get());
    if (r) {
        stand_in(cl, r);
        return;
    }
    if (deleting(sf)) return;
    MMMTheader* p = MES_new_formal_rem_proc();
    MMMreplace(MMMgetPtrAdr(p, MEV_PROC_NAME), MTR_son(t, 0));
    stand_in(cl, p);
    write_remember(&cl.value, t, v, sf);
}

// Writes the container of the outermost level into its holder.
void store_base(MMMTheader* t, const MEST_level* level, MMMTheader* v, int32_t sf) {
    if (MTR_category(t) == DOM_IDENT) {
        const bool taken = level && level->taken;
        if (MNS_is_frame(v) && !taken) return;
        MMMTheader* frame = level && level->frame ? level->frame : MFRV_CURRENT_FRAME;
        // Opening the identifier passed its protection (warned or asked
        // protecterror); the write that completes the assignment does not again.
        MMMfree(MID_replace_ident_val(t, v, taken ? (sf | MID_SYSTEM_WRITE) : sf, frame, false));
    } else if (MTR_category(t) == DOM_VAR) {
        MMMTheader* old = MPE_var_replace(t, v, nullptr);
        if (!old) MEV_set_error(kErrBadVar, detail(sf));
        MMMfree(old);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The path
// ---------------------------------------------------------------------------
MEST_path::~MEST_path() {
    for (MEST_level& l : levels_) release(l);
}

MEST_level MEST_path::pop() {
    MEST_level l = levels_.back();
    levels_.pop_back();
    return l;
}

void MEST_path::put_back(MMMTheader* carry, const MEST_level* carry_level) {
    MEST_level held;
    const MEST_level* up_level = carry_level;
    MMMTheader* up = carry;
    try {
        for (;;) {
            if (up_level && is_base(up_level->target)) {
                restore_base(*up_level, up);
                break;
            }
            if (levels_.empty()) break;
            MEST_level e = pop();
            if (up_level && up_level->taken) restore_into(&e.value, up_level->target, up);
            release(held);
            held = e;
            up_level = &held;
            up = held.replaced ? held.original : held.value;
        }
    } catch (const MEVT_error&) {
        // What cannot go back stays as it is; the first error goes on.
    }
    release(held);
    while (!levels_.empty()) {
        MEST_level e = pop();
        release(e);
    }
}

// ---------------------------------------------------------------------------
// The statement step and the common result
// ---------------------------------------------------------------------------
void MES_record_last(MMMTheader* v) {
    MMMreplace(&MEVV_EVAL_LAST, v);
    MMMTheader* env = MEVV_ACT_ENV;
    if (!env || !MPE_is_env(env) || MMMcounter(env) <= MPE_HISTORY + 2) return;
    int32_t ring = MPE_word(env, MPE_W_HISTORY);
    if (ring < 0 || ring > 2) ring = 0;
    MMMreplace(MMMgetPtrAdr(env, MPE_HISTORY + static_cast<size_t>(ring)), v);
    MPE_set_word(env, MPE_W_HISTORY, (ring + 1) % 3);
}

namespace {
// value (evaluated; null stands for NULL) assigned to target, an
// identifier: named when it is a procedure, written in the current frame
// and recorded as the last result; value then holds what was stored.
void assign_ident_value(MMMTheader* target, MNST_ref& value, int32_t sf) {
    if (!value.get()) value.reset(MMMcopy(ZELV_CAT_NULL));
    // Only a procedure (alone or in a function environment) gets a name.
    const int16_t vc = MTR_category(value.get());
    if (vc == DOM_PROC || vc == DOM_FUNC_ENV) value.reset(MES_name_proc(target, value.get(), true));
    MMMfree(MID_replace_ident_val(target, value.get(), sf, MFRV_CURRENT_FRAME, false));
    MES_record_last(value.get());
    ++MEVV_ASSIGNED;
}

// MEV_eval_quick(x, MEV_CTX_OPERATOR, 0) for the value assigned to the
// identifier target next: a sum may then take target's cell, which target
// then holds already (*stored).
MMMTheader* eval_assigned(MMMTheader* x, MMMTheader* target, bool* stored) {
    MEVT_quick_entry entry = nullptr;
    if (MMMTheader* exec = MEV_quick_exec(x, 0, &entry)) {
        // The call and the built-in stay alive while it runs.
        MNST_ref op(MMMcopy(exec));
        MNST_ref passed(MMMcopy(x));
        if (entry == MEE_eval_plus)
            return MEE_eval_plus_into(passed.get(), MEV_CTX_OPERATOR, 0, exec, target, stored);
        return entry(passed.get(), MEV_CTX_OPERATOR, 0, exec);
    }
    return MEV_eval(x, MEV_CTX_OPERATOR, 0);
}
}  // namespace

void MES_eval_body(MMMTheader* statement, MEST_loop_step* steps, size_t count) {
    MEVT_quick_entry entry = nullptr;
    MMMTheader* exec = MEV_quick_exec(statement, 0, &entry);
    if (exec && steps && entry == MES_eval_stmtseq && MMMcounter(statement) == count + 1) {
        // What MES_eval_stmtseq does at statement level.
        MNST_ref op(MMMcopy(exec));
        MNST_ref passed(MMMcopy(statement));
        MMMTheader* as_is = nullptr;
        if (MES_stmt_prologue(statement, 0, &as_is) == MES_PROLOGUE_DONE) {
            MNST_ref hold(as_is);
            MES_record_last(as_is);
            ++MEVV_ASSIGNED;
            return;
        }
        for (size_t i = 1; i <= count; ++i) {
            if (!steps[i - 1].statement || !MES_loop_step(&steps[i - 1]))
                MES_eval(MTR_son(statement, i));
            if (ZELV_env.getStatus().status != ZEL_STATUS_CONTINUE) break;
        }
        return;
    }
    if (exec && entry == MES_eval_assign && MMMcounter(statement) == 3 &&
        MTR_category(MTR_son(statement, 1)) == DOM_IDENT) {
        // ident := value as a statement: what MES_assign_intern does for it
        // (its level checks hold: the quick way checked them).
        MNST_ref op(MMMcopy(exec));
        MNST_ref c(MMMcopy(statement));
        bool stored = false;
        MNST_ref value(eval_assigned(MTR_son(statement, 2), MTR_son(statement, 1), &stored));
        if (stored) {
            // (A number: no name to give.)
            MES_record_last(value.get());
            ++MEVV_ASSIGNED;
        } else {
            assign_ident_value(MTR_son(statement, 1), value, 0);
        }
        return;
    }
    MMMTheader* r = nullptr;
    if (exec) {
        MNST_ref op(MMMcopy(exec));
        MNST_ref passed(MMMcopy(statement));
        r = entry(passed.get(), MEV_CTX_STMT, 0, exec);
    } else {
        r = MEV_eval(statement, MEV_CTX_STMT, 0);
    }
    if (!r) return;
    MNST_ref hold(r);
    MES_record_last(r);
    ++MEVV_ASSIGNED;
}

void MES_eval(MMMTheader* statement) { MES_eval_body(statement, nullptr, 0); }

bool MES_loop_step_prepare(MMMTheader* statement, MEST_loop_step* step) {
    *step = MEST_loop_step();
    if (MTR_category(statement) != DOM_EXPR || MMMcounter(statement) != 3 ||
        MTR_category(MTR_son(statement, 0)) != DOM_IDENT ||
        MTR_category(MTR_son(statement, 1)) != DOM_IDENT)
        return false;
    MMMTheader* sum = MTR_son(statement, 2);
    if (MTR_category(sum) != DOM_EXPR || MMMcounter(sum) != 3 ||
        MTR_category(MTR_son(sum, 0)) != DOM_IDENT)
        return false;
    step->statement = statement;
    return true;
}

namespace {
// The built-ins of the statement and its operation, looked up again for the
// current generation and frame.
bool find_step_builtins(MEST_loop_step* step) {
    step->generation = 0;
    MEVT_quick_entry entry = nullptr;
    if (!MEV_quick_builtin_of(step->statement, &entry) || entry != MES_eval_assign) return false;
    MMMTheader* exec = MEV_quick_builtin_of(MTR_son(step->statement, 2), &entry);
    if (!exec) return false;
    const int32_t op = entry == MEE_eval_plus       ? MEE_OP_PLUS
                       : entry == MEE_eval_mult     ? MEE_OP_MULT
                       : entry == MEE_eval_subtract ? MEE_OP_SUBTRACT
                                                    : 0;
    if (op == 0) return false;
    // The operator checks of both quick calls and the argument checks of
    // the operation pass (the table stays).
    if (MEV_legal_entry(MEV_CTX_OPERATOR, 57) != 0 || !MEE_int_ops_pass_checks(op)) return false;
    step->exec = exec;
    step->op = op;
    step->frame = MFRV_CURRENT_FRAME;
    step->generation = MNSV_value_generation;
    return true;
}

// Room below this frame for the frames of the general way, whose stack
// checks then pass.
constexpr uintptr_t kStackRoom = 64 * 1024;
}  // namespace

bool MES_loop_step(MEST_loop_step* step) {
    // The counts of the step: two quick calls (3 each) and the two operands
    // (1, and 1 more when read from an identifier) must not reach the
    // periodic check, and no error may be pending.
    if (MEVV_ERROR != 0 || MEVV_interrupt > MEV_INTERRUPT_LIMIT - 10) return false;
    if (MEVV_JumpTab[DOM_EXPR] != MEV_eval_expr || MEVV_JumpTab[DOM_IDENT] != MEV_eval_ident)
        return false;
    if (!MEV_deeper_level_open()) return false;
    if ((step->generation != MNSV_value_generation || step->frame != MFRV_CURRENT_FRAME) &&
        !find_step_builtins(step))
        return false;
    if (MEV_frame_below(MEV_stack_floor(), kStackRoom)) return false;
    // A built-in that remembers its results takes the general way.
    MMMTheader* exec = step->exec;
    if (MMMcounter(exec) >= 4 && MTR_is_cat(MTR_son(exec, 3), DOM_TABLE)) return false;
    MMMTheader* sum = MTR_son(step->statement, 2);
    MEET_int_operands o;
    if (!MEE_int_operands(sum, &o)) return false;

    // What the quick calls of _assign and the operator count (their
    // operator checks pass), then the operation and the assignment as
    // MES_eval makes them.
    MEVV_interrupt += 6;
    MMMTheader* target = MTR_son(step->statement, 1);
    bool stored = false;
    MNST_ref value(MEE_op_of_ints_into(sum, o, step->op, target, &step->target, &stored));
    if (stored) {
        // Without an activation's ring of results, a last result that is
        // the value already stays as it is.
        if (MEVV_EVAL_LAST != value.get() || MEVV_ACT_ENV) MES_record_last(value.get());
        ++MEVV_ASSIGNED;
    } else {
        assign_ident_value(target, value, 0);
    }
    return true;
}

MMMTheader* MES_stmt_result(MMMTheader* value, int32_t column, int32_t context) {
    if (!value) value = (MEVV_ASSIGNED && MEVV_EVAL_LAST) ? MEVV_EVAL_LAST : ZELV_CAT_NULL;
    if (context == MEV_CTX_STMT) return nullptr;
    if (column != MEV_COL_NONE && MEVV_ERROR == 0) MEV_legal_check(context, column);
    return MMMcopy(value);
}

int MES_stmt_prologue(MMMTheader* call, int32_t flags, MMMTheader** result) {
    if (flags & MEV_FLAG_NORMALISE) {
        *result = MMMcopy(call);
        return MES_PROLOGUE_DONE;
    }
    MEV_check_level(MEVV_ACT_DEPTH);
    if (MEVV_ACT_DEPTH >= MEVV_LEVEL) {
        *result = MMMcopy(call);
        return MES_PROLOGUE_DONE;
    }
    return MES_PROLOGUE_RUN;
}

// ---------------------------------------------------------------------------
// Opening and storing
// ---------------------------------------------------------------------------
MMMTheader* MES_open_target(MMMTheader* target, MEST_path* path, int32_t system_flags,
                            bool outermost) {
    // On an error the holders get back what they held.
    MBST_undo roll_back([path] { path->put_back(); });
    MMMTheader* opened = mes_open(target, path, system_flags, outermost);
    roll_back.done();
    return opened;
}

void MES_store_target(MMMTheader* target, MEST_path* path, MMMTheader* value,
                      int32_t system_flags) {
    const int32_t sf = system_flags;
    MNST_ref t(MMMcopy(target));
    MNST_ref v(MMMcopy(value));
    MEST_level inner;  // the level taken off the path last
    bool have_inner = false;
    // On an error the levels not yet stored are put back.
    MBST_undo roll_back([&] {
        if (have_inner) path->put_back(inner.replaced ? inner.original : inner.value, &inner);
        else path->put_back();
        release(inner);
    });
    for (;;) {
        v.reset(MES_name_proc(t.get(), v.get(), false));
        if (is_base(t.get())) {
            store_base(t.get(), have_inner ? &inner : nullptr, v.get(), sf);
            break;
        }
        if (path->empty()) mes_fail(kErrLeftHandSide, sf);
        MEST_level& cl = path->top();
        size_t holder;
        if (is_call_of(t.get(), ID__index)) {
            store_index(t.get(), cl, v.get(), sf, have_inner);
            holder = 1;
        } else if (is_call_of(t.get(), ID_slot) && MMMcounter(t.get()) == 3) {
            store_slot(t.get(), cl, v.get(), sf);
            holder = 1;
        } else if (MTR_category(t.get()) == DOM_EXPR && MMMcounter(t.get()) > 0) {
            store_call(t.get(), cl, v.get(), sf);
            holder = 0;
        } else {
            mes_fail(kErrLeftHandSide, sf);
        }
        release(inner);
        inner = path->pop();
        have_inner = true;
        v.reset(MMMcopy(inner.value));
        t.reset(MMMcopy(MTR_son(t.get(), holder)));
    }
    roll_back.done();
    release(inner);
}

// ---------------------------------------------------------------------------
// Naming procedures
// ---------------------------------------------------------------------------
MMMTheader* MES_name_proc(MMMTheader* target, MMMTheader* value, bool single) {
    const bool inEnv = MTR_category(value) == DOM_FUNC_ENV && MMMcounter(value) > 0;
    MMMTheader* p = inEnv ? MTR_son(value, 0) : value;
    if (MTR_category(p) != DOM_PROC || MMMcounter(p) <= MEV_PROC_NAME ||
        MTR_category(MTR_son(p, MEV_PROC_NAME)) != DOM_NIL)
        return MMMcopy(value);
    const int16_t tc = MTR_category(target);
    if (single && tc != DOM_IDENT && tc != DOM_VAR) return MMMcopy(value);

    MNST_ref name(MMMcopy(target));
    if (tc == DOM_VAR && MEVV_ACT_ENV) {
        int32_t w[2] = {0, 0};
        std::memcpy(w, MTR_son(target, 0)->getMem(), sizeof w);
        MMMTheader* env = MEVV_ACT_ENV;
        for (int32_t d = 0; d < w[0] && env && MPE_is_env(env); ++d) env = MTR_son(env, MPE_OUTER);
        if (env && MPE_is_env(env)) {
            if (MMMTheader* id = MPE_var_idx2ident(w[1], MTR_son(env, MPE_PROC))) name.reset(id);
        }
    }
    MNST_ref v(MMMcopy(value));
    MMMchange(v.addr());
    MMMTheader** ps = inEnv ? MMMgetPtrAdr(v.get(), 0) : v.addr();
    if (inEnv) MMMchange(ps);
    MMMreplace(MMMgetPtrAdr(*ps, MEV_PROC_NAME), name.get());
    MSG_sig(*ps);
    if (inEnv) MSG_sig(v.get());
    return v.release();
}

MMMTheader* MES_new_formal_rem_proc() {
    MNST_ref p(MTR_new_proc());
    MNST_ref self(MTR_new_cat_var(0, 0));
    MMMTheader* args = MTR_new_cat_expr_array(ID_args, 0, nullptr);
    *MMMgetPtrAdr(p.get(), 0) = MMMcopy(MEVV_INTERPRETER);
    for (size_t i = 1; i < MTR_PROC_SONS; ++i) {
        MMMTheader* s = ZELV_CAT_NIL;
        if (i == 3) s = nullptr;
        *MMMgetPtrAdr(p.get(), i) = MMMcopy(s);
    }
    // The body: the procedure's own name applied to all its arguments.
    *MMMgetPtrAdr(p.get(), 3) = MTR_build_cat_expr(self.get(), 1, args);
    MMMreplace(MMMgetPtrAdr(p.get(), MEV_PROC_REMEMBER), nullptr);
    *MMMgetPtrAdr(p.get(), MEV_PROC_REMEMBER) = MTA_new_table();
    MTR_set_cat_flags(p.get(), kFormalRemFlags);
    MSG_sig(p.get());
    return p.release();
}

// ---------------------------------------------------------------------------
// Assignment and deletion
// ---------------------------------------------------------------------------
namespace {

void indexed_assign(MMMTheader* target, MMMTheader* value, int32_t sf) {
    MEST_path path;
    MNST_ref opened(MES_open_target(target, &path, sf, true));
    MES_store_target(opened.get(), &path, value, sf);
}

void assign_var(MMMTheader* var, MMMTheader* value) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MES_eval_assign);
    MMMTheader* old = MPE_var_replace(var, value, nullptr);
    if (!old) MEV_set_error(kErrBadVar, fn);
    MMMfree(old);
}

// target := value for a target that is not a list: an identifier, an
// indexed place or a variable; anything else is no left-hand side.
void assign_place(MMMTheader* target, MMMTheader* value, int32_t sf) {
    switch (MTR_category(target)) {
    case DOM_IDENT:
        MMMfree(MID_replace_ident_val(target, value, sf, MFRV_CURRENT_FRAME, false));
        break;
    case DOM_EXPR:
        indexed_assign(target, value, sf);
        break;
    case DOM_VAR:
        assign_var(target, value);
        break;
    default:
        mes_fail(kErrLeftHandSide, sf);
    }
}

// [t1, ..., tn] := [v1, ..., vn]; returns the value list (new reference).
MMMTheader* assign_list(MMMTheader* target, MMMTheader* value, int32_t sf) {
    const size_t n = MMMcounter(target);
    if (MTR_category(value) != DOM_LIST || MMMcounter(value) != n) mes_fail(kErrLeftHandSide, sf);
    MNST_ref values(MMMcopy(value));
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* ti = MTR_son(target, i);
        MNST_ref vi(MES_name_proc(ti, MTR_son(values.get(), i), false));
        if (vi.get() != MTR_son(values.get(), i)) {
            MMMchange(values.addr());
            MMMreplace(MMMgetPtrAdr(values.get(), i), vi.get());
        }
        assign_place(ti, vi.get(), sf);
    }
    MSG_sig(values.get());
    return values.release();
}

}  // namespace

MMMTheader* MES_assign_intern(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*,
                              int32_t system_flags) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MES_eval_assign);
    const int32_t sf = system_flags;
    MMMTheader* as_is = nullptr;
    if (MES_stmt_prologue(call, flags, &as_is) == MES_PROLOGUE_DONE) return as_is;
    MNST_ref c(MMMcopy(call));
    if (flags & MEV_FLAG_FLAT_ONLY) {
        MMMchange(c.addr());
        MGS_flat(c.addr(), MGS_FLAT_EXPRSEQ);
    }
    if (MMMcounter(c.get()) != 3) MEV_set_error(kErrArgCount, fn);
    MMMTheader* target = MTR_son(c.get(), 1);
    MNST_ref value;
    if (flags & (MEV_FLAG_FLAT_ONLY | MEV_FLAG_AS_IS)) value.reset(MMMcopy(MTR_son(c.get(), 2)));
    else
        value.reset(MEV_eval_quick(MTR_son(c.get(), 2),
                                   context == MEV_CTX_STMT ? MEV_CTX_OPERATOR : context, flags));
    if (MTR_category(target) == DOM_IDENT) {
        assign_ident_value(target, value, sf);
        return MES_stmt_result(value.get(), MEV_COL_NONE, context);
    }
    if (!value.get()) value.reset(MMMcopy(ZELV_CAT_NULL));
    // Only a procedure (alone or in a function environment) gets a name.
    const int16_t vc = MTR_category(value.get());
    if (vc == DOM_PROC || vc == DOM_FUNC_ENV) value.reset(MES_name_proc(target, value.get(), true));

    if (MTR_category(target) == DOM_LIST) value.reset(assign_list(target, value.get(), sf));
    else assign_place(target, value.get(), sf);
    MES_record_last(value.get());
    ++MEVV_ASSIGNED;
    return MES_stmt_result(value.get(), MEV_COL_NONE, context);
}

MMMTheader* MES_delete_intern(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                              int32_t system_flags) {
    const size_t n = MMMcounter(call);
    if (n < 2) MEV_set_error(kErrArgCount, "delete");
    const int32_t sf = system_flags | MES_DELETE;
    if (n == 2) {
        MNST_ref one(MTR_new_cat_expr(MTR_son(call, 0), 2, MTR_son(call, 1), ZELV_CAT_NIL));
        MMMfree(MES_assign_intern(one.get(), context, flags, fenv, sf));
    } else {
        for (size_t i = 1; i < n; ++i) {
            MNST_ref one(MTR_new_cat_expr(ID__assign, 2, MTR_son(call, i), ZELV_CAT_NIL));
            MMMfree(MES_assign_intern(one.get(), context, flags, fenv, sf));
        }
    }
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MES_eval_assign(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return MES_assign_intern(call, context, flags, fenv, 0);
}

MMMTheader* MES_eval_sysassign(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return MES_assign_intern(call, context, flags, fenv, MES_SYSTEM_WRITE);
}

MMMTheader* MES_eval_delete(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return MES_delete_intern(call, context, flags, fenv, 0);
}

MMMTheader* MES_eval_sysdelete(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    return MES_delete_intern(call, context, flags, fenv, MES_SYSTEM_WRITE);
}

// ---------------------------------------------------------------------------
// save and share
// ---------------------------------------------------------------------------
MMMTheader* MES_eval_save(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    MMMTheader* args = nullptr;
    // The identifiers as written: evaluated, an identifier with a value
    // would stand for that value and could not be saved.
    if (MEV_header_func(call, 0, context, flags | MEV_FLAG_AS_IS, fenv, MEV_FLATTEN_NORMAL,
                        MEV_CTX_ARG, &args, 43, 0, 0, 0, 0) == MEV_HEADER_DONE)
        return args;
    MNST_ref hold(args);
    if (!MEVV_ACT_ENV) MEV_set_error(kErrInteractive, "save");
    const size_t n = MMMcounter(args);
    for (size_t i = 1; i < n; ++i)
        if (!MNS_is_ident(MTR_son(args, i))) MEV_set_error(kErrIllegalArg, "save");
    if (n > 1) MPE_save_idents(MEVV_ACT_ENV, MMMgetPtrAdr(args, 1), n - 1);
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MES_eval_share(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MES_eval_share);
    MEVT_call hold(call, context, flags, fenv, MEVT_frame().of_kind(43));
    if (hold.answered()) return hold.release();
    MMMTheader* args = hold.get();
    if (MMMcounter(args) != 1) MEV_set_error(kErrArgCount, fn);
    MEEV_execute_share_all = true;
    return MMMcopy(ZELV_CAT_NULL);
}

bool MES_take_share_request() {
    const bool asked = MEEV_execute_share_all;
    MEEV_execute_share_all = false;
    return asked;
}
