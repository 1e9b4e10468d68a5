/*
 * Supplies the part of a file-writing canvas that does not depend on the output format. Text and
 * font metrics are forwarded to the canvas returned by gauge(), while pen, brush, colours and clip
 * are answered from members. A shape drawn with an explicit pen or brush goes through with_pen or
 * with_brush, whose callback calls the overload without that argument, the one a concrete writer
 * implements. Damage queries answer true, so a caller that skips undamaged areas still emits the
 * whole drawing.
 */
#include "tark/tark_filecanvas.h"

namespace Tark {

// mClip, mPen and mBrush get their default values, and mClip means nothing until mClipped is true.
// gauge() must not be called here: it is still pure virtual while this base is being constructed.
FileCanvas::FileCanvas(std::ostream& out, Extension const& extension, CharSet initial_set)
    : mOut(&out),
      mExtension(extension),
      mClipped(false),
      mDashPhase(0),
      mBackground(Color::white),
      mTextColor(Color::black),
      mTextAngle(0),
      mCharSet(initial_set)
{}

// A rectangle with left 10 and right 30 has width 20, giving cx 20 and rx 10. An odd width gives
// half units, which is why the fields are not integers.
FileCanvas::Ellipse::Ellipse(Rect const& r)
    : cx(float(r.left) + float(r.width()) * 0.5f),
      cy(float(r.top) + float(r.height()) * 0.5f),
      rx(float(r.width()) * 0.5f),
      ry(float(r.height()) * 0.5f)
{}

Font const& FileCanvas::font() const
{
    // The font lives in the measuring canvas, so a writer that changes fonts has to pass the
    // change on to gauge() for this and the metrics to follow.
    return gauge()->font();
}
Gauge::CharSet FileCanvas::char_set() const
{
    return mCharSet;
}
long FileCanvas::text_angle() const
{
    return mTextAngle;
}
Extent FileCanvas::text_extent(char const* t, long n)
{
    return gauge()->text_extent(t, n);
}
Box FileCanvas::text_box(char const* t, long n)
{
    return gauge()->text_box(t, n);
}

void FileCanvas::text_metrics(char const* t, long n, Box& ink, long& l, long& r)
{
    gauge()->text_metrics(t, n, ink, l, r);
}

long FileCanvas::font_ascent() const
{
    return gauge()->font_ascent();
}
long FileCanvas::font_descent() const
{
    return gauge()->font_descent();
}
long FileCanvas::font_leading() const
{
    return gauge()->font_leading();
}
long FileCanvas::font_em() const
{
    return gauge()->font_em();
}
long FileCanvas::font_ex() const
{
    return gauge()->font_ex();
}
long FileCanvas::font_X_height() const
{
    return gauge()->font_X_height();
}
void FileCanvas::char_bearing(char const* ch, long& l, long& r) const
{
    gauge()->char_bearing(ch, l, r);
}
Extent FileCanvas::dpi() const
{
    return Extent(1440, 1440);
}
bool FileCanvas::printing() const
{
    return true;
}
Extent FileCanvas::twips_to_pixel(Extent const& t) const
{
    // The identity matches dpi(): at 1440 dots per inch one pixel is one twip.
    return t;
}

Pen const& FileCanvas::pen() const
{
    return mPen;
}
void FileCanvas::brush(Brush const& b)
{
    mBrush = b;
}
Brush const& FileCanvas::brush() const
{
    return mBrush;
}
void FileCanvas::text_color(Color c)
{
    mTextColor = c;
}
void FileCanvas::background(Color c)
{
    mBackground = c;
}
double FileCanvas::dash_len() const
{
    return Canvas::dash_length(mPen.width, 1440);
}
double FileCanvas::dot_len() const
{
    return dot_length(mPen.width);
}

// A dash array takes no negative length.
double FileCanvas::dot_length(long pen_width)
{
    return pen_width > 0 ? double(pen_width) : 0.0;
}

void FileCanvas::line(Point a, Point b, Pen const& p, bool reset_dash)
{
    // The phase is cleared before the callback draws, so this line already starts at the beginning
    // of the pattern.
    if (reset_dash)
        mDashPhase = 0;
    with_pen(p, false, [&] { line(a, b); });
}

void FileCanvas::poly_line(Point const* points, unsigned count, Pen const& p, bool closed)
{
    with_pen(p, true, [&] { poly_line(points, count, closed); });
}

void FileCanvas::frame_rect(Rect const& r, Pen const& p)
{
    with_pen(p, true, [&] { frame_rect(r); });
}

void FileCanvas::fill_rect(Rect const& r, Brush const& b)
{
    // The call without a brush selects the other overload; passing b again would recurse without
    // end.
    with_brush(b, [&] { fill_rect(r); });
}

void FileCanvas::frame_ellipse(Rect const& r, Pen const& p)
{
    with_pen(p, true, [&] { frame_ellipse(r); });
}

void FileCanvas::fill_ellipse(Rect const& r, Brush const& b)
{
    with_brush(b, [&] { fill_ellipse(r); });
}

void FileCanvas::fill_polygon(Point const* points, unsigned count, Brush const& b, bool winding)
{
    with_brush(b, [&] { fill_polygon(points, count, winding); });
}

void FileCanvas::shadow(Rect const&) {}
void FileCanvas::erase()
{
    erase(mBackground);
}
void FileCanvas::erase(Color c)
{
    fill_rect(mExtension, Brush(Brush::solid, c));
}
bool FileCanvas::damaged(Extension const&) const
{
    return true;
}
bool FileCanvas::damaged(Rect const&) const
{
    return true;
}
bool FileCanvas::any_real_damage() const
{
    return true;
}
bool FileCanvas::really_damaged(Extension const&) const
{
    return true;
}
bool FileCanvas::really_damaged(Rect const&) const
{
    return true;
}

bool FileCanvas::clip_rect(Rect* out_rect)
{
    // When no clip is set, out_rect keeps the caller's value, so test the result before reading
    // it. A null out_rect just asks whether a clip exists.
    if (mClipped && out_rect)
        *out_rect = mClip;
    return mClipped;
}

bool FileCanvas::short_coordinates() const
{
    return false;
}
void FileCanvas::antialias(bool) {}
bool FileCanvas::antialias() const
{
    return false;
}
void FileCanvas::antialias_text(bool) {}
bool FileCanvas::antialias_text() const
{
    return false;
}

}  // namespace Tark
