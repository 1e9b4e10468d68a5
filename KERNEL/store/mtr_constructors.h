// Category cells and the constructors of kernel objects.
//
// Every value the language sees is a category cell: a cell of memory type
// MMM_CAT whose data part starts with the s16 category code and the s16
// category flags. The constructors below are the only way other modules
// build objects. Each returns one new reference owned by the caller.
// "Signature set" means the constructor computes it; otherwise the caller
// fills the son slots and computes it (son slots are always null at first).
// "Takes over" means the caller's reference is stored without adding one.
#ifndef KALIX_KERNEL_STORE_MTR_CONSTRUCTORS_H
#define KALIX_KERNEL_STORE_MTR_CONSTRUCTORS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/zel_hooks.h"
#include "store/mmm_memory.h"

// ---------------------------------------------------------------------------
// Category codes
// ---------------------------------------------------------------------------
constexpr int16_t CAT_BIG_INT = 1;  // integer beyond a signed 32-bit word
constexpr int16_t DOM_FLOAT = 2;
constexpr int16_t DOM_INT = 3;  // signed 32-bit integer
constexpr int16_t DOM_RAT = 4;
constexpr int16_t DOM_COMPLEX = 6;
constexpr int16_t DOM_INTERVAL = 8;  // n interval boxes (memory type 21)
constexpr int16_t DOM_STRING = 10;   // 1 son: the string body
constexpr int16_t DOM_BOOL = 11;     // 1 son: machine integer 3, 4 or 5
constexpr int16_t DOM_NULL = 13;     // no sons
constexpr int16_t DOM_NIL = 14;      // no sons
constexpr int16_t CAT_EXT2 = 18;     // 1 son: the wrapped object
constexpr int16_t DOM_FRAME = 19;    // 1 son: the frame body
constexpr int16_t DOM_IDENT = 20;    // 2 sons: name body, identifier record
constexpr int16_t DOM_SET = 21;      // 1 son: association table of elements
constexpr int16_t DOM_LIST = 23;     // the elements
constexpr int16_t DOM_ARRAY = 24;
constexpr int16_t DOM_TABLE = 25;
constexpr int16_t DOM_EXPR = 26;      // operator, then the operands
constexpr int16_t DOM_FUNC_ENV = 27;  // 3 sons
constexpr int16_t DOM_VAR = 28;       // 1 son: the variable body
constexpr int16_t DOM_PROC_ENV = 29;  // 1 son: the procedure environment body
constexpr int16_t DOM_EXEC = 31;      // n sons
constexpr int16_t DOM_DEBUG = 32;     // 1 son: machine integer, source position
constexpr int16_t DOM_PROC = 33;      // 13 sons
constexpr int16_t DOM_POLY = 34;
constexpr int16_t DOM_DOMAIN = 35;       // 1 son: the domain body
constexpr int16_t CAT_DOM_ELEMENT = 36;  // element of a library domain: n sons
constexpr int16_t DOM_FAIL = 37;         // no sons
constexpr int16_t DOM_RPOLY = 40;

// Number of category codes; the name table has one entry per code.
constexpr int MTR_CAT_COUNT = 50;
// Name of each category code; "" for codes without a name.
extern const char* const MEVV_CAT_NAMES[MTR_CAT_COUNT];

// Kinds held by a DOM_BOOL.
constexpr int32_t MTR_BOOL_FALSE = 3;
constexpr int32_t MTR_BOOL_UNKNOWN = 4;
constexpr int32_t MTR_BOOL_TRUE = 5;

// Son counts of the fixed-shape categories.
constexpr size_t MTR_FUNC_ENV_SONS = 3;
constexpr size_t MTR_PROC_SONS = 13;

// Frame body (memory type 37): two i32 words (next free child slot, number
// of child slots), then the child slots, each holding a frame pointer that
// is not counted as a reference.
constexpr size_t MTR_FRAME_CHILD_SLOTS = 8;
constexpr size_t MTR_FRAME_SLOTS_OFFSET = 8;
constexpr size_t MTR_FRAME_BYTES =
    MTR_FRAME_SLOTS_OFFSET + MTR_FRAME_CHILD_SLOTS * sizeof(MMMTheader*);

// Identifier value record (memory type 26): protection level in bits 16-18
// of its flags word.
constexpr uint32_t MTR_PROTECTION_SHIFT = 16;
constexpr uint32_t MTR_PROTECTION_MASK = 0x7u << MTR_PROTECTION_SHIFT;

