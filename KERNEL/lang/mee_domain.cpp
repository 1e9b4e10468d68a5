// Domains, slots and overloading.
#include "lang/mee_domain.h"

#include <string>

#include "arith/mca_pari.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "lang/mev_assign.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_index.h"
#include "lang/mfr_frame.h"
#include "lang/mdm_interface.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {

// Gives a borrowed pointer: no reference is added, so a caller that keeps or returns the son
// copies it first.
MMMTheader* mee_son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

bool mee_is_domain(MMMTheader* x) { return MTR_is_cat(x, DOM_DOMAIN) && MMMcounter(x) >= 1; }

// The body of a domain, null when it has none.
MMMTheader* mee_body(MMMTheader* domain) {
    // The checks go from the outside in, so a domain cell without sons, an empty body slot or a
    // body too short for all cache entries gives null instead of a read past its end.
    if (!mee_is_domain(domain)) return nullptr;
    MMMTheader* b = mee_son(domain, 0);
    return b && MMMcounter(b) >= MEE_BODY_SONS ? b : nullptr;
}

// A new body of 17 sons: a slot table holding "key" -> key, and the key
// in cache entry 13.
MMMTheader* mee_new_body_into(MMMTheader* domain, MMMTheader* key) {
    // The domain cell itself stays, so other references to it see the new body. Son 0 of the body
    // takes over the reference to the new table, while the key is copied because the caller keeps
    // its own.
    MMMTheader** slot = MMMgetPtrAdr(domain, 0);
    MNST_ref fresh(MMMcalloc(MMM_DOMAIN, 0, MEE_BODY_SONS));
    MMMreplace(slot, fresh);  // MMMreplace adds the slot's own reference
    MMMTheader* body = *slot;
    MMMTheader* table = MTA_new_table();
    MTA_write_table(&table, MEVV_DOMAIN_ASS_KEY, 0, key, 0);
    *MMMgetPtrAdr(body, 0) = table;
    *MMMgetPtrAdr(body, MEE_QUICK_KEY) = MMMcopy(key);
    // The body is signed before the domain that contains it; both have changed.
    MSG_sig(body);
    MSG_sig(domain);
    return body;
}

// The body of *domain made private (the domain cell itself stays).
MMMTheader* mee_private_body(MMMTheader* domain) {
    // Works on the slot inside the domain cell, so the cell keeps its address while a shared body
    // is split off. A body pointer fetched before this call may be the old shared one; continue
    // with the returned one, which is borrowed, and sign it after writing.
    MMMTheader** b = MMMgetPtrAdr(domain, 0);
    MMMchange(b);
    return *b;
}

// On success *value is a reference the caller has to release or pass on. A domain without body or
// table counts as a miss, not as an error.
bool mee_table_read(MMMTheader* domain, MMMTheader* name, MMMTheader** value) {
    MMMTheader* body = mee_body(domain);
    if (!body || !mee_son(body, 0)) return false;
    return MTA_read_table(mee_son(body, 0), name, 0, value);
}

// Son 0 of a body is the slot table, so cache indices start at 1. The array holds addresses of
// identifier variables, hence the double dereference; an index without a name gives null.
MMMTheader* mee_quick_name(int32_t index) {
    if (index < 1 || index > 16 || !MEVV_DOMAIN_INDEXARRAY[index]) return nullptr;
    return *MEVV_DOMAIN_INDEXARRAY[index];
}

// Small and big integers share one domain, so the entry of CAT_BIG_INT in the domain array is not
// used.
int32_t mee_base_index(int32_t category) { return category == CAT_BIG_INT ? DOM_INT : category; }

MMMTheader* mee_slot_value(int32_t mode, MMMTheader* name, MMMTheader* domain) {
    // In quick mode name is not a name but an integer cell that holds the cache index.
    if (mode & MEE_MODE_QUICK) {
        if (!MTR_is_cat(name, DOM_INT)) MEV_set_error(kErrIllegalOperand, "");
        return MEE_domain_inquick(domain, ZELV_services.int_value(name));
    }
    // Without MEE_MODE_NAME, name may be a whole slot call. In slot(d, "x") son 0 is slot, son 1
    // is d and son 2 is "x", so son 2 is looked up; a cell with two sons or fewer is taken as the
    // name itself.
    MMMTheader* n =
        (mode & MEE_MODE_NAME) ? name : (MMMcounter(name) > 2 ? mee_son(name, 2) : name);
    return MEE_domain_in(domain, n);
}

// The depth and LEVEL rule of a slot read.
MMMTheader* mee_level_eval(MMMTheader* v, int32_t context, int32_t flags) {
    // Takes over the caller's reference to v and releases it on the way out unless it is handed
    // back as the result.
    MNST_ref value(v);
    // The new depth is checked before it is set, so an error raised here leaves MEVV_ACT_DEPTH as
    // it was.
    MEV_check_level(MEVV_ACT_DEPTH + 1);
    const int32_t saved = MEVV_ACT_DEPTH;
    struct Restore {
        int32_t d;
        ~Restore() { MEVV_ACT_DEPTH = d; }
    } restore{saved};
    MEVV_ACT_DEPTH = saved + 1;
    // With depth 2 and LEVEL 4 the new depth 3 is below LEVEL and the value is evaluated. With
    // LEVEL 3 it is not, and the value goes back as stored, except that a domain element still
    // passes through its domain's posteval slot, if there is one.
    if (MEVV_ACT_DEPTH < MEVV_LEVEL) return MEV_eval(value, context, flags);
    if (!MTR_is_cat(value, CAT_DOM_ELEMENT)) return value.release();
    MMMTheader* r = MEE_domain_ass_call1quick(0, MEE_QUICK_POSTEVAL, value, context, flags);
    return r ? r : value.release();
}

}  // namespace

