// Registration of the built-ins: the function environments, their binding
// to the built-ins' names, and the module's shared cells.
#include "main/msy_register.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"

// Builds a function environment for each built-in descriptor, binds it to the built-in's name and
// keeps it in this table. MSY_init has to run first: it creates the shared cells, registers the
// function codes and then fills the table. MSY_reset and MSY_bind_domain_slots walk the same
// descriptors with a slot counter of their own, so the walk order is what ties a descriptor to its
// environment. MSY_reset restores the name bindings and then the domain slots, and MSY_exit
// releases the cells.
MMMTheader* MSYV_sys_func_envs = nullptr;

// The shared identifiers and cells themselves are defined in base/mbs_idents.cpp.

const MSYT_shared_ident MSYV_shared_idents[] = {
    {&ID__exprseq, "_exprseq"},
    {&ID__stmtseq, "_stmtseq"},
    {&ID__case, "_case"},
    {&ID__delete, "_delete"},
    {&ID__save, "_save"},
    {&ID__seqstep, "_seqstep"},
    {&ID__less, "_less"},
    {&ID__equal, "_equal"},
    {&ID__unequal, "_unequal"},
    {&ID__leequal, "_leequal"},
    {&ID__minus, "_minus"},
    {&ID__div, "_div"},
    {&ID__mod, "_mod"},
    {&ID__subtract, "_subtract"},
    {&ID__power, "_power"},
    {&ID__or, "_or"},
    {&ID__and, "_and"},
    {&ID__intersect, "_intersect"},
    {&ID__plus, "_plus"},
    {&ID__mult, "_mult"},
    {&ID__fconcat, "_fconcat"},
    {&ID__concat, "_concat"},
    {&ID_hull, "hull"},
    {&ID_arrow, "arrow"},
    {&ID__assign, "_assign"},
    {&ID__assuming, "_assuming"},
    {&ID__break, "_break"},
    {&ID__constructor, "_constructor"},
    {&ID_D, "D"},
    {&ID__divide, "_divide"},
    {&ID__equiv, "_equiv"},
    {&ID_escape, "escape"},
    {&ID_evalAt, "evalAt"},
    {&ID_fact, "fact"},
    {&ID_fact2, "fact2"},
    {&ID__fnest, "_fnest"},
    {&ID__for, "_for"},
    {&ID__for_down, "_for_down"},
    {&ID__for_in, "_for_in"},
    {&ID__frame, "_frame"},
    {&ID_help, "help"},
    {&ID__if, "_if"},
    {&ID__implies, "_implies"},
    {&ID__in, "_in"},
    {&ID__invert, "_invert"},
    {&ID_last, "last"},
    {&ID__negate, "_negate"},
    {&ID__next, "_next"},
    {&ID_noDebug, "noDebug"},
    {&ID__not, "_not"},
    {&ID__parentFrame, "_parentFrame"},
    {&ID__procdef, "_procdef"},
    {&ID__quit, "_quit"},
    {&ID__range, "_range"},
    {&ID__repeat, "_repeat"},
    {&ID__rootFrame, "_rootFrame"},
    {&ID__seqgen, "_seqgen"},
    {&ID__seqin, "_seqin"},
    {&ID_slot, "slot"},
    {&ID__subset, "_subset"},
    {&ID_system, "system"},
    {&ID__union, "_union"},
    {&ID__while, "_while"},
    {&ID__xor, "_xor"},
    {&ID__index, "_index"},
    {&ID_diff, "diff"},
    {&ID_ln, "ln"},
    {&ID_hold, "hold"},
    {&ID_op, "op"},
    {&ID_extop, "extop"},
    {&ID_subsop, "subsop"},
    {&ID_extsubsop, "extsubsop"},
    {&ID_id, "id"},
    {&ID__lazy_and, "_lazy_and"},
    {&ID__lazy_or, "_lazy_or"},
    {&ID_poly, "poly"},
    {&ID_rpoly, "rpoly"},
    {&ID_min, "min"},
    {&ID_max, "max"},
    {&ID_level, "level"},
    {&ID_has, "has"},
    {&ID_args, "args"},
    {&ID_exp, "exp"},
    {&ID_sysassign, "sysassign"},
    {&ID_sysdelete, "sysdelete"},
    {&ID_testtype, "testtype"},
    {&ID_contains, "contains"},
    {&ID_float, "float"},
    {&ID_lcoeff, "lcoeff"},
    {&ID_divide, "divide"},
    {&ID_indets, "indets"},
    {&ID_remember, "remember"},
    {&ID_noExpose, "noExpose"},
    {&ID_Cyclic, "Cyclic"},
    {&ID_protecterror, "protecterror"},
    {&ID_anonymous, "anonymous"},
    {&ID_Error, "Error"},
    {&ID_Warning, "Warning"},
    {&ID_User, "User"},
    {&ID_None, "None"},
    {&ID_DOM_SET, "DOM_SET"},
};
// An identifier added to the table without raising the declared count, or the reverse, stops the
// build here.
static_assert(sizeof MSYV_shared_idents / sizeof MSYV_shared_idents[0] == MSY_SHARED_IDENT_COUNT,
              "");

