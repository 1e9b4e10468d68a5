/*
 * Supplies the behaviour that all panes share, and the tools for clipping, point symbols and
 * multi-line text. A pane keeps a counted reference to its document node and finds its view, its
 * typed ancestors and its mapping to canvas points by asking its parent. A multi pane owns its
 * children and hands drawing, ranges, selection and hit tests down to them. The list of transforms
 * in force is one static member shared by every pane, so drawing is not meant to run in two trees
 * at once.
 */
#include "render2d/render2d_pane.h"
#include "render2d/render2d_view.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The fragments point into text without copying it, so text must outlive them. Null or empty text
// adds nothing and leaves maxLength as it was.
void SharedTools::splitMLText(char const* text, std::vector<TextFrag>& lines, unsigned* maxLength)
{
    if (!text || !*text)
        return;
    // One kind of break is chosen for the whole text: if it holds a carriage return anywhere, a
    // line feed on its own does not split a line.
    char const brk = std::strchr(text, '\r') ? '\r' : '\n';
    unsigned longest = 0;
    char const* start = text;
    for (char const* p = text;; ++p) {
        if (*p == brk || *p == '\0') {
            uint32_t const n = uint32_t(p - start);
            // Empty lines are kept with length 0, also after a final break: "a\n" gives "a" and an
            // empty line.
            lines.push_back(TextFrag{start, n});
            if (n > longest)
                longest = n;
            if (*p == '\0')
                break;
            // Takes both characters of a carriage return and line feed pair as one break, so
            // "a\r\nb" gives two lines, not three.
            if (brk == '\r' && p[1] == '\n')
                ++p;
            start = p + 1;
        }
    }
    if (maxLength)
        *maxLength = longest;
}

namespace Graph2d {

Tark::Color const kGrey(144, 144, 144);
// The two legs of a right triangle with hypotenuse 4 and this angle in radians, about 0.83 and
// 3.91. Both must use the same angle.
double const tipWidth = 4 * std::sin(0.20943951023931953);
double const tipLength = 4 * std::cos(0.20943951023931953);

// Plot2dGroup::draw pushes and pops here, outermost group first.
std::vector<Plot2dTransform*> Plot2dPane::mTransformList;

// ---------------------------------------------------------------- Plot2dPane

Plot2dPane::Plot2dPane(MDom::Node* node, Plot2dPane* parent)
    : mParent(parent),
      mCanvas(parent ? parent->getCanvas() : this),
      mNode(node),
      mElement(node ? node->asElement() : nullptr),
      mSelected(false)
{
    // Balanced by the unref in the destructor. The node can therefore not go away while the pane
    // points to it.
    if (mNode)
        mNode->ref();
}

Plot2dPane::~Plot2dPane()
{
    if (mNode)
        mNode->unref();
}

void Plot2dPane::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect r, bool)
{
    mFrame = r;
    preDrawSelf(canvas);
    drawSelf(canvas);
    postDrawSelf(canvas);
}

void Plot2dPane::drawSelf(Tark::Canvas*) {}
void Plot2dPane::preDrawSelf(Tark::Canvas*) {}

// Runs after the pane's own drawing, so the selection frame lies on top.
void Plot2dPane::postDrawSelf(Tark::Canvas* canvas)
{
    if (mSelected)
        canvas->frame_rect(mFrame, SelectionPen());
}

Plot2dPane* Plot2dPane::parent()
{
    return mParent;
}
Plot2dPane* Plot2dPane::getCanvas()
{
    return mCanvas;
}
PlotView* Plot2dPane::getPlotView()
{
    return mParent ? mParent->getPlotView() : nullptr;
}

Plot2dPane* Plot2dPane::getUpperPaneOfType(char t)
{
    // Panes that are of a given type override this and answer for themselves. The walk ends with
    // null at a pane without a parent.
    return mParent ? mParent->getUpperPaneOfType(t) : nullptr;
}

MDom::Node* Plot2dPane::node()
{
    return mNode;
}
Tark::Rect Plot2dPane::GetFrameRect()
{
    return mFrame;
}

// A null element clears the mark, even on a pane whose own element is null.
void Plot2dPane::updateSelection(Tark::Canvas*, MDom::Element* e)
{
    select(e != nullptr && e == mElement);
}

