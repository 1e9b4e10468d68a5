// What the plot renderer fuzz targets share: arbitrary bytes read as a plot
// file, quietly. The first byte chooses namespaces and whether ids are
// dropped, as the notebook and the plot window read.
#ifndef KALIX_TESTS_FUZZ_PLOT_H
#define KALIX_TESTS_FUZZ_PLOT_H

#include "plot/plot_document.h"
#include "plot/plot_xpd.h"

#include <QtGlobal>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

inline void fuzzPlotQuiet(char const*, va_list) {}
inline void fuzzPlotQuietQt(QtMsgType, QMessageLogContext const&, QString const&) {}

// True when doc took the whole input.
inline bool fuzzReadPlot(PlotDom::PlotDocument* doc, uint8_t const* data, size_t size) {
    doc->domErrorHdl(fuzzPlotQuiet);
    bool const namespaces = size > 0 && (data[0] & 1);
    PlotDom::XpdParserHandler handler(doc, size > 0 && (data[0] & 2), fuzzPlotQuiet);
    PlotDom::XpdParser parser(&handler, namespaces, nullptr);
    return parser.parseSave(reinterpret_cast<char const*>(data), unsigned(size), true);
}

#endif