namespace {

// The lone code declaration of a number (null when there is none).
const MTRT_code_decl* msy_lone_code(int32_t code) {
    // A plain search through the table, used while descriptors are being resolved.
    for (const MTRT_code_decl& d : MSYV_lone_codes)
        if (d.number == code) return &d;
    return nullptr;
}

// The function of a lone code; a descriptor naming a number that is no lone
// code is an internal error.
MTRTfunction msy_lone_function(int32_t code, const char* name) {
    const MTRT_code_decl* d = msy_lone_code(code);
    if (!d) MEV_set_error(kErrInternal, name);
    return d->function;
}

// A descriptor with its dispatcher and standard printer filled in.
MSYT_builtin msy_resolved(const MSYT_builtin& d) {
    // Works on a copy, so the table keeps its null pointers. MSY_register_codes depends on them to
    // tell codes a descriptor brings along from those it borrows from the lone codes.
    MSYT_builtin e = d;
    if (!e.function) e.function = msy_lone_function(e.code, e.name);
    if (!e.output) e.output = msy_lone_function(e.output_code, e.name);
    return e;
}

// Calls visit(descriptor) for every descriptor in walk order.
template <class Visit>
void msy_walk(Visit&& visit) {
    for (const MSYT_builtin& d : MSYV_builtins) visit(msy_resolved(d));
}

// Neither frees the previous son nor adds a reference: the slot must be fresh and the caller gives
// its reference away.
void msy_set_son(MMMTheader* cell, size_t i, MMMTheader* son) { *MMMgetPtrAdr(cell, i) = son; }

// The evaluation exec of an entry; name gains a reference.
MMMTheader* msy_eval_exec(const MSYT_builtin& e, MMMTheader* name) {
    // Sons in order: the dispatcher's code, the routine's code or NIL, the name, NIL. The
    // signature depends on the sons and comes last.
    MMMTheader* exec = MTR_new_cat_exec(4);
    msy_set_son(exec, 0, MTR_new_code(e.function, e.code));
    msy_set_son(exec, 1,
                e.routine ? MTR_new_code(e.routine, e.routine_code) : MMMcopy(ZELV_CAT_NIL));
    msy_set_son(exec, 2, MMMcopy(name));
    msy_set_son(exec, 3, MMMcopy(ZELV_CAT_NIL));
    MSG_sig(exec);
    return exec;
}

// The output exec of an entry; name gains a reference.
MMMTheader* msy_output_exec(const MSYT_builtin& e, MMMTheader* name) {
    // Sons in order: the printer's code, the priority, the operator symbol or NIL, the name. The
    // name is son 3 here but son 2 in the evaluation exec.
    MMMTheader* exec = MTR_new_cat_exec(4);
    msy_set_son(exec, 0, MTR_new_code(e.output, e.output_code));
    msy_set_son(exec, 1, ZELV_services.new_int(e.priority));
    msy_set_son(exec, 2, e.symbol[0] ? MTR_new_cat_string(e.symbol) : MMMcopy(ZELV_CAT_NIL));
    msy_set_son(exec, 3, MMMcopy(name));
    MSG_sig(exec);
    return exec;
}

// Binds ident (the identifier of a built-in's name) to fenv in the current
// frame as a system write.
void msy_bind(MMMTheader* ident, MMMTheader* fenv) {
    // The replaced value comes back as a reference and is freed. ident and fenv remain the
    // caller's.
    MMMfree(MID_replace_ident_val(ident, fenv, MID_SYSTEM_WRITE, MFRV_CURRENT_FRAME, false));
}

// The function environment of an entry, bound to its name.
MMMTheader* msy_make_env(const MSYT_builtin& e, MMMTheader* type_key) {
    // The name string shares its body with the interned identifier: the
    // evaluator then recognises a call written with that name by pointer.
    MMMTheader* ident = MTR_new_cat_ident(e.name);
    MMMTheader* name = MTR_new_cat_string(MMMcopy(*MMMgetPtrAdr(ident, 0)));
    MMMTheader* fenv = MTR_new_cat_func_env();
    msy_set_son(fenv, 0, msy_eval_exec(e, name));
    msy_set_son(fenv, 1, msy_output_exec(e, name));
    msy_set_son(fenv, 2, MMMcopy(ZELV_CAT_NIL));
    // Computed here and once more after the insertion, which changes the environment. The
    // insertion takes the address of fenv, so the pointer is to be read again afterwards.
    MSG_sig(fenv);
    MEV_func_env_insert(&fenv, type_key, name, 0);
    MSG_sig(fenv);
    // The binding leaves this function's own reference to fenv intact; that one is returned and
    // goes into the table.
    msy_bind(ident, fenv);
    MMMfree(ident);
    MMMfree(name);
    return fenv;
}

// Slot rest of the domain with key prefix becomes fenv.
void msy_domain_slot(const std::string& prefix, const char* rest, MMMTheader* fenv) {
    // Without the domain module running there is nothing to enter, and the call has no effect.
    if (!MEE_up()) return;
    MNST_ref key(MTR_new_cat_string(prefix.c_str()));
    bool created = false;
    // created tells whether this call brought the domain into being, which decides below whether
    // its identifier may be bound.
    MNST_ref domain(MEE_get_domain(key.get(), &created));
    if (!MTR_is_cat(domain.get(), DOM_DOMAIN)) return;
    MNST_ref name(MTR_new_cat_string(rest));
    MMMTheader* d = domain.get();
    MEE_domain_insert(&d, name.get(), fenv, 0);
    MNST_ref ident(MTR_new_cat_ident(prefix.c_str()));
    MNST_ref value(MID_read_ident_val(ident.get()));
    // A domain of an earlier start (before a reset) gives way to this one.
    const bool stale = MTR_is_cat(value.get(), DOM_DOMAIN) && value.get() != domain.get();
    // A new domain is bound just when its identifier has no value, so a value that is no domain
    // stays untouched. An existing domain whose identifier has lost its value is not bound again.
    if ((created && !value.get()) || stale) msy_bind(ident.get(), domain.get());
}

void msy_release(MMMTheader** variable) {
    // Clearing the variable as well keeps later code from reaching the freed cell.
    MMMfree(*variable);
    *variable = nullptr;
}

}  // namespace

