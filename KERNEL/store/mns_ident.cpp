// Identifiers and frames: the global identifier table, frame deletion, and
// the clearing of values at reset and exit.
#include "store/mns_ref.h"
#include "store/mns_ident.h"

#include <unordered_set>
#include <vector>

#include "base/mev_error.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "base/mbs_errcodes.h"

MMMTheader* MNSV_global_namespace = nullptr;
uint64_t MNSV_value_generation = 1;
uint64_t MNSV_binding_generation = 1;
const char* const MNS_ANONYMOUS_FRAME = "AnonymousFrame";
MMMTheader* MFRV_ROOT_FRAME = nullptr;
MMMTheader* MFRV_CURRENT_FRAME = nullptr;

namespace {
// Flags of the system write that resets an environment variable.
constexpr int32_t kSystemWrite = 4;

MMMTheader* mns_alloc(uint16_t type, size_t dataBytes, size_t sons) {
    MMMTheader* c = MMMcalloc(type, dataBytes, sons);
    if (!c) MEV_set_error(kErrNoMemory, "");
    return c;
}

MMMTheader* mns_new_table() {
    MMMTheader* t = MAM_create(0);
    if (!t) MEV_set_error(kErrNoMemory, "");
    return t;
}

// The ordinary identifier of a name, for the constructors.
MMMTheader* mns_new_ordinary_ident(MMMTheader* name) { return MNS_new_ident(name, 1); }

// A frame value held by a value record, or null.
MMMTheader* mns_frame_value(MMMTheader* record) {
    if (!record || record->getType() != MMM_IDENT_VALUE || MMMcounter(record) < 1) return nullptr;
    MMMTheader* v = *MMMgetPtrAdr(record, 0);
    return MNS_is_frame(v) ? v : nullptr;
}

// Unlinks every frame that is a value in the values table of ident.
void mns_unlink_frame_values(MMMTheader* ident) {
    MMMTheader* values = *MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES);
    if (!values) return;
    for (MAMT_iterator it(values); !it.at_end(); it.next())
        if (MMMTheader* f = mns_frame_value(it.value())) MNS_unlink_frame(f);
}

// Gives ident a new empty values table (its frame values are unlinked
// from their parents first).
void mns_drop_values(MMMTheader* ident) {
    MNS_bump_generation();
    mns_unlink_frame_values(ident);
    MMMTheader** slot = MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES);
    MMMTheader* fresh = mns_new_table();
    MMMfree(*slot);
    *slot = fresh;
}

// Keeps only the root frame's entry of a values table (MAM_filter test).
bool mns_not_root_entry(MMMTheader* key, MMMTheader* value, void* root) {
    if (MCM_equal_intern(key, static_cast<MMMTheader*>(root))) return false;
    if (MMMTheader* f = mns_frame_value(value)) MNS_unlink_frame(f);
    return true;
}

// Frames that are certainly alive: reached through counted references from
// the identifiers (as keys and as values of their values tables), the root
// and current frames, and the parents of all of these. Each is held with a
// reference for the life of the set, so none is freed while a deletion runs.
class mns_live_frames {
public:
    mns_live_frames() {
        add(MFRV_ROOT_FRAME);
        add(MFRV_CURRENT_FRAME);
        for (MNST_ident_iterator it; !it.at_end(); it.next()) {
            MMMTheader* ident = it.ident();
            if (!MNS_is_ident(ident)) continue;
            MMMTheader* values = *MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES);
            if (!values) continue;
            for (MAMT_iterator v(values); !v.at_end(); v.next()) {
                add(v.key());
                add(mns_frame_value(v.value()));
            }
        }
    }
    ~mns_live_frames() {
        for (MMMTheader* f : held_) MMMfree(f);
    }
    mns_live_frames(const mns_live_frames&) = delete;
    mns_live_frames& operator=(const mns_live_frames&) = delete;

    void add(MMMTheader* frame) {
        // The parent chain: every parent is held by its child's body.
        while (MNS_is_frame(frame) && set_.insert(frame).second) {
            held_.push_back(MMMcopy(frame));
            frame = MNS_frame_parent(frame);
        }
    }
    bool contains(MMMTheader* frame) const { return set_.count(frame) != 0; }

private:
    std::unordered_set<MMMTheader*> set_;
    std::vector<MMMTheader*> held_;
};