// ----- base domains and the domain table -------------------------------------
MMMTheader* MEE_read_domain(int32_t category) {
    // Also covers calls made before the array exists; null then means that there is no domain.
    // Otherwise the caller receives a new reference.
    if (!MEEV_domain_array || category < 0 || category >= MTR_CAT_COUNT) return nullptr;
    MMMTheader* d = MEEV_domain_array[mee_base_index(category)];
    return d ? MMMcopy(d) : nullptr;
}

// The array gets its own reference and the caller keeps the one it passed. An unusable category is
// ignored silently.
void MEE_write_domain(int32_t category, MMMTheader* domain) {
    if (!MEEV_domain_array || category < 0 || category >= MTR_CAT_COUNT) return;
    MMMreplace(&MEEV_domain_array[mee_base_index(category)], domain);
}

// Keeps one registered domain per key: a second call with an equal key gives the same cell, not a
// copy. The result is a new reference in both cases, and created may be null when the caller does
// not care.
MMMTheader* MEE_get_domain(MMMTheader* key, bool* created) {
    MMMTheader* found = nullptr;
    if (MAM_in(MEVV_DOMAIN_ASS_MEM, key, &found)) {
        if (created) *created = false;
        return found;
    }
    MMMTheader* dom = MTR_new_cat_dom(MEE_BODY_SONS);
    mee_new_body_into(dom, key);
    MAM_insert(&MEVV_DOMAIN_ASS_MEM, key, dom);
    if (created) *created = true;
    return dom;
}

// Gives a new reference, or null for cells that are not of type MMM_CAT. A domain element carries
// its domain as son 0; other values get the base domain of their category.
MMMTheader* MEE_domain_of(MMMTheader* value) {
    if (!value || value->getType() != MMM_CAT) return nullptr;
    if (MTR_is_cat(value, CAT_DOM_ELEMENT))
        return MMMcounter(value) > 0 && mee_son(value, 0) ? MMMcopy(mee_son(value, 0)) : nullptr;
    return MEE_read_domain(MTR_cat(value));
}

// ----- cache -------------------------------------------------------------------
void MEE_domain_actualize_quickreference(MMMTheader* body, MMMTheader* name, MMMTheader* value) {
    // Writes into the body in place, so the caller must have made it private. A null value empties
    // the entry, which sends the next quick read back to the table. Names outside the quick ones
    // change nothing. The domain's signature is left to the caller.
    if (!body || MMMcounter(body) < MEE_BODY_SONS) return;
    for (int32_t i = 1; i <= 16; ++i) {
        MMMTheader* q = mee_quick_name(i);
        if (q && MCM_equal_intern(q, name)) {
            MMMreplace(MMMgetPtrAdr(body, static_cast<size_t>(i)), value);
            MSG_sig(body);
            return;
        }
    }
}

void MEE_domain_initialize_quickreference(MMMTheader* domain, bool release) {
    MMMTheader* body = mee_body(domain);
    if (!body) return;
    // Starts at 1 to spare the slot table in son 0. The cached key goes too and is read from the
    // table again when needed. With release false the old pointers are overwritten without giving
    // back a reference.
    for (size_t i = 1; i < MEE_BODY_SONS; ++i) {
        MMMTheader** s = MMMgetPtrAdr(body, i);
        if (release) MMMfree(*s);
        *s = nullptr;
    }
    MSG_sig(body);
    MSG_sig(domain);
}

// ----- reading -------------------------------------------------------------------
MMMTheader* MEE_domain_in(MMMTheader* domain, MMMTheader* name) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_slot);
    MMMTheader* v = nullptr;
    if (mee_table_read(domain, name, &v)) return v;
    MMMTheader* body = mee_body(domain);
    if (!body) return MMMcopy(ZELV_CAT_FAILED);
    // Taken straight from the cache entry: looking up make_slot by its name through this function
    // would miss in the table and come back here without end.
    MMMTheader* m = mee_son(body, MEE_QUICK_MAKE_SLOT);
    if (!m || MTR_is_cat(m, DOM_FAIL)) return MMMcopy(ZELV_CAT_FAILED);

    // The evaluation below runs library code that may drop other references to the domain, so one
    // is held until the end.
    MNST_ref keep(MMMcopy(domain));
    MNST_ref call(MTR_new_cat_expr(m, 2, domain, name));
    MNST_ref result(MEV_eval(call, MEV_CTX_ARG, MEV_FLAG_AS_IS));
    MMMTheader* d = keep.get();
    MMMTheader* value = result ? result.get() : ZELV_CAT_NIL;
    // The domain cell keeps its identity; only the body may be copied.
    if (!MEE_domain_insert(&d, name, value, MEE_INSERT_DELETE_NIL)) MEV_set_error(kErrBadKey, fn);
    // MEE_domain_insert stores a changed copy of a procedure, one that knows its domain. The raw
    // result lacks that link, so the stored copy is read back and returned.
    if (!MTR_is_cat(value, DOM_PROC)) return MMMcopy(value);
    MMMTheader* stored = nullptr;
    if (mee_table_read(domain, name, &stored)) return stored;
    return MMMcopy(ZELV_CAT_FAILED);
}