bool Plot2dPane::contains(Tark::Point p)
{
    // All four edges count as inside.
    return mFrame.left <= p.x && p.x <= mFrame.right && mFrame.top <= p.y && p.y <= mFrame.bottom;
}

void Plot2dPane::select(bool on)
{
    // The mark is set before the view is told, and the view hears of selecting only, not of
    // deselecting.
    mSelected = on;
    if (on)
        if (PlotView* v = getPlotView())
            v->selectedPane(this);
}

Plot2dPane* Plot2dPane::mouse_down(Tark::Point&, int, Plot2dPane*)
{
    return nullptr;
}
int Plot2dPane::handleEvent(MDom::DomEvent&)
{
    // A result other than 0 ends the search in handleEventAround, so a child that keeps this
    // default stops its later siblings from being asked.
    return 2;
}
void Plot2dPane::calcFramerect(Tark::Rect r)
{
    mFrame = r;
}

Tark::Point Plot2dPane::m2p(double x, double y, bool clip)
{
    // Only coordinate systems answer; a pane outside one maps nowhere.
    return mParent ? mParent->m2p(x, y, clip) : Tark::Point();
}

Tark::Pen Plot2dPane::SelectionPen()
{
    return Tark::Pen(5, Tark::Color(200, 200, 200), Tark::Pen::solid);
}

// ---------------------------------------------------------------- Plot2dMultiPane

Plot2dMultiPane::Plot2dMultiPane(MDom::Node* node, Plot2dPane* parent) : Plot2dPane(node, parent) {}

// Children are owned: whatever is pushed into childs must come from new and be deleted nowhere
// else.
Plot2dMultiPane::~Plot2dMultiPane()
{
    for (Plot2dMultiPane* c : childs)
        delete c;
}

// The pane's own drawSelf comes after the children and so paints over them. What should lie
// beneath them belongs in preDrawSelf.
void Plot2dMultiPane::draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing)
{
    mFrame = r;
    preDrawSelf(canvas);
    for (Plot2dMultiPane* c : childs)
        c->draw(view, canvas, r, printing);
    drawSelf(canvas);
    postDrawSelf(canvas);
}

void Plot2dMultiPane::updateSelection(Tark::Canvas* canvas, MDom::Element* e)
{
    Plot2dPane::updateSelection(canvas, e);
    for (Plot2dMultiPane* c : childs)
        c->updateSelection(canvas, e);
}

// The first child that reports a hit wins, in document order. A pane that does not contain the
// point hides its whole subtree from the search.
Plot2dPane* Plot2dMultiPane::mouse_down(Tark::Point& p, int modifiers, Plot2dPane* pane)
{
    if (!contains(p))
        return nullptr;
    for (Plot2dMultiPane* c : childs)
        if (Plot2dPane* hit = c->mouse_down(p, modifiers, pane))
            return hit;
    return this;
}

void Plot2dMultiPane::ParseChilds() {}

void Plot2dMultiPane::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    // Each child starts from the bounds gathered so far; a child without a
    // range (NaN) keeps them, and bounds still NaN take the next child's.
    for (Plot2dMultiPane* c : childs) {
        // Works on copies, so a child that overwrites the values cannot lose the bounds gathered
        // so far. With bounds 0 to 2 and a child answering 1 to 5, the result is 0 to 5.
        double x0 = xmin, x1 = xmax, y0 = ymin, y1 = ymax;
        c->get_range(x0, x1, y0, y1);
        widenRange(xmin, xmax, x0);
        widenRange(xmin, xmax, x1);
        widenRange(ymin, ymax, y0);
        widenRange(ymin, ymax, y1);
    }
}

// Reaches the direct children only, not their descendants.
void Plot2dMultiPane::selectAllChilds(bool on)
{
    for (Plot2dMultiPane* c : childs)
        c->select(on);
}

void Plot2dMultiPane::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    for (Plot2dMultiPane* c : childs)
        c->calc_smallest_enclosing(canvas, r);
}

Plot2dPane* Plot2dMultiPane::findDeepestPaneHitBy(Tark::Point p)
{
    if (!contains(p))
        return nullptr;
    for (Plot2dMultiPane* c : childs)
        if (Plot2dPane* hit = c->findDeepestPaneHitBy(p))
            return hit;
    return this;
}

