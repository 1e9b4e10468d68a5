/*
 * Lays out and paints a whole plot picture. ParseChilds turns the child nodes into scenes plus an
 * optional header and footer, and draw then works from the outside in: pictureRect gives the outer
 * rectangle, border and margins are cut off, and sceneArea leaves the space the grid layouts
 * divide. The rectangles of the last draw stay in mOuter, mFrame and mInner, which drawSelf and
 * getOuterRect rely on, so draw has to run first. Zoom, move and query calls go to the scenes in
 * child order. Some edits rebuild the pane tree and delete this object, so the code after them
 * works from locals.
 */
#include "render2d/render2d_canvas.h"
#include "render2d/render2d_view.h"
#include "render2d/render2d_style.h"
#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_time_range.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph2d {

namespace {

// A finite double truncated into a long; false for NaN, infinities and
// values no long holds.
bool truncToLong(double v, long& out)
{
    double const t = std::trunc(v);
    // The limits are those of a 32-bit long, so the result is the same where long is wider. NaN
    // passes both comparisons, which is why isfinite is needed as well.
    if (!std::isfinite(t) || t > 2147483647.0 || t < -2147483648.0)
        return false;
    out = long(t);
    return true;
}

}  // namespace

Plot2dCanvas::Plot2dCanvas(MDom::Node* root, Plot2dPane* parent)
    : Plot2dMultiPane(root, parent),
      mBeginTime(PlotDom::kModelNaN),
      mEndTime(PlotDom::kModelNaN),
      mCurrentTime(PlotDom::kModelNaN),
      mCanvasElement(dynamic_cast<PlotDom::Canvas*>(mElement)),
      mView(nullptr),
      mBorderWidth(0),
      mHeader(nullptr),
      mFooter(nullptr),
      mAnnotOnly(false)
{
    // The cast gives null for a node of another type; draw then returns early. The reference taken
    // here is paired with the unref in the destructor.
    if (mCanvasElement)
        mCanvasElement->ref();
}

Plot2dCanvas::~Plot2dCanvas()
{
    delete mHeader;
    delete mFooter;
    if (mCanvasElement)
        mCanvasElement->unref();
}

PlotView* Plot2dCanvas::getPlotView()
{
    return mView;
}
void Plot2dCanvas::setPlotView(PlotView* v)
{
    mView = v;
}
void Plot2dCanvas::annot_only()
{
    mAnnotOnly = true;
}
Tark::Rect Plot2dCanvas::getOuterRect()
{
    return mOuter;
}
PlotDom::Canvas* Plot2dCanvas::getPlotdomObject()
{
    return mCanvasElement;
}

void Plot2dCanvas::widenTimeRange(double t)
{
    // NaN is the one value that differs from itself; here it means no time, and it must not enter
    // the range.
    if (t != t)
        return;
    // An unset bound takes the first time given. From an unset range, 5 gives 5 to 5, and a
    // following 2 gives 2 to 5.
    if (mBeginTime != mBeginTime || mBeginTime > t)
        mBeginTime = t;
    if (mEndTime != mEndTime || mEndTime < t)
        mEndTime = t;
}

bool Plot2dCanvas::isAnimated() const
{
    // Both bounds must be set and differ; a range of a single instant counts as still.
    return mBeginTime == mBeginTime && mEndTime == mEndTime && mBeginTime != mEndTime;
}

void Plot2dCanvas::ParseChilds()
{
    if (!mNode)
        return;
    for (MDom::Node* n = mNode->firstChild(); n; n = n->nextSibling()) {
        Mut::Token const tag = n->nodeName();
        if (tag == PlotDom::tok_Scene2d || tag == PlotDom::tok_Scene3d) {
            Plot2dScene* s = tag == PlotDom::tok_Scene2d ? new Plot2dScene(n, this)
                                                         : new Plot3dDummyScene(n, this);
            // The scene joins childs before its own children are parsed, so it is already
            // reachable through this pane during that step.
            childs.push_back(s);
            if (tag == PlotDom::tok_Scene3d)
                s->annot_only();
            s->ParseChilds();
        } else if (tag == PlotDom::tok_Header || tag == PlotDom::tok_Footer) {
            bool const header = tag == PlotDom::tok_Header;
            Plot2dAnnotPane*& slot = header ? mHeader : mFooter;
            // A repeated header or footer node replaces the earlier pane, so the last one wins.
            delete slot;
            slot = new Plot2dAnnotPane(n, this, header ? 0 : 1);
            slot->ParseChilds();
        } else if (tag == PlotDom::tok_TimeRange) {
            if (auto* tr = dynamic_cast<PlotDom::TimeRange*>(n)) {
                // Overwrites the bounds gathered so far instead of widening them, so the position
                // of this node among its siblings matters.
                mBeginTime = tr->timeBegin;
                mEndTime = tr->timeEnd;
            }
        }
    }
    // Set after the loop, when the begin time is final; it stays NaN if no time was found.
    mCurrentTime = mBeginTime;
}

