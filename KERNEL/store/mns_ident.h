// Identifiers and frames.
//
// Identifiers are unique: one name gives one DOM_IDENT object for the life
// of the kernel, kept in the global table MNSV_global_namespace (name string
// body -> identifier). An identifier has no value of its own: its record
// holds a values table from frame objects to value records, one per frame
// in which it was assigned, deleted, protected or given a property.
//
// Identifier object: category cell DOM_IDENT, flags 0, sons: the name string
// body and the identifier record; its signature is that of its name.
// Identifier record (memory type 38, no data, n + 2 sons): the values table,
// the frame of the last look-up and the value record it found (a cache), and
// for environment variables the code cells of the write and read hooks. A
// record with more than 3 sons marks an environment variable.
// Value record (memory type 26): one son (the value, null when unset) and a
// 32-bit flags word: bits 16-18 the protection level, bit 19 set when the son
// holds a property record instead of a value.
//
// Frame object: DOM_FRAME around a frame body (memory type 37) with sons
// parent frame and name, and the child slots in its data part (see
// store/mtr_constructors.h). Child slots do not count as references.
#ifndef KALIX_KERNEL_STORE_MNS_IDENT_H
#define KALIX_KERNEL_STORE_MNS_IDENT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/mam_assoc.h"
#include "store/mmm_memory.h"
#include "store/mtr_constructors.h"

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
// Sons of an identifier record.
constexpr size_t MNS_REC_VALUES = 0;       // values table: frame -> value record
constexpr size_t MNS_REC_CACHE_FRAME = 1;  // frame of the last look-up
constexpr size_t MNS_REC_CACHE_VALUE = 2;  // value record found by it
constexpr size_t MNS_REC_WRITE_HOOK = 3;   // environment variables only
constexpr size_t MNS_REC_READ_HOOK = 4;    // environment variables only
// Sons of the record of an ordinary identifier.
constexpr size_t MNS_REC_ORDINARY = 3;

// Flags word of a value record.
constexpr uint32_t MNS_VALUE_PROPERTY = 0x80000u;  // son 0 holds a property record

// The name "AnonymousFrame" that a deleted frame gets.
extern const char* const MNS_ANONYMOUS_FRAME;

// ---------------------------------------------------------------------------
// The global identifier table
// ---------------------------------------------------------------------------
extern MMMTheader* MNSV_global_namespace;

// Creates the empty global table and registers it as a root.
void MNS_init();
// Installs the identifier table as the constructors' source of identifiers
// (start-up does it once for every module).
void MNS_install_services();
// Clears every value of every identifier, then releases the global table.
void MNS_exit();
// Clears the values of all identifiers for a kernel reset: ordinary
// identifiers lose every value, environment variables every value outside
// the root frame and get their default in the root frame.
void MNS_reset();

// The identifier of a name string body, new reference. A new one gets a
// record with n + 2 slots (the first a new empty values table); n is 1 for
// ordinary identifiers, and at least 1 is used. A name that is not a string
// body raises 1103.
MMMTheader* MNS_new_ident(MMMTheader* name, size_t n);
// The identifier of a name, new reference, or null when the name is
// unknown; never creates one.
MMMTheader* MNS_get_ident(MMMTheader* name);
MMMTheader* MNS_get_ident(const char* text);
// Removes from the global table every identifier that the evaluator's
// MID_is_unused_ident finds unused. Called by the collection driver before
// marking.
void MNS_free_unused_idents();

// Deletes a frame with all its child frames: each loses its slot in its
// parent (unless the parent is the root frame), is renamed
// "AnonymousFrame", and no identifier keeps a value record for it. Child
// slots are only followed to frames that are known to be alive, so a slot
// whose frame was released meanwhile is cleared, never walked.
void MNS_deleteFrame(MMMTheader* frame);
// Clears the slot that refers to frame in its parent's child slots (not for
// the root frame, whose children are not recorded). For every place that
// drops a frame value.
void MNS_unlink_frame(MMMTheader* frame);

// Walks the global table: yields name and identifier pairs (both borrowed).
class MNST_ident_iterator : public MAMT_iterator {
public:
    MNST_ident_iterator();
    ~MNST_ident_iterator();
    MNST_ident_iterator(const MNST_ident_iterator&) = delete;
    MNST_ident_iterator& operator=(const MNST_ident_iterator&) = delete;

    MMMTheader* name() const { return key(); }
    MMMTheader* ident() const { return value(); }
};

// ---------------------------------------------------------------------------
// Accessors (the caller passes objects of the right kind)
// ---------------------------------------------------------------------------
inline MMMTheader* MNS_ident_name(MMMTheader* ident) { return *MMMgetPtrAdr(ident, 0); }
inline MMMTheader* MNS_ident_record(MMMTheader* ident) { return *MMMgetPtrAdr(ident, 1); }
// The characters of an identifier's name.
inline const char* MNS_ident_text(MMMTheader* ident) {
    return MTR_get_string(MNS_ident_name(ident));
}
// True when x is a DOM_IDENT with a well-formed record.
bool MNS_is_ident(MMMTheader* x);
// True for an environment variable (a record with more than 3 slots).
inline bool MNS_is_env_var(MMMTheader* ident) {
    return MMMcounter(MNS_ident_record(ident)) > MNS_REC_ORDINARY;
}
// Clears the look-up cache of an identifier.
void MNS_clear_cache(MMMTheader* ident);

// Counts the changes that can alter what an expression evaluates to: an
// identifier gaining or losing a value or property, a changed procedure or
// function environment, a switch of the current frame. A value record
// stamped with the current count still evaluates to itself.
extern uint64_t MNSV_value_generation;
// The count at the last change other than an identifier without value
// gaining a record or a plain first value. A record stamped at or after it
// still evaluates to itself when its identifiers still have no value.
extern uint64_t MNSV_binding_generation;
inline void MNS_bump_generation() { MNSV_binding_generation = ++MNSV_value_generation; }
// An identifier without value gains an empty record or a plain first value.
inline void MNS_bump_generation_new_value() { ++MNSV_value_generation; }

// The flags word of a value record.
inline uint32_t MNS_value_flags(const MMMTheader* record) {
    uint32_t f;
    std::memcpy(&f, record->getMem(), 4);
    return f;
}
inline uint32_t MNS_value_protection(const MMMTheader* record) {
    return (MNS_value_flags(record) & MTR_PROTECTION_MASK) >> MTR_PROTECTION_SHIFT;
}

// Frames.
inline MMMTheader* MNS_frame_body(MMMTheader* frame) { return *MMMgetPtrAdr(frame, 0); }
inline MMMTheader* MNS_frame_parent(MMMTheader* frame) {
    return *MMMgetPtrAdr(MNS_frame_body(frame), 0);
}
inline MMMTheader* MNS_frame_name(MMMTheader* frame) {
    return *MMMgetPtrAdr(MNS_frame_body(frame), 1);
}
// True when x is a DOM_FRAME with a well-formed body.
bool MNS_is_frame(MMMTheader* x);
// Number of child slots of a frame body, never more than its data holds.
size_t MNS_frame_slot_count(const MMMTheader* body);
// Index of the next free child slot of a frame body.
int32_t MNS_frame_next_free(const MMMTheader* body);
// Child slot i of a frame body (i below the slot count).
MMMTheader* MNS_frame_child(const MMMTheader* body, size_t i);
void MNS_frame_set_child(MMMTheader* body, size_t i, MMMTheader* child);

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------
// The root frame and the current frame; the evaluator sets them.
extern MMMTheader* MFRV_ROOT_FRAME;
extern MMMTheader* MFRV_CURRENT_FRAME;

#endif
