/*
 * Ties a plot document to its on-screen view: a pane tree is built from the document's root
 * element, and painting, mouse tools and animation all work through that tree. Document changes
 * arrive in onEvent, where the tree's answer decides between no action, a repaint and a full
 * rebuild. Mouse presses, moves and releases form one gesture whose positions are kept in statics
 * shared by the views. Animation advances mCurrentTime by measured clock time and hands it to the
 * tree and the observer. The tree is absent without a root element, so its users test mTree first.
 */
#include "render2d/render2d_view.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_canvas.h"
#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_tokens.h"

namespace Graph2d {

namespace {

void timeOfDay(timeval* now)
{
    gettimeofday(now, nullptr);
}

// One clock serves every view; on_timeout and startAnimation read time only through it, so
// replacing it controls the animation's pace.
PlotView::Clock sClock = timeOfDay;

}  // namespace

bool PlotView::sDragging = false;
Tark::Point PlotView::sLastClickWhere;
Tark::Point PlotView::sLastMouseWhere;

// Returns the former clock so that a caller can put it back; null selects timeOfDay again, so
// sClock is never null.
PlotView::Clock PlotView::setClock(Clock c)
{
    Clock const old = sClock;
    sClock = c ? c : timeOfDay;
    return old;
}

// ---------------------------------------------------------------- PlotScene

PlotScene::PlotScene() : document(new PlotDom::PlotDocument)
{
    document->ref();
}

PlotScene::~PlotScene()
{
    // Tears the document down while this reference still holds it, then gives the reference up.
    if (document) {
        document->tearDown();
        document->unref();
        document = nullptr;
    }
}

// A view that is not in Fit layout gets the plot's own size; a Fit view, or a view of another
// type, gets the extent offered.
Tark::Extension PlotScene::scene_extension(Tark::View* view, Tark::Gauge*, Tark::Extent extent)
{
    auto* pv = dynamic_cast<PlotView*>(view);
    if (pv && pv->viewport_layout() != PlotView::Fit)
        return pv->getExtension();
    return Tark::Extension(0, 0, extent.height, extent.width);
}

// ---------------------------------------------------------------- PlotView

PlotView::PlotView()
    : mTree(nullptr),
      mLayout(Centred),
      mCurrentTime(0.0),
      mLastTick{0, 0},
      mSpeed(1.0f),
      mBackwards(false),
      mRunning(false),
      mListening(true),
      mTimerId(0),
      mAnimationObserver(nullptr),
      mTool(0),
      mZoomBox(nullptr),
      mSceneRects(nullptr),
      mQueryObserver(nullptr),
      mSelectedPane(nullptr),
      mQueryCS(nullptr),
      mMousePressed(false)
{}

// detach frees the tree and ends the observation; a zoom box still exists here if the view goes in
// the middle of a drag.
PlotView::~PlotView()
{
    detach();
    delete mZoomBox;
}

void PlotView::final_construct()
{
    attach();
}

PlotDom::PlotDocument* PlotView::document() const
{
    auto* s = dynamic_cast<PlotScene*>(scene());
    return s ? s->document : nullptr;
}

void PlotView::attach()
{
    if (PlotDom::PlotDocument* doc = document()) {
        Mut::Token const types[] = {MDom::tok_BeforeReplaceChildren, MDom::tok_AfterReplaceChildren,
                                    MDom::tok_BeforeReplaceText,     MDom::tok_AfterReplaceText,
                                    MDom::tok_BeforeSetAttribute,    MDom::tok_AfterSetAttribute,
                                    MDom::tok_BeforeRemoveAttribute, MDom::tok_AfterRemoveAttribute,
                                    MDom::tok_BeforeSelectionChange, MDom::tok_AfterSelectionChange,
                                    MDom::tok_BeforeDeselect};
        for (Mut::Token t : types)
            doc->addObserver(this, t);
        // Remembered so that detach removes the observer from this same document, whatever scene()
        // answers by then.
        mObserved = doc;
    }
    // Builds the first tree through the same path as a later structural change.
    afterBatchChanges();
    listening(true);
}

void PlotView::detach()
{
    // Switched off first, so an event arriving during the teardown is dropped by onEvent.
    listening(false);
    if (mObserved) {
        mObserved->removeObserver(static_cast<MDom::IDocObserver*>(this));
        mObserved = nullptr;
    }
    delete mTree;
    mTree = nullptr;
    mSelectedPane = nullptr;
    mQueryCS = nullptr;
}

void PlotView::beforeBatchChanges() {}
void PlotView::beginBatchChanges() {}
void PlotView::afterBatchChanges()
{
    rebuild();
}
void PlotView::unObserve(Mut::Token) {}
void PlotView::listening(bool on)
{
    mListening = on;
}

// Replaces the whole tree. mSelectedPane and mQueryCS are cleared with it because they refer to
// panes of the old one. mCurrentTime belongs to the view and survives, so a rebuild during an
// animation continues at the same moment. Without a document or root element the view is left with
// no tree.
void PlotView::rebuild()
{
    delete mTree;
    mTree = nullptr;
    mSelectedPane = nullptr;
    mQueryCS = nullptr;
    PlotDom::PlotDocument* doc = document();
    MDom::Element* root = doc ? doc->documentElement() : nullptr;
    if (!root)
        return;
    mTree = new Plot2dCanvas(root, nullptr);
    mTree->ParseChilds();
    mTree->currentTime(mCurrentTime);
    mTree->setPlotView(this);
}

void PlotView::onEvent(MDom::DomEvent& e)
{
    if (!mListening || !mTree)
        return;
    Mut::Token const t = e.type();
    // Selection events skip the tree and count as 1, a plain repaint, since on_draw passes the
    // selected element to the tree anyway. For other events the tree answers: 0 leaves the picture
    // alone, 2 asks for a rebuild before the repaint.
    int const answer = t == MDom::tok_BeforeSelectionChange ||
                               t == MDom::tok_AfterSelectionChange || t == MDom::tok_BeforeDeselect
                           ? 1
                           : mTree->handleEvent(e);
    if (answer == 0)
        return;
    if (answer == 2) {
        afterBatchChanges();
        // Tested again because the rebuild leaves no tree when the root element is gone.
        if (mTree)
            mTree->currentTime(mCurrentTime);
    }
    damage_all();
}

// ---------------------------------------------------------------- drawing

Tark::Extension PlotView::getExtension() const
{
    if (!mTree)
        return Tark::Extension(0, 0, 10000, 6000);
    // The outer rectangle's position is dropped: one from top 100 to bottom 400 gives a height of
    // 300, starting at 0.
    Tark::Rect const o = mTree->getOuterRect();
    return Tark::Extension(0, 0, o.height(), o.width());
}

Tark::Extension PlotView::scene_scroll_extension() const
{
    return getExtension();
}

void PlotView::viewport_layout(ViewportLayout l, bool redraw)
{
    if (l == mLayout)
        return;
    mLayout = l;
    if (redraw)
        damage_all();
}

PlotView::ViewportLayout PlotView::viewport_layout() const
{
    return mLayout;
}

bool PlotView::get_dimension_of_firstCS(Tark::Rect&, double*, double*, double*, double*)
{
    return false;
}

void PlotView::on_draw(Tark::Canvas* canvas, bool printing)
{
    erase(canvas);
    if (!mTree)
        return;
    PlotDom::PlotDocument* doc = document();
    MDom::Element* selected = doc ? doc->selectedElement() : nullptr;
    // Printed and exported pictures show the plot alone: no selection frame,
    // handles or zoom box; the screen's selection comes back afterwards.
    mTree->updateSelection(canvas, printing ? nullptr : selected);
    mTree->draw(this, canvas, viewport(), printing);
    if (printing && selected)
        mTree->updateSelection(canvas, selected);
    // Set after the draw, so the extension follows the outer rectangle the tree has once this pass
    // is done.
    set_scene_extension(getExtension());
    if (mZoomBox && !printing)
        canvas->frame_rect(*mZoomBox, Tark::Pen(1, kGrey, Tark::Pen::solid));
}

void PlotView::draw_scene_annotations(Tark::Canvas* canvas, std::vector<long>* rects)
{
    if (!mTree)
        return;
    mTree->annot_only();
    // Set for this one draw only; at other times push_scene_rect finds null and records nothing.
    mSceneRects = rects;
    mTree->draw(this, canvas, scene_extension(), true);
    mSceneRects = nullptr;
}

void PlotView::push_scene_rect(Tark::Rect& r)
{
    if (!mSceneRects)
        return;
    // Four longs per rectangle, in the order top, left, bottom, right, which readers of the list
    // rely on.
    mSceneRects->push_back(r.top);
    mSceneRects->push_back(r.left);
    mSceneRects->push_back(r.bottom);
    mSceneRects->push_back(r.right);
}

void PlotView::store_views()
{
    if (mTree)
        mTree->store_views(document());
}

void PlotView::reset_views()
{
    if (mTree)
        mTree->reset_views();
}

// ---------------------------------------------------------------- tools

void PlotView::current_tool(int tool)
{
    mTool = tool;
}
int PlotView::current_tool() const
{
    return mTool;
}
void PlotView::observeQueryMode(PlotDom::IQueryObserver* o)
{
    mQueryObserver = o;
}
void PlotView::unobserveQueryMode(PlotDom::IQueryObserver*)
{
    mQueryObserver = nullptr;
}

void PlotView::modified()
{
    if (Tark::Scene* s = scene())
        s->modified(true);
}

// Reports the position relative to the viewport's corner: x 120 with the corner at x 20 gives 100.
// The model coordinates are added when cs is a coordinate system that can convert the point.
// Otherwise a miss is reported, if wanted. Callers must have checked mQueryObserver, which is used
// here untested.
void PlotView::reportQuery(Plot2dPane* cs, Tark::Point where, bool reportMiss)
{
    Tark::Point const p = where - viewport().top_left();
    auto* system = dynamic_cast<Plot2dCoordSystem*>(cs);
    PlotDom::P2 m;
    if (system && system->p2m(p, m))
        mQueryObserver->queryPosition2dChanged(p.x, p.y, m.x, m.y);
    else if (reportMiss)
        mQueryObserver->queryNoHit(p.x, p.y);
}

bool PlotView::mouse_down(Tark::Point where, int, bool doubleClick)
{
    sLastClickWhere = where;
    mMousePressed = true;
    if (!mTree)
        return true;
    // Tools 1 and 2 zoom at the clicked point, 2 passing true for the second argument. A double
    // click does not zoom.
    if (!doubleClick && (mTool == 1 || mTool == 2)) {
        mTree->zoom(sLastClickWhere, mTool == 2);
        damage_all();
        modified();
        return true;
    }
    if (mQueryObserver && mTool == 5) {
        Plot2dPane* cs = mTree->findQueryCOS(sLastClickWhere, mSelectedPane);
        if (!cs)
            return true;
        reportQuery(cs, where, false);
        capture_mouse();
    }
    return true;
}

bool PlotView::mouse_move(Tark::Point where, bool leftButton, int)
{
    if (!mMousePressed)
        return true;
    sLastMouseWhere = where;
    if (!leftButton || !mTree)
        return true;
    if (mTool == 4) {
        capture_mouse();
        sDragging = true;
        damage_all();
    } else if (mTool == 3) {
        // The box always spans from the press point to the current one, so it can shrink again as
        // the mouse moves back.
        Tark::Rect const box(Tark::Point(sLastClickWhere), where);
        if (!mZoomBox) {
            mZoomBox = new Tark::Rect();
            capture_mouse();
        }
        *mZoomBox = box;
        damage_all();
    } else if (mTool == 5 && mQueryObserver) {
        // Looked up once from the press point and kept until the button is released, so a drag
        // that leaves the system still reports against it, as misses where it cannot convert the
        // point.
        if (!mQueryCS)
            mQueryCS = mTree->findQueryCOS(sLastClickWhere, mSelectedPane);
        if (!mQueryCS)
            return true;
        reportQuery(mQueryCS, where, true);
    }
    return true;
}

bool PlotView::mouse_up(Tark::Point where, int)
{
    mMousePressed = false;
    mQueryCS = nullptr;
    if (mZoomBox) {
        release_mouse();
        // A box must exceed 3 in both directions to zoom, so a slight jerk during a click does
        // nothing: 3 by 50 is ignored, 4 by 4 zooms.
        if (mZoomBox->height() > 3 && mZoomBox->width() > 3 && mTree)
            mTree->zoom(*mZoomBox);
        delete mZoomBox;
        mZoomBox = nullptr;
        damage_all();
        modified();
        return true;
    }
    // The move is applied once, on release, from the press point to here; until then mouse_move
    // only marks the drag and repaints.
    if (mTool == 4 && sDragging) {
        release_mouse();
        if (mTree)
            mTree->handleMove(sLastClickWhere, where);
        damage_all();
        modified();
    }
    sDragging = false;
    if (mQueryObserver && mTool == 5) {
        release_mouse();
        mQueryObserver->queryStopped();
    }
    return true;
}

// ---------------------------------------------------------------- animation

bool PlotView::isAnimated()
{
    return mTree && mTree->isAnimated();
}
double PlotView::beginTime()
{
    return mTree ? mTree->beginTime() : 0.0;
}
double PlotView::endTime()
{
    return mTree ? mTree->endTime() : 0.0;
}
double PlotView::currentTime()
{
    return mCurrentTime;
}
bool PlotView::isRunning()
{
    return mRunning;
}
void PlotView::setAnimationSpeed(double s)
{
    mSpeed = float(s);
}
void PlotView::observeAnimation(PlotDom::IAnimationObserver* o)
{
    mAnimationObserver = o;
}
void PlotView::unobserveAnimation(PlotDom::IAnimationObserver*)
{
    mAnimationObserver = nullptr;
}

Mut::Token PlotView::animationStyle()
{
    PlotDom::PlotDocument* doc = document();
    auto* c = doc ? dynamic_cast<PlotDom::Canvas*>(doc->documentElement()) : nullptr;
    return c ? c->getAnimationStyle() : PlotDom::tok_RunOnce;
}

void PlotView::startAnimation()
{
    mTimerId = start_timer(40);
    // Starts measuring from now, so the first tick does not count the time that passed since an
    // earlier run.
    sClock(&mLastTick);
    mRunning = true;
    // Only the back-and-forth style keeps its direction over a stop and restart.
    if (animationStyle() != PlotDom::tok_BackAndForth)
        mBackwards = false;
    modified();
}

void PlotView::stopAnimation()
{
    mRunning = false;
    if (mAnimationObserver)
        mAnimationObserver->stopped();
    stop_timer(mTimerId);
}

// Advances by the time really elapsed, not by the timer's nominal interval, so late ticks do not
// slow the animation. At speed 2, a tick 0.05 s after the last moves the time by 0.1.
void PlotView::on_timeout(int)
{
    timeval now;
    sClock(&now);
    double const elapsed =
        double(now.tv_sec - mLastTick.tv_sec) + double(now.tv_usec - mLastTick.tv_usec) * 1e-6;
    mLastTick = now;
    if (mBackwards)
        mCurrentTime -= elapsed * mSpeed;
    else
        mCurrentTime += elapsed * mSpeed;
    // Overshoot is cut off: with an end of 10, a time of 10.06 becomes the begin time when looping
    // and 10 otherwise. Back-and-forth then turns round, and other styles stop.
    if (mCurrentTime >= endTime()) {
        Mut::Token const style = animationStyle();
        if (style == PlotDom::tok_Loop) {
            mBackwards = false;
            mCurrentTime = beginTime();
        } else if (style == PlotDom::tok_BackAndForth) {
            mCurrentTime = endTime();
            mBackwards = true;
        } else {
            mBackwards = false;
            mCurrentTime = endTime();
            stopAnimation();
        }
    } else if (beginTime() >= mCurrentTime) {
        mBackwards = false;
        mCurrentTime = beginTime();
    }
    // Sent after the limits are applied, so on a final tick the observer hears stopped() first and
    // then the end time.
    if (mAnimationObserver)
        mAnimationObserver->currentTime(mCurrentTime);
    if (mTree)
        mTree->currentTime(mCurrentTime);
    damage_all();
}

void PlotView::setTime(double t)
{
    // Only NaN differs from itself; it becomes the begin time. Other values are clamped: in a
    // range of 0 to 10, 12 gives 10 and -1 gives 0.
    if (t != t)
        t = beginTime();
    else if (beginTime() > t)
        t = beginTime();
    else if (t > endTime())
        t = endTime();
    mCurrentTime = t;
    if (mTree)
        mTree->currentTime(t);
    if (mAnimationObserver)
        mAnimationObserver->currentTime(t);
    damage_all();
    modified();
}

void PlotView::setNextStep()
{
    PlotDom::PlotDocument* doc = document();
    double const t = doc ? doc->getNextAnimationTime(mCurrentTime, false) : PlotDom::kModelNaN;
    // A NaN answer means there is no step to go to, and the time stays as it is.
    if (t == t)
        setTime(t);
}

void PlotView::setPreviousStep()
{
    PlotDom::PlotDocument* doc = document();
    double const t = doc ? doc->getNextAnimationTime(mCurrentTime, true) : PlotDom::kModelNaN;
    if (t == t)
        setTime(t);
}

}  // namespace Graph2d