int Plot2dCanvas::handleEvent(MDom::DomEvent& e)
{
    return handleEventAround(e, mHeader, mFooter);
}

bool Plot2dCanvas::pictureRect(int layout, bool printing, double widthMm, double heightMm, long W,
                               long H, Tark::Rect const& r, Tark::Rect& P)
{
    // Rect takes top, left, bottom, right, hence H before W.
    P = Tark::Rect(0, 0, H, W);
    if (printing)
        return true;
    if (layout == 0) {
        P = r;
        long const rw = r.width(), rh = r.height();
        bool byWidth = false;
        // A zero or unset size fits nothing: the picture stays empty.
        if (rw <= 0 || rh <= 0 || !(widthMm > 0) || !(heightMm > 0) || !std::isfinite(widthMm) ||
            !std::isfinite(heightMm)) {
            P = Tark::Rect(r.top, r.left, r.top, r.left);
            return false;
        }
        // Landscape pictures first try the full width. With r 400 wide and 100 high at the origin
        // and a 200 by 100 mm picture, s is 0.5 mm per pixel and the height would be 200, which
        // does not fit. The height then decides: s is 1, the width is 200, and dx becomes 100 to
        // centre it.
        if (W > H) {
            double const s = widthMm / double(rw);
            double const h = heightMm / s;
            long bottom;
            if (double(rh) >= r.top + h && truncToLong(r.top + h, bottom)) {
                P.bottom = bottom;
                byWidth = true;
            }
        }
        if (!byWidth) {
            double const s = heightMm / double(rh);
            long right;
            if (!truncToLong(r.left + widthMm / s, right)) {
                P = Tark::Rect(r.top, r.left, r.top, r.left);
                return false;
            }
            P.right = right;
        }
        // The offset never goes below zero, so a picture larger than r is not shifted up or left.
        long const dy = P.height() < rh ? (rh - P.height()) / 2 : 0;
        long const dx = P.width() < rw ? (rw - P.width()) / 2 : 0;
        P += Tark::Point(dx, dy);
    } else if (layout == 1) {
        long const dy = H < r.height() ? (r.height() - H) / 2 : 0;
        long const dx = W < r.width() ? (r.width() - W) / 2 : 0;
        P += Tark::Point(dx, dy);
    }
    return true;
}

bool Plot2dCanvas::sceneArea(Tark::Rect const& inner, Tark::Rect const& hr, Tark::Rect const& fr,
                             long sp, Tark::Rect& area)
{
    // Spacing is charged just for a bar that has a rectangle; an absent header or footer costs
    // nothing.
    long const hs = hr != Tark::Rect() ? sp : 0;
    long const fs = fr != Tark::Rect() ? sp : 0;
    // Refusing here keeps the height of the area above zero, which tabularShape needs because it
    // divides by it.
    if (hr.height() + fr.height() + 2 * (hs + fs) >= inner.height())
        return false;
    area = Tark::Rect(inner.top + hr.height() + hs, inner.left,
                      inner.bottom - fr.height() - hs - fs, inner.right);
    return true;
}

void Plot2dCanvas::tabularShape(long rowsAttr, long columnsAttr, long n, Tark::Rect const& A,
                                long& rows, long& columns)
{
    // A row count takes precedence over a column count. It is capped at n, and the other dimension
    // is rounded up so that all scenes fit: 7 scenes in 3 rows need 3 columns.
    if (rowsAttr > 0) {
        rows = rowsAttr < n ? rowsAttr : n;
        columns = rows > 0 ? (n + rows - 1) / rows : 0;
        return;
    }
    if (columnsAttr > 0) {
        columns = columnsAttr < n ? columnsAttr : n;
        rows = columns > 0 ? (n + columns - 1) / columns : 0;
        return;
    }
    double const aspect = double(A.width()) / double(A.height());
    if (double(n) <= aspect) {
        rows = n;
        columns = 1;
        return;
    }
    // Adds columns until the grid is proportionally wider than the area. For 6 scenes and an
    // aspect of 1.5, 2 by 3 gives 0.67 and 3 by 2 gives exactly 1.5, which is not enough, so 4
    // columns and 2 rows are chosen.
    for (columns = 2;; ++columns) {
        // With the n > 0 that draw ensures, this is reached just for a single scene in an area
        // taller than wide.
        if (columns > n) {
            rows = 1;
            columns = n;
            return;
        }
        rows = (n + columns - 1) / columns;
        if (!(double(columns) / double(rows) > aspect))
            return;
    }
}

