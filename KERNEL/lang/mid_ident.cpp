// Identifiers and their values: the visible record, reading and writing
// with protection, properties, and the clean-up test of the store.
#include "lang/mid_ident.h"

#include <cstring>
#include <unordered_map>

#include "out/mio_out.h"
#include "lang/mev_eval.h"
#include "lang/mid_envvars.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "base/mbs_restore.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

MMMTheader* MIDV_env_list = nullptr;

namespace {

MMMTheader* mid_record(MMMTheader* ident) { return MNS_ident_record(ident); }

MMMTheader** mid_values_slot(MMMTheader* ident) {
    return MMMgetPtrAdr(mid_record(ident), MNS_REC_VALUES);
}

// The value record of ident for exactly frame (borrowed) or null.
MMMTheader* mid_lookup(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* rec = nullptr;
    if (!frame || !MAM_in(*mid_values_slot(ident), frame, &rec)) return nullptr;
    MMMfree(rec);  // the table keeps it
    return rec;
}

bool mid_is_property(const MMMTheader* record) {
    return (MNS_value_flags(record) & MNS_VALUE_PROPERTY) != 0;
}

// The record of ident for exactly frame from the look-up cache, or null when
// the cache cannot tell. Seen from a frame without parent, the cached record
// can only lie in that frame itself.
MMMTheader* mid_cached_own_record(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* rec = mid_record(ident);
    if (!frame || *MMMgetPtrAdr(rec, MNS_REC_CACHE_FRAME) != frame) return nullptr;
    MMMTheader* parent = MNS_frame_parent(frame);
    if (MTR_is_cat(parent, DOM_FRAME) && MNS_is_frame(parent)) return nullptr;
    return *MMMgetPtrAdr(rec, MNS_REC_CACHE_VALUE);
}

// Sets the look-up cache to (record, frame); both may be null.
void mid_set_cache(MMMTheader* ident, MMMTheader* record, MMMTheader* frame) {
    MMMTheader* rec = mid_record(ident);
    if (*MMMgetPtrAdr(rec, MNS_REC_CACHE_FRAME) == frame &&
        *MMMgetPtrAdr(rec, MNS_REC_CACHE_VALUE) == record)
        return;
    MMMreplace(MMMgetPtrAdr(rec, MNS_REC_CACHE_FRAME), frame);
    MMMreplace(MMMgetPtrAdr(rec, MNS_REC_CACHE_VALUE), record);
}

MMMTheader* mid_hook_code(MMMTheader* ident, size_t son) {
    MMMTheader* rec = mid_record(ident);
    if (MMMcounter(rec) <= son) return nullptr;
    MMMTheader* code = *MMMgetPtrAdr(rec, son);
    return code && code->getType() == MMM_CODE ? code : nullptr;
}

MMMTheader* mid_call_write_hook(MMMTheader* ident, MMMTheader* value) {
    MMMTheader* code = mid_hook_code(ident, MNS_REC_WRITE_HOOK);
    return reinterpret_cast<MIDT_write_hook>(MTR_code_function(code))(value);
}

MMMTheader* mid_call_read_hook(MMMTheader* ident, bool float_wanted) {
    MMMTheader* code = mid_hook_code(ident, MNS_REC_READ_HOOK);
    return reinterpret_cast<MIDT_read_hook>(MTR_code_function(code))(float_wanted);
}

// Passes the value visible from the current frame through the write hook
// again and stores the result, as a system write, in the frame where that
// value was found. Nothing happens when no frame holds a record.
void mid_reapply_write_hook(MMMTheader* ident) {
    MMMTheader* frame = nullptr;
    MMMTheader* rec = MID_get_value(ident, &frame);
    if (!rec) return;
    MNST_ref v(mid_is_property(rec) ? nullptr : MMMcopy(*MMMgetPtrAdr(rec, 0)));
    MNST_ref frameRef(MMMcopy(frame));
    MMMTheader* stored = mid_call_write_hook(ident, v.get() ? v.get() : ZELV_CAT_NIL);
    MMMfree(MID_replace_ident_val_intern(ident, stored, MID_SYSTEM_WRITE, frame));
}

void mid_print_protect_warning(MMMTheader* ident) {
    MIO_printf(MIOV_ot_warning, "\nWarning: protected variable %s overwritten\n",
               MNS_ident_text(ident));
}

// Runs the language-level protecterror(ident, "write").
void mid_call_protecterror(MMMTheader* ident) {
    MMMTheader* op = MTR_new_cat_ident("protecterror");
    MNST_ref opRef(op);
    MMMTheader* text = MTR_new_cat_string("write");
    MNST_ref call(MTR_build_cat_expr(op, 2, MMMcopy(ident), text));
    MMMfree(MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS));
}

