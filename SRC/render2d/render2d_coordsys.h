// The pane of a 2D coordinate system and its axes: mapping between model
// and canvas, viewing box, ticks, grids, axis lines, labels and titles.
#ifndef RENDER2D_COORDSYS_H
#define RENDER2D_COORDSYS_H

#include "render2d/render2d_pane.h"

#include "mut/mut_ref.h"

#include <string>
#include <vector>

namespace PlotDom {
class CoordinateSystem2d;
class PlotDocument;
}  // namespace PlotDom

namespace Graph2d {

class Plot2dCoordSystem;

// One axis. Linear axes hold their range and ticks in model units, the
// logarithmic ones as decimal logarithms; the crossing is always a model
// value. A silent axis draws nothing and only reports what it would cover.
class Plot2dAxisBase : public Plot2dMultiPane {
public:
    Plot2dAxisBase(MDom::Node* node, Plot2dCoordSystem* parent, bool horizontal, bool log);
    ~Plot2dAxisBase() override;

    using Plot2dMultiPane::draw;
    // Line, ticks and title in one pass, each merged into *r (silent mode
    // only measures). The coordinate system draws the parts separately.
    virtual void draw(Tark::View* v, Tark::Canvas* c, Tark::Rect* r, bool printing);
    virtual void drawGrid(Tark::Canvas* c, bool grid, bool subgrid);
    virtual void setup(double& lo, double& hi, double& crossing);
    // The reference is taken and the previous one dropped.
    virtual void setTickAtNode(MDom::Node* n);
    virtual void setTitleNode(MDom::Node* n);
    // Line, ticks and title measured without drawing, merged into r.
    virtual void calcExtension(Tark::Canvas* c, Tark::Rect& r);
    virtual void drawTicks(Tark::Canvas* c, Tark::Rect& r);
    virtual void setTickDelta(double step, double first);
    // The range in model units; either pointer may be null.
    virtual void getRange(double* lo, double* hi);
    virtual void drawSilent(bool on);
    virtual void drawLine(Tark::Canvas* c, Tark::Rect& r);
    virtual void drawTitle(Tark::Canvas* c, Tark::Rect& r);
    virtual void reset();
    virtual Tark::Rect forbiddenArea();
    virtual Tark::Rect tipRect();
    virtual bool annotInside();
    // The label size in millimetres that tick choice allows for.
    virtual double max_tick_size(Tark::Canvas* c);
    virtual void drawSingleTick(Tark::Canvas* c, Tark::Rect& r, double v, long len, char* label);

    double firstTick() const { return mFirst; }
    double tickStep() const { return mStep; }
    double lastTick() const { return mLast; }
    double crossing() const { return mCrossing; }

protected:
    Plot2dCoordSystem* cs() const;
    Plot2dAxisBase* other() const;
    // The canvas point of model value v on this axis and w on the other.
    Tark::Point at(double v, double w) const;
    double model(double v) const;
    long U(Tark::Canvas* c, double mm) const;
    long ticksBetween() const;
    bool ticksVisible() const;
    bool labelsVisible() const;
    Mut::Token labelStyle() const;
    Mut::Token titleAlignment() const;
    void setLabelFont(Tark::Canvas* c) const;
    // The other coordinate at which the axis and its ticks stand.
    double standsAt() const;
    void drawTickRun(Tark::Canvas* c, Tark::Rect& r, long len);
    void placeLabel(Tark::Canvas* c, Tark::Point P, long h, Tark::Box const& b, long& x, long& y,
                    bool& turned);
    // The label of the tick at P with ticks of length 2h: its origin x, y,
    // the box it is set in, and the box it covers, which is answered.
    Tark::Rect placeLabelBox(Tark::Canvas* c, Tark::Point P, long h, char const* label, long& x,
                             long& y, Tark::Rect& box);
    // Which labels of the regular ticks at majors (texts) to draw: every
    // k-th, k the least that keeps them clear of one another (see
    // SharedTools::thinLabels).
    std::vector<bool> thinLabels(Tark::Canvas* c, std::vector<double> const& majors,
                                 std::vector<std::string> const& texts, long len);

