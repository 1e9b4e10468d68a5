// Procedure environments: slots, local variables, saved identifiers, the
// end of a call and the built-in copyClosure.
#include "store/mpe_procenv.h"

#include <algorithm>
#include <unordered_set>

#include "base/mev_error.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_names.h"

// Creates and checks the environment cell of a procedure call, reads and writes its variable
// slots, saves and restores identifiers around the call, and dismantles the cell at the end.
// Variable access goes from a DOM_VAR's (depth, index) pair along the enclosing links to one slot;
// without an explicit environment it starts at the shared MEVV_ACT_ENV. Saved identifiers live
// inside the environment, so MPE_restore_saved has to run before MPE_free_env clears or frees
// them. Reads hand out new references, while the slots keep their own. Identifier access goes
// through ZELV_services.
MMMTheader* MEVV_ACT_ENV = nullptr;
int32_t ZELV_REAL_PROC_DEPTH = 0;
int32_t MEVV_MAXDEPTH = 500;
int32_t MEVV_ASSIGNED = 0;
MMMTheader* MEVV_EVAL_LAST = nullptr;
MMMTheader* MPAV_id_procname = nullptr;
MMMTheader* MPAV_id_dom = nullptr;

const MTAT_builtin MPEV_builtins[] = {
    {MTR_builtin_name(MTR_CODE_MPE_eval_copyClosure),
     {MTR_code_fn(MPE_eval_copyClosure), MTR_CODE_MPE_eval_copyClosure}},
};
const size_t MPEV_builtin_count = sizeof MPEV_builtins / sizeof MPEV_builtins[0];

