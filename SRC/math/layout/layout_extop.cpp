/*
 * Draws operators with glyphs of the ext font, many of them at sizes that follow a target box.
 * Constructors look up glyph codes by the operator's text; request then chooses a glyph or a set
 * of pieces for the target, and draw makes the choice again from the allocated box, as nothing is
 * stored in between. Sizes are mostly fractions of the descent of a measured glyph, so both steps
 * need the same font and style settings. Fences try ready-made glyphs first and are put together
 * from top, extender and bottom pieces when none is tall enough.
 */
#include "layout/layout_extop.h"

#include "tark/qt/tark_qt_canvas.h"

#include <QPainter>
#include <algorithm>

#include <cstring>

namespace Tark {

namespace {

struct ExtChar {
    char const* text;
    unsigned char glyph;
};
ExtChar const kExtCharGlyphs[] = {{"&SmallCircle;", 0xD6}};

// glyph serves text style and display serves display style. The four numbers are ascent and
// descent for text and then for display, in 3000ths of the measured descent: with 300, the pair
// 800 and 200 gives 80 and 20.
struct DisplayGlyph {
    char const* text;
    unsigned char glyph, display;
    long ta, td, da, dd;
};
DisplayGlyph const kDisplayGlyphs[] = {
    {"&Vee;", 0x57, 0x5F, 800, 200, 1000, 400},
    {"&Wedge;", 0x56, 0x5E, 800, 200, 1000, 400},
    {"&CirclePlus;", 0x4C, 0x4D, 800, 200, 1000, 400},
    {"&CircleTimes;", 0x4E, 0x4F, 800, 200, 1000, 400},
    {"&CircleDot;", 0x4A, 0x4B, 800, 200, 1000, 400},
    {"&Sum;", 0x50, 0x58, 800, 200, 1000, 400},
    {"&prod;", 0x51, 0x59, 800, 200, 1000, 400},
    {"&coprod;", 0x60, 0x61, 800, 200, 1000, 400},
    {"&Intersection;", 0x54, 0xD0, 800, 200, 1000, 400},
    {"&Union;", 0x53, 0xCF, 800, 200, 1000, 400},
    {"&UnionPlus;", 0x55, 0xD3, 800, 200, 1000, 400},
    {"&SquareUnion;", 0x46, 0x47, 800, 200, 1000, 400},
    {"&Integral;", 0x52, 0x5A, 856, 255, 1411, 811},
    {"&ContourIntegral;", 0x48, 0x49, 856, 255, 1411, 811},
};

// segment is the piece repeated to fill a target; glyph is used when there is no target.
struct VertExt {
    char const* text;
    unsigned char glyph, segment;
};
VertExt const kVertExtGlyphs[] = {{"|", 0x7C, 0xAF}, {"&Verbar;", 0xAC, 0xB0}};

// sizes[0] is the base glyph. The other four must go from short to tall, because ext_char takes
// the first that fits.
struct BigGlyph {
    char const* text;
    unsigned char sizes[5];
};
BigGlyph const kBigGlyphs[] = {
    {"/", {0x2F, 0xB1, 0x2E, 0xC1, 0x2C}},
    {"\\", {0x5C, 0xB2, 0xAB, 0xC2, 0x2D}},
    {"(", {0x28, 0xA1, 0xB3, 0xB5, 0xC3}},
    {")", {0x29, 0xA2, 0xB4, 0xB6, 0x21}},
    {"[", {0x5B, 0xA3, 0x68, 0xB7, 0x22}},
    {"]", {0x5D, 0xA4, 0x69, 0xB8, 0x23}},
    {"{", {0x7B, 0xA9, 0x6E, 0xBD, 0xC7}},
    {"}", {0x7D, 0xAA, 0x6F, 0xBE, 0xC8}},
    {"&LeftCeiling;", {0xCD, 0xA7, 0x6C, 0xBB, 0x26}},
    {"&RightCeiling;", {0xCE, 0xA8, 0x6D, 0xBC, 0x27}},
    {"&LeftFloor;", {0xCB, 0xA5, 0x6A, 0xB9, 0x24}},
    {"&RightFloor;", {0xCC, 0xA6, 0x6B, 0xBA, 0x25}},
    {"&LeftAngleBracket;", {0xD1, 0xAD, 0x44, 0xBF, 0x2A}},
    {"&RightAngleBracket;", {0xD2, 0xAE, 0x45, 0xC0, 0x2B}},
    {"&Sqrt;", {0xD5, 0x70, 0x71, 0x72, 0x73}},
};

// Heights are in thirtieths of the measured descent and x_offset in 3000ths. With a descent of
// 300, a top of 18 is 180 high and an offset of 291 moves the pieces by 29.
struct FenceGlyph {
    char const* text;
    unsigned char top, extender, bottom;
    long top_h, ext_h, bottom_h, x_offset;
};
FenceGlyph const kFenceGlyphs[] = {
    {"(", 0x30, 0x42, 0x40, 18, 6, 18, 291},
    {")", 0x31, 0x43, 0x41, 18, 6, 18, 472},
    {"[", 0x32, 0x36, 0x34, 18, 6, 18, 0},
    {"]", 0x33, 0x37, 0x35, 18, 6, 18, 0},
    {"{", 0x38, 0x3E, 0x3A, 9, 3, 9, 384},
    {"}", 0x39, 0x3E, 0x3B, 9, 3, 9, 384},
    {"&LeftCeiling;", 0x32, 0x36, 0x36, 18, 6, 6, 0},
    {"&RightCeiling;", 0x33, 0x37, 0x37, 18, 6, 6, 0},
    {"&LeftFloor;", 0x36, 0x36, 0x34, 6, 6, 18, 0},
    {"&RightFloor;", 0x37, 0x37, 0x35, 6, 6, 18, 0},
    {"&Sqrt;", 0x76, 0x75, 0x74, 6, 6, 18, 702},
};

// Returns the first entry with exactly this text, or null if there is none or text itself is null.
// The constructors then leave their glyph members as they were.
template <class T, std::size_t N>
T const* find(T const (&table)[N], char const* text)
{
    if (text)
        for (auto const& e : table)
            if (std::strcmp(e.text, text) == 0)
                return &e;
    return nullptr;
}

// Where char is signed, codes above 0x7F turn negative, so a glyph has to be compared with c() of
// a code, not with the unsigned code.
char c(unsigned char g)
{
    return char(g);
}

}  // namespace

// --------------------------------------------------------------- LayoutExtOp

void LayoutExtOp::request_ext(char glyph, MathNodeContext& ctx, Box& box)
{
    // The ext font stays selected on the gauge afterwards, so other text needs its own font call
    // before it is measured.
    ctx.gauge->font(ctx.info.real_font(MathString::ext), Gauge::symbol, 0);
    box = ctx.gauge->text_box(&glyph, 1);
}

void LayoutExtOp::draw_ext(char glyph, MathNodeContext& ctx, Point const& p)
{
    ctx.canvas->text_color(ctx.info.color);
    // The font is set on the canvas itself, so drawing does not depend on an earlier measurement.
    ctx.canvas->font(ctx.info.real_font(MathString::ext), Gauge::symbol, 0);
    ctx.canvas->text(&glyph, 1, p);
}

// The result is the unit, called D in the methods below, of which sizes and shifts are fractions.
long LayoutExtOp::depth(char glyph, MathNodeContext& ctx)
{
    Box b;
    request_ext(glyph, ctx, b);
    return b.descent;
}

// ----------------------------------------------------------- LayoutExtCharOp

LayoutExtCharOp::LayoutExtCharOp(char const* text, Form form, bool fence, bool separator,
                                 bool movablelimits, bool accent, long lspace, long rspace)
    : LayoutExtOp(text, form, fence, separator, movablelimits, accent, lspace, rspace)
{
    if (auto e = find(kExtCharGlyphs, text))
        mGlyph = e->glyph;
}

Glyph* LayoutExtCharOp::clone(bool)
{
    return clone_op<LayoutExtCharOp>();
}

void LayoutExtCharOp::request(GlyphContext& g, Box const&, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    request_ext(c(mGlyph), ctx, out);
    // Only a fifteenth of the reported descent goes into the box: 300 becomes 20. The glyph is
    // still drawn from the baseline.
    out.descent /= 15;
    add_space(ctx, out);
}

void LayoutExtCharOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    draw_ext(c(mGlyph), ctx, Point(left(ctx, a), a.origin.y));
}

