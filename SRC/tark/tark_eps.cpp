/*
 * Turns canvas drawing calls into the text of an Encapsulated PostScript page. The header writes
 * the bounding box, a prolog of hatch patterns, re-encoded fonts and short procedures, and then a
 * scale that makes y grow downwards; the drawing functions emit operands followed by those short
 * names, so the header must come before them and the footer last. The current colour, pen and
 * gauge font double as a record of what the file has already set, and settings are written when
 * they differ from it. gsave() and grestore() must therefore keep the members and the PostScript
 * graphics state in step.
 */
#include "tark/tark_eps.h"

#include "mut/mut_unicode.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace Tark {

namespace {

// The path holds up to four PostScript lines inside a cell from -2.75 to 2.75; null entries are
// skipped when the prolog is written, so one-stroke hatches leave the last two null.
struct Pattern {
    char const* name;
    char const* path[4];
};

// The hatch patterns in prolog order.
Pattern const kPatterns[] = {
    {"HpV", {"0 -2.75 moveto", "0 2.75 lineto", nullptr, nullptr}},
    {"HpH", {"-2.75 0 moveto", "2.75 0 lineto", nullptr, nullptr}},
    {"HpD", {"-2.75 -2.75 moveto", "2.75 2.75 lineto", nullptr, nullptr}},
    {"HpBD", {"-2.75 2.75 moveto", "2.75 -2.75 lineto", nullptr, nullptr}},
    {"HpC", {"0 -2.75 moveto", "0 2.75 lineto", "-2.75 0 moveto", "2.75 0 lineto"}},
    {"HpXC", {"-2.75 -2.75 moveto", "2.75 2.75 lineto", "-2.75 2.75 moveto", "2.75 -2.75 lineto"}},
};

// Pairs a standard PostScript font with the short name its re-encoded copy gets. ps_font_name()
// returns these short names from its own table, so a change in one table must be made in the
// other.
char const* const kFonts[12][2] = {
    {"Times-Roman", "Ti"},     {"Times-Italic", "TiI"},
    {"Times-Bold", "TiB"},     {"Times-BoldItalic", "TiBI"},
    {"Helvetica", "He"},       {"Helvetica-Oblique", "HeI"},
    {"Helvetica-Bold", "HeB"}, {"Helvetica-BoldOblique", "HeBI"},
    {"Courier", "Co"},         {"Courier-Oblique", "CoI"},
    {"Courier-Bold", "CoB"},   {"Courier-BoldOblique", "CoBI"},
};

// Works on a copy because ISOLatin1Encoding is shared by other fonts. The 32 names replace codes
// 128 to 159, the same range that put_string() searches for characters above 0xFF.
char const* const kEncoding =
    "/KxEncoding ISOLatin1Encoding 256 array copy def\n"
    "KxEncoding 128 [\n"
    "  /Euro /.notdef /quotesinglbase /florin /quotedblbase /ellipsis /dagger /daggerdbl\n"
    "  /circumflex /perthousand /Scaron /guilsinglleft /OE /.notdef /Zcaron /.notdef\n"
    "  /.notdef /quoteleft /quoteright /quotedblleft /quotedblright /bullet /endash /emdash\n"
    "  /tilde /trademark /scaron /guilsinglright /oe /.notdef /zcaron /Ydieresis\n"
    "] putinterval\n"
    // The screen draws ASCII '-' with the font's hyphen; Latin-1 has the
    // wider minus sign there, which made every negative label wider.
    "KxEncoding 45 /hyphen put\n";

// Operands are popped in reverse: for "cx cy xr yr es" the radii go first and translate takes the
// centre. With radii 200 and 100, es scales x by 2, draws a circle of radius 100, then scales x by
// 0.5 so that the stroke keeps an even width. ep pops its four numbers and leaves colour and
// pattern for P. F negates the vertical font size because the page's y axis is flipped; without
// that the letters would stand upside down.
char const* const kProcedures =
    "/l {lineto} bind def\n"
    "/m {moveto} bind def\n"
    "/d {setdash} bind def\n"
    "/f {fill} bind def\n"
    "/f* {eofill} bind def\n"
    "/h {closepath} bind def\n"
    "/q {gsave} bind def\n"
    "/Q {grestore} bind def\n"
    "/rg {setrgbcolor} bind def\n"
    "/s {closepath stroke} bind def\n"
    "/S {stroke} bind def\n"
    "/sc {setcolor} bind def\n"
    "/Tj {show} bind def\n"
    "/w {setlinewidth} bind def\n"
    "/a {arc} bind def\n"
    "/n {newpath} bind def\n"
    "/t {translate} bind def\n"
    "/r {rotate} bind def\n"
    "/rf {rectfill} bind def\n"
    "/rc {rectclip} bind def\n"
    "/rs {rectstroke} bind def\n"
    "/D {[] 0 setdash} bind def\n"
    "/c {0 360 arc} bind def\n"
    "/P {\n"
    "  [/Pattern /DeviceRGB] setcolorspace\n"
    "  setcolor\n"
    "} bind def\n"
    "/size 0 def\n"
    "/F {\n"
    "  /size exch def\n"
    "  findfont [size 0 0 size neg 0 0] makefont setfont\n"
    "} bind def\n"
    "/xr 0 def\n"
    "/yr 0 def\n"
    "/es {\n"
    "  /yr exch def\n"
    "  /xr exch def\n"
    "  gsave\n"
    "  translate\n"
    "  xr yr div 1 scale\n"
    "  newpath\n"
    "  0 0 yr 0 360 arc\n"
    "  yr xr div 1 scale\n"
    "  stroke\n"
    "  grestore\n"
    "} bind def\n"
    "/ef {\n"
    "  /yr exch def\n"
    "  /xr exch def\n"
    "  gsave\n"
    "  translate\n"
    "  xr yr div 1 scale\n"
    "  newpath\n"
    "  0 0 yr 0 360 arc\n"
    "  fill\n"
    "  grestore\n"
    "} bind def\n"
    "/x 0 def\n"
    "/y 0 def\n"
    "/ep {\n"
    "  /yr exch def\n"
    "  /xr exch def\n"
    "  /y exch def\n"
    "  /x exch def\n"
    "  gsave\n"
    "  P\n"
    "  x y translate\n"
    "  xr yr div 1 scale\n"
    "  newpath\n"
    "  0 0 yr 0 360 arc\n"
    "  fill\n"
    "  grestore\n"
    "} bind def\n"
    "/ang 0 def\n"
    "/Tr {\n"
    "  /ang exch def\n"
    "  gsave\n"
    "  translate\n"
    "  ang rotate\n"
    "  0 0 moveto\n"
    "  show\n"
    "  grestore\n"
    "} bind def\n";

// Styles not listed, horizontal among them, get the horizontal hatch. Solid would too, so the fill
// functions test for it before they ask for a pattern.
char const* hatch_name(long style)
{
    switch (style) {
    case Brush::vertical:
        return "HpV";
    case Brush::diagonal:
        return "HpD";
    case Brush::back_diagonal:
        return "HpBD";
    case Brush::cross:
        return "HpC";
    case Brush::diagonal_cross:
        return "HpXC";
    default:
        return "HpH";
    }
}

// Two null specs count as equal through the pointer comparison; a single null does not, and is
// never dereferenced.
bool same_spec(FontSpec const* a, FontSpec const* b)
{
    return a == b || (a && b && a->equal(b));
}

// Writes three digits even for small values, so that a digit following in the text is not read as
// part of the escape. 0x96 becomes \226. Values must not exceed 0xFF.
void put_octal(std::ostream& os, unsigned v)
{
    char buf[5] = {'\\', char('0' + ((v >> 6) & 7)), char('0' + ((v >> 3) & 7)),
                   char('0' + (v & 7)), 0};
    os << buf;
}

// Parentheses delimit a PostScript string and the backslash starts an escape, so these three need
// a backslash in front.
void put_plain(std::ostream& os, unsigned v)
{
    if (v == '(' || v == ')' || v == '\\')
        os << '\\';
    os << char(v);
}

}  // namespace