namespace {
// Flags of the writes that restore saved identifiers: a system write.
constexpr int32_t kSystemWrite = 4;
// Legal-operand kind of a general function call.
constexpr int32_t kColumnCall = 22;

// Shared by every environment. It silences only the message: MPE_env_warn_unitialized_var stores
// NIL in the slot either way.
bool mpe_warnings = true;

MMMTheader* mpe_son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// The items of a declaration: NIL or nothing has none, an expression has
// its operands (except an _index parameter, which is one item), anything
// else is one item.
struct mpe_items {
    // Stays null when the declaration itself is the single item; mpe_item tests this to choose
    // between the array and the declaration.
    MMMTheader* const* first = nullptr;
    size_t count = 0;
};

// Son 0 of an expression is its operator, so an expression with 4 sons yields 3 items starting at
// son 1, and one with only an operator yields none. The pointer is borrowed from desc and is valid
// only while desc lives and keeps its sons in place.
mpe_items mpe_items_of(MMMTheader* desc, bool params) {
    mpe_items it;
    if (!desc || MTR_is_cat(desc, DOM_NIL)) return it;
    if (MTR_is_cat(desc, DOM_EXPR) && !(params && MTR_is_expr(desc, ID__index))) {
        const size_t n = MMMcounter(desc);
        if (n > 1) {
            it.first = MMMgetPtrAdr(desc, 1);
            it.count = n - 1;
        }
        return it;
    }
    it.count = 1;
    return it;
}

// Item k of a declaration (k below its count).
MMMTheader* mpe_item(MMMTheader* desc, const mpe_items& it, size_t k) {
    return it.first ? it.first[k] : desc;
}

// The items of a save list: a list's elements, an expression's operands, or
// one identifier.
mpe_items mpe_save_items(MMMTheader* list) {
    mpe_items it;
    if (!list || MTR_is_cat(list, DOM_NIL)) return it;
    if (MTR_is_cat(list, DOM_LIST)) {
        it.count = MMMcounter(list);
        // List elements start at son 0, unlike expression operands, which start at son 1. An empty
        // list leaves first null with count 0, so mpe_item must not be called for it.
        if (it.count) it.first = MMMgetPtrAdr(list, 0);
        return it;
    }
    return mpe_items_of(list, false);
}

// The slot of a local variable: in the environment reached from env (null:
// the active one) by following the enclosing link depth times, variable slot
// index. Null when the chain or the slot does not exist; *owner receives
// the environment.
MMMTheader** mpe_var_slot(MMMTheader* var, MMMTheader* env, MMMTheader** owner = nullptr) {
    // Type and size are checked before the two words are copied out, so a malformed variable gives
    // null instead of a read outside the cell.
    if (!MTR_is_cat(var, DOM_VAR) || MMMcounter(var) < 1) return nullptr;
    MMMTheader* body = mpe_son(var, 0);
    if (!body || body->getType() != MMM_VAR || body->getSize() < 8) return nullptr;
    int32_t w[2];
    std::memcpy(w, body->getMem(), 8);
    const int32_t depth = w[0], index = w[1];
    if (depth < 0 || index < 0) return nullptr;

    MMMTheader* e = env ? env : MEVV_ACT_ENV;
    // Each step checks the environment before following its link, so a chain that ends early turns
    // e into null and stops the loop. Depth 0 uses the starting environment itself.
    for (int32_t k = 0; k < depth && e; ++k) e = MPE_is_env(e) ? mpe_son(e, MPE_OUTER) : nullptr;
    if (!e || !MPE_is_env(e)) return nullptr;
    // The index counts from the variable base and is limited only by the cell's son count, so it
    // runs on past the locals into the argument slots. With variable base 9 and two locals, index
    // 4 is son 13, the first argument.
    const size_t slot =
        static_cast<size_t>(MPE_word(e, MPE_W_VAR_BASE)) + static_cast<size_t>(index);
    if (slot >= MMMcounter(e)) return nullptr;
    if (owner) *owner = e;
    return MMMgetPtrAdr(e, slot);
}

// Variable or argument slot i from base word of env, new reference.
MMMTheader* mpe_get_slot(MMMTheader* env, size_t baseWord, int32_t i) {
    if (!env || !MPE_is_env(env) || i < 0) return nullptr;
    const size_t slot = static_cast<size_t>(MPE_word(env, baseWord)) + static_cast<size_t>(i);
    if (slot >= MMMcounter(env)) return nullptr;
    MMMTheader* v = mpe_son(env, slot);
    // The warning call returns the shared NIL borrowed, so the copy below gives the caller a
    // reference of its own in both cases.
    if (!v) v = MPE_env_warn_unitialized_var(env, slot);
    return MMMcopy(v);
}

// Restores one saved identifier.
void mpe_restore_one(MMMTheader* ident, MMMTheader* value, MMMTheader* property) {
    if (!MNS_is_ident(ident)) return;
    if (value)
        MMMfree(ZELV_services.replace_ident_val(ident, value, kSystemWrite, MFRV_CURRENT_FRAME, false));
    else if (property) ZELV_services.write_ident_property(ident, property);
    else MMMfree(ZELV_services.replace_ident_val(ident, nullptr, kSystemWrite, MFRV_CURRENT_FRAME, false));
}

// Replaces the cell in slot by a private copy of it (the slot's reference
// moves to the copy).
MMMTheader* mpe_copy_in(MMMTheader** slot) {
    // The second reference makes the cell count as shared, so MMMchange has to duplicate it even
    // if the slot was its only holder. Without it the cell could stay in place and no separate
    // copy would exist.
    MMMTheader* keep = MMMcopy(*slot);  // forces a copy
    MMMTheader* c = MMMchange(slot);
    MMMfree(keep);
    if (!c) MEV_set_error(kErrNoMemory, "");
    return c;
}

}  // namespace

// Guarantees 7 <= variable base <= argument base <= son count. The fixed sons 0 to 6 therefore
// exist, and subtracting MPE_SAVE_PAIRS from the variable base cannot wrap. Callers rely on this
// before they index sons or compute slots from the data words.
bool MPE_is_env(const MMMTheader* x) {
    if (!x || x->getType() != MMM_PROC_ENV || x->getSize() < MPE_DATA_BYTES) return false;
    const int64_t n = static_cast<int64_t>(x->getCount());
    const int64_t vb = MPE_word(x, MPE_W_VAR_BASE), ab = MPE_word(x, MPE_W_ARG_BASE);
    return vb >= static_cast<int64_t>(MPE_SAVE_PAIRS) && vb <= ab && ab <= n;
}