// ----------------------------------------------------------- LayoutDisplayOp

LayoutDisplayOp::LayoutDisplayOp(char const* text, Form form, bool fence, bool separator,
                                 bool movablelimits, bool accent, long lspace, long rspace)
    : LayoutExtOp(text, form, fence, separator, movablelimits, accent, lspace, rspace)
{
    if (auto e = find(kDisplayGlyphs, text)) {
        mGlyph = e->glyph;
        mDisplayGlyph = e->display;
        mTextAscent = e->ta;
        mTextDescent = e->td;
        mDisplayAscent = e->da;
        mDisplayDescent = e->dd;
    }
}

Glyph* LayoutDisplayOp::clone(bool)
{
    return copy_display(clone_op<LayoutDisplayOp>());
}

// mGlyph is not copied here, so op must already have it. LayoutIntegralOp::clone uses this method
// as well, so a new table value added to the class belongs here.
LayoutDisplayOp* LayoutDisplayOp::copy_display(LayoutDisplayOp* op) const
{
    op->mDisplayGlyph = mDisplayGlyph;
    op->mTextAscent = mTextAscent;
    op->mTextDescent = mTextDescent;
    op->mDisplayAscent = mDisplayAscent;
    op->mDisplayDescent = mDisplayDescent;
    return op;
}