// ---------------------------------------------------------------------------
// Category cell accessors
// ---------------------------------------------------------------------------
// Category code of a category cell (the first s16 of its data).
inline int16_t MTR_cat(const MMMTheader* x) {
    int16_t c;
    std::memcpy(&c, x->getMem(), 2);
    return c;
}
// Category flags (the second s16 of its data).
inline int16_t MTR_cat_flags(const MMMTheader* x) {
    int16_t f;
    std::memcpy(&f, x->getMem() + 2, 2);
    return f;
}
inline void MTR_set_cat_flags(MMMTheader* x, int16_t flags) {
    std::memcpy(x->getMem() + 2, &flags, 2);
}
// Checked access: the category of a category cell, -1 for anything else
// (null included).
inline int16_t MTR_category(const MMMTheader* x) {
    return x && x->getType() == MMM_CAT && x->getSize() >= 4 ? MTR_cat(x) : int16_t(-1);
}
// Son i of x; i must be below MMMcounter(x).
inline MMMTheader* MTR_son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }
// Son i of x, or null for a null x or an i beyond its sons.
inline MMMTheader* MTR_son_or_null(MMMTheader* x, size_t i) {
    return x && i < MMMcounter(x) ? *MMMgetPtrAdr(x, i) : nullptr;
}
// True when x is a category cell of category cat (null-safe).
inline bool MTR_is_cat(const MMMTheader* x, int16_t cat) {
    return x && x->getType() == MMM_CAT && x->getSize() >= 4 && MTR_cat(x) == cat;
}
// The characters of a string body (memory type 18).
inline char* MTR_get_string(MMMTheader* body) { return body->getMem() + 4; }
// The length of a string body.
inline int32_t MTR_string_length(const MMMTheader* body) {
    int32_t n;
    std::memcpy(&n, body->getMem(), 4);
    return n;
}
// The characters of a DOM_STRING (its body's characters).
inline char* MSR_get_string(MMMTheader* s) { return MTR_get_string(*MMMgetPtrAdr(s, 0)); }
// The value of a machine integer cell (memory type 14).
inline int32_t MTR_get_int(const MMMTheader* x) {
    int32_t v;
    std::memcpy(&v, x->getMem(), 4);
    return v;
}

// ---------------------------------------------------------------------------
// Shared constant objects: created by MTR_init, registered as roots,
// released by MTR_exit. Whoever returns one returns a new reference.
// ---------------------------------------------------------------------------
extern MMMTheader* ZELV_CAT_NULL;          // DOM_NULL, the empty sequence
extern MMMTheader* ZELV_CAT_NIL;           // DOM_NIL
extern MMMTheader* ZELV_CAT_FAILED;        // DOM_FAIL
extern MMMTheader* ZELV_CAT_BOOL_TRUE;     // DOM_BOOL 5
extern MMMTheader* ZELV_CAT_BOOL_UNKNOWN;  // DOM_BOOL 4
extern MMMTheader* ZELV_CAT_BOOL_FALSE;    // DOM_BOOL 3
// Keeps DOM_VAR objects unique: each variable is key and value.
extern MMMTheader* MTRV_VAR_ASS_MEM;

// Creates the variable table, the six constants and the code table (in that
// order), registering each as a root. Runs after MSG_init and MCM_init.
void MTR_init();
// Releases the constants, the code table and the variable table.
void MTR_exit();

// The store's calls into the number module and the evaluator go through
// ZELV_services (base/zel_hooks.h).

// ---------------------------------------------------------------------------
// Constructors
// ---------------------------------------------------------------------------
// A category cell of category cat with n null sons and flags 0 (4 data
// bytes); no signature. The base of the constructors below.
MMMTheader* MTR_new_cat_cell(int16_t cat, size_t n);