// Lays out the sons from the counts: b saved pairs, c locals, and room for the larger of d and e
// arguments. With b=1, c=2, d=1, e=3 the variable base is 9 and the argument base 13, with 16 sons
// in all: procname at 9, dom at 10, locals at 11 and 12, arguments from 13 to 15.
MMMTheader* MTR_new_mmm_proc_env(MMMTheader* proc, MMMTheader* procname, MMMTheader* outer,
                                 MMMTheader* caller, MMMTheader* dom, int32_t b, int32_t c,
                                 int32_t d, int32_t e) {
    if (b < 0 || c < 0 || d < 0 || e < 0) MEV_set_error(kErrInternal, "MTR_new_mmm_proc_env");
    // The sums are formed in 64 bits so that large counts cannot overflow before the limit check
    // below.
    const int64_t varBase = 2 * static_cast<int64_t>(b) + 7;
    const int64_t argBase = 2 * static_cast<int64_t>(b) + 9 + c;
    const int64_t sons = std::max(d, e) + argBase;
    if (sons > static_cast<int64_t>(MMM_MAX_SONS) || sons > INT32_MAX)
        MEV_set_error(kErrNoMemory, "");
    // The zeroed cell supplies the null sons that mark uninitialised variables and the zero
    // history count, so only the other entries are filled in.
    MMMTheader* env = MMMcalloc(MMM_PROC_ENV, MPE_DATA_BYTES, static_cast<size_t>(sons));
    if (!env) MEV_set_error(kErrNoMemory, "");
    MPE_set_word(env, MPE_W_VAR_BASE, static_cast<int32_t>(varBase));
    MPE_set_word(env, MPE_W_ARG_BASE, static_cast<int32_t>(argBase));
    MPE_set_word(env, MPE_W_COUNT, e);
    MMMset(MMMgetPtrAdr(env, MPE_PROC), proc);
    MMMset(MMMgetPtrAdr(env, MPE_OUTER), outer);
    MMMset(MMMgetPtrAdr(env, MPE_CALLER), caller);
    for (size_t i = 0; i < 3; ++i) MMMset(MMMgetPtrAdr(env, MPE_HISTORY + i), ZELV_CAT_NULL);
    MMMset(MMMgetPtrAdr(env, MPE_SAVED), ZELV_CAT_NIL);
    MMMset(MMMgetPtrAdr(env, static_cast<size_t>(varBase)), procname);
    MMMset(MMMgetPtrAdr(env, static_cast<size_t>(varBase) + 1), dom);
    MSG_sig(env);
    return env;
}

// ---------------------------------------------------------------------------
// Slots and variables
// ---------------------------------------------------------------------------
MMMTheader* MPE_env_get_var(MMMTheader* env, int32_t i) {
    return mpe_get_slot(env, MPE_W_VAR_BASE, i);
}

MMMTheader* MPE_env_get_arg(MMMTheader* env, int32_t i) {
    return mpe_get_slot(env, MPE_W_ARG_BASE, i);
}

// Writing NIL into the slot means that the same variable warns only on its first read; later reads
// find a value. The old content is released only after the slot has been overwritten.
MMMTheader* MPE_env_warn_unitialized_var(MMMTheader* env, size_t slot) {
    if (!MPE_is_env(env) || slot >= MMMcounter(env)) return ZELV_CAT_NIL;
    MMMTheader** s = MMMgetPtrAdr(env, slot);
    MMMTheader* old = *s;
    *s = MMMcopy(ZELV_CAT_NIL);
    MMMfree(old);
    if (mpe_warnings) {
        // The name is looked up by position relative to the variable base. An argument slot
        // therefore gets an index beyond the locals, which MPE_var_idx2ident maps to a parameter;
        // a slot below the base gives a negative index and the name "unknown".
        const int64_t index = static_cast<int64_t>(slot) - MPE_word(env, MPE_W_VAR_BASE);
        MNST_ref ident(index >= 0 && index <= INT32_MAX
                           ? MPE_var_idx2ident(static_cast<int32_t>(index), mpe_son(env, MPE_PROC))
                           : nullptr);
        const char* name = MNS_is_ident(ident) ? MNS_ident_text(ident) : "unknown";
        MEV_warning(kWarnUninitialized, "", name);
    }
    return ZELV_CAT_NIL;
}

bool MPE_want_unitialized_var_warnings(bool flag) {
    const bool before = mpe_warnings;
    mpe_warnings = flag;
    return before;
}

