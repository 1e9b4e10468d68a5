// Local names of the parser: the definition levels of enclosing procedures,
// identifiers turned into local variable references, debugger positions,
// and the procedure, arrow, domain, category and axiom constructs.
#include <cstring>

#include "base/mev_error.h"
#include "base/zel_lang_services.h"
#include "base/zel_hooks.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mpa_parser.h"
#include "lang/mpa_vector.h"
#include "base/mdb_position.h"
#include "store/mns_ident.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

namespace {

// Position (from 0) of ident in a declaration (NIL, one identifier or an
// _exprseq of identifiers), or -1; count receives the number of names.
int32_t find_name(MMMTheader* decl, MMMTheader* ident, int32_t* count) {
    *count = 0;
    // A missing or NIL declaration returns before the comparison, so count stays 0 and make_var
    // adds nothing for it when it numbers parameters behind locals.
    if (!decl || MTR_is_cat(decl, DOM_NIL)) return -1;
    if (MTR_is_cat(decl, DOM_EXPR) && decl->getCount() >= 1 &&
        *MMMgetPtrAdr(decl, 0) == MPA_op(MPA_OP_EXPRSEQ)) {
        // Operand 0 is the _exprseq operator, so names start at operand 1. For _exprseq(a, b, c)
        // and ident c the loop matches at i = 2 and returns 2 with count 3. With duplicate names
        // the first one wins.
        const size_t n = decl->getCount() - 1;
        *count = static_cast<int32_t>(n);
        for (size_t i = 0; i < n; ++i)
            if (MCM_equal_intern(*MMMgetPtrAdr(decl, i + 1), ident)) return static_cast<int32_t>(i);
        return -1;
    }
    *count = 1;
    // A declaration of a single name is stored bare, without _exprseq. count is 1 even when the
    // name does not match, because make_var needs the size of the locals after a failed search.
    return MCM_equal_intern(decl, ident) ? 0 : -1;
}

// The largest level of a local variable reference made since the
// enclosing construct started (one parse at a time).
int32_t mpaOuterLevel = 0;

bool is_exprseq(MMMTheader* x) {
    return MTR_is_cat(x, DOM_EXPR) && x->getCount() >= 1 &&
           *MMMgetPtrAdr(x, 0) == MPA_op(MPA_OP_EXPRSEQ);
}

// A declaration from a vector of names: NIL, the name or _exprseq(...).
MMMTheader* decl_of(MMMTheader* vec) {
    // The shape made here is the one find_name reads back: NIL for no names, the bare name for
    // one, _exprseq for more. Both functions have to change together.
    const size_t n = MVC_size(vec);
    if (n == 0) return MMMcopy(ZELV_CAT_NIL);
    if (n == 1) return MMMcopy(*MVC_point_at(&vec, 0));
    return MTR_new_cat_expr_array(MPA_op(MPA_OP_EXPRSEQ), n, MMMgetPtrAdr(vec, 0));
}

// Types or defaults of the names: NIL when none is given.
MMMTheader* attr_of(MMMTheader* vec) {
    // Entries keep their positions, so an attribute still lines up with its name: for (a, b: T)
    // the types vector is NIL, T and the result is _exprseq(NIL, T). Only when every entry is NIL
    // does the whole attribute collapse to a single NIL.
    const size_t n = MVC_size(vec);
    bool any = false;
    for (size_t i = 0; i < n; ++i)
        if (!MTR_is_cat(*MVC_point_at(&vec, i), DOM_NIL)) any = true;
    if (!any) return MMMcopy(ZELV_CAT_NIL);
    return decl_of(vec);
}

MMMTheader* procdef_tree(MMMTheader* const (&ops)[12]) {
    // op keeps the operator alive for the call and drops its reference afterwards. The twelve
    // operands go over to the tree, which is why callers pass released or freshly made cells.
    MNST_ref op(MTR_new_cat_ident("_procdef"));
    return MTR_build_cat_expr_array(op.get(), 12, ops);
}

}  // namespace

