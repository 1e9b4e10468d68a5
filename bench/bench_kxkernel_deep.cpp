// Inputs that used to cost quadratic time: a 3000-deep nested list written
// to a binary save file and read back, and a 1 MiB string literal through
// the lexer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kernel_bench.h"
#include "base/mcl_bytestream.h"
#include "io/msv_save.h"
#include "lang/mpa_parser.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

// Both timings start the kernel on first use and then build their input outside the timed loop.
// The list run writes the list to a temporary file, reads it back and frees the result in one
// round, so its figure covers both directions. The parse run turns a quoted literal held in a
// kernel string into a string cell and frees it.
constexpr int kDepth = 3000;

void startKernel() {
    static bool started = false;
    if (started) return;
    started = true;
    kxbench::start("MIV");
}

// [[...["x"]...]] with depth lists.
MMMTheader* nested(int depth) {
    // Wrapping goes from the inside out, so building needs no recursion: depth 2 gives "x", ["x"],
    // [["x"]]. The old list moves into the new one's slot without a copy, and the signature is
    // taken once that slot is filled.
    MMMTheader* l = MTR_new_cat_string("x");
    for (int i = 0; i < depth; ++i) {
        MMMTheader* outer = MTR_new_cat_stat_list(1);
        *MMMgetPtrAdr(outer, 0) = l;
        MSG_sig(outer);
        l = outer;
    }
    return l;
}

std::string tempName() {
    // mkstemp writes the chosen name over the six X's, so this must be a writable array.
    char name[] = "/tmp/kalixbench.XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

void BM_WriteReadDeepList(benchmark::State& state) {
    startKernel();
    MNST_ref list(nested(kDepth));
    const std::string file = tempName();
    for (auto _ : state) {
        MCLT_iostream out;
        out.io_fopen(file.c_str(), "w");
        MSV_open(&out, MSV_MODE_WRITE);
        MSV_write(&out, list.get(), false);
        MSV_close(&out);
        out.io_fclose();

        MCLT_iostream in;
        in.io_fopen(file.c_str(), "r");
        MSV_open(&in, MSV_MODE_READ);
        MMMTheader* back = nullptr;
        MSV_read(&in, &back);
        MSV_close(&in);
        in.io_fclose();
        if (!back) state.SkipWithError("nothing read back");
        MMMfree(back);
    }
    unlink(file.c_str());
}
BENCHMARK(BM_WriteReadDeepList)->Unit(benchmark::kMillisecond);

void BM_LexLongString(benchmark::State& state) {
    startKernel();
    // The two quotes count too: 1,048,578 bytes a round.
    const std::string text = "\"" + std::string(1 << 20, 'a') + "\"";
    MNST_ref source(MTR_new_cat_string(text.c_str()));
    for (auto _ : state) {
        MMMTheader* s = MPA_parse_string(source.get(), 1);
        if (!s) state.SkipWithError("no string");
        MMMfree(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LexLongString)->Unit(benchmark::kMillisecond);

}  // namespace