MMMTheader* MPE_var_get_val(MMMTheader* var, MMMTheader* env) {
    MMMTheader* owner = nullptr;
    MMMTheader** slot = mpe_var_slot(var, env, &owner);
    if (!slot) return nullptr;
    if (*slot) return MMMcopy(*slot);
    // The pointer difference turns the slot address back into a son index of owner, which may be
    // an outer environment and not the one passed in.
    return MMMcopy(
        MPE_env_warn_unitialized_var(owner, static_cast<size_t>(slot - MMMgetPtrAdr(owner, 0))));
}

// A null result alone is ambiguous, because an uninitialised slot also gives null. Callers must
// look at *missing to tell it from a slot that does not exist.
MMMTheader* MPE_var_get_val_nowarn(MMMTheader* var, bool* missing, MMMTheader* env) {
    MMMTheader** slot = mpe_var_slot(var, env);
    *missing = slot == nullptr;
    return slot ? MMMcopy(*slot) : nullptr;
}

MMMTheader* MPE_var_replace(MMMTheader* var, MMMTheader* value, MMMTheader* env) {
    MMMTheader** slot = mpe_var_slot(var, env);
    if (!slot) return nullptr;
    // The slot's old reference passes to the caller, who must free it. An empty slot is reported
    // as the NULL object, so that a null result can only mean that no slot was found.
    MMMTheader* old = *slot;
    *slot = MMMcopy(value);
    return old ? old : MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* MPE_read_val(MMMTheader* x) {
    if (MTR_is_cat(x, DOM_IDENT)) return ZELV_services.read_ident_val(x);
    if (MTR_is_cat(x, DOM_VAR)) {
        MMMTheader* v = MPE_var_get_val(x, nullptr);
        if (!v) MEV_set_error(kErrBadVar, "var");
        return v;
    }
    MEV_set_error(kErrInternal, "_read_val");
}

MMMTheader* MPE_read_val_nowarn(MMMTheader* x) {
    if (MTR_is_cat(x, DOM_IDENT)) return ZELV_services.read_ident_val(x);
    if (MTR_is_cat(x, DOM_VAR)) {
        bool missing = false;
        MMMTheader* v = MPE_var_get_val_nowarn(x, &missing, nullptr);
        if (missing) MEV_set_error(kErrBadVar, "var");
        return v;
    }
    MEV_set_error(kErrInternal, "_read_val");
}

void MPE_write_val(MMMTheader* x, MMMTheader* value, int32_t mode) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MES_eval_assign);
    if (MTR_is_cat(x, DOM_IDENT)) {
        MMMfree(ZELV_services.replace_ident_val(x, value, mode, MFRV_CURRENT_FRAME, false));
        return;
    }
    if (MTR_is_cat(x, DOM_VAR)) {
        MMMTheader* old = MPE_var_replace(x, value, nullptr);
        if (!old) MEV_set_error(kErrBadVar, fn);
        MMMfree(old);
        return;
    }
    MEV_set_error(kErrInternal, "_write_val");
}

MMMTheader* MPE_var_idx2ident(int32_t i, MMMTheader* proc) {
    if (!MTR_is_cat(proc, DOM_PROC) || MMMcounter(proc) <= MPE_PROC_LOCALS) return nullptr;
    return MPE_var_idx2ident(i, mpe_son(proc, MPE_PROC_PARAMS), mpe_son(proc, MPE_PROC_LOCALS));
}

// Indices follow the slot order of the environment: 0 and 1 are fixed, then come the locals, then
// the parameters. With two locals, index 3 is the second local and index 4 the first parameter.
// This must stay in step with the layout made by MTR_new_mmm_proc_env.
MMMTheader* MPE_var_idx2ident(int32_t i, MMMTheader* params, MMMTheader* locals) {
    if (i < 0) return nullptr;
    if (i == 0) return MMMcopy(MPAV_id_procname);
    if (i == 1) return MMMcopy(MPAV_id_dom);
    size_t k = static_cast<size_t>(i) - 2;
    const mpe_items loc = mpe_items_of(locals, false);
    if (k < loc.count) return MMMcopy(mpe_item(locals, loc, k));
    k -= loc.count;
    const mpe_items par = mpe_items_of(params, true);
    if (k < par.count) return MMMcopy(mpe_item(params, par, k));
    return nullptr;
}

