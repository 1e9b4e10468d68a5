// What the EPS and SVG writers share: a measuring canvas for all metrics,
// 1440 units per inch, everything damaged, and the state kept between calls.
#ifndef KALIX_TARK_FILECANVAS_H
#define KALIX_TARK_FILECANVAS_H

#include "tark/tark_canvas.h"

#include <iosfwd>

namespace Tark {

// What a file writer draws itself: the transformation, the current font and
// pen, the shapes with the current pen and brush, text and clipping. The
// other overloads of each stay visible.
#define TARK_FILE_WRITER_OVERRIDES                                                 \
    using Translator::translation;                                                 \
    void translation(Point p) override;                                            \
    void add_translation(Point d) override;                                        \
    using FileCanvas::font;                                                        \
    void font(Font const& font, CharSet set, long angle) override;                 \
    using FileCanvas::pen;                                                         \
    void pen(Pen const& pen, bool reset_dash) override;                            \
    using FileCanvas::line;                                                        \
    void line(Point from, Point to) override;                                      \
    using FileCanvas::poly_line;                                                   \
    void poly_line(Point const* points, unsigned count, bool closed) override;     \
    using FileCanvas::frame_rect;                                                  \
    void frame_rect(Rect const& r) override;                                       \
    using FileCanvas::fill_rect;                                                   \
    void fill_rect(Rect const& r) override;                                        \
    using FileCanvas::frame_ellipse;                                               \
    void frame_ellipse(Rect const& r) override;                                    \
    using FileCanvas::fill_ellipse;                                                \
    void fill_ellipse(Rect const& r) override;                                     \
    using FileCanvas::fill_polygon;                                                \
    void fill_polygon(Point const* points, unsigned count, bool winding) override; \
    void text(char const* text, long length, Point origin) override;               \
    using FileCanvas::clip_rect;                                                   \
    void clip_rect(Rect const& r) override;                                        \
    void no_clip_rect() override

// Base of the canvases that write to a stream. A derived class supplies gauge() and the drawing
// primitives listed in TARK_FILE_WRITER_OVERRIDES; this class builds the overloads with an
// explicit pen or brush on top of them. The protected members are the contract between the two:
// after construction, the code here reads the pen, clip, text angle and character set but does not
// assign them, so the overrides have to keep them current.
class FileCanvas : public Canvas {
public:
    // The stream is kept by address and must outlive the canvas. The extension is stored as a
    // plain rectangle and becomes the area that erase() fills.
    FileCanvas(std::ostream& out, Extension const& extension, CharSet initial_set);
    // A copy would write to the same stream while tracking its own pen, clip and dash phase, so
    // the state of both would drift from what was written.
    FileCanvas(FileCanvas const&) = delete;
    FileCanvas& operator=(FileCanvas const&) = delete;

    // The measuring canvas.
    virtual Gauge* gauge() = 0;
    // Serves the const queries such as font_ascent(). Both overloads should return the same
    // canvas, or text extents and font metrics would disagree.
    virtual Gauge const* gauge() const = 0;

    // Declaring this getter hides the inherited overloads of the same name, so the
    // using-declaration brings them back. The same holds for pen, line, the shapes and clip_rect
    // below.
    Font const& font() const override;
    using Canvas::font;
    // Answered from mCharSet, not from gauge(), so a font change has to update both.
    CharSet char_set() const override;
    long text_angle() const override;
    Extent text_extent(char const* text, long length) override;
    Box text_box(char const* text, long length) override;
    void text_metrics(char const* text, long length, Box& ink, long& left_bearing,
                      long& right_bearing) override;
    TARK_GAUGE_METRICS_OVERRIDES;

    Pen const& pen() const override;
    using Canvas::pen;
    // Only records the brush; nothing is written to the stream until a shape is filled.
    void brush(Brush const& brush) override;
    Brush const& brush() const override;
    void text_color(Color c) override;
    void background(Color c) override;
    void line(Point from, Point to, Pen const& pen, bool reset_dash) override;
    void poly_line(Point const* points, unsigned count, Pen const& pen, bool closed) override;
    void frame_rect(Rect const& r, Pen const& pen) override;
    void fill_rect(Rect const& r, Brush const& brush) override;
    void frame_ellipse(Rect const& r, Pen const& pen) override;
    void fill_ellipse(Rect const& r, Brush const& brush) override;
    void fill_polygon(Point const* points, unsigned count, Brush const& brush,
                      bool winding) override;
    using Canvas::fill_ellipse;
    using Canvas::fill_polygon;
    using Canvas::fill_rect;
    using Canvas::frame_ellipse;
    using Canvas::frame_rect;
    using Canvas::line;
    using Canvas::poly_line;
    void shadow(Rect const& r) override;
    void erase() override;
    // Paints a solid rectangle over the whole extension through fill_rect(). It adds to the output
    // and does not remove anything already written.
    void erase(Color c) override;
    TARK_CANVAS_DAMAGE_OVERRIDES;
    using Canvas::clip_rect;
    bool clip_rect(Rect* out) override;
    bool short_coordinates() const override;
    TARK_CANVAS_ANTIALIAS_OVERRIDES;

    double dash_len() const;
    double dot_len() const;
    // Static, so a dot length can be computed for a width other than that of the current pen.
    // Width 20 gives 20.0; zero or a negative width gives 0.0.
    static double dot_length(long pen_width);

protected:
    // Centre and radii of the ellipse inscribed in a rectangle, in single
    // precision.
    struct Ellipse {
        // A float holds integers exactly up to 16777216, so larger coordinates may be rounded.
        float cx, cy, rx, ry;
        explicit Ellipse(Rect const& r);
    };

    std::ostream& out() { return *mOut; }

    // Not owned: the canvas neither closes nor deletes the stream.
    std::ostream* mOut;
    Rect mExtension;
    // Guards mClip: clip_rect(Rect*) hands out the rectangle only while this is true.
    bool mClipped;
    Rect mClip;
    // Set to zero by line() when reset_dash is true; otherwise that method leaves the value from
    // earlier drawing in place.
    double mDashPhase;
    Pen mPen;
    Brush mBrush;
    // Used by erase() without an argument; white until background() changes it.
    Color mBackground;
    Color mTextColor;
    long mTextAngle;
    CharSet mCharSet;
};

}  // namespace Tark

#endif
