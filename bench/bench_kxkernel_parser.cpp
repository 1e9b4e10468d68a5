// The language parser on 10^5 lines of mixed statements: commands parsed
// and handed statement by statement to the evaluator, whose input filter
// counts them and lets none run, and the same text collected into one
// statement sequence. Reports lines per second.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel_bench.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

namespace {

// Both benchmarks feed one generated program text to the parser and differ in where the statements
// go. The first calls MPA_parse and checks the total that countStatement leaves in gStatements;
// the second wraps the text in a string cell and only needs a non-null tree from MPA_parse_string.
// Either one must run startKernel first, because it boots the kernel and installs the filter that
// does the counting. The text and the started kernel are static, so the benchmarks share them.
constexpr int kLines = 100000;

long gStatements = 0;

// The input filter: counts the statement and hands on NULL in its place.
MMMTheader* countStatement(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    ++gStatements;
    return MMMcopy(ZELV_CAT_NULL);
}

void bindFilter() {
    MNST_ref id(MTR_new_cat_ident("countStatement"));
    // Slot 0 holds the function to call and slot 2 its name. MSG_sig comes after the last slot is
    // written, here and for fenv below, so that the signature covers the final contents.
    MNST_ref exec(MTR_new_cat_exec(4));
    *MMMgetPtrAdr(exec.get(), 0) = MTR_new_code(MTR_code_fn(countStatement), 93000);
    *MMMgetPtrAdr(exec.get(), 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(exec.get(), 2) = MTR_new_cat_string("countStatement");
    *MMMgetPtrAdr(exec.get(), 3) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(exec.get());
    MNST_ref fenv(MTR_new_cat_func_env());
    *MMMgetPtrAdr(fenv.get(), 0) = MMMcopy(exec.get());
    *MMMgetPtrAdr(fenv.get(), 1) = MMMcopy(ZELV_CAT_NIL);
    *MMMgetPtrAdr(fenv.get(), 2) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(fenv.get());
    MMMfree(MID_replace_ident_val(id.get(), fenv.get(), MID_SYSTEM_WRITE, MFRV_ROOT_FRAME, false));
    // The previous filter is freed before its pointer is overwritten. release() then hands the
    // identifier to the preference, so the handle's destructor does not free it as well.
    MMMfree(MEVV_pref.filterInput);
    MEVV_pref.filterInput = id.release();
}

void startKernel() {
    static bool started = false;
    // Google Benchmark may enter a benchmark function several times, so the guard keeps the boot
    // and the binding from being repeated.
    if (started) return;
    started = true;
    kxbench::start("MEV");
    bindFilter();
    // The results are not printed.
    ZELV_lang_services.print_result = [](MMMTheader*, const char*, bool) { return true; };
    MPA_init_main_parser(false);
}

// Ten kinds of statements, one per line, cycled.
const std::string& program() {
    static std::string text;
    if (!text.empty()) return text;
    // Each line must stay exactly one top-level statement, since the count is compared with
    // kLines; the assignments inside the if, for and while bodies do not count separately. With
    // 100000 lines and ten kinds, each kind occurs 10000 times.
    const char* const lines[] = {
        "x := a*b + c^2 - 3/4*d;\n",
        "f(x, y) := sin(x)^2 + cos(y)^2:\n",
        "L := [1, 2.5, 3.0e-2, \"four\", x.y, %2];\n",
        "if a > 0 and b <> 1 then a := a - 1 else b := b + 1 end_if;\n",
        "for i from 1 to 10 step 2 do s := s + i! end_for: // loop\n",
        "S := {p, q, r} union {r, s} minus {p};\n",
        "g(i) $ i = 1..100;\n",
        "while not (x <= 0 or y >= 1) do x := x/2 end_while;\n",
        "case n of 1 do \"one\" of 2 do \"two\" otherwise /* many */ n end_case;\n",
        "T[k, 2] := -(u - v)*w' + a::b::c;\n",
    };
    for (int i = 0; i < kLines; ++i) text += lines[i % 10];
    return text;
}

void BM_ParseAndEvaluate(benchmark::State& state) {
    startKernel();
    const std::string& text = program();
    for (auto _ : state) {
        // Reset in each iteration, otherwise the second pass would end at 200000 and fail the
        // check.
        gStatements = 0;
        benchmark::DoNotOptimize(MPA_parse(text.c_str(), 1, nullptr));
        if (gStatements != kLines) state.SkipWithError("statements lost");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel("items = lines");
}
BENCHMARK(BM_ParseAndEvaluate)->Unit(benchmark::kMillisecond);

void BM_ParseCollected(benchmark::State& state) {
    startKernel();
    // The cell is made outside the timed loop, so building it is not measured.
    MNST_ref text(MTR_new_cat_string(program().c_str()));
    for (auto _ : state) {
        MNST_ref tree(MPA_parse_string(text, 1));
        if (!tree) state.SkipWithError("syntax error");
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel("items = lines");
}
BENCHMARK(BM_ParseCollected)->Unit(benchmark::kMillisecond);

}  // namespace
