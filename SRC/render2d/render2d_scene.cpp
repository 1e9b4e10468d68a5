/*
 * Lays out and draws one plot scene within a rectangle and turns mouse zooms and moves into
 * changes of the document. Parsing builds panes from the scene's nodes: coordinate systems become
 * child panes, while header, footer and legend are held apart. Drawing then takes border, margins,
 * annotations and legend off the rectangle in turn, and the systems share what remains. A zoom or
 * move changes the first coordinate system and writes its ranges back as a View2d node, which can
 * rebuild the panes, so nothing may use the scene's fields after that. The last part runs the same
 * drawing without coordinate systems, for a caller that wants only the annotations on a pixmap or
 * in EPS.
 */
#include "render2d/render2d_scene.h"
#include "render2d/render2d_canvas.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_legend.h"
#include "render2d/render2d_style.h"
#include "render2d/render2d_view.h"
#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_object.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"
#include "plot/plot_view2d.h"
#include "tark/qt/tark_qt_canvas.h"
#include "tark/qt/tark_qt_writers.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Graph2d {

namespace {

// Converts to long without the undefined behaviour of casting a double out of range: NaN gives 0,
// and larger magnitudes stop at the 32-bit limits. So 595.35 gives 595, -2.7 gives -2 and 1e12
// gives 2147483647.
long truncLong(double v)
{
    double const t = std::trunc(v);
    // NaN is the one value that differs from itself. It has to be caught here because both range
    // tests below are false for it.
    if (!(t == t))
        return 0;
    if (t > 2147483647.0)
        return 2147483647L;
    // The lower limit is written as a subtraction because the literal 2147483648 does not fit a
    // 32-bit long.
    if (t < -2147483648.0)
        return -2147483647L - 1;
    return long(t);
}

// All four edges count as inside, so a click on the frame's last pixel still hits the scene.
bool inside(Tark::Rect const& r, Tark::Point p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Unlike inside, the comparisons are strict: rectangles that only share an edge do not intersect.
bool intersects(Tark::Rect const& a, Tark::Rect const& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// ---------------------------------------------------------------- header and footer

Plot2dAnnotPane::Plot2dAnnotPane(MDom::Node* node, Plot2dPane* parent, int kind)
    : Plot2dTextPane(node, parent, 0),
      mKind(kind),
      mColor(Tark::Color::black)
{}

// Must run before draw, which takes font, colour and alignment from here. The size is multiplied
// by 20, so 12 becomes 240. Any placement other than right or left, an unset one included, is
// centred.
void Plot2dAnnotPane::Setup(PlotDom::FontStyle const& style, Mut::Token placement)
{
    mFont = Tark::Font(style.family.text(), long(style.size) * 20, style.bold, style.italic);
    mColor = Tark::Color(uint8_t(style.colour.red()), uint8_t(style.colour.green()),
                         uint8_t(style.colour.blue()));
    mPlacement = placement == PlotDom::tok_Right ? 1 : placement == PlotDom::tok_Left ? 0 : 2;
    SetAlignment(style.alignment);
}

// Measures all lines first, since the block's width and a footer's top are known only then, and
// draws them in a second pass. Without text it returns early and leaves mFrame as it was, so the
// caller reads the height from before.
void Plot2dAnnotPane::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect r, bool)
{
    MDom::Node* first = mNode ? mNode->firstChild() : nullptr;
    MDom::Text* t = first ? first->asText() : nullptr;
    char const* text = t ? t->data() : nullptr;
    if (!text || !*text)
        return;
    // The font must be set before text_box is called, because the widths and heights below are
    // measured with it.
    canvas->font(mFont, Tark::Gauge::local8bit, 0);
    canvas->text_color(mColor);

    // Only CR LF breaks a line.
    std::vector<std::pair<char const*, long>> lines;
    // The pieces point into the node's own text and are not terminated, hence the lengths.
    // "a\r\n\r\nb" gives "a", an empty line and "b"; a trailing break gives an empty last line.
    for (char const* p = text;;) {
        char const* e = std::strstr(p, "\r\n");
        if (!e) {
            lines.emplace_back(p, long(std::strlen(p)));
            break;
        }
        lines.emplace_back(p, long(e - p));
        p = e + 2;
    }
    std::vector<long> widths;
    long height = 0, width = 0, a0 = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An empty line is measured as a space so that it keeps its height. The last line is
        // excepted and measured as it stands.
        bool const blank = lines[i].second == 0 && i + 1 < lines.size();
        Tark::Box const b =
            blank ? canvas->text_box(" ", 1) : canvas->text_box(lines[i].first, lines[i].second);
        height += long(b.ascent) + b.descent;
        width = std::max(width, long(b.width));
        widths.push_back(b.width);
        if (i == 0)
            a0 = b.ascent;
    }
    // y is a baseline, so the first line's ascent is added to the block's top. A header's block
    // starts at the top of r; a footer's ends at its bottom.
    long y = mKind == 0 ? long(r.top) + a0 : long(r.bottom) - height + a0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        long x = mPlacement == 0   ? long(r.left)
                 : mPlacement == 1 ? long(r.right) - width
                                   : long(r.left) + (r.width() - width) / 2;
        if (mAlignment == 1)
            x += width - widths[i];
        else if (mAlignment == 2)
            x += (width - widths[i]) / 2;
        if (!mMeasureOnly && lines[i].second > 0)
            canvas->text(lines[i].first, lines[i].second, Tark::Point(x, y));
        y += canvas->font_ascent() + canvas->font_descent();
    }
    // Only the height and being set count; never the zero rectangle.
    mFrame = Tark::Rect(r.top, r.left, long(r.top) + height, long(r.left) + std::max(width, 1L));
    mSize = Tark::Rect(0, 0, height, width);
}