// Tries the cache entry, then the table, then make_slot. A cached FAIL is a remembered miss and is
// returned like any other value, without a search. An index outside the body gives FAIL.
MMMTheader* MEE_domain_inquick(MMMTheader* domain, int32_t index) {
    MMMTheader* body = mee_body(domain);
    if (!body || index < 1 || static_cast<size_t>(index) >= MMMcounter(body))
        return MMMcopy(ZELV_CAT_FAILED);
    MMMTheader* cached = mee_son(body, static_cast<size_t>(index));
    if (cached) return MMMcopy(cached);
    MMMTheader* name = mee_quick_name(index);
    if (!name) return MMMcopy(ZELV_CAT_FAILED);
    MMMTheader* v = nullptr;
    if (mee_table_read(domain, name, &v)) {
        // The value is copied into the cache entry so that the next read of this index ends at the
        // first test. v itself goes to the caller.
        MEE_domain_actualize_quickreference(mee_private_body(domain), name, v);
        return v;
    }
    // While a recursion error is pending make_slot is not called, and the miss is not cached
    // either, so a later read tries again.
    if (MEVV_ERROR == kErrRecursive) return MMMcopy(ZELV_CAT_FAILED);
    MMMTheader* m = mee_son(body, MEE_QUICK_MAKE_SLOT);
    if (m && !MTR_is_cat(m, DOM_FAIL)) return MEE_domain_in(domain, name);
    body = mee_private_body(domain);
    // Remembers the miss. A later MEE_domain_insert under this name overwrites the entry, so a
    // slot defined afterwards is still found.
    MMMreplace(MMMgetPtrAdr(body, static_cast<size_t>(index)), ZELV_CAT_FAILED);
    MSG_sig(body);
    return MMMcopy(ZELV_CAT_FAILED);
}

// ----- writing -------------------------------------------------------------------
bool MEE_domain_insert(MMMTheader** domain, MMMTheader* name, MMMTheader* value, int32_t flags) {
    // Returns false without changing anything when there is no usable domain, when the key slot
    // would be deleted, or when the new key is already registered; callers turn this into an
    // error. The domain cell is changed in place, so *domain keeps its value.
    MMMTheader* dom = *domain;
    if (!mee_is_domain(dom)) return false;
    if (!mee_body(dom)) return false;
    const bool isNil = MTR_is_cat(value, DOM_NIL);
    bool keyChange = false;
    MNST_ref oldKey;
    // The key slot is tied to the registration. If a domain registered under "A" gets the key "B",
    // a registered "B" refuses the write; otherwise "A" is taken out below and "B" is registered
    // after the body is written. Writing an equal key again succeeds without any change.
    if (MCM_equal_intern(name, MEVV_DOMAIN_ASS_KEY)) {
        if (isNil) return false;
        MMMTheader* cur = nullptr;
        mee_table_read(dom, MEVV_DOMAIN_ASS_KEY, &cur);
        oldKey.reset(cur);
        if (cur && MCM_equal_intern(cur, value)) return true;
        MMMTheader* other = nullptr;
        if (MAM_in(MEVV_DOMAIN_ASS_MEM, value, &other)) {
            MMMfree(other);
            return false;
        }
        keyChange = true;
    }
    MNST_ref stored(MMMcopy(value));
    // A procedure gets the domain as its son 12. This is done on a private copy, so the caller's
    // procedure stays as it was; the size test makes sure that son 12 exists.
    if (MTR_is_cat(value, DOM_PROC) && MMMcounter(value) > 12) {
        MMMTheader** p = stored.addr();
        MMMchange(p);
        MMMreplace(MMMgetPtrAdr(*p, 12), dom);
        MSG_sig(*p);
    }
    if (keyChange && oldKey) {
        MMMTheader* registered = nullptr;
        if (MAM_in(MEVV_DOMAIN_ASS_MEM, oldKey, &registered)) {
            // Compares cells, not keys: the old entry is deleted only if it leads to this very
            // domain, since another domain may be registered under the same key.
            if (registered == dom) MAM_delete(&MEVV_DOMAIN_ASS_MEM, oldKey);
            MMMfree(registered);
        }
    }
    MMMTheader* body = mee_private_body(dom);
    MTA_write_table(MMMgetPtrAdr(body, 0), name, 0, stored, flags & MEE_INSERT_DELETE_NIL);
    // After a deletion the cache entry becomes null, not nil. A cached nil would be returned as a
    // value, while null makes the next quick read search again. Without MEE_INSERT_DELETE_NIL a
    // nil is stored and cached like any other value.
    const bool removed = isNil && (flags & MEE_INSERT_DELETE_NIL);
    MEE_domain_actualize_quickreference(body, name, removed ? nullptr : stored.get());
    // The cache update signs the body only when name is a quick one, so it is signed here for the
    // table write as well.
    MSG_sig(body);
    MSG_sig(dom);
    if (keyChange) MAM_insert(&MEVV_DOMAIN_ASS_MEM, value, dom);
    return true;
}

