// Constructors and predicates that use the evaluator's shared identifiers.
#include <cstddef>
#include <cstring>

#include "base/mev_error.h"
#include "store/mcm_compare.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mtr_internal.h"
#include "base/mbs_errcodes.h"

bool MTR_is_mult(MMMTheader* x) { return MTR_is_expr(x, ID__mult); }

bool MTR_is_power(MMMTheader* x) { return MTR_is_expr(x, ID__power); }

MMMTheader* MTR_build_dom_slot_empty(MMMTheader* dom, MMMTheader* name, size_t n) {
    MMMTheader* op = MTR_new_cat_expr(ID_slot, 2, dom, name);
    // Room for son 0 plus n more sons. An n at or above MMM_MAX_SONS asks for the largest size_t
    // instead, so n + 1 cannot wrap round to a small cell.
    MMMTheader* c = MMMpalloc(MMM_CAT, 4, n < MMM_MAX_SONS ? n + 1 : ~size_t(0));
    if (!c) {
        MMMfree(op);
        MEV_set_error(kErrNoMemory, "");
    }
    const int16_t head[2] = {DOM_EXPR, 0};
    std::memcpy(c->getMem(), head, 4);
    *MMMgetPtrAdr(c, 0) = op;
    return c;
}

void MTR_load_func_env(MMMTheader* f) {
    static bool loaded = false;
    if (loaded || !f || !ID_ln) return;
    if (!MCM_equal_intern(f, ID_ln)) return;
    // Set before the evaluation, so a call that comes back here while f is being evaluated returns
    // at once.
    loaded = true;
    MMMfree(ZELV_services.eval_once(f));
}