// ---------------------------------------------------------------- scene

Plot2dScene::Plot2dScene(MDom::Node* node, Plot2dPane* parent)
    : Plot2dMultiPane(node, parent),
      mScene(dynamic_cast<PlotDom::SceneBase*>(mElement))
{
    // The scene keeps its own reference to the element until the destructor. mScene is null if the
    // node is of another class, and draw then shows nothing.
    if (mScene)
        mScene->ref();
}

Plot2dScene::~Plot2dScene()
{
    // Header, footer and legend are not in childs, so they are deleted here.
    delete mHeader;
    delete mFooter;
    delete mLegend;
    setStoredView(nullptr);
    if (mScene)
        mScene->unref();
}

void Plot2dScene::setStoredView(MDom::Node* v)
{
    mStoredView = v;
}

// Returns true if the node was a header or footer and has been taken. A second one of the same
// kind replaces the first.
bool Plot2dScene::parseAnnotation(MDom::Node* c)
{
    Mut::Token const tag = c->nodeName();
    if (tag != PlotDom::tok_Header && tag != PlotDom::tok_Footer)
        return false;
    bool const header = tag == PlotDom::tok_Header;
    auto* pane = new Plot2dAnnotPane(c, this, header ? 0 : 1);
    Plot2dAnnotPane*& slot = header ? mHeader : mFooter;
    delete slot;
    slot = pane;
    pane->ParseChilds();
    return true;
}

void Plot2dScene::ParseChilds()
{
    if (!mNode || !mNode->firstChild())
        return;
    for (MDom::Node* c = mNode->firstChild(); c; c = c->nextSibling()) {
        Mut::Token const tag = c->nodeName();
        if (tag == PlotDom::tok_CoordinateSystem2d) {
            auto* cs = new Plot2dCoordSystem(c, this);
            childs.push_back(cs);
            cs->ParseChilds();
        } else if (tag == PlotDom::tok_View2d) {
            setStoredView(c);
        } else {
            parseAnnotation(c);
        }
    }
    // The zoom is applied after the loop because the View2d node may come before the coordinate
    // system it applies to.
    if (PlotDom::View2d* z = PlotDom::View2d::zoomOf(mNode))
        if (Plot2dCoordSystem* cs = firstSystem())
            cs->zoom_to(z->xMin, z->xMax, z->yMin, z->yMax);
    getLegendInfo(mNode);
}

