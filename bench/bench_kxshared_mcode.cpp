// Throughput of the XDR codec and of an mcode round trip of a large tree.
#include "mcode/mt_mcode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Each benchmark of numbers handles 16384 values: 64 KiB when counted as 4 bytes per long, 128 KiB
// as 8 bytes per double.
constexpr unsigned int Words = 1 << 14;

void BM_XdrEncodeLongs(benchmark::State& state)
{
    std::vector<long> values(Words);
    // The unsigned product wraps at 2^32, which scatters the values, and the shift keeps them
    // within -1000000000..999999999, so each fits in 32 bits even where long is wider. For
    // example, i = 1 gives 654435761 - 1000000000 = -345564239.
    for (unsigned int i = 0; i < Words; ++i)
        values[i] = static_cast<long>(i * 2654435761u % 2000000000u) - 1000000000;
    for (auto _ : state) {
        // Making and freeing the stream is part of the measured time, since it lives inside the
        // loop.
        MTheapStream s(Words * 4 + 512, 512);
        MTxdrScanner x(&s, 2);
        unsigned int n = 0;
        x.write(values.data(), Words, n);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Words * 4);
}
BENCHMARK(BM_XdrEncodeLongs);

void BM_XdrDecodeLongs(benchmark::State& state)
{
    MTheapStream s(Words * 4 + 512, 512);
    MTxdrScanner x(&s, 2);
    std::vector<long> values(Words, -12345);
    unsigned int n = 0;
    // Encoded once outside the loop, so that only decoding is timed.
    x.write(values.data(), Words, n);
    for (auto _ : state) {
        // Each pass must start again at the first value, because the previous read left the stream
        // at its end.
        s.rewind();
        x.read(values.data(), Words, n);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Words * 4);
}
BENCHMARK(BM_XdrDecodeLongs);

void BM_XdrDoublesRoundTrip(benchmark::State& state)
{
    std::vector<double> values(Words);
    for (unsigned int i = 0; i < Words; ++i)
        values[i] = i * 0.37 - 99.5;
    MTheapStream s(Words * 8 + 512, 512);
    MTxdrScanner x(&s, 2);
    for (auto _ : state) {
        s.clear();
        unsigned int n = 0;
        x.write(values.data(), Words, n);
        s.rewind();
        x.read(values.data(), Words, n);
        benchmark::DoNotOptimize(values.data());
    }
    // Doubled because every double passes through the codec twice, once written and once read.
    state.SetBytesProcessed(int64_t(state.iterations()) * Words * 8 * 2);
}
BENCHMARK(BM_XdrDoublesRoundTrip);

void BM_XdrStringsRoundTrip(benchmark::State& state)
{
    char const* text = "a moderately long identifier_name";
    MTheapStream s(512, 512);
    MTxdrScanner x(&s, 2);
    // The text has 33 characters, so it fits with its terminator.
    char buf[64];
    constexpr int Count = 4096;
    for (auto _ : state) {
        s.clear();
        unsigned int n = 0;
        for (int i = 0; i < Count; ++i)
            x.write(text, n);
        s.rewind();
        for (int i = 0; i < Count; ++i)
            x.read_string(buf, sizeof buf, n);
        benchmark::DoNotOptimize(buf);
    }
    // The size comes from the stream, not from the text, so it includes whatever the encoding adds
    // to each string.
    state.SetBytesProcessed(int64_t(state.iterations()) * s.length() * 2);
}
BENCHMARK(BM_XdrStringsRoundTrip);

// A tree of expressions with integer leaves.
struct Node {
    // Doubles as leaf and expression: value matters only when sons is empty. The son pointers own
    // nothing; a separate pool keeps the nodes alive.
    long value = 0;
    std::vector<Node*> sons;
};

constexpr uint16_t C_INT = MTdataHeader::MC_cat_bit_ | 3;
constexpr uint16_t C_EXPR = MTdataHeader::MC_cat_bit_ | 26;