// ---------------------------------------------------------------------------
// Saved identifiers and history
// ---------------------------------------------------------------------------
void MPE_save_idents(MMMTheader* env, MMMTheader* const* idents, size_t n) {
    if (!MPE_is_env(env)) MEV_set_error(kErrInternal, "save");
    if (n == 0) return;
    // This bound must come first: it keeps 3 * n within MMM_MAX_SONS, so the subtraction in the
    // later check cannot wrap below zero.
    if (n > MMM_MAX_SONS / 3) MEV_set_error(kErrNoMemory, "");
    MMMTheader** slot = MMMgetPtrAdr(env, MPE_SAVED);
    size_t used = 0;
    if (*slot && (*slot)->getType() == MMM_RAW) {
        used = MMMcounter(*slot);
        if (used > MMM_MAX_SONS - 3 * n) MEV_set_error(kErrNoMemory, "");
        if (!MMMnewcounter(slot, used + 3 * n)) MEV_set_error(kErrNoMemory, "");
    } else {
        // The first save replaces the initial NIL with a raw cell. The cell is allocated before
        // NIL is released, so a failed allocation leaves the slot intact.
        MMMTheader* cell = MMMpalloc(MMM_RAW, 0, 3 * n);
        if (!cell) MEV_set_error(kErrNoMemory, "");
        MMMfree(*slot);
        *slot = cell;
    }
    // Read again after the resize, since MMMnewcounter works through the slot and may put another
    // cell there.
    MMMTheader* saved = *slot;
    for (size_t k = 0; k < n; ++k) {
        MMMTheader** t = MMMgetPtrAdr(saved, used + 3 * k);
        t[0] = MMMcopy(idents[k]);
        t[1] = ZELV_services.read_ident_val(idents[k]);
        t[2] = ZELV_services.read_ident_property(idents[k]);
    }
}

void MPE_restore_saved(MMMTheader* env) {
    if (!MPE_is_env(env)) return;
    MMMTheader* proc = mpe_son(env, MPE_PROC);
    // Each saved identifier takes two sons between MPE_SAVE_PAIRS and the variable base, so a base
    // of 11 means (11 - 7) / 2 = 2 pairs. The loop also stops at the end of the procedure's save
    // list, which supplies the names for these pairs.
    const size_t pairs = static_cast<size_t>(MPE_word(env, MPE_W_VAR_BASE) - MPE_SAVE_PAIRS) / 2;
    if (pairs && MTR_is_cat(proc, DOM_PROC) && MMMcounter(proc) > MPE_PROC_SAVE) {
        MMMTheader* list = mpe_son(proc, MPE_PROC_SAVE);
        const mpe_items items = mpe_save_items(list);
        for (size_t k = 0; k < pairs && k < items.count; ++k)
            mpe_restore_one(mpe_item(list, items, k), mpe_son(env, MPE_SAVE_PAIRS + 2 * k),
                            mpe_son(env, MPE_SAVE_PAIRS + 2 * k + 1));
    }
    // The saved identifiers (the header's first, then each save statement's)
    // are undone in the reverse order, so that of two saves of one
    // identifier the earlier one, holding the value from before, is
    // written last.
    MNST_ref saved(MMMcopy(mpe_son(env, MPE_SAVED)));
    if (!saved || saved->getType() != MMM_RAW) return;
    // The test decrements t before the body runs, so the unsigned counter goes from the last
    // triple down to 0 without wrapping, and an empty cell is skipped.
    for (size_t t = MMMcounter(saved) / 3; t-- > 0;)
        mpe_restore_one(mpe_son(saved, 3 * t), mpe_son(saved, 3 * t + 1), mpe_son(saved, 3 * t + 2));
}

void MPE_env_get_history(MMMTheader* env, MMMTheader** a, MMMTheader** b, MMMTheader** c,
                         int32_t* n) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_history);
    if (!MPE_is_env(env)) MEV_set_error(kErrInternal, fn);
    *a = MMMcopy(mpe_son(env, MPE_HISTORY));
    *b = MMMcopy(mpe_son(env, MPE_HISTORY + 1));
    *c = MMMcopy(mpe_son(env, MPE_HISTORY + 2));
    *n = MPE_word(env, MPE_W_HISTORY);
}

