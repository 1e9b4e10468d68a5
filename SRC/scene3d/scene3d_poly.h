// The scene node of a Poly3d element: an open or closed polyline through
// its points, the points, and a filled triangle when it has three.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_poly3d.h"
#include "vrs/vrs_shapes.h"

namespace Graph3D {

class MPoly3d : public MPointListPrimitive<PlotDom::Poly3d> {
public:
    MPoly3d(MImg3d* img3d, PlotDom::Poly3d* element, bool useCache);

    bool updateAttribute(Mut::Token token) override;
    void buildSG() override;

    // The fill exists for exactly three points.
    VRS::PolygonSet* getFillSet() const { return mFillSet.get(); }
    VRS::LineSet* getLineSet() const { return mLineSet.get(); }
    VRS::PointSet* getPointSet() const { return mPointSet.get(); }

private:
    bool makeShape(const PlotDom::Poly3d& e) override;
    void updateFillColor();
    void setLineColorType() override;
    void setLineType();
    void setSurfaceStyle();

    VRS::SO<VRS::PolygonSet> mFillSet;
    VRS::SO<VRS::PointSet> mPointSet;
    VRS::SO<VRS::LineSet> mLineSet;
    VRS::SO<VRS::LightModelGL> mLightModel;
};

}  // namespace Graph3D
