// The scene panes (2D scenes, and the stand-in for a 3D scene that draws only
// what surrounds its plot area) and the header and footer text panes.
#ifndef RENDER2D_SCENE_H
#define RENDER2D_SCENE_H

#include "render2d/render2d_object.h"
#include "render2d/render2d_pane.h"

#include "mut/mut_ref.h"

#include <ostream>

namespace PlotDom {
class FontStyle;
class PlotDocument;
class SceneBase;
}  // namespace PlotDom

namespace Graph2d {

class Plot2dCoordSystem;
class Plot2dLegend;

// A header or footer: lines cut at CR LF, hung from the top (header) or
// stood on the bottom (footer) of the rectangle it is drawn into.
class Plot2dAnnotPane : public Plot2dTextPane {
public:
    Plot2dAnnotPane(MDom::Node* node, Plot2dPane* parent, int kind);

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    int handleEvent(MDom::DomEvent&) override { return 2; }
    virtual void Setup(PlotDom::FontStyle const& style, Mut::Token placement);

    // Lays the pane out in r without painting; the frame it takes.
    Tark::Rect measure(Tark::Canvas* canvas, Tark::Rect r)
    {
        mMeasureOnly = true;
        draw(nullptr, canvas, r, false);
        mMeasureOnly = false;
        return GetFrameRect();
    }
    int placement() const { return mPlacement; }
    int justification() const { return mAlignment; }

protected:
    bool mMeasureOnly = false;
    int mKind;
    int mPlacement = 0;
    Tark::Font mFont;
    Tark::Color mColor;
};

class Plot2dScene : public Plot2dMultiPane {
public:
    // 0 in the cell the canvas gives, 1 relative, 2 absolute.
    enum Positioning { InCell = 0, Relative = 1, Absolute = 2 };

    Plot2dScene(MDom::Node* node, Plot2dPane* parent);
    ~Plot2dScene() override;

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void drawSelf(Tark::Canvas* canvas) override;
    int handleEvent(MDom::DomEvent& e) override;
    void ParseChilds() override;

    virtual void positioning(Positioning p) { mPositioning = p; }
    // The zoom of a scene is its View2d: the visible range of its first
    // coordinate system, kept apart from that system's own viewing box.
    // store_view writes the first system's current range as the zoom,
    // reset_view drops the zoom, use_view answers it.
    virtual void store_view(PlotDom::PlotDocument* doc);
    virtual void reset_view();
    virtual bool use_view(double& xmin, double& xmax, double& ymin, double& ymax);
    virtual void annot_only() { mAnnotOnly = true; }
    // Collects at most 20 legend entries from the objects below node.
    virtual void getLegendInfo(MDom::Node* node);
    virtual bool zoom(Tark::Rect& box);
    virtual bool zoom(Tark::Point& p, bool out);
    virtual void handleMove(Tark::Point from, Tark::Point to);
    virtual Plot2dPane* findQueryCOS(Tark::Point& p, Plot2dPane* selected);
    virtual Plot2dPane* getFirstCS();

    Positioning positioning() const { return mPositioning; }
    bool annotOnly() const { return mAnnotOnly; }
    Plot2dAnnotPane* header() const { return mHeader; }
    Plot2dAnnotPane* footer() const { return mFooter; }
    MDom::Node* storedView() const { return mStoredView; }
    Plot2dLegend* legend() const { return mLegend; }
    // The rectangle the coordinate systems got by the last draw; zero when
    // there was no room.
    Tark::Rect body() const { return mBody; }

protected:
    Plot2dCoordSystem* firstSystem() const;
    PlotDom::PlotDocument* viewDocument();
    void setStoredView(MDom::Node* v);
    // Takes c as the header or the footer when it is one.
    bool parseAnnotation(MDom::Node* c);

    PlotDom::SceneBase* mScene;
    Plot2dAnnotPane* mHeader = nullptr;
    Plot2dAnnotPane* mFooter = nullptr;
    Positioning mPositioning = InCell;
    Mut::Ref<MDom::Node> mStoredView;
    bool mAnnotOnly = false;
    Plot2dLegend* mLegend = nullptr;
    Tark::Rect mBody;
};

// A Scene3d in the 2D tree: background, border, header and footer only; the
// plot rectangle left is reported to the view for the 3D renderer.
class Plot3dDummyScene : public Plot2dScene {
public:
    Plot3dDummyScene(MDom::Node* node, Plot2dPane* parent);
    void ParseChilds() override;
};

// Draws the 2D parts of a plot (canvas, headers, footers, scene backgrounds
// and borders) into pixmap, a QPixmap*, and appends four longs per rectangle
// to rects: the canvas frame, then the plot rectangle of every 3D scene.
bool renderSceneAnnotations(PlotDom::PlotDocument* document, long, long, long width, long height,
                            long x, long y, bool fit, void* pixmap, long resolution, bool printing,
                            std::vector<long>& rects);
// Writes the same drawing as the start of an EPS file; the caller ends it.
// False, writing nothing, without a document or root element.
bool renderSceneAnnotationsEPS(PlotDom::PlotDocument* document, std::ostream& out,
                               char const* prolog);

}  // namespace Graph2d

#endif
