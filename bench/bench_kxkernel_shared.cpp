// Work that used to grow faster than its input, through the whole kernel
// (its embedding interface and the shipped library): a global product
// nested range(0) times around itself (e := e*(e + 1)), whose subterms are
// shared, built and differentiated; a product of range(0) distinct
// variables built by halving; one more factor for, and the re-evaluation of, a product and
// sets of range(0) distinct variables (unassigned and assigned); texts and names of range(0) pieces
// joined at once and a text of range(0) characters with one more piece.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "main/mdm_embed.h"

namespace {

void startKernel() {
    static bool started = false;
    if (started) return;
    started = true;
    if (!kalixInit(KALIX_LIB)) std::abort();
    long e = 0;
    kalixFreeString(kalixEvalString(
        "bench_product := proc(a, b) local m; begin if a = b then return(x.a) end_if; "
        "m := (a + b) div 2; bench_product(a, m)*bench_product(m + 1, b) end_proc:",
        &e));
    if (e != 0) std::abort();
}

// Runs text with n in place of every N; aborts on an error.
void run(const std::string& text, long n) {
    std::string t;
    for (char c : text) t += c == 'N' ? std::to_string(n) : std::string(1, c);
    long e = 0;
    char* r = kalixEvalString(t.c_str(), &e);
    if (e != 0 || !r) std::abort();
    kalixFreeString(r);
}

// Sets up with `prepare` once, then runs `step` per iteration.
void measure(benchmark::State& state, const char* prepare, const char* step) {
    startKernel();
    if (prepare) run(prepare, state.range(0));
    for (auto _ : state) run(step, state.range(0));
    state.SetComplexityN(state.range(0));
}

// At top level, as a session writes it: every step reads the global.
constexpr const char* kNestGlobal =
    "bench_e := x: for i from 1 to N do bench_e := bench_e*(bench_e + 1) end_for: 1";

void BM_NestedSharedProductBuilt(benchmark::State& state) { measure(state, nullptr, kNestGlobal); }

void BM_DiffNestedSharedProduct(benchmark::State& state) {
    measure(state, kNestGlobal, "diff(bench_e, x): 1");
}

void BM_ProductOfDistinctVariablesByHalving(benchmark::State& state) {
    measure(state, nullptr, "bench_product(1, N): 1");
}

void BM_ProductOfDistinctVariablesTimesOneMore(benchmark::State& state) {
    measure(state, "bench_p := bench_product(1, N): 1", "bench_p*y: 1");
}

void BM_ProductOfDistinctVariablesEvaluated(benchmark::State& state) {
    measure(state, "bench_p := bench_product(1, N): 1", "bench_p: 1");
}

void BM_SetOfDistinctVariablesEvaluated(benchmark::State& state) {
    measure(state, "bench_s := {x.i $ i = 1..N}: 1", "bench_s: 1");
}

// The values differ from the variables, so the set is built anew; names
// that differ only in their last characters share signatures.
void BM_SetOfAssignedVariablesEvaluated(benchmark::State& state) {
    measure(state,
            "bench_a := {z.i $ i = 1..N}: for i from 1 to N do _assign(_concat(z, i), _concat(w, i)) "
            "end_for: 1",
            "bench_a: 1");
}

void BM_ConcatManyPieces(benchmark::State& state) {
    measure(state, "bench_l := [\"ab\" $ i = 1..N]: 1", "length(_concat(op(bench_l)))");
}

void BM_ConcatNameOfManyParts(benchmark::State& state) {
    measure(state, nullptr, "_concat(x, i $ i = 1..N): 1");
}

void BM_ConcatOneMorePiece(benchmark::State& state) {
    measure(state, "bench_t := _concat(\"ab\" $ i = 1..N): 1", "length(bench_t.\"cd\")");
}

}  // namespace

BENCHMARK(BM_NestedSharedProductBuilt)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Complexity();
BENCHMARK(BM_DiffNestedSharedProduct)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Complexity();
BENCHMARK(BM_ProductOfDistinctVariablesByHalving)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity();
BENCHMARK(BM_ProductOfDistinctVariablesTimesOneMore)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity();
BENCHMARK(BM_ProductOfDistinctVariablesEvaluated)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity();
BENCHMARK(BM_SetOfDistinctVariablesEvaluated)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity();
BENCHMARK(BM_SetOfAssignedVariablesEvaluated)->Arg(4000)->Arg(16000)->Arg(64000)->Complexity();
BENCHMARK(BM_ConcatManyPieces)->Arg(5000)->Arg(20000)->Arg(80000)->Complexity();
BENCHMARK(BM_ConcatNameOfManyParts)->Arg(5000)->Arg(20000)->Arg(80000)->Complexity();
BENCHMARK(BM_ConcatOneMorePiece)->Arg(5000)->Arg(20000)->Arg(80000)->Complexity();