    bool mSilent = false;
    bool mGridMode = false;
    Mut::Ref<MDom::Node> mTicksAt;
    Mut::Ref<MDom::Node> mTitle;
    Tark::Pen mGridPen;
    Tark::Pen mSubgridPen;
    Tark::Point mLine[2];
    Tark::Rect mForbidden;
    Tark::Rect mTip;
    bool mInside = false;
    bool mShifted = false;
    PlotDom::CoordinateSystem2d* mCS;
    Tark::Rect mMaxLabel;
    double mLo = 0, mHi = 0, mCrossing = 0, mFirst = 0, mStep = 0, mLast = 0;
    bool const mHorizontal;
    bool const mLog;
};

class Plot2dHorizontalAxis : public Plot2dAxisBase {
public:
    Plot2dHorizontalAxis(MDom::Node* node, Plot2dCoordSystem* parent)
        : Plot2dAxisBase(node, parent, true, false)
    {}

protected:
    Plot2dHorizontalAxis(MDom::Node* node, Plot2dCoordSystem* parent, bool log)
        : Plot2dAxisBase(node, parent, true, log)
    {}
};

class Plot2dVerticalAxis : public Plot2dAxisBase {
public:
    Plot2dVerticalAxis(MDom::Node* node, Plot2dCoordSystem* parent)
        : Plot2dAxisBase(node, parent, false, false)
    {}

protected:
    Plot2dVerticalAxis(MDom::Node* node, Plot2dCoordSystem* parent, bool log)
        : Plot2dAxisBase(node, parent, false, log)
    {}
};

class Plot2dHorizontalLogAxis : public Plot2dHorizontalAxis {
public:
    Plot2dHorizontalLogAxis(MDom::Node* node, Plot2dCoordSystem* parent)
        : Plot2dHorizontalAxis(node, parent, true)
    {}
};

class Plot2dVerticalLogAxis : public Plot2dVerticalAxis {
public:
    Plot2dVerticalLogAxis(MDom::Node* node, Plot2dCoordSystem* parent)
        : Plot2dVerticalAxis(node, parent, true)
    {}
};

// The pane of one CoordinateSystem2d. Bounds on a logarithmic axis are held
// as decimal logarithms ("internal units"); the document always holds model
// values.
class Plot2dCoordSystem : public Plot2dMultiPane {
public:
    Plot2dCoordSystem(MDom::Node* node, Plot2dPane* parent);
    ~Plot2dCoordSystem() override;

    void draw(Tark::View* v, Tark::Canvas* c, Tark::Rect r, bool printing) override;
    void drawSelf(Tark::Canvas* c) override;
    Plot2dPane* getUpperPaneOfType(char t) override;
    int handleEvent(MDom::DomEvent& e) override;
    // raw: no enclosing transformations.
    Tark::Point m2p(double x, double y, bool raw) override;
    void ParseChilds() override;

    // Model values, converted to internal units on logarithmic axes.
    virtual void set_range(double xmin, double xmax, double ymin, double ymax);
    // The scene's zoom: the range shown instead of the system's own box, in
    // model values.
    void zoom_to(double xmin, double xmax, double ymin, double ymax);
    bool zoomed() const { return mZoomed; }
    // The bounds in internal units, each pair put in order.
    void set_box(PlotDom::P2 a, PlotDom::P2 b);
    virtual PlotDom::P2 p2m(Tark::Point const& p);
    virtual PlotDom::P2 p2m(long px, long py);
    // The model point under p; false outside the frame.
    virtual bool p2m(Tark::Point const& p, PlotDom::P2& out);
    virtual Tark::Rect getViewingRect();
    virtual Plot2dAxisBase* getAxis1();
    virtual Plot2dAxisBase* getAxis2();
    virtual bool isInXRange(double x);
    virtual bool isInYRange(double y);
    // Model bounds; answers the internal width.
    virtual double getXRange(double* lo, double* hi);
    virtual double getYRange(double* lo, double* hi);
    virtual bool get_dimensions(Tark::Rect& r, double* xmin, double* xmax, double* ymin,
                                double* ymax);
    // The margins that axes, labels and titles need around r.
    virtual Tark::Rect preflight(Tark::View* v, Tark::Canvas* c, Tark::Rect r, bool printing);
    virtual void setObjectRect(Tark::Rect r);
    virtual void calcTicks(Tark::Canvas* c);
    virtual void calcAxesExtension(Tark::Canvas* c, Tark::Rect& a);
    virtual void drawAxes(Tark::Canvas* c, Tark::Rect& a);
    virtual void isLog(bool x, bool y);
    // Shifts the bounds by the drag; the scene stores them as its zoom.
    virtual void handleMove(Tark::Point from, Tark::Point to);
    // Corners in internal units; the document receives model values.
    virtual void store_viewingbox(PlotDom::PlotDocument* doc, PlotDom::P2* topLeft,
                                  PlotDom::P2* bottomRight);
    virtual bool isOutOfDeviceRange(PlotDom::P2 p, double* distance);
    virtual PlotDom::P2 getMiddleOfViewingBox();

