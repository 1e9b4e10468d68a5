// The scene node of a Lines3d element: separate segments, an open or a
// closed polyline through its points, and the points themselves.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_lines3d.h"
#include "vrs/vrs_shapes.h"

namespace Graph3D {

class MLines3d : public MPointListPrimitive<PlotDom::Lines3d> {
public:
    MLines3d(MImg3d* img3d, PlotDom::Lines3d* element, bool useCache);

    bool updateAttribute(Mut::Token token) override;
    void buildSG() override;

    // Null until built, and for types other than Lines, LineStrip, LineLoop.
    VRS::LineSet* getLineSet() const { return mLineSet.get(); }
    VRS::PointSet* getPointSet() const { return mPointSet.get(); }
    VRS::ColorBufferGL* getColorBuffer() const { return colorBuffer.get(); }

private:
    bool makeShape(const PlotDom::Lines3d& e) override;
    void updateLineColor() override;
    void setLineColorType() override;
    void setSurfaceStyle();

    VRS::SO<VRS::LineSet> mLineSet;
    VRS::SO<VRS::PointSet> mPointSet;
};

}  // namespace Graph3D