MMMTheader* MEE_domain_slot(MMMTheader* domain, MMMTheader* name, MMMTheader* value,
                            int32_t context, int32_t flags) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_slot);
    // A null value means read; a nil value is a write that deletes the slot. A write returns the
    // domain itself as a new reference, and the level rule applies to reads only.
    if (value) {
        MMMTheader* d = domain;
        if (!MEE_domain_insert(&d, name, value, MEE_INSERT_DELETE_NIL))
            MEV_set_error(kErrBadKey, fn);
        return MMMcopy(domain);
    }
    return mee_level_eval(MEE_domain_in(domain, name), context, flags);
}

MMMTheader* MEE_func_env_slot(MMMTheader* fenv, MMMTheader* name, MMMTheader* value,
                              int32_t context, int32_t flags, int32_t insertFlags) {
    if (value) {
        MNST_ref v(MMMcopy(value));
        // A procedure whose son 5 is still nil gets the call slot(fenv, name) there. The change is
        // made on a private copy, and a procedure with something in that place is left alone.
        if (MTR_is_cat(value, DOM_PROC) && MMMcounter(value) > 5 &&
            MTR_is_cat(mee_son(value, 5), DOM_NIL)) {
            MMMchange(v.addr());
            MNST_ref at(MTR_new_cat_expr(ID_slot, 2, fenv, name));
            MMMreplace(MMMgetPtrAdr(v, 5), at);
            MSG_sig(v);
        }
        // The insert works through the address of f, so the result is whatever f points to
        // afterwards. Callers must go on with the returned environment and not assume that it is
        // the cell they passed.
        MMMTheader* f = MMMcopy(fenv);
        MEV_func_env_insert(&f, name, v, insertFlags);
        return f;
    }
    // The reference from MEV_func_env_in is borrowed, while mee_level_eval releases what it is
    // given; hence the copy.
    MMMTheader* v = MEV_func_env_in(fenv, name);
    if (!v) return MMMcopy(ZELV_CAT_FAILED);
    return mee_level_eval(MMMcopy(v), context, flags);
}

// ----- overloading ---------------------------------------------------------------
MMMTheader* MEE_domain_ass_call1(int32_t mode, MMMTheader* name, MMMTheader* x, int32_t context,
                                 int32_t flags) {
    MNST_ref dom(MEE_domain_of(x));
    // Null says that nothing overloads the operation, so the caller carries on with its own rule.
    // A slot that returns FAIL when called is a result and is passed on.
    if (!dom) return nullptr;
    MNST_ref slot(mee_slot_value(mode, name, dom));
    if (MTR_is_cat(slot, DOM_FAIL)) return nullptr;
    MNST_ref call(MTR_new_cat_expr(slot.get(), 1, x));
    return MEV_eval(call, context, flags | MEV_FLAG_AS_IS);
}

MMMTheader* MEE_domain_ass_call1quick(int32_t, int32_t index, MMMTheader* x, int32_t context,
                                      int32_t flags) {
    // Before MEE_init and after MEE_exit no value is overloaded. The mode parameter is accepted
    // but not used.
    if (!MEE_up()) return nullptr;
    MNST_ref dom(MEE_domain_of(x));
    if (!dom) return nullptr;
    MNST_ref slot(MEE_domain_inquick(dom, index));
    if (MTR_is_cat(slot, DOM_FAIL)) return nullptr;
    MNST_ref call(MTR_new_cat_expr(slot.get(), 1, x));
    return MEV_eval(call, context, flags | MEV_FLAG_AS_IS);
}

namespace {

// Scans the operands from position from to position to, both included, and calls the first slot
// found with the operands first to last. The two ranges are independent: a caller can dispatch on
// one operand and pass them all. Null means that no operand had a slot.
MMMTheader* mee_callm(int32_t mode, MMMTheader* name, int32_t index, MMMTheader* call,
                      int32_t context, int32_t flags, int32_t first, int32_t last, int32_t from,
                      int32_t to, int32_t* kinds) {
    int32_t seen = 0;
    const int32_t n = static_cast<int32_t>(MMMcounter(call));
    // A from larger than to scans backwards, which decides whose slot wins when several operands
    // have one.
    const int32_t step = to >= from ? 1 : -1;
    MMMTheader* result = nullptr;
    for (int32_t i = from;; i += step) {
        // Positions outside the call are passed over without an error.
        if (i >= 0 && i < n) {
            MMMTheader* x = mee_son(call, static_cast<size_t>(i));
            const bool elem = MTR_is_cat(x, CAT_DOM_ELEMENT);
            // Bit 1 stands for a domain element, bit 2 for any other value, and skipped operands
            // count as well. The scan stops at the first slot, so kinds covers only the positions
            // visited: for a number followed by an element a full scan gives 3, but a backward
            // scan that finds the element's slot gives 1.
            seen |= elem ? 1 : 2;
            const bool skip =
                elem ? (mode & MEE_MODE_SKIP_ELEM) != 0 : (mode & MEE_MODE_SKIP_BASE) != 0;
            MNST_ref dom(skip ? nullptr : MEE_domain_of(x));
            if (dom) {
                MNST_ref slot(index > 0 ? MEE_domain_inquick(dom, index)
                                        : mee_slot_value(mode, name, dom));
                if (!MTR_is_cat(slot, DOM_FAIL)) {
                    if (first < 0) first = 0;
                    if (last >= n) last = n - 1;
                    // With n = 3, first = 1 and last = 5, last is cut to 2 and two operands are
                    // passed. An empty range calls the slot without operands.
                    const size_t k = last >= first ? static_cast<size_t>(last - first + 1) : 0;
                    MNST_ref c(MTR_new_cat_expr_array(
                        slot.get(), k, MMMgetPtrAdr(call, static_cast<size_t>(first))));
                    if (kinds) *kinds = seen;
                    result = MEV_eval(c, context, flags | MEV_FLAG_AS_IS);
                    return result;
                }
            }
        }
        if (i == to) break;
    }
    if (kinds) *kinds = seen;
    return nullptr;
}

}  // namespace

