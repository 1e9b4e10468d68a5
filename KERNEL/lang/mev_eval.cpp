/*
 * Evaluates language values: MEV_eval counts the step and goes through MEVV_JumpTab, by category,
 * to a handler that returns a new reference or null. Identifiers are replaced by their values one
 * level deeper, with MEVV_ACT_DEPTH held against MEVV_LEVEL and MEVV_MAXLEVEL; calls evaluate
 * their operator first and then enter native code, a procedure or a domain method. MEV_main_eval
 * wraps a whole statement with the input hooks, the history and the catching of errors.
 * MEV_quick_exec shortens the way to built-ins with a memo that is valid for one value generation
 * and frame. MEV_init must fill the table and the slot names before anything is evaluated, and
 * MEV_exit releases them.
 */
#include "lang/mev_eval.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <vector>

#include "arith/mca_services.h"
#include "out/mio_dispatch.h"
#include "out/mio_out.h"
#include "lang/mee_domain.h"
#include "lang/mev_index.h"
#include "lang/mev_proc.h"
#include "lang/mev_profile.h"
#include "lang/mev_quick.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "lang/mut_services.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------
MEVT_eval_fn MEVV_JumpTab[MEV_CAT_COUNT];

// Work counter behind the periodic check. MEV_quick_exec advances it by hand for the steps it
// skips, and MEV_callback sets it to 0 for its own calls and then puts the old count back.
uint32_t MEVV_interrupt = 0;
// How many identifier substitutions deep the evaluation is. Code that raises it keeps the old
// value in a local and writes it back after the nested evaluation; MEV_execute starts a statement
// at 0.
int32_t MEVV_ACT_DEPTH = 0;
// Identifiers are replaced while the depth is below this. With 1, an identifier at depth 0 is
// read, but its value would be at depth 1, which is not below 1, so the value is returned as read
// and not evaluated again.
int32_t MEVV_LEVEL = 100;
int32_t MEVV_PREV_LEVEL = 100;
// Reaching this depth raises an error, unless it is MEV_MAXLEVEL_OFF; reaching LEVEL just stops
// the substitution.
int32_t MEVV_MAXLEVEL = 100;
int32_t MEVV_calctime = 0;
void (*MEVV_callback)() = nullptr;
MMMTheader* MEVV_INTERPRETER = nullptr;
MMMTheader* MEVV_EVAL_EXPR_FUNCTION_NAME = nullptr;

// Strings used as keys of domain slots. MEV_init fills these globals from kSlotNames and registers
// their addresses as collector roots, and MEV_exit frees them; before MEV_init they are null.
MMMTheader* MEVV_DOMAIN_ASS_EVALUATEFUNCTION = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_EVALUATE = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_MINUS = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_DIV = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_NOT = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_OP = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_NOPS = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_SUBSOP = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_SUBS = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_SUBSEX = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_TYPE = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_DOMTYPE = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_NAME = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_POSTEVAL = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_KEY = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_SLOT = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_MAKE_SLOT = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_CREATE_DOM_ELEM = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_INDEX = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_SETINDEX = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_SETFUNCCALL = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_NEW_EXTELEMENT = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_DOM = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_NEW = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_INDETS = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_LESS = nullptr;
MMMTheader* MEVV_DOMAIN_ASS_LEEQUAL = nullptr;
MMMTheader* MEVV_ASS_FLOAT = nullptr;
MMMTheader* MEVV_ASS_HULL = nullptr;
MMMTheader* MEVV_ASS_NOT = nullptr;
// Holds addresses of the globals above and not cells, so an entry still leads to the current
// string after MEV_init has replaced it.
MMMTheader** MEVV_DOMAIN_INDEXARRAY[17] = {};
MMMTheader* MEEV_base_domains = nullptr;
// Points at son 0 inside MEEV_base_domains and owns nothing. It is set and cleared together with
// that record, since it would dangle once the record is freed.
MMMTheader** MEEV_domain_array = nullptr;

