// Procedures: definition, binding, the interpreter, local variables, args.
#include "lang/mev_proc.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "lang/msu_operands.h"
#include "out/mio_char.h"
#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "out/mio_out.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mev_profile.h"
#include "lang/mid_ident.h"
#include "lang/mdb_records.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_names.h"

namespace {
constexpr int32_t kColProc = 63;
constexpr int32_t kColVar = 58;
// Room kept above the evaluator's own stack floor, so that deep procedure
// recursion is reported as such before the evaluator's guard fires.
constexpr uintptr_t kProcStackMargin = 64 * 1024;

// The count is tested before son 0 is read. A sequence with a count of 1 holds just its head and
// is therefore empty, which the interpreter uses as a special case for names.
bool is_exprseq(MMMTheader* x) {
    return MTR_is_cat(x, DOM_EXPR) && MMMcounter(x) >= 1 &&
           MCM_equal_intern(MTR_son(x, 0), ID__exprseq);
}

// Number of names of a declaration: NIL 0, one value 1, else its operands.
int32_t decl_count(MMMTheader* decl) {
    if (!decl || MTR_is_cat(decl, DOM_NIL)) return 0;
    // Son 0 is the head, so _exprseq(a, b) has 3 sons and counts 2. The head is not looked at: a
    // lone default f(x, y) would count 2 as well, which is why callers treat the one-parameter
    // case separately.
    if (MTR_is_cat(decl, DOM_EXPR)) return static_cast<int32_t>(MMMcounter(decl)) - 1;
    return 1;
}

// Entry i (from 0) of a declaration of count n, borrowed; null for none.
MMMTheader* decl_entry(MMMTheader* decl, int32_t n, int32_t i) {
    if (!decl || MTR_is_cat(decl, DOM_NIL)) return nullptr;
    if (MTR_is_cat(decl, DOM_EXPR)) {
        // Entry i sits at son i + 1, behind the head. A declaration shorter than the formals gives
        // null for the rest.
        if (i + 1 >= static_cast<int32_t>(MMMcounter(decl))) return nullptr;
        return MTR_son(decl, static_cast<size_t>(i) + 1);
    }
    // A lone value answers for entry 0 of a one-name declaration. With several formals it belongs
    // to none of them.
    return (n <= 1 && i == 0) ? decl : nullptr;
}

// The category occupies the first two bytes of the cell. The cell must be private to the caller,
// and its signature has to be renewed afterwards.
void set_cat(MMMTheader* x, int16_t cat) { std::memcpy(x->getMem(), &cat, 2); }

// The evaluated declaration of defaults or types (son s of the private p).
void eval_decl(MMMTheader* p, size_t s, bool single) {
    // The caller must already have made p private, since the son is replaced in place, and must
    // renew the signature of p when done.
    MMMTheader* d = MTR_son(p, s);
    if (!d || MTR_is_cat(d, DOM_NIL)) return;
    // With one formal the whole expression is the value, even if it looks like a list of entries.
    if (single || !MTR_is_cat(d, DOM_EXPR)) {
        // Evaluation comes before the free because d is borrowed from the slot that is about to be
        // overwritten.
        MMMTheader* v = MEV_eval_any(d, 0, 0);
        MMMfree(MTR_son(p, s));
        *MMMgetPtrAdr(p, s) = v;
        return;
    }
    MMMTheader* c = MMMcopy(d);
    for (size_t i = 1; i < MMMcounter(c); ++i) {
        MMMTheader* e = MTR_son(c, i);
        // NIL marks a formal without a default or type and stays as a placeholder, so later
        // entries keep their positions.
        if (!e || MTR_is_cat(e, DOM_NIL)) continue;
        MMMTheader* v = MEV_eval_any(e, 0, 0);
        // Evaluation may have run arbitrary code, so the copy is made private just before the
        // write, and the son is read again from the possibly new cell.
        MMMchange(&c);
        MMMfree(MTR_son(c, i));
        *MMMgetPtrAdr(c, i) = v;
    }
    MSG_sig(c);
    MMMfree(MTR_son(p, s));
    *MMMgetPtrAdr(p, s) = c;
}

// True when body is a call of an identifier bound to the statement
// sequence built-in.
bool is_stmtseq_call(MMMTheader* body) {
    // Decides by what the identifier is bound to now, not by its name: the value must be a
    // function environment whose first operand is an executable cell holding the code of the
    // statement sequence built-in.
    if (!MTR_is_cat(body, DOM_EXPR) || MMMcounter(body) < 1 || !MNS_is_ident(MTR_son(body, 0)))
        return false;
    MNST_ref fenv(MID_read_ident_val(MTR_son(body, 0)));
    if (!MTR_is_cat(fenv.get(), DOM_FUNC_ENV) || MMMcounter(fenv.get()) < 1) return false;
    MMMTheader* exec = MTR_son(fenv.get(), 0);
    if (!MTR_is_cat(exec, DOM_EXEC) || MMMcounter(exec) < 1) return false;
    MNST_ref code(MTR_find_code_for_number(MTR_CODE_MES_eval_stmtseq));
    // The null test keeps a failed code lookup from matching a null son.
    return code.get() && MTR_son(exec, 0) == code.get();
}

// The text of a value for messages.
std::string text_of(MMMTheader* x) {
    MNST_ref t(MIO_expr2text(x));
    if (!t) return std::string();
    return std::string(MTR_get_string(t.get()), static_cast<size_t>(MTR_string_length(t.get())));
}

// Fills a message format with the values' texts.
template <class... A>
std::string format(const char* fmt, A... args) {
    // The first call just measures. The second writes the text, with one extra byte allowed for
    // the terminating zero that std::string keeps behind its characters.
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::snprintf(&s[0], s.size() + 1, fmt, args...);
    return s;
}

// testtype(hold(value), type) gives TRUE.
bool type_ok(MMMTheader* value, MMMTheader* type) {
    // The value is wrapped in hold because it is already evaluated and testtype would otherwise
    // evaluate its argument again. A result other than TRUE, such as an unevaluated call, counts
    // as a mismatch.
    MNST_ref tt(MTR_new_cat_ident("testtype")), h(MTR_new_cat_ident("hold"));
    MNST_ref held(MTR_new_cat_expr(h.get(), 1, value));
    MNST_ref test(MTR_new_cat_expr(tt.get(), 2, held.get(), type));
    MNST_ref r(MEV_eval(test.get(), MEV_CTX_ARG, 0));
    return MCM_equal_intern(r.get(), ZELV_CAT_BOOL_TRUE);
}

// The type check switches itself off while it runs.
struct MEVT_typecheck_off {
    // testtype may run procedures with typed formals of their own, and checking those would start
    // further checks. The old setting is saved rather than assumed, so nested uses unwind
    // correctly.
    int16_t saved;
    MEVT_typecheck_off() : saved(MEVV_pref.typeCheck) { MEVV_pref.typeCheck = 0; }
    ~MEVT_typecheck_off() { MEVV_pref.typeCheck = saved; }
};

// Checks the arguments (with defaults for the missing ones) against the
// types of the formals; 1202 for a wrong or missing one.
void check_arg_types(MMMTheader* proc, MMMTheader* args, int32_t d, int32_t e) {
    // Here d is the number of formals and e the number of arguments passed. Arguments beyond d
    // have no type and are not looked at.
    MMMTheader* types = MTR_son(proc, 6);
    MMMTheader* defaults = MTR_son(proc, MEV_PROC_DEFAULTS);
    if (MTR_is_cat(types, DOM_NIL)) return;
    MEVT_typecheck_off off;
    for (int32_t i = 0; i < d; ++i) {
        MMMTheader* type = d == 1 ? types : decl_entry(types, d, i);
        if (!type || MTR_is_cat(type, DOM_NIL)) continue;
        MMMTheader* value = nullptr;
        if (i < e) {
            value = MTR_son(args, static_cast<size_t>(i) + 1);
        } else {
            // A default stands in for a missing argument and must satisfy the type as well.
            MMMTheader* def = d == 1 ? defaults : decl_entry(defaults, d, i);
            if (def && !MTR_is_cat(def, DOM_NIL)) value = def;
        }
        const long pos = static_cast<long>(i) + 1;
        // A typed formal with neither argument nor default is an error, while an untyped one was
        // skipped above. MEV_set_error does not return, so value is set from here on.
        if (!value) {
            const std::string t = text_of(type);
            MEV_set_error(
                kErrText, "",
                format("Missing %ld. argument (type '%s' expected)", pos, t.c_str()).c_str());
        }
        if (!type_ok(value, type)) {
            const std::string t = text_of(type), v = text_of(value);
            // Long texts are cut so that the shown part stays at 80 characters: 81 characters
            // become the first 77 plus three dots, while exactly 80 are printed whole.
            const char* fmt = v.size() > 80 ? "Wrong type of %ld. argument (type '%s' expected,\n"
                                              "       got argument '%.77s...')"
                                            : "Wrong type of %ld. argument (type '%s' expected,\n"
                                              "       got argument '%.80s')";
            MEV_set_error(kErrText, "", format(fmt, pos, t.c_str(), v.c_str()).c_str());
        }
    }
}

// Runs while the activation is still in place, so a mismatch takes the same error path as an error
// in the body.
void check_result_type(MMMTheader* proc, MMMTheader* result) {
    MMMTheader* type = MTR_son(proc, 7);
    if (MTR_is_cat(type, DOM_NIL)) return;
    MEVT_typecheck_off off;
    if (type_ok(result, type)) return;
    const std::string t = text_of(type), v = text_of(result);
    const char* fmt = v.size() > 80 ? "Wrong type of return value (type '%s' expected,\n"
                                      "       value is '%.77s...')"
                                    : "Wrong type of return value (type '%s' expected,\n"
                                      "       value is '%.80s')";
    MEV_set_error(kErrText, "", format(fmt, t.c_str(), v.c_str()).c_str());
}

// The evaluator state kept across one activation.
struct SavedActivation {
    MMMTheader* env;
    int32_t depth;
    int32_t level;
    int32_t prevLevel;
};

// Ends the activation; a cleared environment some closure still holds is
// reported when WarnDeadProcEnv asks for it.
void leave(const SavedActivation& s, MMMTheader* env, MMMTheader* proc, bool escape) {
    // The caller's environment becomes active again before this one is given up, so the active
    // pointer does not refer to an environment being freed.
    MEVV_ACT_ENV = s.env;
    if (!MPE_free_env(env, escape) && MEVV_pref.warnDeadProcEnv) {
        MMMTheader* name = MTR_son(proc, MEV_PROC_NAME);
        MEV_warning(kWarnDeadClosure, "", MNS_is_ident(name) ? MNS_ident_text(name) : "anonymous");
    }
    // Undoes the increment made by MEV_eval_interpreter. The other counters are put back from
    // saved copies instead, because the body may have changed them.
    --ZELV_REAL_PROC_DEPTH;
    MEVV_ACT_DEPTH = s.depth;
    MEVV_LEVEL = s.level;
    MEVV_PREV_LEVEL = s.prevLevel;
}

// Set while the name of a procedure is printed for a trace or a profile:
// the print slot itself is not profiled.
bool profile_quiet = false;

bool profiling() { return !profile_quiet && MEV_profile_active(); }

bool interactive_debugging() { return (ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE) != 0; }

// The text of a name for the duplicate warning.
std::string name_text(MMMTheader* x) {
    if (MNS_is_ident(x)) return MNS_ident_text(x);
    return text_of(x);
}

}  // namespace