MMMTheader* MEE_domain_ass_callm(int32_t mode, MMMTheader* name, MMMTheader* call, int32_t context,
                                 int32_t flags, int32_t first, int32_t last, int32_t from,
                                 int32_t to, int32_t* kinds) {
    // Before start-up made the domains: nothing has a slot, the scan still
    // tells the kinds.
    if (!MEE_up()) mode |= MEE_MODE_SKIP_ELEM | MEE_MODE_SKIP_BASE;
    // Index 0 makes the worker look the slot up by mode and name instead of through the cache.
    return mee_callm(mode, name, 0, call, context, flags, first, last, from, to, kinds);
}

MMMTheader* MEE_domain_ass_callmquick(int32_t mode, int32_t index, MMMTheader* call,
                                      int32_t context, int32_t flags, int32_t first, int32_t last,
                                      int32_t from, int32_t to, int32_t* kinds) {
    // Before start-up made the domains: nothing has a slot, the scan still
    // tells the kinds.
    if (!MEE_up())
        return mee_callm(mode | MEE_MODE_SKIP_ELEM | MEE_MODE_SKIP_BASE, nullptr, index, call,
                         context, flags, first, last, from, to, kinds);
    // Checked only once the domains are up; on the path above all operands are skipped and the
    // index is never used.
    if (index < 1 || index > 16) MEV_set_error(kErrIllegalOperand, "");
    return mee_callm(mode, nullptr, index, call, context, flags, first, last, from, to, kinds);
}

MMMTheader* MEE_func_env_ass_callm(MMMTheader* name, MMMTheader* fenv, MMMTheader* call,
                                   int32_t context, int32_t flags, int32_t first, int32_t last) {
    MMMTheader* slot = MEV_func_env_in(fenv, name);
    // Null means that the function environment has no such slot. The slot is borrowed.
    if (!slot) return nullptr;
    const int32_t n = static_cast<int32_t>(MMMcounter(call));
    if (first < 0) first = 0;
    if (last >= n) last = n - 1;
    const size_t k = last >= first ? static_cast<size_t>(last - first + 1) : 0;
    MNST_ref c(MTR_new_cat_expr_empty(slot, k));
    // Son 0 is the slot, so operand i goes to son i + 1. The flags go on without MEV_FLAG_AS_IS,
    // unlike in mee_callm; instead the operands are wrapped in hold so that evaluating the call
    // does not evaluate them again.
    for (size_t i = 0; i < k; ++i)
        *MMMgetPtrAdr(c, i + 1) =
            MTR_new_cat_expr(ID_hold, 1, mee_son(call, static_cast<size_t>(first) + i));
    // The sons were filled in after the cell was made, so the signature can only be computed now.
    MSG_sig(c);
    return MEV_eval(c, context, flags);
}

// ----- built-ins -----------------------------------------------------------------
MMMTheader* MEE_eval_slot(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_slot);
    MEVT_call args(call, context, flags, function, MEVT_frame().flattened(MEV_FLATTEN_KEEP_FIRST));
    if (args.answered()) return args.release();
    const size_t n = MMMcounter(args);
    // The count includes the operator: 3 is a read slot(x, n), 4 a write slot(x, n, v).
    if (n != 3 && n != 4) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = mee_son(args, 1);
    MMMTheader* name = mee_son(args, 2);
    MMMTheader* value = n == 4 ? mee_son(args, 3) : nullptr;
    // Handled before the type of x matters, so it works for all values. The domain of a value
    // cannot be changed: a write succeeds only with the domain that x already has and returns x.
    if (MCM_equal_intern(name, MEVV_DOMAIN_ASS_DOM)) {
        MNST_ref dom(MEE_domain_of(x));
        if (!value) return dom ? dom.release() : MMMcopy(ZELV_CAT_FAILED);
        if (!dom || !MCM_equal_intern(dom, value)) MEV_set_error(kErrIllegalArg, fn);
        return MMMcopy(x);
    }
    if (MTR_is_cat(x, DOM_FRAME)) {
        if (value) return MMMcopy(MFR_frame_slot(x, name, value, 0, context, flags));
        MMMTheader* r = MFR_frame_slot(x, name, nullptr, 0, context, flags);
        // With no answer from the frame the call is returned as it stands.
        return r ? r : MMMcopy(call);
    }
    if (MTR_is_cat(x, DOM_DOMAIN)) return MEE_domain_slot(x, name, value, context, flags);
    if (MTR_is_cat(x, DOM_FUNC_ENV))
        return MEE_func_env_slot(x, name, value, context, flags, MTA_DELETE_NIL);
    int32_t kinds = 0;
    // Only x, at position 1, is searched for a slot, but the slot receives the name and the new
    // value too. Mode 0 skips nothing, so base domains may overload this as well.
    MMMTheader* r = MEE_domain_ass_callmquick(0, MEE_QUICK_SLOT, args, MEV_CTX_ARG, flags, 1,
                                              static_cast<int32_t>(n) - 1, 1, 1, &kinds);
    if (r) return r;
    if (MTR_is_cat(name, DOM_STRING)) {
        // The message carries the call as written.
        MNST_ref text(MIO_expr2text(call));
        std::string t =
            text ? std::string(MTR_get_string(text), static_cast<size_t>(MTR_string_length(text)))
                 : std::string();
        MEV_set_error(kErrUnknownSlotName, fn, t.c_str());
    }
    MEV_set_error(kErrUnknownSlot, fn);
}