// Walks the tree depth first, so entries appear in document order, an object before those nested
// in it. It descends below hidden objects too. The legend is created with the first entry, so
// mLegend stays null when no object asks for one.
void Plot2dScene::getLegendInfo(MDom::Node* node)
{
    constexpr int kMaxEntries = 20;
    if (!node || (mLegend && mLegend->entries() >= kMaxEntries))
        return;
    for (MDom::Node* c = node->firstChild(); c; c = c->nextSibling()) {
        Mut::Token const tag = c->nodeName();
        auto* obj = tag == PlotDom::tok_Obj2d || tag == PlotDom::tok_Obj3d
                        ? dynamic_cast<PlotDom::ObjectBase*>(c)
                        : nullptr;
        if (obj && obj->getLegendEntry() && obj->getVisible()) {
            PlotDom::RGBA colour;
            if (!obj->getLegendColor(colour))
                colour.value &= 0x00ffffffu;
            Mut::Token const style = obj->getLineStyle();
            std::string text;
            MDom::Node* lt = c->findChild(PlotDom::tok_LegendText);
            MDom::Text* t = lt && lt->firstChild() ? lt->firstChild()->asText() : nullptr;
            Mut::FixedStringBase<char> const name = obj->getName();
            Mut::Token const type = obj->getType();
            // A LegendText with a child wins even when its text is empty, which allows a
            // deliberately blank entry. Otherwise the order is name, defining text, then type.
            if (lt && lt->firstChild())
                text = t && t->data() ? t->data() : "";
            else if (name.text() && *name.text())  // an unset name reads as empty
                text = name.text();
            else {
                // Objects of one type differ by what defines them.
                text = obj->definingText();
                if (text.empty() && type.text())
                    text = type.text();
            }
            if (!mLegend)
                mLegend = new Plot2dLegend(mNode, this, 0);
            if (mLegend->entries() >= kMaxEntries)
                return;
            mLegend->addEntry(text.c_str(), style, colour);
        }
        getLegendInfo(c);
    }
}

Plot2dCoordSystem* Plot2dScene::firstSystem() const
{
    return childs.empty() ? nullptr : dynamic_cast<Plot2dCoordSystem*>(childs[0]);
}

Plot2dPane* Plot2dScene::getFirstCS()
{
    return firstSystem();
}

PlotDom::PlotDocument* Plot2dScene::viewDocument()
{
    PlotView* v = getPlotView();
    return v ? v->document() : nullptr;
}

int Plot2dScene::handleEvent(MDom::DomEvent& e)
{
    // Header and footer are passed along explicitly because they are not among childs.
    return handleEventAround(e, mHeader, mFooter);
}