void MEV_check_local_formals(MMMTheader* proc) {
    if (!MTR_is_cat(proc, DOM_PROC) || MMMcounter(proc) != MEV_PROC_SONS) return;
    // Seeding the list with these two names makes a formal or local called dom or procname count
    // as a duplicate.
    std::vector<std::string> seen{"procname", "dom"};
    std::vector<std::string> dups;
    // Parameters, locals and saved identifiers share one name space here: a parameter a and a
    // local a give one entry in dups, and a third use of a gives a second entry.
    for (size_t s : {MEV_PROC_PARAMS, MEV_PROC_LOCALS, MEV_PROC_SAVE}) {
        MMMTheader* decl = MTR_son(proc, s);
        const int32_t n = decl_count(decl);
        for (int32_t i = 0; i < n; ++i) {
            MMMTheader* e = decl_entry(decl, n, i);
            if (!e) continue;
            const std::string t = name_text(e);
            bool found = false;
            for (const std::string& k : seen) found = found || k == t;
            if (found) dups.push_back(t);
            else seen.push_back(t);
        }
    }
    // Without a warning stream the duplicates pass silently. They do not stop the definition in
    // either case.
    if (dups.empty() || !MIOV_ot_warning) return;
    MMMTheader* name = MTR_son(proc, MEV_PROC_NAME);
    const std::string procName = MTR_is_cat(name, DOM_NIL) ? "unknown" : name_text(name);
    std::string text =
        "\nWarning: Duplicate parameter, variable or saved identifier '" + dups[0] + "'";
    for (size_t i = 1; i < dups.size(); ++i) text += ", '" + dups[i] + "'";
    text += " in procedure '" + procName + "'.\n\n";
    MIOT_collect out;
    out.add(text.c_str());
    out.print(MIOV_ot_warning, false);
}