// names_, params_ and locals_ grow and shrink together, so one index addresses the same definition
// level in all three. The vectors hold their own references, and the caller keeps those it passed
// in.
void MPAT_parser::push_defs(MMMTheader* name, MMMTheader* params, MMMTheader* locals, bool counts) {
    MMMTheader* n = name;
    const size_t levels = MVC_size(names_);
    // A level without a name takes the name of the level around it, so an arrow inside procedure f
    // is also recorded as f. Only an unnamed outermost level stays NIL.
    if ((!n || MTR_is_cat(n, DOM_NIL)) && levels > 0) n = *MVC_point_at(&names_, levels - 1);
    MVC_point_push_back(&names_, MMMcopy(n ? n : ZELV_CAT_NIL));
    MVC_point_push_back(&params_, MMMcopy(params ? params : ZELV_CAT_NIL));
    MVC_point_push_back(&locals_, MMMcopy(locals ? locals : ZELV_CAT_NIL));
    if (counts) ++proc_depth_;
}

// The depth is lowered unconditionally, even for a level pushed with counts false. Such a caller
// must raise proc_depth_ itself before popping, as domain_def does.
void MPAT_parser::pop_defs() {
    MMMfree(MVC_point_pop_back(&names_));
    MMMfree(MVC_point_pop_back(&params_));
    MMMfree(MVC_point_pop_back(&locals_));
    --proc_depth_;
}

// Turns the current identifier token into a variable reference or leaves it a global identifier.
// Index 0 is procname, 1 is dom, then come the locals and after them the parameters. In proc(x, y)
// with locals a, b the indices are a = 2, b = 3, x = 4, y = 5. The caller owns the result; level
// receives how many definition levels out the name was found.
MMMTheader* MPAT_parser::make_var(int32_t* level) {
    *level = 0;
    MMMTheader* ident = MTR_new_cat_ident_MMMstring(cur_.cell);
    MMMTheader* v = MPA_ident_alias(ident);
    // With no_locals_ set, as while a procedure or domain name is parsed, nothing is looked up. An
    // alias that replaced the identifier is also returned as it is.
    if (no_locals_ || v != ident) return v;
    MNST_ref id(v);
    if (id.get() == MPAV_id_procname) return MTR_new_cat_var(0, 0);
    if (id.get() == MPAV_id_dom) {
        *level = proc_depth_ > 1 ? proc_depth_ - 1 : 0;
        if (*level > mpaOuterLevel) mpaOuterLevel = *level;
        return MTR_new_cat_var(0, 1);
    }
    const size_t levels = MVC_size(names_);
    // k counts outwards from the innermost level, so an inner declaration hides an outer one of
    // the same name. k also becomes the depth stored in the reference.
    for (size_t k = 0; k < levels; ++k) {
        const size_t at = levels - 1 - k;
        int32_t nlocals, nparams;
        // Locals are searched before parameters, so a local hides a parameter of the same name.
        // nlocals is needed below as the offset of the first parameter.
        const int32_t l = find_name(*MVC_point_at(&locals_, at), id, &nlocals);
        if (l >= 0) {
            *level = static_cast<int32_t>(k);
            if (*level > mpaOuterLevel) mpaOuterLevel = *level;
            return MTR_new_cat_var(static_cast<int32_t>(k), 2 + l);
        }
        const int32_t p = find_name(*MVC_point_at(&params_, at), id, &nparams);
        if (p >= 0) {
            *level = static_cast<int32_t>(k);
            if (*level > mpaOuterLevel) mpaOuterLevel = *level;
            // Parameters are numbered after all locals of their level: with two locals, the first
            // parameter has index 2 + 2 + 0 = 4.
            return MTR_new_cat_var(static_cast<int32_t>(k), 2 + nlocals + p);
        }
    }
    // A global name inside a procedure: the library's _check_global gets to
    // see it with the innermost procedure's name; its result is dropped.
    if (levels > 0 && MEVV_pref.warnChanges) {
        MNST_ref f(MEV_execute(MPAV_id_check_global));
        // When _check_global evaluates to itself, no such function is defined and the call is
        // skipped.
        if (f && f.get() != MPAV_id_check_global) {
            MNST_ref call(
                MTR_new_cat_expr(f.get(), 2, id.get(), *MVC_point_at(&names_, levels - 1)));
            MMMfree(MEV_execute(call.get()));
        }
    }
    return id.release();
}

uint32_t MPAT_parser::make_dbx_info() {
    // 0 stands for no position, both with debugging off and for a position that does not fit.
    if (!debug()) return 0;
    // 0 for a line or key the position word cannot hold.
    return MDB_make_position(static_cast<long>(line_), ZELV_services.debug_key(source_));
}

