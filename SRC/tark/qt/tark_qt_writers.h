// The EPS and SVG writers with a pixmap canvas at 1440 dpi as their gauge,
// so that metrics come out in twips.
#ifndef KALIX_TARK_QT_WRITERS_H
#define KALIX_TARK_QT_WRITERS_H

#include "tark/qt/tark_qt_canvas.h"
#include "tark/tark_eps.h"
#include "tark/tark_svg.h"

#include <memory>

namespace Tark {

// A 1 x 1 pixmap canvas at 1440 dpi with its own font set up.
std::unique_ptr<Qt_Pixmap_Canvas> make_measuring_canvas();

// A writer that measures with a canvas of its own, destroyed first.
template <class Writer>
class Qt_MeasuredWriter : public Writer {
public:
    Qt_MeasuredWriter(std::ostream& out, Extension const& extension)
        : Writer(out, extension),
          mGauge(make_measuring_canvas())
    {}
    ~Qt_MeasuredWriter() override { mGauge.reset(); }

    Gauge* gauge() override { return mGauge.get(); }
    Gauge const* gauge() const override { return mGauge.get(); }

protected:
    std::unique_ptr<Qt_Pixmap_Canvas> mGauge;
};

class Qt_EPS_Canvas : public Qt_MeasuredWriter<EPS_Canvas> {
public:
    using Qt_MeasuredWriter<EPS_Canvas>::Qt_MeasuredWriter;

    // Generic names map to the generic families; other families are judged
    // by the font Qt finds: fixed pitch is monospace, fontconfig's sans-serif
    // families are sans serif, the rest serif.
    PSFont match_font(Font const& font, Font& matched) override;
};

class Qt_SVG_Canvas : public Qt_MeasuredWriter<SVG_Canvas> {
public:
    using Qt_MeasuredWriter<SVG_Canvas>::Qt_MeasuredWriter;

    // Selects font on the measuring canvas, generic names replaced.
    virtual void font(Font const& font);
    using SVG_Canvas::font;
};

// True when fontconfig lists family among its sans-serif families.
bool is_sans_serif_family(char const* family);

}  // namespace Tark

#endif