MMMTheader* MEV_get_verbose_procname(MMMTheader* proc) {
    // No traces or profiles of the print slot itself.
    struct Quiet {
        // The member initialisers capture the old state before the constructor body changes it,
        // and the destructor puts it back on leaving the function.
        long debug = ZELV_env.getDebugMode();
        bool prof = profile_quiet;
        Quiet() {
            ZELV_env.setDebugNotInteractive();
            profile_quiet = true;
        }
        ~Quiet() {
            ZELV_env.setDebugMode(debug);
            profile_quiet = prof;
        }
    } quiet;
    // Asks the output slot of the domain for a name. That slot may itself be a procedure, whose
    // activation would ask for a name in turn if profiling stayed on.
    MNST_ref r(
        MEE_domain_ass_call1(MEE_MODE_NAME, MIOV_DOMAIN_ASS_OUTPUT, proc, MEV_CTX_ARG, 0x80));
    if (MTR_is_cat(r.get(), DOM_STRING)) {
        MMMTheader* body = MTR_son(r.get(), 0);
        const std::string t(MTR_get_string(body), static_cast<size_t>(MTR_string_length(body)));
        return MTR_new_cat_ident(t.c_str());
    }
    // Results that are not strings give a fixed name, so callers get an identifier either way.
    return MTR_new_cat_ident("anonymous");
}

void MEV_maybe_set_procname(MMMTheader* proc) {
    if (!MTR_is_cat(proc, DOM_PROC) || MMMcounter(proc) != MEV_PROC_SONS) return;
    // A name already present is kept.
    if (!MTR_is_cat(MTR_son(proc, MEV_PROC_NAME), DOM_NIL)) return;
    // Finding a name means running the print slot, so it is done just when a trace or a profile
    // would show it.
    if (!interactive_debugging() && !profiling()) return;
    MNST_ref name(MEV_get_verbose_procname(proc));
    MMMreplace(MMMgetPtrAdr(proc, MEV_PROC_NAME), name.get());
    // The cell was changed in place, so its signature must match the new name.
    MSG_sig(proc);
}

// Compares against the evaluator's floor raised by the margin, so this limit is reached earlier
// than the evaluator's own.
bool MEV_proc_stack_low() { return MEV_frame_below(MEV_stack_floor(), kProcStackMargin); }

