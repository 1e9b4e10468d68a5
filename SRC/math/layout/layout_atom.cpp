/*
 * Measures and draws one math string, run by run, and turns a click into a position in it.
 * request, draw and caret_pos walk the runs of text() in the same order and select fonts in the
 * same way, so the three must stay in step or the caret and clicks drift away from the glyphs.
 * They share the context's math info, whose italic flag is changed for the walk and put back at
 * the end. Strings wrap these three steps with quote marks, while operators wrap measuring and
 * drawing with space on either side.
 */
#include "layout/layout_atom.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace Tark {

Pen const kCaretPen(0, Color(255, 0, 0), Pen::solid);

namespace {

// Both symbol classes share one character set, and any class without a case of its own ends up
// with Windows-1252.
Gauge::CharSet char_set(MathString::Font f)
{
    switch (f) {
    case MathString::normal:
        return Gauge::local8bit;
    case MathString::symbol:
    case MathString::ext:
        return Gauge::symbol;
    default:
        return Gauge::windows1252;
    }
}

// Quotes around an atom's box, for strings.
// How far the first character reaches left of its origin: drawing starts
// that much further right.
long left_overhang(Gauge const* g, char const* first)
{
    // A negative left bearing means ink left of the origin: -3 gives 3, while 2 gives 0.
    long l, r;
    g->char_bearing(first, l, r);
    return l < 0 ? -l : 0;
}

void quoted_request(LayoutAtom* atom, MathNodeContext& ctx, Box const& hint, Box& out)
{
    // The qualified call bypasses virtual dispatch; a plain request would come back to
    // LayoutStringOf::request and recurse without end.
    atom->LayoutAtom::request(ctx, hint, out);
    LayoutAtom::select_font(ctx, MathString::normal);
    Box q;
    long l, r;
    ctx.gauge->text_metrics("\"", 1, q, l, r);
    // One quote is measured and counted twice, in 64 bits so that the sum cannot wrap before sat32
    // takes it. A text of 30 and a quote of 4 make 38.
    out.width = sat32(int64_t(out.width) + 2 * int64_t(q.width));
    out.ascent = std::max(out.ascent, q.ascent);
    out.descent = std::max(out.descent, q.descent);
}

void quoted_draw(LayoutAtom* atom, MathNodeContext& ctx, Allocation const& a)
{
    Canvas* c = ctx.canvas;
    Box b;
    // Gives the width without quotes, which places the closing quote. It must come before
    // select_font, as it selects the fonts of the text's runs.
    atom->LayoutAtom::request(ctx, Box::unconstrained, b);
    // Set here because the opening quote is written before LayoutAtom::draw sets the colour
    // itself.
    c->text_color(ctx.info.color);
    LayoutAtom::select_font(ctx, MathString::normal);
    c->text("\"", 1, a.origin);
    long const q = c->text_extent("\"", 1).width;
    atom->LayoutAtom::draw(ctx, Allocation(Point(a.origin.x + q, a.origin.y), Box::unconstrained));
    // LayoutAtom::draw can leave another run's font selected, so the quote's font is chosen again.
    LayoutAtom::select_font(ctx, MathString::normal);
    c->text("\"", 1, Point(a.origin.x + q + b.width, a.origin.y));
}

// The text starts after the opening quote, so clicks are measured from there.
long quoted_caret_pos(LayoutAtom* atom, MathNodeContext& ctx, Allocation const& a, Point p)
{
    LayoutAtom::select_font(ctx, MathString::normal);
    long const q = ctx.gauge->text_extent("\"", 1).width;
    // The result is a position in the text alone; the quotes are not counted.
    return atom->LayoutAtom::caret_pos(
        ctx, Allocation(Point(long(a.origin.x) + q, a.origin.y), a.box), p);
}

// The characters [from, to) of a long plain run at (x, y) whose middles the
// canvas's damage reaches: a formula drawn in pieces (one broken into
// lines) writes each character once. Other runs are drawn whole.
void damaged_chars(Canvas* c, char const* t, long n, long x, long y, long& from, long& to)
{
    from = 0;
    to = n;
    // Bytes are taken as characters below, which holds for 7-bit text. A run with any other byte,
    // or with fewer than 64, keeps the full range set above.
    if (n < 64 || !std::all_of(t, t + n, [](char ch) { return ch > 0 && ch < 0x7f; }))
        return;
    // Rect takes top, left, bottom and right. The tests below use strips of the font's height that
    // run out to far on one side, so their answer changes once along the run and can be searched
    // by halves.
    long const top = y - c->font_ascent();
    long const bottom = y + c->font_descent();
    constexpr long far = 1L << 30;
    // The middle of character k is the mean of the prefix widths before and after it: 40 and 50
    // put it at x + 45.
    auto middle = [&](long k) {
        return x + (c->text_prefix_width(t, n, k) + c->text_prefix_width(t, n, k + 1)) / 2;
    };
    if (std::all_of(t, t + n, [](char ch) { return ch >= '0' && ch <= '9'; })) {
        // Digits of one advance (every font's figures but old-style ones):
        // the middles follow from the whole width within a pixel, so the
        // exact search starts next to its answer instead of measuring some
        // thirty prefixes (a long number's paint stalled for seconds).
        long const one = c->text_extent("0", 1).width;
        bool uniform = one > 0;
        for (char d = '1'; d <= '9' && uniform; ++d)
            uniform = c->text_extent(&d, 1).width == one;
        if (uniform) {
            long const whole = c->text_prefix_width(t, n, n);
            // Keeps the prefix widths already measured, since neighbouring middles share one. The
            // two ends are known beforehand.
            std::map<long, long> widths{{0, 0}, {n, whole}};
            auto width = [&](long k) {
                auto it = widths.find(k);
                if (it == widths.end())
                    it = widths.emplace(k, c->text_prefix_width(t, n, k)).first;
                return it->second;
            };
            auto exact = [&](long k) { return x + (width(k) + width(k + 1)) / 2; };
            // With 100 digits 1000 wide, k = 10 gives 1000 * 21 / 200 = 105, the middle of the
            // digit from 100 to 110.
            auto guess = [&](long k) { return x + (whole * (2 * k + 1)) / (2 * n); };
            // The first k in [lo, n) where a predicate that turns from false
            // to true holds (n for none): a search on the guessed middles,
            // then steps with the exact ones.
            auto first = [&](long lo, auto holds) {
                long a = lo, b = n;
                while (a < b) {
                    long const mid = a + (b - a) / 2;
                    if (holds(guess(mid)))
                        b = mid;
                    else
                        a = mid + 1;
                }
                // Walks to the place where exact(a) holds and exact(a - 1) does not. Eight steps
                // bound the walk; if they run out, -1 sends the caller to the exact search further
                // down.
                for (int step = 0; step < 8; ++step) {
                    bool const here = a >= n || holds(exact(a));
                    bool const before = a > lo && holds(exact(a - 1));
                    if (here && !before)
                        return a;
                    a += here ? -1 : 1;
                }
                return -1L;
            };
            long const f = first(0, [&](long m) { return c->damaged(Rect(top, -far, bottom, m)); });
            // Searching from f on keeps l from falling before f.
            long const l =
                f < 0 ? -1
                      : first(f, [&](long m) { return !c->damaged(Rect(top, m, bottom, far)); });
            if (f >= 0 && l >= 0) {
                from = f;
                to = l;
                return;
            }
        }
    }
    // The first character whose middle is not left of the damage ...
    long lo = 0, hi = n;
    while (lo < hi) {
        long const mid = lo + (hi - lo) / 2;
        if (c->damaged(Rect(top, -far, bottom, middle(mid))))
            hi = mid;
        else
            lo = mid + 1;
    }
    from = lo;
    // ... and the first after it whose middle is right of it.
    hi = n;
    // lo stays where the first search ended, so to cannot be less than from. When they are equal,
    // draw writes nothing for this run.
    while (lo < hi) {
        long const mid = lo + (hi - lo) / 2;
        if (c->damaged(Rect(top, middle(mid), bottom, far)))
            lo = mid + 1;
        else
            hi = mid;
    }
    to = lo;
}

}  // namespace

