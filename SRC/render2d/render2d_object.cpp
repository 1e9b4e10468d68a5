/*
 * Builds the panes for groups, objects, frames and texts, and decides by the animation time which
 * of them show. ParseChilds walks the document downwards, takes each primitive's pane from a table
 * of makers and reports frame and matrix times to the canvas. Drawing follows the same tree: a
 * group keeps its matrix on the shared mTransformList while its children draw, an object handles
 * times outside its span, and a frame tests its own life span, then draws the title its object
 * supplies. ParseChilds has to run before drawing, since children, matrices and life spans come
 * from it.
 */
#include "render2d/render2d_object.h"
#include "render2d/render2d_canvas.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_arrays.h"
#include "render2d/render2d_lines.h"
#include "render2d/render2d_points.h"
#include "plot/plot_group.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_text2d.h"
#include "plot/plot_tokens.h"
#include "plot/plot_transform.h"

#include <cmath>
#include <map>

namespace Graph2d {

namespace {

double const kTimeSlack = 1e-10;

Plot2dCanvas* canvasOf(Plot2dPane* p)
{
    return dynamic_cast<Plot2dCanvas*>(p->getCanvas());
}

// NaN stands for no time. Comparisons with NaN are false, so the time tests in the draw methods
// then hide nothing and transformAt runs on to the last matrix.
double currentTime(Plot2dPane* p)
{
    Plot2dCanvas* c = canvasOf(p);
    return c ? c->currentTime() : PlotDom::kModelNaN;
}

void widen(Plot2dPane* p, double t)
{
    if (Plot2dCanvas* c = canvasOf(p))
        c->widenTimeRange(t);
}

void setFont(Tark::Canvas* c, PlotDom::FontStyle const& f)
{
    // The last argument sets the text angle back to 0, so a caller that needs the old angle must
    // save it first.
    c->font(Tark::Font(f.family.text(), long(f.size) * 20, f.bold, f.italic),
            Tark::Gauge::local8bit, 0);
    c->text_color(
        Tark::Color(uint8_t(f.colour.red()), uint8_t(f.colour.green()), uint8_t(f.colour.blue())));
}

bool isGroupTag(Mut::Token t)
{
    using namespace PlotDom;
    return t == tok_Group2d || t == tok_Transform2d || t == tok_Rotate2d || t == tok_Translate2d ||
           t == tok_Scale2d;
}

// Looks at the first child only: the result is null for a null node, a node without children, or a
// first child that is not text.
char const* textOf(MDom::Node* n)
{
    MDom::Node* first = n ? n->firstChild() : nullptr;
    MDom::Text* t = first ? first->asText() : nullptr;
    return t ? t->data() : nullptr;
}

// The normalised rectangle spanned by two points.
Tark::Rect spanned(Tark::Point a, Tark::Point b)
{
    return Tark::Rect(std::min(a.y, b.y), std::min(a.x, b.x), std::max(a.y, b.y),
                      std::max(a.x, b.x));
}

std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& makers()
{
    // Built on first use. The fill functions get the table t as an argument because makers() must
    // not be entered again while its static is still being initialised.
    static std::map<Mut::Token, Plot2dImg::PrimitiveMaker> m = [] {
        std::map<Mut::Token, Plot2dImg::PrimitiveMaker> t;
        addPointPanes(t);
        addArrayPanes(t);
        addLinePanes(t);
        return t;
    }();
    return m;
}

Plot2dMultiPane* makeText(MDom::Node* node, Plot2dImg* frame)
{
    // The text pane's constructor takes an extra int, so the generic Plot2dImg::make template does
    // not fit it.
    auto* t = new Plot2dTextPane(node, frame, 0);
    t->ParseChilds();
    return t;
}

}  // namespace

// ---------------------------------------------------------------- transform

Plot2dTransform::Plot2dTransform(MDom::Node* tr) : mTime(PlotDom::kModelNaN)
{
    // Any other node leaves the identity matrix from the member defaults and a NaN time.
    if (auto* t = dynamic_cast<PlotDom::Tr2d*>(tr)) {
        mSx = t->shift.x, mSy = t->shift.y;
        mA11 = t->row1.x, mA12 = t->row1.y;
        mA21 = t->row2.x, mA22 = t->row2.y;
        mTime = t->getTime();
    }
}

void Plot2dTransform::apply(double& x, double& y)
{
    // Both inputs are copied because x is overwritten before y is computed. With rows (0, -1) and
    // (1, 0) and shift (5, 0), the point (2, 3) becomes (-3 + 5, 2) = (2, 2).
    double const x0 = x, y0 = y;
    x = mA11 * x0 + mA12 * y0 + mSx;
    y = mA21 * x0 + mA22 * y0 + mSy;
}

void Plot2dTransform::apply(PlotDom::P2& p)
{
    apply(p.x, p.y);
}

// Leaves out the shift, as directions need: textAngle sends a direction through this, and a shift
// would turn it.
void Plot2dTransform::applyLinear(double& x, double& y) const
{
    double const x0 = x, y0 = y;
    x = mA11 * x0 + mA12 * y0;
    y = mA21 * x0 + mA22 * y0;
}

void Plot2dTransform::mappingKey(std::vector<double>& out) const
{
    // Appends six numbers without clearing, so the keys of several matrices can follow one another
    // in one vector. The time is not part of the key.
    out.insert(out.end(), {mA11, mA12, mA21, mA22, mSx, mSy});
}

double Plot2dTransform::getTime()
{
    return mTime;
}

// ---------------------------------------------------------------- group

Plot2dGroup::Plot2dGroup(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

// The group owns its matrices, while the base destructor deletes the children. mTransformList
// holds bare pointers to these matrices, so a group must not be destroyed while it is drawing.
Plot2dGroup::~Plot2dGroup()
{
    for (Plot2dTransform* t : mTransforms)
        delete t;
}

MDom::Element* Plot2dGroup::getPlotdomObject()
{
    return mElement;
}

// Matrices are kept in document order, and transformAt stops at the first one that is too late, so
// they have to stand in ascending time.
void Plot2dGroup::ParseChilds()
{
    if (!mNode)
        return;
    for (MDom::Node* c = mNode->firstChild(); c; c = c->nextSibling()) {
        Mut::Token const tag = c->nodeName();
        if (tag == PlotDom::tok_Obj2d) {
            auto* o = new Plot2dObject(c, this);
            o->ParseChilds();
            childs.push_back(o);
        } else if (isGroupTag(tag)) {
            // The panes recurse once per level, when built and at every
            // drawing.
            if (PlotDom::nestsTooDeep(c)) {
                // The whole subtree is left out, which bounds the recursion of both parsing and
                // drawing.
                PlotDom::reportTooDeep(c);
                continue;
            }
            auto* g = new Plot2dGroup(c, this);
            g->ParseChilds();
            childs.push_back(g);
        } else if (tag == PlotDom::tok_Tr2d) {
            mTransforms.push_back(new Plot2dTransform(c));
            widen(this, mTransforms.back()->getTime());
        }
    }
}

// With times 0, 1 and 2, t = 1.5 gives the matrix of time 1. With times 5 and 7, t = 1 gives that
// of time 5, because the first is chosen before the loop starts.
Plot2dTransform* Plot2dGroup::transformAt(double t) const
{
    if (mTransforms.empty())
        return nullptr;
    Plot2dTransform* chosen = mTransforms.front();
    for (Plot2dTransform* tr : mTransforms) {
        if (tr->getTime() > t)
            break;
        chosen = tr;
    }
    return chosen;
}

void Plot2dGroup::draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing)
{
    if (Plot2dTransform* tr = transformAt(currentTime(this))) {
        // Enclosing groups have pushed theirs already, so the innermost matrix is at the back of
        // the list.
        mTransformList.push_back(tr);
        try {
            Plot2dMultiPane::draw(view, canvas, r, printing);
        } catch (...) {
            // The list is shared by all panes, so an entry left behind by an exception would
            // transform whatever is drawn next.
            mTransformList.pop_back();
            throw;
        }
        mTransformList.pop_back();
        return;
    }
    // A transformation without matrices draws its children untransformed.
    auto* g = dynamic_cast<PlotDom::GroupBase*>(mElement);
    if (g && !g->visible)
        return;
    Plot2dMultiPane::draw(view, canvas, r, printing);
}

void Plot2dGroup::updateSelection(Tark::Canvas* canvas, MDom::Element* e)
{
    // The base call passes the selection on to the children. A group with matrices then drops its
    // own mark, so no selection frame is drawn around it.
    Plot2dMultiPane::updateSelection(canvas, e);
    if (!mTransforms.empty())
        select(false);
}

void Plot2dGroup::calcFramerect(Tark::Rect)
{
    // The bounds start as NaN, meaning no range yet, so that the first child with a range sets
    // them. The two corners may map to either order on the canvas, which spanned sorts out.
    double x0 = PlotDom::kModelNaN, x1 = x0, y0 = x0, y1 = x0;
    get_range(x0, x1, y0, y1);
    mFrame = spanned(m2p(x1, y0, true), m2p(x0, y1, true));
}

// ---------------------------------------------------------------- object

Plot2dObject::Plot2dObject(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

Plot2dObject::~Plot2dObject() = default;

MDom::Element* Plot2dObject::getPlotdomObject()
{
    return mElement;
}

// Each frame's life ends where the next one starts: frames at 0, 1 and 3 end at 1, at 3 and never.
// A child's ParseChilds must come before lifeStart is asked, because it reads the time.
void Plot2dObject::ParseChilds()
{
    if (!mNode)
        return;
    Plot2dImg* previous = nullptr;
    for (MDom::Node* c = mNode->firstChild(); c; c = c->nextSibling()) {
        Mut::Token const tag = c->nodeName();
        if (tag == PlotDom::tok_Img2d) {
            auto* f = new Plot2dImg(c, this);
            f->ParseChilds();
            if (previous)
                previous->lifeEnd(f->lifeStart());
            previous = f;
            childs.push_back(f);
        } else if (tag == PlotDom::tok_Title) {
            mTitle = c;
        }
    }
}

char const* Plot2dObject::getTitle()
{
    return textOf(mTitle);
}

// On success the canvas is left with the title's font and colour, so the caller restores what it
// needs. On failure the canvas, hAlign and justify are untouched, but text may have been set to
// null.
bool Plot2dObject::titleSetup(Tark::Canvas* c, char const*& text, Mut::Token& hAlign,
                              Mut::Token& justify)
{
    auto* obj = dynamic_cast<PlotDom::ObjectBase*>(mElement);
    if (!obj || supressTitle() || !(text = getTitle()))
        return false;
    PlotDom::FontStyle const f = obj->getTitleFont();
    setFont(c, f);
    hAlign = obj->getTitleAlignment();
    justify = f.alignment;
    return true;
}

bool Plot2dObject::titleAbove()
{
    auto* obj = dynamic_cast<PlotDom::ObjectBase*>(mElement);
    if (!obj || !obj->getVisible() || supressTitle() || !getTitle())
        return false;
    for (Plot2dMultiPane* c : childs)
        if (auto* img = dynamic_cast<PlotDom::ImgBase*>(c->node()))
            if (std::isnan(img->titlePositionY))
                return true;
    return false;
}

Plot2dPane* Plot2dObject::getUpperPaneOfType(char t)
{
    // Type 1 is the object itself. Frames use this walk up the parents to find their object, and
    // type 2 to find the coordinate system.
    if (t == 1)
        return this;
    return mParent ? mParent->getUpperPaneOfType(t) : nullptr;
}

// Marks the primitives inside every frame rather than the object. The call is not passed down, so
// selecting any other element clears them all.
void Plot2dObject::updateSelection(Tark::Canvas*, MDom::Element* e)
{
    bool const on = e != nullptr && e == mElement;
    for (Plot2dMultiPane* c : childs)
        c->selectAllChilds(on);
}

void Plot2dObject::calcFramerect(Tark::Rect)
{
    double x0 = PlotDom::kModelNaN, x1 = x0, y0 = x0, y1 = x0;
    get_range(x0, x1, y0, y1);
    mFrame = spanned(m2p(x1, y0, false), m2p(x0, y1, false));
}

void Plot2dObject::draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing)
{
    auto* obj = dynamic_cast<PlotDom::ObjectBase*>(mElement);
    if (!obj || !obj->getVisible())
        return;
    double const t = currentTime(this);
    double const b = obj->getTimeBegin(), e = obj->getTimeEnd();
    // The slack keeps rounding in the animation time from counting as outside: with begin 2, a
    // time of 2 - 1e-11 still takes the normal path.
    if (t < b - kTimeSlack) {
        if (!obj->getVisibleBeforeBegin() || childs.empty())
            return;
        // The cast relies on ParseChilds putting nothing but frames into childs.
        auto* first = static_cast<Plot2dImg*>(childs.front());
        double const saved = first->lifeStart();
        // Without a start the frame passes its own time test. With a start at 2 and t = 1 it would
        // otherwise hide itself. The saved value goes back afterwards.
        first->lifeStart(PlotDom::kModelNaN);
        first->draw(view, canvas, r, printing);
        first->lifeStart(saved);
        return;
    }
    if (t > e + kTimeSlack) {
        if (!obj->getVisibleAfterEnd() || childs.empty())
            return;
        auto* last = static_cast<Plot2dImg*>(childs.back());
        double const saved = last->lifeEnd();
        last->lifeEnd(PlotDom::kModelNaN);
        last->draw(view, canvas, r, printing);
        last->lifeEnd(saved);
        return;
    }
    Plot2dMultiPane::draw(view, canvas, r, printing);
}

// ---------------------------------------------------------------- frame

Plot2dImg::Plot2dImg(MDom::Node* node, Plot2dPane* parent)
    : Plot2dMultiPane(node, parent),
      mLifeStart(PlotDom::kModelNaN),
      mLifeEnd(PlotDom::kModelNaN)
{}

MDom::Element* Plot2dImg::getPlotdomObject()
{
    return mElement;
}

// Replaces an existing entry for the tag. An entry for Text2d has no effect, because makePrimitive
// handles that tag before it looks at the table.
void Plot2dImg::registerPrimitive(Mut::Token tag, PrimitiveMaker make)
{
    makers()[tag] = make;
}

Plot2dMultiPane* Plot2dImg::makePrimitive(MDom::Node* node, Plot2dImg* frame)
{
    Mut::Token const tag = node->nodeName();
    if (tag == PlotDom::tok_Text2d)
        return makeText(node, frame);
    auto const it = makers().find(tag);
    return it == makers().end() || !it->second ? nullptr : it->second(node, frame);
}

void Plot2dImg::ParseChilds()
{
    // A frame without children returns before its time is read, so its start stays NaN and the
    // canvas's time range is not widened by it.
    if (!mNode || !mNode->firstChild())
        return;
    if (auto* img = dynamic_cast<PlotDom::ImgBase*>(mNode))
        mLifeStart = img->getTime();
    widen(this, mLifeStart);
    for (MDom::Node* c = mNode->firstChild(); c; c = c->nextSibling())
        if (Plot2dMultiPane* p = makePrimitive(c, this))
            childs.push_back(p);
}

Tark::Point Plot2dImg::titleAnchor(Tark::Rect r, Mut::Token hAlign)
{
    auto* img = dynamic_cast<PlotDom::ImgBase*>(mNode);
    auto* cs = dynamic_cast<Plot2dCoordSystem*>(getUpperPaneOfType(2));
    double const x = img ? img->titlePositionX : PlotDom::kModelNaN;
    double const y = img ? img->titlePositionY : PlotDom::kModelNaN;
    // An open coordinate is NaN, for which x == x is false. It is mapped as 0 just to get a point,
    // and that component is replaced below.
    Tark::Point p = m2p(x == x ? x : 0, y == y ? y : 0, false);
    if (x != x)
        p.x = cs ? cs->titleX(hAlign) : r.left;
    long baseline;
    if (y != y)
        p.y = cs && cs->titleBaseline(getUpperPaneOfType(1), baseline) ? baseline : r.top;
    return p;
}

void Plot2dImg::draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing)
{
    double const t = currentTime(this);
    // The life span is half open: of two frames starting at 0 and 1, only the second shows at t =
    // 1. A NaN bound is no bound.
    if ((mLifeStart == mLifeStart && mLifeStart > t) || (mLifeEnd == mLifeEnd && t >= mLifeEnd))
        return;
    Plot2dMultiPane::draw(view, canvas, r, printing);
    auto* o = dynamic_cast<Plot2dObject*>(getUpperPaneOfType(1));
    char const* text = nullptr;
    Mut::Token hAlign, justify;
    if (!o || !o->titleSetup(canvas, text, hAlign, justify))
        return;
    DrawTools::DrawMLText(canvas, text, titleAnchor(r, hAlign), hAlign, PlotDom::tok_Baseline,
                          justify, 0, false);
}

