// The plot reader's reports, collected for the tests of the plot model and
// of the renderers that draw it, and plot XML read with them.
#ifndef TESTS_KXPLOT_READER_H
#define TESTS_KXPLOT_READER_H

#include "plot/plot_document.h"
#include "plot/plot_xpd.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace PlotTest {

inline std::string& reports()
{
    static std::string s;
    return s;
}

inline void collect(char const* format, va_list args)
{
    char buf[512];
    std::vsnprintf(buf, sizeof buf, format, args);
    reports() += buf;
}

// Reads text into doc, ids dropped, reports collected; false when the
// reader refused it.
inline bool readXpd(PlotDom::PlotDocument* doc, std::string const& text)
{
    doc->domErrorHdl(collect);
    PlotDom::XpdParserHandler handler(doc, true, collect);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    return parser.parseSave(text.data(), unsigned(text.size()), true);
}

}  // namespace PlotTest

#endif