// The rectangle r shrinks step by step, and room turns false as soon as a step leaves too little
// space; later steps are then skipped. mFrame keeps the outer rectangle for hit tests, mBody what
// is left for the plot, empty if there is no room.
void Plot2dScene::draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing)
{
    mFrame = r;
    mBody = Tark::Rect();
    if (!mScene)
        return;
    PlotDom::SceneBase* s = mScene;
    PlotView* pv = dynamic_cast<PlotView*>(view);
    long const tenMm = DrawTools::Unit2Pixel(canvas, 10);
    bool room = true;
    long b = 0;
    bool borderKnown = false;
    Tark::Rect body;

    if (mPositioning != InCell) {
        long h, w, dl, db;
        // Relative sizes are fractions of r, the others go through Unit2Pixel; left and bottom are
        // offsets from r's lower left corner. In r 400 wide and 200 high, size 0.5 by 0.5 with
        // left 0.25 and bottom 0.1 gives left 100, right 300, top 80, bottom 180.
        if (mPositioning == Relative) {
            h = truncLong(std::fabs(s->getHeight()) * double(r.height()));
            w = truncLong(std::fabs(s->getWidth()) * double(r.width()));
            dl = truncLong(s->getLeft() * double(r.width()));
            db = truncLong(s->getBottom() * double(r.height()));
        } else {
            h = DrawTools::Unit2Pixel(canvas, s->getHeight());
            w = DrawTools::Unit2Pixel(canvas, s->getWidth());
            dl = DrawTools::Unit2Pixel(canvas, s->getLeft());
            db = DrawTools::Unit2Pixel(canvas, s->getBottom());
        }
        Tark::Rect S(long(r.bottom) - h - db, long(r.left) + dl, long(r.bottom) - db,
                     long(r.left) + dl + w);
        // A canvas with short coordinates cannot take positions beyond 16 bits, so a scene that
        // exceeds them is left out, as is one wholly outside r.
        if (!intersects(S, r) || (canvas->short_coordinates() && !DrawTools::Is16BitSave(S)))
            room = false;
        else
            r = S;
    }
    if (room) {
        mFrame = r;
        b = DrawTools::Unit2Pixel(canvas, s->getBorderWidth());
        borderKnown = true;
        // The border is taken off both sides, so at twice its width no interior would remain.
        if (2 * b >= r.height() || 2 * b >= r.width())
            room = false;
        else if (b != 0)
            r = Tark::Rect(long(r.top) + b, long(r.left) + b, long(r.bottom) - b,
                           long(r.right) - b);
    }
    bool framed = false;
    if (room) {
        if (!s->getBackgroundTransparent())
            canvas->fill_rect(r, solid(s->getBackgroundColor()));
        // Border and selection frame go under what the scene holds: labels
        // reach the scene's edge, and the frame must not cover them.
        if (b > 0)
            fillBorder(canvas, mFrame, b, solid(s->getBorderColor()));
        if (!mAnnotOnly)
            postDrawSelf(canvas);
        framed = true;
        long const tm = DrawTools::Unit2Pixel(canvas, s->getTopMargin());
        long const lm = DrawTools::Unit2Pixel(canvas, s->getLeftMargin());
        long const bm = DrawTools::Unit2Pixel(canvas, s->getBottomMargin());
        long const rm = DrawTools::Unit2Pixel(canvas, s->getRightMargin());
        if (tm + bm >= r.height() || lm + rm >= r.width())
            room = false;
        else {
            Tark::Rect const inner(long(r.top) + tm, long(r.left) + lm, long(r.bottom) - bm,
                                   long(r.right) - rm);
            long hh = 0, fh = 0;
            if (mHeader) {
                mHeader->Setup(s->getHeaderFont(), s->getHeaderAlignment());
                mHeader->draw(view, canvas, inner, printing);
                hh = mHeader->GetFrameRect().height();
            }
            // Header and footer are drawn in the same inner rectangle, one at its top and one at
            // its bottom. Only the check that follows finds out whether they leave anything
            // between them.
            if (mFooter) {
                mFooter->Setup(s->getFooterFont(), s->getFooterAlignment());
                mFooter->draw(view, canvas, inner, printing);
                fh = mFooter->GetFrameRect().height();
            }
            if (hh >= inner.height() || fh >= inner.height() || hh + fh >= inner.height())
                room = false;
            else
                body = Tark::Rect(long(inner.top) + hh, inner.left, long(inner.bottom) - fh,
                                  inner.right);
        }
    }
    // A body of 10 mm or less gets no legend, and below 5 mm, measured after the legend has taken
    // its share, the plot is dropped as well.
    if (room && body.height() > tenMm && mLegend && s->getLegendVisible()) {
        long const gap = DrawTools::Unit2Pixel(canvas, 2);
        mLegend->Setup(s->getLegendFont());
        Tark::Rect L = mLegend->prefered_size(canvas, false);
        // The legend gets at most half the body, so that a long one cannot crowd out the plot.
        if (L.height() > body.height() / 2)
            L.bottom = L.top + body.height() / 2;
        if (s->getLegendPlacement() == PlotDom::tok_Top) {
            L += Tark::Point(body.left, long(body.top) + gap);
            body.top = long(body.top) + L.height() + gap;
        } else {
            // The legend must be placed before body.bottom changes, as its position is computed
            // from it. With the bottom at 300, a legend 40 high and a gap of 6, it spans 254 to
            // 294 and the body ends at 248, one gap above it.
            L += Tark::Point(body.left, long(body.bottom) - L.height() - gap);
            body.bottom = long(body.bottom) - L.height() - 2 * gap;
        }
        Mut::Token const align = s->getLegendAlignment();
        if (align == PlotDom::tok_Center)
            L += Tark::Point((body.width() - L.width()) / 2, 0);
        else if (align == PlotDom::tok_Right)
            L += Tark::Point(body.width() - L.width(), 0);
        mLegend->draw(view, canvas, L, false);
    }
    if (room && body.height() < tenMm / 2)
        room = false;
    if (!room)
        body = Tark::Rect();
    mBody = body;

    if (mAnnotOnly) {
        // The rectangle is pushed even when empty, so a scene without room still reports one.
        if (pv)
            pv->push_scene_rect(body);
    } else {
        if (!room)
            return;
        if (!childs.empty()) {
            Tark::Rect m;
            for (std::size_t i = 0; i < childs.size(); ++i) {
                auto* cs = dynamic_cast<Plot2dCoordSystem*>(childs[i]);
                if (!cs)
                    continue;
                // The result holds four margin widths, not coordinates. The largest on each side
                // is used for all systems so that their plot areas coincide: top 5, left 20 and
                // top 10, left 12 combine to top 10, left 20.
                Tark::Rect const c = cs->preflight(view, canvas, body, true);
                if (i == 0)
                    m = c;
                else
                    m = Tark::Rect(std::max(long(m.top), long(c.top)),
                                   std::max(long(m.left), long(c.left)),
                                   std::max(long(m.bottom), long(c.bottom)),
                                   std::max(long(m.right), long(c.right)));
            }
            if (long(m.top) + m.bottom < body.height() && long(m.left) + m.right < body.width()) {
                Tark::Rect const plot(long(body.top) + m.top, long(body.left) + m.left,
                                      long(body.bottom) - m.bottom, long(body.right) - m.right);
                // Every system gets the common rectangle before the first one draws.
                for (Plot2dMultiPane* c : childs)
                    if (auto* cs = dynamic_cast<Plot2dCoordSystem*>(c))
                        cs->setObjectRect(plot);
                for (Plot2dMultiPane* c : childs)
                    c->draw(view, canvas, body, printing);
            }
        }
        drawSelf(canvas);
    }
    if (framed)
        return;
    if (borderKnown && b > 0)
        fillBorder(canvas, mFrame, b, solid(s->getBorderColor()));
    if (!mAnnotOnly)
        postDrawSelf(canvas);
}