bool LayoutDisplayOp::draw_large(MathNodeContext& ctx) const
{
    return ctx.info.displaystyle;
}

// Measuring and drawing both ask here, so box and ink belong to the same glyph as long as
// displaystyle does not change between them.
char LayoutDisplayOp::current(MathNodeContext& ctx) const
{
    return c(ctx.info.displaystyle ? mDisplayGlyph : mGlyph);
}

void LayoutDisplayOp::request(GlyphContext& g, Box const&, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    request_ext(current(ctx), ctx, out);
    // Kept because out.descent is replaced below while both results derive from it. With D = 300,
    // table values of 1000 and 400 give 100 and 40.
    long const D = out.descent;
    bool const disp = ctx.info.displaystyle;
    out.ascent = sat32(D * (disp ? mDisplayAscent : mTextAscent) / 3000);
    out.descent = sat32(D * (disp ? mDisplayDescent : mTextDescent) / 3000);
    add_space(ctx, out);
}

void LayoutDisplayOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    Box b;
    // This is a virtual call, so an integral measures through its own override. Just the ascent is
    // used: the glyph hangs down from its drawing point, which therefore goes to the top of the
    // box.
    request(ctx, a.box, b);
    draw_ext(current(ctx), ctx, Point(left(ctx, a), long(a.origin.y) - b.ascent));
}

// ---------------------------------------------------------- LayoutIntegralOp

Glyph* LayoutIntegralOp::clone(bool)
{
    return copy_display(clone_op<LayoutIntegralOp>());
}

void LayoutIntegralOp::request(GlyphContext& g, Box const& hint, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    LayoutDisplayOp::request(ctx, hint, out);
    long const D = depth(current(ctx), ctx);
    // Replaces the whole width set by the base class, so the space has to be added again. With D =
    // 300 the sign counts as 100 wide in display style and 65 in text style.
    out.width = sat32((ctx.info.displaystyle ? D / 3 : D * 650 / 3000) + combined_space(ctx));
}

void LayoutIntegralOp::underover_slant(MathNodeContext& ctx, Box const&, long& under, long& over)
{
    long const D = depth(current(ctx), ctx);
    // With D = 300 the shift is 30 in display style and 17 in text style, negative for under and
    // positive for over.
    long const s = ctx.info.displaystyle ? D / 10 : D * 175 / 3000;
    under = -s;
    over = s;
}