    // Titles of objects without a vertical place stand in rows above the
    // plot area and above what the axes draw there, in document order: they
    // cover neither graphs nor labels. The baseline of an object's row;
    // false when the last layout gave it none.
    bool titleBaseline(Plot2dPane* object, long& y) const;
    // Where a title without a given x stands: the left edge, the middle or
    // the right edge of the plot area, by its alignment.
    long titleX(Mut::Token align) const;

    PlotDom::CoordinateSystem2d* element() const { return mCS; }
    bool xLog() const { return mXLog; }
    bool yLog() const { return mYLog; }
    // Internal bounds, ticks and origins, as the last layout left them.
    PlotDom::P2 boxMin() const { return mMin; }
    PlotDom::P2 boxMax() const { return mMax; }
    double xFirstTick() const { return mXFirst; }
    double xStep() const { return mXStep; }
    double yFirstTick() const { return mYFirst; }
    double yStep() const { return mYStep; }
    double xOrigin() const { return mXOrigin; }
    double yOrigin() const { return mYOrigin; }
    double scaleX() const { return mSx; }
    double scaleY() const { return mSy; }
    // Appends every number the model-to-device mapping depends on: equal
    // keys map every point alike.
    void mappingKey(std::vector<double>& out) const;

protected:
    void calc_scaling_factors(Tark::Rect r);
    void workOutOrigins();
    // An automatic box whose bounds are set by point marks grows, side by
    // side, so that the marks stand inside the plot area of the given size
    // instead of under its frame.
    void fitMarks(Tark::Canvas* c, long width, long height);
    // Measures the titles above the plot area r and merges their rows into
    // the extent e, which holds everything else drawn around r.
    void layoutTitles(Tark::Canvas* c, Tark::Rect r, Tark::Rect& e);

    struct TitleRow {
        Plot2dPane* object;
        // The title measured with its baseline at the origin.
        Tark::Rect box;
    };
    std::vector<TitleRow> mTitleRows;
    // The rows' height, what stands above the plot area below them, and
    // the gap between.
    long mTitleBand = 0;
    long mAboveFrame = 0;
    long mTitleGap = 0;

    Plot2dAxisBase* mXAxis = nullptr;
    Plot2dAxisBase* mYAxis = nullptr;
    MDom::Node* mXTicksAt = nullptr;
    MDom::Node* mYTicksAt = nullptr;
    PlotDom::P2 mMin;
    PlotDom::P2 mMax;
    double mSx = 0, mSy = 0, mTx = 0, mTy = 0;
    Tark::Rect mObjectRect;
    bool mXLog = false, mYLog = false;
    bool mZoomed = false;
    // The automatic bounds before fitMarks, the sides marks set (1 left,
    // 2 right, 4 bottom, 8 top) and the largest mark in millimetres.
    PlotDom::P2 mBaseMin, mBaseMax;
    unsigned mMarkSides = 0;
    double mMarkSize = 0;
    bool mXDistance = false, mYDistance = false;
    double mXFirst = 0, mXStep = 0, mYFirst = 0, mYStep = 0;
    double mXOrigin = 0, mYOrigin = 0;
    double mDocOriginX = 0, mDocOriginY = 0;
    double mDevXLo = 0, mDevXHi = 0, mDevYLo = 0, mDevYHi = 0;
    PlotDom::CoordinateSystem2d* mCS;
};

}  // namespace Graph2d

#endif