// Black is the colour a PostScript page starts with, so drawing in black first needs no rg line.
EPS_Canvas::EPS_Canvas(std::ostream& out, Extension const& extension)
    : FileCanvas(out, extension, windows1252),
      mPSColor(Color::black)
{}

// Frees the records of gsave() calls that no grestore() matched, such as that of a clip still open
// at the footer.
EPS_Canvas::~EPS_Canvas()
{
    for (EPS_CanvasState* s : mStates)
        delete s;
}

// ---------------------------------------------------------------- file layout

void EPS_Canvas::put_header()
{
    std::ostream& os = out();
    // Converts canvas units, twenty to a point, to whole points; non-negative values round to
    // nearest, so 1450 gives 72.5 and then 73.
    auto bb = [](long v) { return long(float(v) / 20.0f + 0.5f); };
    os << "%!PS-Adobe-2.0 EPSF-2.0\n"
       << "%%BoundingBox: " << bb(mExtension.left) << ' ' << bb(mExtension.top) << ' '
       << bb(mExtension.right) << ' ' << bb(mExtension.bottom) << "\n"
       << "%%EndComments\n"
       << "%%BeginProlog\n";
    put_prolog();
    // The flip comes first, so the translation is measured in flipped canvas units. With a height
    // of 2000, y = 0 lands 100 points up, at the top, and y = 2000 lands at 0. The line width is
    // at least 1, as in pen().
    os << "%%EndProlog\n"
       << "%%Page: 1 1\n"
       << "0.05 -0.05 scale\n"
       << "0 " << -mExtension.height() << " translate\n"
       << "1 setlinecap\n"
       << (mPen.width > 0 ? long(mPen.width) : 1L) << " setlinewidth\n";
    // The measuring canvas's font, selected as font() selects it.
    Font matched;
    PSFont const ps = match_font(gauge()->font(), matched);
    if (ps != no_font && matched.spec())
        gauge()->font(matched, local8bit, 0);
    // Written directly: font() would find the gauge already holding this font and write nothing,
    // leaving the page without a selected font.
    put_font_line(ps, matched);
}