void LayoutIntegralOp::subsup_slant(MathNodeContext& ctx, Box const&, long& sub, long& sup)
{
    long const D = depth(current(ctx), ctx);
    // With D = 300 this gives -44 in display style and -25 in text style.
    sub = ctx.info.displaystyle ? D * -445 / 3000 : D / -12;
    sup = 0;
}

// ------------------------------------------------------------- LayoutStackOp

LayoutStackOp::LayoutStackOp(char const* text, Form form, bool fence, bool separator,
                             bool movablelimits, bool accent, long lspace, long rspace)
    : LayoutExtOp(text, form, fence, separator, movablelimits, accent, lspace, rspace)
{
    if (auto e = find(kVertExtGlyphs, text)) {
        mGlyph = e->glyph;
        mSegment = e->segment;
    }
}

Glyph* LayoutStackOp::clone(bool)
{
    auto op = clone_op<LayoutStackOp>();
    // clone_op serves several classes and mSegment belongs to this one, so it is copied here.
    op->mSegment = mSegment;
    return op;
}

void LayoutStackOp::request(GlyphContext& g, Box const& target, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    // Without a target the base glyph is used, its descent cut as in LayoutExtCharOp::request.
    if (unconstrained(target)) {
        request_ext(c(mGlyph), ctx, out);
        out.descent /= 15;
    } else {
        Box seg;
        request_ext(c(mSegment), ctx, seg);
        // A segment covers a fifth of its box's descent. A target shorter than that is padded
        // evenly above and below: s = 20 and h = 11 give 4 on each side.
        long const s = seg.descent / 5;
        long const h = long(target.ascent) + target.descent;
        long const pad = h < s ? (s - h) / 2 : 0;
        out = Box(seg.width, target.ascent + pad, target.descent + pad);
    }
    add_space(ctx, out);
}

void LayoutStackOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    long const x = left(ctx, a);
    if (unconstrained(a.box)) {
        draw_ext(c(mGlyph), ctx, Point(x, a.origin.y));
        return;
    }
    long const s = depth(c(mSegment), ctx) / 5;
    // A step of 0 would keep the loop below from ending.
    if (s < 1)
        return;
    long const h = long(a.box.ascent) + a.box.descent;
    long const pad = h < s ? (s - h) / 2 : 0;
    long y = a.top() - pad;
    // The last segment is set flush with the bottom and may overlap the one before it. With a top
    // of 0, a height of 50 and s = 20, segments go to 0, 20 and 30.
    long const end = a.bottom() + pad - s;
    for (; y < end; y += s)
        draw_ext(c(mSegment), ctx, Point(x, y));
    draw_ext(c(mSegment), ctx, Point(x, end));
}

// --------------------------------------------------------------- LayoutBigOp

LayoutBigOp::LayoutBigOp(char const* text, Form form, bool fence, bool separator,
                         bool movablelimits, bool accent, long lspace, long rspace)
    : LayoutExtOp(text, form, fence, separator, movablelimits, accent, lspace, rspace)
{
    if (auto e = find(kBigGlyphs, text)) {
        mGlyph = e->sizes[0];
        // Skips sizes[0], which is already in mGlyph, and takes the four taller glyphs.
        std::memcpy(mSizes, e->sizes + 1, 4);
    }
}

Glyph* LayoutBigOp::clone(bool)
{
    auto op = clone_op<LayoutBigOp>();
    std::memcpy(op->mSizes, mSizes, 4);
    return op;
}

