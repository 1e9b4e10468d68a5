// The axes of a 3D coordinate system: three axes with ticks, labels and
// titles in one of four styles, the remaining box edges of the boxed style,
// and the grid lines on the back walls of the box.  Where the axes lie and
// to which side the ticks point depends on the camera, so the layout is
// redone at draw time whenever the camera has moved.
#pragma once

#include "scene3d/scene3d_coords.h"
#include "scene3d/scene3d_material.h"
#include "scene3d/scene3d_node.h"
#include "scene3d/scene3d_util.h"

#include "vrs/vrs_shapes.h"
#include "vrs/vrs_text.h"

#include <QRect>

#include <string>
#include <utility>
#include <vector>

namespace PlotDom {
class CoordinateSystem3d;
class CoordinateSystemStyleGetter;
class XTicksAt;
class FontStyle;
}  // namespace PlotDom

namespace Graph3D {

class MAxesNode;
class MCoordinateSystem3d;

// Tick values of one axis and their labels (minor ticks have none).  The
// first `regular` majors lie on the lattice origin + i * step.
struct MTickList {
    std::vector<std::pair<double, std::string>> majors;
    std::vector<double> minors;
    size_t regular = 0;
    double origin = 0, step = 0;
};

class MAxis : public Mut::RefCounted<Mut::IResource> {
public:
    enum Axis { X = 0, Y = 1, Z = 2 };
    static constexpr uint32_t TIP_MASK = 4;

    MAxis(MAxesNode* node, MSceneCanvas* canvas, const VRS::Vector& tickDirection,
          double tickLength, Axis axis);
    ~MAxis() override;

    // Shows or hides the tip by the scene filter, then rebuilds the shape
    // and places the title again.
    void setTip();
    void createLineShape();
    void setPosition(const VRS::Vector& from, const VRS::Vector& to);
    void updateTitleAlignment(const Mut::Token& alignment);
    void setTicksFont(const PlotDom::FontStyle& style, Mut::Token labelStyle);
    void addTicksAt(PlotDom::XTicksAt* ticks);
    void removeTicksAt(PlotDom::XTicksAt* ticks);
    void buildSG();

    // Ticks, labels, title placement and tip size for this drawing;
    // lengths holds the on-screen lengths (mm) of the X, Y and Z axes.
    void preEvaluate(VRS::Engine* engine, const PixelTransform& pt, const VRS::Vector& lengths);
    MAxesMargins getAxesMargins(const PixelTransform& pt, const VRS::Area& viewport) const;
    static MAxesMargins getTextMargins(const PixelTransform& pt, const VRS::Area& viewport,
                                       const VRS::KxBitmapText* text);
    VRS::Bounds getBoundingBox(VRS::Engine* engine) const;

    // Tick values over [lo, hi] (the range may widen to the automatic
    // ticks); lengthMm is the axis' on-screen length.  Regular ticks come
    // from distance and anchor, or from the ticks number when distance is
    // 0; explicit ticks follow in document order until one leaves the range.
    static MTickList computeTicks(double lo, double hi, double anchor, double distance,
                                  Mut::Token ticksNumber, long between, double lengthMm,
                                  PlotDom::XTicksAt* explicitTicks);
    // Text alignment codes and pixel nudge of labels beside a line whose
    // on-screen normal (towards the ticks) is n.
    static void getLabelAlignment(const VRS::KxBitmapFont* font, const VRS::Vector& n, int& h,
                                  int& v, int& dx, int& dy);
    // Pixel offset of the title, clear of labels w x h pixels large.
    static void getTitleOffset(const VRS::KxBitmapFont* font, int w, int h, int alignH, int alignV,
                               int& ox, int& oy);

    VRS::SceneThing* getRoot() const { return root.get(); }
    VRS::SceneThing* getLabels() const { return labels.get(); }
    VRS::KxBitmapText* getTitle() const { return title.get(); }
    const VRS::Vector& getStart() const { return start; }
    const VRS::Vector& getEnd() const { return end; }
    const std::vector<double>& getMajorValues() const { return majorValues; }
    const std::vector<double>& getMinorValues() const { return minorValues; }
    size_t majorTickPointCount() const { return majorPoints->size(); }
    // Both ends of every major tick, in turn.
    const std::vector<VRS::Vector>& getMajorTickPoints() const { return majorPoints->values(); }
    bool tipsShown() const;

    VRS::Vector tickDirection;
    double tickLength;
    double ticksAnchor = 0, ticksDistance = 0;
    Mut::Token ticksNumber;
    long ticksBetween = 0;
    bool ticksVisible = true, labelsVisible = true;
    bool centredTicks = false;
    Mut::Token titleAlignment;

    // Which of the ticks' labels to draw: those of explicit ticks, and of
    // every k-th regular tick (k = 1, 2, 4, 5, 10, 20 ...; the multiples of
    // k * step, counted from the origin), k the least that keeps
    // neighbouring labels gap pixels apart.  boxes holds each label's
    // pixels on screen (empty where it has none).
    static std::vector<bool> thinLabels(const MTickList& ticks, const std::vector<QRect>& boxes,
                                        int gap);

private:
    // The tick at value: from a to b; b anchors its label.
    void tickEnds(double value, double length, bool major, VRS::Vector& a, VRS::Vector& b) const;
    double pixels(double mm) const;

