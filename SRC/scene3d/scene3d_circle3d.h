// The scene node of a Circle3d element: a disk and its rim from one unit
// circle of GRID segments, placed by one transform; a circle without a
// normal is drawn as one round point at its centre.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_circle3d.h"
#include "vrs/vrs_shapes.h"

#include "mut/mut_ref.h"

#include <cstdint>

namespace Graph3D {

class MCircle3d : public MElementPrimitive<PlotDom::Circle3d> {
public:
    static constexpr int32_t GRID = 35;

    MCircle3d(MImg3d* frame, PlotDom::Circle3d* element, bool useCache);

    bool updateAttribute(Mut::Token t) override;
    void buildSG() override;

    // The disk, or the point of a circle without normal.
    VRS::PolygonSet* getDisk() const { return disk.get(); }
    // Null for the one-point form.
    VRS::LineSet* getOutline() const { return outline.get(); }
    VRS::Tf* getTransform() const { return transform.get(); }

private:
    void createShape();
    void setPointSize();

    VRS::SO<VRS::PolygonSet> disk;
    VRS::SO<VRS::LineSet> outline;
    VRS::SO<VRS::Tf> transform;
};

}  // namespace Graph3D
