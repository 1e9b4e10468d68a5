// The plot library of the system library in a terminal session: read at
// its first use, defaults on the type domains, and its errors.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangPlotLibrary, ReadAtFirstUseWithDefaultsAndErrors) {
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        // a default set before anything else of plot reads the library
        {"plot::Function2d::XMesh := 7:", ""},
        {"plot::Function2d::XMesh;", "7"},
        {"plot::foo;", "FAIL"},
        {"o := plot::Function2d(sin(x), x = 0..1): domtype(o);", "plot::Function2d"},
        {"nops(text2list(plot::document(o), [\"<P2>\"])) div 2;", "7"},
        {"plot::Function2d::XMesh := 0: plot::document(o);",
         "Error: plot::Function2d: wrong value for option XMesh: 0 [plot::fail]"},
        {"plot::Function2d::XMesh := 121:", ""},
        // a style names its type and option until a default is given
        {"plot::Curve2d::LineWidth;", "new(plot::StyleRef, \"Curve2d\", LineWidth)"},
        {"plot::Function2d(sin(x), x = 0..1, XMesh = 2, XMesh = 3);",
         "Error: plot::Function2d: option XMesh given twice [plot::fail]"},
        {"plot::Function2d(sin(x), x = 0..1, Title = 3);",
         "Error: plot::Function2d: wrong value for option Title: 3 [plot::fail]"},
        {"plot::Function2d(sin(x), x = 0..1, LineStyle = Wavy);",
         "Error: plot::Function2d: wrong value for option LineStyle: Wavy [plot::fail]"},
        {"plot::Function2d(sin(x), x = 0..1, LineColor = [2, 0, 0]);",
         "Error: plot::Function2d: wrong value for option LineColor: [2, 0, 0] [plot::fail]"},
        {"plot::Function2d(sin(x), x = a..1);",
         "Error: plot::Function2d: the range of x must be real and finite [plot::fail]"},
        {"plot::Function3d(x*y, x = 0..1);",
         "Error: plot::Function3d: wrong arguments: x*y, x = 0..1 [plot::fail]"},
        {"plot::Point2d(1, 2, plot::Point2d(1, 2));",
         "Error: plot::Point2d: takes no plot objects [plot::fail]"},
        {"plot::Point2d(1, 2, plot::Point2d::PointSize = 2);",
         "Error: plot::Point2d: takes no object styles [plot::fail]"},
        {"plot(LineWidth = 2);", "Error: plot: nothing to plot [plot::canvas]"},
    });
}

TEST(LangPlotLibrary, ALibraryPathWithoutItIsAnError) {
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        {"LIBPATH := \"/nonexistent/\":", ""},
        {"plot(plot::Point2d(1, 2));",
         "Error: the plot library \"plot.kx\" is in no folder of LIBPATH [plot::make_slot]"},
    });
}

}  // namespace