// Header and footer are both asked, and either may be null. An event on this pane's own node adds
// 2 and skips the children, which are otherwise asked in turn until one returns something other
// than 0.
int Plot2dMultiPane::handleEventAround(MDom::DomEvent& e, Plot2dPane* header, Plot2dPane* footer)
{
    int r = header ? header->handleEvent(e) : 0;
    if (footer)
        r |= footer->handleEvent(e);
    if (e.target() == mNode)
        return r | 2;
    for (std::size_t i = 0; i < childs.size() && r == 0; ++i)
        r |= childs[i]->handleEvent(e);
    return r;
}

// ---------------------------------------------------------------- StClipRect

void StClipRect::Adopt(Tark::Rect const& r, bool intersect)
{
    // Keeps the clip in force so that the destructor can put it back.
    hadClip = canvas->clip_rect(&saved);
    if (!hadClip) {
        canvas->clip_rect(r);
        return;
    }
    // A rectangle is cut to the clip there is: a frame reaching past the
    // scene still keeps what it holds inside it. An unset rectangle (all 0)
    // keeps the clip as it is.
    if (!intersect || r == Tark::Rect()) {
        canvas->clip_rect(saved);
        return;
    }
    // With a clip from 0 to 100 both ways and a rectangle with top 50, left -20, bottom 150 and
    // right 60, the result is top 50, left 0, bottom 100 and right 60.
    Tark::Rect const c(std::max(r.top, saved.top), std::max(r.left, saved.left),
                       std::min(r.bottom, saved.bottom), std::min(r.right, saved.right));
    // Rectangles that do not meet would give an inverted result. It becomes one of no width and
    // height instead.
    canvas->clip_rect(
        c.bottom < c.top || c.right < c.left ? Tark::Rect(c.top, c.left, c.top, c.left) : c);
}

// Nested clips must be undone in reverse order, which scoped objects do by themselves, and the
// canvas has to outlive this object.
StClipRect::~StClipRect()
{
    if (hadClip)
        canvas->clip_rect(saved);
    else
        canvas->no_clip_rect();
}

// ---------------------------------------------------------------- ModelRect

ModelRect::ModelRect(PlotDom::P2 const& a, PlotDom::P2 const& b)
    : top(a.y > b.y ? a.y : b.y),
      left(a.x < b.x ? a.x : b.x),
      bottom(a.y > b.y ? b.y : a.y),
      right(a.x < b.x ? b.x : a.x)
{}

bool ModelRect::intersects(ModelRect const& o) const
{
    // Model y grows upwards, so top is the larger value. Rectangles that only touch do intersect,
    // and so do those with NaN bounds, because no comparison then holds.
    return !(left > o.right || o.left > right || o.bottom > top || bottom > o.top);
}

// ---------------------------------------------------------------- DrawTools

void DrawTools::DrawPoint(Tark::Canvas* c, Tark::Point& p, Mut::Token const& style, long size)
{
    using namespace PlotDom;
    // A style that matches none of the tokens draws nothing.
    if (style == tok_Circles)
        DrawCircle(c, p, size, false);
    else if (style == tok_FilledCircles)
        DrawCircle(c, p, size, true);
    else if (style == tok_Squares)
        DrawSquare(c, p, size, false);
    else if (style == tok_FilledSquares)
        DrawSquare(c, p, size, true);
    else if (style == tok_Diamonds)
        DrawDiamond(c, p, size, false);
    else if (style == tok_FilledDiamonds)
        DrawDiamond(c, p, size, true);
    else if (style == tok_Crosses)
        DrawCross(c, p, size);
    else if (style == tok_XCrosses)
        DrawXCross(c, p, size);
    else if (style == tok_Stars) {
        DrawCross(c, p, size);
        // The diagonal arms are scaled by 1/sqrt(2) to come out about as long as the straight
        // ones: size 10 gives an offset of 7 each way, a length of about 9.9.
        DrawXCross(c, p, long(double(size) * 0.7071067811865476));
    }
}

void DrawTools::DrawCircle(Tark::Canvas* c, Tark::Point& p, long r, bool filled)
{
    if (r < 1)
        return;
    // The box is 2r wide and sits one unit right and down of the centre: a centre at 10 with r = 3
    // gives 8 to 14.
    Tark::Rect const box(long(p.y) - r + 1, long(p.x) - r + 1, long(p.y) + r + 1,
                         long(p.x) + r + 1);
    if (filled)
        c->fill_ellipse(box);
    else
        c->frame_ellipse(box);
}

