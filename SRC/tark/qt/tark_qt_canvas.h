// Canvases over a QPainter: any paint device, or a pixmap of their own.
#ifndef KALIX_TARK_QT_CANVAS_H
#define KALIX_TARK_QT_CANVAS_H

#include "tark/tark_canvas.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QString>
#include <QByteArray>
#include <QFont>

#include <vector>

class QPaintEvent;

namespace Tark {

class Qt_Canvas : public Canvas {
public:
    // Canvas point (extension left, top) lands on device pixel (0, 0).
    Qt_Canvas(QPainter* painter, Extension const& extension);
    // The damaged area is the event's rectangle.
    Qt_Canvas(QPainter* painter, QPaintEvent* event, Extension const& extension);
    ~Qt_Canvas() override;
    Qt_Canvas(Qt_Canvas const&) = delete;
    Qt_Canvas& operator=(Qt_Canvas const&) = delete;

    using Translator::translation;
    void translation(Point p) override;
    void add_translation(Point d) override;

    // Gauge
    void font(Font const& font, CharSet set, long angle) override;
    Font const& font() const override;
    CharSet char_set() const override;
    long text_angle() const override;
    Extent text_extent(char const* text, long length) override;
    long text_prefix_width(char const* text, long length, long prefix) override;
    Box text_box(char const* text, long length) override;
    void text_metrics(char const* text, long length, Box& ink, long& left_bearing,
                      long& right_bearing) override;
    TARK_GAUGE_METRICS_OVERRIDES;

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
    void fill_polygon(Point const* points, unsigned count, Brush const& brush,
                      bool winding) override;
    void shadow(Rect const& r) override;
    void erase() override;
    void erase(Color c) override;
    void text(char const* text, long length, Point origin) override;
    TARK_CANVAS_DAMAGE_OVERRIDES;
    void clip_rect(Rect const& r) override;
    void no_clip_rect() override;
    bool clip_rect(Rect* out) override;
    bool short_coordinates() const override;
    TARK_CANVAS_ANTIALIAS_OVERRIDES;

    virtual void printing(bool on);

    // The area in need of drawing, as given.
    void set_damaged(Extension const& e);
    Rect const& damaged_rect() const { return mDamaged; }
    void to_pixels(Point p, int& x, int& y) const;
    Point client_to_point(int x, int y) const;
    void change_viewport(Extension const& e);

    // Unicode form of kit text in the selected character set.
    QString qstring(char const* text, long length) const;
    double dash_len() const;
    double dot_len() const;

    QPainter* painter() const { return mPainter; }

protected:
    // Base of a canvas that supplies its painter later.
    explicit Qt_Canvas(Extension const& extension);
    void init(Extension const& extension);
    void query_ex() const;
    // Where the origin starts for the extension.
    void reset_origin(Extension const& extension);

    QPainter* mPainter;
    Extent mResolution;

private:
    QRect to_qrect(Rect const& r) const;
    void draw_segment(Point a, Point b);
    void set_symbol_mapping();

    QPen mTextPen;
    Rect mDamaged;
    Font mFont;
    CharSet mCharSet;
    long mTextAngle;
    int mSymbolMapping;
    Pen mPen;
    Brush mBrush;
    Color mTextColor;
    Color mBackground;
    double mDashPhase;
    long mAscent, mDescent, mLeading;
    mutable long mExHeight, mXHeight;
    Point mOrigin;
    Rect mClip;
    bool mPrinting;
    // The last long run of digits measured by prefixes, in mRunFont: its
    // text, the sums of the advances before every kRunBlock-th digit, the
    // advance of each digit alone, and whether that font kerns digits.
    static constexpr long kRunBlock = 64;
    QByteArray mRunText;
    std::vector<double> mRunSums;
    double mRunAdvance[10] = {};
    QFont mRunFont;
    bool mRunFontKnown = false;
    bool mRunDigitsKern = true;
};

class Qt_Pixmap_Canvas : public Qt_Canvas {
public:
    // Paints into pixmap, or into a pixmap of its own of the extension's
    // size; dpi() reports resolution, or the device's when it is 0.
    Qt_Pixmap_Canvas(Extension const& extension, QPixmap* pixmap, unsigned resolution);
    Qt_Pixmap_Canvas(QPaintEvent* event, Extension const& extension, QPixmap* pixmap);
    ~Qt_Pixmap_Canvas() override;

    Extent dpi() const override;

    // The pixmap painted on.
    QPixmap* pixmap() const { return mTarget; }

private:
    QPixmap* mTarget;
    QPixmap* mOwn;
    QPainter mOwnPainter;
    Extent mOwnResolution;
};

// Unicode of one byte of a symbol font under a symbol mapping (0 to 3).
unsigned short symbol_to_unicode(int mapping, unsigned char byte);

// Registers the fonts "QV Math Ext" and "QV Math Open Face" with Qt, looked
// for in dir first, then in the installation tree beside the program and in
// the build's stage; true when both are available afterwards.
bool register_math_fonts(QString const& dir = QString());

}  // namespace Tark

#endif