namespace {

// Releases a held reference unless it was handed on.
struct Held {
    // The one reference this holder owns, or null; the destructor passes it to MMMfree in either
    // case.
    MMMTheader* cell;
    explicit Held(MMMTheader* c = nullptr) : cell(c) {}
    ~Held() { MMMfree(cell); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Hands the reference to the caller. The cell is nulled first, so the destructor does not
    // release what now belongs to someone else.
    MMMTheader* take() {
        MMMTheader* c = cell;
        cell = nullptr;
        return c;
    }
    // Takes over a reference that must already be the caller's own. When the new cell hangs below
    // the held one, as son 0 of a function environment does, it has to be copied in the argument,
    // because the old cell is freed before the new one is stored.
    void reset(MMMTheader* c) {
        MMMfree(cell);
        cell = c;
    }
};

// ----- dispatch ------------------------------------------------------------
MMMTheader* dispatch(MMMTheader* value, int32_t context, int32_t flags) {
    // Does not count the step itself: MEV_eval, MEV_execute and the argument loops call MEV_count
    // before coming here. CAT_EXT2 has no handler in the table and is handed back before the range
    // test.
    const int16_t c = MTR_category(value);
    if (c == CAT_EXT2) return MMMcopy(value);
    if (c < 0 || c >= MEV_CAT_COUNT || !MEVV_JumpTab[c]) MEV_set_error(kErrInternal, "MEV_eval");
    MEV_check_stack();
    return MEVV_JumpTab[c](value, context, flags);
}

// MEV_eval(op, MEV_CTX_OPERATOR, 0) for the operator of a call; an
// identifier (the usual operator) goes to its handler without the table.
// *inner is set when the result is already son 0 of the function
// environment the identifier stands for.
MMMTheader* eval_operator(MMMTheader* op, bool* inner) {
    // The short way holds only while the table still names MEV_eval_ident for identifiers. With
    // another handler installed, the operator takes the general way so that the handler is
    // reached.
    if (MTR_category(op) != DOM_IDENT || MEVV_JumpTab[DOM_IDENT] != MEV_eval_ident)
        return MEV_eval(op, MEV_CTX_OPERATOR, 0);
    // This count and stack check stand in for the ones that MEV_eval and dispatch would have made
    // for the identifier.
    MEV_count();
    MEV_check_stack();
    // A function environment that the identifier's look-up cache holds: what
    // MEV_eval_ident gives for it, without the general read.
    if (MEV_deeper_level_open()) {
        // Borrowed from the cache, so it is copied before it is returned. The test for at least
        // one son comes before son 0 is read.
        MMMTheader* v = MID_cached_ident_val(op);
        if (MTR_category(v) == DOM_FUNC_ENV && MMMcounter(v) > 0) {
            const int32_t kept = MEVV_ACT_DEPTH;
            MEVV_ACT_DEPTH = kept + 1;
            // Second count and check, for the value: on the general way it would be evaluated as a
            // step of its own, one level deeper. Column 57 is the one MEV_eval_cat_func_env uses.
            MEV_count();
            MEV_check_stack();
            MEV_legal_check(MEV_CTX_OPERATOR, 57);
            MEVV_ACT_DEPTH = kept;
            *inner = true;
            // Returning son 0 at once spares the caller the unwrapping. *inner tells MEV_eval_expr
            // so, which otherwise would unwrap a second time if son 0 were itself a function
            // environment.
            return MMMcopy(MTR_son(v, 0));
        }
    }
    return MEV_eval_ident(op, MEV_CTX_OPERATOR, 0);
}

// For values that evaluate to themselves: checks that the column is allowed in this context and
// returns a further reference to the same cell. The check is left out while an error is already
// pending.
MMMTheader* self_eval(MMMTheader* x, int32_t context, int32_t column) {
    if (MEVV_ERROR == 0) MEV_legal_check(context, column);
    return MMMcopy(x);
}

// Compares the text and not the cell, so it holds for whichever identifier cell carries this name.
bool ident_named(MMMTheader* ident, const char* name) {
    if (MTR_category(ident) != DOM_IDENT) return false;
    MMMTheader* body = MTR_son(ident, 0);
    return body && body->getType() == MMM_STRING && std::strcmp(MTR_get_string(body), name) == 0;
}

bool is_constant_ident(MMMTheader* x) {
    return ident_named(x, "PI") || ident_named(x, "EULER") || ident_named(x, "CATALAN");
}

// The native entry of a code cell; a cell that is not one raises 1103.
MTRTfunction code_entry(MMMTheader* code) {
    // The size is tested before the function pointer is read out, so that a short cell cannot be
    // read past its end.
    if (!code || code->getType() != MMM_CODE || code->getSize() < sizeof(MTRTfunction))
        MEV_set_error(kErrInternal, "MEV_eval_expr");
    MTRTfunction f = MTR_code_function(code);
    if (!f) MEV_set_error(kErrInternal, "MEV_eval_expr");
    return f;
}

// *cell made private with son i replaced by value (reference taken over).
void put_son(MMMTheader** cell, size_t i, MMMTheader* value) {
    // The address of the slot is taken after MMMchange, which may put another cell into *cell. The
    // signature is left as it was: callers finish with MSG_sig or MSG_change_sig once their
    // changes are done.
    MMMchange(cell);
    MMMTheader** slot = MMMgetPtrAdr(*cell, i);
    MMMfree(*slot);
    *slot = value;
}

// Removes son i of *cell, made private.
void remove_son(MMMTheader** cell, size_t i) {
    // With sons f, a, b, c and i = 1, a is freed and two sons move down, giving f, b, c, c. The
    // last slot is nulled because its reference now belongs to slot 2, and then the count drops
    // from 4 to 3. The signature is left to the caller.
    MMMchange(cell);
    MMMTheader* c = *cell;
    const size_t n = MMMcounter(c);
    MMMfree(MTR_son(c, i));
    MMMshift(c, i + 1, c, i, n - i - 1);
    *MMMgetPtrAdr(c, n - 1) = nullptr;
    MMMnewcounter(cell, n - 1);
}

// The arguments treated as the flags ask (0x100 as they stand, 0x80
// flattened with mode 2, else evaluated at row 22).
MMMTheader* plain_args(MMMTheader* call, int32_t flags) {
    // The tests are ordered: when both flags are set, the call is returned as it stands and is not
    // flattened.
    if (flags & MEV_FLAG_AS_IS) return MMMcopy(call);
    if (flags & MEV_FLAG_FLAT_ONLY) {
        Held c(MMMcopy(call));
        MGS_flat(&c.cell, MGS_FLAT_EXPRSEQ);
        return c.take();
    }
    // The position of a domain element is of no interest here. Options 0 leave out
    // MEV_OPT_STOP_FAIL, the one case in which MEV_eval_args gives null, so a cell comes back.
    int32_t first = 0;
    return MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first);
}

// ----- start-up helpers ----------------------------------------------------

struct SlotName {
    MMMTheader** global;
    const char* text;
};
// One list serves MEV_init for filling and rooting and MEV_exit for freeing, so a new slot name
// needs just one line here. The text "_not" stands twice on purpose of the table: it fills two
// different globals.
const SlotName kSlotNames[] = {
    {&MEVV_DOMAIN_ASS_EVALUATEFUNCTION, "func_call"},
    {&MEVV_DOMAIN_ASS_EVALUATE, "evaluate"},
    {&MEVV_DOMAIN_ASS_MINUS, "negate"},
    {&MEVV_DOMAIN_ASS_DIV, "invert"},
    {&MEVV_DOMAIN_ASS_NOT, "_not"},
    {&MEVV_DOMAIN_ASS_OP, "op"},
    {&MEVV_DOMAIN_ASS_NOPS, "nops"},
    {&MEVV_DOMAIN_ASS_SUBSOP, "subsop"},
    {&MEVV_DOMAIN_ASS_SUBS, "subs"},
    {&MEVV_DOMAIN_ASS_SUBSEX, "subsex"},
    {&MEVV_DOMAIN_ASS_TYPE, "type"},
    {&MEVV_DOMAIN_ASS_DOMTYPE, "domtype"},
    {&MEVV_DOMAIN_ASS_NAME, "Name"},
    {&MEVV_DOMAIN_ASS_POSTEVAL, "posteval"},
    {&MEVV_DOMAIN_ASS_KEY, "key"},
    {&MEVV_DOMAIN_ASS_SLOT, "slot"},
    {&MEVV_DOMAIN_ASS_MAKE_SLOT, "make_slot"},
    {&MEVV_DOMAIN_ASS_CREATE_DOM_ELEM, "create_dom_elem"},
    {&MEVV_DOMAIN_ASS_INDEX, "_index"},
    {&MEVV_DOMAIN_ASS_SETINDEX, "set_index"},
    {&MEVV_DOMAIN_ASS_SETFUNCCALL, "set_func_call"},
    {&MEVV_DOMAIN_ASS_NEW_EXTELEMENT, "new_extelement"},
    {&MEVV_DOMAIN_ASS_DOM, "dom"},
    {&MEVV_DOMAIN_ASS_NEW, "new"},
    {&MEVV_DOMAIN_ASS_INDETS, "indets"},
    {&MEVV_DOMAIN_ASS_LESS, "_less"},
    {&MEVV_DOMAIN_ASS_LEEQUAL, "_leequal"},
    {&MEVV_ASS_FLOAT, "float"},
    {&MEVV_ASS_HULL, "hull"},
    {&MEVV_ASS_NOT, "_not"},
};

// The position counts, unlike in kSlotNames: MEV_init copies this array index by index. Position
// 12, for example, is the posteval slot, and 12 is the number MEV_eval_ident gives to
// MEE_domain_ass_call1quick. Inserting an entry in the middle would shift the numbers after it.
MMMTheader** const kQuickIndex[17] = {
    nullptr,
    &MEVV_DOMAIN_ASS_MINUS,
    &MEVV_DOMAIN_ASS_DIV,
    &MEVV_DOMAIN_ASS_NOT,
    &MEVV_DOMAIN_ASS_EVALUATE,
    &MEVV_DOMAIN_ASS_OP,
    &MEVV_DOMAIN_ASS_NOPS,
    &MEVV_DOMAIN_ASS_SUBSOP,
    &MEVV_DOMAIN_ASS_SUBS,
    &MEVV_DOMAIN_ASS_TYPE,
    &MEVV_DOMAIN_ASS_DOMTYPE,
    &MEVV_DOMAIN_ASS_NAME,
    &MEVV_DOMAIN_ASS_POSTEVAL,
    &MEVV_DOMAIN_ASS_KEY,
    &MEVV_DOMAIN_ASS_SLOT,
    &MEVV_DOMAIN_ASS_MAKE_SLOT,
    &MEVV_DOMAIN_ASS_CREATE_DOM_ELEM,
};

// Clears the table first, so that a category without a line below stays null and dispatch raises
// an internal error for it instead of jumping through a stale pointer.
void fill_jump_table() {
    for (auto& e : MEVV_JumpTab) e = nullptr;
    MEVV_JumpTab[CAT_BIG_INT] = MEV_eval_cat_apm;
    MEVV_JumpTab[DOM_INT] = MEV_eval_cat_apm;
    MEVV_JumpTab[DOM_RAT] = MEV_eval_cat_apm;
    MEVV_JumpTab[DOM_COMPLEX] = MEV_eval_cat_apm;
    MEVV_JumpTab[DOM_FLOAT] = MEV_eval_cat_float;
    MEVV_JumpTab[DOM_INTERVAL] = MEV_eval_cat_interval;
    MEVV_JumpTab[DOM_STRING] = MEV_eval_cat_string;
    MEVV_JumpTab[DOM_BOOL] = MEV_eval_cat_bool;
    MEVV_JumpTab[DOM_NULL] = MEV_eval_cat_null;
    MEVV_JumpTab[DOM_NIL] = MEV_eval_cat_nil;
    MEVV_JumpTab[DOM_FRAME] = MEV_eval_cat_frame;
    MEVV_JumpTab[DOM_IDENT] = MEV_eval_ident;
    MEVV_JumpTab[DOM_SET] = MEV_eval_set;
    MEVV_JumpTab[DOM_LIST] = MEV_eval_stat_list;
    MEVV_JumpTab[DOM_ARRAY] = MEV_eval_cat_array;
    MEVV_JumpTab[DOM_TABLE] = MEV_eval_cat_table;
    MEVV_JumpTab[DOM_EXPR] = MEV_eval_expr;
    MEVV_JumpTab[DOM_FUNC_ENV] = MEV_eval_cat_func_env;
    MEVV_JumpTab[DOM_VAR] = MEV_eval_var;
    MEVV_JumpTab[DOM_PROC_ENV] = MEV_eval_cat_proc_env;
    MEVV_JumpTab[DOM_EXEC] = MEV_eval_cat_exec;
    MEVV_JumpTab[DOM_DEBUG] = MEV_eval_debug;
    MEVV_JumpTab[DOM_PROC] = MEV_eval_proc;
    MEVV_JumpTab[DOM_POLY] = MEV_eval_cat_poly;
    MEVV_JumpTab[DOM_DOMAIN] = MEV_eval_cat_dom;
    MEVV_JumpTab[CAT_DOM_ELEMENT] = MEV_eval_ext;
    MEVV_JumpTab[DOM_FAIL] = MEV_eval_cat_failed;
    MEVV_JumpTab[DOM_RPOLY] = MEV_eval_cat_rpoly;
}

// With LEVEL and MAXLEVEL both 100, an identifier with a value at depth 99 computes depth 100 and
// raises the MAXLEVEL error before LEVEL can stop the substitution quietly. An endless chain of
// identifiers therefore ends in an error.
void set_defaults() {
    MEVV_MAXDEPTH = 500;
    MEVV_LEVEL = 100;
    MEVV_PREV_LEVEL = 100;
    MEVV_MAXLEVEL = 100;
    ZELV_env.setStatusContinue();
    MEVV_ACT_DEPTH = 0;
}

void clear_runtime() {
    ZELV_REAL_PROC_DEPTH = 0;
    MEVV_ACT_ENV = nullptr;
    MEVV_ERROR = 0;
}

// Builds one domain for each category that has a non-empty name and enters it under the category
// number. Does nothing when MEE_up() says no.
void make_base_domains() {
    if (!MEE_up()) return;
    for (int c = 0; c < MTR_CAT_COUNT; ++c) {
        const char* name = MEVV_CAT_NAMES[c];
        if (!name || !*name) continue;
        Held key(MTR_new_cat_string(name));
        bool created = false;
        Held dom(MEE_get_domain(key.cell, &created));
        if (dom.cell) MEE_write_domain(c, dom.cell);
    }
}

// Every domain of the table loses its body.
void empty_domains() {
    // Must run before MEVV_DOMAIN_ASS_MEM is freed, since it finds the domains through that table.
    // In the content list, son 1 of an entry is the domain and son 2 the next entry.
    if (!MEVV_DOMAIN_ASS_MEM) return;
    MMMTheader* list = MAM_content(MEVV_DOMAIN_ASS_MEM);
    for (MMMTheader* e = list; e; e = MTR_son(e, 2)) {
        MMMTheader* dom = MTR_son(e, 1);
        if (MTR_category(dom) == DOM_DOMAIN && MMMcounter(dom) > 0) {
            // Just son 0 goes; the domain cell itself stays. The slot is nulled after the free, so
            // that a later release of the domain does not meet the freed body.
            MMMTheader** body = MMMgetPtrAdr(dom, 0);
            MMMfree(*body);
            *body = nullptr;
        }
    }
    MAM_free_ext_list(list);
}

// Can be called when nothing was built, as MEV_init does on its first run. The slots are emptied
// before the record that contains them is freed.
void release_base_domains() {
    if (MEEV_base_domains) {
        for (size_t i = 0; i < MMMcounter(MEEV_base_domains); ++i) {
            MMMTheader** s = MMMgetPtrAdr(MEEV_base_domains, i);
            MMMfree(*s);
            *s = nullptr;
        }
    }
    MMMfree(MEEV_base_domains);
    MEEV_base_domains = nullptr;
    MEEV_domain_array = nullptr;
}

// ----- services installed into other modules --------------------------------
MMMTheader* eval_once(MMMTheader* x) { return MEV_eval(x, MEV_CTX_ARG, 0); }

// Adapts the arithmetic library's signature to the evaluator's: the long values are narrowed to 32
// bits, and variant selects between the two prologues. Any variant other than MCA_PROLOGUE_FUNC_1
// gets the general one.
int16_t arith_header(MMMTheader* call, long context, long flags, MMMTheader* function, int variant,
                     long options, MMMTheader** result) {
    const int32_t ctx = static_cast<int32_t>(context);
    const int32_t fl = static_cast<int32_t>(flags);
    const int32_t opt = static_cast<int32_t>(options);
    if (variant == MCA_PROLOGUE_FUNC_1)
        return MEV_header_func_1(call, opt, ctx, fl, function, MEV_FLATTEN_NORMAL, MEV_CTX_ARG,
                                 result, MEV_COL_NONE, MEV_OVL_NO_ERROR, 1, -1, 0);
    return MEV_header_func(call, opt, ctx, fl, function, MEV_FLATTEN_NORMAL, MEV_CTX_ARG, result,
                           MEV_COL_NONE, MEV_OVL_NO_ERROR, 1, -1, 0);
}

bool mut_flat(MMMTheader** cell, int32_t mode) { return MGS_flat(cell, mode); }

}  // namespace