void Plot2dImg::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    Plot2dMultiPane::calc_smallest_enclosing(canvas, r);
    auto* img = dynamic_cast<PlotDom::ImgBase*>(mNode);
    auto* cs = dynamic_cast<Plot2dCoordSystem*>(getUpperPaneOfType(2));
    auto* o = dynamic_cast<Plot2dObject*>(getUpperPaneOfType(1));
    // A title above the plot area is laid out by the coordinate system.
    if (!img || !cs || !o || std::isnan(img->titlePositionY))
        return;
    if (!cs->isInXRange(img->titlePositionX) || !cs->isInYRange(img->titlePositionY))
        return;
    char const* text = nullptr;
    Mut::Token hAlign, justify;
    // Saved before titleSetup changes the font. When titleSetup fails, the font is unchanged and
    // nothing has to be put back.
    Tark::Font const saved = canvas->font();
    if (!o->titleSetup(canvas, text, hAlign, justify))
        return;
    // The title is measured against the coordinate system's frame, not r, which is the rectangle
    // being gathered here.
    r.merge(DrawTools::DrawMLText(canvas, text, titleAnchor(cs->GetFrameRect(), hAlign), hAlign,
                                  PlotDom::tok_Baseline, justify, 0, true));
    canvas->font(saved, Tark::Gauge::local8bit, 0);
}