// While the mouse drags, outlines the frame shifted by the distance from the click to the current
// position, clipped to the scene. A click at (50, 50) and the mouse at (60, 45) shift it by 10 and
// -5. The pen is restored afterwards.
void Plot2dScene::drawSelf(Tark::Canvas* canvas)
{
    if (!PlotView::sDragging || !inside(mFrame, PlotView::sLastClickWhere))
        return;
    Tark::Pen const saved = canvas->pen();
    canvas->pen(Tark::Pen(1, kGrey), true);
    canvas->clip_rect(mFrame);
    Tark::Rect moved = mFrame;
    moved += Tark::Point(long(PlotView::sLastMouseWhere.x) - PlotView::sLastClickWhere.x,
                         long(PlotView::sLastMouseWhere.y) - PlotView::sLastClickWhere.y);
    canvas->frame_rect(moved);
    canvas->no_clip_rect();
    canvas->pen(saved, true);
}

// Prefers the system that holds the selected pane, but only if it belongs to this scene; otherwise
// the first one is returned. A frame not yet set by drawing accepts any point.
Plot2dPane* Plot2dScene::findQueryCOS(Tark::Point& p, Plot2dPane* selected)
{
    if (mFrame != Tark::Rect() && !inside(mFrame, p))
        return nullptr;
    if (childs.empty())
        return nullptr;
    if (childs.size() == 1 || !selected)
        return childs[0];
    Plot2dPane* c = selected->getUpperPaneOfType(2);
    for (Plot2dMultiPane* cs : childs)
        if (cs == c)
            return c;
    return childs[0];
}