// Turns the call that describes a procedure into a DOM_PROC cell. The operands already stand in
// procedure order apart from the options, which are folded into the category flags. Binding to an
// environment is left to MEV_eval_proc.
MMMTheader* MEV_eval_procdef(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_procdef);
    MNST_ref p(MMMcopy(call));
    // The call may be shared, for instance with the body of an enclosing procedure, so the changes
    // are made on a private copy.
    MMMchange(p.addr());
    set_cat(p.get(), DOM_PROC);
    MMMreplace(MMMgetPtrAdr(p.get(), 0), MEVV_INTERPRETER);
    int16_t fl = MTR_cat_flags(p.get());
    // The flag makes the operand shuffling below happen once. A second pass would take son 3 for
    // the options again and drop a real operand.
    if (MEVV_ACT_DEPTH == 0 && !(fl & MEV_PROC_NORMALISED)) {
        const size_t n = MMMcounter(p.get());
        if (n != 7 && n != 9 && n != 13 && n != 14) MEV_set_error(kErrArgCount, fn);
        MMMTheader* opts = MTR_son(p.get(), 3);
        // No options, one option and a sequence of options all go through the same loop, thanks to
        // decl_count.
        const int32_t no = decl_count(opts);
        if (no > 5) MEV_set_error(kErrBadOption, fn);
        for (int32_t i = 0; i < no; ++i) {
            MMMTheader* o = decl_entry(opts, no, i);
            // An entry that is not an identifier becomes the empty text, matches no option and is
            // rejected.
            const char* t = MNS_is_ident(o) ? MNS_ident_text(o) : "";
            if (!std::strcmp(t, "remember")) fl |= MEV_PROC_REMEMBER_OPT;
            else if (!std::strcmp(t, "hold")) fl |= MEV_PROC_HOLD;
            else if (!std::strcmp(t, "noDebug")) fl |= MEV_PROC_NODEBUG;
            else if (!std::strcmp(t, "arrow")) fl |= MEV_PROC_ARROW;
            else if (!std::strcmp(t, "escape")) fl |= MEV_PROC_ESCAPE;
            else if (!std::strcmp(t, "noExpose")) fl |= MEV_PROC_NOEXPOSE | MEV_PROC_NODEBUG;
            else MEV_set_error(kErrBadOption, fn);
        }
        MMMTheader* x = p.get();
        // With 13 sons the count is already right: the options slot is overwritten by son 4, and
        // son 4 becomes NIL.
        if (n == 13) {
            MMMfree(MTR_son(x, 3));
            *MMMgetPtrAdr(x, 3) = MTR_son(x, 4);
            *MMMgetPtrAdr(x, 4) = MMMcopy(ZELV_CAT_NIL);
        } else {
            MMMfree(MTR_son(x, 3));
            // Closes the gap left by the options. For n = 7, sons 4 to 6 move to 3 to 5; the last
            // slot is then cleared because its reference now lives one place lower, and the count
            // drops to 6.
            MMMshift(x, 4, x, 3, n - 4);
            *MMMgetPtrAdr(x, n - 1) = nullptr;
            MMMnewcounter(p.addr(), n - 1);
            // Resizing may move the cell, so x is read again after each MMMnewcounter.
            x = p.get();
            if (n == 14) {
                // already complete
            } else {
                MMMnewcounter(p.addr(), MEV_PROC_SONS);
                x = p.get();
                // The new slots are nulled first, so that the cell holds no stray pointers while
                // the copies are made.
                for (size_t i = n - 1; i < MEV_PROC_SONS; ++i) *MMMgetPtrAdr(x, i) = nullptr;
                // FAIL in the closure slot marks a procedure not yet bound to an environment;
                // MEV_eval_proc looks for exactly that. The other missing parts are NIL, meaning
                // absent.
                for (size_t i = n - 1; i < MEV_PROC_SONS; ++i)
                    *MMMgetPtrAdr(x, i) =
                        MMMcopy(i == MEV_PROC_CLOSURE ? ZELV_CAT_FAILED : ZELV_CAT_NIL);
            }
        }
        MTR_set_cat_flags(x, static_cast<int16_t>(fl | MEV_PROC_NORMALISED));
    }
    // Also catches definitions that skipped the normalisation above and have the wrong number of
    // operands.
    if (MMMcounter(p.get()) != MEV_PROC_SONS) MEV_set_error(kErrArgCount, fn);
    if ((MTR_cat_flags(p.get()) & MEV_PROC_NOEXPOSE) &&
        !is_stmtseq_call(MTR_son(p.get(), MEV_PROC_BODY))) {
        // The interpreter refuses a noExpose procedure whose body is not a statement sequence
        // call, so a body of another form is wrapped in one here.
        MMMTheader* seq = MTR_new_cat_expr(ID__stmtseq, 1, MTR_son(p.get(), MEV_PROC_BODY));
        MMMfree(MTR_son(p.get(), MEV_PROC_BODY));
        *MMMgetPtrAdr(p.get(), MEV_PROC_BODY) = seq;
    }
    // Follows the last change to the cell, as the signature must cover the final operands.
    MSG_sig(p.get());
    MEV_check_local_formals(p.get());
    return p.release();
}

