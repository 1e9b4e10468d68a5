// Identifiers and their values.
//
// An identifier keeps one value record per frame (see store/mns_ident.h for
// the layout). A read takes the record visible from the current frame: the
// first frame on the way from the current frame to the root that has one.
// A write goes into the record of one named frame, created when missing,
// after the protection check. The identifier record caches the last
// look-up (frame, record found or null).
//
// Environment variables carry a write hook and a read hook (code cells in
// sons 3 and 4 of a five-son record). The write hook checks and converts
// every value before it is stored; the read hook answers reads.
//
// The store reaches MID_replace_ident_val, MID_read_ident_val,
// MID_read_ident_property, MID_write_ident_property and MID_is_unused_ident
// through its service entries (base/zel_hooks.h).
#ifndef KALIX_KERNEL_LANG_MID_IDENT_H
#define KALIX_KERNEL_LANG_MID_IDENT_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mtr_code.h"

// ---------------------------------------------------------------------------
// Write flags (the system flags of assignment and deletion)
// ---------------------------------------------------------------------------
constexpr int32_t MID_SYSTEM_WRITE = 4;  // protection levels 1 to 3 are skipped
constexpr int32_t MID_NIL_DELETES = 8;   // NIL as value means deletion

// True when an identifier is unused: no owner besides the table, no hooks,
// no value record with a value or a protection level. A MAM_filter test.
bool MID_is_unused_ident(MMMTheader* name, MMMTheader* ident, void* extra);
// Assigns value (null: delete) to ident in frame, running the write hook of
// an environment variable; returns the previous value (new reference, may
// be null).
MMMTheader* MID_replace_ident_val(MMMTheader* ident, MMMTheader* value, int32_t flags,
                                  MMMTheader* frame, bool reapply);
// The identifier's value in the current frame (new reference) or null.
MMMTheader* MID_read_ident_val(MMMTheader* ident);
// The identifier's property record in the current frame (new reference) or
// null; and storing one.
MMMTheader* MID_read_ident_property(MMMTheader* ident);
void MID_write_ident_property(MMMTheader* ident, MMMTheader* property);

// Protection levels (bits 16-18 of a value record); 5 to 7 act like None.
constexpr uint32_t MID_PROTECT_NONE = 0;
constexpr uint32_t MID_PROTECT_WARNING = 1;
constexpr uint32_t MID_PROTECT_ERROR = 2;
constexpr uint32_t MID_PROTECT_USER = 3;
constexpr uint32_t MID_PROTECT_ALWAYS = 4;

// The system property bits of a value record (bits 20-31 of its flags).
constexpr uint32_t MID_SYS_PROPERTY_SHIFT = 20;
constexpr uint32_t MID_SYS_PROPERTY_MASK = 0xFFF00000u;
// The system property bits of an identifier whose visible record carries a
// property; 0 for anything else.
uint32_t MID_sys_props(MMMTheader* x);

// Native entries of the hooks held by code cells.
// Write hook: receives the new value (not consumed): NIL asks for the
// variable's default; null comes from a deletion that did not go through
// NIL (restoring saved identifiers), and a hook to which null means nothing
// treats it as NIL. Returns the value to store (new reference) or null to
// store nothing; raises a kernel error to refuse the value.
using MIDT_write_hook = MMMTheader* (*)(MMMTheader* value);
// Read hook: the value (plain form, or float form when asked), new
// reference, or null for none.
using MIDT_read_hook = MMMTheader* (*)(bool float_wanted);

// The environment variables whose values follow the current frame, in the
// order MID_updateEnvValues applies them (a DOM_LIST of identifiers, a
// collector root, made by the environment-variable start-up; null before).
extern MMMTheader* MIDV_env_list;

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// Nothing to set up: value records live in the identifiers.
void MID_init();
// Installs the services of this module that the store calls: new value
// records, reads and writes of values and properties, the test of unused
// identifiers (start-up does it once for every module).
void MID_install_services();

// ---------------------------------------------------------------------------
// Value records
// ---------------------------------------------------------------------------
// Flags word of a value record.
void MID_set_value_flags(MMMTheader* record, uint32_t flags);
// Protection level (0 to 7) of a value record, and setting it.
uint32_t MID_get_protection(const MMMTheader* record);
void MID_set_protection(MMMTheader* record, uint32_t level);

// The value record visible from the current frame (borrowed) or null.
// is_current is true only when the record came from the cache and the
// cached frame is the current frame.
MMMTheader* MID_get_value(MMMTheader* ident, bool* is_current);
// The same walk; frame receives the frame of the record found (unchanged
// when none is found).
MMMTheader* MID_get_value(MMMTheader* ident, MMMTheader** frame);
MMMTheader* MID_get_value(MMMTheader* ident);

// The value stored for exactly frame (no walk, no cache): with use_hook and
// a read hook, the hook's plain result; else son 0 of the frame's record
// unless it holds a property. New reference or null.
MMMTheader* MID_read_ident_val(MMMTheader* ident, MMMTheader* frame, bool use_hook);
// The same as MID_read_ident_val(ident), also giving the value record it
// came from (borrowed; null with a read hook or without a value).
MMMTheader* MID_read_ident_val(MMMTheader* ident, MMMTheader** record);
// The value that MID_read_ident_val(ident) gives when the look-up cache of
// an ordinary identifier tells it for the current frame (borrowed); null
// when the cache does not tell or there is no value.
inline MMMTheader* MID_cached_ident_val(MMMTheader* ident) {
    MMMTheader* r = MNS_ident_record(ident);
    if (MMMcounter(r) != MNS_REC_ORDINARY) return nullptr;
    MMMTheader* frame = *MMMgetPtrAdr(r, MNS_REC_CACHE_FRAME);
    if (!frame || frame != MFRV_CURRENT_FRAME) return nullptr;
    MMMTheader* rec = *MMMgetPtrAdr(r, MNS_REC_CACHE_VALUE);
    if (!rec || (MNS_value_flags(rec) & MNS_VALUE_PROPERTY)) return nullptr;
    return *MMMgetPtrAdr(rec, 0);
}

