// The interpreted loop for i from 1 to 10^5 do s := s + i end_for through
// the parser and the evaluator, with the kernel's own _plus, _assign and
// _for: a loop step, identifier reads, a sum of two integers and an
// assignment per step. Reports loop steps per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "arith/mca_number.h"
#include "base/mev_error.h"
#include "lang/mee_arith.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

namespace kxstmt {
void setUp();
std::string run(const char* text);
}  // namespace kxstmt

namespace {

constexpr int64_t kSteps = 100000;

// name := a function environment whose exec calls fn (code numbers from
// 9900 on are free in the test kernel).
void bindBuiltin(const char* name, MEVT_builtin_fn fn) {
    MNST_ref id(MTR_new_cat_ident(name));
    MNST_ref exec(MTR_new_cat_exec(4));
    *MMMgetPtrAdr(exec.get(), 0) = MTR_new_code(MTR_code_fn(fn), 9900);
    *MMMgetPtrAdr(exec.get(), 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(exec.get(), 2) = MTR_new_cat_string(name);
    *MMMgetPtrAdr(exec.get(), 3) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(exec.get());
    MNST_ref fenv(MTR_new_cat_func_env());
    *MMMgetPtrAdr(fenv.get(), 0) = MMMcopy(exec.get());
    *MMMgetPtrAdr(fenv.get(), 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(fenv.get(), 2) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(fenv.get());
    MMMfree(MID_replace_ident_val(id.get(), fenv.get(), MID_SYSTEM_WRITE, MFRV_ROOT_FRAME, false));
}

void startKernel() {
    static bool started = false;
    if (started) return;
    started = true;
    kxstmt::setUp();
    bindBuiltin("_plus", MEE_eval_plus);
    // The periodic checks of the test kernel's doubles would end the loop.
    MEV_disable_interrupt();
}

int64_t valueOfS() {
    MNST_ref id(MTR_new_cat_ident("s"));
    MNST_ref v(MID_read_ident_val(id.get()));
    int64_t s = -1;
    return v.get() && MCA_int64_of(v.get(), &s) ? s : -1;
}

void BM_SumLoop(benchmark::State& state) {
    startKernel();
    for (auto _ : state) {
        kxstmt::run("s := 0: for i from 1 to 100000 do s := s + i end_for:");
        if (valueOfS() != kSteps * (kSteps + 1) / 2) state.SkipWithError("wrong sum");
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.SetLabel("items = loop steps");
}
BENCHMARK(BM_SumLoop)->Unit(benchmark::kMillisecond);

}  // namespace