// The child in slot i of parent when it is a live frame whose parent is
// that frame; otherwise the slot is cleared and null is returned.
MMMTheader* mns_checked_child(MMMTheader* parent, size_t i, const mns_live_frames& live) {
    MMMTheader* body = MNS_frame_body(parent);
    MMMTheader* child = MNS_frame_child(body, i);
    if (!child) return nullptr;
    if (live.contains(child)) {
        MMMTheader* p = MNS_frame_parent(child);
        if (p == parent || (MNS_is_frame(p) && MNS_frame_body(p) == body)) return child;
    }
    MNS_frame_set_child(body, i, nullptr);
    return nullptr;
}

// Steps of the deletion of one frame after its children are gone.
void mns_delete_one(MMMTheader* frame) {
    MNS_unlink_frame(frame);

    MMMTheader* name = MTR_new_cat_string(MNS_ANONYMOUS_FRAME);
    MMMTheader** nameSlot = MMMgetPtrAdr(MNS_frame_body(frame), 1);
    MMMfree(*nameSlot);
    *nameSlot = name;

    for (MNST_ident_iterator it; !it.at_end(); it.next()) {
        MMMTheader* ident = it.ident();
        if (!MNS_is_ident(ident)) continue;
        MNS_clear_cache(ident);
        MAM_delete(MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES), frame);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------
bool MNS_is_ident(MMMTheader* x) {
    if (!MTR_is_cat(x, DOM_IDENT) || MMMcounter(x) < 2) return false;
    MMMTheader* name = *MMMgetPtrAdr(x, 0);
    MMMTheader* rec = *MMMgetPtrAdr(x, 1);
    return name && name->getType() == MMM_STRING && rec && rec->getType() == MMM_IDENT &&
           MMMcounter(rec) >= MNS_REC_ORDINARY;
}

void MNS_clear_cache(MMMTheader* ident) {
    MNS_bump_generation();
    MMMTheader* rec = MNS_ident_record(ident);
    for (size_t i : {MNS_REC_CACHE_FRAME, MNS_REC_CACHE_VALUE}) {
        MMMTheader** slot = MMMgetPtrAdr(rec, i);
        MMMTheader* old = *slot;
        *slot = nullptr;
        MMMfree(old);
    }
}

bool MNS_is_frame(MMMTheader* x) {
    if (!MTR_is_cat(x, DOM_FRAME) || MMMcounter(x) < 1) return false;
    MMMTheader* body = *MMMgetPtrAdr(x, 0);
    return body && body->getType() == MMM_FRAME && MMMcounter(body) >= 2 &&
           body->getSize() >= MTR_FRAME_SLOTS_OFFSET;
}

size_t MNS_frame_slot_count(const MMMTheader* body) {
    int32_t n;
    std::memcpy(&n, body->getMem() + 4, 4);
    if (n <= 0) return 0;
    const size_t fit = (body->getSize() - MTR_FRAME_SLOTS_OFFSET) / sizeof(MMMTheader*);
    return static_cast<size_t>(n) < fit ? static_cast<size_t>(n) : fit;
}

int32_t MNS_frame_next_free(const MMMTheader* body) {
    int32_t i;
    std::memcpy(&i, body->getMem(), 4);
    return i;
}

MMMTheader* MNS_frame_child(const MMMTheader* body, size_t i) {
    MMMTheader* c;
    std::memcpy(&c, body->getMem() + MTR_FRAME_SLOTS_OFFSET + i * sizeof(MMMTheader*), sizeof c);
    return c;
}

void MNS_frame_set_child(MMMTheader* body, size_t i, MMMTheader* child) {
    std::memcpy(body->getMem() + MTR_FRAME_SLOTS_OFFSET + i * sizeof(MMMTheader*), &child,
                sizeof child);
}

// ---------------------------------------------------------------------------
// The global table
// ---------------------------------------------------------------------------
MNST_ident_iterator::MNST_ident_iterator() { attach(MNSV_global_namespace); }

MNST_ident_iterator::~MNST_ident_iterator() { detach(); }

void MNS_init() {
    MMMfree(MNSV_global_namespace);
    MNSV_global_namespace = mns_new_table();
    MMMinsert_global(&MNSV_global_namespace);
}

void MNS_install_services() { ZELV_services.new_ident = mns_new_ordinary_ident; }

void MNS_exit() {
    if (!MNSV_global_namespace) return;
    for (MNST_ident_iterator it; !it.at_end(); it.next()) {
        MMMTheader* ident = it.ident();
        if (!MNS_is_ident(ident)) continue;
        MNS_clear_cache(ident);
        mns_drop_values(ident);
    }
    MMMfree(MNSV_global_namespace);
    MNSV_global_namespace = nullptr;
}

void MNS_reset() {
    for (MNST_ident_iterator it; !it.at_end(); it.next()) {
        MMMTheader* ident = it.ident();
        if (!MNS_is_ident(ident)) continue;
        MNS_clear_cache(ident);
        if (MNS_is_env_var(ident)) {
            MAM_filter(MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES), mns_not_root_entry,
                       MFRV_ROOT_FRAME);
            MMMfree(
                ZELV_services.replace_ident_val(ident, ZELV_CAT_NIL, kSystemWrite, MFRV_ROOT_FRAME, false));
        } else {
            mns_drop_values(ident);
        }
    }
}