// Stores function pointers through which other modules reach the evaluator. The power operator is
// wrapped in a function, so ID__power is read at the time of use and need not be set yet when this
// runs.
void MEV_install_services() {
    ZELV_services.eval_once = eval_once;
    ZELV_services.header_func = arith_header;
    // abs(1 + I) builds the power 2^(1/2) with it.
    ZELV_services.power_operator = [] { return ID__power; };
    ZELV_services.flat = mut_flat;
    ZELV_services.store_prologue = MEV_header_func;
}

// ---------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval(MMMTheader* value, int32_t context, int32_t flags) {
    // The result is the caller's own reference. It can be null, for instance for a debug mark in
    // statement context; MEV_eval_any is the form that replaces null by a value.
    MEV_count();
    return dispatch(value, context, flags);
}

MMMTheader* MEV_eval_any(MMMTheader* value, int32_t context, int32_t flags) {
    MMMTheader* r = MEV_eval(value, context, flags);
    if (r) return r;
    return MMMcopy(MEVV_ASSIGNED ? MEVV_EVAL_LAST : ZELV_CAT_NULL);
}

// Runs one statement from depth 0 whatever the depth of the caller, and puts that depth back
// afterwards. MEVV_ASSIGNED is cleared first, so that a statement without a result takes up
// MEVV_EVAL_LAST only if it assigned something itself.
MMMTheader* MEV_execute(MMMTheader* statement) {
    const int32_t depth = MEVV_ACT_DEPTH;
    MEVV_ASSIGNED = 0;
    MEVV_ACT_DEPTH = 0;
    MEV_count();
    MMMTheader* r = dispatch(statement, MEV_CTX_STMT, 0);
    MEVV_ACT_DEPTH = depth;
    // A statement that gave no result of its own leaves here, before the history ring is touched.
    if (!r) return MMMcopy(MEVV_ASSIGNED && MEVV_EVAL_LAST ? MEVV_EVAL_LAST : ZELV_CAT_NULL);
    MMMTheader* env = MEVV_ACT_ENV;
    // The history word and all three history slots must exist in the current environment before
    // they are used; the size is counted in 4-byte words.
    if (env && env->getType() == MMM_PROC_ENV && env->getSize() >= 4 * (MPE_W_HISTORY + 1) &&
        MMMcounter(env) > MPE_HISTORY + 2) {
        // The last three results of a procedure environment are kept in a ring. With the word at
        // 2, the result goes to slot MPE_HISTORY + 2 and the word becomes (2 + 1) % 3 = 0, so the
        // next result overwrites the oldest. A word outside 0 to 2 starts again at 0.
        int32_t ring = MPE_word(env, MPE_W_HISTORY);
        if (ring < 0 || ring > 2) ring = 0;
        MMMreplace(MMMgetPtrAdr(env, MPE_HISTORY + static_cast<size_t>(ring)), r);
        MPE_set_word(env, MPE_W_HISTORY, (ring + 1) % 3);
    }
    return r;
}