void DrawTools::DrawSquare(Tark::Canvas* c, Tark::Point& p, long r, bool filled)
{
    if (r < 1)
        return;
    Tark::Rect const box(long(p.y) - r, long(p.x) - r, long(p.y) + r, long(p.x) + r);
    if (filled)
        c->fill_rect(box);
    else
        c->frame_rect(box);
}

void DrawTools::DrawCross(Tark::Canvas* c, Tark::Point& p, long r)
{
    if (r < 1)
        return;
    long const x = p.x, y = p.y;
    // Each arm is drawn in both directions, so each end is once the starting point and is painted
    // even on a canvas that leaves out a line's last point.
    c->line(Tark::Point(x - r, y), Tark::Point(x + r, y));
    c->line(Tark::Point(x, y - r), Tark::Point(x, y + r));
    c->line(Tark::Point(x + r, y), Tark::Point(x - r, y));
    c->line(Tark::Point(x, y + r), Tark::Point(x, y - r));
}

void DrawTools::DrawXCross(Tark::Canvas* c, Tark::Point& p, long r)
{
    if (r < 1)
        return;
    long const x = p.x, y = p.y;
    c->line(Tark::Point(x - r, y - r), Tark::Point(x + r, y + r));
    c->line(Tark::Point(x - r, y + r), Tark::Point(x + r, y - r));
    c->line(Tark::Point(x + r, y + r), Tark::Point(x - r, y - r));
    c->line(Tark::Point(x + r, y - r), Tark::Point(x - r, y + r));
}

void DrawTools::DrawDiamond(Tark::Canvas* c, Tark::Point& p, long r, bool filled)
{
    if (r < 1)
        return;
    long const x = p.x, y = p.y;
    // The corners go round in order, left, top, right, bottom. Any other order would make the
    // outline cross itself.
    Tark::Point const pts[4] = {Tark::Point(x - r, y), Tark::Point(x, y - r), Tark::Point(x + r, y),
                                Tark::Point(x, y + r)};
    if (filled)
        c->fill_polygon(pts, 4, false);
    else
        c->poly_line(pts, 4, true);
}

void DrawTools::DrawStar(Tark::Canvas*, Tark::Point&, long) {}

namespace {

// v truncated toward zero and saturated; 0 for NaN.
long truncated(double v)
{
    // Converting a double that does not fit is undefined in C++, so the value is limited first.
    // The 32-bit bounds apply even where long is wider: 3e9 gives 2147483647, and -2.7 gives -2.
    double const t = std::trunc(v);
    if (!(t == t))
        return 0;
    return t > 2147483647.0 ? 2147483647L : t < -2147483648.0 ? -2147483648L : long(t);
}

// Puts the font, character set and angle back on every way out.
class FontKeeper {
public:
    explicit FontKeeper(Tark::Canvas* c) : mCanvas(c), mFont(c->font()), mAngle(c->text_angle()) {}
    ~FontKeeper() { mCanvas->font(mFont, Tark::Gauge::local8bit, mAngle); }

private:
    Tark::Canvas* mCanvas;
    Tark::Font mFont;
    long mAngle;
};

}  // namespace