// Machine integer (memory type 14) holding v; signature set (= v).
MMMTheader* MTR_set_int(int32_t v);
// String body (memory type 18): i32 length, the characters, NUL; signature
// set. The counted form copies n bytes (which may include NULs).
MMMTheader* MTR_new_mmm_string(const char* text);
MMMTheader* MTR_new_mmm_string(const char* text, size_t n);
// DOM_STRING of a new body made from text; signature set.
MMMTheader* MTR_new_cat_string(const char* text);
// DOM_STRING around body (takes over); signature set.
MMMTheader* MTR_new_cat_string(MMMTheader* body);
// DOM_BOOL holding a new machine integer of kind 3, 4 or 5; any other kind
// raises 1103. Signature set.
MMMTheader* MTR_new_cat_bool(int32_t kind);
// Private NULL, NIL and FAIL objects; signature set.
MMMTheader* MTR_new_cat_null();
MMMTheader* MTR_new_cat_nil();
MMMTheader* MTR_new_cat_failed();
// DOM_EXEC with n null sons; signature set.
MMMTheader* MTR_new_cat_exec(size_t n);
// DOM_PROC_ENV around env (takes over); signature set.
MMMTheader* MTR_new_cat_proc_env(MMMTheader* env);
// DOM_SET with its one son slot empty; no signature.
MMMTheader* MTR_new_cat_set_finite();
// DOM_LIST with n element slots; no signature.
MMMTheader* MTR_new_cat_stat_list(size_t n);
// DOM_EXPR with n son slots (son 0 the operator); no signature.
MMMTheader* MTR_new_cat_expr(size_t n);
// DOM_FUNC_ENV with 3 son slots; no signature.
MMMTheader* MTR_new_cat_func_env();
// DOM_PROC with 13 son slots; no signature.
MMMTheader* MTR_new_proc();
// DOM_EXPR op(args[0], ..., args[n-1]): every part gains a reference;
// signature set.
MMMTheader* MTR_new_cat_expr_array(MMMTheader* op, size_t n, MMMTheader* const* args);
// As above, but the operands' references are taken over (op gains one).
MMMTheader* MTR_build_cat_expr_array(MMMTheader* op, size_t n, MMMTheader* const* args);
// MTR_new_cat_expr(op, n, a1, ..., an) and MTR_build_cat_expr(op, n, a1,
// ..., an): the same with the operands as arguments; n must equal their
// number (a mismatch raises 1103).
template <class... A>
MMMTheader* MTR_new_cat_expr(MMMTheader* op, size_t n, A... args) {
    const std::array<MMMTheader*, sizeof...(A)> a{{args...}};
    return MTR_new_cat_expr_array(op, n == a.size() ? n : ~size_t(0), a.data());
}
template <class... A>
MMMTheader* MTR_build_cat_expr(MMMTheader* op, size_t n, A... args) {
    const std::array<MMMTheader*, sizeof...(A)> a{{args...}};
    return MTR_build_cat_expr_array(op, n == a.size() ? n : ~size_t(0), a.data());
}
// DOM_EXPR with op (gains a reference) and n empty operand slots; its
// signature is op's until the caller computes it.
MMMTheader* MTR_new_cat_expr_empty(MMMTheader* op, size_t n);
// DOM_EXPR whose operator is the call slot(dom, name) and with n empty
// operand slots; dom and name gain a reference; no signature.
MMMTheader* MTR_build_dom_slot_empty(MMMTheader* dom, MMMTheader* name, size_t n);
// DOM_DOMAIN whose son is a new domain body (memory type 27) with n empty
// slots; no signature.
MMMTheader* MTR_new_cat_dom(size_t n);
// Library domain element (category 36) with n son slots; no signature.
MMMTheader* MTR_new_cat_ext(size_t n);
// CAT_EXT2 around x (takes over); signature set.
MMMTheader* MTR_new_cat_ext2(MMMTheader* x);
// DOM_DEBUG holding a machine integer with the source position; both
// signatures are 0.
MMMTheader* MTR_new_cat_debug(int32_t position);
// The one DOM_VAR of (depth, index), kept unique through MTRV_VAR_ASS_MEM;
// signature set.
MMMTheader* MTR_new_cat_var(int32_t depth, int32_t index);
// DOM_FRAME whose son is a new frame body (memory type 37, data cleared,
// child slot count 8) with sons parent and name (both taken over);
// signature set.
MMMTheader* MTR_new_cat_frame(MMMTheader* parent, MMMTheader* name);
// DOM_INTERVAL with n empty box slots; signature set.
MMMTheader* MTR_new_cat_interval(size_t n);
// DOM_INTERVAL of the given boxes (each gains a reference); signature set.
MMMTheader* MTR_new_interval_array(size_t n, MMMTheader* const* boxes);
template <class... A>
MMMTheader* MTR_new_interval(size_t n, A... boxes) {
    const std::array<MMMTheader*, sizeof...(A)> a{{boxes...}};
    return MTR_new_interval_array(n == a.size() ? n : ~size_t(0), a.data());
}
// Interval box (memory type 21) with four empty bound slots, no data.
MMMTheader* MTR_new_mmm_interval();
// The one identifier of a NUL-terminated name. A name of two or more
// characters that starts with '#' also gets a value record in the current
// frame, marked with protection level 4.
MMMTheader* MTR_new_cat_ident(const char* name);
// The one identifier of a name string body (borrowed).
MMMTheader* MTR_new_cat_ident_MMMstring(MMMTheader* body);

// ---------------------------------------------------------------------------
// Predicates
// ---------------------------------------------------------------------------
// True when x is a DOM_EXPR whose operator equals op structurally.
bool MTR_is_expr(MMMTheader* x, MMMTheader* op);
// DOM_EXPR with the operator _mult / _power.
bool MTR_is_mult(MMMTheader* x);
bool MTR_is_power(MMMTheader* x);
// Structural equality of two operators.
bool MTR_is_oper(MMMTheader* a, MMMTheader* b);
// Index of the first son of x equal to y structurally, or -1.
long MTR_find_in_list(MMMTheader* x, MMMTheader* y);
// When f is the identifier ln, evaluates it once per process so that its
// function environment is loaded; the result is dropped.
void MTR_load_func_env(MMMTheader* f);

// Services of the evaluator: its shared identifiers.
extern MMMTheader* ID__mult;
extern MMMTheader* ID__power;
extern MMMTheader* ID_slot;
extern MMMTheader* ID_ln;

// A new range expression _range(low, low + size - 1) of two DOM_INT
// objects, signature set. An end beyond a DOM_INT raises 1012.
MMMTheader* MTR_new_range(int32_t low, int32_t size);

#endif