uint32_t MPAT_parser::make_dbx_mark() {
    const uint32_t v = make_dbx_info();
    // Marks only ever rise, so a position at or before the last one given out yields 0 and is not
    // marked twice. A 0 from make_dbx_info is filtered here too, since the values are unsigned.
    if (v <= last_mark_) return 0;
    last_mark_ = v;
    return v;
}

// ---------------------------------------------------------------------------
// Procedures and arrows
// ---------------------------------------------------------------------------
namespace {

// One definition level held for the parse of a body; popped on every path.
struct MPAT_def_level {
    MPAT_parser* p;
    uint8_t* inBody;
    uint8_t oldInBody;
    // in_body points at the parser's own flag; its old value is saved before it is set to 1, so
    // nested bodies restore what the enclosing one had.
    MPAT_def_level(MPAT_parser* parser, uint8_t* in_body, MMMTheader* name, MMMTheader* params,
                   MMMTheader* locals)
        : p(parser),
          inBody(in_body),
          oldInBody(*in_body) {
        p->push_defs(name, params, locals, true);
        *inBody = 1;
    }
    ~MPAT_def_level() {
        p->pop_defs();
        *inBody = oldInBody;
    }
    // A copy would run the destructor a second time and pop a level that belongs to the enclosing
    // procedure.
    MPAT_def_level(const MPAT_def_level&) = delete;
    MPAT_def_level& operator=(const MPAT_def_level&) = delete;
};

// Keeps the outer-reference level of the enclosing construct: the
// construct starts at 0, the enclosing one gets its level minus one.
struct MPAT_outer_level {
    int32_t saved;
    MPAT_outer_level() : saved(mpaOuterLevel) { mpaOuterLevel = 0; }
    ~MPAT_outer_level() {
        // Leaving a construct brings references one level closer. A reference to level 2 inside an
        // inner procedure is level 1 for the one around it, while level 0 gives -1 and never
        // raises the saved value.
        const int32_t own = mpaOuterLevel - 1;
        mpaOuterLevel = saved > own ? saved : own;
    }
    MPAT_outer_level(const MPAT_outer_level&) = delete;
    MPAT_outer_level& operator=(const MPAT_outer_level&) = delete;
};

// The definition tree made into a procedure at once; a closed one (depth
// 0) is marked. FAIL, with the input counted as failed, after an error.
MMMTheader* mpa_make_procedure(MPAT_parser* parser, MMMTheader* tree, int32_t depth,
                               const char* name) {
    // Takes over the tree, so it is freed on each return, including the early one after a syntax
    // error.
    MNST_ref t(tree);
    // After a syntax error (an unknown option, say) nothing of the input
    // is evaluated, so no second message follows the first.
    if (parser->syntax_err()) return MMMcopy(ZELV_CAT_FAILED);
    // A depth above 0 means the body uses a variable of an enclosing procedure, so the result
    // depends on that procedure's environment.
    if (depth > 0 && MEVV_pref.warnLexProcEnv) MEV_warning(kWarnOuterClosure, "", name);
    // An error during evaluation does not leave this function: its code is stored in the parser
    // and the null result becomes FAIL below.
    MNST_ref r(MEV_catch([&]() -> MMMTheader* { return MEV_execute(t.get()); },
                         [&](int32_t code) -> MMMTheader* {
                             parser->set_err(code);
                             return nullptr;
                         }));
    if (!r) return MMMcopy(ZELV_CAT_FAILED);
    if (depth == 0 && MTR_is_cat(r.get(), DOM_PROC)) {
        // MMMchange gets the address of r and must come before the flag is written; r.get() is
        // read again afterwards for that reason.
        MMMchange(r.addr());
        MTR_set_cat_flags(r.get(), static_cast<int16_t>(MTR_cat_flags(r.get()) | 0x4000));
    }
    return r.release();
}

// Runs its function when the scope ends.
template <class F>
struct MPAT_on_exit {
    // The callable sits in an aggregate that is initialised with braces in place, so the
    // destructor runs it exactly once, also when an exception unwinds the scope.
    F f;
    ~MPAT_on_exit() { f(); }
};
// Class template argument deduction for aggregates needs this guide before C++20; without it
// MPAT_on_exit back{...} would not compile there.
template <class F>
MPAT_on_exit(F) -> MPAT_on_exit<F>;

// The comparison is exact and case matters: noDebug is accepted, nodebug is not.
bool known_option(const char* t) {
    static const char* const kOptions[] = {"hold",   "remember", "arrow",
                                           "escape", "noDebug",  "noExpose"};
    for (const char* o : kOptions)
        if (!std::strcmp(t, o)) return true;
    return false;
}

// Names that were environment variables once.
bool former_env_var(const char* t) {
    static const char* const kNames[] = {"DIGITS",    "LEVEL",       "ERRORLEVEL", "PRINTLEVEL",
                                         "MAXLEVEL",  "HISTORY",     "TEXTWIDTH",  "LIB_PATH",
                                         "READ_PATH", "WRITE_PATH",  "EVAL_STMT",  "MAXDEPTH",
                                         "ROUNDING",  "PRETTY_PRINT"};
    for (const char* n : kNames)
        if (!std::strcmp(t, n)) return true;
    return false;
}

}  // namespace