MMMTheader* MEV_eval_proc(MMMTheader* procedure, int32_t context, int32_t flags) {
    MEV_legal_check(context, kColProc);
    // An already bound procedure has something other than FAIL as its closure and is returned as
    // it is, so evaluating it again does not move it to another environment.
    if ((flags & MEV_FLAG_NORMALISE) || MMMcounter(procedure) != MEV_PROC_SONS ||
        !MTR_is_cat(MTR_son(procedure, MEV_PROC_CLOSURE), DOM_FAIL))
        return MMMcopy(procedure);
    // Binding works on a copy. The definition keeps its FAIL mark, so each run of the enclosing
    // procedure can bind a fresh one to its own environment.
    MNST_ref p(MMMcopy(procedure));
    MMMchange(p.addr());
    MMMTheader* x = p.get();
    // Outside a procedure, or with the closed flag, there is nothing to capture and NIL records
    // that. Otherwise the closure holds a counted reference to the active environment.
    MMMTheader* closure = (!MEVV_ACT_ENV || (MTR_cat_flags(x) & MEV_PROC_CLOSED))
                              ? MMMcopy(ZELV_CAT_NIL)
                              : MTR_new_cat_proc_env(MMMcopy(MEVV_ACT_ENV));
    MMMfree(MTR_son(x, MEV_PROC_CLOSURE));
    *MMMgetPtrAdr(x, MEV_PROC_CLOSURE) = closure;
    // The number of formals decides how defaults and types are read: with one formal, an
    // expression is a single default and not a sequence of them.
    const bool single = decl_count(MTR_son(x, MEV_PROC_PARAMS)) == 1;
    // Defaults and types are evaluated now, in the defining environment, and not at each call.
    eval_decl(x, MEV_PROC_DEFAULTS, single);
    eval_decl(x, 6, single);
    // There is one return type, so an expression here is taken whole.
    eval_decl(x, 7, true);
    MSG_sig(x);
    return p.release();
}

MMMTheader* MEV_eval_var(MMMTheader* variable, int32_t context, int32_t flags) {
    MEV_legal_check(context, kColVar);
    // Under normalisation the variable stands for itself and needs no active environment.
    if (flags & MEV_FLAG_NORMALISE) return MMMcopy(variable);
    // No active procedure and a variable without a value end in the same error.
    MMMTheader* v = MEVV_ACT_ENV ? MPE_var_get_val(variable, MEVV_ACT_ENV) : nullptr;
    if (!v) MEV_set_error(kErrNoVarValue, "DOM_VAR");
    return v;
}