// An open clip has a q in the file, and the extra Q balances it before the page ends.
void EPS_Canvas::put_footer()
{
    if (mClipped)
        out() << "Q\n";
    out() << "showpage\n%%EOF\n";
}

// The order matters: each font dictionary refers to KxEncoding, so the encoding comes before the
// fonts. The patterns use full operator names and so do not depend on the procedures, which are
// written last.
void EPS_Canvas::put_prolog()
{
    std::ostream& os = out();
    for (Pattern const& p : kPatterns) {
        // PaintType 2 means the pattern carries no colour of its own; P supplies one along with
        // the pattern name. The steps equal the cell size, so strokes join from cell to cell.
        os << "<<\n/PatternType 1\n/PaintType 2\n/TilingType 3\n/BBox [-2.75 -2.75 2.75 2.75]\n"
              "/XStep 5.5\n/YStep 5.5\n/PaintProc\n{ pop\n  [] 0 setdash\n  0.4 setlinewidth\n";
        for (char const* line : p.path)
            if (line)
                os << "  " << line << "\n";
        // makepattern fixes the pattern to the coordinate system in force at this point. The
        // prolog runs before the header's 0.05 scale, so a cell measures 5.5 points; made after
        // it, the cell would shrink to 0.275 points.
        os << "  stroke\n} bind\n>> matrix makepattern\n/" << p.name << " exch def\n";
    }
    // Latin-1 with the characters Windows-1252 puts at 0x80 to 0x9F: text
    // of that character set uses them (dashes, quotes, daggers).
    os << kEncoding;
    // Copies each font dictionary entry by entry except FID, which definefont creates anew, and
    // then replaces the encoding in the copy.
    for (auto const& f : kFonts)
        os << "/" << f[0]
           << " findfont\ndup length dict begin\n{ 1 index /FID ne\n  {def}\n  {pop pop}\n"
           << "  ifelse\n} forall\n/Encoding KxEncoding def\ncurrentdict\nend\n/" << f[1]
           << " exch definefont pop\n";
    os << kProcedures;
}

char const* EPS_Canvas::ps_font_name(PSFont ps, Font const& font)
{
    static char const* const names[3][4] = {
        {"Ti", "TiI", "TiB", "TiBI"}, {"He", "HeI", "HeB", "HeBI"}, {"Co", "CoI", "CoB", "CoBI"}};
    int const family = ps == sans_serif ? 1 : ps == monospace ? 2 : 0;
    FontSpec const* spec = font.spec();
    // Bold counts 2 and italic 1, which gives the column: bold italic is 3, so a sans_serif font
    // becomes HeBI. A font without a spec gets the regular face.
    int const style = (spec && spec->bold() ? 2 : 0) + (spec && spec->italic() ? 1 : 0);
    return names[family][style];
}

void EPS_Canvas::put_font_line(PSFont ps, Font const& matched)
{
    if (ps == no_font || !matched.spec())
        return;
    out() << '/' << ps_font_name(ps, matched) << ' ' << matched.spec()->size() << " F\n";
}