// Fills three vectors that run in parallel, one entry per parameter. The opening bracket has been
// read by the caller, which also checks the closing one.
void MPAT_parser::param_list(MMMTheader** params, MMMTheader** defaults, MMMTheader** types,
                             bool warn) {
    terminals_held w(*this, ')', ',');
    bool a = false;
    // Anything but an identifier ends the loop, so an empty list adds nothing. The same holds
    // after a comma: what follows it is left to the caller's expect(')').
    while (sym_ == MPA_T_IDENT) {
        MVC_point_push_back(params, MTR_new_cat_ident_MMMstring(cur_.cell));
        if (warn && MEVV_pref.warnChanges) {
            const char* name = MNS_ident_text(*MVC_point_at(params, MVC_size(*params) - 1));
            if (former_env_var(name)) err_mssg(-2002, name);
        }
        read();
        // The order is fixed: the default after '=' comes first, then the type after ':'. A part
        // that is not given is stored as NIL, which keeps the vectors the same length.
        MMMTheader* def = nullptr;
        MMMTheader* type = nullptr;
        if (sym_ == '=') {
            read();
            def = expr(0, &a);
        }
        if (sym_ == ':') {
            read();
            type = expr(0, &a);
        }
        MVC_point_push_back(defaults, def ? def : MMMcopy(ZELV_CAT_NIL));
        MVC_point_push_back(types, type ? type : MMMcopy(ZELV_CAT_NIL));
        if (sym_ != ',') break;
        read();
    }
}