// Runs one call of proc: arguments, remember table, new environment, type checks, body, then the
// way back. Once the environment is active, errors must pass through the handler below, which
// undoes the activation before raising them again.
MMMTheader* MEV_eval_interpreter(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* proc) {
    // Two limits guard recursion: the count of active procedures and the stack space left, since
    // large frames can use up the stack before the count is reached.
    if (ZELV_REAL_PROC_DEPTH > MEVV_MAXDEPTH || MEV_proc_stack_low())
        MEV_set_error(kErrRecursive, "See ?MAXDEPTH");
    if (MMMcounter(proc) != MEV_PROC_SONS) MEV_set_error(kErrIllegalOperand, "DOM_PROC");
    if (flags & MEV_FLAG_NORMALISE)
        return MEV_eval_unknown_function(call, context, flags, MTR_son(call, 0));
    const int16_t pfl = MTR_cat_flags(proc);
    // Checked again at call time because the body may have been replaced since the definition.
    if ((pfl & MEV_PROC_NOEXPOSE) && !is_stmtseq_call(MTR_son(proc, MEV_PROC_BODY)))
        MEV_set_error(kErrIllegalOperand, "function evaluation");

    // Debugging and profiling.
    const bool profiled = profiling();
    // Profiling and coverage also need the trace hooks, but procedures marked noDebug or noExpose
    // do not take part.
    const bool traced =
        (interactive_debugging() || profiled || ZELV_lang_services.debug_coverage_open()) &&
        !MDB_no_debug(proc) && !(pfl & MEV_PROC_NOEXPOSE);
    if (traced && !MDB_has_debug_infos(proc)) ZELV_lang_services.add_debug_info_in_place(proc);
    MMMTheader* name = MTR_son(proc, MEV_PROC_NAME);
    MNST_ref msgName;
    if (traced || profiled) {
        // An unnamed procedure, or one whose name is the empty sequence, gets a printable name
        // from its domain for messages. The stored name is left unchanged.
        if (MTR_is_cat(name, DOM_NIL) || (is_exprseq(name) && MMMcounter(name) == 1))
            msgName.reset(MEV_get_verbose_procname(proc));
        else msgName.reset(MMMcopy(name));
    }

    MNST_ref args;
    // Calls with ready arguments and procedures with the hold option skip evaluation. FLAT_ONLY
    // still flattens sequences, so the argument count stays correct.
    if ((flags & (MEV_FLAG_FLAT_ONLY | MEV_FLAG_AS_IS)) || (pfl & MEV_PROC_HOLD)) {
        args.reset(MMMcopy(call));
        if (flags & MEV_FLAG_FLAT_ONLY) MGS_flat(args.addr(), MEV_FLATTEN_NORMAL);
    } else {
        int32_t first = 0;
        args.reset(MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first));
    }
    if (profiled) MEV_profile_args_evaluated(msgName.get(), args.get());
    if (traced) ZELV_lang_services.debug_enter_proc(proc, args.get(), MDB_first_debug_info(proc));

    // Remember table.
    MMMTheader* noRem = MEVV_pref.noProcRemTab;
    // Null or FALSE leaves remembering on. Other values, a list of names among them, set remOff.
    const bool remOff =
        noRem && !(MTR_is_cat(noRem, DOM_BOOL) && MTR_get_int(MTR_son(noRem, 0)) == MTR_BOOL_FALSE);
    MMMTheader* table = MTR_son(proc, MEV_PROC_REMEMBER);
    if (!remOff && !MTR_is_cat(table, DOM_NIL)) {
        if (!MTR_is_cat(table, DOM_TABLE)) MEV_set_error(kErrIllegalOperand, "DOM_PROC");
        MMMTheader* v = nullptr;
        // A hit returns before an environment exists, so there is no activation to undo and
        // neither type check runs.
        if (MTA_read_table(table, args.get(), 1, &v)) {
            if (traced) ZELV_lang_services.debug_leave_proc(proc, v, true);
            if (profiled) MEV_profile_value_remembered(msgName.get(), v);
            return v;
        }
    }
    bool store = false;
    if (pfl & MEV_PROC_REMEMBER_OPT) {
        if (!remOff) {
            store = true;
        } else if (MTR_is_cat(noRem, DOM_LIST) && !MTR_is_cat(name, DOM_NIL)) {
            store = true;
            // With a list, a named procedure still stores its results unless its own name is on
            // the list.
            for (size_t i = 0; i < MMMcounter(noRem); ++i)
                if (MCM_equal_intern(MTR_son(noRem, i), name)) store = false;
        }
    }

    // Counts and the environment.
    MMMTheader* params = MTR_son(proc, MEV_PROC_PARAMS);
    const int32_t d = decl_count(params);
    const int32_t c = decl_count(MTR_son(proc, MEV_PROC_LOCALS));
    MMMTheader* saves = MTR_son(proc, MEV_PROC_SAVE);
    const int32_t b = decl_count(saves);
    // Only identifiers can be saved (a procedure changed by subsop or read
    // from a file may hold anything there).
    for (int32_t i = 0; i < b; ++i)
        if (MTR_category(decl_entry(saves, b, i)) != DOM_IDENT)
            MEV_set_error(kErrIllegalOperand, "DOM_PROC");
    // Son 0 of args is the head of the call, so f(1, 2) has 3 sons and e is 2.
    const int32_t e = static_cast<int32_t>(MMMcounter(args.get())) - 1;
    MMMTheader* closure = MTR_son(proc, MEV_PROC_CLOSURE);
    // The lexically enclosing environment, as opposed to the caller passed on separately below. A
    // closed procedure has none.
    MMMTheader* outer =
        (!(pfl & MEV_PROC_CLOSED) && MTR_is_cat(closure, DOM_PROC_ENV) && MMMcounter(closure) >= 1)
            ? MTR_son(closure, 0)
            : nullptr;
    // Without a domain of its own, a procedure takes that of the enclosing environment, kept one
    // slot after the start of its variables. MEV_eval_eval_entry swaps the same slot.
    MMMTheader* dom = MTR_son(proc, MEV_PROC_DOM);
    if (MTR_is_cat(dom, DOM_NIL) && outer && MPE_is_env(outer))
        dom = MTR_son(outer, static_cast<size_t>(MPE_word(outer, MPE_W_VAR_BASE)) + 1);
    MMMTheader* procname = MTR_is_cat(name, DOM_NIL)                     ? nullptr
                           : (is_exprseq(name) && MMMcounter(name) == 1) ? ZELV_CAT_NIL
                                                                         : name;

    // Taken before any of these globals change, as leave puts exactly these values back.
    const SavedActivation saved{MEVV_ACT_ENV, MEVV_ACT_DEPTH, MEVV_LEVEL, MEVV_PREV_LEVEL};
    MMMTheader* env = MTR_new_mmm_proc_env(proc, procname, outer, MEVV_ACT_ENV, dom, b, c, d, e);
    // From here to the end of the activation, both paths must go through leave to balance this
    // count.
    ++ZELV_REAL_PROC_DEPTH;
    MEVV_ACT_DEPTH = 0;
    MEVV_PREV_LEVEL = saved.level;
    MEVV_LEVEL = 1;
    MEVV_ACT_ENV = env;
    const bool escape = (pfl & MEV_PROC_ESCAPE) != 0;

    MNST_ref result;
    MEV_catch(
        [&]() -> int {
            // The identifiers are saved into the environment before the body can assign to them,
            // and MPE_restore_saved brings them back on both paths.
            if (b > 0) {
                std::vector<MMMTheader*> ids;
                for (int32_t i = 0; i < b; ++i) ids.push_back(decl_entry(saves, b, i));
                MPE_save_idents(env, ids.data(), ids.size());
            }
            const size_t argBase = static_cast<size_t>(MPE_word(env, MPE_W_ARG_BASE));
            // All e arguments are stored, also those beyond the formals, which the built-in args
            // can still reach.
            for (int32_t i = 0; i < e; ++i)
                MMMset(MMMgetPtrAdr(env, argBase + static_cast<size_t>(i)),
                       MTR_son(args.get(), static_cast<size_t>(i) + 1));
            MMMTheader* defaults = MTR_son(proc, MEV_PROC_DEFAULTS);
            // Fills the formals that got no argument: with d = 3 and e = 1 these are entries 1 and
            // 2.
            for (int32_t i = e; i < d; ++i) {
                MMMTheader* def = d == 1 ? (MTR_is_cat(defaults, DOM_NIL) ? nullptr : defaults)
                                         : decl_entry(defaults, d, i);
                if (def && !MTR_is_cat(def, DOM_NIL))
                    MMMset(MMMgetPtrAdr(env, argBase + static_cast<size_t>(i)), def);
            }
            const int16_t tc = MEVV_pref.typeCheck;
            // The depth was already raised for this call, so 1 means a procedure called from the
            // top level. Setting 2 checks just those, setting 1 checks calls at any depth.
            const bool check = tc == 1 || (tc == 2 && ZELV_REAL_PROC_DEPTH == 1);
            if (check) check_arg_types(proc, args.get(), d, e);
            // The environment holds its own references by now. The argument list is needed later
            // just as the key of the remember table.
            if (!store) args.reset();
            // The debugger may give the procedure its positions meanwhile,
            // replacing the body of the procedure cell.
            MNST_ref body(MMMcopy(MTR_son(proc, MEV_PROC_BODY)));
            result.reset(MEV_execute(body.get()));
            if (ZELV_env.getDebugMode() & ZEL_DEBUG) ZELV_lang_services.debug_finished();
            // A return (or a next or break left over) ends here, not in
            // the caller's loop; quit goes on.
            if (!ZELV_env.getStatusQuit()) ZELV_env.setStatusContinue();
            if (check) check_result_type(proc, result.get());
            return 0;
        },
        [&](int32_t) -> int {
            // The saved identifiers are restored before leave, because their old values are kept
            // in the environment that leave gives up.
            if (profiled) MEV_profile_got_error(msgName.get());
            MPE_restore_saved(env);
            leave(saved, env, proc, escape);
            MEV_reraise();
        });
    // The normal path undoes the activation in the same order as the error path. Storing and the
    // final hooks then run with the caller's environment active.
    MPE_restore_saved(env);
    leave(saved, env, proc, escape);

    // The slot is read afresh instead of using the table found at the start: recursive calls of
    // the same procedure may have created one meanwhile, and replacing it would lose their
    // entries.
    if (store && MTR_is_cat(MTR_son(proc, MEV_PROC_REMEMBER), DOM_NIL))
        MMMreplace(MMMgetPtrAdr(proc, MEV_PROC_REMEMBER), MNST_ref(MTA_new_table()).get());
    if (store && MTR_is_cat(MTR_son(proc, MEV_PROC_REMEMBER), DOM_TABLE)) {
        MTA_write_table(MMMgetPtrAdr(proc, MEV_PROC_REMEMBER), args.get(), 1, result.get(), 4);
    }
    // The last argument tells a computed result from one taken out of the remember table, where it
    // is true.
    if (traced) ZELV_lang_services.debug_leave_proc(proc, result.get(), false);
    if (profiled) MEV_profile_leave(msgName.get(), result.get());
    return result.release();
}

