// The document and presentation sides of a 2D plot in the formula kit.
#ifndef RENDER2D_VIEW_H
#define RENDER2D_VIEW_H

#include "dom/mdom_document.h"
#include "mut/mut_ref.h"
#include "plot/plot_animation.h"
#include "tark/tark_canvas.h"
#include "tark/tark_scene.h"

#include <sys/time.h>
#include <vector>

namespace PlotDom {
class PlotDocument;
}

namespace Graph2d {

class Plot2dCanvas;
class Plot2dPane;

// Owns one plot document, torn down with the scene.
class PlotScene : public Tark::Scene {
public:
    PlotScene();
    ~PlotScene() override;

    // The view's extension, or the window's extent in fit mode.
    virtual Tark::Extension scene_extension(Tark::View* view, Tark::Gauge* gauge,
                                            Tark::Extent extent);

    PlotDom::PlotDocument* document;
};

class PlotView : public Tark::View, public MDom::IDocObserver, public PlotDom::IAnimationControl {
public:
    // 0 fit keeping the aspect, 1 natural size centred, 2 natural size at
    // the origin without surround.
    enum ViewportLayout { Fit = 0, Centred = 1, AtOrigin = 2 };
    // The animation clock's source of the time of day.
    typedef void (*Clock)(timeval* now);

    PlotView();
    ~PlotView() override;

    void final_construct() override;
    Tark::Extension scene_scroll_extension() const override;
    void on_draw(Tark::Canvas* canvas, bool printing) override;
    bool mouse_down(Tark::Point where, int modifiers, bool doubleClick) override;
    bool mouse_up(Tark::Point where, int modifiers) override;
    bool mouse_move(Tark::Point where, bool leftButton, int modifiers) override;
    void on_timeout(int id) override;

    virtual void draw_scene_annotations(Tark::Canvas* canvas, std::vector<long>* rects);
    virtual Tark::Extension getExtension() const;
    virtual void viewport_layout(ViewportLayout l, bool redraw);
    virtual ViewportLayout viewport_layout() const;
    // No coordinate system is reported here.
    virtual bool get_dimension_of_firstCS(Tark::Rect& r, double* xmin, double* xmax, double* ymin,
                                          double* ymax);
    void beforeBatchChanges() override;
    virtual void beginBatchChanges();
    void afterBatchChanges() override;
    void onEvent(MDom::DomEvent& e) override;
    void unObserve(Mut::Token type) override;
    bool isAnimated() override;
    double beginTime() override;
    double endTime() override;
    double currentTime() override;
    void setTime(double t) override;
    void setNextStep() override;
    void setPreviousStep() override;
    bool isRunning() override;
    void startAnimation() override;
    void stopAnimation() override;
    void setAnimationSpeed(double s) override;
    void observeAnimation(PlotDom::IAnimationObserver* o) override;
    void unobserveAnimation(PlotDom::IAnimationObserver* o) override;
    virtual void current_tool(int tool);
    virtual int current_tool() const;
    virtual void push_scene_rect(Tark::Rect& r);
    virtual void listening(bool on);
    virtual Mut::Token animationStyle();

    void attach();
    void detach();
    PlotDom::PlotDocument* document() const;
    // Keeps the animation time in the document (zooms are there already).
    void store_views();
    // Drops the scenes' zooms: each shows its own viewing box again.
    void reset_views();
    void observeQueryMode(PlotDom::IQueryObserver* o);
    void unobserveQueryMode(PlotDom::IQueryObserver* o);

    bool listening() const { return mListening; }
    // Runs f with view (may be null) deaf, so that stores into the document
    // rebuild the tree once afterwards (when f answers that it stored) and
    // not under f's feet; the caller touches none of the panes after the
    // rebuild. An exception of f leaves the view listening as before.
    template <class F>
    static void batch(PlotView* view, F const& f);
    Plot2dCanvas* paneTree() const { return mTree; }
    Tark::Rect const* zoomBox() const { return mZoomBox; }
    Plot2dPane* selectedPane() const { return mSelectedPane; }
    void selectedPane(Plot2dPane* p) { mSelectedPane = p; }

    // Replaces the clock (null: the time of day); answers the old one.
    static Clock setClock(Clock c);

    static bool sDragging;
    static Tark::Point sLastClickWhere;
    static Tark::Point sLastMouseWhere;

private:
    void rebuild();
    // Tells the query observer the model point of where in the coordinate
    // system cs; a point without one is reported as a miss when asked.
    void reportQuery(Plot2dPane* cs, Tark::Point where, bool reportMiss);
    void modified();

    Plot2dCanvas* mTree;
    // The document observed since attach: detach leaves it even when the
    // scene is no longer reachable.
    Mut::Ref<MDom::Document> mObserved;
    ViewportLayout mLayout;
    double mCurrentTime;
    timeval mLastTick;
    float mSpeed;
    bool mBackwards;
    bool mRunning;
    bool mListening;
    int mTimerId;
    PlotDom::IAnimationObserver* mAnimationObserver;
    int mTool;
    Tark::Rect* mZoomBox;
    std::vector<long>* mSceneRects;
    PlotDom::IQueryObserver* mQueryObserver;
    Plot2dPane* mSelectedPane;
    Plot2dPane* mQueryCS;
    bool mMousePressed;
};

template <class F>
void PlotView::batch(PlotView* view, F const& f)
{
    bool const listening = view && view->listening();
    if (view)
        view->listening(false);
    bool stored = false;
    try {
        stored = f();
    } catch (...) {
        if (view)
            view->listening(listening);
        throw;
    }
    if (view) {
        view->listening(listening);
        if (listening && stored)
            view->afterBatchChanges();
    }
}

}  // namespace Graph2d

#endif