bool Plot2dScene::zoom(Tark::Rect& box)
{
    Plot2dCoordSystem* cs = firstSystem();
    if (!cs || !inside(mFrame, Tark::Point(box.left, box.top)) ||
        !inside(mFrame, Tark::Point(box.right, box.bottom)))
        return false;
    // Device y grows downwards, so the box's top left corner has the smallest x but the largest y.
    // The corners are therefore recombined into lower left and upper right for set_box.
    PlotDom::P2 a = cs->p2m(long(box.left), long(box.top));
    PlotDom::P2 b = cs->p2m(long(box.right), long(box.bottom));
    if (PlotDom::PlotDocument* doc = viewDocument()) {
        // set_box must come before store_view, which reads the ranges back from the system.
        cs->set_box(PlotDom::P2{a.x, b.y}, PlotDom::P2{b.x, a.y});
        store_view(doc);
    }
    return true;
}

bool Plot2dScene::zoom(Tark::Point& p, bool out)
{
    Plot2dCoordSystem* cs = firstSystem();
    if (!cs || !inside(mFrame, p))
        return false;
    // Internal units throughout, as p2m uses them, so a logarithmic axis
    // zooms by decades.
    double const x0 = cs->boxMin().x, x1 = cs->boxMax().x, y0 = cs->boxMin().y, y1 = cs->boxMax().y;
    PlotDom::P2 lo, hi;
    // Zooming out adds 0.309 of the range on each side and keeps the centre: 0 to 10 becomes -3.09
    // to 13.09. Zooming in centres on the clicked point and keeps 0.809 of the range: at 5 the
    // result is 0.955 to 9.045.
    if (out) {
        double const dx = std::fabs(x1 - x0) * 0.309, dy = std::fabs(y1 - y0) * 0.309;
        lo = PlotDom::P2{x0 - dx, y0 - dy};
        hi = PlotDom::P2{x1 + dx, y1 + dy};
    } else {
        PlotDom::P2 const m = cs->p2m(long(p.x), long(p.y));
        double const hx = std::fabs(x1 - x0) * 0.809 * 0.5, hy = std::fabs(y1 - y0) * 0.809 * 0.5;
        lo = PlotDom::P2{m.x - hx, m.y - hy};
        hi = PlotDom::P2{m.x + hx, m.y + hy};
    }
    if (PlotDom::PlotDocument* doc = viewDocument()) {
        cs->set_box(lo, hi);
        store_view(doc);
    }
    return true;
}

void Plot2dScene::handleMove(Tark::Point from, Tark::Point to)
{
    Plot2dCoordSystem* cs = firstSystem();
    if (!inside(mFrame, from) || !inside(mFrame, to) || !cs)
        return;
    // The zoom is the first system's: it moves alone.
    cs->handleMove(from, to);
    if (PlotDom::PlotDocument* doc = viewDocument())
        store_view(doc);
}

// On false the four outputs are left untouched, so a caller can preset them.
bool Plot2dScene::use_view(double& xmin, double& xmax, double& ymin, double& ymax)
{
    if (!mStoredView)
        return false;
    auto* v = dynamic_cast<PlotDom::View2d*>(mStoredView.get());
    if (!v)
        return false;
    xmin = v->xMin, xmax = v->xMax, ymin = v->yMin, ymax = v->yMax;
    return true;
}