// The protection check of a write record; raises or warns.
void mid_check_protection(MMMTheader* ident, MMMTheader* record, int32_t flags, const char* text) {
    const uint32_t level = MID_get_protection(record);
    if (level == MID_PROTECT_NONE || level > MID_PROTECT_ALWAYS) return;
    if (level == MID_PROTECT_ALWAYS) MEV_set_error(kErrProtected, text, MNS_ident_text(ident));
    if (flags & MID_SYSTEM_WRITE) return;
    switch (level) {
    case MID_PROTECT_WARNING:
        mid_print_protect_warning(ident);
        break;
    case MID_PROTECT_ERROR:
        MEV_set_error(kErrProtected, text, MNS_ident_text(ident));
    default:  // MID_PROTECT_USER
        mid_call_protecterror(ident);
        break;
    }
}

// Clears the property flag and the system property bits.
void mid_clear_property_bits(MMMTheader* record) {
    MID_set_value_flags(record,
                        MNS_value_flags(record) & ~(MNS_VALUE_PROPERTY | MID_SYS_PROPERTY_MASK));
}

// Value records hold the flags word and the settled stamp.
constexpr size_t kRecordBytes = 12;
constexpr size_t kStampOffset = 4;

void mid_set_stamp(MMMTheader* record, uint64_t stamp) {
    if (record->getSize() >= kRecordBytes)
        std::memcpy(record->getMem() + kStampOffset, &stamp, sizeof stamp);
}

// Old values whose replacement by another value cannot change what a settled
// form evaluates to: an identifier of a settled form has no value, and its
// operators have function environments.
bool mid_plain_value(MMMTheader* v) {
    switch (MTR_category(v)) {
    case CAT_BIG_INT:
    case DOM_FLOAT:
    case DOM_INT:
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_STRING:
    case DOM_BOOL:
    case DOM_EXPR:
    case DOM_LIST:
        return true;
    default:
        return false;
    }
}

// An identifier that reads as itself: no value, no property, no read hook.
bool mid_unbound(MMMTheader* ident) {
    if (!MNS_is_ident(ident) || MNS_is_env_var(ident)) return false;
    MMMTheader* rec = MID_get_value(ident);
    return !rec || (!mid_is_property(rec) && !*MMMgetPtrAdr(rec, 0));
}

bool mid_builtin_operator(MMMTheader* op) {
    if (op != ID__plus && op != ID__mult && op != ID__power) return false;
    MMMTheader* rec = MID_get_value(op);
    if (!rec || mid_is_property(rec)) return false;
    return MTR_category(*MMMgetPtrAdr(rec, 0)) == DOM_FUNC_ENV;
}

// Deepest level below a value that the settled-form and normal-form checks
// walk. Nesting is no substitution (MAXLEVEL does not count it); this
// bounds the recursion of the checks and of the evaluation they stand for.
constexpr int kSettledDepth = 1024;

// Identifiers and shared calls found settled: they are met again (the same
// identifiers in every term, nested sums and products sharing their
// operands) and looked at once; a walk of a value as a tree took
// exponential time in its nesting.
struct mid_settled_seen {
    static constexpr size_t kSlots = 64;
    MMMTheader* ident[kSlots] = {};
    std::unordered_map<MMMTheader*, int> height;  // shared calls