void Plot2dCanvas::layoutGrid(Tark::View* view, Tark::Canvas* canvas, Tark::Rect const& A,
                              long rows, long columns, long sp, bool printing)
{
    long const n = long(childs.size());
    // Gaps lie between cells, one fewer than there are cells. The division drops the remainder,
    // leaving a few pixels unused at the bottom or right. Both counts must be above zero.
    long const cellH = (A.height() - (rows - 1) * sp) / rows;
    long const cellW = (A.width() - (columns - 1) * sp) / columns;
    Tark::Rect cell(A.top, A.left, long(A.top) + cellH, long(A.left) + cellW);
    long row = 0, col = 0;
    for (long i = 0; i < n; ++i) {
        scene(std::size_t(i))->positioning(Plot2dScene::InCell);
        scene(std::size_t(i))->draw(view, canvas, cell, printing);
        ++col;
        if (col >= columns) {
            ++row;
            col = 0;
            // Starts again at the left edge, one cell height plus spacing further down.
            cell = Tark::Rect(long(cell.top) + cellH + sp, A.left, long(cell.bottom) + cellH + sp,
                              long(A.left) + cellW);
        } else if (n - i > rows - row) {
            cell += Tark::Point(cellW + sp, 0);
        } else {
            cell += Tark::Point(0, cellH + sp);
        }
    }
}

void Plot2dCanvas::draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing)
{
    // A view of another type leaves the previously stored one in place.
    mView = dynamic_cast<PlotView*>(view) ? static_cast<PlotView*>(view) : mView;
    if (!mCanvasElement)
        return;
    PlotDom::Canvas* ce = mCanvasElement;
    long const W = DrawTools::Unit2Pixel(canvas, ce->getWidth());
    long const H = DrawTools::Unit2Pixel(canvas, ce->getHeight());
    // The canvas decides the placement; the printing argument is merely handed on to the scenes.
    bool const atOrigin = canvas->printing();
    int const layout = mView ? int(mView->viewport_layout()) : 1;
    if (!atOrigin && layout != 2)
        canvas->fill_rect(r, Tark::Brush(Tark::Brush::solid, kGrey));
    Tark::Rect P;
    if (!pictureRect(layout, atOrigin, ce->getWidth(), ce->getHeight(), W, H, r, P)) {
        // Empties all three rectangles so that none keeps the position of an earlier draw.
        mOuter = mFrame = mInner = P;
        return;
    }

    mOuter = P;
    mBorderWidth = DrawTools::Unit2Pixel(canvas, ce->getBorderWidth());
    long const b = mBorderWidth;
    mFrame = Tark::Rect(long(P.top) + b, long(P.left) + b, long(P.bottom) - b, long(P.right) - b);
    if (mAnnotOnly && mView)
        mView->push_scene_rect(mFrame);
    canvas->fill_rect(mFrame, solid(ce->getBackgroundColor()));
    {
        // This clip lives until the end of the block, before drawSelf paints the border, which
        // lies outside mFrame.
        StClipRect clip(canvas);
        if (!mAnnotOnly)
            clip.Adopt(mFrame, true);

        long const tm = DrawTools::Unit2Pixel(canvas, ce->getTopMargin());
        long const lm = DrawTools::Unit2Pixel(canvas, ce->getLeftMargin());
        long const bm = DrawTools::Unit2Pixel(canvas, ce->getBottomMargin());
        long const rm = DrawTools::Unit2Pixel(canvas, ce->getRightMargin());
        long const sp = DrawTools::Unit2Pixel(canvas, ce->getSpacing());
        mInner = Tark::Rect(long(mFrame.top) + tm, long(mFrame.left) + lm, long(mFrame.bottom) - bm,
                            long(mFrame.right) - rm);
        Tark::Rect hr, fr;
        if (mHeader) {
            // Font and alignment have to be set before measuring, since the measured height
            // decides how much room the scenes get.
            mHeader->Setup(ce->getHeaderFont(), ce->getHeaderAlignment());
            hr = mHeader->measure(canvas, mInner);
        }
        if (mFooter) {
            mFooter->Setup(ce->getFooterFont(), ce->getFooterAlignment());
            fr = mFooter->measure(canvas, mInner);
        }
        Tark::Rect A;
        long const n = long(childs.size());
        if (sceneArea(mInner, hr, fr, sp, A) && n > 0) {
            Mut::Token const lay = ce->getLayout();
            if (lay == PlotDom::tok_Relative || lay == PlotDom::tok_Absolute) {
                auto const pos =
                    lay == PlotDom::tok_Relative ? Plot2dScene::Relative : Plot2dScene::Absolute;
                for (std::size_t i = 0; i < childs.size(); ++i) {
                    scene(i)->positioning(pos);
                    // These two layouts position scenes against the whole picture, not the area
                    // between header and footer.
                    scene(i)->draw(view, canvas, mOuter, printing);
                }
            } else {
                long rows = 0, columns = 0;
                if (lay == PlotDom::tok_Horizontal)
                    rows = 1, columns = n;
                else if (lay == PlotDom::tok_Vertical)
                    rows = n, columns = 1;
                else if (lay == PlotDom::tok_Tabular)
                    tabularShape(ce->getRows(), ce->getColumns(), n, A, rows, columns);
                // Both counts stay zero for an unknown layout token, and no scene is drawn then.
                if (rows > 0 && columns > 0)
                    layoutGrid(view, canvas, A, rows, columns, sp, printing);
            }
        }
    }
    drawSelf(canvas);
}