// ---------------------------------------------------------------- text

Plot2dTextPane::Plot2dTextPane(MDom::Node* node, Plot2dPane* parent, int)
    : Plot2dMultiPane(node, parent)
{}

void Plot2dTextPane::SetAlignment(Mut::Token t)
{
    // Any token other than Right or Left counts as centred.
    mAlignment = t == PlotDom::tok_Right ? 1 : t == PlotDom::tok_Left ? 0 : 2;
}

void Plot2dTextPane::updateSelection(Tark::Canvas*, MDom::Element* e)
{
    select(e != nullptr && e == mElement);
}

// Sends the direction (1, 0) through the stacked matrices and adds the angle it ends up with. A
// matrix with rows (0, -1) and (1, 0) gives (0, 1), so dx is 0 and 90 degrees are added.
double Plot2dTextPane::textAngle(double rotation)
{
    double a = rotation * 180 / M_PI;
    if (!mTransformList.empty()) {
        double dx = 1, dy = 0;
        // Runs backwards because the innermost group, pushed last, acts first.
        for (auto it = mTransformList.rbegin(); it != mTransformList.rend(); ++it)
            (*it)->applyLinear(dx, dy);
        if (dx != 0)
            a += std::atan(dy / dx) * 180 / M_PI + (dx < 0 ? 180 : 0);
        else
            a += dy >= 0 ? 90 : 270;
    }
    if (a != 0 && std::isfinite(a)) {
        // fmod keeps the sign, so -390 becomes -30 and then 330. NaN and infinite angles skip this
        // step and are returned as they are.
        a = std::fmod(a, 360.0);
        if (a < 0)
            a += 360;
    }
    return a;
}

