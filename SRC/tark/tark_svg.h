// A canvas that writes an SVG 1.1 Tiny document; coordinates are twips.
#ifndef KALIX_TARK_SVG_H
#define KALIX_TARK_SVG_H

#include "tark/tark_canvas.h"

#include <iosfwd>
#include <set>
#include <string>

namespace Tark {

class SVG_Canvas : public Canvas {
public:
    SVG_Canvas(std::ostream& out, Extension const& extension);
    ~SVG_Canvas() override;
    SVG_Canvas(SVG_Canvas const&) = delete;
    SVG_Canvas& operator=(SVG_Canvas const&) = delete;

    using Translator::translation;
    void translation(Point p) override;
    void add_translation(Point d) override;

    // Gauge: metrics come from the measuring canvas.
    void font(Font const& font, CharSet set, long angle) override;
    Font const& font() const override;
    CharSet char_set() const override;
    long text_angle() const override;
    Extent text_extent(char const* text, long length) override;
    Box text_box(char const* text, long length) override;
    void text_metrics(char const* text, long length, Box& ink, long& left_bearing,
                      long& right_bearing) override;
    long font_ascent() const override;
    long font_descent() const override;
    long font_leading() const override;
    long font_em() const override;
    long font_ex() const override;
    long font_X_height() const override;
    void char_bearing(char const* ch, long& left, long& right) const override;
    Extent dpi() const override;
    bool printing() const override;
    Extent twips_to_pixel(Extent const& twips) const override;

    // Canvas
    void pen(Pen const& pen, bool reset_dash) override;
    Pen const& pen() const override;
    void brush(Brush const& brush) override;
    Brush const& brush() const override;
    void text_color(Color c) override;
    void background(Color c) override;
    void line(Point from, Point to) override;
    void line(Point from, Point to, Pen const& pen, bool reset_dash) override;
    void poly_line(Point const* points, unsigned count, bool closed) override;
    void poly_line(Point const* points, unsigned count, Pen const& pen, bool closed) override;
    void frame_rect(Rect const& r) override;
    void frame_rect(Rect const& r, Pen const& pen) override;
    void fill_rect(Rect const& r) override;
    void fill_rect(Rect const& r, Brush const& brush) override;
    void frame_ellipse(Rect const& r) override;
    void frame_ellipse(Rect const& r, Pen const& pen) override;
    void fill_ellipse(Rect const& r) override;
    void fill_ellipse(Rect const& r, Brush const& brush) override;
    void fill_polygon(Point const* points, unsigned count, bool winding) override;
    void fill_polygon(Point const* points, unsigned count, Brush const& brush, bool winding) override;
    void shadow(Rect const& r) override;
    void erase() override;
    void erase(Color c) override;
    void text(char const* text, long length, Point origin) override;
    bool damaged(Extension const& e) const override;
    bool damaged(Rect const& r) const override;
    bool any_real_damage() const override;
    bool really_damaged(Extension const& e) const override;
    bool really_damaged(Rect const& r) const override;
    void clip_rect(Rect const& r) override;
    void no_clip_rect() override;
    bool clip_rect(Rect* out) override;
    bool short_coordinates() const override;
    void antialias(bool on) override;
    bool antialias() const override;
    void antialias_text(bool on) override;
    bool antialias_text() const override;

    virtual void put_header();
    virtual void put_footer();
    virtual Gauge* gauge() = 0;
    virtual Gauge const* gauge() const = 0;

    void begin_aux_group();
    void put_pen_attr(double offset);
    // Refers to a coloured hatch pattern that ensure_hatch_pattern() wrote.
    void put_brush_attr();
    double dash_len() const;
    double dot_len() const;

protected:
    std::ostream& out() { return *mOut; }

private:
    bool aux_open() const;
    void put_points(Point const* points, unsigned count);
    // A hatched fill refers to a copy of its pattern in the brush colour,
    // written before the first element that uses it.
    std::string hatch_pattern_id() const;
    void ensure_hatch_pattern();

    std::ostream* mOut;
    Rect mExtension;
    bool mClipped;
    Rect mClip;
    int32_t mClipCounter;
    int32_t mCurrentClip;
    Pen mPen;
    double mDashOffset;
    Brush mBrush;
    Color mBackground;
    Color mTextColor;
    long mTextAngle;
    CharSet mCharSet;
    std::set<std::string> mColouredPatterns;
};

} // namespace Tark

#endif
