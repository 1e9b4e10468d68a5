// Tables: the DOM_TABLE object, keys from index objects, and the built-in
// table.
#include "store/mta_table.h"

#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_names.h"

// Builds, reads and writes language tables and provides the built-in that creates them from its
// arguments. Reads and writes turn the index into a key with mta_key and pass it to the
// association table at son 0. A write first makes the table private, then changes the entries and
// signs the table again. The name holder at son 1 is handled apart from the entries, and its
// reference count tells whether its name can be trusted to mean one particular cell.
// MTA_eval_table_call sends equations and the entries of further tables through MTA_write_table.
const MTAT_builtin MTAV_builtins[] = {
    {MTR_builtin_name(MTR_CODE_MTA_eval_table_call),
     {MTR_code_fn(MTA_eval_table_call), MTR_CODE_MTA_eval_table_call}},
};
const size_t MTAV_builtin_count = sizeof MTAV_builtins / sizeof MTAV_builtins[0];

namespace {
// Legal-operand kind of a DOM_TABLE result.
constexpr int32_t kColumnTable = 30 + DOM_TABLE;

// The key that index gives for kind, new reference.
MMMTheader* mta_key(MMMTheader* index, int32_t kind) {
    size_t from;
    switch (kind) {
    case 1:
        from = 1;
        break;
    case 2:
        from = 2;
        break;
    case 3:
        from = 0;
        break;
    default:
        return MMMcopy(index);
    }
    const size_t n = MMMcounter(index);
    // The comparison keeps the unsigned subtraction from wrapping when there are fewer sons than
    // from. Kind 1 with three sons gives k = 2 and a sequence of sons 1 and 2; with two sons, son
    // 1 itself is the key.
    const size_t k = n > from ? n - from : 0;
    if (k == 0) return MMMcopy(ZELV_CAT_NULL);
    if (k == 1) return MMMcopy(*MMMgetPtrAdr(index, from));
    return MTR_new_cat_expr_array(ID__exprseq, k, MMMgetPtrAdr(index, from));
}

// The entries of a table: the association table at son 0.
MMMTheader** mta_entries(MMMTheader* table) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MTA_eval_table_call);
    if (!MTR_is_cat(table, DOM_TABLE) || MMMcounter(table) < 2) MEV_set_error(kErrInternal, fn);
    return MMMgetPtrAdr(table, 0);
}