// ---------------------------------------------------------------- state

void EPS_Canvas::set_color(Color c)
{
    // The test is valid only while mPSColor equals the colour in the file. Code that changes the
    // PostScript colour in another way must do so between gsave() and grestore(), or inside a
    // procedure that saves the state itself.
    if (c == mPSColor)
        return;
    mPSColor = c;
    out() << c.red / 255.0 << ' ' << c.green / 255.0 << ' ' << c.blue / 255.0 << " rg\n";
}

// The translation is not part of the record, although Q undoes it in the file; no_clip_rect()
// makes up for that itself.
void EPS_Canvas::gsave()
{
    std::unique_ptr<EPS_CanvasState> s(new EPS_CanvasState);
    s->ps_color = mPSColor;
    s->pen = mPen;
    s->brush = mBrush;
    s->font = font();
    s->background = mBackground;
    s->text_color = mTextColor;
    s->text_angle = mTextAngle;
    s->char_set = mCharSet;
    // The pointer keeps ownership until the vector has stored the record, so a failing push_back()
    // does not leak it.
    mStates.push_back(s.get());
    s.release();
    out() << "q\n";
}

void EPS_Canvas::grestore()
{
    out() << "Q\n";
    if (mStates.empty())
        return;
    EPS_CanvasState* s = mStates.back();
    mStates.pop_back();
    // Q has already restored the file. Going through the setters brings the members back as well;
    // a value changed since gsave() may be written again, which repeats what Q restored, and pen()
    // resets the dash phase.
    background(s->background);
    text_color(s->text_color);
    font(s->font, s->char_set, s->text_angle);
    brush(s->brush);
    pen(s->pen, true);
    set_color(s->ps_color);
    delete s;
}

void EPS_Canvas::translation(Point p)
{
    // The t operator adds to the current origin, so only the difference is written: from (100, 50)
    // to (300, 50) gives "200 0 t". It must be taken before the base class stores the new value.
    Point const d = p - translation();
    if (d == Point(0, 0))
        return;
    out() << d.x << ' ' << d.y << " t\n";
    Translator::translation(p);
}

void EPS_Canvas::add_translation(Point d)
{
    if (d == Point(0, 0))
        return;
    out() << d.x << ' ' << d.y << " t\n";
    Translator::add_translation(d);
}

// ---------------------------------------------------------------- gauge

void EPS_Canvas::font(Font const& f, CharSet set, long angle)
{
    // Character set and angle are stored before the early returns because text() reads them even
    // when the font itself does not change.
    mCharSet = set;
    mTextAngle = angle;
    Font matched;
    PSFont const ps = match_font(f, matched);
    if (ps == no_font || !matched.spec())
        return;
    Gauge* g = gauge();
    // The gauge's font serves as the record of the last font written. Measuring with the matched
    // font also keeps measured widths in line with the font named in the file.
    if (same_spec(g->font().spec(), matched.spec()))
        return;
    g->font(matched, local8bit, 0);
    put_font_line(ps, matched);
}

// ---------------------------------------------------------------- pens and brushes

void EPS_Canvas::pen(Pen const& p, bool reset_dash)
{
    // Width and style are compared with the old pen, so mPen is assigned last. A colour change
    // writes nothing here; the drawing functions set it when they need it.
    if (reset_dash)
        mDashPhase = 0;
    if (p.width != mPen.width)
        out() << (p.width > 0 ? long(p.width) : 1L) << " w\n";
    if (p.style != mPen.style) {
        double const D = Canvas::dash_length(p.width, 1440);
        if (p.style == Pen::solid)
            out() << "D\n";
        else if (p.style == Pen::dashed)
            out() << '[' << D << "] 0 d\n";
        else
            out() << '[' << dot_length(p.width) << ' ' << 2 * D - dot_length(p.width) << "] 0 d\n";
    }
    mPen = p;
}

// With select false the three colour parts and the pattern name stay on the operand stack for ep,
// which calls P after its own gsave.
void EPS_Canvas::set_brush_pattern(bool select)
{
    Color const c = mBrush.color;
    out() << c.red / 255.0 << ' ' << c.green / 255.0 << ' ' << c.blue / 255.0 << ' '
          << hatch_name(mBrush.style);
    if (select)
        out() << " P\n";
}

// ---------------------------------------------------------------- drawing