void Plot2dScene::reset_view()
{
    PlotView* v = getPlotView();
    PlotDom::PlotDocument* doc = v ? v->document() : nullptr;
    if (!mStoredView || !mNode || !doc)
        return;
    // The view rebuilds its panes, this one included, once the zoom is
    // gone: keep what the change needs and touch no field afterwards.
    Mut::Ref<MDom::Node> node(mNode);
    Mut::Ref<MDom::Node> zoom(mStoredView);
    PlotView::batch(v, [&] {
        // Someone else may have detached the node already; removeChild is called only for an
        // actual child.
        if (zoom->parentNode() != node)
            return false;
        node->removeChild(zoom.get());
        return true;
    });
    // Uses the local v, as this pane may no longer exist.
    v->damage_all();
}

// Replaces the scene's stored View2d with the first system's current ranges. Callers must treat it
// as their last step: the batch may rebuild the panes.
void Plot2dScene::store_view(PlotDom::PlotDocument* doc)
{
    Plot2dCoordSystem* cs = firstSystem();
    if (!cs || !doc || !mNode)
        return;
    // Ranges and nodes are copied to locals up front, so the change below does not read this
    // pane's fields.
    double x0, x1, y0, y1;
    cs->getXRange(&x0, &x1);
    cs->getYRange(&y0, &y1);
    Mut::Ref<MDom::Node> node(mNode);
    Mut::Ref<MDom::Node> old(mStoredView);
    PlotView::batch(getPlotView(), [&] {
        Mut::Ref<MDom::Element> e(doc->createElement(PlotDom::tok_View2d));
        if (!e)
            return false;
        // Starts an undo step only once the new element exists, so a failed creation leaves no
        // empty step. The second call, after the last change, keeps later edits out of it.
        doc->newUndoTask();
        e->setAttribute(PlotDom::tok_ViewXMin, Mut::DoubleVariant(x0));
        e->setAttribute(PlotDom::tok_ViewXMax, Mut::DoubleVariant(x1));
        e->setAttribute(PlotDom::tok_ViewYMin, Mut::DoubleVariant(y0));
        e->setAttribute(PlotDom::tok_ViewYMax, Mut::DoubleVariant(y1));
        // The old view goes only once the new one exists.
        if (old && old->parentNode() == node)
            node->removeChild(old.get());
        node->appendChild(e.get());
        // The plot no longer shows what its command computed: a
        // recalculation samples the zoomed range.
        if (MDom::Element* root = doc->documentElement())
            root->setAttribute(PlotDom::tok_Consistent, Mut::BoolVariant(false));
        doc->newUndoTask();
        return true;
    });
}

// ---------------------------------------------------------------- 3D stand-in

Plot3dDummyScene::Plot3dDummyScene(MDom::Node* node, Plot2dPane* parent) : Plot2dScene(node, parent)
{
    // Makes draw stop after background, border, annotations and legend and report the remaining
    // body instead of filling it.
    mAnnotOnly = true;
}

// Takes only header, footer and legend entries. Coordinate systems and stored views are passed
// over, so childs stays empty.
void Plot3dDummyScene::ParseChilds()
{
    if (!mNode)
        return;
    for (MDom::Node* c = mNode->firstChild(); c; c = c->nextSibling())
        parseAnnotation(c);
    getLegendInfo(mNode);
}

}  // namespace Graph2d

// ---------------------------------------------------------------- annotation entry points