// Settled values: a value record whose value evaluates to itself and stays
// so until MNSV_value_generation moves on. MID_value_settled tells whether
// the mark is still valid; MID_settle_value marks record when its value v is
// a settled form: integers, rationals, identifiers without value, property
// or read hook, and sums, products and powers of these under the built-in
// operators.
bool MID_value_settled(const MMMTheader* record);
// A record whose mark was valid up to changes that only gave identifiers
// without value a first value: when v, its value, is still a settled form,
// the mark is renewed and true returned.
bool MID_value_resettled(MMMTheader* record, MMMTheader* v);
void MID_settle_value(MMMTheader* record, MMMTheader* v);
// True when v (with no cell deeper than the most level below it) is in the
// normal form the built-in _plus, _mult and _power give it, told from its
// shape: numbers, identifiers, products and sums put in order as those
// operators leave them, powers evaluated (once for equal ones). Evaluating
// such a settled form gives v again.
bool MID_normal_form(MMMTheader* v, int32_t most);
// Marks record as MID_settle_value would after an evaluation, without it:
// when v, its value, is a settled form in normal form.
bool MID_value_normal(MMMTheader* record, MMMTheader* v);
// MID_read_ident_val of the identifier with that name (never created);
// null when there is no such identifier.
MMMTheader* MID_read_string_val(const char* name);
// The read hook's float result, or null when the identifier has no read
// hook or no float value.
MMMTheader* MID_read_ident_float_val(MMMTheader* ident);

// The value cell that ident holds in the current frame was changed in
// place (a loop counter stepped in its cell): its record takes the new
// signature, as writing the cell back would do. False, with nothing done,
// when that needs the full write: ident is no identifier, its record is not
// the current frame's own (as the look-up cache tells), holds another cell
// or a property, or is protected.
bool MID_value_changed_in_place(MMMTheader* ident, MMMTheader* value);
// ident's record in the current frame (as the look-up cache tells) when it
// is its own, plain (no property, no protection, no write hook) and holds
// exactly the cell value: writing there needs none of the general steps and
// cannot fail. Null otherwise.
MMMTheader* MID_plain_own_record_of(MMMTheader* ident, MMMTheader* value);
// The value cell in such a record was changed in place: the record takes
// the new signature, as writing the cell back would do.
void MID_record_value_changed(MMMTheader* record);
// Stores value (taken over; null deletes) without the write hook; returns
// the previous value (new reference) or null.
MMMTheader* MID_replace_ident_val_intern(MMMTheader* ident, MMMTheader* value, int32_t flags,
                                         MMMTheader* frame);
// A new empty value record for frame, entered in the values table; the
// cache becomes (record, frame). Borrowed (the table holds it).
MMMTheader* MID_insert_new_value(MMMTheader* ident, MMMTheader* frame);
// The record of ident in frame, created when missing (inheriting the
// protection level visible from the current frame), after the protection
// check; text ("_assign", "delete" or "properties") is the detail of 1046.
// Borrowed.
MMMTheader* MID_get_write_record(MMMTheader* ident, int32_t flags, const char* text,
                                 MMMTheader* frame);
// Called before the value of a record is deleted: a frame value is deleted
// with its children (1070 for the current frame or one of its ancestors).
void MID_handleFrameDeletion(MMMTheader* record);

// Hooks: the record takes its own reference to code (a code cell, or null
// for none) and releases the previous one. The identifier must have a
// five-son record; otherwise 1103.
void MID_set_ident_writefunc(MMMTheader* ident, MMMTheader* code);
void MID_set_ident_readfunc(MMMTheader* ident, MMMTheader* code);
// (In line: every assignment asks.)
inline bool MID_has_write_hook(MMMTheader* ident) {
    MMMTheader* rec = MNS_ident_record(ident);
    if (MMMcounter(rec) <= MNS_REC_WRITE_HOOK) return false;
    MMMTheader* code = *MMMgetPtrAdr(rec, MNS_REC_WRITE_HOOK);
    return code && code->getType() == MMM_CODE;
}
bool MID_has_read_hook(MMMTheader* ident);
// For each variable of MIDV_env_list in order: the value visible from the
// current frame (NIL when its record is empty) goes through the write hook
// again and is stored, as a system write, in the frame where it was found.
// Called after every change of the current frame by _frame.
void MID_updateEnvValues();
// Stores value (null: what the read hook of ident gives now), as a system
// write without the write hook, in the frame whose record is visible from
// the current frame, when that record holds another value. For a setting
// that was put back behind the hooks' backs (after an error).
void MID_keep_env_value(MMMTheader* ident, MMMTheader* value = nullptr);
// The value of the record of ident visible from the current frame (new
// reference), or null.
MMMTheader* MID_visible_stored_value(MMMTheader* ident);

// Replaces bits 20-31 of the record's flags by the low twelve bits of the
// integer that starts property, when property is a list of two or more
// elements beginning with a DOM_INT; otherwise leaves them.
void MID_write_sys_property(MMMTheader** record, MMMTheader* property);

// Built-in properties(x) / properties(x, p) (code 218).
MTRT_builtin MID_eval_properties;

#endif
