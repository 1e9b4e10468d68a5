// Start and end of the arithmetic: the library, the hooks of the object
// store, the shared number cells and the cached constants; the default
// services of the evaluator.
#include <algorithm>
#include <cstring>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_seam_internal.h"
#include "arith/mca_services.h"
#include "arith/miv_const.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

namespace {

// Start size of the library stack when -a gives its largest size.
constexpr long MCA_STACK_START = 1000000;

// Interval of the CPU-time timer that asks the library loops for a poll.
constexpr long MCA_POLL_TIMER_USEC = 100000;

}  // namespace

int16_t MCA_plain_header(MMMTheader* call, long, long, MMMTheader*, int, long,
                         MMMTheader** result) {
    *result = MMMcopy(call);
    return 0;
}

MMMTheader* MCA_plain_to_float(MMMTheader* x) {
    if (!MCA_is_number(x)) return MMMcopy(x);
    return MCA_init_cat_pari(MCA_set_prec(MCA_convert2float(MCA_cat_to_pari(x))), 1);
}

MMMTheader* MCA_plain_minus(MMMTheader* a, MMMTheader* b) {
    if (!MCA_is_number(a) || !MCA_is_number(b)) return nullptr;
    return MCA_calc_gen(a, b, nullptr, 0);
}

void MCA_install_services() {
    ZELV_services.new_int = MCA_new_int;
    ZELV_services.int_value = MCA_int_value;
    ZELV_services.arith_stack_in_use = MCA_stack_in_use;
}

void MCA_install_plain_services() {
    ZELV_services.header_func = MCA_plain_header;
    ZELV_services.to_float = MCA_plain_to_float;
    ZELV_services.minus = MCA_plain_minus;
    // No power operator: abs of a complex number stays unevaluated.
    ZELV_services.power_operator = []() -> MMMTheader* { return nullptr; };
}

MCAT_gen MCA_lambert_w(MCAT_gen x, long k, long p) { return MCAP::glambertW(x, k, p); }

void MCA_init() {
    // -a sets the largest size; the stack starts small and grows up to it.
    long start = ZELV_env.arithStackSize, most = 0;
    if (ZELV_env.arithStackGiven) {
        most = start;
        start = std::min(start, MCA_STACK_START);
    }
    MCA_seam_start(start, static_cast<unsigned long>(ZELV_env.primeLimit), most);
    MSGV_number_sig = MCA_body_sig;
    MCMV_number_equal = MCA_body_equal;
    MCMV_number_compare = MCA_body_compare;
    MCAV_gpi = nullptr;
    MCAV_geuler = nullptr;
    MMMinsert_root(&MCAV_gpi);
    MMMinsert_root(&MCAV_geuler);
    MCA_make_shared_cells();
    if (MTRV_code_table) MTR_register_codes(MCA_code_decls, MCA_CODE_COUNT);
    MCA_set_poll_timer(MCA_POLL_TIMER_USEC);
}

void MCA_exit() {
    if (!MCA_is_running()) return;
    MMMfree(MCAV_gpi);
    MCAV_gpi = nullptr;
    MMMfree(MCAV_geuler);
    MCAV_geuler = nullptr;
    MIV_exit();
    MCA_free_shared_cells();
    MCA_reset_avma();
    MCA_seam_stop();
}