// ------------------------------------------------------------------ LayoutAtom

void LayoutAtom::select_font(MathNodeContext& ctx, MathString::Font f)
{
    ctx.gauge->font(ctx.info.real_font(f), char_set(f), 0);
}

void LayoutAtom::set_italic(MathInfo& info, bool on)
{
    // Changes the shared MathInfo in place, so whoever calls it must later put the old value back.
    info.normal_font.spec(info.normal_font.spec()->italic(on));
}

void LayoutAtom::set_italic_style(MathNodeContext& ctx, bool& was_italic)
{
    // The flag is saved before it is cleared. Atoms are thus upright even where the main font is
    // italic, unless they override this as LayoutIdentOf does.
    was_italic = ctx.info.normal_font.spec()->italic();
    set_italic(ctx.info, false);
}

// Adds up the widths of the runs and takes the largest ascent and descent. Ink beyond the first
// run's origin or the last run's end widens the box too: a width of 10 with bearings of -2 and -1
// gives 13.
void LayoutAtom::request(GlyphContext& g, Box const&, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    MathString const& s = text(ctx.info);
    // Returns before the italic flag is touched, so there is nothing to put back.
    if (s.empty()) {
        out = Box::zero;
        return;
    }
    bool was;
    set_italic_style(ctx, was);
    long right = 0;
    for (unsigned i = 0; i < s.count(); ++i) {
        auto const [f, t, n] = s.run(i);
        select_font(ctx, f);
        Box b;
        long left;
        ctx.gauge->text_metrics(t, long(n), b, left, right);
        if (i == 0) {
            out = b;
            if (left < 0)
                out.width = sat32(int64_t(out.width) - left);
        } else {
            out.width = sat32(int64_t(out.width) + b.width);
            out.ascent = std::max(out.ascent, b.ascent);
            out.descent = std::max(out.descent, b.descent);
        }
    }
    // Each pass overwrites right, so this is the bearing of the last run.
    if (right < 0)
        out.width = sat32(int64_t(out.width) - right);
    set_italic(ctx.info, was);
}