// Picks the first glyph that covers the target and reports its box. When even the tallest is too
// short it returns false, with glyph set to mGlyph and box holding that glyph's measure, its
// descent still undivided.
bool LayoutBigOp::ext_char(MathNodeContext& ctx, Box const& target, char& glyph, Box& box) const
{
    long const e = ctx.real_ex();
    request_ext(c(mGlyph), ctx, box);
    long const d0 = box.descent / 15;
    // The base glyph must reach far enough both above and below the baseline. The taller ones are
    // judged by total height alone, since they are centred on the target later.
    if (unconstrained(target) ||
        (round_up(box.ascent, e) >= target.ascent && round_up(d0, e) >= target.descent)) {
        glyph = c(mGlyph);
        box.descent = sat32(d0);
        return true;
    }
    long const h = long(target.ascent) + target.descent;
    long const D = box.descent;
    // The heights are shares of the base glyph's D, which must be read before request_ext
    // overwrites box. With D = 300 they are 120, 180, 240 and 300, so a target of 200 takes the
    // third, leaving round_up aside.
    long const heights[] = {D * 12 / 30, D * 18 / 30, D * 24 / 30, D};
    for (int i = 0; i < 4; ++i)
        if (round_up(heights[i], e) >= h) {
            glyph = c(mSizes[i]);
            request_ext(glyph, ctx, box);
            // The whole height goes below the origin for now; big_request divides it between
            // ascent and descent.
            box.ascent = 0;
            box.descent = sat32(heights[i]);
            return true;
        }
    glyph = c(mGlyph);
    return false;
}

void LayoutBigOp::big_request(MathNodeContext& ctx, Box const& target, char glyph, Box& box) const
{
    // The base glyph has its own ascent and descent and just gets the space. A taller one is
    // centred on the target: with 60 above and 40 below the baseline and H = 120, the box gets 70
    // and 50.
    if (glyph != c(mGlyph)) {
        long const H = box.descent;
        long asc = long(target.ascent) + (H - target.ascent - target.descent) / 2;
        // A target far below the baseline would give a negative ascent, and one far above it a
        // negative descent; both are held at 0.
        if (asc < 1)
            asc = 0;
        box.ascent = sat32(asc);
        box.descent = sat32(asc >= H ? 0 : H - asc);
    }
    add_space(ctx, box);
}

void LayoutBigOp::big_draw(MathNodeContext& ctx, Allocation const& a, bool found, char glyph,
                           Box const& box) const
{
    long const x = left(ctx, a);
    // The base glyph sits on the baseline, while the others hang from their drawing point.
    if (found && glyph == c(mGlyph)) {
        draw_ext(glyph, ctx, Point(x, a.origin.y));
        return;
    }
    long const H = box.descent;
    // Centres as big_request does: with the target's top at 40, a height of 100 and H = 120, the
    // glyph starts at 30.
    draw_ext(glyph, ctx, Point(x, a.top() - (H - a.box.ascent - a.box.descent) / 2));
}

void LayoutBigOp::request(GlyphContext& g, Box const& target, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    char glyph;
    ext_char(ctx, target, glyph, out);
    big_request(ctx, target, glyph, out);
}

void LayoutBigOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    char glyph;
    Box box;
    bool const found = ext_char(ctx, a.box, glyph, box);
    // If no glyph is tall enough, the tallest is drawn. box.descent is then still D, the height
    // that ext_char counts for that glyph.
    big_draw(ctx, a, found, found ? glyph : c(mSizes[3]), box);
}

// ------------------------------------------------------------- LayoutFenceOp

void LayoutFenceOp::fill(MathNodeContext& ctx, long x, long y, long end) const
{
    // Stacks extender pieces from y down to end. The last one stops exactly at end and may overlap
    // the piece before it: y = 0, end = 50 and s = 20 put pieces at 0, 20 and 30.
    long const s = depth(c(mGlyph), ctx) * mExtenderHeight / 30;
    // A step of 0 would never reach end.
    if (s > 0)
        for (; y + s < end; y += s)
            draw_ext(c(mExtender), ctx, Point(x, y));
    draw_ext(c(mExtender), ctx, Point(x, end - s));
}