void EPS_Canvas::line(Point a, Point b)
{
    // setdash takes array and phase together, so a line that is not solid writes both again.
    if (mPen.style != Pen::solid) {
        double const D = dash_len();
        double const P = 2 * D;
        if (mPen.style == Pen::dashed)
            out() << '[' << D << "] " << mDashPhase << " d\n";
        else
            out() << '[' << dot_len() << ' ' << P - dot_len() << "] " << mDashPhase << " d\n";
        double const dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        mDashPhase = std::fmod(std::sqrt(dx * dx + dy * dy), P);
    }
    set_color(mPen.color);
    out() << a.x << ' ' << a.y << " m " << b.x << ' ' << b.y << " l S\n";
}

// Reads points[0] without a check; callers must pass at least one point.
void EPS_Canvas::put_points(Point const* points, unsigned count)
{
    out() << points[0].x << ' ' << points[0].y << " m\n";
    for (unsigned i = 1; i < count; ++i)
        out() << points[i].x << ' ' << points[i].y << " l\n";
}

void EPS_Canvas::poly_line(Point const* points, unsigned count, bool closed)
{
    if (!points || count < 2)
        return;
    mDashPhase = 0;
    set_color(mPen.color);
    put_points(points, count);
    // The s procedure closes the path before stroking, so a closed figure need not repeat its
    // first point.
    out() << (closed ? "s\n" : "S\n");
}

void EPS_Canvas::frame_rect(Rect const& r)
{
    mDashPhase = 0;
    set_color(mPen.color);
    out() << r.left << ' ' << r.top << ' ' << r.width() << ' ' << r.height() << " rs\n";
}

void EPS_Canvas::fill_rect(Rect const& r)
{
    bool const hatched = mBrush.style != Brush::solid;
    if (hatched) {
        // P switches to the pattern colour space without updating mPSColor. The save and restore
        // around the fill bring the old colour back; otherwise set_color() could skip an rg line
        // that is needed.
        gsave();
        set_brush_pattern(true);
    } else {
        set_color(mBrush.color);
    }
    out() << r.left << ' ' << r.top << ' ' << r.width() << ' ' << r.height() << " rf\n";
    if (hatched)
        grestore();
}

void EPS_Canvas::frame_ellipse(Rect const& r)
{
    mDashPhase = 0;
    Pen const saved = mPen;
    // The outline is drawn solid whatever the pen style; the saved pen, dashes included, is put
    // back at the end.
    if (mPen.style != Pen::solid)
        pen(Pen(mPen.width, mPen.color, Pen::solid), true);
    set_color(mPen.color);
    Ellipse const e(r);
    // The circle test comes first, so an empty 0 by 0 rectangle ends here with radius 0 and never
    // reaches es. The n clears the current point that text may have left, from which arc would
    // otherwise draw a connecting line.
    if (r.width() == r.height())
        out() << "n " << double(e.cx) << ' ' << double(e.cy) << ' ' << double(e.rx) << " c S\n";
    else if (r.width() == 0 || r.height() == 0)
        // es divides by both radii; a flat ellipse is the line between its ends.
        out() << double(e.cx - e.rx) << ' ' << double(e.cy - e.ry) << " m " << double(e.cx + e.rx)
              << ' ' << double(e.cy + e.ry) << " l S\n";
    else
        out() << double(e.cx) << ' ' << double(e.cy) << ' ' << double(e.rx) << ' ' << double(e.ry)
              << " es\n";
    pen(saved, true);
}

void EPS_Canvas::fill_ellipse(Rect const& r)
{
    if (r.width() != r.height() && (r.width() == 0 || r.height() == 0))
        return;  // no area to fill, and ef and ep would divide by the zero radius
    Ellipse const e(r);
    bool const hatched = mBrush.style != Brush::solid;
    if (r.width() == r.height()) {
        if (hatched) {
            gsave();
            set_brush_pattern(true);
        } else {
            set_color(mBrush.color);
        }
        out() << "n " << double(e.cx) << ' ' << double(e.cy) << ' ' << double(e.rx) << " c f\n";
        if (hatched)
            grestore();
    } else if (hatched) {
        // No gsave() here, because ep saves and restores the graphics state within the file.
        set_brush_pattern(false);
        out() << ' ' << double(e.cx) << ' ' << double(e.cy) << ' ' << double(e.rx) << ' '
              << double(e.ry) << " ep\n";
    } else {
        set_color(mBrush.color);
        out() << double(e.cx) << ' ' << double(e.cy) << ' ' << double(e.rx) << ' ' << double(e.ry)
              << " ef\n";
    }
}