    static size_t slot_of(const MMMTheader* v) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(v);
        return ((a >> 4) ^ (a >> 10)) % kSlots;
    }
};

// The height of v (how many levels its calls reach below it) when v, at
// depth below the value, is a settled form whose calls all lie above
// kSettledDepth; -1 otherwise.
int mid_settled_height(MMMTheader* v, int depth, mid_settled_seen& seen) {
    if (!v) return -1;
    switch (MTR_category(v)) {
    case CAT_BIG_INT:
    case DOM_INT:
    case DOM_RAT:
        return 0;
    case DOM_IDENT: {
        MMMTheader*& slot = seen.ident[mid_settled_seen::slot_of(v)];
        if (slot == v) return 0;
        if (!mid_unbound(v)) return -1;
        slot = v;
        return 0;
    }
    case DOM_EXPR: {
        const size_t n = MMMcounter(v);
        if (n < 2 || depth >= kSettledDepth) return -1;
        const bool shared = v->getRef() > 1;
        if (shared) {
            auto known = seen.height.find(v);
            if (known != seen.height.end())
                return depth + known->second <= kSettledDepth ? known->second : -1;
        }
        if (!mid_builtin_operator(MTR_son(v, 0))) return -1;
        int h = 0;
        for (size_t i = 1; i < n; ++i) {
            const int s = mid_settled_height(MTR_son(v, i), depth + 1, seen);
            if (s < 0) return -1;
            if (s >= h) h = s + 1;
        }
        if (h == 0) h = 1;
        if (shared) seen.height.emplace(v, h);
        return h;
    }
    default:
        return -1;
    }
}

bool mid_settled_form(MMMTheader* v) {
    mid_settled_seen seen;
    return mid_settled_height(v, 0, seen) >= 0;
}

// Takes a freshly made record out of the values table again.
void mid_drop_new_record(MMMTheader* ident, MMMTheader* frame) {
    MNS_clear_cache(ident);
    MAM_delete(mid_values_slot(ident), frame);
}

}  // namespace

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MID_init() {}

void MID_install_services() {
    ZELV_services.insert_new_value = MID_insert_new_value;
    ZELV_services.replace_ident_val = MID_replace_ident_val;
    ZELV_services.read_ident_val = [](MMMTheader* ident) { return MID_read_ident_val(ident); };
    ZELV_services.read_ident_property = MID_read_ident_property;
    ZELV_services.write_ident_property = MID_write_ident_property;
    ZELV_services.unused_ident = MID_is_unused_ident;
}

// ---------------------------------------------------------------------------
// Value records
// ---------------------------------------------------------------------------
void MID_set_value_flags(MMMTheader* record, uint32_t flags) {
    std::memcpy(record->getMem(), &flags, 4);
}

uint32_t MID_get_protection(const MMMTheader* record) { return MNS_value_protection(record); }

void MID_set_protection(MMMTheader* record, uint32_t level) {
    const uint32_t f = (MNS_value_flags(record) & ~MTR_PROTECTION_MASK) |
                       ((level << MTR_PROTECTION_SHIFT) & MTR_PROTECTION_MASK);
    MID_set_value_flags(record, f);
}

MMMTheader* MID_get_value(MMMTheader* ident, bool* is_current) {
    if (is_current) *is_current = false;
    MMMTheader* rec = mid_record(ident);
    MMMTheader* cached = *MMMgetPtrAdr(rec, MNS_REC_CACHE_FRAME);
    if (cached && cached == MFRV_CURRENT_FRAME) {
        if (is_current) *is_current = true;
        return *MMMgetPtrAdr(rec, MNS_REC_CACHE_VALUE);
    }
    MMMTheader* values = *MMMgetPtrAdr(rec, MNS_REC_VALUES);
    for (MMMTheader* f = MFRV_CURRENT_FRAME; MNS_is_frame(f); f = MNS_frame_parent(f)) {
        if (f == cached) {
            if (is_current) *is_current = f == MFRV_CURRENT_FRAME;
            return *MMMgetPtrAdr(rec, MNS_REC_CACHE_VALUE);
        }
        MMMTheader* found = nullptr;
        if (MAM_in(values, f, &found)) {
            MMMfree(found);
            return found;
        }
    }
    return nullptr;
}