LayoutFenceOp::LayoutFenceOp(char const* text, Form form, bool fence, bool separator,
                             bool movablelimits, bool accent, long lspace, long rspace)
    : LayoutBigOp(text, form, fence, separator, movablelimits, accent, lspace, rspace)
{
    if (auto e = find(kFenceGlyphs, text)) {
        mTop = e->top;
        mExtender = e->extender;
        mBottom = e->bottom;
        mTopHeight = e->top_h;
        mExtenderHeight = e->ext_h;
        mBottomHeight = e->bottom_h;
        mXOffset = e->x_offset;
    }
}

// LayoutRadicalOp::clone calls this too, so a new field of the fence belongs here. mGlyph is not
// among the copied fields and has to be set elsewhere.
void LayoutFenceOp::copy_fence(LayoutFenceOp* to) const
{
    std::memcpy(to->mSizes, mSizes, 4);
    to->mTop = mTop;
    to->mExtender = mExtender;
    to->mBottom = mBottom;
    to->mTopHeight = mTopHeight;
    to->mExtenderHeight = mExtenderHeight;
    to->mBottomHeight = mBottomHeight;
    to->mXOffset = mXOffset;
}

// On false, out holds just the measure of the base glyph, and the caller has to fill it anew for
// the pieces.
bool LayoutFenceOp::request_ready_made(MathNodeContext& ctx, Box const& target, Box& out)
{
    char glyph;
    if (!ext_char(ctx, target, glyph, out))
        return false;
    big_request(ctx, target, glyph, out);
    return true;
}

// False means that nothing was drawn and the caller must draw the pieces. The choice matches the
// one in request_ready_made when a.box equals the target given there.
bool LayoutFenceOp::draw_ready_made(MathNodeContext& ctx, Allocation const& a)
{
    char glyph;
    Box box;
    if (!ext_char(ctx, a.box, glyph, box))
        return false;
    big_draw(ctx, a, true, glyph, box);
    return true;
}

// want is the total height to reach, or 0 to keep the target's own. The difference is split
// evenly: 60 above and 40 below with want = 140 become 80 and 60.
Box LayoutFenceOp::grown(Box const& target, long width, long want)
{
    Box out(width, target.ascent, target.descent);
    if (want > 0) {
        long const asc = long(target.ascent) + (want - (long(target.ascent) + target.descent)) / 2;
        out.ascent = sat32(asc);
        out.descent = sat32(want - asc);
    }
    return out;
}

Glyph* LayoutFenceOp::clone(bool)
{
    return clone_fence<LayoutFenceOp>();
}

void LayoutFenceOp::request(GlyphContext& g, Box const& target, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    if (request_ready_made(ctx, target, out))
        return;
    Box top;
    request_ext(c(mTop), ctx, top);
    long const D = top.descent;
    long const full = (mTopHeight + mExtenderHeight + mBottomHeight) * D / 30;
    long const shrt = (mTopHeight + mBottomHeight) * D / 30;
    long const h = long(target.ascent) + target.descent;
    // A target too short for top and bottom is raised to their sum, and one with no room for a
    // whole extender is raised to fit it. With D = 300 and pieces of 18, 6 and 18 the limits are
    // 360 and 420: 350 becomes 360, 400 becomes 420 and 500 stays.
    out = grown(target, top.width, h < shrt ? shrt : h < full ? full : 0);
    add_space(ctx, out);
}

void LayoutFenceOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    if (draw_ready_made(ctx, a))
        return;
    long const D = depth(c(mGlyph), ctx);
    long const x = left(ctx, a) + D * mXOffset / 3000;
    draw_ext(c(mTop), ctx, Point(x, a.top()));
    // The bottom piece hangs from yb so that it ends at the bottom of the box; the extenders fill
    // the gap between the foot of the top piece and yb.
    long const yb = a.bottom() - D * mBottomHeight / 30;
    fill(ctx, x, a.top() + D * mTopHeight / 30, yb);
    draw_ext(c(mBottom), ctx, Point(x, yb));
}

// ------------------------------------------------------------- LayoutBraceOp

LayoutBraceOp::LayoutBraceOp(char const* text, Form form, bool fence, bool separator,
                             bool movablelimits, bool accent, long lspace, long rspace)
    : LayoutFenceOp(text, form, fence, separator, movablelimits, accent, lspace, rspace),
      mMiddle(text && std::strcmp(text, "{") == 0 ? 0x3C : 0x3D)
{}

