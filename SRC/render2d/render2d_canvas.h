// The root pane of a 2D plot: fits the picture into the view, paints the
// surround, background and border, and lays the scenes out.
#ifndef RENDER2D_CANVAS_H
#define RENDER2D_CANVAS_H

#include "render2d/render2d_scene.h"

namespace PlotDom {
class Canvas;
class PlotDocument;
}  // namespace PlotDom

namespace Graph2d {

class Plot2dAnnotPane;

class Plot2dCanvas : public Plot2dMultiPane {
public:
    Plot2dCanvas(MDom::Node* root, Plot2dPane* parent);
    ~Plot2dCanvas() override;

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void drawSelf(Tark::Canvas* canvas) override;
    PlotView* getPlotView() override;
    int handleEvent(MDom::DomEvent& e) override;
    void ParseChilds() override;

    virtual Tark::Rect getOuterRect();
    virtual PlotDom::Canvas* getPlotdomObject();
    // Keeps the animation time in the document; zooms are there already.
    virtual void store_views(PlotDom::PlotDocument* doc);
    // Drops the zoom of every scene, in one undo step.
    virtual void reset_views();
    virtual void setPlotView(PlotView* v);
    virtual void annot_only();
    virtual void zoom(Tark::Rect& box);
    virtual void zoom(Tark::Point& p, bool out);
    virtual void handleMove(Tark::Point from, Tark::Point to);
    virtual Plot2dPane* findQueryCOS(Tark::Point& p, Plot2dPane* selected);
    virtual Plot2dScene* getFirstScene();

    // Begin and end time are numbers that differ.
    bool isAnimated() const;
    double beginTime() const { return mBeginTime; }
    double endTime() const { return mEndTime; }
    double currentTime() const { return mCurrentTime; }
    void currentTime(double t) { mCurrentTime = t; }
    // Widens begin and end time to t; a NaN t changes nothing.
    void widenTimeRange(double t);
    Tark::Rect innerRect() const { return mInner; }

    // The picture rectangle for the view rectangle r (see draw); false when
    // the picture is empty and only the surround is painted.
    static bool pictureRect(int layout, bool printing, double widthMm, double heightMm, long W,
                            long H, Tark::Rect const& r, Tark::Rect& picture);
    // The scene area inside inner below header hr and above footer fr;
    // false when they leave no height.
    static bool sceneArea(Tark::Rect const& inner, Tark::Rect const& hr, Tark::Rect const& fr,
                          long sp, Tark::Rect& area);
    // Rows and columns of a Tabular grid of n scenes in area.
    static void tabularShape(long rowsAttr, long columnsAttr, long n, Tark::Rect const& area,
                             long& rows, long& columns);

private:
    Plot2dScene* scene(std::size_t i) const { return static_cast<Plot2dScene*>(childs[i]); }
    void layoutGrid(Tark::View* view, Tark::Canvas* canvas, Tark::Rect const& area, long rows,
                    long columns, long sp, bool printing);

    double mBeginTime;
    double mEndTime;
    double mCurrentTime;
    PlotDom::Canvas* mCanvasElement;
    PlotView* mView;
    Tark::Rect mInner;
    Tark::Rect mOuter;
    long mBorderWidth;
    Plot2dAnnotPane* mHeader;
    Plot2dAnnotPane* mFooter;
    bool mAnnotOnly;
};

}  // namespace Graph2d

#endif
