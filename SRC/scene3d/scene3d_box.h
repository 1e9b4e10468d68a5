// The scene node of a Box element: filled faces and the twelve edges of an
// axis-parallel box, both reshaped in place when the box moves.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_box.h"
#include "vrs/vrs_shapes.h"

#include "mut/mut_ref.h"

namespace Graph3D {

class MBox : public MElementPrimitive<PlotDom::Box> {
public:
    MBox(MImg3d* frame, PlotDom::Box* element, bool useCache);

    bool updateAttribute(Mut::Token t) override;
    void buildSG() override;

    VRS::Box* getBox() const { return box.get(); }
    VRS::PolygonSet* getEdges() const { return edges.get(); }

private:
    void setPosition();

    VRS::SO<VRS::Box> box;
    VRS::SO<VRS::PolygonSet> edges;
    VRS::SO<VRS::ConstantDetail> detail;
};

}  // namespace Graph3D