Glyph* LayoutBraceOp::clone(bool)
{
    auto op = clone_fence<LayoutBraceOp>();
    // copy_fence knows nothing of the middle piece, so it is copied here.
    op->mMiddle = mMiddle;
    return op;
}

void LayoutBraceOp::request(GlyphContext& g, Box const& target, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    if (request_ready_made(ctx, target, out))
        return;
    Box top;
    request_ext(c(mTop), ctx, top);
    long const D = top.descent;
    // The 18 is the height of the middle piece and must match m in draw; no extender is counted.
    // With outer pieces of 9 and D = 300 the least height is 360.
    long const full = (mTopHeight + mBottomHeight + 18) * D / 30;
    long const h = long(target.ascent) + target.descent;
    out = grown(target, top.width, h < full ? full : 0);
    add_space(ctx, out);
}

void LayoutBraceOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    if (draw_ready_made(ctx, a))
        return;
    long const D = depth(c(mGlyph), ctx);
    long const h = long(a.box.ascent) + a.box.descent;
    long const x = left(ctx, a) + D * mXOffset / 3000;
    long const top = a.top();
    draw_ext(c(mTop), ctx, Point(x, top));
    long const m = 18 * D / 30;
    // The middle piece is centred on the box, which leaves two gaps to fill. With a top of 0, a
    // height of 400, D = 300 and outer pieces of 9, it spans 110 to 290, and the gaps are 90 to
    // 110 and 290 to 310.
    long const ym = top + h / 2 - m / 2;
    fill(ctx, x, top + D * mTopHeight / 30, ym);
    draw_ext(c(mMiddle), ctx, Point(x, ym));
    long const yb = a.bottom() - D * mBottomHeight / 30;
    fill(ctx, x, ym + m, yb);
    draw_ext(c(mBottom), ctx, Point(x, yb));
}

// ----------------------------------------------------------- LayoutRadicalOp

LayoutRadicalOp::LayoutRadicalOp()
    : LayoutFenceOp("&Sqrt;", prefix, false, false, false, false, 0, 0)
{}

Glyph* LayoutRadicalOp::clone(bool)
{
    // The constructor finds the glyphs by its fixed text. It also sets form, flags and spacing to
    // fixed values, so these are copied over from this object.
    auto op = new LayoutRadicalOp;
    op->mForm = mForm;
    op->mFlags = mFlags;
    op->mLspace = mLspace;
    op->mRspace = mRspace;
    copy_fence(op);
    return op;
}

void LayoutRadicalOp::degree_pos(MathNodeContext& ctx, Box const& target, Point& pos,
                                 long& shift) const
{
    char glyph;
    Box box;
    long y;
    // A ready-made sign puts the degree half its height up. One built from pieces uses a fixed
    // share of the base glyph's D, 162 of 300, so the degree does not climb as the sign grows.
    // ext_char fills box either way, so its width can be used below.
    if (ext_char(ctx, target, glyph, box))
        y = (-long(box.ascent) - box.descent) / 2;
    else
        y = depth(c(mGlyph), ctx) * -1620 / 3000;
    y -= ctx.real_leading();
    pos = Point(box.width / 4, y);
    shift = pos.x;
}

// ----------------------------------------------------------- LayoutOverBarOp

LayoutOverBarOp::LayoutOverBarOp()
    : LayoutExtOp("&OverBar;", postfix, false, false, false, true, 0, 0)
{
    // None of the tables above lists this operator, so its code is set directly.
    mGlyph = 0xC5;
}

Glyph* LayoutOverBarOp::clone(bool)
{
    auto op = copy_into(new LayoutOverBarOp);
    op->mForm = mForm;
    op->mFlags = mFlags;
    op->mLspace = mLspace;
    op->mRspace = mRspace;
    return op;
}