void MPE_env_restore_history(MMMTheader* env, MMMTheader* a, MMMTheader* b, MMMTheader* c,
                             int32_t n) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_history);
    if (!MPE_is_env(env)) MEV_set_error(kErrInternal, fn);
    MPE_set_word(env, MPE_W_HISTORY, n);
    // The three references move into the slots without being copied, so the caller must not free
    // them afterwards. Each slot gets its new content before the old one is released.
    MMMTheader* fresh[3] = {a, b, c};
    for (size_t i = 0; i < 3; ++i) {
        MMMTheader** slot = MMMgetPtrAdr(env, MPE_HISTORY + i);
        MMMTheader* old = *slot;
        *slot = fresh[i];
        MMMfree(old);
    }
}

// ---------------------------------------------------------------------------
// End of a call
// ---------------------------------------------------------------------------
bool MPE_free_env(MMMTheader* env, bool keep) {
    if (!env) return true;
    // With a single reference, freeing the cell releases its sons as well, so no slot has to be
    // cleared by hand. A cell that is not an environment merely loses the caller's reference.
    if (env->getRef() <= 1 || !MPE_is_env(env)) {
        MMMfree(env);
        return true;
    }
    // With keep, only the sons from the caller up to the variable base are cleared: caller,
    // history, saved identifiers and saved pairs. For a variable base of 9 these are sons 2 to 8.
    // Dropping them stops a surviving closure from holding on to the calling environments.
    const size_t from = keep ? MPE_CALLER : 0;
    const size_t to = keep ? static_cast<size_t>(MPE_word(env, MPE_W_VAR_BASE)) : MMMcounter(env);
    for (size_t i = from; i < to; ++i) {
        MMMTheader** slot = MMMgetPtrAdr(env, i);
        // The slot is emptied before its content is freed, so that anything reaching the
        // environment during the release finds null and not a dead cell.
        MMMTheader* old = *slot;
        *slot = nullptr;
        MMMfree(old);
    }
    MMMfree(env);
    return keep;
}

MMMTheader* MPE_eval_copyClosure(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MPE_eval_copyClosure);
    MNST_ref args;
    // A true result means that the call is already settled and args holds the answer, which is
    // handed straight on.
    if (MTA_prologue(call, context, flags, function, kColumnCall, args)) return args.release();
    if (MMMcounter(args) != 2) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = mpe_son(args, 1);

    MNST_ref result;
    MMMTheader* penv = nullptr;
    if (MTR_is_cat(x, DOM_PROC)) {
        // A procedure without a usable closure has no environment to duplicate, so it is returned
        // itself with a new reference.
        MMMTheader* closure =
            MMMcounter(x) > MPE_PROC_CLOSURE ? mpe_son(x, MPE_PROC_CLOSURE) : nullptr;
        if (!MTR_is_cat(closure, DOM_PROC_ENV) || MMMcounter(closure) < 1 ||
            !MPE_is_env(mpe_son(closure, 0)))
            return MMMcopy(x);
        // The procedure, its closure cell and the body are each made private from the outside in.
        // A shared cell must not be changed, because other holders would see the new links.
        result.reset(MMMcopy(x));
        mpe_copy_in(result.addr());
        penv = mpe_copy_in(MMMgetPtrAdr(result, MPE_PROC_CLOSURE));
    } else if (MTR_is_cat(x, DOM_PROC_ENV) && MMMcounter(x) >= 1 && MPE_is_env(mpe_son(x, 0))) {
        result.reset(MMMcopy(x));
        penv = mpe_copy_in(result.addr());
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }

    MMMTheader* original = mpe_son(penv, 0);
    MMMTheader* body = mpe_copy_in(MMMgetPtrAdr(penv, 0));
    // Signatures are set from the inside out: the body's comes first, since the cells that hold it
    // are signed after it. When the argument was a DOM_PROC_ENV, penv is the result itself and is
    // signed once.
    MSG_sig(body);
    MSG_sig(penv);
    if (penv != result.get()) MSG_sig(result);

    // The lexical chain, copied body by body; a chain that comes back to a
    // body already copied ends there.
    std::unordered_set<MMMTheader*> seen{original};
    for (MMMTheader* e = body; MPE_is_env(mpe_son(e, MPE_OUTER));) {
        MMMTheader** outer = MMMgetPtrAdr(e, MPE_OUTER);
        if (!seen.insert(*outer).second) break;
        // The copy replaces the link inside e, which is itself already a copy, so the original
        // chain is left unchanged. The walk then continues from the new body, whose own link still
        // leads to an original.
        e = mpe_copy_in(outer);
        MSG_sig(e);
    }
    return result.release();
}