void Plot2dCanvas::drawSelf(Tark::Canvas* canvas)
{
    // Runs after the scenes, so header, footer and border end up on top of them.
    StClipRect clip(canvas);
    clip.Adopt(mOuter, true);
    if (mHeader)
        mHeader->draw(nullptr, canvas, mInner, false);
    if (mFooter)
        mFooter->draw(nullptr, canvas, mInner, false);
    long const b = mBorderWidth;
    // mBorderWidth is zero until draw has passed its null check on mCanvasElement, so the element
    // can be used here without another test.
    if (b > 0)
        fillBorder(canvas, mOuter, b, solid(mCanvasElement->getBorderColor()));
}

void Plot2dCanvas::store_views(PlotDom::PlotDocument* doc)
{
    // Zooms are in the document as soon as they are made; what is left to
    // keep is the animation time.
    if (mAnnotOnly || !mView || !doc)
        return;
    // The local copy is needed for the last calls, when mView may already be gone with this pane.
    PlotView* view = mView;
    doc->newUndoTask();
    view->listening(false);
    // NaN is stored for a picture that is not animated, so no stale time remains.
    doc->setCurrentAnimationTime(isAnimated() ? mCurrentTime : PlotDom::kModelNaN);
    view->listening(true);
    // Rebuilding deletes this pane: nothing of it is touched afterwards.
    view->afterBatchChanges();
    doc->newUndoTask();
}

void Plot2dCanvas::reset_views()
{
    PlotView* view = mView;
    PlotDom::PlotDocument* doc = view ? view->document() : nullptr;
    if (doc)
        doc->newUndoTask();
    // Every zoom goes in one step, before the tree is built again.
    PlotView::batch(view, [this] {
        bool any = false;
        for (std::size_t i = 0; i < childs.size(); ++i) {
            double x0, x1, y0, y1;
            // The zoom is queried before reset_view clears it. Once one is found the query is
            // skipped, but each scene is still reset; the result tells batch whether anything
            // changed.
            any = any || (scene(i)->getFirstCS() && scene(i)->use_view(x0, x1, y0, y1));
            scene(i)->reset_view();
        }
        return any;
    });
    if (doc)
        doc->newUndoTask();
}

void Plot2dCanvas::zoom(Tark::Rect& box)
{
    for (std::size_t i = 0; i < childs.size(); ++i)
        if (scene(i)->zoom(box))
            return;
}

void Plot2dCanvas::zoom(Tark::Point& p, bool out)
{
    for (std::size_t i = 0; i < childs.size(); ++i)
        if (scene(i)->zoom(p, out))
            return;
}

void Plot2dCanvas::handleMove(Tark::Point from, Tark::Point to)
{
    // The first scene that moves rebuilds the tree, this pane with it.
    for (std::size_t i = 0; i < childs.size(); ++i) {
        Plot2dScene* s = scene(i);
        // Tested before the call, because s and childs may no longer exist after it. A scene with
        // a coordinate system that holds both points is taken as the one that moves.
        if (s->getFirstCS() && s->contains(from) && s->contains(to)) {
            s->handleMove(from, to);
            return;
        }
        s->handleMove(from, to);
    }
}

Plot2dPane* Plot2dCanvas::findQueryCOS(Tark::Point& p, Plot2dPane* selected)
{
    for (std::size_t i = 0; i < childs.size(); ++i)
        if (Plot2dPane* cs = scene(i)->findQueryCOS(p, selected))
            return cs;
    return nullptr;
}

Plot2dScene* Plot2dCanvas::getFirstScene()
{
    return childs.empty() ? nullptr : scene(0);
}

}  // namespace Graph2d
