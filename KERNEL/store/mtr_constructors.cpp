// Category cells, the object constructors and the shared constant objects.
#include "store/mtr_constructors.h"

#include <cstring>

#include "base/mev_error.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_internal.h"
#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "store/mns_ref.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// Builds the reference-counted cells that represent language values and keeps a few shared ones
// alive between MTR_init and MTR_exit. Constructors typically allocate a cell, write its four-byte
// head, store the sons and compute the signature last, because it depends on the contents; where
// the caller still has slots to fill, signing is often left to the caller. Variables are looked up
// in a shared table, so MTR_init must run before the first one is requested. Errors go through
// MEV_set_error, and the code after such calls relies on it not returning.
const char* const MEVV_CAT_NAMES[MTR_CAT_COUNT] = {
    "",                  // 0
    "",                  // 1: multi-word integer
    "DOM_FLOAT",         // 2
    "DOM_INT",           // 3
    "DOM_RAT",           // 4
    "",                  // 5
    "DOM_COMPLEX",       // 6
    "",                  // 7
    "DOM_INTERVAL",      // 8
    "",                  // 9
    "DOM_STRING",        // 10
    "DOM_BOOL",          // 11
    "",                  // 12
    "DOM_NULL",          // 13
    "DOM_NIL",           // 14
    "",                  // 15
    "",                  // 16
    "",                  // 17
    "",                  // 18: wrapped object
    "DOM_FRAME",         // 19
    "DOM_IDENT",         // 20
    "DOM_SET",           // 21
    "",                  // 22
    "DOM_LIST",          // 23
    "DOM_ARRAY",         // 24
    "DOM_TABLE",         // 25
    "DOM_EXPR",          // 26
    "DOM_FUNC_ENV",      // 27
    "DOM_VAR",           // 28
    "DOM_PROC_ENV",      // 29
    "",                  // 30
    "DOM_EXEC",          // 31
    "DOM_DEBUG",         // 32
    "DOM_PROC",          // 33
    "DOM_POLY",          // 34
    "DOM_DOMAIN",        // 35
    "a library domain",  // 36
    "DOM_FAIL",          // 37
    "",                  // 38
    "",                  // 39
    "DOM_RPOLY",         // 40
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 41-49
};

// These pointers are null before MTR_init and after MTR_exit. The root registration takes the
// address of the variable, not of the cell, so the variable may later point to another cell.
MMMTheader* ZELV_CAT_NULL = nullptr;
MMMTheader* ZELV_CAT_NIL = nullptr;
MMMTheader* ZELV_CAT_FAILED = nullptr;
MMMTheader* ZELV_CAT_BOOL_TRUE = nullptr;
MMMTheader* ZELV_CAT_BOOL_UNKNOWN = nullptr;
MMMTheader* ZELV_CAT_BOOL_FALSE = nullptr;
MMMTheader* MTRV_VAR_ASS_MEM = nullptr;

// ---------------------------------------------------------------------------
// Helpers shared by the constructor files
// ---------------------------------------------------------------------------
MMMTheader* MTR_alloc(uint16_t type, size_t dataBytes, size_t sons) {
    MMMTheader* c = MMMpalloc(type, dataBytes, sons);
    if (!c) MEV_set_error(kErrNoMemory, "");
    return c;
}

size_t MTR_plus_sons(size_t n, size_t extra) {
    // The limit is reduced instead of adding first, because the sum could wrap: the largest size_t
    // plus 1 is 0 and would pass as a small count. This needs extra to be no more than
    // MMM_MAX_SONS.
    if (n > MMM_MAX_SONS - extra) MEV_set_error(kErrNoMemory, "");
    return n + extra;
}