// The built-in reads the arguments of the running procedure from its environment: args() gives
// them all, args(0) their number, args(i) one of them and args(i..j) a part.
MMMTheader* MEV_eval_sys_func_args(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_sys_func_args);
    MMMTheader* env = MEVV_ACT_ENV;
    if (!env || !MPE_is_env(env)) MEV_set_error(kErrNoProc, fn);
    int32_t first = 0;
    MNST_ref a(MEV_eval_args(call, 0, 1, MEV_FLATTEN_NORMAL, flags, &first));
    const int32_t n = MPE_word(env, MPE_W_COUNT);
    auto arg = [&](int32_t i) {  // i from 1
        MMMTheader* v = MPE_env_get_arg(env, i - 1);
        // A slot without a value gives the null object, so the sequences built below have no null
        // sons.
        return v ? v : MMMcopy(ZELV_CAT_NULL);
    };
    auto seq = [&](int32_t i, int32_t j) -> MMMTheader* {
        if (i > j) return MMMcopy(ZELV_CAT_NULL);
        if (i == j) return arg(i);
        // One son for the head plus j - i + 1 arguments: args(2..4) needs 4 sons, with argument 2
        // at son 1.
        MNST_ref s(MTR_new_cat_expr(static_cast<size_t>(j - i + 2)));
        *MMMgetPtrAdr(s.get(), 0) = MMMcopy(ID__exprseq);
        for (int32_t k = i; k <= j; ++k)
            *MMMgetPtrAdr(s.get(), static_cast<size_t>(k - i + 1)) = arg(k);
        MSG_sig(s.get());
        return s.release();
    };
    const size_t na = MMMcounter(a.get()) - 1;
    // With no arguments passed, n is 0 and seq(1, 0) gives the null object.
    if (na == 0) return seq(1, n);
    if (na == 1) {
        MMMTheader* x = MTR_son(a.get(), 1);
        if (MTR_is_cat(x, DOM_INT)) {
            const int32_t i = MCA_int_value(x);
            if (i == 0) return MCA_new_int(n);
            // A negative index falls through to the illegal argument error at the end, while one
            // above n is reported as out of range.
            if (i > 0) {
                if (i > n) MEV_set_error(kErrOutOfRange, fn);
                return arg(i);
            }
        } else if (MTR_is_cat(x, DOM_EXPR) && MCM_equal_intern(MTR_son(x, 0), ID__range)) {
            int32_t i = 0, j = 0;
            MSU_check_range(x, &i, &j, fn);
            // A range that leaves 1 to n is refused as a whole and not cut down to the part that
            // exists.
            if (i >= 1 && j <= n) return seq(i, j);
        }
    }
    MEV_set_error(kErrIllegalArg, fn);
}