// Measures all lines first, then places them, and returns the upright box around the rotated
// block. The point where is both the anchor and the centre of rotation. Measuring only takes the
// same path without the text output, so both results agree.
Tark::Rect DrawTools::DrawMLText(Tark::Canvas* c, char const* text, Tark::Point where,
                                 Mut::Token hAlign, Mut::Token vAlign, Mut::Token justify,
                                 double angle, bool measureOnly)
{
    using namespace PlotDom;
    // Starts as the anchor itself, so empty text gives a rectangle without size, and otherwise the
    // anchor stays inside the result.
    Tark::Rect result(where.y, where.x, where.y, where.x);
    if (!text || !*text)
        return result;
    // Needed because the angle set below would otherwise stay on the canvas for the caller's next
    // text.
    FontKeeper keep(c);

    std::vector<SharedTools::TextFrag> lines;
    SharedTools::splitMLText(text, lines, nullptr);
    std::vector<Tark::Box> boxes;
    boxes.reserve(lines.size());
    long height = 0, width = 0;
    for (SharedTools::TextFrag const& f : lines) {
        Tark::Box const b = f.length ? c->text_box(f.text, long(f.length)) : Tark::Box();
        boxes.push_back(b);
        // An empty line counts with the X height. The drawing loop must advance by the same
        // amount, or the text would leave the returned box.
        height += f.length ? long(b.ascent) + b.descent : c->font_X_height();
        if (b.width > width)
            width = b.width;
    }
    // The first line is there, since splitMLText adds at least one fragment for text that is not
    // empty.
    long const ascent0 = lines[0].length ? boxes[0].ascent : c->font_ascent();

    long px = where.x, py = where.y;
    if (hAlign == tok_Center)
        px -= width / 2;
    else if (hAlign == tok_Right)
        px -= width;
    // From here py is the first baseline. For two lines of ascent 8 and descent 2 anchored at 100,
    // Top gives 108, Center 98 and Bottom 88, so the block spans 100 to 120, 90 to 110 or 80 to
    // 100. Other tokens leave the first baseline on the anchor.
    if (vAlign == tok_Top)
        py += ascent0;
    else if (vAlign == tok_Center)
        py -= height / 2 - ascent0;
    else if (vAlign == tok_Bottom)
        py -= height - ascent0;

    long const top = py - ascent0;
    Tark::Point const corners[4] = {Tark::Point(px, top), Tark::Point(px + width, top),
                                    Tark::Point(px, top + height),
                                    Tark::Point(px + width, top + height)};
    for (Tark::Point const& k : corners)
        result.merge(Rotate(k, where, angle));

    // Comes after the measuring, so the boxes are not taken with this angle. The font gets whole
    // degrees, while the positions below use the exact angle.
    if (angle != 0)
        c->font(c->font(), Tark::Gauge::local8bit, truncated(angle * 180 / M_PI));

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].length) {
            py += c->font_X_height();
            continue;
        }
        Tark::Box const& b = boxes[i];
        long x = px;
        // Lines are aligned within the widest one, whatever hAlign says: at width 100, a line of
        // 60 moves by 20 for Center and by 40 for Right.
        if (justify == tok_Center)
            x += (width - b.width) / 2;
        else if (justify == tok_Right)
            x += width - b.width;
        // Each line's start is turned about the common anchor, which keeps the lines in step at
        // any angle.
        Tark::Point const at = Rotate(Tark::Point(x, py), where, angle);
        if (!measureOnly)
            c->text(lines[i].text, long(lines[i].length), at);
        py += long(b.ascent) + b.descent;
    }
    return result;
}

// Canvas y grows downwards, so a positive angle turns counterclockwise on screen: a quarter turn
// about (0, 0) takes (10, 0) to (0, -10).
Tark::Point DrawTools::Rotate(Tark::Point p, Tark::Point c, double a)
{
    if (a == 0)
        return p;
    double const dx = double(p.x) - c.x, dy = double(p.y) - c.y;
    // A NaN angle or a far point saturates instead of overflowing.
    return Tark::Point(truncated(c.x + dx * std::cos(a) + dy * std::sin(a)),
                       truncated(c.y - dx * std::sin(a) + dy * std::cos(a)));
}

long DrawTools::Unit2Twips(double mm)
{
    // One millimetre is 56.7 twips, and the fraction is dropped: 2 mm gives 113.
    return truncated(mm * 567 / 10);
}

long DrawTools::Unit2Pixel(Tark::Canvas* c, double mm)
{
    long const t = Unit2Twips(mm);
    // Uses the width of the converted extent, so the horizontal resolution counts even for
    // vertical lengths.
    return c->twips_to_pixel(Tark::Extent(t, t)).width;
}

bool DrawTools::Is16BitSave(long v)
{
    // The range is symmetric and leaves out -32768, so the negated value fits as well.
    return -32767 <= v && v <= 32767;
}
bool DrawTools::Is16BitSave(Tark::Point& p)
{
    return Is16BitSave(long(p.x)) && Is16BitSave(long(p.y));
}

bool DrawTools::Is16BitSave(Tark::Rect& r)
{
    return Is16BitSave(long(r.top)) && Is16BitSave(long(r.left)) && Is16BitSave(long(r.bottom)) &&
           Is16BitSave(long(r.right));
}

}  // namespace Graph2d