MMMTheader* MEE_eval_new_domain(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_new_domain);
    MEVT_call args(call, context, flags, function, MEVT_frame().overloading(2, -1));
    if (args.answered()) return args.release();
    const size_t n = MMMcounter(args);
    if (n != 2 && n != 3) MEV_set_error(kErrArgCount, fn);
    MMMTheader* key = mee_son(args, 1);
    bool created = false;
    // With a key alone, an existing domain is returned and an unknown key makes a new one.
    if (n == 2) return MEE_get_domain(key, &created);
    MMMTheader* x = mee_son(args, 2);
    MMMTheader* probe = nullptr;
    if (MTR_is_cat(x, DOM_DOMAIN)) {
        MMMTheader* cur = nullptr;
        // Asking for a copy under the key the domain already has gives the domain itself. This
        // comes before the test for a taken key, which would otherwise raise an error for a
        // registered domain.
        if (mee_table_read(x, MEVV_DOMAIN_ASS_KEY, &cur)) {
            MNST_ref k(cur);
            if (MCM_equal_intern(cur, key)) return MMMcopy(x);
        }
        if (MAM_in(MEVV_DOMAIN_ASS_MEM, key, &probe)) {
            // The look-up returned a reference, which has to go before the error leaves the
            // function.
            MMMfree(probe);
            MEV_set_error(kErrKeyExists, fn);
        }
        MNST_ref copy(MTR_new_cat_dom(MEE_BODY_SONS));
        MMMTheader* src = mee_body(x);
        if (src) {
            // The copy first shares the body of x; mee_private_body then splits it, so the writes
            // below do not reach x. The key is changed both in the table and in its cache entry,
            // as quick reads would otherwise still give the old key.
            MMMreplace(MMMgetPtrAdr(copy, 0), src);
            MMMTheader* body = mee_private_body(copy);
            MTA_write_table(MMMgetPtrAdr(body, 0), MEVV_DOMAIN_ASS_KEY, 0, key, 0);
            MMMreplace(MMMgetPtrAdr(body, MEE_QUICK_KEY), key);
            MSG_sig(body);
            MSG_sig(copy);
        } else {
            mee_new_body_into(copy, key);
        }
        MAM_insert(&MEVV_DOMAIN_ASS_MEM, key, copy);
        return copy.release();
    }
    if (MTR_is_cat(x, DOM_TABLE)) {
        if (MAM_in(MEVV_DOMAIN_ASS_MEM, key, &probe)) {
            MMMfree(probe);
            MEV_set_error(kErrKeyExists, fn);
        }
        // The key entry is written through a separate reference, and a key that the table already
        // contains is overwritten by the one given.
        MNST_ref table(MMMcopy(x));
        MTA_write_table(table.addr(), MEVV_DOMAIN_ASS_KEY, 0, key, 0);
        // The key was just found to be free, so this creates and registers a domain whose table is
        // then replaced by the given one.
        MNST_ref dom(MEE_get_domain(key, &created));
        MMMTheader* body = mee_private_body(dom);
        MMMreplace(MMMgetPtrAdr(body, 0), table);
        MMMTheader* entries = *MMMgetPtrAdr(mee_son(body, 0), 0);
        MMMTheader* list = MAM_content(entries);
        // The new table bypassed MEE_domain_insert, so the cache is filled here. In each list cell
        // son 0 is the name, son 1 the value and son 2 the next cell; names that are not quick are
        // ignored.
        for (MMMTheader* e = list; e; e = mee_son(e, 2))
            MEE_domain_actualize_quickreference(body, mee_son(e, 0), mee_son(e, 1));
        MAM_free_ext_list(list);
        MSG_sig(body);
        MSG_sig(dom);
        return dom.release();
    }
    MEV_set_error(kErrIllegalOperand, fn);
}