    VRS::SO<VRS::KxBitmapFont> ticksFont;
    VRS::SO<VRS::LineSet> tipLines;
    VRS::SO<VRS::FaceStyle> faceStyle;
    VRS::SO<VRS::LineSet> axisLine;
    VRS::SO<VRS::Array<VRS::Vector>> linePoints;
    VRS::SO<VRS::Array<VRS::Vector>> tipPoints;
    VRS::SO<VRS::PolygonOffsetGL> polygonOffset;
    VRS::SO<VRS::SceneThing> root;
    VRS::SO<VRS::SceneThing> labels;
    VRS::SO<VRS::KxBitmapText> title;
    VRS::SO<VRS::LineSet> majorLines, minorLines;
    VRS::SO<VRS::Array<VRS::Vector>> majorPoints, minorPoints;
    std::vector<double> majorValues, minorValues;
    VRS::Vector end{0, 0, 0}, apex, start{1, 1, 1};
    bool shapeReady = false;
    MSceneCanvas* canvas;
    MAxesNode* node;
    Mut::Ref<PlotDom::XTicksAt> ticksAt;
    Axis axis;
};

class MGridPlane : public Mut::RefCounted<Mut::IResource> {
public:
    MGridPlane(MAxesNode* node, MSceneCanvas* canvas);

    // Rereads the grid attributes and rebuilds the lines.
    void update();
    // Rebuilds on the walls that face away from the camera now, when
    // they or the ticks have changed since the last build.
    void updateCameraPosition();
    unsigned getBackFaces() const;
    void buildGrid();
    void buildSG();
    void setLineStyle(const Mut::Token& style, bool grid);

    VRS::SceneThing* getRoot() const { return root.get(); }
    VRS::LineStyle* getGridLineStyle() const { return gridStyle.get(); }
    VRS::LineStyle* getSubgridLineStyle() const { return subgridStyle.get(); }
    const std::vector<VRS::Vector>& getGridPoints() const { return gridPoints->values(); }
    const std::vector<VRS::Vector>& getSubgridPoints() const { return subgridPoints->values(); }
    unsigned getVisibility() const { return visibility; }
    unsigned getCurrentBackFaces() const { return backFaces; }

private:
    VRS::SO<VRS::SceneThing> root;
    VRS::SO<MShapeMaterialGL> gridMaterial, subgridMaterial;
    VRS::SO<VRS::LineStyle> gridStyle, subgridStyle;
    VRS::SO<VRS::Array<VRS::Vector>> gridPoints, subgridPoints;
    VRS::SO<VRS::LineSet> gridLines, subgridLines;
    VRS::SO<VRS::Cache> gridCache, subgridCache;
    // What the lines were built from: the axes box and each axis' major
    // and minor tick values.
    VRS::Vector builtMin, builtMax;
    std::vector<double> builtTicks[6];
    unsigned visibility = 0;
    unsigned backFaces = 0;
    MAxesNode* node;
    MSceneCanvas* canvas;
};

class MAxesNode : public MINode {
public:
    using MSceneThing = MHookThing<MAxesNode>;

    // Box topology: corner 4x + 2y + z; faces x-min, x-max, y-min, y-max,
    // z-min, z-max; edges 0-3 along X, 4-7 along Y, 8-11 along Z.
    static const int FACE_CORNER[6][4];
    static const int EDGE_CORNER[12][2];
    static const int EDGE_FACE[12][2];
    static const VRS::Vector FACE_NORMAL[6];
    // Corner c of the box m..M.
    static VRS::Vector corner(const VRS::Vector& m, const VRS::Vector& M, int c)
    {
        return VRS::Vector(c & 4 ? M.x : m.x, c & 2 ? M.y : m.y, c & 1 ? M.z : m.z);
    }
    // The direction from the camera to the centre of face f of the box m..M
    // (the camera direction when orthogonal), dotted with the face's
    // outward normal: positive for a face turned away from the camera.
    double faceDot(int f, const VRS::Vector& m, const VRS::Vector& M) const;
    static constexpr double TIP_LENGTH = 4.0;
    static constexpr double TIP_ANGLE = 0.25;
    static constexpr uint32_t BOX_MASK = 2;

    MAxesNode(MSceneCanvas* canvas, MCoordinateSystem3d* cs);
    ~MAxesNode() override;

