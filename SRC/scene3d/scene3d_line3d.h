// The scene node of a 3D line: a segment, or a half or whole infinite line
// through two points, drawn as a line or as a tube whose on-screen width
// stays TubeDiameter however the camera stands.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "vrs/vrs_shapes.h"

namespace PlotDom {
class Line3d;
}

namespace Graph3D {

class MLine3d : public MPrimitive {
public:
    static constexpr uint32_t TUBE_MASK = 2;
    static constexpr uint32_t LINES_MASK = 4;
    static constexpr int GRID = 10;

    // The scene thing of a line node: it runs the node's hooks around each
    // drawing of its content.
    class MLineThing : public VRS::SceneThing {
    public:
        explicit MLineThing(MLine3d* owner) : line3d(owner) {}
        ~MLineThing() override { line3d = nullptr; }
        const char* className() const override { return "MLineThing"; }
        void preEvaluate(VRS::Engine* engine) override;
        void postEvaluate(VRS::Engine* engine) override;
        MLine3d* line3d;
    };

    MLine3d(MImg3d* frame, PlotDom::Line3d* element, bool useCache);
    ~MLine3d() override;

    void parseElement(PlotDom::Line3d* element);
    bool isElement(const PlotDom::PlotElement* e) override;
    bool updateAttribute(Mut::Token attribute) override;
    // The segment from From to To, prolonged or not.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    // Makes the shapes the end points and Tubular ask for, then rebuilds.
    void updateArrow();
    void setSurfaceStyle();
    // Ends, extension and tube radius for the camera of this drawing.
    void preEvaluate(VRS::Engine* engine);
    void postEvaluate(VRS::Engine*) {}
    virtual void MovePoint(VRS::Vector& point, const VRS::Vector& anchor, double factor);

    PlotDom::Line3d* getElement() const { return element.get(); }
    VRS::PointSet* getPointShape() const { return pointShape.get(); }
    VRS::Cylinder* getTubeCylinder() const { return tubeCylinder.get(); }
    VRS::LineSet* getLineShape() const { return lineShape.get(); }
    VRS::Array<VRS::Vector>* getLinePoints() const { return linePoints.get(); }
    VRS::Scaling* getInverseScaling() const { return inverseScaling.get(); }
    double getTubeRadius() const { return tubeRadius; }

private:
    void updateColors();
    void updateLineWidth();

    Mut::Ref<PlotDom::Line3d> element;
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
