// The scene node of a 3D arrow: a shaft from From to To with a tip at To,
// as a line with a flat tip turned to the viewer, or as a tube with a cone.
// Tube width and tip size keep their on-screen measures for every camera.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "vrs/vrs_shapes.h"

namespace PlotDom {
class Arrow3d;
}

namespace Graph3D {

class MArrow3d : public MPrimitive {
public:
    static constexpr uint32_t TUBE_MASK = 2;
    static constexpr uint32_t LINES_MASK = 4;
    static constexpr int GRID = 10;

    // The scene thing of an arrow node: it runs the node's hooks around each
    // drawing of its content.
    class MArrowThing : public VRS::SceneThing {
    public:
        explicit MArrowThing(MArrow3d* owner) : arrow3d(owner) {}
        ~MArrowThing() override { arrow3d = nullptr; }
        const char* className() const override { return "MArrowThing"; }
        void preEvaluate(VRS::Engine* engine) override;
        void postEvaluate(VRS::Engine* engine) override;
        MArrow3d* arrow3d;
    };

    MArrow3d(MImg3d* frame, PlotDom::Arrow3d* element, bool useCache);
    ~MArrow3d() override;

    void parseElement(PlotDom::Arrow3d* element);
    bool isElement(const PlotDom::PlotElement* e) override;
    bool updateAttribute(Mut::Token attribute) override;
    // The segment from From to To.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    // Makes the shapes the end points, tip and Tubular ask for, then rebuilds.
    void updateArrow();
    void setSurfaceStyle();
    // Filled, outlined or open tip; other styles leave it as it is.
    void setTipStyle();
    // Tip, shaft end and tube radius for the camera of this drawing.
    void preEvaluate(VRS::Engine* engine);
    void postEvaluate(VRS::Engine*) {}

    PlotDom::Arrow3d* getElement() const { return element.get(); }
    VRS::PointSet* getPointShape() const { return pointShape.get(); }
    VRS::Cylinder* getTubeCylinder() const { return tubeCylinder.get(); }
    VRS::LineSet* getLineShape() const { return lineShape.get(); }
    VRS::Array<VRS::Vector>* getLinePoints() const { return linePoints.get(); }
    VRS::Cone* getTipCone() const { return tipCone.get(); }
    VRS::PolygonSet* getTipShape() const { return tipShape.get(); }
    VRS::Array<VRS::Vector>* getTipPoints() const { return tipPoints.get(); }
    VRS::FaceStyle* getTipFaceStyle() const { return tipFaceStyle.get(); }
    const VRS::Vector& getFallbackAxis() const { return fallbackAxis; }
    double getTubeRadius() const { return tubeRadius; }

private:
    void updateColors();
    void updateLineWidth();
    // The opening angle (at most pi) and the length of the tip; no length
    // without an angle.
    double tipAngle() const;
    double tipLength() const;

    Mut::Ref<PlotDom::Arrow3d> element;
    VRS::SO<VRS::PointSet> pointShape;
    VRS::SO<VRS::Cylinder> tubeCylinder;
    VRS::SO<VRS::ConstantDetail> tubeDetail;
    VRS::SO<VRS::LineSet> lineShape;
    VRS::SO<VRS::Array<VRS::Vector>> linePoints;
    VRS::SO<VRS::Array<VRS::Vector>> tipPoints;
    VRS::SO<VRS::PolygonOffsetGL> ownLineOffset;
    VRS::SO<VRS::ColorBufferGL> colorBuffer;
    VRS::SO<VRS::Scaling> inverseScaling;
    VRS::SO<VRS::Cone> tipCone;
    VRS::SO<VRS::PolygonSet> tipShape;
    VRS::SO<VRS::FaceStyle> tipFaceStyle;
    VRS::Vector fallbackAxis{0, 0, 1};
    double tubeRadius = 0.05;
};

}  // namespace Graph3D