// Writes a Node tree and builds it again. Both directions recurse through the base class:
// writeCatExpr calls write for each son, and buildCatExpr calls parse for each slot, so the call
// depth follows the depth of the tree.
class TreeParser : public MTmcodeParser {
public:
    using MTmcodeParser::MTmcodeParser;
    // Owns the nodes built while reading, so a tree that was read is valid only as long as this
    // parser. Writing leaves it empty.
    std::vector<std::unique_ptr<Node>> pool;

    Stat write(Node const* n)
    {
        // The category follows from the sons alone, so an expression without sons would be written
        // as an integer. The number of sons travels in the header, which is why writeCatExpr
        // writes no count.
        MTdataHeader h(n->sons.empty() ? C_INT : C_EXPR, 0, static_cast<uint32_t>(n->sons.size()));
        return unparse(n, &h);
    }
    Stat buildHeader(MTmcodeHeader const*) override { return NoError; }
    Stat writeCatInt(void const* p, unsigned long) override
    {
        unsigned int put = 0;
        return scanner_->write(&static_cast<Node const*>(p)->value, 1, put) == MTscanner::Ok ? NoError
                                                                                              : WriteTokenError;
    }
    Stat writeCatExpr(void const* p, unsigned long) override
    {
        // The first son that fails ends the writing, and its status is handed up. The test relies
        // on NoError being zero.
        for (Node const* son : static_cast<Node const*>(p)->sons)
            if (Stat st = write(son))
                return st;
        return NoError;
    }
    Stat buildCatInt(void* p, unsigned long) override
    {
        // Here p is the address of a Node pointer, either the caller's root or a slot in the
        // parent's sons. It is set only after the value was read; on failure the slot keeps its
        // null while the pool still owns the node.
        pool.push_back(std::make_unique<Node>());
        Node* n = pool.back().get();
        unsigned int got = 0;
        if (scanner_->read(&n->value, 1, got) != MTscanner::Ok)
            return ReadTokenError;
        *static_cast<Node**>(p) = n;
        return NoError;
    }
    Stat buildCatExpr(void* p, unsigned long length) override
    {
        pool.push_back(std::make_unique<Node>());
        Node* n = pool.back().get();
        // Sized before the loop because parse receives the address of each slot, which a growing
        // vector would move. The pool may grow during the recursion, but n stays valid since only
        // the owning pointers move.
        n->sons.resize(length);
        for (unsigned long i = 0; i < length; ++i)
            if (Stat st = parse(&n->sons[i]))
                return st;
        *static_cast<Node**>(p) = n;
        return NoError;
    }
};

void BM_McodeTreeRoundTrip(benchmark::State& state)
{
    // 10^5 nodes: a root over 9999 expressions of 9 leaves each.
    std::vector<std::unique_ptr<Node>> pool;
    auto make = [&pool] {
        pool.push_back(std::make_unique<Node>());
        return pool.back().get();
    };
    Node* root = make();
    // Gives 1 + 9999 + 89991 = 99991 nodes, with leaf values running from 0 to 89990.
    for (int i = 0; i < 9999; ++i) {
        Node* e = make();
        for (int j = 0; j < 9; ++j) {
            Node* leaf = make();
            leaf->value = i * 9 + j;
            e->sons.push_back(leaf);
        }
        root->sons.push_back(e);
    }
    state.counters["nodes"] = double(pool.size());
    int64_t bytes = 0;
    for (auto _ : state) {
        MTheapStream s(512, 512);
        MTxdrScanner x(&s, 2);
        TreeParser w(&x);
        MTmcodeHeader const h;
        // The header has to come before the tree in the stream.
        w.unparse(&h);
        if (w.write(root) != MTmcodeParser::NoError)
            state.SkipWithError("write failed");
        s.rewind();
        // A second parser on the same scanner, so its pool holds just the nodes read back.
        // Allocating and freeing them counts towards the measured time.
        TreeParser r(&x);
        Node* back = nullptr;
        if (r.parse(&back) != MTmcodeParser::NoError)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back);
        bytes += int64_t(s.length()) * 2;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_McodeTreeRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
