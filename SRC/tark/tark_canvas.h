// The formula kit's drawing surface: translation, measuring gauge and canvas.
#ifndef KALIX_TARK_CANVAS_H
#define KALIX_TARK_CANVAS_H

#include "tark/tark_geometry.h"
#include "tark/tark_style.h"

namespace Tark {

// The current translation, added to every coordinate that follows.
class Translator {
public:
    virtual void translation(Point p) { mTranslation = p; }
    virtual void add_translation(Point d) { mTranslation += d; }

    Point const& translation() const { return mTranslation; }

protected:
    Translator() {}
    Translator(Translator const&) = default;
    Translator& operator=(Translator const&) = default;
    ~Translator() {}

private:
    Point mTranslation;
};

struct Pen {
    enum Style { solid = 0, dashed = 1, dotted = 2 };

    int32_t width;
    Color color;
    int32_t style;

    Pen() : width(0), color(Color::black), style(solid) {}
    Pen(long w, Color c, long s = solid) : width(sat32(w)), color(c), style(sat32(s)) {}
};

inline bool operator==(Pen const& a, Pen const& b)
{
    return a.width == b.width && a.color == b.color && a.style == b.style;
}
inline bool operator!=(Pen const& a, Pen const& b)
{
    return !(a == b);
}

struct Brush {
    enum Style {
        solid = 0,
        horizontal = 1,
        vertical = 2,
        diagonal = 3,
        back_diagonal = 4,
        cross = 5,
        diagonal_cross = 6
    };

    int32_t style;
    Color color;

    Brush() : style(solid), color(Color::black) {}
    Brush(long s, Color c) : style(sat32(s)), color(c) {}
};

inline bool operator==(Brush const& a, Brush const& b)
{
    return a.style == b.style && a.color == b.color;
}
inline bool operator!=(Brush const& a, Brush const& b)
{
    return !(a == b);
}

// Everything needed to lay text out without drawing.
class Gauge : public Translator {
public:
    enum CharSet { windows1252 = 0, local8bit = 1, symbol = 2 };

// A gauge's font metrics and device facts, as its implementations declare
// them.
#define TARK_GAUGE_METRICS_OVERRIDES                                           \
    long font_ascent() const override;                                         \
    long font_descent() const override;                                        \
    long font_leading() const override;                                        \
    long font_em() const override;                                             \
    long font_ex() const override;                                             \
    long font_X_height() const override;                                       \
    void char_bearing(char const* ch, long& left, long& right) const override; \
    Extent dpi() const override;                                               \
    bool printing() const override;                                            \
    Extent twips_to_pixel(Extent const& twips) const override

    virtual void font(Font const& font, CharSet set, long angle) = 0;
    virtual Font const& font() const = 0;
    virtual CharSet char_set() const = 0;
    virtual long text_angle() const = 0;
    virtual Extent text_extent(char const* text, long length) = 0;
    // text_extent(text, prefix).width, for prefixes of one run of length
    // bytes asked in turn: a gauge may measure the run once for all of them.
    virtual long text_prefix_width(char const* text, long length, long prefix);
    virtual Box text_box(char const* text, long length) = 0;
    virtual void text_metrics(char const* text, long length, Box& ink, long& left_bearing,
                              long& right_bearing) = 0;
    virtual long font_ascent() const = 0;
    virtual long font_descent() const = 0;
    virtual long font_leading() const = 0;
    virtual long font_em() const = 0;
    virtual long font_ex() const = 0;
    virtual long font_X_height() const = 0;
    virtual void char_bearing(char const* ch, long& left, long& right) const = 0;
    virtual Extent dpi() const = 0;
    virtual bool printing() const = 0;
    virtual Extent twips_to_pixel(Extent const& twips) const = 0;
    virtual ~Gauge();
};

// Unicode of one byte of character set windows1252; 0 for byte 0 and the
// bytes the code page leaves undefined.
unsigned short cp1252_to_unicode(unsigned char byte);

// The drawing primitives. Operations taking a pen or brush argument select it
// for the one call and restore the current one afterwards.
class Canvas : public Gauge {
public:
    using Gauge::font;

    virtual void pen(Pen const& pen, bool reset_dash) = 0;
    virtual Pen const& pen() const = 0;
    virtual void brush(Brush const& brush) = 0;
    virtual Brush const& brush() const = 0;
    virtual void text_color(Color c) = 0;
    virtual void background(Color c) = 0;
    virtual void line(Point from, Point to) = 0;
    virtual void line(Point from, Point to, Pen const& pen, bool reset_dash) = 0;
    virtual void poly_line(Point const* points, unsigned count, bool closed) = 0;
    virtual void poly_line(Point const* points, unsigned count, Pen const& pen, bool closed) = 0;
    virtual void frame_rect(Rect const& r) = 0;
    virtual void frame_rect(Rect const& r, Pen const& pen) = 0;
    virtual void fill_rect(Rect const& r) = 0;
    virtual void fill_rect(Rect const& r, Brush const& brush) = 0;
    virtual void frame_ellipse(Rect const& r) = 0;
    virtual void frame_ellipse(Rect const& r, Pen const& pen) = 0;
    virtual void fill_ellipse(Rect const& r) = 0;
    virtual void fill_ellipse(Rect const& r, Brush const& brush) = 0;
    virtual void fill_polygon(Point const* points, unsigned count, bool winding) = 0;
    virtual void fill_polygon(Point const* points, unsigned count, Brush const& brush,
                              bool winding) = 0;
    virtual void shadow(Rect const& r) = 0;
    virtual void erase() = 0;
    virtual void erase(Color c) = 0;
    virtual void text(char const* text, long length, Point origin) = 0;
    virtual bool damaged(Extension const& e) const = 0;
    virtual bool damaged(Rect const& r) const = 0;
    virtual bool any_real_damage() const = 0;
    virtual bool really_damaged(Extension const& e) const = 0;
    virtual bool really_damaged(Rect const& r) const = 0;
    virtual void clip_rect(Rect const& r) = 0;
    virtual void no_clip_rect() = 0;
    virtual bool clip_rect(Rect* out) = 0;
    virtual bool short_coordinates() const = 0;
    virtual void antialias(bool on) = 0;
    virtual bool antialias() const = 0;
    virtual void antialias_text(bool on) = 0;
    virtual bool antialias_text() const = 0;

    // Dash geometry shared by every canvas: the dash is 5 pen widths, at
    // least 120 twips at horizontal resolution dpi_x; the period is two dashes.
    static double dash_length(long pen_width, long dpi_x);

protected:
    // Runs draw with p as the current pen, then selects the former pen again.
    template <class F>
    void with_pen(Pen const& p, bool reset_dash, F draw)
    {
        Pen const saved = pen();
        pen(p, reset_dash);
        draw();
        pen(saved, reset_dash);
    }
    template <class F>
    void with_brush(Brush const& b, F draw)
    {
        Brush const saved = brush();
        brush(b);
        draw();
        brush(saved);
    }
};

// What a canvas answers about the damaged area it draws into.
#define TARK_CANVAS_DAMAGE_OVERRIDES                        \
    bool damaged(Extension const& e) const override;        \
    bool damaged(Rect const& r) const override;             \
    bool any_real_damage() const override;                  \
    bool really_damaged(Extension const& e) const override; \
    bool really_damaged(Rect const& r) const override

// A canvas's antialiasing of shapes and of text, set and read.
#define TARK_CANVAS_ANTIALIAS_OVERRIDES    \
    void antialias(bool on) override;      \
    bool antialias() const override;       \
    void antialias_text(bool on) override; \
    bool antialias_text() const override

}  // namespace Tark

#endif