void EPS_Canvas::fill_polygon(Point const* points, unsigned count, bool winding)
{
    if (!points || count <= 2)
        return;
    bool const hatched = mBrush.style != Brush::solid;
    if (hatched) {
        gsave();
        set_brush_pattern(true);
    } else {
        set_color(mBrush.color);
    }
    put_points(points, count);
    // f fills by the non-zero winding rule and f* by the even-odd rule: the middle of a
    // five-pointed star drawn in one stroke is filled by the first and left empty by the second.
    out() << (winding ? "h f\n" : "h f*\n");
    if (hatched)
        grestore();
}

void EPS_Canvas::put_string(char const* text, long length)
{
    std::ostream& os = out();
    os << '(';
    if (mCharSet == local8bit) {
        // Above 0xFF only the Windows-1252 signs of the fonts' encoding have
        // a code; the rest, and what the locale cannot decode, is left out.
        long const n = Mut::locToUtf16Length(text, length);
        // The extra unit keeps the buffer non-empty, and its pointer usable, for text of length 0.
        std::vector<unsigned short> units(size_t(n) + 1);
        long const got = Mut::locToUtf16(text, length, units.data(), unsigned(units.size()));
        for (long i = 0; i < got; ++i) {
            unsigned const u = units[size_t(i)];
            if (u >= 0x20 && u <= 0x7E) {
                put_plain(os, u);
            } else if (u <= 0xFF) {
                // From 0xA0 up the character value is also its code in the font, so U+00E9 is
                // written as \351.
                if (u != 0 && (u < 0x80 || u > 0x9F))  // C1 controls would show as those signs
                    put_octal(os, u);
            } else {
                for (unsigned b = 0x80; b <= 0x9F; ++b)
                    if (cp1252_to_unicode(static_cast<unsigned char>(b)) == u) {
                        put_octal(os, b);
                        break;
                    }
            }
        }
    } else {
        for (long i = 0; i < length; ++i) {
            // The cast matters where char is signed: a byte such as 0xE9 would otherwise become a
            // huge unsigned value and not its code.
            unsigned const b = static_cast<unsigned char>(text[i]);
            if (b < 0x20 || b >= 0x7F)
                put_octal(os, b);
            else
                put_plain(os, b);
        }
    }
    os << ')';
}

void EPS_Canvas::text(char const* s, long length, Point p)
{
    if (mCharSet == symbol || !s)
        return;
    // A font scaled to size 0 has no inverse: show fails and ends the page.
    if (FontSpec const* spec = gauge()->font().spec())
        if (spec->size() == 0)
            return;
    // A negative length means that the text ends at its null character.
    if (length < 0)
        length = long(strlen(s));
    set_color(mTextColor);
    if (mTextAngle == 0) {
        out() << p.x << ' ' << p.y << " m\n";
        put_string(s, length);
        out() << " Tj\n";
    } else {
        put_string(s, length);
        // With y pointing down, a positive PostScript rotation turns clockwise on the page. The
        // negated angle makes positive values turn anticlockwise, so 90 runs up the page.
        out() << '\n' << p.x << ' ' << p.y << ' ' << -mTextAngle << " Tr\n";
    }
}

// ---------------------------------------------------------------- clipping

void EPS_Canvas::clip_rect(Rect const& r)
{
    // PostScript can only narrow a clip, so the old one is removed by restoring the state from
    // before it was set, and the new rectangle is then applied to the unclipped page.
    no_clip_rect();
    mClipped = true;
    mClip = r;
    mClipTranslation = translation();
    gsave();
    out() << r.left << ' ' << r.top << ' ' << r.width() << ' ' << r.height() << " rc n\n";
}

void EPS_Canvas::no_clip_rect()
{
    if (!mClipped)
        return;
    // This also returns pen, brush, font and colours to those in force when the clip was set. Any
    // gsave() made under the clip must be closed first, or its record would be popped instead.
    grestore();
    mClipped = false;
    // The Q also undid translations made under the clip: make the file agree.
    Point const d = translation() - mClipTranslation;
    // Clipped at (0, 0) and since moved to (300, 0), the file gets "300 0 t". The Translator
    // already holds the new origin, so it is not told again.
    if (d != Point(0, 0))
        out() << d.x << ' ' << d.y << " t\n";
}

}  // namespace Tark
