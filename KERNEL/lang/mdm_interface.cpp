/*
 * Thin forwarders from the module interface to the set store, the parser and the domain slot
 * look-up.
 */
#include "lang/mdm_interface.h"

#include "base/mev_error.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

MMMTheader* MFnewSet() { return MSE_new_set(); }

MMMTheader* MFtext2expr2(const char* text, long) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_text2expr);
    MNST_ref x(MEV_parse_text(text != nullptr ? text : ""));
    // Tested before the null result, so a pending error keeps its own code instead of becoming
    // kErrIllegalArg; x releases any parsed expression on the throw.
    if (MEVV_ERROR != 0) throw MEVT_error{MEVV_ERROR};
    if (x.get() == nullptr) MEV_set_error(kErrIllegalArg, fn);
    return x.release();
}

MMMTheader* MFgetDomain(MMMTheader* domain, MMMTheader* slotName) {
    return MEE_domain_in(domain, slotName);
}
