/*
 * Keeps the formula attributes on top of the text style and turns them into the fonts and sizes of
 * one pass. MathStyle answers ids 101 to 107 itself and hands other ids to its base classes.
 * MathInfo reads the style once, on construction, so a later change to the style does not reach
 * its fonts, level or percentages. Font sizes are worked out on each call from the current
 * scriptlevel, with a small table for levels 1 to 5 and chain() beyond them. MathNodeContext puts
 * such a font on the gauge before it reads a metric.
 */
#include "glyph/math_style.h"

#include "tark/tark_canvas.h"

#include <climits>
#include <cstring>

namespace Tark {

namespace {
// Entry i belongs to id 101 + i, so the order must match MathStyle::Attribute. A new name also
// needs the bounds in id() and attribute_name() moved.
char const* const kNames[] = {"scriptlevel",        "displaystyle",     "scriptsizemultiplier",
                              "scriptminsize",      "transparent-bgnd", "background",
                              "slanted-identifiers"};

// Script percentages and sizes stop growing here, so that a large
// multiplier over many script levels cannot overflow.
constexpr long kMaxScaled = 1000000000L;

// a * b / 100, held within ±kMaxScaled.
long scaled(long a, long b)
{
    // The product is formed in 128 bits, so it cannot overflow before the division and the clamp.
    // Division truncates toward zero: 71 * 71 / 100 gives 50.
    __int128 const v = static_cast<__int128>(a) * b / 100;
    return v > kMaxScaled ? kMaxScaled : v < -kMaxScaled ? -kMaxScaled : long(v);
}

// p scaled by f for each of n further levels; a percentage that no longer
// changes ends the walk, so a huge level costs no time.
long chain(long p, long f, long n)
{
    // With n of 0 or less p comes back unchanged. From p = f = 71, two rounds give 50 and then 35;
    // at 100 the first round already finds no change and stops.
    for (long i = 0; i < n; ++i) {
        long const next = scaled(p, f);
        if (next == p)
            break;
        p = next;
    }
    return p;
}
}  // namespace

MathStyle::MathStyle()
{
    // Starts from the font the base class set up and keeps its name and size, but installs a fresh
    // spec with bold and italic off.
    Font f;
    TextStyle::font(font_, f);
    FontSpec* s = f.ensure_spec();
    set_font(font_, Font(new FontSpec(s->name(), s->size(), false, false)));
}

MathStyle::MathStyle(MathStyle const& o) : TextStyle(o)
{
    copy(o);
}

MathStyle& MathStyle::operator=(MathStyle const& o)
{
    if (this != &o)
        copy(o);
    return *this;
}

// Both the copy constructor and assignment rely on this list. A new field missing here would keep
// its default in a copy-constructed style and its old value in an assigned one.
void MathStyle::copy(MathStyle const& o)
{
    TextStyle::copy(o);
    mScriptLevel = o.mScriptLevel;
    mDisplayStyle = o.mDisplayStyle;
    mScriptSizeMultiplier = o.mScriptSizeMultiplier;
    mScriptMinSize = o.mScriptMinSize;
    mTransparentBgnd = o.mTransparentBgnd;
    mBackground = o.mBackground;
    mSlantedIdents = o.mSlantedIdents;
}

long MathStyle::id(char const* name) const
{
    // A null name skips the table and is left to TextStyle, as is a name the table does not hold.
    if (name)
        for (long i = 0; i < 7; ++i)
            if (std::strcmp(name, kNames[i]) == 0)
                return 101 + i;
    return TextStyle::id(name);
}

char const* MathStyle::attribute_name(long id) const
{
    return id >= 101 && id <= 107 ? kNames[id - 101] : TextStyle::attribute_name(id);
}

bool MathStyle::color(long id, Color& c) const
{
    if (id != background_)
        return TextStyle::color(id, c);
    c = mBackground;
    return true;
}

bool MathStyle::size(long id, long& s) const
{
    if (id != scriptminsize_)
        return TextStyle::size(id, s);
    s = mScriptMinSize;
    return true;
}

bool MathStyle::boolean(long id, bool& b) const
{
    switch (id) {
    case displaystyle_:
        b = mDisplayStyle;
        return true;
    case transparent_bgnd_:
        b = mTransparentBgnd;
        return true;
    case slanted_identifiers_:
        b = mSlantedIdents;
        return true;
    default:
        return TextStyle::boolean(id, b);
    }
}

bool MathStyle::number(long id, long& n) const
{
    switch (id) {
    case scriptlevel_:
        n = mScriptLevel;
        return true;
    case scriptsizemultiplier_:
        n = mScriptSizeMultiplier;
        return true;
    default:
        // Numbers fall through to Style directly, where the other getters fall through to
        // TextStyle; set_number does the same.
        return Style::number(id, n);
    }
}

bool MathStyle::set_color(long id, Color c)
{
    if (id != background_)
        return TextStyle::set_color(id, c);
    mBackground = c;
    return true;
}

bool MathStyle::set_size(long id, long s)
{
    if (id != scriptminsize_)
        return TextStyle::set_size(id, s);
    mScriptMinSize = s;
    return true;
}

bool MathStyle::set_boolean(long id, bool b)
{
    switch (id) {
    case displaystyle_:
        mDisplayStyle = b;
        return true;
    case transparent_bgnd_:
        mTransparentBgnd = b;
        return true;
    case slanted_identifiers_:
        mSlantedIdents = b;
        return true;
    default:
        return TextStyle::set_boolean(id, b);
    }
}

bool MathStyle::set_number(long id, long n)
{
    switch (id) {
    case scriptlevel_:
        mScriptLevel = n;
        return true;
    case scriptsizemultiplier_:
        mScriptSizeMultiplier = n;
        return true;
    default:
        return Style::set_number(id, n);
    }
}

MathInfo::MathInfo(MathStyle* s)
    : style(s),
      normal_font("Serif", 240),
      latin_font("Serif", 240),
      symbol_font("OpenSymbol", 240),
      ext_font("QV Math Ext", 240),
      openface_font("QV Math Open Face", 240)
{
    Font f;
    // Without a style, or when its font has no spec, the Serif 240 fonts from the initializer list
    // stay in place.
    if (s && s->font(TextStyle::font_, f) && f.spec()) {
        FontSpec const* p = f.spec();
        normal_font = Font(new FontSpec(p->name(), p->size(), p->bold(), p->italic()));
        latin_font = Font(new FontSpec(p->name(), p->size(), p->bold(), p->italic()));
    }
    // The other three fonts follow the size of the normal font, so a style's font size scales the
    // whole formula. Only the symbol font also takes over its boldness.
    FontSpec const* n = normal_font.spec();
    symbol_font = Font("OpenSymbol", n->size(), n->bold(), false);
    ext_font = Font("QV Math Ext", n->size());
    openface_font = Font("QV Math Open Face", n->size());
    long m = 71;
    if (s) {
        s->color(TextStyle::text_color_, color, Color::black);
        s->number(MathStyle::scriptlevel_, scriptlevel, 0);
        s->boolean(MathStyle::displaystyle_, displaystyle, true);
        s->size(MathStyle::scriptminsize_, scriptminsize, 160);
        s->boolean(MathStyle::slanted_identifiers_, slanted_idents, true);
        s->number(MathStyle::scriptsizemultiplier_, m, 71);
    } else {
        color = Color::black;
        scriptlevel = 0;
        displaystyle = true;
        scriptminsize = 160;
        slanted_idents = true;
    }
    // Entry i is the percentage for script level i + 1. A multiplier of 71 fills the table with
    // 71, 50, 35, 24 and 17. Each step truncates just as chain() does, so level 6 continues
    // smoothly from level 5.
    script_percent[0] = m;
    for (int i = 1; i < 5; ++i)
        script_percent[i] = scaled(script_percent[i - 1], m);
}

Font const& MathInfo::class_font(MathString::Font f) const
{
    switch (f) {
    case MathString::latin:
        return latin_font;
    case MathString::symbol:
        return symbol_font;
    case MathString::ext:
        return ext_font;
    case MathString::openface:
        return openface_font;
    default:
        return normal_font;
    }
}

Font MathInfo::real_font(MathString::Font f) const
{
    FontSpec const* p = class_font(f).spec();
    return Font(new FontSpec(p->name(), real_font_size(f), p->bold(), p->italic()));
}

// Level 0 returns the base size untouched, even below scriptminsize; other levels are raised to
// that minimum. With base 240, multiplier 71 and minimum 160, level 1 gives 170, while level 2
// computes 120 and returns 160. Negative levels enlarge by the reciprocal percentage: 10000 / 71
// is 140, so level -1 gives 336.
long MathInfo::real_font_size(MathString::Font f) const
{
    long const b = class_font(f).spec()->size();
    long const L = scriptlevel;
    if (L == 0)
        return b;
    long const m = script_percent[0];
    long s;
    if (L <= 5 && L >= 1)
        s = scaled(b, script_percent[L - 1]);
    else if (L > 5)
        s = scaled(b, chain(m, m, L - 1));
    else {
        // A multiplier of 0 has no reciprocal: the default 71 stands in.
        long const q = 10000 / (m ? m : 71);
        // Level -1 needs no further step, hence the -L - 1. LONG_MIN has no positive counterpart,
        // so negating it would overflow; LONG_MAX takes its place.
        s = scaled(b, chain(q, q, L == LONG_MIN ? LONG_MAX : -L - 1));
    }
    return s > scriptminsize ? s : scriptminsize;
}

void MathNodeContext::select_normal()
{
    // The gauge keeps this font afterwards. Code that measures or draws in another font after one
    // of the real_ calls has to select it again.
    gauge->font(info.real_font(MathString::normal), Gauge::local8bit, 0);
}

long MathNodeContext::real_ex()
{
    select_normal();
    return gauge->font_ex();
}

long MathNodeContext::real_X_height()
{
    select_normal();
    return gauge->font_X_height();
}

long MathNodeContext::real_leading()
{
    select_normal();
    // A fifth of the ascent, but at least 1: an ascent of 4 would otherwise divide down to 0.
    long const l = gauge->font_ascent() / 5;
    return l < 1 ? 1 : l;
}

}  // namespace Tark
