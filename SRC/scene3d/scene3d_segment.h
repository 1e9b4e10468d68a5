// What the line and arrow nodes share: a segment from From to To drawn as a
// line or as a tube (a point when its ends meet) in the coordinate system's
// scaled space, and a scene thing that lets the node fit its on-screen
// measures to the camera before each drawing.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "vrs/vrs_shapes.h"

namespace Graph3D {

struct MScaledView;

// E is the element: a Line3d or an Arrow3d.
template <class E>
class MSegment3d : public MPrimitive {
public:
    static constexpr uint32_t TUBE_MASK = 2;
    static constexpr uint32_t LINES_MASK = 4;
    static constexpr int GRID = 10;

    // The scene thing of a segment node.
    using MSegmentThing = MHookThing<MSegment3d>;

    ~MSegment3d() override;

    bool parseElement(E* element);
    // The attributes both kinds of segment share.
    bool updateAttribute(Mut::Token t) override;
    // The segment from From to To.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    // Makes the shapes the end points and Tubular ask for, then rebuilds.
    virtual void updateArrow();
    void setSurfaceStyle();
    // Fits the shapes to the camera of this drawing.
    virtual void preEvaluate(VRS::Engine* engine) = 0;
    void postEvaluate(VRS::Engine*) {}

    E* getElement() const { return element.get(); }
    VRS::PointSet* getPointShape() const { return pointShape.get(); }
    VRS::Cylinder* getTubeCylinder() const { return tubeCylinder.get(); }
    VRS::LineSet* getLineShape() const { return lineShape.get(); }
    VRS::Array<VRS::Vector>* getLinePoints() const { return linePoints.get(); }
    VRS::Scaling* getInverseScaling() const { return inverseScaling.get(); }
    double getTubeRadius() const { return tubeRadius; }

protected:
    // thingName: the class name of the scene thing.
    MSegment3d(MImg3d* frame, const char* thingName, bool useCache);

    void applyAll();
    void applyLineStyle();
    void updateColors();
    void updateLineWidth();
    // The ends in scaled space; false, with a point shape, when they meet.
    bool updateSegment(VRS::Vector& from, VRS::Vector& to);
    // The tube radius that shows TubeDiameter wide, on the cylinder from-top.
    void fitTube(const MScaledView& view, const VRS::Vector& from, const VRS::Vector& to,
                 const VRS::Vector& top);
    // Shapes drawn after the tube and before the line.
    virtual void appendTubeExtras() {}
    virtual void appendLineExtras() {}

    Mut::Ref<E> element;
    VRS::SO<VRS::PointSet> pointShape;
    VRS::SO<VRS::Cylinder> tubeCylinder;
    VRS::SO<VRS::ConstantDetail> tubeDetail;
    VRS::SO<VRS::LineSet> lineShape;
    VRS::SO<VRS::Array<VRS::Vector>> linePoints;
    VRS::SO<VRS::PolygonOffsetGL> ownLineOffset;
    VRS::SO<VRS::ColorBufferGL> colorBuffer;
    VRS::SO<VRS::Scaling> inverseScaling;
    double tubeRadius = 0.05;
};

}  // namespace Graph3D
