// The scene node of a 3D arrow: a shaft from From to To with a tip at To,
// as a line with a flat tip turned to the viewer, or as a tube with a cone.
// Tube width and tip size keep their on-screen measures for every camera.
#pragma once

#include "scene3d/scene3d_segment.h"

#include "plot/plot_arrow3d.h"

namespace Graph3D {

class MArrow3d : public MSegment3d<PlotDom::Arrow3d> {
public:
    MArrow3d(MImg3d* frame, PlotDom::Arrow3d* element, bool useCache);

    bool updateAttribute(Mut::Token attribute) override;
    // Makes the shapes the end points, tip and Tubular ask for, then rebuilds.
    void updateArrow() override;
    // Filled, outlined or open tip; other styles leave it as it is.
    void setTipStyle();
    // Tip, shaft end and tube radius for the camera of this drawing.
    void preEvaluate(VRS::Engine* engine) override;

    VRS::Cone* getTipCone() const { return tipCone.get(); }
    VRS::PolygonSet* getTipShape() const { return tipShape.get(); }
    VRS::Array<VRS::Vector>* getTipPoints() const { return tipPoints.get(); }
    VRS::FaceStyle* getTipFaceStyle() const { return tipFaceStyle.get(); }
    const VRS::Vector& getFallbackAxis() const { return fallbackAxis; }

private:
    void appendTubeExtras() override;
    void appendLineExtras() override;
    // The opening angle (at most pi) and the length of the tip; no length
    // without an angle.
    double tipAngle() const;
    double tipLength() const;

    VRS::SO<VRS::Array<VRS::Vector>> tipPoints;
    VRS::SO<VRS::Cone> tipCone;
    VRS::SO<VRS::PolygonSet> tipShape;
    VRS::SO<VRS::FaceStyle> tipFaceStyle;
    VRS::Vector fallbackAxis{0, 0, 1};
};

}  // namespace Graph3D
