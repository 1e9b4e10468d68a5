/*
 * Draws lines, shapes and text on a QPainter, turning local coordinates into device pixels by
 * adding mOrigin. The painter comes from the caller or, in a pixmap canvas, from the canvas
 * itself; without one the drawing calls do nothing. mOrigin combines the translation with the
 * top-left of the viewed extension, while mDamaged is kept in device pixels, so damage tests shift
 * their argument first. Pen, brush and font are remembered beside the painter's state to skip
 * repeated settings. Set a font before asking for text metrics, because mAscent is -1 until then.
 */
#include "tark/qt/tark_qt_canvas.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPolygon>
#include <QTextCodec>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tark {

namespace {

constexpr long kUnmeasured = 2147483647;

QColor qcolor(Color c)
{
    return QColor(c.red, c.green, c.blue, 255);
}

// The two diagonals cross over: diagonal becomes BDiagPattern and back_diagonal FDiagPattern, so
// do not pair them by name. Any style not listed fills solid.
Qt::BrushStyle qbrush_style(long style)
{
    switch (style) {
    case Brush::horizontal:
        return Qt::HorPattern;
    case Brush::vertical:
        return Qt::VerPattern;
    case Brush::diagonal:
        return Qt::BDiagPattern;
    case Brush::back_diagonal:
        return Qt::FDiagPattern;
    case Brush::cross:
        return Qt::CrossPattern;
    case Brush::diagonal_cross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

QBrush qbrush(Brush const& b)
{
    return QBrush(qcolor(b.color), qbrush_style(b.style));
}

// Dashes are cut by line(), so the Qt pen stays solid whatever p.style is. Widths of 0 or less
// become 1, because Qt takes 0 for a cosmetic pen that ignores scaling.
QPen qpen(Pen const& p)
{
    return QPen(QBrush(qcolor(p.color), Qt::SolidPattern), p.width > 0 ? p.width : 1, Qt::SolidLine,
                Qt::RoundCap, Qt::RoundJoin);
}

bool same_spec(FontSpec const* a, FontSpec const* b)
{
    return a == b || (a && b && a->equal(b));
}

// Bytes that map to 0 are dropped, so the result can be shorter than length and its positions need
// not match those of the bytes.
QString from_cp1252(char const* text, long length)
{
    QString s;
    if (!text || length <= 0)
        return s;
    s.reserve(int(length));
    for (long i = 0; i < length; ++i)
        if (unsigned short u = cp1252_to_unicode(static_cast<unsigned char>(text[i])))
            s.append(QChar(u));
    return s;
}

// With close the first point is repeated at the end, so count must be at least 1; the callers
// return early below 2.
QPolygon qpolygon(Point const* points, unsigned count, Point origin, bool close)
{
    QPolygon poly;
    poly.reserve(int(count) + 1);
    for (unsigned i = 0; i < count; ++i)
        poly.append(QPoint(points[i].x + origin.x, points[i].y + origin.y));
    if (close)
        poly.append(poly.first());
    return poly;
}

}  // namespace

// ---------------------------------------------------------------- construction

Qt_Canvas::Qt_Canvas(Extension const& extension)
    : mPainter(nullptr),
      mTextPen(Qt::black),
      mDamaged(0, 0, extension.height(), extension.width()),
      mFont(new FontSpec()),
      mCharSet(local8bit),
      mTextAngle(0),
      mSymbolMapping(0),
      mTextColor(Color::black),
      mBackground(Color::white),
      mDashPhase(0),
      mAscent(-1),
      mDescent(0),
      mLeading(0),
      mExHeight(kUnmeasured),
      mXHeight(kUnmeasured),
      mPrinting(false)
{}

Qt_Canvas::Qt_Canvas(QPainter* painter, Extension const& extension) : Qt_Canvas(extension)
{
    mPainter = painter;
    init(extension);
}

Qt_Canvas::Qt_Canvas(QPainter* painter, QPaintEvent* event, Extension const& extension)
    : Qt_Canvas(extension)
{
    mPainter = painter;
    if (event) {
        QRect const r = event->rect();
        // Rect takes top, left, bottom, right and excludes the last two, while QRect's bottom()
        // and right() are the last covered pixels, hence the + 1: rows 20 to 69 become 20 to 70.
        mDamaged = Rect(r.top(), r.left(), long(r.bottom()) + 1, long(r.right()) + 1);
    }
    init(extension);
}

Qt_Canvas::~Qt_Canvas() {}

void Qt_Canvas::init(Extension const& extension)
{
    mDashPhase = 0;
    if (mPainter) {
        mPainter->setClipping(false);
        int const dpi = mPainter->device() ? mPainter->device()->logicalDpiY() : 96;
        mResolution = Extent(dpi, dpi);
    }
    reset_origin(extension);
}

void Qt_Canvas::reset_origin(Extension const& extension)
{
    // With translation (100, 0) and an extension whose top-left is (30, 0), mOrigin is (70, 0), so
    // local x 5 is drawn at pixel 75. The brush origin follows, so that hatch patterns move with
    // the content.
    mOrigin = translation() - extension.top_left();
    if (mPainter)
        mPainter->setBrushOrigin(mOrigin.x, mOrigin.y);
}

void Qt_Canvas::translation(Point p)
{
    // Uses the old translation, so it must run before the base class stores the new one; the
    // viewport offset inside mOrigin survives the change.
    mOrigin += p - translation();
    Translator::translation(p);
}

void Qt_Canvas::add_translation(Point d)
{
    mOrigin += d;
    Translator::add_translation(d);
}

// ---------------------------------------------------------------- fonts and text

void Qt_Canvas::font(Font const& f, CharSet set, long angle)
{
    // Stored ahead of the early return below, so a call that changes only the angle still takes
    // effect.
    mTextAngle = angle;
    FontSpec* spec = f.spec();
    if (!spec)
        spec = mFont.spec();
    // A negative mAscent means no font has been set yet, so the first call goes through even if
    // the spec equals the default one.
    if (same_spec(spec, mFont.spec()) && set == mCharSet && mAscent >= 0)
        return;
    mCharSet = set;
    QFont qf(QString::fromLocal8Bit(spec->name()));
    // The size is in twips: 240 at 96 dpi gives 96 * 240 / 1440 = 16 pixels. The result is held to
    // at least 1 because setPixelSize() does not accept 0.
    int const pixels = int(double(dpi().height) * double(spec->size()) / 1440.0 + 0.5);
    qf.setPixelSize(pixels > 0 ? pixels : 1);
    if (spec->bold())
        qf.setWeight(QFont::Bold);
    if (spec->italic())
        qf.setStyle(QFont::StyleItalic);
    mFont.spec(spec);
    mExHeight = mXHeight = kUnmeasured;
    if (!mPainter) {
        QFontMetrics const fm(qf);
        mAscent = fm.ascent();
        mDescent = fm.descent();
        mLeading = fm.leading();
        return;
    }
    mPainter->setFont(qf);
    QFontMetrics const fm = mPainter->fontMetrics();
    mAscent = fm.ascent();
    mDescent = fm.descent();
    mLeading = fm.leading();
    if (set == symbol) {
        set_symbol_mapping();
        if (mSymbolMapping == 1) {
            // This mapping replaces the font's own metrics: the descent is measured from one glyph
            // and the ascent derived from it, so a descent of 30 gives an ascent of 8.
            mDescent = long(fm.boundingRect(QChar(0xF0C8)).bottom()) + 1;
            mAscent = long(double(mDescent) * 800.0 / 3000.0 + 0.5);
        }
    }
}

void Qt_Canvas::set_symbol_mapping()
{
    char const* name = mFont.spec()->name();
    if (strcmp(name, "Symbol") == 0)
        mSymbolMapping = 0;
    else if (strcmp(name, "QV Math Ext") == 0)
        mSymbolMapping = 1;
    else if (strcmp(name, "OpenSymbol") == 0)
        mSymbolMapping = 3;
    else if (strcmp(name, "Standard Symbols L") == 0)
        mSymbolMapping = 2;
    else
        mSymbolMapping = 0;
}

Font const& Qt_Canvas::font() const
{
    return mFont;
}
Gauge::CharSet Qt_Canvas::char_set() const
{
    return mCharSet;
}
long Qt_Canvas::text_angle() const
{
    return mTextAngle;
}

// A negative length means zero-terminated text for local8bit only; the other sets return an empty
// string for it. In the symbol branch each byte gives one QChar, even one that maps to 0.
QString Qt_Canvas::qstring(char const* text, long length) const
{
    if (!text || length == 0)
        return QString();
    switch (mCharSet) {
    case windows1252:
        return from_cp1252(text, length);
    case local8bit:
        return QString::fromLocal8Bit(text, length < 0 ? -1 : int(length));
    default: {
        QString s;
        if (length < 0)
            return s;
        s.reserve(int(length));
        for (long i = 0; i < length; ++i)
            s.append(QChar(symbol_to_unicode(mSymbolMapping, static_cast<unsigned char>(text[i]))));
        return s;
    }
    }
}

static QFontMetrics metrics_of(QPainter* painter)
{
    return painter ? painter->fontMetrics() : QFontMetrics(QFont());
}

Extent Qt_Canvas::text_extent(char const* text, long length)
{
    if (!text || length <= 0)
        return Extent(0, 0);
    return Extent(metrics_of(mPainter).horizontalAdvance(qstring(text, length)),
                  mAscent + mDescent);
}

long Qt_Canvas::text_prefix_width(char const* text, long length, long prefix)
{
    prefix = std::min(prefix, length);
    if (!text || prefix <= 0)
        return 0;
    // A long number (one broken into lines is drawn a line at a time, each
    // measuring prefixes of the whole) is measured from its digits'
    // advances: in a font whose digits do not kern, a digit has within the
    // run the advance it has alone. Sums are noted every kRunBlock digits,
    // so a prefix costs a block, not the run.
    constexpr long kLongRun = 256;
    if (!mPainter || mCharSet == symbol || length < kLongRun || length > (1L << 24))
        return text_extent(text, prefix).width;
    // The cache belongs to one painter font. Another font drops the text and the sums and has the
    // digits measured again, since mRunAdvance no longer fits.
    if (!mRunFontKnown || mRunFont != mPainter->font()) {
        mRunText.clear();
        mRunSums.clear();
        mRunFont = mPainter->font();
        mRunFontKnown = true;
        // Gives a fractional width where horizontalAdvance() gives whole pixels. Rounding each
        // digit would add up: 1000 digits of 7.4 pixels would come to 7000 instead of 7400.
        auto advance = [&](QString const& t) {
            QTextLayout layout(t, mRunFont, mPainter->device());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setTextDirection(Qt::LeftToRight);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            if (line.isValid())
                line.setNumColumns(t.size());
            layout.endLayout();
            return layout.lineCount() ? layout.lineAt(0).cursorToX(t.size()) : -1.0;
        };
        for (int d = 0; d < 10; ++d)
            mRunAdvance[d] = advance(QString(QChar('0' + d)));
        // Tries the 100 digit pairs and stops at the first whose width differs from the sum of its
        // two digits; runs in such a font are measured directly.
        mRunDigitsKern = false;
        for (int d = 0; d < 10 && !mRunDigitsKern; ++d)
            for (int e = 0; e < 10 && !mRunDigitsKern; ++e)
                mRunDigitsKern = advance(QString(QChar('0' + d)) + QChar('0' + e)) !=
                                 mRunAdvance[d] + mRunAdvance[e];
    }
    if (mRunDigitsKern)
        return text_extent(text, prefix).width;
    // Compares contents, not the pointer, so a caller may reuse or change its buffer between
    // calls.
    bool const known =
        mRunText.size() == length && std::memcmp(mRunText.constData(), text, size_t(length)) == 0;
    if (!known) {
        if (!std::all_of(text, text + length, [](char c) { return c >= '0' && c <= '9'; }))
            return text_extent(text, prefix).width;
        QString const s = qstring(text, length);
        // The sums count one digit per byte, so the decoded text must have as many characters as
        // there are bytes, and they must be digits too.
        if (s.size() != length ||
            !std::all_of(s.begin(), s.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
            return text_extent(text, prefix).width;
        mRunText = QByteArray(text, int(length));
        // Entry k holds the width of the first k * kRunBlock digits. When length is an exact
        // multiple, the loop ends before it reaches the last entry, so that one is filled
        // afterwards; a prefix covering the whole run reads it.
        mRunSums.assign(size_t(length / kRunBlock) + 1, 0);
        double sum = 0;
        for (long i = 0; i < length; ++i) {
            if (i % kRunBlock == 0)
                mRunSums[size_t(i / kRunBlock)] = sum;
            sum += mRunAdvance[text[i] - '0'];
        }
        if (length % kRunBlock == 0)
            mRunSums.back() = sum;
    }
    long const block = prefix / kRunBlock;
    double x = mRunSums[size_t(block)];
    for (long i = block * kRunBlock; i < prefix; ++i)
        x += mRunAdvance[text[i] - '0'];
    return qRound(x);
}

Box Qt_Canvas::text_box(char const* text, long length)
{
    if (!text || length <= 0)
        return Box::zero;
    return Box(metrics_of(mPainter).horizontalAdvance(qstring(text, length)), mAscent, mDescent);
}

// The baseline is y = 0 and y grows downwards, so a bounding box from row -9 to row 2 gives an
// ascent of 9 and a descent of 3. Empty text leaves zeros in all three results.
void Qt_Canvas::text_metrics(char const* text, long length, Box& ink, long& left_bearing,
                             long& right_bearing)
{
    ink = Box::zero;
    left_bearing = right_bearing = 0;
    QString const s = qstring(text, length);
    if (s.isEmpty())
        return;
    QFontMetrics const fm = metrics_of(mPainter);
    QRect const r = fm.boundingRect(s);
    ink = Box(fm.horizontalAdvance(s), -long(r.top()), long(r.bottom()) + 1);
    left_bearing = fm.leftBearing(s.at(0));
    right_bearing = fm.rightBearing(s.at(s.size() - 1));
}

long Qt_Canvas::font_ascent() const
{
    return mAscent;
}
long Qt_Canvas::font_descent() const
{
    return mDescent;
}
long Qt_Canvas::font_leading() const
{
    return mLeading;
}
long Qt_Canvas::font_em() const
{
    return mAscent + mDescent;
}

// Measured on the first request after a font change, which resets the height to kUnmeasured;
// query_ex() fills the height of X at the same time.
long Qt_Canvas::font_ex() const
{
    if (mExHeight == kUnmeasured)
        query_ex();
    return mExHeight;
}

long Qt_Canvas::font_X_height() const
{
    if (mXHeight == kUnmeasured)
        query_ex();
    return mXHeight;
}

void Qt_Canvas::query_ex() const
{
    QFontMetrics const fm = metrics_of(mPainter);
    mExHeight = -long(fm.boundingRect(QChar('x')).top());
    mXHeight = -long(fm.boundingRect(QChar('X')).top());
}

// Gives zeros when ch is null or no character comes out of it. For local8bit, state carries an
// incomplete sequence from one byte to the next, and the loop stops at a zero byte or after 8
// bytes.
void Qt_Canvas::char_bearing(char const* ch, long& left, long& right) const
{
    left = right = 0;
    if (!ch)
        return;
    unsigned short u = 0;
    switch (mCharSet) {
    case windows1252:
        u = cp1252_to_unicode(static_cast<unsigned char>(*ch));
        break;
    case local8bit: {
        // Feed bytes until the codec completes one character.
        QTextCodec* codec = QTextCodec::codecForLocale();
        if (!codec)
            return;
        QTextCodec::ConverterState state;
        for (int i = 0; i < 8 && ch[i]; ++i) {
            QString const part = codec->toUnicode(ch + i, 1, &state);
            if (!part.isEmpty()) {
                u = part.at(0).unicode();
                break;
            }
        }
        break;
    }
    case symbol:
        u = symbol_to_unicode(mSymbolMapping, static_cast<unsigned char>(*ch));
        break;
    default:
        return;
    }
    if (!u)
        return;
    QFontMetrics const fm = metrics_of(mPainter);
    left = fm.leftBearing(QChar(u));
    right = fm.rightBearing(QChar(u));
}

Extent Qt_Canvas::dpi() const
{
    return mResolution;
}
bool Qt_Canvas::printing() const
{
    return mPrinting;
}
void Qt_Canvas::printing(bool on)
{
    mPrinting = on;
}

Extent Qt_Canvas::twips_to_pixel(Extent const& t) const
{
    Extent const d = dpi();
    // Adds 0.5 before truncating: 100 twips at 96 dpi are 6.67, which becomes 7 pixels.
    return Extent(long(double(t.width) * d.width / 1440.0 + 0.5),
                  long(double(t.height) * d.height / 1440.0 + 0.5));
}

// ---------------------------------------------------------------- pens and brushes

void Qt_Canvas::pen(Pen const& p, bool reset_dash)
{
    // Done before the equality test, so choosing the same pen again still restarts the dash
    // pattern.
    if (reset_dash)
        mDashPhase = 0;
    if (p == mPen)
        return;
    if (mPainter)
        mPainter->setPen(qpen(p));
    mPen = p;
}

Pen const& Qt_Canvas::pen() const
{
    return mPen;
}

void Qt_Canvas::brush(Brush const& b)
{
    if (b == mBrush)
        return;
    if (mPainter)
        mPainter->setBrush(qbrush(b));
    mBrush = b;
}

Brush const& Qt_Canvas::brush() const
{
    return mBrush;
}

void Qt_Canvas::text_color(Color c)
{
    if (c == mTextColor)
        return;
    // Kept in a pen of its own, which text() puts on the painter only while drawing, so the pen
    // for shapes stays as it was.
    mTextPen.setColor(qcolor(c));
    mTextColor = c;
}

void Qt_Canvas::background(Color c)
{
    if (c == mBackground)
        return;
    if (mPainter)
        mPainter->setBackground(QBrush(qcolor(c), Qt::SolidPattern));
    mBackground = c;
}

double Qt_Canvas::dash_len() const
{
    return Canvas::dash_length(mPen.width, dpi().width);
}
double Qt_Canvas::dot_len() const
{
    return mPen.width;
}

// ---------------------------------------------------------------- drawing

QRect Qt_Canvas::to_qrect(Rect const& r) const
{
    return QRect(int(r.left + mOrigin.x), int(r.top + mOrigin.y), int(r.width()), int(r.height()));
}

void Qt_Canvas::draw_segment(Point a, Point b)
{
    mPainter->drawLine(a.x + mOrigin.x, a.y + mOrigin.y, b.x + mOrigin.x, b.y + mOrigin.y);
}

// Cuts the dashes itself. mDashPhase is the distance from a to the next dash or, if negative, how
// far a lies inside the current one. It is left ready for a line starting at b, which carries the
// pattern round corners.
void Qt_Canvas::line(Point a, Point b)
{
    if (!mPainter)
        return;
    if (mPen.style == Pen::solid) {
        draw_segment(a, b);
        return;
    }
    // P is one period, made of the drawn length L and the gap G. A dotted line keeps the period of
    // a dashed one and changes only L.
    double const D = dash_len();
    double const P = 2 * D;
    double const L = mPen.style == Pen::dashed ? D : dot_len();
    double const G = P - L;
    double const dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double const n = std::sqrt(dx * dx + dy * dy);
    double& phi = mDashPhase;
    // n may be 0 here, so the divisions below are avoided. The phase advances, and the segment is
    // drawn whole if b falls inside a dash.
    if (n <= 1) {
        phi -= n;
        if (phi <= 0)
            draw_segment(a, b);
        if (phi < -L)
            phi += P;
        return;
    }
    // With phi below 0, (fx, fy) is where the dash really began, before a; the first piece then
    // starts at a and is shortened by the part already drawn.
    double fx = a.x + dx * phi / n, fy = a.y + dy * phi / n;
    Point s = phi > 0 ? Point(long(fx), long(fy)) : a;
    double const px = P * dx / n, py = P * dy / n;
    double const lx = L * dx / n, ly = L * dy / n;
    double r = n - phi;
    // With L = G = 6, n = 20 and phi = 0, r runs 20, 8, -4: dashes cover 0 to 6 and 12 to 18, and
    // phi becomes 4, so the next line opens with 4 pixels of gap.
    while (r >= G) {
        draw_segment(s, Point(long(fx + lx), long(fy + ly)));
        fx += px;
        fy += py;
        s = Point(long(fx), long(fy));
        r -= P;
    }
    if (r > L)
        draw_segment(s, Point(long(fx + lx), long(fy + ly)));
    else if (r > 0)
        draw_segment(s, b);
    phi = -r;
    // b lies in the gap behind a finished dash; adding a period turns the phase into the distance
    // to the next dash.
    if (phi < -L)
        phi += P;
}

void Qt_Canvas::line(Point a, Point b, Pen const& p, bool reset_dash)
{
    if (reset_dash)
        mDashPhase = 0;
    with_pen(p, false, [&] { line(a, b); });
}

void Qt_Canvas::poly_line(Point const* points, unsigned count, bool closed)
{
    if (!points || count < 2 || !mPainter)
        return;
    mDashPhase = 0;
    if (mPen.style == Pen::solid) {
        QBrush const saved = mPainter->brush();
        mPainter->setBrush(Qt::NoBrush);
        mPainter->drawPolyline(qpolygon(points, count, mOrigin, closed));
        mPainter->setBrush(saved);
        return;
    }
    // line() does not reset the phase, so the dashes run on from one side to the next, the closing
    // side included.
    for (unsigned i = 0; i + 1 < count; ++i)
        line(points[i], points[i + 1]);
    if (closed)
        line(points[count - 1], points[0]);
}

void Qt_Canvas::poly_line(Point const* points, unsigned count, Pen const& p, bool closed)
{
    with_pen(p, true, [&] { poly_line(points, count, closed); });
}

void Qt_Canvas::frame_rect(Rect const& r)
{
    if (!mPainter)
        return;
    mDashPhase = 0;
    if (mPen.style == Pen::solid) {
        QBrush const saved = mPainter->brush();
        // drawRects() would otherwise fill the inside with the current brush.
        mPainter->setBrush(Qt::NoBrush);
        QRect const q = to_qrect(r);
        mPainter->drawRects(&q, 1);
        mPainter->setBrush(saved);
        return;
    }
    Point const tl(r.left, r.top), tr(r.right, r.top), br(r.right, r.bottom), bl(r.left, r.bottom);
    line(tl, tr);
    line(tr, br);
    line(br, bl);
    line(bl, tl);
}

void Qt_Canvas::frame_rect(Rect const& r, Pen const& p)
{
    with_pen(p, true, [&] { frame_rect(r); });
}

void Qt_Canvas::fill_rect(Rect const& r)
{
    // Black is filled from mBrush, not from the painter's brush: brush() returns early for an
    // equal brush, so the painter may hold something else.
    if (mBrush.color == Color::black) {
        fill_rect(r, mBrush);
        return;
    }
    if (mPainter)
        mPainter->fillRect(to_qrect(r), mPainter->brush());
}

void Qt_Canvas::fill_rect(Rect const& r, Brush const& b)
{
    if (mPainter)
        mPainter->fillRect(to_qrect(r), qbrush(b));
}

void Qt_Canvas::frame_ellipse(Rect const& r)
{
    if (!mPainter)
        return;
    mDashPhase = 0;
    QBrush const saved = mPainter->brush();
    mPainter->setBrush(Qt::NoBrush);
    mPainter->drawEllipse(to_qrect(r));
    mPainter->setBrush(saved);
}

void Qt_Canvas::frame_ellipse(Rect const& r, Pen const& p)
{
    with_pen(p, true, [&] { frame_ellipse(r); });
}

void Qt_Canvas::fill_ellipse(Rect const& r)
{
    if (mBrush.color == Color::black) {
        fill_ellipse(r, mBrush);
        return;
    }
    if (!mPainter)
        return;
    QPen const saved = mPainter->pen();
    // A pen would add an outline and make the shape larger than its fill.
    mPainter->setPen(Qt::NoPen);
    mPainter->drawEllipse(to_qrect(r));
    mPainter->setPen(saved);
}

void Qt_Canvas::fill_ellipse(Rect const& r, Brush const& b)
{
    if (!mPainter)
        return;
    QPen const savedPen = mPainter->pen();
    QBrush const savedBrush = mPainter->brush();
    mPainter->setPen(Qt::NoPen);
    mPainter->setBrush(qbrush(b));
    mPainter->drawEllipse(to_qrect(r));
    mPainter->setBrush(savedBrush);
    mPainter->setPen(savedPen);
}

void Qt_Canvas::fill_polygon(Point const* points, unsigned count, bool winding)
{
    if (mBrush.color == Color::black) {
        fill_polygon(points, count, mBrush, winding);
        return;
    }
    if (!points || count < 2 || !mPainter)
        return;
    QPen const saved = mPainter->pen();
    mPainter->setPen(Qt::NoPen);
    // The points are passed without closing, as drawPolygon() joins the last to the first itself.
    mPainter->drawPolygon(qpolygon(points, count, mOrigin, false),
                          winding ? Qt::WindingFill : Qt::OddEvenFill);
    mPainter->setPen(saved);
}

void Qt_Canvas::fill_polygon(Point const* points, unsigned count, Brush const& b, bool winding)
{
    if (!points || count < 2 || !mPainter)
        return;
    QPen const savedPen = mPainter->pen();
    QBrush const savedBrush = mPainter->brush();
    mPainter->setPen(Qt::NoPen);
    mPainter->setBrush(qbrush(b));
    mPainter->drawPolygon(qpolygon(points, count, mOrigin, false),
                          winding ? Qt::WindingFill : Qt::OddEvenFill);
    mPainter->setBrush(savedBrush);
    mPainter->setPen(savedPen);
}

void Qt_Canvas::shadow(Rect const& r)
{
    if (!mPainter)
        return;
    QRect const q = to_qrect(r);
    // Anchors the hatch to the rectangle's corner, so the shadow looks the same wherever it is
    // drawn.
    QPoint const saved = mPainter->brushOrigin();
    mPainter->setBrushOrigin(q.topLeft());
    mPainter->fillRect(q, QBrush(QColor(128, 128, 128), Qt::BDiagPattern));
    mPainter->setBrushOrigin(saved);
}

// mDamaged is already in device pixels, so mOrigin is not added. eraseRect() fills with the
// painter's background brush, which background() sets.
void Qt_Canvas::erase()
{
    if (mPainter)
        mPainter->eraseRect(
            QRect(mDamaged.left, mDamaged.top, int(mDamaged.width()), int(mDamaged.height())));
}

void Qt_Canvas::erase(Color c)
{
    if (mPainter)
        mPainter->fillRect(
            QRect(mDamaged.left, mDamaged.top, int(mDamaged.width()), int(mDamaged.height())),
            QBrush(qcolor(c), Qt::SolidPattern));
}

void Qt_Canvas::text(char const* s, long length, Point p)
{
    if (!mPainter)
        return;
    QString const q = qstring(s, length);
    int const x = p.x + mOrigin.x, y = p.y + mOrigin.y;
    QPen const saved = mPainter->pen();
    mPainter->setPen(mTextPen);
    if (mTextAngle == 0) {
        mPainter->drawText(x, y, q);
    } else {
        // The text turns about p, the left end of its baseline: the painter moves there, rotates,
        // and draws at (0, 0). QPainter turns clockwise for positive degrees, so the minus sign
        // makes mTextAngle counterclockwise.
        QTransform const world = mPainter->worldTransform();
        mPainter->translate(x, y);
        mPainter->rotate(-double(mTextAngle));
        mPainter->drawText(0, 0, q);
        mPainter->setWorldTransform(world);
    }
    mPainter->setPen(saved);
}

// ---------------------------------------------------------------- damage and clipping

bool Qt_Canvas::damaged(Extension const& e) const
{
    // An Extension is placed without the translation, so that is taken out again. With translation
    // 100 and origin 70, an extension at 50 is tested at 50 - 100 + 70 = 20, while a Rect at 50 is
    // tested at 120.
    Rect r(e);
    r -= translation();
    r += mOrigin;
    return r.intersects(mDamaged);
}

bool Qt_Canvas::damaged(Rect const& r) const
{
    Rect d(r);
    d += mOrigin;
    return d.intersects(mDamaged);
}

bool Qt_Canvas::any_real_damage() const
{
    return mDamaged.width() >= 1 && mDamaged.height() >= 1;
}
bool Qt_Canvas::really_damaged(Extension const& e) const
{
    return damaged(e);
}
bool Qt_Canvas::really_damaged(Rect const& r) const
{
    return damaged(r);
}

void Qt_Canvas::set_damaged(Extension const& e)
{
    mDamaged = e;
}

void Qt_Canvas::to_pixels(Point p, int& x, int& y) const
{
    x = p.x + mOrigin.x;
    y = p.y + mOrigin.y;
}

// Inverse of to_pixels(): with mOrigin.x at 70, pixel 75 is local x 5.
Point Qt_Canvas::client_to_point(int x, int y) const
{
    return Point(long(x) - mOrigin.x, long(y) - mOrigin.y);
}

void Qt_Canvas::change_viewport(Extension const& e)
{
    mOrigin = translation() - e.top_left();
    mDamaged.bottom = sat32(e.height());
    mDamaged.right = sat32(e.width());
}

void Qt_Canvas::clip_rect(Rect const& r)
{
    // Kept in the caller's coordinates for clip_rect(Rect*), while the painter gets device pixels.
    // ReplaceClip drops the former clip instead of intersecting with it.
    mClip = r;
    if (!mPainter)
        return;
    int x1, y1, x2, y2;
    to_pixels(r.top_left(), x1, y1);
    to_pixels(r.bottom_right(), x2, y2);
    mPainter->setClipRect(QRect(x1, y1, x2 - x1, y2 - y1), Qt::ReplaceClip);
}

void Qt_Canvas::no_clip_rect()
{
    if (mPainter)
        mPainter->setClipping(false);
}

// Writes to out only while clipping is on, since mClip still holds the old rectangle after
// no_clip_rect().
bool Qt_Canvas::clip_rect(Rect* out)
{
    bool const on = mPainter && mPainter->hasClipping();
    if (on && out)
        *out = mClip;
    return on;
}

bool Qt_Canvas::short_coordinates() const
{
    return false;
}

void Qt_Canvas::antialias(bool on)
{
    if (mPainter)
        mPainter->setRenderHint(QPainter::Antialiasing, on);
}

bool Qt_Canvas::antialias() const
{
    return mPainter && mPainter->testRenderHint(QPainter::Antialiasing);
}

void Qt_Canvas::antialias_text(bool on)
{
    if (mPainter)
        mPainter->setRenderHint(QPainter::TextAntialiasing, on);
}

bool Qt_Canvas::antialias_text() const
{
    return mPainter && mPainter->testRenderHint(QPainter::TextAntialiasing);
}

// ---------------------------------------------------------------- pixmap canvas

Qt_Pixmap_Canvas::Qt_Pixmap_Canvas(Extension const& extension, QPixmap* pixmap, unsigned resolution)
    : Qt_Canvas(extension),
      mTarget(pixmap),
      mOwn(nullptr),
      mOwnResolution(resolution, resolution)
{
    // Without a pixmap from the caller, a 1 by 1 pixmap serves just to learn the logical dpi; one
    // of the extension's size replaces it below.
    if (!mTarget) {
        mOwn = new QPixmap(1, 1);
        mTarget = mOwn;
    }
    mOwnPainter.begin(mTarget);
    int const dpi = mTarget->logicalDpiY();
    mResolution = Extent(dpi, dpi);
    // A resolution of 0 takes over the pixmap's own; otherwise dpi() reports the requested value
    // while mResolution keeps the device's.
    if (resolution == 0)
        mOwnResolution = mResolution;
    if (mOwn) {
        // The painter must end before its device is deleted. The new sizes are held to at least 1,
        // because QPainter cannot begin on a null pixmap.
        mOwnPainter.end();
        delete mOwn;
        long const w = extension.width(), h = extension.height();
        mOwn = new QPixmap(int(w > 0 ? w : 1), int(h > 0 ? h : 1));
        mTarget = mOwn;
        mOwnPainter.begin(mOwn);
    }
    mPainter = &mOwnPainter;
    reset_origin(extension);
}

Qt_Pixmap_Canvas::Qt_Pixmap_Canvas(QPaintEvent* event, Extension const& extension, QPixmap* pixmap)
    : Qt_Canvas(extension),
      mTarget(pixmap),
      mOwn(nullptr)
{
    if (!mTarget) {
        mOwn = new QPixmap(1, 1);
        mTarget = mOwn;
    }
    mOwnPainter.begin(mTarget);
    mPainter = &mOwnPainter;
    init(extension);
    // Must follow init(), which reads the dpi from the painter's device.
    mOwnResolution = mResolution;
    if (event) {
        QRect const r = event->rect();
        // The damage is in pixels of the pixmap, so it starts at (0, 0) and takes only its size
        // from the event.
        set_damaged(Extension(0, 0, r.height(), r.width()));
        // The event's top-left pixel becomes pixel (0, 0) of the pixmap.
        Extension shifted(extension);
        shifted += Point(r.left(), r.top());
        reset_origin(shifted);
    }
}

Qt_Pixmap_Canvas::~Qt_Pixmap_Canvas()
{
    // Painting must end before the pixmap goes away. Only a pixmap made by the constructor is
    // deleted; for one passed in, mOwn is null and the caller keeps it.
    if (mOwnPainter.isActive())
        mOwnPainter.end();
    mPainter = nullptr;
    delete mOwn;
}

Extent Qt_Pixmap_Canvas::dpi() const
{
    return mOwnResolution;
}

}  // namespace Tark
