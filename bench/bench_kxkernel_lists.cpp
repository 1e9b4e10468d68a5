// Evaluation of a list of n elements that all evaluate to NULL: the list
// drops them in one pass, so the time grows linearly with n.
#include <benchmark/benchmark.h>

#include <string>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace kxstmt {
void setUp();
}  // namespace kxstmt

namespace {

void startKernel() {
    static bool started = false;
    if (started) return;
    started = true;
    kxstmt::setUp();
    MEV_disable_interrupt();
}

void BM_ListDroppingNull(benchmark::State& state) {
    startKernel();
    const size_t n = static_cast<size_t>(state.range(0));
    MNST_ref z(MTR_new_cat_ident("z"));
    MMMfree(MID_replace_ident_val(z.get(), ZELV_CAT_NULL, MID_SYSTEM_WRITE, MFRV_ROOT_FRAME, false));
    MNST_ref list(MTR_new_cat_stat_list(n));
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(list.get(), i) = MMMcopy(z.get());
    MSG_sig(list.get());
    for (auto _ : state) {
        try {
            MNST_ref r(MEV_eval(list.get(), MEV_CTX_ARG, 0));
            if (!r.get() || MMMcounter(r.get()) != 0) state.SkipWithError("elements left");
        } catch (const MEVT_error& e) {
            state.SkipWithError(("error " + std::to_string(e.code)).c_str());
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListDroppingNull)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
