// The scene node of a Field3d element: one arrow per vector of a regular
// grid, centred on its grid point, with a point marking each head.  The
// arrows are drawn as one set of separate segments.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_values.h"
#include "vrs/vrs_shapes.h"

#include <vector>

namespace PlotDom {
class Field3d;
}

namespace Graph3D {

class MField3d : public MElementPrimitive<PlotDom::Field3d, MPrimitive2> {
public:
    // The node's scene thing, with drawing-time hooks into the node.
    using MField3dThing = MHookThing<MField3d>;

    MField3d(MImg3d* img3d, PlotDom::Field3d* element, bool useCache);
    ~MField3d() override;

    bool updateAttribute(Mut::Token token) override;
    // Rebuilds every arrow, the head points and their colours.
    void buildSG() override;
    void setPointsVisible();
    void preEvaluate(VRS::Engine*) {}
    void postEvaluate(VRS::Engine*) {}

    // Start and end of arrow i at 2i and 2i + 1.
    const std::vector<PlotDom::P3>& getSegmentPoints() const { return mSegmentPoints; }
    VRS::PointSet* getPointSet() const { return mPointSet.get(); }
    // Arrow i from vertex 2i to 2i + 1; null without vectors.
    VRS::LineSet* getArrows() const { return mArrows.get(); }

private:
    void updateLineColor();
    void setPointSize();
    void setLineWidth();

    VRS::SO<VRS::PointSet> mPointSet;
    VRS::SO<VRS::LineSet> mArrows;
    // Read in place by the arrows; replaced only after the scene thing was cleared.
    std::vector<PlotDom::P3> mSegmentPoints;
    std::vector<PlotDom::P3> mTipPoints;
    std::vector<PlotDom::RGBA> mArrowColors;
};

}  // namespace Graph3D