MMMTheader* MID_get_value(MMMTheader* ident, MMMTheader** frame) {
    // The cache does not tell in which frame its record lies: walk the tables.
    MMMTheader* values = *mid_values_slot(ident);
    for (MMMTheader* f = MFRV_CURRENT_FRAME; MNS_is_frame(f); f = MNS_frame_parent(f)) {
        MMMTheader* found = nullptr;
        if (MAM_in(values, f, &found)) {
            MMMfree(found);
            if (frame) *frame = f;
            return found;
        }
    }
    return nullptr;
}

MMMTheader* MID_get_value(MMMTheader* ident) {
    bool current = false;
    return MID_get_value(ident, &current);
}

MMMTheader* MID_insert_new_value(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* rec = MMMcalloc(MMM_IDENT_VALUE, kRecordBytes, 1);
    if (!rec) MEV_set_error(kErrNoMemory, "");
    // An empty record reads as no value.
    MNS_bump_generation_new_value();
    MSG_sig(rec);
    MAM_insert(mid_values_slot(ident), frame, rec);
    MMMfree(rec);  // the table keeps it
    mid_set_cache(ident, rec, frame);
    return rec;
}

MMMTheader* MID_get_write_record(MMMTheader* ident, int32_t flags, const char* text,
                                 MMMTheader* frame) {
    MMMTheader* rec = mid_cached_own_record(ident, frame);
    if (!rec) rec = mid_lookup(ident, frame);
    if (rec) {
        mid_check_protection(ident, rec, flags, text);
        return rec;
    }
    // A protection set in an outer frame also guards the new inner record.
    MMMTheader* visible = MID_get_value(ident);
    const uint32_t level = visible ? MID_get_protection(visible) : MID_PROTECT_NONE;
    rec = MID_insert_new_value(ident, frame);
    MID_set_protection(rec, level);
    // A refused write leaves no record behind (it would hide outer values).
    MBST_undo drop([&] { mid_drop_new_record(ident, frame); });
    mid_check_protection(ident, rec, flags, text);
    drop.done();
    return rec;
}

void MID_handleFrameDeletion(MMMTheader* record) {
    if (mid_is_property(record)) return;
    MMMTheader* v = *MMMgetPtrAdr(record, 0);
    if (!MNS_is_frame(v)) return;
    for (MMMTheader* f = MFRV_CURRENT_FRAME; MNS_is_frame(f); f = MNS_frame_parent(f))
        if (f == v) MEV_set_error(kErrCurrentFrame, "delete");
    MNS_deleteFrame(v);
}

MMMTheader* MID_replace_ident_val_intern(MMMTheader* ident, MMMTheader* value, int32_t flags,
                                         MMMTheader* frame) {
    MNST_ref stored(value);
    MNST_ref frameRef(MMMcopy(frame));
    // Held for the whole write: a frame deletion may take it out of the table.
    MNST_ref rec(MMMcopy(MID_get_write_record(ident, flags, value ? "_assign" : "delete", frame)));
    MMMTheader* r = rec.get();
    if (!value) MID_handleFrameDeletion(r);

    MMMTheader** slot = MMMgetPtrAdr(r, 0);
    MMMTheader* old = nullptr;
    const bool property = mid_is_property(r);
    if (property) {
        MMMfree(*slot);
        mid_clear_property_bits(r);
    } else {
        old = *slot;
    }
    if (!old && !property && stored.get() && mid_plain_value(stored.get()))
        MNS_bump_generation_new_value();
    else if (!old || !mid_plain_value(old) || !stored.get())
        MNS_bump_generation();
    mid_set_stamp(r, 0);
    *slot = stored.release();
    MSG_sig(r);
    mid_set_cache(ident, r, frame);
    // A frame that loses its last holder here must not stay in its parent's
    // child slots.
    if (MNS_is_frame(old) && old->getRef() == 1) MNS_unlink_frame(old);
    return old;
}

