// Local names of the parser: the definition levels of enclosing procedures,
// identifiers turned into local variable references, and debugger
// positions. The procedure, arrow and domain constructs themselves are not
// built yet: their rules raise "Not yet implemented".
#include <cstring>

#include "lang/mev_error.h"
#include "lang/mpa_parser.h"
#include "lang/mpa_vector.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

namespace {

// Position (from 0) of ident in a declaration (NIL, one identifier or an
// _exprseq of identifiers), or -1; count receives the number of names.
int32_t find_name(MMMTheader* decl, MMMTheader* ident, int32_t* count) {
    *count = 0;
    if (!decl || MTR_is_cat(decl, DOM_NIL)) return -1;
    if (MTR_is_cat(decl, DOM_EXPR) && decl->getCount() >= 1 &&
        *MMMgetPtrAdr(decl, 0) == MPA_op(MPA_OP_EXPRSEQ)) {
        const size_t n = decl->getCount() - 1;
        *count = static_cast<int32_t>(n);
        for (size_t i = 0; i < n; ++i)
            if (MCM_equal_intern(*MMMgetPtrAdr(decl, i + 1), ident)) return static_cast<int32_t>(i);
        return -1;
    }
    *count = 1;
    return MCM_equal_intern(decl, ident) ? 0 : -1;
}

}  // namespace

void MPAT_parser::push_defs(MMMTheader* name, MMMTheader* params, MMMTheader* locals,
                            bool counts) {
    MMMTheader* n = name;
    const size_t levels = MVC_size(names_);
    if ((!n || MTR_is_cat(n, DOM_NIL)) && levels > 0) n = *MVC_point_at(&names_, levels - 1);
    MVC_point_push_back(&names_, MMMcopy(n ? n : ZELV_CAT_NIL));
    MVC_point_push_back(&params_, MMMcopy(params ? params : ZELV_CAT_NIL));
    MVC_point_push_back(&locals_, MMMcopy(locals ? locals : ZELV_CAT_NIL));
    if (counts) ++proc_depth_;
}

void MPAT_parser::pop_defs() {
    MMMfree(MVC_point_pop_back(&names_));
    MMMfree(MVC_point_pop_back(&params_));
    MMMfree(MVC_point_pop_back(&locals_));
    --proc_depth_;
}

MMMTheader* MPAT_parser::make_var(int32_t* level) {
    *level = 0;
    MMMTheader* ident = MTR_new_cat_ident_MMMstring(cur_.cell);
    MMMTheader* v = MPA_ident_alias(ident);
    if (no_locals_ || v != ident) return v;
    MNST_ref id(v);
    if (id.get() == MPAV_id_procname) return MTR_new_cat_var(0, 0);
    if (id.get() == MPAV_id_dom) {
        *level = proc_depth_ > 1 ? proc_depth_ - 1 : 0;
        return MTR_new_cat_var(0, 1);
    }
    const size_t levels = MVC_size(names_);
    for (size_t k = 0; k < levels; ++k) {
        const size_t at = levels - 1 - k;
        int32_t nlocals, nparams;
        const int32_t l = find_name(*MVC_point_at(&locals_, at), id, &nlocals);
        if (l >= 0) {
            *level = static_cast<int32_t>(k);
            return MTR_new_cat_var(static_cast<int32_t>(k), 2 + l);
        }
        const int32_t p = find_name(*MVC_point_at(&params_, at), id, &nparams);
        if (p >= 0) {
            *level = static_cast<int32_t>(k);
            return MTR_new_cat_var(static_cast<int32_t>(k), 2 + nlocals + p);
        }
    }
    return id.release();
}

uint32_t MPAT_parser::make_dbx_info() {
    if (!debug()) return 0;
    const int32_t key = MPAV_services.debug_key(source_);
    return static_cast<uint32_t>(line_) * 32768u + 2u * static_cast<uint32_t>(key) + 1u;
}

uint32_t MPAT_parser::make_dbx_mark() {
    const uint32_t v = make_dbx_info();
    if (v <= last_mark_) return 0;
    last_mark_ = v;
    return v;
}

// ---------------------------------------------------------------------------
// Procedures, arrows, domains, categories and axioms: not built yet.
// ---------------------------------------------------------------------------
MMMTheader* MPAT_parser::proc_def() { MEV_set_error(1035, "proc"); }

MMMTheader* MPAT_parser::arrow_def(MMMTheader* params) {
    MMMfree(params);
    MEV_set_error(1035, "->");
}

MMMTheader* MPAT_parser::domain_def(int kind) {
    static const char* const words[] = {"domain", "category", "axiom"};
    MEV_set_error(1035, words[kind >= 0 && kind <= 2 ? kind : 0]);
}