// Needs a Text2d element and a text that is not null, which both callers check. Measuring sets the
// font but leaves the text colour alone.
Tark::Rect Plot2dTextPane::layout(Tark::Canvas* canvas, bool measureOnly)
{
    auto* t = dynamic_cast<PlotDom::Text2d*>(mElement);
    char const* text = textOf(mNode);
    PlotDom::ObjectStyleGetter style(t);
    PlotDom::FontStyle const f = style.getTextFont();
    if (measureOnly)
        canvas->font(Tark::Font(f.family.text(), long(f.size) * 20, f.bold, f.italic),
                     Tark::Gauge::local8bit, 0);
    else
        setFont(canvas, f);
    Tark::Point const anchor = m2p(t->position.x, t->position.y, false);
    double const a = textAngle(t->textRotation);
    return DrawTools::DrawMLText(canvas, text, anchor, style.getHorizontalAlignment(),
                                 style.getVerticalAlignment(), f.alignment, a * M_PI / 180,
                                 measureOnly);
}

void Plot2dTextPane::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect, bool)
{
    if (!dynamic_cast<PlotDom::Text2d*>(mElement) || !textOf(mNode))
        return;
    Tark::Font const saved = canvas->font();
    long const angle = canvas->text_angle();
    // The frame is the extent of the rotated text, not the rectangle passed in, so the selection
    // frame drawn below fits the text.
    mFrame = layout(canvas, false);
    canvas->text_color(Tark::Color::black);
    canvas->font(saved, Tark::Gauge::local8bit, angle);
    postDrawSelf(canvas);
}

void Plot2dTextPane::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    if (!dynamic_cast<PlotDom::Text2d*>(mElement) || !textOf(mNode))
        return;
    Tark::Font const saved = canvas->font();
    long const angle = canvas->text_angle();
    r.merge(layout(canvas, true));
    canvas->font(saved, Tark::Gauge::local8bit, angle);
}

}  // namespace Graph2d