// The header is parsed first, then the body inside its own definition level, and finally
// everything is packed into a _procdef tree that is evaluated at once. Defaults, parameter types,
// local types and the return type are parsed before that level is opened, so names in them resolve
// against the enclosing procedures.
MMMTheader* MPAT_parser::proc_def() {
    MPAT_outer_level outer;
    read();  // proc
    MNST_ref params(MVC_new_point()), defaults(MVC_new_point()), types(MVC_new_point());
    MNST_ref locals(MVC_new_point()), ltypes(MVC_new_point()), options(MVC_new_point());
    MNST_ref saves(MVC_new_point()), name(MMMcopy(ZELV_CAT_NIL)), rtype(MMMcopy(ZELV_CAT_NIL));
    bool named = false;
    bool a = false;
    auto warn_former = [this](MMMTheader* id) {
        if (MEVV_pref.warnChanges && former_env_var(MNS_ident_text(id)))
            err_mssg(-2002, MNS_ident_text(id));
    };
    expect('(');
    param_list(params.addr(), defaults.addr(), types.addr(), true);
    expect(')');
    if (sym_ == ':') {
        read();
        rtype.reset(expr(0, &a));
    }
    // The sections may come in any order and more than once; repeated local, save and option
    // sections add to the same vectors.
    for (;;) {
        if (sym_ == MPA_T_LOCAL || sym_ == MPA_T_SAVE || sym_ == MPA_T_OPTION) {
            // The section word is kept because read() moves sym_ on to the first identifier.
            const int kind = sym_;
            read();
            terminals_held w(*this, ';', ',');
            for (;;) {
                if (sym_ != MPA_T_IDENT) {
                    // A list cut at the end of a terminal line goes on in the next one.
                    if (sym_ == MPA_T_EOF) raise_incomplete();
                    err_mssg(2004, "identifier");
                    break;
                }
                // The identifier is built before read(), which replaces the current token and its
                // cell.
                MMMTheader* id = MTR_new_cat_ident_MMMstring(cur_.cell);
                read();
                if (kind == MPA_T_LOCAL) {
                    MVC_point_push_back(locals.addr(), id);
                    warn_former(id);
                    MMMTheader* type = nullptr;
                    if (sym_ == ':') {
                        read();
                        type = expr(0, &a);
                    }
                    // Each local adds one entry here, NIL without a type, so ltypes stays aligned
                    // with locals.
                    MVC_point_push_back(ltypes.addr(), type ? type : MMMcopy(ZELV_CAT_NIL));
                } else if (kind == MPA_T_SAVE) {
                    MVC_point_push_back(saves.addr(), id);
                } else {
                    // An unknown option is reported but still collected, and parsing goes on to
                    // the end of the procedure.
                    if (!known_option(MNS_ident_text(id))) err_mssg(2006, MNS_ident_text(id));
                    MVC_point_push_back(options.addr(), id);
                }
                if (sym_ != ',') break;
                read();
            }
        } else if (sym_ == MPA_T_NAME) {
            read();
            if (named) err_mssg(2007);
            named = true;
            if (sym_ == ';') {
                // An empty name section gives _exprseq() instead of NIL. push_defs therefore sees
                // a given name and does not take over the enclosing one.
                name.reset(MTR_new_cat_expr_array(MPA_op(MPA_OP_EXPRSEQ), 0, nullptr));
            } else {
                terminals_held w(*this, ';');
                const uint8_t oldNoLocals = no_locals_;
                // The name must stay a plain identifier even when an enclosing procedure has a
                // local or parameter so called. The old flag is restored on both paths; the
                // handler does so before it raises the error again.
                no_locals_ = 1;
                name.reset(MEV_catch([&]() -> MMMTheader* { return expr(0, &a); },
                                     [&](int32_t) -> MMMTheader* {
                                         no_locals_ = oldNoLocals;
                                         MEV_reraise();
                                     }));
                no_locals_ = oldNoLocals;
            }
        } else {
            break;
        }
        expect(';');
    }
    MNST_ref pdecl(decl_of(params.get())), ldecl(decl_of(locals.get()));
    MNST_ref body;
    {
        terminals_held closing(*this, MPA_T_END_PROC, MPA_T_END);
        expect(MPA_T_BEGIN);
        // The level is declared inside this block so that it is popped before pdecl, ldecl and
        // name are released into the tree below.
        MPAT_def_level level(this, &in_body_, name.get(), pdecl.get(), ldecl.get());
        body.reset(stmt_seq(false));
        if (debug())
            body.reset(ZELV_lang_services.append_info(
                body.release(), ZELV_lang_services.debug_info(make_dbx_info())));
    }
    expect_end(MPA_T_END_PROC, MPA_T_END);
    // Read after the body is parsed and before outer is destroyed, because its destructor replaces
    // mpaOuterLevel by the value for the enclosing construct.
    const int32_t depth = mpaOuterLevel;
    MMMTheader* const ops[12] = {
        pdecl.release(),      ldecl.release(),          decl_of(options.get()),
        body.release(),       name.release(),           attr_of(types.get()),
        rtype.release(),      attr_of(ltypes.get()),    attr_of(defaults.get()),
        decl_of(saves.get()), MMMcopy(ZELV_CAT_FAILED), MMMcopy(ZELV_CAT_NIL)};
    // name was released into the array, so the text is taken from ops[4]. A name that is not an
    // identifier, such as NIL or _exprseq(), is reported as anonymous.
    const char* text = MNS_is_ident(ops[4]) ? MNS_ident_text(ops[4]) : "anonymous";
    return mpa_make_procedure(this, procdef_tree(ops), depth, text);
}