namespace {
// Applies an input hook to the statement. A hook that fails is dropped
// (its error is reported as the statement's): kept, it would fail every
// later input too, the one that resets it included.
MMMTheader* call_input_hook(MMMTheader** hook, MMMTheader* statement) {
    try {
        return MIO_call_eval(*hook, statement);
    } catch (const MEVT_error&) {
        // Nil is the value that MEV_main_eval takes for "no hook", so the next input runs without
        // it.
        MMMreplace(hook, ZELV_CAT_NIL);
        throw;
    }
}
}  // namespace

// Returns the caller's own reference, or null after an error. A raised MEVT_error ends here and is
// not passed on; the hooks run inside the same try block, so their errors end the statement too.
MMMTheader* MEV_main_eval(MMMTheader* statement, bool interactive, bool /*ignored*/, bool record) {
    Held stmt(MMMcopy(statement));
    ZELV_env.setStatusContinue();
    MMMTheader* result = nullptr;
    try {
        if (interactive) {
            if (ZELV_env.getDebugMode() & ZEL_DEBUG) ZELV_lang_services.debug_reset_last_info();
            MEVV_calctime = static_cast<int32_t>(std::time(nullptr));
        }
        MMMTheader* filter = MEVV_pref.filterInput;
        if (filter && MTR_category(filter) != DOM_NIL) {
            MMMTheader* r = call_input_hook(&MEVV_pref.filterInput, stmt.cell);
            // The filter's answer replaces the statement for everything that follows: the second
            // hook, the execution and the history. A null answer becomes the null object, so there
            // is still a statement to execute.
            stmt.reset(r ? r : MMMcopy(ZELV_CAT_NULL));
        }
        MMMTheader* post = MEVV_pref.postInput;
        // Only runs outside procedures, and its result is thrown away: it sees the filtered
        // statement but cannot change it.
        if (ZELV_REAL_PROC_DEPTH == 0 && post && MTR_category(post) != DOM_NIL)
            MMMfree(call_input_hook(&MEVV_pref.postInput, stmt.cell));
        result = MEV_execute(stmt.cell);
        if (record) MHI_insert_history(stmt.cell, result);
    } catch (const MEVT_error&) {
        // There is a result to free only when recording the history raised, after the statement
        // had already been executed.
        MMMfree(result);
        result = nullptr;
    }
    // A quit requested by the statement must outlive it; any other status goes back to continue
    // for the next input.
    if (!ZELV_env.getStatusQuit()) ZELV_env.setStatusContinue();
    return result;
}

// ----- self-evaluating categories ---------------------------------------------
// Each number kind is checked in its own column: a complex number is no
// operand of the order relations and of _mod.
MMMTheader* MEV_eval_cat_apm(MMMTheader* x, int32_t c, int32_t) {
    return self_eval(x, c, MEV_COL_CAT + MTR_category(x));
}
MMMTheader* MEV_eval_cat_float(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 32); }
MMMTheader* MEV_eval_cat_interval(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 38); }
MMMTheader* MEV_eval_cat_string(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 40); }
MMMTheader* MEV_eval_cat_bool(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 41); }
MMMTheader* MEV_eval_cat_null(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 43); }
MMMTheader* MEV_eval_cat_nil(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 44); }
MMMTheader* MEV_eval_cat_frame(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 49); }
MMMTheader* MEV_eval_cat_array(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 54); }
MMMTheader* MEV_eval_cat_table(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 55); }
MMMTheader* MEV_eval_cat_func_env(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 57); }
MMMTheader* MEV_eval_cat_proc_env(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 59); }
// Unlike its neighbours this one makes no legality check, so an exec cell passes in whatever
// context it appears.
MMMTheader* MEV_eval_cat_exec(MMMTheader* x, int32_t, int32_t) { return MMMcopy(x); }
MMMTheader* MEV_eval_cat_poly(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 64); }
MMMTheader* MEV_eval_cat_dom(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 65); }
MMMTheader* MEV_eval_cat_failed(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 67); }
MMMTheader* MEV_eval_cat_rpoly(MMMTheader* x, int32_t c, int32_t) { return self_eval(x, c, 70); }