// Writes the equation left = right of the built-in table.
void mta_write_equation(MNST_ref& table, MMMTheader* eq) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MTA_eval_table_call);
    if (!MTA_is_equation(eq)) MEV_set_error(kErrIllegalArg, fn);
    // Son 0 is the operator, sons 1 and 2 the two sides. Kind 0 takes the left side whole as the
    // key, and flags 0 means a NIL right side is stored, not treated as a deletion.
    MTA_write_table(table.addr(), *MMMgetPtrAdr(eq, 1), 0, *MMMgetPtrAdr(eq, 2), 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Name holders
// ---------------------------------------------------------------------------
MMMTheader* MTA_new_holder() {
    MMMTheader* h = MMMcalloc(MMM_HIDDEN_NAME, 0, 1);
    if (!h) MEV_set_error(kErrNoMemory, "");
    MSG_sig(h);
    return h;
}

namespace {
void mta_holder_forget(MMMTheader* h) {
    if (MMMcounter(h) < 1) return;
    MMMTheader** name = MMMgetPtrAdr(h, 0);
    // The slot is emptied before the name is released, so the holder never points at a name it has
    // already given up.
    MMMTheader* old = *name;
    *name = nullptr;
    MMMfree(old);
}
}  // namespace

void MTA_holder_set_name(MMMTheader* x, size_t i, MMMTheader* name) {
    MMMTheader** slot = MMMgetPtrAdr(x, i);
    MMMTheader* h = *slot;
    // A holder shared with copies of x would name them too: x gets its
    // own, and the copies keep none.
    if (!h || h->getType() != MMM_HIDDEN_NAME || MMMcounter(h) < 1 || h->getRef() > 1) {
        if (h && h->getType() == MMM_HIDDEN_NAME) mta_holder_forget(h);
        // The new holder is made before the old one is released, so the slot still refers to a
        // live cell if the allocation fails.
        h = MTA_new_holder();
        MMMfree(*slot);
        *slot = h;
    }
    // x needs no new signature: MSG_init gives the holder's type no function of its own, so a
    // holder signs as 0 whatever its name.
    MMMreplace(MMMgetPtrAdr(h, 0), name);
}

MMMTheader* MTA_private_named(MMMTheader** x, size_t i, bool forget) {
    MMMTheader* before = *x;
    MMMTheader* c = MMMchange(x);
    if (!c) MEV_set_error(kErrNoMemory, "");
    // An unchanged pointer means no copy was made, so the cell keeps its holder and name.
    if (c == before || i >= MMMcounter(c)) return c;
    MMMTheader** slot = MMMgetPtrAdr(c, i);
    MMMTheader* h = *slot;
    if (!h || h->getType() != MMM_HIDDEN_NAME || h->getRef() < 2) return c;
    *slot = MTA_new_holder();
    // The original stays with its other owners; after a write the name
    // may hold the copy instead. The next read through a name sets it.
    if (forget) mta_holder_forget(h);
    // Drops the reference the copy had. If the count goes from 2 to 1, MTA_holder_get_name can
    // answer for the original again, unless forget has cleared the name.
    MMMfree(h);
    return c;
}

MMMTheader* MTA_private_table(MMMTheader** table, bool forget) {
    return MTA_private_named(table, 1, forget);
}

bool MTA_holder_get_name(MMMTheader* x, size_t i, MMMTheader** name) {
    *name = nullptr;
    MMMTheader* h = i < MMMcounter(x) ? *MMMgetPtrAdr(x, i) : nullptr;
    if (!h || h->getType() != MMM_HIDDEN_NAME || MMMcounter(h) < 1) return false;
    // A holder that several cells share (one copied from the other) does
    // not tell which of them the name holds.
    if (h->getRef() > 1) return false;
    *name = MMMcopy(*MMMgetPtrAdr(h, 0));
    return *name != nullptr;
}

bool MTA_is_equation(MMMTheader* x) {
    return MTR_is_cat(x, DOM_EXPR) && MMMcounter(x) == 3 && MTR_is_expr(x, ID__equal);
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------
MMMTheader* MTA_new_table() {
    // Both sons stay in MNST_ref until the table cell exists; release() then hands their
    // references to its slots.
    MNST_ref entries(MAM_create(0));
    if (!entries) MEV_set_error(kErrNoMemory, "");
    MNST_ref holder(MTA_new_holder());
    MMMTheader* t = MTR_new_cat_cell(DOM_TABLE, 2);
    *MMMgetPtrAdr(t, 0) = entries.release();
    *MMMgetPtrAdr(t, 1) = holder.release();
    // Signing comes last because the category signature adds up the signatures of the sons.
    MSG_sig(t);
    return t;
}

void MTA_set_name(MMMTheader* table, MMMTheader* name) {
    mta_entries(table);
    MTA_holder_set_name(table, 1, name);
}

bool MTA_get_name(MMMTheader* table, MMMTheader** name) {
    mta_entries(table);
    return MTA_holder_get_name(table, 1, name);
}

bool MTA_read_table(MMMTheader* table, MMMTheader* index, int32_t kind, MMMTheader** value) {
    MMMTheader* entries = *mta_entries(table);
    MNST_ref key(mta_key(index, kind));
    return MAM_in(entries, key, value);
}

void MTA_write_table(MMMTheader** table, MMMTheader* index, int32_t kind, MMMTheader* value,
                     int32_t flags) {
    mta_entries(*table);
    MTA_private_table(table, true);
    MNST_ref key(mta_key(index, kind));
    // The slot is taken only now because MTA_private_table may have put a different cell in
    // *table; an address from before would lead into the shared original.
    MMMTheader** entries = MMMgetPtrAdr(*table, 0);
    if (!value || (MTR_is_cat(value, DOM_NIL) && (flags & MTA_DELETE_NIL)))
        MAM_delete(entries, key);
    else MAM_insert(entries, key, value);
    // The signature of the entries is part of the table's sum, so any insertion or deletion can
    // make the old value stale.
    MSG_sig(*table);
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
bool MTA_prologue(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function,
                  int32_t column, MNST_ref& args) {
    MMMTheader* result = nullptr;
    // No option, arguments flattened and evaluated as arguments of a call,
    // no overloading.
    const int16_t settled = ZELV_services.store_prologue(call, 0, context, flags, function, 2, 22,
                                                         &result, column, 0, 0, 0, 0);
    // args takes over the result in both cases, which lets a caller return args.release() directly
    // when the call is settled.
    args.reset(result);
    return settled != 0;
}

void MTA_register_codes(const MTAT_builtin* rows, size_t n) {
    // MTR_new_code returns an extra reference besides the one the code table keeps, so freeing it
    // leaves the registered cell alive.
    for (size_t i = 0; i < n; ++i)
        MMMfree(MTR_new_code(rows[i].code.function, rows[i].code.number));
}

MMMTheader* MTA_eval_table_call(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MTA_eval_table_call);
    MNST_ref args;
    if (MTA_prologue(call, context, flags, function, kColumnTable, args)) return args.release();
    const size_t n = MMMcounter(args);

    // Son 0 of args is not an argument, so reading starts at 1, or at 2 when the first argument
    // serves as the starting table.
    size_t first = 1;
    MNST_ref table;
    if (n > 1 && MTR_is_cat(*MMMgetPtrAdr(args, 1), DOM_TABLE)) {
        table.reset(MMMcopy(*MMMgetPtrAdr(args, 1)));
        // The reference just taken makes the argument shared, so this yields a separate copy to
        // write to. forget is false because the argument itself stays as it is and may keep its
        // name.
        MTA_private_table(table.addr(), false);
        first = 2;
    } else {
        table.reset(MTA_new_table());
    }

    // Arguments are applied from left to right, so for a repeated key the rightmost one is written
    // last.
    for (size_t i = first; i < n; ++i) {
        MMMTheader* arg = *MMMgetPtrAdr(args, i);
        if (!arg || arg->getType() != MMM_CAT) MEV_set_error(kErrIllegalArg, fn);
        switch (MTR_cat(arg)) {
        case DOM_SET: {
            // A set keeps its elements as the keys of an association table at son 0; without that
            // son there is nothing to add.
            MMMTheader* elems = MMMcounter(arg) ? *MMMgetPtrAdr(arg, 0) : nullptr;
            if (!elems) break;
            for (MAMT_iterator it(elems); !it.at_end(); it.next())
                mta_write_equation(table, it.key());
            break;
        }
        case DOM_LIST:
            for (size_t k = 0; k < MMMcounter(arg); ++k)
                mta_write_equation(table, *MMMgetPtrAdr(arg, k));
            break;
        case DOM_TABLE: {
            MMMTheader* entries = *mta_entries(arg);
            if (!entries) break;
            // The keys are already in final form, so kind 0 passes them on unchanged; a sequence
            // key from several indices stays one key.
            for (MAMT_iterator it(entries); !it.at_end(); it.next())
                MTA_write_table(table.addr(), it.key(), 0, it.value(), 0);
            break;
        }
        case DOM_EXPR:
            mta_write_equation(table, arg);
            break;
        default:
            MEV_set_error(kErrIllegalArg, fn);
        }
    }
    return table.release();
}