namespace {
// The value record of ident in exactly frame, as the look-up cache tells,
// when a write there needs none of the general steps: no property, no
// protection, and a plain value in it (the generation stays). Null
// otherwise.
MMMTheader* mid_plain_own_record(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* r = mid_cached_own_record(ident, frame);
    // No property and no protection: one test.
    static_assert(MID_PROTECT_NONE == 0, "an unprotected record has no protection bits");
    if (!r || (MNS_value_flags(r) & (MNS_VALUE_PROPERTY | MTR_PROTECTION_MASK)) != 0)
        return nullptr;
    MMMTheader* old = *MMMgetPtrAdr(r, 0);
    return old && mid_plain_value(old) ? r : nullptr;
}
}  // namespace

bool MID_value_changed_in_place(MMMTheader* ident, MMMTheader* value) {
    if (!MTR_is_cat(ident, DOM_IDENT) || MID_has_write_hook(ident)) return false;
    MMMTheader* r = mid_plain_own_record(ident, MFRV_CURRENT_FRAME);
    if (!r || *MMMgetPtrAdr(r, 0) != value) return false;
    // What MID_replace_ident_val_intern does when the old value is the
    // new one.
    mid_set_stamp(r, 0);
    MSG_sig(r);
    return true;
}

MMMTheader* MID_plain_own_record_of(MMMTheader* ident, MMMTheader* value) {
    if (!MTR_is_cat(ident, DOM_IDENT) || MID_has_write_hook(ident)) return nullptr;
    MMMTheader* r = mid_plain_own_record(ident, MFRV_CURRENT_FRAME);
    return r && *MMMgetPtrAdr(r, 0) == value ? r : nullptr;
}

void MID_record_value_changed(MMMTheader* record) {
    mid_set_stamp(record, 0);
    MSG_sig(record);
}