// ----- identifiers -------------------------------------------------------------
MMMTheader* MEV_eval_ident(MMMTheader* ident, int32_t context, int32_t flags) {
    // Reads the value and evaluates it one level deeper. The identifier itself is the result when
    // it has no value, when LEVEL is reached or when MEV_FLAG_NORMALISE is set. A local copy of
    // the depth is written back after each nested step.
    if (!(flags & MEV_FLAG_NORMALISE)) {
        const bool limited = MEVV_MAXLEVEL != MEV_MAXLEVEL_OFF;
        if (limited && MEVV_ACT_DEPTH >= MEVV_MAXLEVEL) MEV_stack_exhausted();
        if (MEVV_ACT_DEPTH < MEVV_LEVEL) {
            // A value found through an identifier is treated as an argument and no longer as a
            // statement, also when the identifier alone was the statement.
            if (context == MEV_CTX_STMT) context = MEV_CTX_ARG;
            MMMTheader* record = nullptr;
            Held value(MID_read_ident_val(ident, &record));
            if (value.cell) {
                const int16_t vc = MTR_category(value.cell);
                if (vc == DOM_ARRAY) MAR_set_name(value.cell, ident);
                else if (vc == DOM_TABLE) MTA_set_name(value.cell, ident);
                // The value lives one level below the identifier, and that level is tested against
                // MAXLEVEL even if LEVEL then keeps the value from being evaluated.
                const int32_t d = MEVV_ACT_DEPTH + 1;
                if (limited && d >= MEVV_MAXLEVEL) MEV_stack_exhausted();
                const int32_t kept = MEVV_ACT_DEPTH;
                if (d < MEVV_LEVEL) {
                    // A settled sum, product or power evaluates to itself:
                    // it is not walked again. Its operators are looked up one
                    // level deeper, so that level must not hit MAXLEVEL.
                    const bool settle = record && vc == DOM_EXPR && context == MEV_CTX_ARG &&
                                        flags == 0 && (!limited || d + 1 < MEVV_MAXLEVEL) &&
                                        !MEVV_profile && !(ZELV_env.getDebugMode() & ZEL_DEBUG);
                    if (settle && (MID_value_settled(record) ||
                                   MID_value_resettled(record, value.cell)))
                        return value.take();
                    if (settle) {
                        // A settled form in normal form is marked without being
                        // evaluated (its powers are, at the level it would be).
                        MEVV_ACT_DEPTH = d;
                        const bool normal = MID_value_normal(record, value.cell);
                        MEVV_ACT_DEPTH = kept;
                        if (normal) return value.take();
                    }
                    if (vc == DOM_FUNC_ENV) {
                        // What MEV_eval does for a function environment (an
                        // operator read through its identifier), inline.
                        MEVV_ACT_DEPTH = d;
                        MEV_count();
                        MEV_check_stack();
                        if (MEVV_ERROR == 0) MEV_legal_check(context, 57);
                        MEVV_ACT_DEPTH = kept;
                        return value.take();
                    }
                    // Evaluating the value can run code that changes or drops this identifier's
                    // record, so a reference of its own keeps the record until the result has been
                    // compared.
                    Held kept_record(settle ? MMMcopy(record) : nullptr);
                    // Taken before the evaluation. The value may be marked as settled only if it
                    // came back equal and no value changed meanwhile; after a change, the equality
                    // could rest on something that no longer holds.
                    const uint64_t generation = MNSV_value_generation;
                    MEVV_ACT_DEPTH = d;
                    MMMTheader* r = MEV_eval(value.cell, context, flags);
                    MEVV_ACT_DEPTH = kept;
                    if (settle && generation == MNSV_value_generation &&
                        MCM_equal_intern(r, value.cell))
                        MID_settle_value(record, value.cell);
                    return r;
                }
                // Reached when LEVEL forbids evaluating the value. A domain element still gets its
                // posteval method called at the deeper level; if that gives null, the element is
                // returned as read.
                if (vc == CAT_DOM_ELEMENT) {
                    MEVV_ACT_DEPTH = d;
                    MMMTheader* r =
                        MEE_domain_ass_call1quick(0, 12, value.cell, context, flags);
                    MEVV_ACT_DEPTH = kept;
                    if (r) return r;
                }
                return value.take();
            }
        }
    }
    return self_eval(ident, context, MEV_COL_CAT + DOM_IDENT);
}

// ----- calls ---------------------------------------------------------------------
MMMTheader* MEV_eval_expr(MMMTheader* call, int32_t context, int32_t flags) {
    // Evaluates the operator first, then chooses by its category. An expression without sons has
    // no operator and raises an internal error before son 0 is read.
    if (MMMcounter(call) == 0) MEV_set_error(kErrInternal, "MEV_eval_expr");
    MMMTheader* written = MTR_son(call, 0);
    bool inner = false;
    // With MEV_FLAG_OP_DONE, son 0 is already the evaluated operator and is taken as it is.
    Held op(flags & MEV_FLAG_OP_DONE ? MMMcopy(written) : eval_operator(written, &inner));
    // Cleared because flags are handed on to the evaluation of the arguments. A nested call such
    // as g(x) in f(g(x)) would otherwise take its own operator for evaluated.
    flags &= ~MEV_FLAG_OP_DONE;
    if (!inner && MTR_category(op.cell) == DOM_FUNC_ENV && MMMcounter(op.cell) > 0)
        op.reset(MMMcopy(MTR_son(op.cell, 0)));

    switch (MTR_category(op.cell)) {
    case DOM_IDENT:
        // Applying one of the three constants drops the arguments: PI(3) gives PI.
        if (is_constant_ident(op.cell)) return op.take();
        if (MEVV_ACT_DEPTH < MEVV_LEVEL)
            return MEV_eval_unknown_function(call, context, flags, op.cell);
        return MMMcopy(call);
    case DOM_EXPR:
        return MEV_eval_expr_function(call, context, flags, op.cell);
    case DOM_EXEC: {
        MMMTheader* exec = op.cell;
        if (MMMcounter(exec) == 0) MEV_set_error(kErrInternal, "MEV_eval_expr");
        auto entry = reinterpret_cast<MEVT_builtin_fn>(code_entry(MTR_son(exec, 0)));
        Held passed(MMMcopy(call));
        // Son 2 of an exec cell with four sons is the registered name. A call written with another
        // name is passed on under the registered one: with g standing for the built-in f, g(x)
        // reaches the native code as f(x).
        if (MMMcounter(exec) == 4) {
            MMMTheader* name = MTR_son(exec, 2);
            if (MTR_category(name) == DOM_STRING) {
                MMMTheader* body = MTR_son(name, 0);
                // Written with the registered name: the identifier shares its body.
                const bool same = (MTR_category(written) == DOM_IDENT &&
                                   MTR_son(written, 0) == body) ||
                                  MCM_compare_MMMstring_ident(body, written);
                if (!same) {
                    // The change is made on the held copy, so the expression the caller wrote
                    // keeps its operator. Its signature has to be computed anew, as the operator
                    // is part of the call.
                    put_son(&passed.cell, 0, MTR_new_cat_ident_MMMstring(body));
                    MSG_sig(passed.cell);
                }
            }
        }
        return entry(passed.cell, context, flags, exec);
    }
    case DOM_PROC: {
        if (MMMcounter(op.cell) == 0) MEV_set_error(kErrInternal, "MEV_eval_expr");
        auto entry = reinterpret_cast<MEVT_builtin_fn>(code_entry(MTR_son(op.cell, 0)));
        return entry(call, context, flags, op.cell);
    }
    // For an operator of another kind, such as a domain element, the call is rebuilt with the
    // evaluated operator and offered to the func_call slot, with sons 0 to last as operands. When
    // that gives null, the operator itself is the result and the arguments are dropped.
    default: {
        if (flags & MEV_FLAG_NORMALISE) return MMMcopy(call);
        Held c(MMMcopy(call));
        put_son(&c.cell, 0, MMMcopy(op.cell));
        MSG_sig(c.cell);
        int32_t kinds = 0;
        const int32_t last = static_cast<int32_t>(MMMcounter(c.cell)) - 1;
        MMMTheader* r = MEE_domain_ass_callm(1, MEVV_DOMAIN_ASS_EVALUATEFUNCTION, c.cell, context,
                                             flags, 0, last, 0, 0, &kinds);
        return r ? r : op.take();
    }
    }
}