MMMTheader* MEE_eval_new_extelement(MMMTheader* call, int32_t context, int32_t flags,
                                    MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_new_extelement);
    MEVT_call args(call, context, flags, function, MEVT_frame().of_kind(50));
    if (args.answered()) return args.release();
    const size_t n = MMMcounter(args);
    if (n < 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* d = mee_son(args, 1);
    if (!MTR_is_cat(d, DOM_DOMAIN)) MEV_set_error(kErrIllegalOperand, fn);
    // A domain can build its elements itself through this slot, which then receives the domain
    // followed by all the other operands.
    MNST_ref slot(MEE_domain_in(d, MEVV_DOMAIN_ASS_NEW_EXTELEMENT));
    if (!MTR_is_cat(slot, DOM_FAIL)) {
        MNST_ref c(MTR_new_cat_expr_array(slot.get(), n - 1, MMMgetPtrAdr(args, 1)));
        return MEV_eval(c, MEV_CTX_ARG, MEV_FLAG_AS_IS);
    }
    // The domain becomes son 0, where MEE_domain_of looks for it. For a domain D and the operands
    // 1 and 2, n is 4 and the element has the three sons D, 1, 2.
    MMMTheader* e = MTR_new_cat_ext(n - 1);
    for (size_t i = 1; i < n; ++i) *MMMgetPtrAdr(e, i - 1) = MMMcopy(mee_son(args, i));
    MSG_sig(e);
    return e;
}

MMMTheader* MEE_eval_func_env(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_func_env);
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().of_kind(57).checked_in(MEV_CTX_OPERATOR));
    if (args.answered()) return args.release();
    const size_t n = MMMcounter(args);
    if (n < 2 || n > 4) MEV_set_error(kErrArgCount, fn);
    // An existing function environment is returned at once; further operands are neither checked
    // nor used.
    if (MTR_is_cat(mee_son(args, 1), DOM_FUNC_ENV)) return MMMcopy(mee_son(args, 1));
    if (n == 4 && !MTR_is_cat(mee_son(args, 3), DOM_NIL) &&
        !MTR_is_cat(mee_son(args, 3), DOM_TABLE))
        MEV_set_error(kErrIllegalOperand, fn);
    MMMTheader* f = MTR_new_cat_func_env();
    // Missing operands are filled with nil: one operand f gives the sons f, nil, nil.
    for (size_t i = 0; i < 3; ++i)
        *MMMgetPtrAdr(f, i) = MMMcopy(i + 1 < n ? mee_son(args, i + 1) : ZELV_CAT_NIL);
    MSG_sig(f);
    return f;
}