// The left side arrives already parsed as an ordinary expression and is taken over here. It has to
// be turned back into a parameter declaration before the body can be parsed.
MMMTheader* MPAT_parser::arrow_def(MMMTheader* left) {
    MPAT_outer_level outer;
    MNST_ref lhs(left);
    read();  // ->
    // The parameters: NULL or _exprseq() none, else identifiers (local
    // references become their names again).
    const size_t levels = MVC_size(names_);
    // Returns a new reference to the identifier, or null for anything that cannot be a parameter.
    auto name_of = [&](MMMTheader* x) -> MMMTheader* {
        if (MNS_is_ident(x)) return MMMcopy(x);
        if (!MTR_is_cat(x, DOM_VAR)) return nullptr;
        int32_t depth = 0, index = 0;
        MMMTheader* body = *MMMgetPtrAdr(x, 0);
        // Operand 0 of a variable reference holds two 32-bit integers in its memory, first the
        // depth and then the index.
        std::memcpy(&depth, body->getMem(), 4);
        std::memcpy(&index, body->getMem() + 4, 4);
        if (depth < 0 || static_cast<size_t>(depth) >= levels) return nullptr;
        const size_t at = levels - 1 - static_cast<size_t>(depth);
        // This undoes make_var. In proc(x) with local a, the x in x -> x^2 arrived as depth 0,
        // index 3, and becomes the identifier x again.
        return MPE_var_idx2ident(index, *MVC_point_at(&params_, at), *MVC_point_at(&locals_, at));
    };
    MNST_ref params;
    bool ok = true;
    MMMTheader* l = lhs.get();
    if (MTR_is_cat(l, DOM_NULL) || (is_exprseq(l) && l->getCount() == 1)) {
        params.reset(MMMcopy(ZELV_CAT_NIL));
    } else if (is_exprseq(l)) {
        MNST_ref vec(MVC_new_point());
        // i starts at 1 to pass over the operator; the first operand that is not a name stops the
        // loop.
        for (size_t i = 1; i < l->getCount() && ok; ++i) {
            MMMTheader* n = name_of(*MMMgetPtrAdr(l, i));
            if (n) MVC_point_push_back(vec.addr(), n);
            else ok = false;
        }
        if (ok) params.reset(decl_of(vec.get()));
    } else {
        params.reset(name_of(l));
        ok = params.get() != nullptr;
    }
    // The body is still parsed after this error, with NIL as parameters, so that the input is
    // consumed up to the end of the arrow. FAIL is returned only afterwards.
    if (!ok) err_mssg(2004, "identifier");
    MNST_ref body;
    {
        // Passing NIL as the name lets push_defs supply the name of the enclosing procedure.
        MPAT_def_level level(this, &in_body_, ZELV_CAT_NIL, ok ? params.get() : ZELV_CAT_NIL,
                             ZELV_CAT_NIL);
        // The position is taken before the body is read, as the parser may stand on a later line
        // once arrow_expr returns.
        const uint32_t mark = make_dbx_info();
        bool a = false;
        body.reset(arrow_expr(&a));
        if (debug()) {
            body.reset(ZELV_lang_services.prepend_info(body.release(),
                                                       ZELV_lang_services.debug_info(mark)));
            body.reset(ZELV_lang_services.append_info(
                body.release(), ZELV_lang_services.debug_info(make_dbx_info())));
        }
    }
    if (!ok) return MMMcopy(ZELV_CAT_FAILED);
    const int32_t depth = mpaOuterLevel;
    MMMTheader* const ops[12] = {
        params.release(),      MMMcopy(ZELV_CAT_NIL),    MTR_new_cat_ident("arrow"),
        body.release(),        MMMcopy(ZELV_CAT_NIL),    MMMcopy(ZELV_CAT_NIL),
        MMMcopy(ZELV_CAT_NIL), MMMcopy(ZELV_CAT_NIL),    MMMcopy(ZELV_CAT_NIL),
        MMMcopy(ZELV_CAT_NIL), MMMcopy(ZELV_CAT_FAILED), MMMcopy(ZELV_CAT_NIL)};
    return mpa_make_procedure(this, procdef_tree(ops), depth, "->");
}

// ---------------------------------------------------------------------------
// Domains, categories and axioms
// ---------------------------------------------------------------------------
namespace {

// _equal(name, value), both taken over.
MMMTheader* build_entry(MMMTheader* name, MMMTheader* value) {
    // Uses the build variant, which takes over the operands; the MTR_new_cat_expr calls below are
    // given cells whose holders keep their own references.
    MMMTheader* const ops[2] = {name, value};
    return MTR_build_cat_expr_array(MPA_op(MPA_OP_EQUAL), 2, ops);
}

// A DOM_LIST of the vector's elements (references added).
MMMTheader* list_of(MMMTheader* vec) {
    const size_t n = MVC_size(vec);
    MMMTheader* l = MTR_new_cat_stat_list(n);
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(l, i) = MMMcopy(*MVC_point_at(&vec, i));
    // The signature is computed last, once the list has its elements.
    MSG_sig(l);
    return l;
}

}  // namespace

