// The scene node of a 3D line: a segment, or a half or whole infinite line
// through two points, drawn as a line or as a tube whose on-screen width
// stays TubeDiameter however the camera stands.
#pragma once

#include "scene3d/scene3d_segment.h"

#include "plot/plot_line3d.h"

namespace Graph3D {

class MLine3d : public MSegment3d<PlotDom::Line3d> {
public:
    MLine3d(MImg3d* frame, PlotDom::Line3d* element, bool useCache);

    // Ends, extension and tube radius for the camera of this drawing.
    void preEvaluate(VRS::Engine* engine) override;
    virtual void MovePoint(VRS::Vector& point, const VRS::Vector& anchor, double factor);
};

}  // namespace Graph3D
