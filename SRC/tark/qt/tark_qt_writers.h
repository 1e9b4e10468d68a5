// The EPS and SVG writers with a pixmap canvas at 1440 dpi as their gauge,
// so that metrics come out in twips.
#ifndef KALIX_TARK_QT_WRITERS_H
#define KALIX_TARK_QT_WRITERS_H

#include "tark/qt/tark_qt_canvas.h"
#include "tark/tark_eps.h"
#include "tark/tark_svg.h"

#include <memory>

namespace Tark {

class Qt_EPS_Canvas : public EPS_Canvas {
public:
    Qt_EPS_Canvas(std::ostream& out, Extension const& extension);
    ~Qt_EPS_Canvas() override;

    Gauge* gauge() override;
    Gauge const* gauge() const override;
    // Generic names map to the generic families; other families are judged
    // by the font Qt finds: fixed pitch is monospace, fontconfig's sans-serif
    // families are sans serif, the rest serif.
    PSFont match_font(Font const& font, Font& matched) override;

private:
    std::unique_ptr<Qt_Pixmap_Canvas> mGauge;
};

class Qt_SVG_Canvas : public SVG_Canvas {
public:
    Qt_SVG_Canvas(std::ostream& out, Extension const& extension);
    ~Qt_SVG_Canvas() override;

    Gauge* gauge() override;
    Gauge const* gauge() const override;
    // Selects font on the measuring canvas, generic names replaced.
    virtual void font(Font const& font);
    using SVG_Canvas::font;

private:
    std::unique_ptr<Qt_Pixmap_Canvas> mGauge;
};

// True when fontconfig lists family among its sans-serif families.
bool is_sans_serif_family(char const* family);

} // namespace Tark

#endif