// ----- quick calls of built-ins ----------------------------------------------------
namespace {
// What the quick way found for an operator name: valid while no value,
// property or frame changed (MNSV_value_generation stays; a write over a
// function environment always moves it) in the same current frame. The
// exec cell shares the name's body, so that body lives as long as the
// entry is valid.
struct QuickMemo {
    // Compared as an address and not counted as a reference; the validity rule above is what keeps
    // the comparison meaningful.
    MMMTheader* body = nullptr;
    uint64_t generation = 0;
    MMMTheader* frame = nullptr;
    MMMTheader* exec = nullptr;
    MEVT_quick_entry entry = nullptr;
};
// Pairs of entries picked by folded address bits of the name's body: the
// few operators of a loop body seldom meet in one pair.
constexpr int kQuickMemoBits = 5;
// 32 entries, that is 16 pairs; a pair starts at an even index.
QuickMemo quick_memo[1 << kQuickMemoBits];

// Entries hold bare addresses, so they are wiped whenever MEV_init, MEV_reset or MEV_exit renews
// the state those addresses belong to.
void clear_quick_memo() {
    for (QuickMemo& m : quick_memo) m = QuickMemo();
}

// The built-in the identifier written stands for in the current frame, by
// the look-up cache; null when the quick way does not apply.
MMMTheader* quick_builtin(MMMTheader* written, MEVT_quick_entry* entry) {
    // Walks from the cached value to son 0 of its function environment, the exec cell, and to the
    // native code in son 0 of that. Each step tests kind and size before the next son is read. The
    // result is borrowed.
    MMMTheader* v = MID_cached_ident_val(written);
    if (MTR_category(v) != DOM_FUNC_ENV || MMMcounter(v) == 0) return nullptr;
    MMMTheader* exec = MTR_son(v, 0);
    if (MTR_category(exec) != DOM_EXEC || MMMcounter(exec) != 4) return nullptr;
    // Written with the registered name: the identifier shares its body.
    MMMTheader* name = MTR_son(exec, 2);
    // A call through another name must be rewritten to the registered one, which MEV_eval_expr
    // does. The quick way passes the call unchanged and so has to refuse it.
    if (MTR_category(name) != DOM_STRING || MTR_son(name, 0) != MTR_son(written, 0))
        return nullptr;
    MMMTheader* code = MTR_son(exec, 0);
    if (!code || code->getType() != MMM_CODE || code->getSize() < sizeof(MTRTfunction))
        return nullptr;
    auto f = reinterpret_cast<MEVT_quick_entry>(MTR_code_function(code));
    if (!f) return nullptr;
    *entry = f;
    return exec;
}

// quick_builtin through the memo.
[[gnu::always_inline]] inline MMMTheader* quick_memo_lookup(MMMTheader* written,
                                                            MEVT_quick_entry* entry) {
    MMMTheader* body = MTR_son(written, 0);
    const uintptr_t x = reinterpret_cast<uintptr_t>(body);
    // The mask is 32 - 2 = 30, binary 11110, so i is even and i + 1 stays within the table. For
    // address 0x1000 the shifts give 0x200, 0x10 and 0; their exclusive or is 0x210, masked 16,
    // and the name belongs to entries 16 and 17.
    const size_t i = ((x >> 3) ^ (x >> 8) ^ (x >> 13)) & ((1u << kQuickMemoBits) - 2);
    for (size_t j = i; j <= i + 1; ++j) {
        const QuickMemo& m = quick_memo[j];
        if (m.body == body && m.generation == MNSV_value_generation &&
            m.frame == MFRV_CURRENT_FRAME) {
            *entry = m.entry;
            return m.exec;
        }
    }
    // Failures are not remembered: a name that is no built-in is looked up again each time.
    MMMTheader* exec = quick_builtin(written, entry);
    if (!exec) return nullptr;
    // Into the first entry of the pair unless it holds a valid other name.
    QuickMemo* m = &quick_memo[i];
    // An empty entry, an outdated one or an older one of the same name is overwritten in place.
    // Only a different name that is still valid keeps its entry and sends the new one to the
    // second of the pair.
    if (m->body && m->body != body && m->generation == MNSV_value_generation &&
        m->frame == MFRV_CURRENT_FRAME)
        m = &quick_memo[i + 1];
    m->body = body;
    m->generation = MNSV_value_generation;
    m->frame = MFRV_CURRENT_FRAME;
    m->exec = exec;
    m->entry = *entry;
    return exec;
}
}  // namespace

// Only finds the built-in; it neither counts nor checks depth, stack or legality, which
// MEV_quick_exec does. The exec cell is borrowed, and null means that the quick way does not
// apply.
MMMTheader* MEV_quick_builtin_of(MMMTheader* call, MEVT_quick_entry* entry) {
    if (MTR_category(call) != DOM_EXPR || MMMcounter(call) == 0) return nullptr;
    MMMTheader* written = MTR_son(call, 0);
    if (MTR_category(written) != DOM_IDENT) return nullptr;
    return quick_memo_lookup(written, entry);
}

// Null tells the caller to use MEV_eval instead. All grounds for refusing are tested before the
// counter is moved, so a refused call is not counted twice. The exec cell is borrowed: a caller
// that runs it must hold it.
MMMTheader* MEV_quick_exec(MMMTheader* call, int32_t flags, MEVT_quick_entry* entry) {
    if (flags & MEV_FLAG_OP_DONE) return nullptr;
    if (MTR_category(call) != DOM_EXPR || MMMcounter(call) == 0) return nullptr;
    MMMTheader* written = MTR_son(call, 0);
    if (MTR_category(written) != DOM_IDENT || MEVV_JumpTab[DOM_EXPR] != MEV_eval_expr ||
        MEVV_JumpTab[DOM_IDENT] != MEV_eval_ident)
        return nullptr;
    // The operator's value is evaluated one level deeper unless that level
    // is LEVEL (at the last level, as in a procedure, it is taken as read).
    const int32_t d = MEVV_ACT_DEPTH + 1;
    // These are the conditions under which MEV_eval_ident would not substitute the operator or
    // would raise; the general way then produces that outcome.
    if (MEVV_ACT_DEPTH >= MEVV_LEVEL || (MEVV_MAXLEVEL != MEV_MAXLEVEL_OFF && d >= MEVV_MAXLEVEL))
        return nullptr;
    const bool deeper = d < MEVV_LEVEL;
    // The counts (call, operator, and its value when evaluated) must not
    // reach the periodic check: it may run code that changes the operator's
    // value.
    if (MEVV_interrupt > MEV_INTERRUPT_LIMIT - (deeper ? 3 : 2)) return nullptr;
    MMMTheader* exec = quick_memo_lookup(written, entry);
    if (!exec) return nullptr;
    // What MEV_eval, the dispatch, eval_operator and MEV_eval_ident do on
    // the way.
    MEV_check_stack();
    // At depth 0 with LEVEL 1, d is 1 and not below LEVEL: the operator's value is not evaluated,
    // so two steps are counted, the call and the operator. With LEVEL 100 the value makes a third
    // step and is checked for legality at its own depth.
    if (!deeper) {
        MEVV_interrupt += 2;
        return exec;
    }
    MEVV_interrupt += 3;
    const int32_t kept = MEVV_ACT_DEPTH;
    MEVV_ACT_DEPTH = d;
    MEV_legal_check(MEV_CTX_OPERATOR, 57);
    MEVV_ACT_DEPTH = kept;
    return exec;
}

MMMTheader* MEV_eval_quick(MMMTheader* x, int32_t context, int32_t flags) {
    MEVT_quick_entry entry = nullptr;
    // The flags go on unchanged: MEV_FLAG_OP_DONE cannot be among them, since MEV_quick_exec
    // refuses such a call.
    if (MMMTheader* exec = MEV_quick_exec(x, flags, &entry)) {
        // The call and the built-in stay alive while it runs.
        Held op(MMMcopy(exec));
        Held passed(MMMcopy(x));
        return entry(passed.cell, context, flags, exec);
    }
    return MEV_eval(x, context, flags);
}

MMMTheader* MEV_eval_unknown_function(MMMTheader* call, int32_t context, int32_t flags,
                                      MMMTheader* op) {
    // When normalising, the written operator stays and no legality check is made; just the
    // arguments are treated.
    if (flags & MEV_FLAG_NORMALISE) return plain_args(call, flags);
    MEV_legal_check(context, MEV_CTX_ARG);
    Held c(plain_args(call, flags));
    // Compares cells. If a has the value f, the call a(x) becomes f(x) here, and a call already
    // written with that operator cell is left alone, which saves a private copy and a new
    // signature.
    if (MTR_son(c.cell, 0) != op) {
        put_son(&c.cell, 0, MMMcopy(op));
        MSG_sig(c.cell);
    }
    return c.take();
}