void LayoutOverBarOp::request(GlyphContext& g, Box const& target, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    request_ext(c(mGlyph), ctx, out);
    long const D = out.descent;
    // Dividing first keeps the ascent at three times the descent: D = 300 gives 12 and 4. A D
    // under 75 gives 0 for both.
    out.ascent = sat32((D / 75) * 3);
    out.descent = sat32(D / 75);
    // The box is not made narrower than one glyph, since draw does not cut a single glyph to a
    // smaller width.
    if (target.width != Box::unconstrained.width && target.width > out.width)
        out.width = target.width;
}

// The piece that ends the bar lies over the one before it: only its part
// past that one is drawn, so that no pixel of the bar is painted twice (a
// bar drawn with soft edges would show a darker spot). The clip is put
// back as it was: a painter's own clip is kept by saving the painter.
void LayoutOverBarOp::draw_last_piece(MathNodeContext& ctx, Rect const& part, Point const& at)
{
    Canvas* canvas = ctx.canvas;
    // A Qt canvas that has no painter takes the general path below.
    if (auto* qt = dynamic_cast<Qt_Canvas*>(canvas); qt && qt->painter()) {
        QPainter* painter = qt->painter();
        int x1, y1, x2, y2;
        qt->to_pixels(part.top_left(), x1, y1);
        qt->to_pixels(part.bottom_right(), x2, y2);
        painter->save();
        // Intersecting keeps to the clip the painter already has. QRect takes a width and a
        // height, hence the differences.
        painter->setClipRect(QRect(x1, y1, x2 - x1, y2 - y1), Qt::IntersectClip);
        draw_ext(c(mGlyph), ctx, at);
        painter->restore();
        return;
    }
    Rect before;
    bool const clipped = canvas->clip_rect(&before);
    Rect clip = part;
    // The overlap with the old clip is worked out by hand here, so the piece does not show outside
    // it.
    if (clipped) {
        clip.top = std::max(clip.top, before.top);
        clip.left = std::max(clip.left, before.left);
        clip.bottom = std::min(clip.bottom, before.bottom);
        clip.right = std::min(clip.right, before.right);
        // With an empty overlap there is nothing to draw, and the clip has not been changed yet,
        // so nothing needs putting back.
        if (clip.left >= clip.right || clip.top >= clip.bottom)
            return;
    }
    canvas->clip_rect(clip);
    draw_ext(c(mGlyph), ctx, at);
    if (clipped)
        canvas->clip_rect(before);
    else
        canvas->no_clip_rect();
}

void LayoutOverBarOp::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    if (a.box.width == Box::unconstrained.width) {
        draw_ext(c(mGlyph), ctx, a.origin);
        return;
    }
    Box bar;
    request_ext(c(mGlyph), ctx, bar);
    long const w = bar.width, W = a.box.width;
    // A glyph without width would keep the loop below from moving on.
    if (w < 1)
        return;
    if (w < W) {
        long x = a.left();
        // Whole glyphs go side by side while they fit, and one more that ends at the right edge
        // covers the rest. With w = 10 and W = 25, glyphs start at 0 and 10, and the last starts
        // at 15 but shows only from 20 to 25.
        for (; x + w <= a.left() + W; x += w)
            draw_ext(c(mGlyph), ctx, Point(x, a.origin.y));
        // The part reaches one unit above and below the glyph's box, so the cut is made at the
        // sides.
        if (x < a.left() + W)
            draw_last_piece(ctx,
                            Rect(long(a.origin.y) - bar.ascent - 1, x,
                                 long(a.origin.y) + bar.descent + 1, a.left() + W),
                            Point(a.left() + W - w, a.origin.y));
    } else
        draw_ext(c(mGlyph), ctx, a.origin);
}

void LayoutOverBarOp::accent_shift(MathNodeContext& ctx, Box const&, long& first, long& second)
{
    Box bar;
    request_ext(c(mGlyph), ctx, bar);
    first = 0;
    // Based on the ascent as measured, not on the smaller one request reports: 80 gives 10.
    second = bar.ascent / 8;
}

}  // namespace Tark
