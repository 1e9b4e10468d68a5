// The 2D pane tree: one pane per drawn plot node, the clip guard, the drawing
// helpers and the renderer's shared constants. Geometry is in canvas units.
#ifndef RENDER2D_PANE_H
#define RENDER2D_PANE_H

#include "dom/mdom_document.h"
#include "mut/mut_token.h"
#include "plot/plot_values.h"
#include "tark/tark_canvas.h"
#include "tark/tark_scene.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Text helpers shared by the 2D panes.
struct SharedTools {
    // One line of a multi-line text: points into the caller's text.
    struct TextFrag {
        char const* text;
        uint32_t length;
    };

    // Appends one fragment per line. The break is the carriage return when
    // the text holds one (CR LF counts once), else the line feed.
    static void splitMLText(char const* text, std::vector<TextFrag>& lines, unsigned* maxLength);

    // Tick marks of an axis over [first, last] on entry: on return the first
    // and last tick and the step; step 0 means no ticks.
    static void calcTicks(double& first, double& last, double& step, Mut::Token density,
                          double lengthMm, double labelSizeMm, bool trimEnds, long subticks);
    // Ticks on multiples of a power of ten (or of step when useStep) that
    // cover the range; answers their count, 0 when degenerate.
    static int calcBaseTicks(double& first, double& last, double& step, bool useStep);
    // The first value anchor + k step not below lo, in closed form, so that
    // a far anchor costs nothing; false (first unchanged) for a step too
    // small for the range or values that are not finite.
    static bool latticeStart(double anchor, double lo, double hi, double& first, double step);
    // A fifth or a half of the step; -1 when neither fits maxCount.
    static int moreTicks(double rangeLow, double rangeHigh, double baseStep, double& first,
                         double& last, double& step, int maxCount, int subticks);
    // The next of 2, 5 and 10 base steps; -1 when none is left or too few ticks remain.
    static int lessTicks(double rangeLow, double rangeHigh, double baseStep, double& first,
                         double& last, double& step, int minCount, int subticks);
    // A printf format for the labels of ticks by step over [low, high];
    // format holds at least 7 bytes.
    static void getTickPrecision(double low, double high, char* format, double step);
    // Shortens a three-digit exponent in place: e+005 to e+5.
    static void formatTickLabel(char* label);
    // Prints value by format and strips the leading zeros of its exponent.
    static void formatTickNumber(double value, char* buffer, unsigned size, char const* format);
    // Which of the labels of regular ticks to draw, index holding each one's
    // place on the tick lattice: those on the multiples of the least k of
    // 1, 2, 4, 5, 10, 20, 40, 50 ... for which clear(kept) holds, kept the
    // positions in index of those labels (the first label when no multiple
    // falls on the axis).
    template <class Clear>
    static std::vector<bool> thinLabels(std::vector<double> const& index, Clear const& clear);
};

template <class Clear>
std::vector<bool> SharedTools::thinLabels(std::vector<double> const& index, Clear const& clear)
{
    std::size_t const n = index.size();
    std::vector<bool> shown(n, true);
    if (n < 2)
        return shown;
    // Once k exceeds every index, at most one label is a multiple: the
    // search ends there at the latest.
    static double const mantissa[4] = {1, 2, 4, 5};
    for (int e = 0;; ++e) {
        double const k = std::pow(10.0, e / 4) * mantissa[e % 4];
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < n; ++i)
            if (std::fmod(index[i], k) == 0)
                kept.push_back(i);
        if (kept.size() <= 1 || !std::isfinite(k) || clear(kept)) {
            if (kept.empty())
                kept.push_back(0);
            shown.assign(n, false);
            for (std::size_t i : kept)
                shown[i] = true;
            return shown;
        }
    }
}

namespace Graph2d {

class PlotView;
class Plot2dTransform;

extern Tark::Color const kGrey;
extern double const tipWidth;
extern double const tipLength;

class Plot2dPane {
public:
    Plot2dPane(MDom::Node* node, Plot2dPane* parent);
    Plot2dPane(Plot2dPane const&) = delete;
    Plot2dPane& operator=(Plot2dPane const&) = delete;
    virtual ~Plot2dPane();

    virtual void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing);
    virtual void drawSelf(Tark::Canvas* canvas);
    virtual void preDrawSelf(Tark::Canvas* canvas);
    virtual void postDrawSelf(Tark::Canvas* canvas);
    virtual Plot2dPane* parent();
    virtual Plot2dPane* getCanvas();
    virtual PlotView* getPlotView();
    // The nearest enclosing pane of kind t: 1 object, 2 coordinate system.
    virtual Plot2dPane* getUpperPaneOfType(char t);
    virtual MDom::Node* node();
    virtual Tark::Rect GetFrameRect();
    virtual void updateSelection(Tark::Canvas* canvas, MDom::Element* e);
    virtual bool contains(Tark::Point p);
    virtual void select(bool on);
    virtual Plot2dPane* mouse_down(Tark::Point& p, int modifiers, Plot2dPane* pane);
    // 0 nothing to do, 1 redraw, 2 rebuild the tree.
    virtual int handleEvent(MDom::DomEvent& e);
    virtual void calcFramerect(Tark::Rect r);
    virtual Tark::Point m2p(double x, double y, bool clip);

