// Reading one long attribute value fed in the small chunks of a file or
// socket reader: the time should grow linearly with the value's length.
#include "xml/xml_parser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class CountingHandler : public Xml::Handler {
public:
    std::size_t bytes = 0;
    void startElement(int, int, std::vector<Xml::Attribute> const& attributes) override
    {
        for (Xml::Attribute const& a : attributes)
            bytes += std::strlen(a.value);
    }
    void endElement(int, int) override {}
    void characterData(char const*, unsigned int) override {}
    bool elementName(char const*, char const*, int& nsid, int& id) override
    {
        nsid = id = 0;
        return true;
    }
    bool attributeName(char const*, char const*, int& nsid, int& id) override
    {
        nsid = id = 0;
        return true;
    }
};

// The value in an inner element, or in the root after the XML declaration.
void BM_LongAttributeInChunks(benchmark::State& state)
{
    std::size_t const length = std::size_t(state.range(0)) << 20;
    std::string const value(length, 'v');
    std::string const doc = state.range(1) ? "<?xml version=\"1.0\"?><doc x='" + value + "'/>"
                                           : "<doc><a x='" + value + "'/></doc>";
    for (auto _ : state) {
        CountingHandler h;
        Xml::Parser p(&h, false, nullptr);
        for (std::size_t i = 0; i < doc.size(); i += 2048) {
            std::size_t const n = std::min<std::size_t>(2048, doc.size() - i);
            p.parse(doc.data() + i, unsigned(n), false);
        }
        p.parse(nullptr, 0, true);
        benchmark::DoNotOptimize(h.bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_LongAttributeInChunks)
    ->ArgsProduct({{1, 2, 8}, {0, 1}})
    ->ArgNames({"MiB", "root"})
    ->Unit(benchmark::kMillisecond);

} // namespace