MMMTheader* MEV_eval_expr_function(MMMTheader* call, int32_t context, int32_t flags,
                                   MMMTheader* op) {
    // Handles calls whose operator is itself an expression, such as g(a)(x). When normalising
    // without flattening, the operator is left as written.
    if ((flags & MEV_FLAG_NORMALISE) && !(flags & MEV_FLAG_FLAT_ONLY))
        return plain_args(call, flags);
    MEV_legal_check(context, MEV_CTX_ARG);
    if (MMMcounter(op) > 0) {
        MMMTheader* g = MTR_son(op, 0);
        // Keeps the value read for g alive through the evaluation below, because the entry found
        // in its table is only borrowed.
        Held gv;
        const int16_t gc = MTR_category(g);
        if (gc == DOM_IDENT || gc == DOM_VAR) gv.reset(MPE_read_val(g));
        MMMTheader* fenv = gv.cell ? gv.cell : g;
        if (MTR_category(fenv) == DOM_FUNC_ENV) {
            // A function environment can decide what applying its expressions means. If g has an
            // entry h under "operator", then g(a)(x) is evaluated as h(g(a)(x), g(a)): the entry
            // gets the whole call and the evaluated operator.
            if (MMMTheader* entry = MEV_func_env_in(fenv, MEVV_EVAL_EXPR_FUNCTION_NAME)) {
                Held applied(MTR_new_cat_expr(entry, 2, call, op));
                return MEV_eval(applied.cell, context, flags);
            }
        }
    }
    Held c(MMMcopy(call));
    MMMTheader* written = MTR_son(call, 0);
    if (!MCM_equal_intern(op, written)) {
        // Read before the operator is exchanged, because MSG_change_sig works from the old
        // signature of the son and does not go through the whole call.
        const uint32_t oldSig = written ? written->getSig() : 0;
        put_son(&c.cell, 0, MMMcopy(op));
        MSG_change_sig(c.cell, 0, oldSig);
    }
    return plain_args(c.cell, flags);
}

// Evaluates the arguments, drops null objects, flattens and checks against row. *first becomes 0
// when there is no domain element and otherwise the position of the first one, in which case the
// row check is left out for the caller to decide. With MEV_OPT_STOP_FAIL a failed argument gives
// null and *first = -1.
MMMTheader* MEV_eval_args(MMMTheader* call, int32_t options, int32_t row, int32_t flatten,
                          int32_t flags, int32_t* first) {
    *first = 0;
    Held c(MMMcopy(call));
    if (flatten & MGS_FLAT_KEEP_FIRST) options |= MEV_OPT_KEEP_FIRST_NULL;
    bool copied = false;
    size_t i = 1;
    // The count is read anew on each turn, since removing a null object shortens the call.
    while (i < MMMcounter(c.cell)) {
        MEV_count();
        MMMTheader* a = MTR_son(c.cell, i);
        MMMTheader* r = dispatch(a, MEV_CTX_ARG, flags);
        if (!r) r = MMMcopy(ZELV_CAT_NULL);
        const int16_t rc = MTR_category(r);
        if ((options & MEV_OPT_STOP_FAIL) && rc == DOM_FAIL) {
            MMMfree(r);
            *first = -1;
            return nullptr;
        }
        if (rc == DOM_NULL) {
            // Count 2 means the operator and a single argument. With MEV_OPT_KEEP_SOLE_NULL and
            // two null arguments, the first is removed at count 3 and the second is kept at count
            // 2. MEV_OPT_KEEP_FIRST_NULL keeps whichever null stands at position 1.
            const bool keep = ((options & MEV_OPT_KEEP_SOLE_NULL) && MMMcounter(c.cell) <= 2) ||
                              ((options & MEV_OPT_KEEP_FIRST_NULL) && i == 1);
            if (!keep) {
                MMMfree(r);
                remove_son(&c.cell, i);
                copied = true;
                // i stays, because the next argument has moved into this position.
                continue;
            }
        }
        // An argument that evaluates to itself is not written back, so a call whose arguments are
        // all unchanged is returned as the same cell, without a private copy.
        if (r == a) {
            MMMfree(r);
        } else {
            put_son(&c.cell, i, r);
            copied = true;
        }
        if (*first == 0 && rc == CAT_DOM_ELEMENT) *first = static_cast<int32_t>(i);
        ++i;
    }
    // Flattening can move arguments and bring new ones in from sequences, so the position noted in
    // the loop is no longer reliable and is searched again.
    if (MGS_flat(&c.cell, flatten)) {
        *first = MEV_first_ext(c.cell, options);
        if (*first == -1) return nullptr;
    } else if (copied) {
        MSG_sig(c.cell);
    }
    if (*first != 0) return c.take();
    const size_t n = MMMcounter(c.cell);
    // Stops at the first argument that leaves an error pending, so that a later one does not add
    // its own.
    for (size_t j = 1; j < n && MEVV_ERROR == 0; ++j)
        MEV_legal_check(row, MEV_legal_column(MTR_son(c.cell, j)));
    return c.take();
}

// Starts at son 2: the operator and son 1 stay unevaluated. Null objects are dropped without
// exception, and there is neither a legality check nor a search for domain elements. Sons op, a,
// i, null, j come back as op, a, i, j.
MMMTheader* MEV_eval_args_index(MMMTheader* call, int32_t, int32_t flatten, int32_t flags) {
    Held c(MMMcopy(call));
    bool copied = false;
    size_t i = 2;
    while (i < MMMcounter(c.cell)) {
        MEV_count();
        MMMTheader* a = MTR_son(c.cell, i);
        MMMTheader* r = dispatch(a, MEV_CTX_OPERATOR, flags);
        if (!r || MTR_category(r) == DOM_NULL) {
            MMMfree(r);
            remove_son(&c.cell, i);
            copied = true;
            continue;
        }
        if (r == a) {
            MMMfree(r);
        } else {
            put_son(&c.cell, i, r);
            copied = true;
        }
        ++i;
    }
    if (!MGS_flat(&c.cell, flatten) && copied) MSG_sig(c.cell);
    return c.take();
}

// The leftmost hit decides. With MEV_OPT_STOP_FAIL, a failure before a domain element gives -1,
// and the element before the failure gives its position. Position 0 is the operator, so 0 is free
// to mean "none".
int32_t MEV_first_ext(MMMTheader* call, int32_t options) {
    const size_t n = MMMcounter(call);
    for (size_t i = 1; i < n; ++i) {
        const int16_t c = MTR_category(MTR_son(call, i));
        if (c == CAT_DOM_ELEMENT) return static_cast<int32_t>(i);
        if (c == DOM_FAIL && (options & MEV_OPT_STOP_FAIL)) return -1;
    }
    return 0;
}

MMMTheader* MEV_eval_debug(MMMTheader* mark, int32_t context, int32_t) {
    if ((ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE) ||
        ZELV_lang_services.debug_coverage_open())
        ZELV_lang_services.debug_interact(mark);
    ZELV_services.peek_events();
    // Null in statement context means "no result", so MEV_execute can fall back on the last
    // assigned value; elsewhere a value is expected, and the null object serves.
    return context == MEV_CTX_STMT ? nullptr : MMMcopy(ZELV_CAT_NULL);
}

// ---------------------------------------------------------------------------
// Entry table of a function environment
// ---------------------------------------------------------------------------
MMMTheader* MEV_func_env_in(MMMTheader* fenv, MMMTheader* key) {
    // Returns a borrowed value, or null when the environment has no table in son 2 or the table
    // has no such key. A caller that needs it beyond the life of the environment must copy it.
    if (MTR_category(fenv) != DOM_FUNC_ENV || MMMcounter(fenv) < 3) return nullptr;
    MMMTheader* table = MTR_son(fenv, 2);
    if (MTR_category(table) != DOM_TABLE) return nullptr;
    MMMTheader* value = nullptr;
    if (!MTA_read_table(table, key, 0, &value)) return nullptr;
    // The table keeps the value alive.
    MMMfree(value);
    return value;
}