    bool isElement(const PlotDom::PlotElement*) override { return false; }
    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement*, Mut::Token) override { return false; }
    bool addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                    Mut::Token tag) override;
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    bool animate(const double&) override { return false; }
    bool updateSelection(PlotDom::PlotElement*, bool) override { return true; }
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;
    void preEvaluate(VRS::Engine* engine);
    void postEvaluate(VRS::Engine* engine);

    MAxesMargins getAxesMargins(VRS::Engine* engine, const VRS::Area& viewport);
    VRS::Bounds getBoundingBox(VRS::Engine* engine);
    void setTitleText(const char* text, const Mut::Token& axisToken);
    void setAxesOrigin(double value, const Mut::Token& coordinate);

    // Two lengths are similar within half the larger; the similar ones
    // get their mean.
    static void equalizeLengths(double lengths[3]);
    static int getCommonCorner(int e1, int e2);

    MCoordinateSystem3d* getCoordinateSystem() const { return cs; }
    MAxis* getAxis(int i) const { return axes[i].get(); }
    MGridPlane* getGridPlane() const { return grid.get(); }
    int getStyleCode() const { return styleCode; }
    bool axisShown(int i) const;
    const std::vector<VRS::Vector>& getBoxPoints() const { return boxPoints->values(); }
    MShapeMaterialGL* getTicksMaterial() const { return ticksMaterial.get(); }
    MShapeMaterialGL* getTitleMaterial() const { return titleMaterial.get(); }
    MShapeMaterialGL* getLineMaterial() const { return lineMaterial.get(); }
    VRS::KxBitmapFont* getTitleFont() const { return titleFont.get(); }
    VRS::LineStyle* getLineStyle() const { return lineStyle.get(); }
    bool getTipsAllowed() const { return tipsAllowed; }
    const VRS::Vector& getCameraPosition() const { return cameraPosition; }
    const VRS::Vector& getCameraDirection() const { return cameraDirection; }
    const VRS::Vector& getAxesOrigin() const { return axesOrigin; }
    // The viewing box of the coordinate system.
    void getAxesBounds(VRS::Vector& m, VRS::Vector& M) const;
    bool isOrthogonal() const;
    PlotDom::CoordinateSystem3d* getElement() const;
    // Millimetres on screen to pixels at the canvas's horizontal resolution.
    double mmToPixels(double mm) const;
    int dpiX() const;

private:
    // Moves a tick label that would cover a label of an earlier axis a few
    // pixels along its own axis, or removes it where that does not clear it.
    void separateLabels(const PixelTransform& pt);
    void updateAxes();
    void setAxesVisible();
    void setAxesTitleAlignment();
    void setAxesTicksNumber();
    void setAxesTicksAttr();
    void setAxes();
    void createAutomaticStyle(VRS::Engine* engine);
    void createOriginStyle(VRS::Engine* engine);
    void createFrameStyle(VRS::Engine* engine);
    void createBoxStyle(VRS::Engine* engine);
    // The axes' box (m, M) and the corners the camera picks for the frame;
    // false when they are the last drawing's and only the grid follows.
    bool frameCorners(VRS::Engine* engine, VRS::Vector& m, VRS::Vector& M, VRS::Vector c[3]);
    // Each axis along the box edge through its corner.
    void setFramePositions(const VRS::Vector& m, const VRS::Vector& M, const VRS::Vector c[3]);
    void buildStyle(VRS::Engine* engine);
    void getCorner(VRS::Engine* engine, const VRS::Vector& m, const VRS::Vector& M, VRS::Vector& cx,
                   VRS::Vector& cy, VRS::Vector& cz);
    void getDefaultCorner(const VRS::Vector& m, const VRS::Vector& M, VRS::Vector& cx,
                          VRS::Vector& cy, VRS::Vector& cz);
    void setTickFrame(int axis, const VRS::Vector& direction, double length);
    void setPositions(const VRS::Vector from[3], const VRS::Vector to[3]);
    void setTitleFont();
    void setTicksFont();
    void setAxesLineWidth();
    void setLineColor();
    int axisOfTicksToken(Mut::Token name, int xId, int yId, int zId) const;
    // A ticks child added or removed: a TicksAt list changes, an anchor or
    // distance takes the child's value (0 once removed); false for any
    // other child.
    bool updateTicksChild(Mut::Token name, PlotDom::PlotElement* child, bool added);

    VRS::SO<VRS::LightModelGL> lightModel;
    MCoordinateSystem3d* cs;
    Mut::Ref<MAxis> axes[3];
    Mut::Ref<MGridPlane> grid;
    VRS::SO<VRS::KxBitmapFont> titleFont;
    VRS::SO<MShapeMaterialGL> ticksMaterial, titleMaterial, lineMaterial;
    VRS::SO<VRS::ConstantDetail> detail;
    VRS::SO<VRS::LineStyle> lineStyle;
    VRS::SO<VRS::Array<VRS::Vector>> boxPoints;
    VRS::SO<VRS::LineSet> boxLines;
    VRS::Vector axesOrigin;
    VRS::SO<VRS::PassThroughGL> elementMarker;
    const PlotDom::PlotElement* marked = nullptr;
    int styleCode = 0;
    VRS::Vector cameraPosition, cameraDirection;
    VRS::Vector cornerCache[3];
    bool tipsAllowed = true;
    bool hide[3] = {false, false, false};
    bool axesChanged = false;
};

}  // namespace Graph3D