// The height follows the font selected at the moment of the call, so draw calls it while the
// caret's own run is still current.
void LayoutAtom::draw_caret(Canvas* c, Point p)
{
    c->line(Point(p.x, long(p.y) - c->font_ascent()), Point(p.x, long(p.y) + c->font_descent()),
            kCaretPen, true);
}

void LayoutAtom::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    Canvas* c = ctx.canvas;
    MathString const& s = text(ctx.info);
    if (s.empty() || !c)
        return;
    bool was;
    set_italic_style(ctx, was);
    c->text_color(ctx.info.color);
    long x = a.origin.x;
    long const y = a.origin.y;
    // Counted from the start of the current run as the loop goes on; a negative value means no
    // caret.
    long caret = ctx.info.caret_pos;
    for (unsigned i = 0; i < s.count(); ++i) {
        auto const [f, t, n] = s.run(i);
        select_font(ctx, f);
        if (i == 0)
            x += left_overhang(c, t);
        long from = 0, to = long(n);
        damaged_chars(c, t, long(n), x, y, from, to);
        // The offset is measured within the whole run, so a part drawn alone lands where the full
        // run would have put it.
        if (from < to)
            c->text(t + from, to - from, Point(x + c->text_prefix_width(t, long(n), from), y));
        // The end of a run counts as inside it, and -1 then keeps the caret from showing again at
        // the start of the next run. With runs of 3 and 4 characters, position 5 becomes 2 in the
        // second run.
        if (caret >= 0 && caret <= long(n)) {
            if (!c->printing())
                draw_caret(c, Point(x + c->text_prefix_width(t, long(n), caret), y));
            caret = -1;
        }
        if (i + 1 < s.count()) {
            caret -= long(n);
            x += c->text_prefix_width(t, long(n), long(n));
        }
    }
    set_italic(ctx.info, was);
}

// Finds the run under the click, then the last character boundary at or left of it, with 2 pixels
// of slack. In a run of three 10-pixel characters starting at 100, a click at 118 gives 2 and one
// at 117 gives 1. A click right of the whole text gives its length.
long LayoutAtom::caret_pos(MathNodeContext& ctx, Allocation const& a, Point p)
{
    MathString const& s = text(ctx.info);
    if (s.empty())
        return 0;
    bool was;
    set_italic_style(ctx, was);
    Gauge* g = ctx.gauge;
    long x0 = a.origin.x;
    long start = 0;
    long answer = long(s.length());
    for (unsigned i = 0; i < s.count(); ++i) {
        auto const [f, t, n] = s.run(i);
        select_font(ctx, f);
        if (i == 0)
            x0 += left_overhang(g, t);
        long const w = g->text_prefix_width(t, long(n), long(n));
        if (long(p.x) + 2 < x0 + w) {
            // Only character boundaries: a multibyte character is never split.
            std::vector<long> inside;
            for (unsigned q = s.inc_pos(unsigned(start), true);
                 q != MathString::npos && q < start + n; q = s.inc_pos(q, true))
                inside.push_back(long(q) - start);
            // The run's start is the answer when no inner boundary fits. The loop goes from right
            // to left, so the first fit is the nearest one.
            answer = start;
            for (auto d = inside.rbegin(); d != inside.rend(); ++d)
                if (long(p.x) + 2 >= x0 + g->text_prefix_width(t, long(n), *d)) {
                    answer = start + *d;
                    break;
                }
            break;
        }
        x0 += w;
        start += long(n);
    }
    set_italic(ctx.info, was);
    return answer;
}

// ------------------------------------------------------------------ tokens

LayoutToken::LayoutToken(char const* t)
{
    text(t);
}

// A null pointer gives an empty text, which LayoutOp::clone relies on.
void LayoutToken::text(char const* cdata)
{
    if (cdata)
        MathString::parse_cdata(mText, cdata, unsigned(std::strlen(cdata)));
    else
        mText = MathString();
}

