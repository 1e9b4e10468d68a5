// Printing a view to a file and running the reader that renders it back.
#ifndef TESTS_KXRENDER2D_PRINT_TEST_H
#define TESTS_KXRENDER2D_PRINT_TEST_H

#include "render2d_test.h"
#include "../kxtark/tark_test_support.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace R2dTest {

// A fresh path in /tmp ending in suffix; nothing exists there yet.
inline std::string tempPath(char const* suffix)
{
    char path[] = "/tmp/kxrender2d_XXXXXX";
    int const fd = mkstemp(path);
    close(fd);
    std::remove(path);
    return std::string(path) + suffix;
}

// Runs cmd through the shell; its exit status, its output and errors in output.
inline constexpr auto& run = TarkTest::run_command;

// Prints the view into a Writer over page (in twips) saved at path.
template <class Writer>
void print(Graph2d::PlotView& view, std::string const& path, Tark::Extension const& page)
{
    std::ofstream file(path);
    Writer w(file, page);
    w.put_header();
    view.on_print(&w);
    w.put_footer();
}

// The view printed as EPS and as SVG, each rendered back to a PNG by its
// reader (Ghostscript, rsvg-convert); check gets the PNG and a name for it
// ending in "_eps" or "_svg". The files are removed afterwards.
template <class EpsWriter, class SvgWriter, class Check>
void checkPrintedPages(Graph2d::PlotView& view, Tark::Extension const& page, std::string const& name,
                       Check check)
{
    struct Format {
        char const* suffix;
        void (*print)(Graph2d::PlotView&, std::string const&, Tark::Extension const&);
        char const* reader;
    };
    Format const formats[] = {
        {"eps", print<EpsWriter>, "gs -q -dSAFER -dNOPAUSE -dBATCH -dEPSCrop -sDEVICE=png16m -r72 -sOutputFile="},
        {"svg", print<SvgWriter>, "rsvg-convert -o "},
    };
    for (Format const& f : formats) {
        std::string const file = tempPath((std::string(".") + f.suffix).c_str()), png = file + ".png";
        f.print(view, file, page);
        std::string out;
        EXPECT_EQ(run(f.reader + png + " " + file, out), 0) << f.suffix << ": " << out;
        check(png, name + "_" + f.suffix);
        std::remove(file.c_str());
        std::remove(png.c_str());
    }
}

} // namespace R2dTest

#endif
