// A canvas that writes an SVG 1.1 Tiny document; coordinates are twips.
#ifndef KALIX_TARK_SVG_H
#define KALIX_TARK_SVG_H

#include "tark/tark_filecanvas.h"

#include <set>
#include <string>

namespace Tark {

class SVG_Canvas : public FileCanvas {
public:
    SVG_Canvas(std::ostream& out, Extension const& extension);
    ~SVG_Canvas() override;

    using Translator::translation;
    void translation(Point p) override;
    void add_translation(Point d) override;

    using FileCanvas::font;
    void font(Font const& font, CharSet set, long angle) override;
    using FileCanvas::pen;
    void pen(Pen const& pen, bool reset_dash) override;
    using FileCanvas::line;
    void line(Point from, Point to) override;
    using FileCanvas::poly_line;
    void poly_line(Point const* points, unsigned count, bool closed) override;
    using FileCanvas::frame_rect;
    void frame_rect(Rect const& r) override;
    using FileCanvas::fill_rect;
    void fill_rect(Rect const& r) override;
    using FileCanvas::frame_ellipse;
    void frame_ellipse(Rect const& r) override;
    using FileCanvas::fill_ellipse;
    void fill_ellipse(Rect const& r) override;
    using FileCanvas::fill_polygon;
    void fill_polygon(Point const* points, unsigned count, bool winding) override;
    void text(char const* text, long length, Point origin) override;
    using FileCanvas::clip_rect;
    void clip_rect(Rect const& r) override;
    void no_clip_rect() override;

    virtual void put_header();
    virtual void put_footer();

    void begin_aux_group();
    void put_pen_attr(double offset);
    // Refers to a coloured hatch pattern that ensure_hatch_pattern() wrote.
    void put_brush_attr();

private:
    bool aux_open() const;
    void put_points(Point const* points, unsigned count);
    void put_ellipse(char const* fill, Rect const& r);
    // A hatched fill refers to a copy of its pattern in the brush colour,
    // written before the first element that uses it.
    std::string hatch_pattern_id() const;
    void ensure_hatch_pattern();

    int32_t mClipCounter;
    int32_t mCurrentClip;
    std::set<std::string> mColouredPatterns;
};

}  // namespace Tark

#endif