MMMTheader* MEV_eval_act_proc_env(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_act_proc_env);
    int32_t first = 0;
    MNST_ref a(MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first));
    // A count of 1 is the head alone, meaning the call had no arguments.
    if (MMMcounter(a.get()) != 1) MEV_set_error(kErrArgCount, fn);
    if (!MEVV_ACT_ENV) return MMMcopy(ZELV_CAT_NULL);
    // The result holds a counted reference, so keeping it past the end of the procedure keeps the
    // environment cell in use, which leave can warn about.
    return MTR_new_cat_proc_env(MMMcopy(MEVV_ACT_ENV));
}

// Evaluates an expression inside a given procedure environment with another domain in place,
// called as (x, domain, environment). Variables in x are therefore looked up in that environment.
MMMTheader* MEV_eval_eval_entry(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEV_eval_eval_entry);
    int32_t first = 0;
    MNST_ref a(MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first));
    if (MMMcounter(a.get()) != 4) MEV_set_error(kErrArgCount, fn);
    MMMTheader* x = MTR_son(a.get(), 1);
    MMMTheader* d = MTR_son(a.get(), 2);
    MMMTheader* e = MTR_son(a.get(), 3);
    if (!MTR_is_cat(d, DOM_DOMAIN) || !MTR_is_cat(e, DOM_PROC_ENV) || MMMcounter(e) < 1 ||
        !MPE_is_env(MTR_son(e, 0)))
        MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* env = MTR_son(e, 0);
    const size_t domSlot = static_cast<size_t>(MPE_word(env, MPE_W_VAR_BASE)) + 1;
    // Checked before the slot is read or replaced, as the position comes from a number stored in
    // the environment.
    if (domSlot >= MMMcounter(env)) MEV_set_error(kErrIllegalArg, fn);
    // The environment's dom and caller, the debug mode and the active
    // environment come back on both paths.
    struct Restore {
        // The extra reference keeps the environment alive until its slots are restored, whatever
        // the evaluation does. The old dom and caller move in here without a new count and move
        // back in the destructor.
        MMMTheader* env;
        size_t domSlot;
        MMMTheader* dom;
        MMMTheader* caller;
        MMMTheader* act;
        long debug;
        ~Restore() {
            MMMTheader* d = *MMMgetPtrAdr(env, domSlot);
            *MMMgetPtrAdr(env, domSlot) = dom;
            // The temporary value is released after the old one is back in its slot, so the slot
            // does not refer to a released cell.
            MMMfree(d);
            MMMTheader* c = *MMMgetPtrAdr(env, MPE_CALLER);
            *MMMgetPtrAdr(env, MPE_CALLER) = caller;
            MMMfree(c);
            MEVV_ACT_ENV = act;
            ZELV_env.setDebugMode(debug);
            // Released last, since the steps above still write into this environment.
            MMMfree(env);
        }
    } restore{MMMcopy(env),          domSlot,
              MTR_son(env, domSlot), MTR_son(env, MPE_CALLER),
              MEVV_ACT_ENV,          ZELV_env.getDebugMode()};
    *MMMgetPtrAdr(env, domSlot) = MMMcopy(d);
    *MMMgetPtrAdr(env, MPE_CALLER) = MMMcopy(MEVV_ACT_ENV);
    // Tracing stays off while x is evaluated; the previous mode returns with the destructor.
    ZELV_env.setDebugMode(0);
    MEVV_ACT_ENV = env;
    // The result is computed before restore is destroyed, and the argument list, declared earlier,
    // outlives both, so the borrowed x stays valid.
    return MEV_eval_any(x, context, flags);
}

// The reverse of the option parsing in MEV_eval_procdef. As noExpose also sets the noDebug flag
// there, such a procedure lists both names, in the order of the table below.
MMMTheader* MEV_options2expr(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kOpts[] = {{MEV_PROC_ESCAPE, "escape"},
                 {MEV_PROC_ARROW, "arrow"},
                 {MEV_PROC_HOLD, "hold"},
                 {MEV_PROC_NODEBUG, "noDebug"},
                 {MEV_PROC_REMEMBER_OPT, "remember"},
                 {MEV_PROC_NOEXPOSE, "noExpose"}};
    std::vector<MMMTheader*> ids;
    for (const auto& o : kOpts)
        if (flags & o.bit) ids.push_back(MTR_new_cat_ident(o.name));
    if (ids.empty()) return MMMcopy(ZELV_CAT_NIL);
    // A single name is returned bare, the form that decl_count reads as one entry. Its reference
    // passes to the caller.
    if (ids.size() == 1) return ids[0];
    MMMTheader* s = MTR_new_cat_expr(ids.size() + 1);
    *MMMgetPtrAdr(s, 0) = MMMcopy(ID__exprseq);
    // The references move into the sequence, so the vector has nothing left to release.
    for (size_t i = 0; i < ids.size(); ++i) *MMMgetPtrAdr(s, i + 1) = ids[i];
    MSG_sig(s);
    return s;
}

void MEV_proc_init() {
}

void MEV_proc_exit() {
}