MMMTheader* MNS_new_ident(MMMTheader* name, size_t n) {
    if (!name || name->getType() != MMM_STRING || name->getSize() < 5)
        MEV_set_error(kErrInternal, "MNS_new_ident");
    MMMTheader* ident = nullptr;
    if (MAM_in(MNSV_global_namespace, name, &ident)) return ident;

    // Every record holds the values table and the look-up cache.
    if (n < 1) n = 1;
    if (n > MMM_MAX_SONS - 2) MEV_set_error(kErrNoMemory, "");
    MMMTheader* rec = mns_alloc(MMM_IDENT, 0, n + 2);
    *MMMgetPtrAdr(rec, MNS_REC_VALUES) = MAM_create(0);
    if (!*MMMgetPtrAdr(rec, MNS_REC_VALUES)) {
        MMMfree(rec);
        MEV_set_error(kErrNoMemory, "");
    }
    MSG_sig(rec);
    MNST_ref owned_rec(rec);
    ident = MTR_new_cat_cell(DOM_IDENT, 2);
    *MMMgetPtrAdr(ident, 0) = MMMcopy(name);
    *MMMgetPtrAdr(ident, 1) = owned_rec.release();
    MSG_sig(ident);
    MAM_cond_insert(&MNSV_global_namespace, name, ident);
    return ident;
}

MMMTheader* MNS_get_ident(MMMTheader* name) {
    MMMTheader* ident = nullptr;
    if (!name || !MAM_in(MNSV_global_namespace, name, &ident)) return nullptr;
    return ident;
}

MMMTheader* MNS_get_ident(const char* text) {
    MMMTheader* body = MTR_new_mmm_string(text);
    MMMTheader* ident = MNS_get_ident(body);
    MMMfree(body);
    return ident;
}

void MNS_free_unused_idents() { MAM_filter(&MNSV_global_namespace, ZELV_services.unused_ident, nullptr); }

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------
void MNS_unlink_frame(MMMTheader* frame) {
    if (!MNS_is_frame(frame)) return;
    MMMTheader* parent = MNS_frame_parent(frame);
    if (!MNS_is_frame(parent) || MCM_equal_intern(parent, MFRV_ROOT_FRAME)) return;
    MMMTheader* body = MNS_frame_body(parent);
    const size_t n = MNS_frame_slot_count(body);
    for (size_t i = 0; i < n; ++i)
        if (MNS_frame_child(body, i) == frame) MNS_frame_set_child(body, i, nullptr);
}

void MNS_deleteFrame(MMMTheader* frame) {
    if (!MNS_is_frame(frame)) return;
    mns_live_frames live;
    live.add(frame);

    // Children before their parent, in slot order, without recursion.
    struct Item {
        MMMTheader* frame;
        size_t next;
    };
    std::vector<Item> stack{{frame, 0}};
    std::unordered_set<MMMTheader*> done;
    while (!stack.empty()) {
        Item& top = stack.back();
        const size_t n = MNS_frame_slot_count(MNS_frame_body(top.frame));
        MMMTheader* child = nullptr;
        while (!child && top.next < n) {
            child = mns_checked_child(top.frame, top.next++, live);
            if (child && (done.count(child) || child == frame)) child = nullptr;
        }
        if (child) {
            stack.push_back({child, 0});
            continue;
        }
        MMMTheader* f = top.frame;
        stack.pop_back();
        if (done.insert(f).second) mns_delete_one(f);
    }
}