MMMTheader* MID_replace_ident_val(MMMTheader* ident, MMMTheader* value, int32_t flags,
                                  MMMTheader* frame, bool reapply) {
    if (!MID_has_write_hook(ident)) {
        // A plain value over a plain value in the frame's own record:
        // what MID_replace_ident_val_intern does then, without its look-ups.
        if (value && !MTR_is_cat(value, DOM_NIL)) {
            if (MMMTheader* r = mid_plain_own_record(ident, frame)) {
                MMMTheader** slot = MMMgetPtrAdr(r, 0);
                MMMTheader* old = *slot;
                mid_set_stamp(r, 0);
                *slot = MMMcopy(value);
                MSG_sig(r);
                return old;
            }
        }
        const bool remove = !value || (MTR_is_cat(value, DOM_NIL) && (flags & MID_NIL_DELETES));
        return MID_replace_ident_val_intern(ident, remove ? nullptr : MMMcopy(value), flags, frame);
    }
    MMMTheader* stored = mid_call_write_hook(ident, value);
    // LEVEL set while a procedure runs lasts for that activation only (the
    // interpreter puts the caller's back): the frame keeps its own.
    if (ident == ID_LEVEL && ZELV_REAL_PROC_DEPTH > 0 && frame == MFRV_CURRENT_FRAME &&
        !reapply) {
        MMMfree(stored);
        return nullptr;
    }
    MMMTheader* old = MID_replace_ident_val_intern(ident, stored, flags, frame);
    if (reapply) {
        MNST_ref oldRef(old);
        mid_reapply_write_hook(ident);
        return oldRef.release();
    }
    return old;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
namespace {
// The value record the look-up cache of an ordinary identifier (no hooks)
// holds for the current frame, through *rec (null: no value there); false
// when the cache does not tell and the general way must look.
bool mid_cached_current(MMMTheader* ident, MMMTheader** rec) {
    MMMTheader* r = mid_record(ident);
    if (MMMcounter(r) != MNS_REC_ORDINARY) return false;
    MMMTheader* frame = *MMMgetPtrAdr(r, MNS_REC_CACHE_FRAME);
    if (!frame || frame != MFRV_CURRENT_FRAME) return false;
    *rec = *MMMgetPtrAdr(r, MNS_REC_CACHE_VALUE);
    return true;
}
}  // namespace

MMMTheader* MID_read_ident_val(MMMTheader* ident) {
    MMMTheader* cached = nullptr;
    if (mid_cached_current(ident, &cached))
        return cached && !mid_is_property(cached) ? MMMcopy(*MMMgetPtrAdr(cached, 0)) : nullptr;
    if (MID_has_read_hook(ident)) return mid_call_read_hook(ident, false);
    bool current = false;
    MMMTheader* rec = MID_get_value(ident, &current);
    MMMTheader* v = rec && !mid_is_property(rec) ? MMMcopy(*MMMgetPtrAdr(rec, 0)) : nullptr;
    if (!current && MNS_is_frame(MFRV_CURRENT_FRAME)) mid_set_cache(ident, rec, MFRV_CURRENT_FRAME);
    return v;
}

MMMTheader* MID_read_ident_val(MMMTheader* ident, MMMTheader** record) {
    *record = nullptr;
    MMMTheader* cached = nullptr;
    if (mid_cached_current(ident, &cached)) {
        if (!cached || mid_is_property(cached)) return nullptr;
        MMMTheader* v = MMMcopy(*MMMgetPtrAdr(cached, 0));
        if (v) *record = cached;
        return v;
    }
    if (MID_has_read_hook(ident)) return mid_call_read_hook(ident, false);
    bool current = false;
    MMMTheader* rec = MID_get_value(ident, &current);
    MMMTheader* v = nullptr;
    if (rec && !mid_is_property(rec)) {
        v = MMMcopy(*MMMgetPtrAdr(rec, 0));
        if (v) *record = rec;
    }
    if (!current && MNS_is_frame(MFRV_CURRENT_FRAME)) mid_set_cache(ident, rec, MFRV_CURRENT_FRAME);
    return v;
}

bool MID_value_settled(const MMMTheader* record) {
    if (record->getSize() < kRecordBytes) return false;
    uint64_t stamp = 0;
    std::memcpy(&stamp, record->getMem() + kStampOffset, sizeof stamp);
    return stamp == MNSV_value_generation;
}

bool MID_value_resettled(MMMTheader* record, MMMTheader* v) {
    if (record->getSize() < kRecordBytes) return false;
    uint64_t stamp = 0;
    std::memcpy(&stamp, record->getMem() + kStampOffset, sizeof stamp);
    if (stamp == 0 || stamp < MNSV_binding_generation) return false;
    if (mid_is_property(record) || *MMMgetPtrAdr(record, 0) != v) return false;
    if (!mid_settled_form(v)) return false;
    mid_set_stamp(record, MNSV_value_generation);
    return true;
}

bool MID_value_normal(MMMTheader* record, MMMTheader* v) {
    if (record->getSize() < kRecordBytes) return false;
    if (mid_is_property(record) || *MMMgetPtrAdr(record, 0) != v) return false;
    if (!mid_settled_form(v)) return false;
    const uint64_t generation = MNSV_value_generation;
    if (!MID_normal_form(v, kSettledDepth) || generation != MNSV_value_generation) return false;
    mid_set_stamp(record, MNSV_value_generation);
    return true;
}

void MID_settle_value(MMMTheader* record, MMMTheader* v) {
    if (mid_is_property(record) || *MMMgetPtrAdr(record, 0) != v) return;
    if (mid_settled_form(v)) mid_set_stamp(record, MNSV_value_generation);
}

MMMTheader* MID_read_ident_val(MMMTheader* ident, MMMTheader* frame, bool use_hook) {
    if (use_hook && MID_has_read_hook(ident)) return mid_call_read_hook(ident, false);
    MMMTheader* rec = mid_lookup(ident, frame);
    if (!rec || mid_is_property(rec)) return nullptr;
    return MMMcopy(*MMMgetPtrAdr(rec, 0));
}

MMMTheader* MID_read_string_val(const char* name) {
    MMMTheader* ident = MNS_get_ident(name);
    if (!ident) return nullptr;
    MNST_ref ref(ident);
    return MID_read_ident_val(ident);
}

MMMTheader* MID_read_ident_float_val(MMMTheader* ident) {
    return MID_has_read_hook(ident) ? mid_call_read_hook(ident, true) : nullptr;
}

// ---------------------------------------------------------------------------
// Hooks and environment variables
// ---------------------------------------------------------------------------
void MID_set_ident_writefunc(MMMTheader* ident, MMMTheader* code) {
    MMMTheader* rec = mid_record(ident);
    if (MMMcounter(rec) <= MNS_REC_WRITE_HOOK || (code && code->getType() != MMM_CODE))
        MEV_set_error(kErrInternal, "MID_set_ident_writefunc");
    MMMreplace(MMMgetPtrAdr(rec, MNS_REC_WRITE_HOOK), code);
}

void MID_set_ident_readfunc(MMMTheader* ident, MMMTheader* code) {
    MMMTheader* rec = mid_record(ident);
    if (MMMcounter(rec) <= MNS_REC_READ_HOOK || (code && code->getType() != MMM_CODE))
        MEV_set_error(kErrInternal, "MID_set_ident_readfunc");
    MMMreplace(MMMgetPtrAdr(rec, MNS_REC_READ_HOOK), code);
}

bool MID_has_read_hook(MMMTheader* ident) {
    return mid_hook_code(ident, MNS_REC_READ_HOOK) != nullptr;
}

void MID_updateEnvValues() {
    if (!MTR_is_cat(MIDV_env_list, DOM_LIST)) return;
    MNST_ref list(MMMcopy(MIDV_env_list));
    const size_t n = MMMcounter(list.get());
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* ident = *MMMgetPtrAdr(list.get(), i);
        if (MNS_is_ident(ident) && MID_has_write_hook(ident)) mid_reapply_write_hook(ident);
    }
}