void MSY_register_codes() {
    std::vector<long> numbers;
    // Room for the largest case, in which each descriptor brings three codes of its own.
    numbers.reserve(MSY_LONE_CODE_COUNT + 3 * (sizeof MSYV_builtins / sizeof MSYV_builtins[0]));
    for (const MTRT_code_decl& d : MSYV_lone_codes) numbers.push_back(d.number);
    for (const MSYT_builtin& d : MSYV_builtins) {
        // A null function means that the number belongs to a lone code, already collected by the
        // loop above.
        if (d.function) numbers.push_back(d.code);
        if (d.output) numbers.push_back(d.output_code);
        if (d.routine) numbers.push_back(d.routine_code);
    }
    // All numbers are announced before the first code is created, hence the separate collecting
    // pass.
    MTR_code_reserve(numbers.data(), numbers.size());
    MTR_register_codes(MSYV_lone_codes, MSY_LONE_CODE_COUNT);
    for (const MSYT_builtin& d : MSYV_builtins) {
        // The cell is dropped at once; the call is made for entering the number with its function.
        if (d.function) MMMfree(MTR_new_code(d.function, d.code));
        if (d.output) MMMfree(MTR_new_code(d.output, d.output_code));
        if (d.routine) MMMfree(MTR_new_code(d.routine, d.routine_code));
    }
}

