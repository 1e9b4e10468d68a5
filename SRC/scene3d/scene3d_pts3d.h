// The scene node of a Pts3d element: one point set over the element's
// points, of one style, size and colour or with a colour per point.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_pts3d.h"
#include "vrs/vrs_shapes.h"

#include "mut/mut_ref.h"

namespace Graph3D {

class MPts3d : public MElementPrimitive<PlotDom::Pts3d, MPrimitive2> {
public:
    MPts3d(MImg3d* frame, PlotDom::Pts3d* element, bool useCache);

    bool updateAttribute(Mut::Token t) override;
    void buildSG() override;

    VRS::PointSet* getPointSet() const { return pointSet.get(); }

private:
    // False (and nothing drawn) without an element or points.
    void createShape();
    void setPointsVisible();
    void setPointSize();
    void setPointColor();

    VRS::SO<VRS::PointSet> pointSet;
};

}  // namespace Graph3D
