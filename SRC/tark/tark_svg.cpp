/*
 * Turns drawing calls into SVG elements written straight to the output stream. The header opens a
 * scaled group; inside it at most one further group carries the current translation and clip, and
 * changing either closes that group and opens a new one. Pen, brush, font and text settings are
 * only remembered, then written as attributes of each element that uses them. Hatch patterns are
 * defined on first use, just before the element that refers to them. The header must come before
 * any drawing and the footer after it, since they open and close the enclosing elements.
 */
#include "tark/tark_svg.h"

#include "mut/mut_unicode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <vector>

namespace Tark {

namespace {

struct Pattern {
    char const* name;
    char const* path;
};

// hatch() picks entries by position, so keep the order in step with it. Paths run from 0 to 110,
// the tile size in put_pattern(), so lines continue across neighbouring tiles.
Pattern const kPatterns[] = {
    {"HpH", "M 0 55 H 110"},
    {"HpV", "M 55 0 V 110"},
    {"HpD", "M 0 110 L 110 0"},
    {"HpBD", "M 110 110 L 0 0"},
    {"HpC", "M 0 55 H 110 M 55 0 V 110"},
    {"HpXC", "M 0 110 L 110 0 M 110 110 L 0 0"},
};

Pattern const& hatch(long style)
{
    // Brush::solid would also end in the default branch, so callers deal with solid brushes first.
    switch (style) {
    case Brush::vertical:
        return kPatterns[1];
    case Brush::diagonal:
        return kPatterns[2];
    case Brush::back_diagonal:
        return kPatterns[3];
    case Brush::cross:
        return kPatterns[4];
    case Brush::diagonal_cross:
        return kPatterns[5];
    default:
        return kPatterns[0];
    }
}

std::string colour(Color c)
{
    // Seven characters and the NUL: (255, 128, 0) gives "#ff8000".
    char buf[8];
    snprintf(buf, sizeof buf, "#%02x%02x%02x", c.red, c.green, c.blue);
    return buf;
}

void put_pattern(std::ostream& os, char const* id, char const* path, char const* stroke)
{
    os << " <pattern id=\"" << id
       << "\" patternUnits=\"userSpaceOnUse\" patternContentUnits=\"userSpaceOnUse\" \n"
       << "   x=\"0\" y=\"0\" width=\"110\" height=\"110\">\n"
       << "  <path ";
    // A null stroke leaves the attribute out, as for the uncoloured patterns in the header.
    if (stroke)
        os << "stroke=\"" << stroke << "\" ";
    os << "stroke-width=\"8\" d=\"" << path << "\"/>\n"
       << " </pattern> \n";
}

// The text up to its first NUL, or its length, without the bytes that form
// no character of the locale.
std::string valid_locale_text(char const* text, long length)
{
    // A negative length means the text is NUL-terminated; otherwise the length is an upper limit.
    size_t n = length < 0 ? strlen(text) : strnlen(text, size_t(length));
    std::string out;
    out.reserve(n);
    // Puts mblen back in its initial shift state, which matters for stateful encodings.
    mblen(nullptr, 0);
    size_t const maxChar = MB_CUR_MAX;
    for (char const* p = text; n > 0;) {
        // Never looks past the n bytes that remain, so a character cut off at the end counts as
        // invalid.
        int const k = mblen(p, n < maxChar ? n : maxChar);
        if (k <= 0) {
            // A failed call may leave the shift state undefined. Dropping one byte guarantees
            // progress and lets decoding resume at the next one.
            mblen(nullptr, 0);
            ++p;
            --n;
            continue;
        }
        out.append(p, size_t(k));
        p += k;
        n -= size_t(k);
    }
    return out;
}

// Escaped UTF-8 without the characters XML 1.0 does not allow in a
// document: C0 controls other than tab, line feed and carriage return,
// U+FFFE and U+FFFF. Any of them would make the whole file unreadable.
std::string xml_chars(std::string const& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char const b = static_cast<unsigned char>(utf8[i]);
        // Testing single bytes is enough, because the bytes of a multi-byte UTF-8 character are
        // all 0x80 or above.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; the mask 0xFE folds the last byte of both
        // to BE. Skipping two here and one in the loop drops all three bytes.
        if (b == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        out += char(b);
    }
    return out;
}

}  // namespace

SVG_Canvas::SVG_Canvas(std::ostream& out, Extension const& extension)
    : FileCanvas(out, extension, local8bit),
      mClipCounter(1),
      mCurrentClip(0)
{}

SVG_Canvas::~SVG_Canvas() {}

bool SVG_Canvas::aux_open() const
{
    // Whether a group is open is worked out from the state, not stored. Setters must ask before
    // changing the state to know what to close, and again afterwards to know what to open.
    return translation() != Point(0, 0) || mClipped;
}

// ---------------------------------------------------------------- document

void SVG_Canvas::put_header()
{
    std::ostream& os = out();
    // Sizes are in twentieths of a point: a width of 2000 becomes 100pt. The viewBox uses the same
    // division and the group scales by 0.05, so elements can be written in canvas units.
    os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<svg version=\"1.1\" baseProfile=\"tiny\" xmlns=\"http://www.w3.org/2000/svg\" width=\""
       << mExtension.width() / 20.0 << "pt\" height=\"" << mExtension.height() / 20.0
       << "pt\" viewBox=\"" << mExtension.left / 20.0 << ' ' << mExtension.top / 20.0 << ' '
       << mExtension.width() / 20.0 << ' ' << mExtension.height() / 20.0
       << "\" stroke-linecap=\"round\" stroke-linejoin=\"miter\">\n"
       << "<defs>\n";
    for (Pattern const& p : kPatterns)
        put_pattern(os, p.name, p.path, nullptr);
    os << "</defs>\n<g transform=\"scale(0.05)\">\n";
    // A translation or clip already in force needs its group now, because later calls close one
    // whenever aux_open() is true.
    if (aux_open())
        begin_aux_group();
}

void SVG_Canvas::put_footer()
{
    if (aux_open())
        out() << "</g>\n";
    out() << "</g>\n</svg>\n";
}

void SVG_Canvas::begin_aux_group()
{
    std::ostream& os = out();
    os << "<g";
    Point const t = translation();
    if (t != Point(0, 0))
        os << " transform=\"translate(" << t.x << ',' << t.y << ")\"";
    if (mClipped)
        os << " clip-path=\"url(#CR" << mCurrentClip << ")\"";
    os << ">\n";
}

void SVG_Canvas::translation(Point p)
{
    // This must come before the new translation is stored, as aux_open() has to describe the old
    // group.
    if (aux_open())
        out() << "</g>\n";
    Translator::translation(p);
    if (aux_open())
        begin_aux_group();
}

void SVG_Canvas::add_translation(Point d)
{
    // A zero step writes nothing; others go through translation(), which keeps the groups
    // balanced.
    if (d != Point(0, 0))
        translation(translation() + d);
}

void SVG_Canvas::clip_rect(Rect const& r)
{
    if (aux_open())
        out() << "</g>\n";
    // Each call defines a new id, CR1, CR2 and so on, because ids must be unique in the document
    // and earlier elements still refer to theirs.
    out() << "<clipPath id=\"CR" << mClipCounter << "\">\n"
          << "<rect x=\"" << r.left << "\" y=\"" << r.top << "\" width=\"" << r.width()
          << "\" height=\"" << r.height() << "\"/>\n"
          << "</clipPath>\n";
    // Clip state and id are set before the group is opened, since begin_aux_group() writes both;
    // the counter moves on only then.
    mClipped = true;
    mClip = r;
    mCurrentClip = mClipCounter;
    begin_aux_group();
    ++mClipCounter;
}

void SVG_Canvas::no_clip_rect()
{
    if (!mClipped)
        return;
    // A clip implies an open group, so it is closed without asking; a remaining translation gets a
    // fresh one.
    out() << "</g>\n";
    mClipped = false;
    if (translation() != Point(0, 0))
        begin_aux_group();
}

// ---------------------------------------------------------------- gauge

void SVG_Canvas::font(Font const& f, CharSet set, long angle)
{
    mCharSet = set;
    mTextAngle = angle;
    // The gauge gets angle 0 because text() does the rotation in SVG. It is given local8bit in
    // place of symbol, while mCharSet keeps symbol so that text() can tell.
    gauge()->font(f, set == symbol ? local8bit : set, 0);
}

// ---------------------------------------------------------------- pens and brushes

void SVG_Canvas::pen(Pen const& p, bool reset_dash)
{
    // Without a reset, the dash phase carries over to the new pen.
    if (reset_dash)
        mDashPhase = 0;
    mPen = p;
}

void SVG_Canvas::put_pen_attr(double offset)
{
    std::ostream& os = out();
    // A width of zero or less is written as 1, since SVG draws no stroke of width 0.
    os << " stroke=\"" << colour(mPen.color) << "\" stroke-width=\""
       << (mPen.width > 0 ? long(mPen.width) : 1L) << '"';
    if (mPen.style != Pen::solid) {
        // Both patterns repeat every 2 * D. If D were 100 and dot_len() 20, dashed would give
        // 100,100 and the other styles 20,180.
        double const D = dash_len();
        double const a = mPen.style == Pen::dashed ? D : dot_len();
        double const b = mPen.style == Pen::dashed ? D : 2 * D - dot_len();
        os << " stroke-dasharray=\"" << a << ',' << b << "\" stroke-dashoffset=\"" << offset << '"';
    }
}

std::string SVG_Canvas::hatch_pattern_id() const
{
    // The leading '#' is cut off, giving ids such as HpD_ff0000 that can follow the '#' in url().
    return std::string(hatch(mBrush.style).name) + "_" + colour(mBrush.color).substr(1);
}

void SVG_Canvas::ensure_hatch_pattern()
{
    if (mBrush.style == Brush::solid)
        return;
    Pattern const& p = hatch(mBrush.style);
    std::string const c = colour(mBrush.color);
    std::string const id = hatch_pattern_id();
    // insert() reports true only the first time, so each pairing of style and colour is defined
    // once.
    if (mColouredPatterns.insert(id).second) {
        out() << "<defs>\n";
        put_pattern(out(), id.c_str(), p.path, c.c_str());
        out() << "</defs>\n";
    }
}

void SVG_Canvas::put_brush_attr()
{
    if (mBrush.style == Brush::solid) {
        out() << " stroke=\"none\" fill=\"" << colour(mBrush.color) << '"';
        return;
    }
    out() << " stroke=\"none\" fill=\"url(#" << hatch_pattern_id() << ")\"";
}

// ---------------------------------------------------------------- drawing

void SVG_Canvas::line(Point a, Point b)
{
    bool const dashed = mPen.style != Pen::solid;
    out() << "<line";
    put_pen_attr(dashed ? mDashPhase : 0);
    out() << " x1=\"" << a.x << "\" y1=\"" << a.y << "\" x2=\"" << b.x << "\" y2=\"" << b.y
          << "\"/>\n";
    if (dashed) {
        double const dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        mDashPhase = std::fmod(std::sqrt(dx * dx + dy * dy), 2 * dash_len());
    }
}

void SVG_Canvas::put_points(Point const* points, unsigned count)
{
    out() << " points=\"";
    for (unsigned i = 0; i < count; ++i)
        out() << points[i].x << ',' << points[i].y << ' ';
    out() << '"';
}

void SVG_Canvas::poly_line(Point const* points, unsigned count, bool closed)
{
    // Fewer than two points make no line, so nothing is written and the dash phase stays as it
    // was.
    if (!points || count < 2)
        return;
    mDashPhase = 0;
    out() << (closed ? "<polygon" : "<polyline") << " fill=\"none\"";
    put_pen_attr(0);
    put_points(points, count);
    out() << "/>\n";
}

void SVG_Canvas::frame_rect(Rect const& r)
{
    mDashPhase = 0;
    out() << "<rect fill=\"none\"";
    put_pen_attr(0);
    out() << " x=\"" << r.left << "\" y=\"" << r.top << "\" width=\"" << r.width() << "\" height=\""
          << r.height() << "\"/>\n";
}

void SVG_Canvas::fill_rect(Rect const& r)
{
    ensure_hatch_pattern();  // the definition goes before the element
    out() << "<rect";
    put_brush_attr();
    out() << " x=\"" << r.left << "\" y=\"" << r.top << "\" width=\"" << r.width() << "\" height=\""
          << r.height() << "\"/>\n";
}

// A circle or ellipse element; fill is "none" for an outline drawn with the
// pen, else null for one filled with the brush.
void SVG_Canvas::put_ellipse(char const* fill, Rect const& r)
{
    Ellipse const e(r);
    // With equal width and height both radii match, so rx alone serves as the radius.
    bool const circle = r.width() == r.height();
    out() << (circle ? "<circle" : "<ellipse");
    if (fill) {
        out() << " fill=\"" << fill << '"';
        put_pen_attr(0);
    } else {
        put_brush_attr();
    }
    out() << " cx=\"" << double(e.cx) << "\" cy=\"" << double(e.cy) << '"';
    if (circle)
        out() << " r=\"" << double(e.rx) << "\"/>\n";
    else
        out() << " rx=\"" << double(e.rx) << "\" ry=\"" << double(e.ry) << "\"/>\n";
}

void SVG_Canvas::frame_ellipse(Rect const& r)
{
    mDashPhase = 0;
    Pen const saved = mPen;
    // put_ellipse() reads mPen, so the style is switched to solid for the call. Outlines of
    // ellipses are thus never dashed; the saved pen comes back afterwards with the dash phase at
    // zero.
    mPen.style = Pen::solid;
    put_ellipse("none", r);
    pen(saved, true);
}

void SVG_Canvas::fill_ellipse(Rect const& r)
{
    ensure_hatch_pattern();
    put_ellipse(nullptr, r);
}

void SVG_Canvas::fill_polygon(Point const* points, unsigned count, bool winding)
{
    if (!points || count <= 2)
        return;
    ensure_hatch_pattern();
    out() << "<polygon";
    put_brush_attr();
    // In a five-pointed star drawn in one stroke, nonzero fills the centre and evenodd leaves it
    // open.
    out() << " fill-rule=\"" << (winding ? "nonzero" : "evenodd") << '"';
    put_points(points, count);
    out() << "/>\n";
}

void SVG_Canvas::text(char const* s, long length, Point p)
{
    // Text in the symbol character set is left out of the output altogether.
    if (mCharSet == symbol || !s)
        return;
    // The element is composed first, so that it is written whole or not at all.
    std::ostringstream el;
    Point at = p;
    // SVG turns clockwise for positive angles, so the sign is reversed: 90 becomes rotate(-90),
    // which reads upwards. The group moves the origin to p, hence the text starts at 0,0 inside
    // it.
    if (mTextAngle != 0) {
        el << "<g transform=\"translate(" << p.x << ',' << p.y << ") rotate(" << -mTextAngle
           << ")\">\n";
        at = Point(0, 0);
    }
    FontSpec const* spec = gauge()->font().spec();
    el << "<text x=\"" << at.x << "\" y=\"" << at.y << "\" font-family=\"";
    // Without a description the element is still written, with an empty family and size 0.
    if (spec) {
        std::ostringstream family;
        Mut::putLocCData(family, valid_locale_text(spec->name(), -1).c_str());
        el << xml_chars(family.str());
    }
    el << "\" font-size=\"" << (spec ? spec->size() : 0L) << '"';
    if (spec && spec->bold())
        el << " font-weight=\"bold\"";
    if (spec && spec->italic())
        el << " font-style=\"italic\"";
    el << " stroke=\"none\" fill=\"" << colour(mTextColor) << "\">";
    std::ostringstream body;
    if (mCharSet == local8bit) {
        Mut::putLocCData(body, valid_locale_text(s, length).c_str());
    } else {
        // Windows-1252, as the screen shows it: 0x80 to 0x9F are no
        // Latin-1 characters but dashes, quotes, daggers and the like.
        size_t const n = length < 0 ? strlen(s) : strnlen(s, size_t(length));
        std::vector<unsigned short> units;
        units.reserve(n + 1);
        // Codes that convert to 0 are dropped, because a zero inside the array would end the text
        // early.
        for (size_t i = 0; i < n; ++i)
            if (unsigned short const u = cp1252_to_unicode(static_cast<unsigned char>(s[i])))
                units.push_back(u);
        units.push_back(0);
        Mut::putCData(body, units.data());
    }
    // Filtering comes after escaping and conversion, so it sees the UTF-8 that will be written.
    el << xml_chars(body.str());
    el << "</text>\n";
    if (mTextAngle != 0)
        el << "</g>\n";
    out() << el.str();
}

}  // namespace Tark