void MEV_func_env_insert(MMMTheader** fenv, MMMTheader* key, MMMTheader* value, int32_t mode) {
    // Works on a private copy, grown to three sons if needed. The address of son 2 is taken after
    // both steps because either may replace the cell. Another kind of son 2 is freed and gives way
    // to a new table.
    MMMchange(fenv);
    if (MMMcounter(*fenv) < 3) MMMnewcounter(fenv, 3);
    MMMTheader** table = MMMgetPtrAdr(*fenv, 2);
    if (MTR_category(*table) != DOM_TABLE) {
        MMMfree(*table);
        *table = MTA_new_table();
    }
    MTA_write_table(table, key, 0, value, mode);
    MSG_sig(*fenv);
}

// ---------------------------------------------------------------------------
// Native calls
// ---------------------------------------------------------------------------
MMMTheader* MFeval(MMMTheader* value) {
    // Takes over the caller's reference and releases it after the evaluation, also when an error
    // is raised.
    Held v(value);
    return MEV_eval(v.cell, MEV_CTX_ARG, 0);
}

MMMTheader* MFcall1(MMMTheader* function, size_t n, MMMTheader* const* args) {
    return MFeval(MTR_build_cat_expr_array(function, n, args));
}

// Takes over the references of the n arguments, which must all be MMMTheader*. The name is parsed
// and evaluated as text, so it yields the function the language currently binds to it.
MMMTheader* MFcall(const char* name, size_t n, ...) {
    std::vector<MMMTheader*> args(n);
    va_list ap;
    va_start(ap, n);
    for (size_t i = 0; i < n; ++i) args[i] = va_arg(ap, MMMTheader*);
    va_end(ap);
    // Until the arguments are handed on, an error raised by the parsing or the evaluation of the
    // name would leak them; this guard frees them then.
    struct Args {
        std::vector<MMMTheader*>& v;
        ~Args() {
            for (MMMTheader* a : v) MMMfree(a);
        }
    } guard{args};
    // The parser catches what is raised while it reads (an interrupt) and
    // answers no expression: that error goes on from here.
    Held text(MEV_parse_text(name));
    if (MEVV_ERROR != 0) MEV_reraise();
    Held f(MFeval(text.take()));
    if (MEVV_ERROR != 0) MEV_reraise();
    std::vector<MMMTheader*> taken;
    // The swap leaves the guard an empty vector: from here on the references belong to the call
    // being built and must not be freed a second time.
    taken.swap(args);
    return MFcall1(f.cell, n, taken.data());
}

MMMTheader* MEV_parse_text(const char* text) {
    // The parser's operators exist from MPA_init to MPA_exit.
    if (!MPA_op(MPA_OP_STMTSEQ)) MEV_set_error(kErrInternal, "MF");
    Held string(MTR_new_cat_string(text));
    return MPA_parse_string(string.cell, 1);
}

void MEV_callback() {
    const uint32_t kept = MEVV_interrupt;
    MMMTheader* value = MEVV_pref.callBack;
    if (!value || MTR_category(value) == DOM_NIL) return;
    // The callback may itself assign a new callback; the extra reference keeps the list or
    // function being run alive until the end.
    Held hold(MMMcopy(value));
    auto callOne = [](MMMTheader* f) {
        // Each function starts with a fresh count, so the count reached by the interrupted
        // evaluation does not trigger the periodic check again at once.
        MEVV_interrupt = 0;
        MMMTheader* call = MTR_new_cat_expr_array(f, 0, nullptr);
        // The call is run under traperror, which answers 0 for success. An error then shows as
        // another number and becomes a warning, and with a list the remaining functions still run.
        Held r(MFcall("traperror", 1, call));
        const bool ok = MTR_category(r.cell) == DOM_INT && ZELV_services.int_value(r.cell) == 0;
        if (!ok)
            MIO_printf(MIOV_ot_warning, "%s",
                       "An error occurred when executing 'CallBack' function\n");
    };
    if (MTR_category(hold.cell) == DOM_LIST) {
        for (size_t i = 0; i < MMMcounter(hold.cell); ++i) callOne(MTR_son(hold.cell, i));
    } else {
        callOne(hold.cell);
    }
    MEVV_interrupt = kept;
}

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------
void MEV_init() {
    // Written so that it can run again: globals are freed before they are refilled, and on the
    // first run they are null.
    MMMfree(MEVV_INTERPRETER);
    MEVV_INTERPRETER = MTR_find_code_for_number(MTR_CODE_MEV_eval_interpreter);

    release_base_domains();
    MEEV_base_domains = MMMcalloc(MMM_RECORD, 0, MTR_CAT_COUNT);
    MEEV_domain_array = MMMgetPtrAdr(MEEV_base_domains, 0);

    MMMfree(MEVV_EVAL_EXPR_FUNCTION_NAME);
    MEVV_EVAL_EXPR_FUNCTION_NAME = MTR_new_cat_string("operator");
    for (const SlotName& s : kSlotNames) {
        MMMfree(*s.global);
        *s.global = MTR_new_cat_string(s.text);
    }
    for (int i = 0; i < 17; ++i) MEVV_DOMAIN_INDEXARRAY[i] = kQuickIndex[i];

    fill_jump_table();
    set_defaults();
    clear_quick_memo();

    MMMfree(MEVV_DOMAIN_ASS_MEM);
    MEVV_DOMAIN_ASS_MEM = MAM_create(0);

    // Addresses of the globals are registered, not the cells in them, so a cell stored there later
    // is covered without registering again.
    MMMinsert_root(&MEVV_INTERPRETER);
    MMMinsert_root(&MEEV_base_domains);
    MMMinsert_root(&MEVV_EVAL_LAST);
    MMMinsert_root(&MEVV_EVAL_EXPR_FUNCTION_NAME);
    for (const SlotName& s : kSlotNames) MMMinsert_root(s.global);
    MMMinsert_root(&MEVV_DOMAIN_ASS_MEM);

    MID_init_env_stack_var_named("LEVEL");
    MID_init_env_stack_var_named("MAXLEVEL");
    MID_init_env_stack_var_named("MAXDEPTH");
    // Comes after the domain table and the base domain record have been created, because it enters
    // domains there.
    make_base_domains();
    MEV_init_LegalOpTab();
    clear_runtime();
}

// Starts a fresh session on top of an earlier MEV_init: domains, limits and run-time state are
// renewed, while the jump table, the slot names and the roots stay. The bodies are emptied first,
// as the table that leads to them is then replaced.
void MEV_reset() {
    empty_domains();
    MMMfree(MEVV_DOMAIN_ASS_MEM);
    MEVV_DOMAIN_ASS_MEM = MAM_create(0);
    make_base_domains();
    set_defaults();
    clear_runtime();
    clear_quick_memo();
}

// The domains are emptied while their table still exists, and the table goes next. Each global is
// nulled after its free, so a later MEV_init, which frees the old contents first, does not release
// them twice.
void MEV_exit() {
    clear_quick_memo();
    release_base_domains();
    empty_domains();
    MMMfree(MEVV_DOMAIN_ASS_MEM);
    MEVV_DOMAIN_ASS_MEM = nullptr;
    MMMfree(MEVV_EVAL_LAST);
    MEVV_EVAL_LAST = nullptr;
    MMMfree(MEVV_EVAL_EXPR_FUNCTION_NAME);
    MEVV_EVAL_EXPR_FUNCTION_NAME = nullptr;
    for (const SlotName& s : kSlotNames) {
        MMMfree(*s.global);
        *s.global = nullptr;
    }
    MMMfree(MEVV_INTERPRETER);
    MEVV_INTERPRETER = nullptr;
}