void MID_keep_env_value(MMMTheader* ident, MMMTheader* value) {
    if (!MNS_is_ident(ident) || !MID_has_read_hook(ident)) return;
    MMMTheader* frame = nullptr;
    MMMTheader* rec = MID_get_value(ident, &frame);
    if (!rec || !frame || mid_is_property(rec) || MID_get_protection(rec) == MID_PROTECT_ALWAYS)
        return;
    MNST_ref now(value ? MMMcopy(value) : mid_call_read_hook(ident, false));
    MMMTheader* held = *MMMgetPtrAdr(rec, 0);
    if (held == now.get() || (held && now.get() && MCM_equal_intern(held, now.get()))) return;
    MNST_ref frameRef(MMMcopy(frame));
    MMMfree(MID_replace_ident_val_intern(ident, now.release(), MID_SYSTEM_WRITE, frame));
}

MMMTheader* MID_visible_stored_value(MMMTheader* ident) {
    if (!MNS_is_ident(ident) || !MFRV_CURRENT_FRAME) return nullptr;
    MMMTheader* rec = MID_get_value(ident);
    if (!rec || mid_is_property(rec)) return nullptr;
    return MMMcopy(*MMMgetPtrAdr(rec, 0));
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------
MMMTheader* MID_read_ident_property(MMMTheader* ident) {
    MMMTheader* rec = MID_get_value(ident);
    if (!rec || !mid_is_property(rec)) return nullptr;
    return MMMcopy(*MMMgetPtrAdr(rec, 0));
}

void MID_write_ident_property(MMMTheader* ident, MMMTheader* property) {
    MMMTheader* frame = MFRV_CURRENT_FRAME;
    MMMTheader* rec = mid_lookup(ident, frame);
    if (!rec) rec = MID_insert_new_value(ident, frame);
    MNS_bump_generation();
    mid_set_stamp(rec, 0);
    MMMreplace(MMMgetPtrAdr(rec, 0), property);
    MID_set_value_flags(rec, MNS_value_flags(rec) | MNS_VALUE_PROPERTY);
    MID_write_sys_property(&rec, property);
    MSG_sig(rec);
    mid_set_cache(ident, rec, frame);
}

void MID_write_sys_property(MMMTheader** record, MMMTheader* property) {
    if (!MTR_is_cat(property, DOM_LIST) || MMMcounter(property) < 2) return;
    MMMTheader* first = *MMMgetPtrAdr(property, 0);
    if (!MTR_is_cat(first, DOM_INT)) return;
    const uint32_t bits = static_cast<uint32_t>(ZELV_services.int_value(first)) & 0xFFFu;
    MID_set_value_flags(*record, (MNS_value_flags(*record) & ~MID_SYS_PROPERTY_MASK) |
                                     (bits << MID_SYS_PROPERTY_SHIFT));
}

bool MID_is_unused_ident(MMMTheader*, MMMTheader* ident, void*) {
    if (!MNS_is_ident(ident)) return false;
    if (ident->getRef() > 1 || MMMcounter(mid_record(ident)) > MNS_REC_ORDINARY) return false;
    MMMTheader* values = *mid_values_slot(ident);
    if (!values) return true;
    for (MAMT_iterator it(values); !it.at_end(); it.next()) {
        MMMTheader* rec = it.value();
        if (!rec || rec->getType() != MMM_IDENT_VALUE || MMMcounter(rec) < 1) return false;
        if (*MMMgetPtrAdr(rec, 0) || MID_get_protection(rec) != 0) return false;
    }
    return true;
}

MMMTheader* MID_eval_properties(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MID_eval_properties);
    MEVT_call argsRef(call, context, flags, exec);
    if (argsRef.answered()) return argsRef.release();
    MMMTheader* args = argsRef.get();
    const size_t nops = MMMcounter(args);
    if (nops != 2 && nops != 3) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = *MMMgetPtrAdr(args, 1);
    if (!MNS_is_ident(x)) MEV_set_error(kErrIllegalArg, fn);

    if (nops == 2) {
        MMMTheader* p = MID_read_ident_property(x);
        return p ? p : MMMcopy(ZELV_CAT_FAILED);
    }

    // Environment variables take no properties.
    if (MID_has_write_hook(x)) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* p = *MMMgetPtrAdr(args, 2);
    MMMTheader* frame = MFRV_CURRENT_FRAME;
    const bool existed = mid_lookup(x, frame) != nullptr;
    MMMTheader* rec = MID_get_write_record(x, 0, fn, frame);
    MMMTheader** slot = MMMgetPtrAdr(rec, 0);
    const bool property = mid_is_property(rec);
    if (!property && *slot) MEV_set_error(kErrHasValue, fn);

    MMMTheader* previous = property ? *slot : nullptr;
    MNS_bump_generation();
    mid_set_stamp(rec, 0);
    if (MTR_is_cat(p, DOM_FAIL)) {
        *slot = nullptr;
        mid_clear_property_bits(rec);
        MSG_sig(rec);
        if (!existed && MID_get_protection(rec) == 0) {
            // Nothing to keep: an empty record would hide outer values.
            mid_drop_new_record(x, frame);
        } else {
            mid_set_cache(x, rec, frame);
        }
    } else {
        *slot = MMMcopy(p);
        MID_set_value_flags(rec, MNS_value_flags(rec) | MNS_VALUE_PROPERTY);
        MID_write_sys_property(&rec, p);
        MSG_sig(rec);
        mid_set_cache(x, rec, frame);
    }
    return previous ? previous : MMMcopy(ZELV_CAT_FAILED);
}

uint32_t MID_sys_props(MMMTheader* x) {
    if (MTR_category(x) != DOM_IDENT) return 0;
    MMMTheader* record = MID_get_value(x);
    if (!record) return 0;
    const uint32_t flags = MNS_value_flags(record);
    if (!(flags & MNS_VALUE_PROPERTY)) return 0;
    return (flags & MID_SYS_PROPERTY_MASK) >> MID_SYS_PROPERTY_SHIFT;
}