// kind is 0 for a domain, 1 for a category and 2 for an axiom. The header and optional code become
// an initialisation procedure, and the result is a constructor call around it whose operands
// depend on kind.
MMMTheader* MPAT_parser::domain_def(int kind) {
    static const int kEnds[] = {MPA_T_END_DOMAIN, MPA_T_END_CATEGORY, MPA_T_END_AXIOM};
    const int endWord = kEnds[kind >= 0 && kind <= 2 ? kind : 0];
    MPAT_outer_level outer;
    read();  // domain, category or axiom
    terminals_held closing(*this, endWord, MPA_T_END);
    bool a = false;
    MNST_ref name;
    {
        const uint8_t oldNoLocals = no_locals_;
        // Keeps the name from becoming a reference to a local of an enclosing procedure; back
        // restores the flag even if operand() throws.
        no_locals_ = 1;
        MPAT_on_exit back{[this, oldNoLocals] { no_locals_ = oldNoLocals; }};
        name.reset(operand(&a));
    }
    if (!a) err_mssg(2005);
    MNST_ref params(MVC_new_point()), defaults(MVC_new_point()), types(MVC_new_point());
    MNST_ref locals(MVC_new_point()), ltypes(MVC_new_point());
    MNST_ref cats(MVC_new_point()), axioms(MVC_new_point()), entries(MVC_new_point());
    MNST_ref inherits;
    // Records the brackets, not the parameters: D() has an empty list but still passes TRUE to the
    // constructor.
    const bool withParams = sym_ == '(';
    if (withParams) {
        read();
        param_list(params.addr(), defaults.addr(), types.addr(), false);
        expect(')');
    }
    // Header items.
    for (;;) {
        if (sym_ == MPA_T_LOCAL) {
            read();
            terminals_held w(*this, ';', ',');
            while (sym_ == MPA_T_IDENT) {
                MVC_point_push_back(locals.addr(), MTR_new_cat_ident_MMMstring(cur_.cell));
                read();
                MMMTheader* type = nullptr;
                if (sym_ == ':') {
                    read();
                    type = expr(0, &a);
                }
                MVC_point_push_back(ltypes.addr(), type ? type : MMMcopy(ZELV_CAT_NIL));
                if (sym_ != ',') break;
                read();
            }
        } else if (sym_ == MPA_T_INHERITS) {
            read();
            if (kind != 0) err_mssg(2003, "inherits");
            terminals_held w(*this, ';');
            // The expression is parsed for the other kinds as well, so that the input stays in
            // step after the error; its value is then dropped.
            MNST_ref e(expr(0, &a));
            if (kind == 0) {
                // A second inherits is reported, and its expression replaces the first.
                if (inherits) err_mssg(2008);
                inherits.reset(e.release());
            }
        } else if (sym_ == MPA_T_CATEGORY || sym_ == MPA_T_AXIOM) {
            // Noted before read() moves on, since it decides which vector receives the
            // expressions.
            const bool cat = sym_ == MPA_T_CATEGORY;
            read();
            if (kind == 2) err_mssg(2003, cat ? "category" : "axiom");
            terminals_held w(*this, ';', ',');
            for (;;) {
                MMMTheader* e = expr(0, &a);
                MVC_point_push_back(cat ? cats.addr() : axioms.addr(), e);
                if (sym_ != ',') break;
                read();
            }
        } else {
            break;
        }
        expect(';');
    }
    MNST_ref pdecl(decl_of(params.get())), ldecl(decl_of(locals.get()));
    MNST_ref code;
    {
        // Entry values can use the parameters and locals, but this level does not yet count as a
        // procedure, so proc_depth_ stays unchanged while they are parsed.
        push_defs(name.get(), pdecl.get(), ldecl.get(), false);
        const uint8_t oldInBody = in_body_;
        bool domVar = false;
        // Declared right after push_defs so that the level is popped on every way out. domVar is
        // captured by reference because its value at scope end decides: until push_dom_var has
        // run, the depth must go up once to offset pop_defs.
        MPAT_on_exit pop{[this, oldInBody, &domVar] {
            if (!domVar) ++proc_depth_;  // pop_defs takes one off
            pop_defs();
            in_body_ = oldInBody;
        }};
        // Entries: a name, optionally ":=" a value.
        while (sym_ == MPA_T_IDENT) {
            if (kind == 2) err_mssg(2003, "identifier");
            MNST_ref id(MTR_new_cat_ident_MMMstring(cur_.cell));
            // The entry's name is stored as a string, not an identifier: x := v becomes
            // _equal("x", v), and a bare x becomes just "x".
            MNST_ref n(MTR_new_cat_string(MNS_ident_text(id.get())));
            read();
            MNST_ref entry;
            if (sym_ == MPA_T_ASSIGN) {
                read();
                terminals_held w(*this, ';');
                MNST_ref v(stmt());
                entry.reset(build_entry(n.release(), v.release()));
            } else {
                entry.reset(n.release());
            }
            // Axioms take no entries; one that was reported above is parsed to its end and then
            // discarded.
            if (kind != 2) MVC_point_push_back(entries.addr(), entry.release());
            expect(';');
        }
        // Comes after the entries and before the code. domVar is set only once the call has
        // returned, so an exception from it still takes the correcting path in pop.
        push_dom_var();
        domVar = true;
        if (sym_ == MPA_T_BEGIN) {
            read();
            in_body_ = 1;
            code.reset(stmt_seq(false));
            if (debug())
                code.reset(ZELV_lang_services.append_info(
                    code.release(), ZELV_lang_services.debug_info(make_dbx_info())));
        } else {
            // Without an initialisation part the procedure is still built, with NIL as its body.
            code.reset(MMMcopy(ZELV_CAT_NIL));
        }
    }
    expect_end(endWord, MPA_T_END);
    const int32_t depth = mpaOuterLevel;
    // These two options are fixed, as the header has no option section. The holders keep their
    // references while the option sequence is built.
    MNST_ref escape(MTR_new_cat_ident("escape")), noDebug(MTR_new_cat_ident("noDebug"));
    const char* text = MNS_is_ident(name.get()) ? MNS_ident_text(name.get()) : "anonymous";
    MMMTheader* const ops[12] = {
        pdecl.release(),
        ldecl.release(),
        MTR_new_cat_expr(MPA_op(MPA_OP_EXPRSEQ), 2, escape.get(), noDebug.get()),
        code.release(),
        MMMcopy(name.get()),
        attr_of(types.get()),
        MMMcopy(ZELV_CAT_NIL),
        attr_of(ltypes.get()),
        attr_of(defaults.get()),
        MMMcopy(ZELV_CAT_NIL),
        MMMcopy(ZELV_CAT_FAILED),
        MMMcopy(ZELV_CAT_NIL)};
    MNST_ref init(mpa_make_procedure(this, procdef_tree(ops), depth, text));
    MMMTheader* flag = withParams ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE;
    // The number of operands varies with kind: an axiom gives 2, a category adds the category,
    // axiom and entry lists for 5, and a domain adds the inherited domain for 6.
    if (kind == 2) return MTR_new_cat_expr(MPAV_id_constructor, 2, init.get(), flag);
    MNST_ref catList(list_of(cats.get())), axList(list_of(axioms.get()));
    MNST_ref entList(list_of(entries.get()));
    if (kind == 1)
        return MTR_new_cat_expr(MPAV_id_constructor, 5, init.get(), flag, catList.get(),
                                axList.get(), entList.get());
    MNST_ref inh;
    // The single inherited expression is wrapped in a list of one; without inherits the operand is
    // NIL rather than an empty list.
    if (inherits) {
        inh.reset(MTR_new_cat_stat_list(1));
        *MMMgetPtrAdr(inh.get(), 0) = MMMcopy(inherits.get());
        MSG_sig(inh.get());
    } else {
        inh.reset(MMMcopy(ZELV_CAT_NIL));
    }
    return MTR_new_cat_expr(MPAV_id_constructor, 6, init.get(), flag, catList.get(), axList.get(),
                            entList.get(), inh.get());
}
