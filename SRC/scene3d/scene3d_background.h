// The background of one 3D scene: a flat colour or a two-colour gradient
// over the viewport, in normalized device coordinates.
#pragma once

#include "mut/mut_token.h"
#include "vrs/vrs_gl.h"

#include "mut/mut_ref.h"

namespace PlotDom {
class Scene3d;
}

namespace Graph3D {

class MSceneBackground : public VRS::SceneNode {
public:
    explicit MSceneBackground(PlotDom::Scene3d* scene = nullptr);
    ~MSceneBackground() override;
    const char* className() const override { return "MSceneBackground"; }

    // Holds scene and builds its background.
    bool parseElement(PlotDom::Scene3d* scene);
    // tok_All also switches drawing off for a transparent background;
    // false for attributes that do not shape the background.
    bool updateAttribute(Mut::Token attribute);
    void createBackground();
    void evaluate(VRS::Engine* engine) override;

    VRS::PolygonSet* getPolygonSet() const { return polygonSet.get(); }
    VRS::Array<VRS::Vector>* getVertices() const { return vertices.get(); }
    VRS::Array<VRS::Color>* getColors() const { return colors.get(); }

private:
    VRS::SO<VRS::DepthBufferGL> depthBuffer;
    VRS::SO<VRS::PolygonSet> polygonSet;
    VRS::SO<VRS::Array<VRS::Vector>> vertices;
    VRS::SO<VRS::Array<VRS::Color>> colors;
    Mut::Ref<PlotDom::Scene3d> element;
};

}  // namespace Graph3D