namespace {

inline void sign(MMMTheader* c) { MSG_sig(c); }

// A category cell with one son, taken over (released when the cell cannot
// be had); no signature.
MMMTheader* hold(int16_t cat, MMMTheader* son) {
    // Calls MMMpalloc directly because MTR_alloc would raise before the son, whose reference
    // already belongs to this function, could be released.
    MMMTheader* c = MMMpalloc(MMM_CAT, 4, 1);
    if (!c) {
        MMMfree(son);
        MEV_set_error(kErrNoMemory, "");
    }
    const int16_t head[2] = {cat, 0};
    std::memcpy(c->getMem(), head, 4);
    *MMMgetPtrAdr(c, 0) = son;
    return c;
}

// The same with its signature.
MMMTheader* wrap(int16_t cat, MMMTheader* son) {
    MMMTheader* c = hold(cat, son);
    sign(c);
    return c;
}

MMMTheader* new_empty(int16_t cat) {
    MMMTheader* c = MTR_new_cat_cell(cat, 0);
    sign(c);
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------
void MTR_init() {
    // Releases what an earlier call created, so that a repeated start does not overwrite pointers
    // that still own cells.
    MTR_exit();
    MTRV_VAR_ASS_MEM = MAM_create(0);
    MMMinsert_root(&MTRV_VAR_ASS_MEM);
    ZELV_CAT_NULL = MTR_new_cat_null();
    MMMinsert_root(&ZELV_CAT_NULL);
    ZELV_CAT_NIL = MTR_new_cat_nil();
    MMMinsert_root(&ZELV_CAT_NIL);
    ZELV_CAT_FAILED = MTR_new_cat_failed();
    MMMinsert_root(&ZELV_CAT_FAILED);
    ZELV_CAT_BOOL_TRUE = MTR_new_cat_bool(MTR_BOOL_TRUE);
    MMMinsert_root(&ZELV_CAT_BOOL_TRUE);
    ZELV_CAT_BOOL_UNKNOWN = MTR_new_cat_bool(MTR_BOOL_UNKNOWN);
    MMMinsert_root(&ZELV_CAT_BOOL_UNKNOWN);
    ZELV_CAT_BOOL_FALSE = MTR_new_cat_bool(MTR_BOOL_FALSE);
    MMMinsert_root(&ZELV_CAT_BOOL_FALSE);
    MTR_code_init();
}

void MTR_exit() {
    // Each pointer is cleared after its release, so a second MTR_exit, or the one at the start of
    // MTR_init, cannot release the same cell twice.
    for (MMMTheader** g : {&ZELV_CAT_NULL, &ZELV_CAT_NIL, &ZELV_CAT_FAILED, &ZELV_CAT_BOOL_TRUE,
                           &ZELV_CAT_BOOL_UNKNOWN, &ZELV_CAT_BOOL_FALSE}) {
        MMMfree(*g);
        *g = nullptr;
    }
    MTR_code_exit();
    MMMfree(MTRV_VAR_ASS_MEM);
    MTRV_VAR_ASS_MEM = nullptr;
}

// ---------------------------------------------------------------------------
// Constructors
// ---------------------------------------------------------------------------
MMMTheader* MTR_new_cat_cell(int16_t cat, size_t n) {
    MMMTheader* c = MTR_alloc(MMM_CAT, 4, n);
    const int16_t head[2] = {cat, 0};
    std::memcpy(c->getMem(), head, 4);
    return c;
}

MMMTheader* MTR_set_int(int32_t v) {
    MMMTheader* c = MTR_alloc(MMM_INT, 4, 0);
    std::memcpy(c->getMem(), &v, 4);
    sign(c);
    return c;
}

MMMTheader* MTR_new_mmm_string(const char* text) {
    // A null text gives the same body as an empty string, with length 0.
    return MTR_new_mmm_string(text, text ? std::strlen(text) : 0);
}

MMMTheader* MTR_new_mmm_string(const char* text, size_t n) {
    // The length travels as an i32.
    if (n > static_cast<size_t>(INT32_MAX) - 5) MEV_set_error(kErrNoMemory, "");
    // The five extra bytes are four for the length and one for the closing NUL: "abc" takes 8
    // bytes and stores length 3. The limit above keeps both n and n + 5 within an i32.
    MMMTheader* c = MTR_alloc(MMM_STRING, n + 5, 0);
    const int32_t len = static_cast<int32_t>(n);
    std::memcpy(c->getMem(), &len, 4);
    // With n = 0 text may be null, and memcpy must not get a null pointer even for zero bytes.
    if (n) std::memcpy(c->getMem() + 4, text, n);
    c->getMem()[4 + n] = 0;
    sign(c);
    return c;
}

MMMTheader* MTR_new_cat_string(const char* text) {
    return wrap(DOM_STRING, MTR_new_mmm_string(text));
}

MMMTheader* MTR_new_cat_string(MMMTheader* body) { return wrap(DOM_STRING, body); }

MMMTheader* MTR_new_cat_bool(int32_t kind) {
    // Checked before anything is allocated, so a refused kind leaves no cell behind.
    if (kind != MTR_BOOL_FALSE && kind != MTR_BOOL_UNKNOWN && kind != MTR_BOOL_TRUE)
        MEV_set_error(kErrInternal, "MTR_new_cat_bool");
    return wrap(DOM_BOOL, MTR_set_int(kind));
}

MMMTheader* MTR_new_cat_null() { return new_empty(DOM_NULL); }
MMMTheader* MTR_new_cat_nil() { return new_empty(DOM_NIL); }
MMMTheader* MTR_new_cat_failed() { return new_empty(DOM_FAIL); }

MMMTheader* MTR_new_cat_exec(size_t n) {
    MMMTheader* c = MTR_new_cat_cell(DOM_EXEC, n);
    sign(c);
    return c;
}

MMMTheader* MTR_new_cat_proc_env(MMMTheader* env) { return wrap(DOM_PROC_ENV, env); }

MMMTheader* MTR_new_cat_set_finite() { return MTR_new_cat_cell(DOM_SET, 1); }
MMMTheader* MTR_new_cat_stat_list(size_t n) { return MTR_new_cat_cell(DOM_LIST, n); }
MMMTheader* MTR_new_cat_expr(size_t n) { return MTR_new_cat_cell(DOM_EXPR, n); }
MMMTheader* MTR_new_cat_func_env() { return MTR_new_cat_cell(DOM_FUNC_ENV, MTR_FUNC_ENV_SONS); }
MMMTheader* MTR_new_proc() { return MTR_new_cat_cell(DOM_PROC, MTR_PROC_SONS); }

namespace {

// DOM_EXPR op(args): op gains a reference; the operands gain one unless
// taken over. A count that did not match the operands is refused.
MMMTheader* make_expr(MMMTheader* op, size_t n, MMMTheader* const* args, bool take) {
    // The variadic templates pass this value when n differs from the number of operands:
    // MTR_new_cat_expr(op, 3, a, b) arrives here with it. It has to be caught before any loop uses
    // n to walk args.
    if (n == ~size_t(0)) MEV_set_error(kErrInternal, "MTR_new_cat_expr");
    // One son more than n is needed for the operator. When n leaves no room for it, an impossible
    // count is requested instead, so that the failure takes the null path below, which releases
    // taken operands before raising.
    MMMTheader* c = MMMpalloc(MMM_CAT, 4, n < MMM_MAX_SONS ? n + 1 : ~size_t(0));
    if (!c) {
        if (take)
            for (size_t i = 0; i < n; ++i) MMMfree(args[i]);
        MEV_set_error(kErrNoMemory, "");
    }
    const int16_t head[2] = {DOM_EXPR, 0};
    std::memcpy(c->getMem(), head, 4);
    // The operator sits in son 0 and operand i in son i + 1, so f(x, y) with n = 2 has the sons f,
    // x, y. The operator gains a reference in both modes.
    MMMset(MMMgetPtrAdr(c, 0), op);
    for (size_t i = 0; i < n; ++i) {
        // A plain store moves the caller's reference into the cell; MMMset adds one, so the caller
        // keeps its own.
        if (take) *MMMgetPtrAdr(c, i + 1) = args[i];
        else MMMset(MMMgetPtrAdr(c, i + 1), args[i]);
    }
    sign(c);
    return c;
}

}  // namespace

MMMTheader* MTR_new_cat_expr_array(MMMTheader* op, size_t n, MMMTheader* const* args) {
    return make_expr(op, n, args, false);
}

MMMTheader* MTR_build_cat_expr_array(MMMTheader* op, size_t n, MMMTheader* const* args) {
    return make_expr(op, n, args, true);
}

MMMTheader* MTR_new_cat_expr_empty(MMMTheader* op, size_t n) {
    MMMTheader* c = MTR_new_cat_cell(DOM_EXPR, MTR_plus_sons(n, 1));
    MMMset(MMMgetPtrAdr(c, 0), op);
    // A null op is accepted and gives the provisional signature 0.
    c->setSig(op ? op->getSig() : 0);
    return c;
}

MMMTheader* MTR_new_cat_dom(size_t n) {
    MMMTheader* body = MTR_alloc(MMM_DOMAIN, 0, n);
    // The body is signed while its slots are still null, and hold leaves the outer cell unsigned.
    // Neither signature covers entries the caller stores later.
    sign(body);
    return hold(DOM_DOMAIN, body);
}

MMMTheader* MTR_new_cat_ext(size_t n) { return MTR_new_cat_cell(CAT_DOM_ELEMENT, n); }

MMMTheader* MTR_new_cat_ext2(MMMTheader* x) { return wrap(CAT_EXT2, x); }

MMMTheader* MTR_new_cat_debug(int32_t position) {
    MMMTheader* pos = MTR_set_int(position);
    // Overwrites the signature MTR_set_int has just computed, which would be 120 for position 120.
    // This keeps the source position out of the signatures.
    pos->setSig(0);
    MMMTheader* c = hold(DOM_DEBUG, pos);
    c->setSig(0);
    return c;
}

// The table is searched with a cell as key, so a candidate is built first. The first request for
// (0, 1) inserts its candidate and returns it; a second one finds that cell, frees its own
// candidate and returns the known one with the reference MAM_in supplied. Variables with equal
// numbers therefore share one cell.
MMMTheader* MTR_new_cat_var(int32_t depth, int32_t index) {
    MMMTheader* body = MTR_alloc(MMM_VAR, 8, 0);
    const int32_t words[2] = {depth, index};
    std::memcpy(body->getMem(), words, 8);
    sign(body);
    MMMTheader* var = wrap(DOM_VAR, body);
    MMMTheader* known = nullptr;
    if (MAM_in(MTRV_VAR_ASS_MEM, var, &known)) {
        MMMfree(var);
        return known;
    }
    // The table is passed by address so that the insertion can replace it. The caller's reference
    // to var remains separate from those the table holds.
    MAM_insert(&MTRV_VAR_ASS_MEM, var, var);
    return var;
}

MMMTheader* MTR_new_cat_frame(MMMTheader* parent, MMMTheader* name) {
    // The cleared data matters: the next free child slot starts at 0 and the child pointers start
    // as null. MMMcalloc is called directly so that parent and name, both taken over, can be
    // released on failure.
    MMMTheader* body = MMMcalloc(MMM_FRAME, MTR_FRAME_BYTES, 2);
    if (!body) {
        MMMfree(parent);
        MMMfree(name);
        MEV_set_error(kErrNoMemory, "");
    }
    *MMMgetPtrAdr(body, 0) = parent;
    *MMMgetPtrAdr(body, 1) = name;
    // Written at offset 4, the second word of the body; the first word, the next free slot, stays
    // 0.
    const int32_t slots = static_cast<int32_t>(MTR_FRAME_CHILD_SLOTS);
    std::memcpy(body->getMem() + 4, &slots, 4);
    sign(body);
    return wrap(DOM_FRAME, body);
}

MMMTheader* MTR_new_cat_interval(size_t n) {
    MMMTheader* c = MTR_new_cat_cell(DOM_INTERVAL, n);
    sign(c);
    return c;
}

MMMTheader* MTR_new_interval_array(size_t n, MMMTheader* const* boxes) {
    // As in make_expr, this value marks a count that did not match the arguments of
    // MTR_new_interval.
    if (n == ~size_t(0)) MEV_set_error(kErrInternal, "MTR_new_interval");
    MMMTheader* c = MTR_new_cat_cell(DOM_INTERVAL, n);
    for (size_t i = 0; i < n; ++i) MMMset(MMMgetPtrAdr(c, i), boxes[i]);
    sign(c);
    return c;
}

MMMTheader* MTR_new_mmm_interval() { return MTR_alloc(MMM_IV_BOX, 0, 4); }

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------
namespace {

// Makes sure ident has a value record in the current frame and gives that
// record protection level 4.
void protect_in_current_frame(MMMTheader* ident) {
    MMMTheader* frame = ZELV_services.current_frame();
    // Without a current frame there is nowhere to keep a value, so the identifier is left
    // unprotected and no error is raised.
    if (!frame) return;
    if (!MTR_is_cat(ident, DOM_IDENT) || MMMcounter(ident) < 2)
        MEV_set_error(kErrInternal, "MTR_new_cat_ident");
    MMMTheader* record = *MMMgetPtrAdr(ident, 1);
    if (!record || record->getType() != MMM_IDENT || MMMcounter(record) < 1)
        MEV_set_error(kErrInternal, "MTR_new_cat_ident");
    MMMTheader* value = nullptr;
    // Son 0 of the record is a table from frame to value. If this frame has no entry, a new value
    // is inserted, and MMMcopy takes a reference to it to match the one MAM_in gives. Both paths
    // thus own one reference, which the MMMfree at the end drops.
    if (!MAM_in(*MMMgetPtrAdr(record, 0), frame, &value))
        value = MMMcopy(ZELV_services.insert_new_value(ident, frame));
    if (!value || value->getType() != MMM_IDENT_VALUE || value->getSize() < 4) {
        MMMfree(value);
        MEV_set_error(kErrInternal, "MTR_new_cat_ident");
    }
    uint32_t flags;
    std::memcpy(&flags, value->getMem(), 4);
    // Replaces only bits 16-18: flags 0x00020001 become 0x00000001 after masking and 0x00040001
    // with level 4 set. An OR alone would mix the old level into the new one.
    flags = (flags & ~MTR_PROTECTION_MASK) | (4u << MTR_PROTECTION_SHIFT);
    // Changes the record in place, so the new level holds for everything that refers to this
    // value.
    std::memcpy(value->getMem(), &flags, 4);
    MMMfree(value);
}

}  // namespace

MMMTheader* MTR_new_cat_ident(const char* name) {
    MNST_ref body(MTR_new_mmm_string(name));
    MNST_ref ident(ZELV_services.new_ident(body));
    body.reset();
    // The second character is read only after the first proved to be '#', so an empty name is not
    // read past its NUL. "#1" is protected, a lone "#" is not.
    if (name && name[0] == '#' && name[1] != 0) protect_in_current_frame(ident);
    return ident.release();
}

MMMTheader* MTR_new_cat_ident_MMMstring(MMMTheader* body) { return ZELV_services.new_ident(body); }

// ---------------------------------------------------------------------------
// Predicates
// ---------------------------------------------------------------------------
bool MTR_is_expr(MMMTheader* x, MMMTheader* op) {
    // The son count is tested before son 0 is read, since an expression cell can be created with
    // no slots.
    return MTR_is_cat(x, DOM_EXPR) && MMMcounter(x) > 0 &&
           MCM_equal_intern(*MMMgetPtrAdr(x, 0), op);
}

bool MTR_is_oper(MMMTheader* a, MMMTheader* b) { return MCM_equal_intern(a, b); }

long MTR_find_in_list(MMMTheader* x, MMMTheader* y) {
    const size_t n = MMMcounter(x);
    // Every son counts, including an operator: in the expression f(a, b), searching for b gives 2,
    // not 1.
    for (size_t i = 0; i < n; ++i)
        if (MCM_equal_intern(*MMMgetPtrAdr(x, i), y)) return static_cast<long>(i);
    return -1;
}

MMMTheader* MTR_new_range(int32_t low, int32_t size) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_range);
    // Computed in 64 bits so the sum cannot overflow: low 2147483647 with size 2 gives 2147483648
    // and is refused. Size 0 is allowed and gives an end below the start, so low 1 yields
    // _range(1, 0); the lower check catches this at INT32_MIN.
    const int64_t high = static_cast<int64_t>(low) + size - 1;
    if (high < INT32_MIN || high > INT32_MAX) MEV_set_error(kErrOutOfRange, fn);
    MNST_ref a(ZELV_services.new_int(low));
    MNST_ref b(ZELV_services.new_int(static_cast<int32_t>(high)));
    // The expression adds its own references to both ends, and a and b drop theirs on return.
    return MTR_new_cat_expr(ID__range, 2, a.get(), b.get());
}