template <class Base>
void LayoutIdentOf<Base>::set_italic_style(MathNodeContext& ctx, bool& was_italic)
{
    // The flag is reported but left alone, so the set_italic that follows puts back the same
    // value.
    was_italic = ctx.info.normal_font.spec()->italic();
}

template <class Base>
void LayoutStringOf<Base>::request(GlyphContext& g, Box const& hint, Box& out)
{
    quoted_request(this, math_context(g), hint, out);
}

template <class Base>
void LayoutStringOf<Base>::draw(GlyphContext& g, Allocation const& a)
{
    // quoted_draw uses the canvas without testing it.
    if (g.canvas)
        quoted_draw(this, math_context(g), a);
}

template <class Base>
long LayoutStringOf<Base>::caret_pos(MathNodeContext& ctx, Allocation const& a, Point p)
{
    return quoted_caret_pos(this, ctx, a, p);
}

MathString const& LayoutNode::text(MathInfo const& info) const
{
    // A reference is returned, so the empty text has to outlive the call.
    static MathString const empty;
    return info.node ? info.node->text() : empty;
}

// The member bodies are in this source and not in the header, so each Base in use is instantiated
// here; another one would fail to link.
template class LayoutIdentOf<LayoutToken>;
template class LayoutIdentOf<LayoutNode>;
template class LayoutStringOf<LayoutToken>;
template class LayoutStringOf<LayoutNode>;

// ---------------------------------------------------------------- operators

LayoutOp::LayoutOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
                   bool accent, long lspace, long rspace)
    : LayoutToken(text),
      mLspace(sat32(lspace)),
      mRspace(sat32(rspace)),
      mForm(form),
      mFlags((fence ? 1 : 0) | (separator ? 2 : 0) | (movablelimits ? 4 : 0) | (accent ? 8 : 0))
{}

Glyph* LayoutOp::clone(bool)
{
    // Built without a text and then given the parsed one, which spares a second parse. A subclass
    // needs its own clone, or its copy would be a plain LayoutOp.
    auto op = new LayoutOp(nullptr, mForm, fence(), separator(), movablelimits(), accent(), mLspace,
                           mRspace);
    op->mText = mText;
    return op;
}

namespace {
long twips_x(MathNodeContext& ctx, long twips)
{
    return ctx.gauge->twips_to_pixel(Extent(twips, 0)).width;
}
}  // namespace

// In scripts a side with any space counts as 3, whatever its size. With 5 on both sides and a font
// size of 240 this is 10 * 240 / 20 = 120 twips, or 6 * 240 / 20 = 72 in a script.
long LayoutOp::combined_space(MathNodeContext& ctx) const
{
    if (mLspace == 0 && mRspace == 0)
        return 0;
    long const a =
        ctx.info.scriptlevel > 0 ? (mLspace ? 3 : 0) + (mRspace ? 3 : 0) : long(mLspace) + mRspace;
    return twips_x(ctx, a * ctx.info.real_font_size(MathString::normal) / 20);
}

// Follows the same rule as combined_space for the left side alone; if the two differ, the operator
// shifts inside its box.
long LayoutOp::leading_space(MathNodeContext& ctx) const
{
    if (mLspace == 0)
        return 0;
    long const l = ctx.info.scriptlevel > 0 ? 3 : mLspace;
    return twips_x(ctx, l * ctx.info.real_font_size(MathString::normal) / 20);
}

void LayoutOp::request(GlyphContext& g, Box const& hint, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    LayoutAtom::request(ctx, hint, out);
    out.width = sat32(int64_t(out.width) + combined_space(ctx));
}

// Only the space before the operator moves the origin; the space after it is simply the rest of
// the width from request.
void LayoutOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    Allocation moved = a;
    moved.origin.x = sat32(int64_t(a.origin.x) + leading_space(ctx));
    LayoutAtom::draw(ctx, moved);
}

// Plain operators have no slant; LayoutIntegralOp overrides this.
void LayoutOp::underover_slant(MathNodeContext&, Box const&, long& under, long& over)
{
    under = over = 0;
}

// The subscript shift is the right bearing of the last character, negative when its ink reaches
// past its width. An empty text has no last character and gives 0.
void LayoutOp::subsup_slant(MathNodeContext& ctx, Box const&, long& sub, long& sup)
{
    sub = sup = 0;
    if (mText.empty())
        return;
    char const* c;
    MathString::Font f;
    mText.last_char(c, f);
    select_font(ctx, f);
    long l, r;
    ctx.gauge->char_bearing(c, l, r);
    sub = r;
}

// LayoutOverBarOp replaces this with a shift of its own.
void LayoutOp::accent_shift(MathNodeContext&, Box const&, long& a, long& b)
{
    a = b = 0;
}

bool LayoutOp::draw_large(MathNodeContext&) const
{
    return false;
}

}  // namespace Tark
