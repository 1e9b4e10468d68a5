// What the plot benchmarks share: reading a plot file as the notebook reads
// a plot member, and the process's CPU time.
#pragma once

#include "plot/plot_document.h"
#include "plot/plot_xpd.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include <time.h>

namespace kxbenchplot {

inline void quiet(char const*, va_list) {}

inline Mut::Ref<PlotDom::PlotDocument> read(std::string const& text)
{
    Mut::Ref<PlotDom::PlotDocument> d(new PlotDom::PlotDocument);
    d->domErrorHdl(quiet);
    PlotDom::XpdParserHandler handler(d.get(), true, quiet);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    // In blocks of 1024 bytes, as the notebook reads a plot member.
    std::size_t const block = 1024;
    for (std::size_t at = 0;; at += block) {
        std::size_t const n = std::min(block, text.size() - at);
        if (!parser.parseSave(text.data() + at, unsigned(n), n < block) || n < block)
            break;
    }
    return d;
}

inline double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace kxbenchplot
