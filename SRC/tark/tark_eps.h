// A canvas that writes Encapsulated PostScript; coordinates are twips.
#ifndef KALIX_TARK_EPS_H
#define KALIX_TARK_EPS_H

#include "tark/tark_canvas.h"

#include <iosfwd>
#include <vector>

namespace Tark {

// One saved graphics state of the EPS writer.
struct EPS_CanvasState {
    Color ps_color;
    Pen pen;
    Brush brush;
    Font font;
    Color background;
    Color text_color;
    long text_angle;
    Gauge::CharSet char_set;
};

class EPS_Canvas : public Canvas {
public:
    enum PSFont { no_font = 0, serif = 1, sans_serif = 2, monospace = 3 };

    EPS_Canvas(std::ostream& out, Extension const& extension);
    ~EPS_Canvas() override;
    EPS_Canvas(EPS_Canvas const&) = delete;
    EPS_Canvas& operator=(EPS_Canvas const&) = delete;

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
    virtual void put_prolog();
    virtual Gauge* gauge() = 0;
    virtual Gauge const* gauge() const = 0;
    // Maps a kit font to a PostScript family; matched gets the family name
    // the measuring canvas uses for it.
    virtual PSFont match_font(Font const& font, Font& matched) = 0;

    void set_color(Color c);
    void gsave();
    void grestore();
    void set_brush_pattern(bool select);
    double dash_len() const;
    double dot_len() const;
    static char const* ps_font_name(PSFont ps, Font const& font);

protected:
    std::ostream& out() { return *mOut; }

private:
    void put_points(Point const* points, unsigned count);
    void put_font_line(PSFont ps, Font const& matched);
    void put_string(char const* text, long length);

    std::ostream* mOut;
    Rect mExtension;
    bool mClipped;
    Rect mClip;
    Point mClipTranslation;
    double mDashPhase;
    Color mPSColor;
    Pen mPen;
    Brush mBrush;
    Color mBackground;
    Color mTextColor;
    long mTextAngle;
    CharSet mCharSet;
    std::vector<EPS_CanvasState*> mStates;
};

} // namespace Tark

#endif