MMMTheader* MEE_eval_built_in(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_built_in);
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().of_kind(61).overloading(1, 2).checked_in(MEV_CTX_OPERATOR));
    if (args.answered()) return args.release();
    const size_t n = MMMcounter(args);
    if (n < 5) MEV_set_error(kErrArgCount, fn);
    MMMTheader* number = mee_son(args, 1);
    MMMTheader* second = mee_son(args, 2);
    MMMTheader* third = mee_son(args, 3);
    MMMTheader* fourth = mee_son(args, 4);
    if (!MTR_is_cat(number, DOM_INT)) MEV_set_error(kErrIllegalArg, fn);
    // The fourth operand decides between two forms: nil or a table selects the first, a string the
    // second. The forms allow different types for the second and third operands.
    const bool firstForm = MTR_is_cat(fourth, DOM_NIL) || MTR_is_cat(fourth, DOM_TABLE);
    if (!firstForm && !MTR_is_cat(fourth, DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
    if (firstForm) {
        if (!MTR_is_cat(second, DOM_INT) && !MTR_is_cat(second, DOM_STRING) &&
            !MTR_is_cat(second, DOM_NIL))
            MEV_set_error(kErrIllegalArg, fn);
        if (!MTR_is_cat(third, DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
    } else {
        if (!MTR_is_cat(second, DOM_INT)) MEV_set_error(kErrIllegalArg, fn);
        if (!MTR_is_cat(third, DOM_STRING) && !MTR_is_cat(third, DOM_NIL))
            MEV_set_error(kErrIllegalArg, fn);
    }
    MNST_ref code(MTR_find_code_for_number(number));
    // Only the first form turns an integer second operand into a code; in the second form the
    // integer itself is kept.
    MNST_ref op1(firstForm && MTR_is_cat(second, DOM_INT) ? MTR_find_code_for_number(second)
                                                          : MMMcopy(second));
    MMMTheader* exec = MTR_new_cat_exec(n - 1);
    MMMreplace(MMMgetPtrAdr(exec, 0), code);
    MMMreplace(MMMgetPtrAdr(exec, 1), op1);
    // Operand i goes to son i - 1. With four operands, sons 0 and 1 hold the converted first two,
    // and sons 2 and 3 the third and fourth unchanged.
    for (size_t i = 3; i < n; ++i) MMMreplace(MMMgetPtrAdr(exec, i - 1), mee_son(args, i));
    MSG_sig(exec);
    return exec;
}

MMMTheader* MEE_eval_context(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_context);
    // Without an active procedure environment there is no caller whose context could be used.
    if (!MEVV_ACT_ENV) MEV_set_error(kErrInteractive, fn);
    MEVT_call args(call, context, flags, function);
    if (args.answered()) return args.release();
    const size_t n = MMMcounter(args);
    if (n <= 1) return MMMcopy(ZELV_CAT_NULL);
    if (n > 2) MEV_set_error(kErrArgCount, fn);
    // Puts both levels and the environment back on every way out of the function, including after
    // the evaluation in the return statement.
    struct Restore {
        int32_t level, prev;
        MMMTheader* env;
        ~Restore() {
            MEVV_LEVEL = level;
            MEVV_PREV_LEVEL = prev;
            MEVV_ACT_ENV = env;
        }
    } restore{MEVV_LEVEL, MEVV_PREV_LEVEL, MEVV_ACT_ENV};
    // The operand was already treated by the prologue in the current procedure; from here on its
    // value is evaluated again with the caller's level and environment. A frame without a caller
    // entry gives a null environment.
    MEVV_LEVEL = MEVV_PREV_LEVEL;
    MEVV_ACT_ENV =
        MMMcounter(MEVV_ACT_ENV) > MPE_CALLER ? mee_son(MEVV_ACT_ENV, MPE_CALLER) : nullptr;
    return MEV_eval(mee_son(args, 1), MEV_CTX_ARG, 0);
}

// ----- collector trigger -----------------------------------------------------------
namespace {
// Memory figures that MEE_free_unused measures growth against.
size_t meeV_reserved_base = 0;
size_t meeV_used_base = 0;
bool meeV_up = false;
}  // namespace

bool MEE_up() { return meeV_up; }

void MEE_settle_memory() {
    // Makes the present memory use the new starting point, so that only growth from now on can
    // trigger a collection.
    meeV_reserved_base = MMMreserved_memory();
    meeV_used_base = MMMused_memory();
}

void MEE_free_unused() {
    MCA_shrink_stack();
    const size_t reserved = MMMreserved_memory();
    const size_t used = MMMused_memory();
    // Both limits must hold to skip the collection. The base for used memory moves at every call,
    // the one for reserved memory only when a collection runs. Used memory growing by 60000 per
    // call thus never triggers one by itself, while slow growth of reserved memory adds up until
    // it passes 500000.
    const bool quiet = reserved <= meeV_reserved_base + 500000 && used <= meeV_used_base + 100000;
    meeV_used_base = used;
    if (quiet) return;
    meeV_reserved_base = reserved;

    MNS_free_unused_idents();
    // The registration must not keep a domain alive. Its entries are moved to a plain list and the
    // table is dropped before marking, so a domain is marked only if something else reaches it.
    // Reference counts cannot decide this, as procedures in a slot table point back to their
    // domain.
    MMMTheader* list = MEVV_DOMAIN_ASS_MEM ? MAM_content(MEVV_DOMAIN_ASS_MEM) : nullptr;
    MMMfree(MEVV_DOMAIN_ASS_MEM);
    MEVV_DOMAIN_ASS_MEM = nullptr;
    MMMmark_globals();
    MEVV_DOMAIN_ASS_MEM = MAM_create(0);
    for (MMMTheader* e = list; e; e = mee_son(e, 2)) {
        MMMTheader** value = MMMgetPtrAdr(e, 1);
        if (!*value) continue;
        if ((*value)->isMarked()) {
            MAM_insert(&MEVV_DOMAIN_ASS_MEM, mee_son(e, 0), *value);
        } else {
            // The list cell gives up its pointer first; otherwise freeing the list would release
            // the domain a second time.
            MMMTheader* dead = *value;
            *value = nullptr;
            MMMfreeUnmarked(dead);
        }
    }
    MAM_free_ext_list(list);
    // The table was rebuilt after the globals were marked, so it has to be marked on its own
    // before the final sweep, which would otherwise take it for unused.
    MMMmark_tree(MEVV_DOMAIN_ASS_MEM, true);
    MMMfree_unused();
}

// ----- lifecycle -----------------------------------------------------------------
void MEE_init() {
    meeV_up = true;
    meeV_reserved_base = 0;
    meeV_used_base = 0;
    // Base domains of every named category.
    for (int c = 0; c < MTR_CAT_COUNT; ++c) {
        const char* name = MEVV_CAT_NAMES[c];
        // An entry that is already filled is kept. Small and big integers share one entry, so
        // whichever category comes first fills it and the other is passed over.
        if (!name || !*name || !MEEV_domain_array || MEEV_domain_array[mee_base_index(c)]) continue;
        MNST_ref key(MTR_new_cat_string(name));
        bool created = false;
        MNST_ref dom(MEE_get_domain(key, &created));
        // The array takes its own reference; the one held by dom ends with this loop step.
        MEE_write_domain(c, dom);
    }
}

// Gives every registered domain a new body with nothing but its key, then empties the
// registration. The domain cells survive for whoever still refers to them, and links from their
// procedures back to them are cut. Afterwards MEE_get_domain makes a new domain even for a key
// used before.
void MEE_reset() {
    if (!MEVV_DOMAIN_ASS_MEM) return;
    MMMTheader* list = MAM_content(MEVV_DOMAIN_ASS_MEM);
    // The list must be worked through before the registration is replaced, because the keys for
    // the new bodies come from it.
    for (MMMTheader* e = list; e; e = mee_son(e, 2)) {
        MMMTheader* dom = mee_son(e, 1);
        if (mee_is_domain(dom)) mee_new_body_into(dom, mee_son(e, 0));
    }
    MAM_free_ext_list(list);
    MNST_ref fresh(MAM_create(0));
    MMMreplace(&MEVV_DOMAIN_ASS_MEM, fresh);
}

void MEE_exit() {
    // Only switches overloading off; the domains and the registration stay as they are.
    meeV_up = false;
}
