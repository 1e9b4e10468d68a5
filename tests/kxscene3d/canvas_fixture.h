// Plot documents read from XPD text, and a GL widget that draws its scene
// canvas into an image off screen: what the drawing tests build on.
#ifndef KXSCENE3D_CANVAS_FIXTURE_H
#define KXSCENE3D_CANVAS_FIXTURE_H

#include "scene3d_fixture.h"

#include "kalix_pipe.h"

#include "scene3d/scene3d_qtcanvas.h"

#include "plot/plot_document.h"
#include "plot/plot_xpd.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace Scene3dTest {

// The document read from xpd; ok tells whether the reader took it. What it
// reports is collected.
inline Mut::Ref<PlotDom::PlotDocument> readXpd(const std::string& xpd, bool* ok)
{
    Mut::Ref<PlotDom::PlotDocument> d(new PlotDom::PlotDocument);
    d->domErrorHdl(collect);
    PlotDom::XpdParserHandler handler(d.get(), true, collect);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    *ok = parser.parseSave(xpd.c_str(), unsigned(xpd.size()), true);
    return d;
}

// The document read from xpd, which must read: a failure shows the text.
inline Mut::Ref<PlotDom::PlotDocument> loadXpd(const std::string& xpd)
{
    bool ok = false;
    Mut::Ref<PlotDom::PlotDocument> d = readXpd(xpd, &ok);
    EXPECT_TRUE(ok) << xpd << reports();
    return d;
}

// A GL widget whose canvas renders into an image at the given resolution.
struct ImageWidget : MQGLWidget {
    explicit ImageWidget(int dpi = 96) : dpi_(dpi) {}
    MQtCanvas* makeCanvas() override { return new MQtImageCanvas(this, dpi_); }
    int dpi_;
};

// A GL widget shown on screen whose canvas takes the given resolution
// instead of the screen's, so that millimetres give the same pixels on any
// display.
struct FixedDpiWidget : MQGLWidget {
    explicit FixedDpiWidget(int dpi) : dpi_(dpi) {}
    struct Canvas : MQtCanvas {
        Canvas(MQGLWidget* w, int dpi) : MQtCanvas(w) { mResolution = dpi; }
    };
    MQtCanvas* makeCanvas() override { return new Canvas(this, dpi_); }
    int dpi_;
};

// Keeps a picture for a look in KXSCENE3D_PNG_DIR when that is set.
inline void savePng(const QImage& img, const char* name)
{
    if (const char* dir = std::getenv("KXSCENE3D_PNG_DIR"))
        img.save(QString(dir) + "/" + name);
}

// The plot file the kernel writes for call, read and removed with its
// session folder (once empty); throws the kernel's output when it writes none.
inline std::string kernelPlot(const std::string& call)
{
    const std::string out = kxRunPiped(KALIX_BIN, KALIX_LIB, call + ":\n");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("plot written to (\\S+)")))
        throw std::runtime_error(out);
    std::string xpd;
    {
        std::ifstream in(m[1].str());
        xpd.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(m[1].str().c_str());
    ::rmdir(m[1].str().substr(0, m[1].str().rfind('/')).c_str());
    return xpd;
}

} // namespace Scene3dTest

#endif