void MSY_init() {
    // Each variable gets null or a finished cell before its address becomes a root, so the
    // collector does not meet an undefined pointer.
    MSYV_EPS = nullptr;
    MMMinsert_root(&MSYV_EPS);
    MSYV_TESTARGS = false;
    MSYV_userinfo_level = nullptr;
    MMMinsert_root(&MSYV_userinfo_level);
    MSYV_ASS_MEM_GENIDENT = MAM_create(0);
    MMMinsert_root(&MSYV_ASS_MEM_GENIDENT);
    MSYV_rem_tab_norm_rat = MAM_create(0);
    MMMinsert_root(&MSYV_rem_tab_norm_rat);
    MSYV_STR_PolyExpr = MTR_new_mmm_string("PolyExpr");
    MMMinsert_root(&MSYV_STR_PolyExpr);
    MSYV_STR_RatExpr = MTR_new_mmm_string("RatExpr");
    MMMinsert_root(&MSYV_STR_RatExpr);
    MSYV_STR_All = MTR_new_mmm_string("All");
    MMMinsert_root(&MSYV_STR_All);
    MSYV_STDLIB_IDENT = MTR_new_cat_ident("stdlib");
    MMMinsert_root(&MSYV_STDLIB_IDENT);
    MSYV_GLOBAL_IDENT = MTR_new_cat_ident("Global");
    MMMinsert_root(&MSYV_GLOBAL_IDENT);
    // Must precede the environments below and any code that compares operators with these
    // identifiers by pointer.
    for (const MSYT_shared_ident& id : MSYV_shared_idents) {
        *id.variable = MTR_new_cat_ident(id.name);
        MMMinsert_root(id.variable);
    }

    // Comes before the walk because msy_make_env creates code cells with these numbers.
    MSY_register_codes();

    MSYV_sys_func_envs = MMMcalloc(MMM_SYSFUNC_TABLE, 0, MSY_SYS_FUNC_SLOTS);
    MMMinsert_root(&MSYV_sys_func_envs);
    // One key cell serves all environments and is freed after the walk.
    MMMTheader* type_key = MTR_new_cat_string("type");
    size_t slot = 0;
    msy_walk([&](const MSYT_builtin& e) {
        MMMTheader* fenv = msy_make_env(e, type_key);
        // The table takes the reference. Past the last slot the environment is kept alive by its
        // binding alone, and later walks find null for it and skip it.
        if (slot < MSY_SYS_FUNC_SLOTS) msy_set_son(MSYV_sys_func_envs, slot++, fenv);
        else MMMfree(fenv);
    });
    MMMfree(type_key);
}

void MSY_reset() {
    msy_release(&MSYV_userinfo_level);
    // A root is the address of the variable, so the new table needs no second MMMinsert_root.
    MMMfree(MSYV_ASS_MEM_GENIDENT);
    MSYV_ASS_MEM_GENIDENT = MAM_create(0);
    MMMfree(MSYV_rem_tab_norm_rat);
    MSYV_rem_tab_norm_rat = MAM_create(0);
    MSYV_TESTARGS = false;
    if (!MSYV_sys_func_envs) return;
    size_t slot = 0;
    msy_walk([&](const MSYT_builtin& e) {
        // Borrowed from the table, which goes on owning the environment. Binding it again undoes
        // whatever the program assigned to the built-in's name.
        MMMTheader* fenv =
            slot < MSY_SYS_FUNC_SLOTS ? *MMMgetPtrAdr(MSYV_sys_func_envs, slot++) : nullptr;
        if (!fenv) return;
        MMMTheader* ident = MTR_new_cat_ident(e.name);
        msy_bind(ident, fenv);
        MMMfree(ident);
    });
    // Runs last, when all names are bound again, and makes its own walk over the table.
    MSY_bind_domain_slots();
}

void MSY_bind_domain_slots() {
    if (!MSYV_sys_func_envs) return;
    size_t slot = 0;
    msy_walk([&](const MSYT_builtin& e) {
        // The counter has to advance for names without "::" too, or all later descriptors would
        // get a neighbour's environment.
        MMMTheader* fenv =
            slot < MSY_SYS_FUNC_SLOTS ? *MMMgetPtrAdr(MSYV_sys_func_envs, slot++) : nullptr;
        const char* colons = std::strstr(e.name, "::");
        // Both parts must be non-empty. stdlib::anames gives the domain key "stdlib" and the slot
        // "anames"; a name with a second "::" is split at the first.
        if (!fenv || !colons || colons == e.name || !colons[2]) return;
        msy_domain_slot(std::string(e.name, static_cast<size_t>(colons - e.name)), colons + 2,
                        fenv);
    });
}

void MSY_exit() {
    for (MMMTheader** g :
         {&MSYV_sys_func_envs, &MSYV_EPS, &MSYV_userinfo_level, &MSYV_ASS_MEM_GENIDENT,
          &MSYV_rem_tab_norm_rat, &MSYV_STR_PolyExpr, &MSYV_STR_RatExpr, &MSYV_STR_All,
          &MSYV_STDLIB_IDENT, &MSYV_GLOBAL_IDENT})
        msy_release(g);
    // The shared identifiers go last, after the environments and the module's other cells have
    // been released.
    for (const MSYT_shared_ident& id : MSYV_shared_idents) msy_release(id.variable);
}