namespace Graph2d {

namespace {

// A plot scene over the caller's document, which outlives it.
class NonOwningPlotScene : public PlotScene {
public:
    explicit NonOwningPlotScene(PlotDom::PlotDocument* doc)
    {
        // The base class has already made a document of its own, which is disposed of before the
        // caller's takes its place with a reference added.
        document->tearDown();
        document->unref();
        document = doc;
        if (document)
            document->ref();
    }
    ~NonOwningPlotScene() override
    {
        if (document)
            document->unref();
        // Cleared so that the base destructor, which runs next, does not find the caller's
        // document.
        document = nullptr;
    }
};

// The EPS writer with the caller's prolog text after the kit's.
class Qt_EPS_3D_Canvas : public Tark::Qt_EPS_Canvas {
public:
    Qt_EPS_3D_Canvas(std::ostream& out, Tark::Extension const& e, char const* prolog)
        : Tark::Qt_EPS_Canvas(out, e),
          mProlog(prolog)
    {}
    void put_prolog() override
    {
        Tark::Qt_EPS_Canvas::put_prolog();
        if (mProlog)
            out() << mProlog;
    }

private:
    // Only the pointer is kept: the text must stay valid until the prolog is written. Null adds
    // nothing.
    char const* mProlog;
};

// Scene, view and their implementations bound around a document for one call.
struct AnnotStage {
    // Scene and view must each be linked to their implementation, and the implementations to them,
    // before final_construct runs.
    explicit AnnotStage(PlotDom::PlotDocument* doc) : scene(doc)
    {
        sceneImp.view(&view);
        viewImp.scene(&scene);
        scene.implementation(&sceneImp);
        view.implementation(&viewImp);
        view.final_construct();
    }
    // Runs before the members are destroyed, so the view is detached while everything it is linked
    // to still exists.
    ~AnnotStage() { view.detach(); }

    Tark::RenderSceneImp sceneImp;
    NonOwningPlotScene scene;
    Tark::RenderViewImp viewImp;
    PlotView view;
};

// Fails, leaving both outputs unchanged, unless the document's root is a Canvas. Sizes are scaled
// by 56.7 and cut to whole units: 10.5 gives 595.
bool getExtent(PlotDom::PlotDocument* doc, long& width, long& height)
{
    auto* canvas = doc ? dynamic_cast<PlotDom::Canvas*>(doc->documentElement()) : nullptr;
    if (!canvas)
        return false;
    width = truncLong(canvas->getWidth() * 56.7);
    height = truncLong(canvas->getHeight() * 56.7);
    return true;
}

}  // namespace

// The pixmap must really be a QPixmap, since the cast from void cannot check it. A null document
// counts as success with nothing drawn. The rectangles left free for the plots are returned
// through rects.
bool renderSceneAnnotations(PlotDom::PlotDocument* document, long, long, long width, long height,
                            long x, long y, bool fit, void* pixmap, long resolution, bool printing,
                            std::vector<long>& rects)
{
    Tark::Extension const E(y, x, y + height, x + width);
    Tark::Qt_Pixmap_Canvas canvas(E, static_cast<QPixmap*>(pixmap), unsigned(resolution));
    canvas.printing(printing);
    if (!document)
        return true;
    // Declared after the canvas, so the stage is torn down first.
    AnnotStage stage(document);
    stage.view.set_scene_extension(E);
    stage.view.viewport_layout(fit ? PlotView::Fit : PlotView::AtOrigin, true);
    stage.view.draw_scene_annotations(&canvas, &rects);
    return true;
}

bool renderSceneAnnotationsEPS(PlotDom::PlotDocument* document, std::ostream& out,
                               char const* prolog)
{
    // Checked before the canvas exists, so a document without an extent writes nothing to the
    // stream.
    long w = 0, h = 0;
    if (!getExtent(document, w, h))
        return false;
    Qt_EPS_3D_Canvas canvas(out, Tark::Extension(0, 0, h, w), prolog);
    AnnotStage stage(document);
    stage.view.viewport_layout(PlotView::AtOrigin, true);
    // The header has to reach the stream before any drawing does.
    canvas.put_header();
    stage.view.draw_scene_annotations(&canvas, nullptr);
    return true;
}

}  // namespace Graph2d
