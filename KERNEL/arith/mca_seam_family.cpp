// Library routines of the arithmetic built-ins (arith/mca_pari_family.h).
#include "arith/mca_pari_family.h"

#include "arith/mca_seam_internal.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"
#undef gach
#undef gash
#undef gath
#undef mpexp1

namespace MCAP {

#define MCA_FAMILY_ROUTINE(name, lib)                       \
    MCAT_gen name(MCAT_gen x, long p) {                     \
        const long lp = MCA_lib_prec(p);                    \
        return MCA_guard([x, lp] { return ::lib(x, lp); }); \
    }
MCA_FAMILY_ROUTINE(gach, gacosh)
MCA_FAMILY_ROUTINE(gash, gasinh)
MCA_FAMILY_ROUTINE(gath, gatanh)
MCA_FAMILY_ROUTINE(gpsi, gpsi)
MCA_FAMILY_ROUTINE(lib_erfc, gerfc)
MCA_FAMILY_ROUTINE(eint1, eint1)
MCA_FAMILY_ROUTINE(mpexp1, gexpm1)
#undef MCA_FAMILY_ROUTINE

MCAT_gen lib_incgam(MCAT_gen a, MCAT_gen x, long p) {
    const long lp = MCA_lib_prec(p);
    return MCA_guard([a, x, lp] { return ::incgam(a, x, lp); });
}

MCAT_gen bigprem(MCAT_gen x, long) {
    return MCA_guard([x] { return ::nextprime(x); });
}

}  // namespace MCAP