    static Tark::Pen SelectionPen();

    bool selected() const { return mSelected; }

    // The 2D transformations around the pane being drawn, innermost last.
    static std::vector<Plot2dTransform*> mTransformList;

protected:
    Plot2dPane* mParent;
    Plot2dPane* mCanvas;
    MDom::Node* mNode;
    MDom::Element* mElement;
    Tark::Rect mFrame;
    Tark::Rect mSize;
    bool mSelected;
};

// A pane with child panes, owned and drawn in order.
class Plot2dMultiPane : public Plot2dPane {
public:
    Plot2dMultiPane(MDom::Node* node, Plot2dPane* parent);
    ~Plot2dMultiPane() override;

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void updateSelection(Tark::Canvas* canvas, MDom::Element* e) override;
    Plot2dPane* mouse_down(Tark::Point& p, int modifiers, Plot2dPane* pane) override;

    virtual void ParseChilds();
    // Widens the four values by every child; untouched without children.
    virtual void get_range(double& xmin, double& xmax, double& ymin, double& ymax);
    virtual void selectAllChilds(bool on);
    virtual void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r);
    virtual Plot2dPane* findDeepestPaneHitBy(Tark::Point p);

    std::vector<Plot2dMultiPane*> childs;

protected:
    // An event through header and footer (either may be null), then this
    // pane (2 when it is the target), then the children until one takes it.
    int handleEventAround(MDom::DomEvent& e, Plot2dPane* header, Plot2dPane* footer);
};

// Narrows the canvas clip for its scope and puts the old one back; a guard
// that adopted nothing leaves the canvas without a clip.
class StClipRect {
public:
    explicit StClipRect(Tark::Canvas* canvas) : canvas(canvas) {}
    StClipRect(StClipRect const&) = delete;
    StClipRect& operator=(StClipRect const&) = delete;
    ~StClipRect();

    // Without a clip, r becomes the clip. With one, r replaces it only when
    // intersecting and r lies strictly inside it with no coordinate 0.
    void Adopt(Tark::Rect const& r, bool intersect);

    Tark::Canvas* canvas;
    Tark::Rect saved;
    bool hadClip = false;
};

// A rectangle in model coordinates; y grows upwards, so top >= bottom.
struct ModelRect {
    ModelRect(PlotDom::P2 const& a, PlotDom::P2 const& b);

    bool intersects(ModelRect const& o) const;

    double top, left, bottom, right;
};

// Widens [lo, hi] to take v. A NaN bound (no range yet) takes v; a NaN v
// never widens.
inline void widenRange(double& lo, double& hi, double v)
{
    if (v != v)
        return;
    if (lo != lo || v < lo)
        lo = v;
    if (hi != hi || v > hi)
        hi = v;
}

struct DrawTools {
    static void DrawPoint(Tark::Canvas* c, Tark::Point& p, Mut::Token const& style, long size);
    static void DrawCircle(Tark::Canvas* c, Tark::Point& p, long r, bool filled);
    static void DrawSquare(Tark::Canvas* c, Tark::Point& p, long r, bool filled);
    static void DrawCross(Tark::Canvas* c, Tark::Point& p, long r);
    static void DrawXCross(Tark::Canvas* c, Tark::Point& p, long r);
    static void DrawDiamond(Tark::Canvas* c, Tark::Point& p, long r, bool filled);
    static void DrawStar(Tark::Canvas* c, Tark::Point& p, long r);
    // Draws (or only measures) text anchored at where, rotated by angle
    // radians about it; returns the rectangle it covers.
    static Tark::Rect DrawMLText(Tark::Canvas* c, char const* text, Tark::Point where,
                                 Mut::Token hAlign, Mut::Token vAlign, Mut::Token justify,
                                 double angle, bool measureOnly);
    static Tark::Point Rotate(Tark::Point p, Tark::Point c, double a);
    // Millimetres to twips, truncated.
    static long Unit2Twips(double mm);
    // Millimetres to canvas units.
    static long Unit2Pixel(Tark::Canvas* c, double mm);
    static bool Is16BitSave(long v);
    static bool Is16BitSave(Tark::Point& p);
    static bool Is16BitSave(Tark::Rect& r);
};

}  // namespace Graph2d

#endif
