// The scene node of a Cone element: the side of a (truncated) cone as a
// fixed mesh in a local frame whose y axis runs from Base (0) to Top (1),
// placed by one transform, with the two end circles as outlines.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_cone.h"
#include "vrs/vrs_shapes.h"

#include "mut/mut_ref.h"

namespace Graph3D {

class MCone : public MElementPrimitive<PlotDom::Cone> {
public:
    // Segments around the axis (one column more, repeating the first) and
    // along it (one row more).
    static constexpr int GRID_X = 35;
    static constexpr int GRID_Y = 10;

    MCone(MImg3d* frame, PlotDom::Cone* element, bool useCache);

    bool updateAttribute(Mut::Token t) override;
    void buildSG() override;

    // Maps the local frame onto the element's axis.
    VRS::Matrix thetaTransform() const;

    VRS::Mesh* getMesh() const { return mesh.get(); }
    VRS::LineSet* getBaseCircle() const { return baseCircle.get(); }
    VRS::LineSet* getTopCircle() const { return topCircle.get(); }
    VRS::ColorBufferGL* getColorBuffer() const { return colorBuffer.get(); }
    VRS::Tf* getTransform() const { return transform.get(); }

private:
    void createShape();
    void setShading();

    VRS::SO<VRS::Mesh> mesh;
    VRS::SO<VRS::LineSet> baseCircle;
    VRS::SO<VRS::LineSet> topCircle;
    VRS::SO<VRS::ColorBufferGL> colorBuffer;
    VRS::SO<VRS::Tf> transform;
};

}  // namespace Graph3D
