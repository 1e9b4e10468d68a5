// Placing a coordinate system's content in the scene: the scaling that maps a
// viewing box into the scene, and the pixel margins the axes labels need.
#pragma once

#include "vrs/vrs_math.h"

namespace Graph3D {

class MCoordAdjuster {
public:
    // The box an empty or invalid viewing box is replaced with.
    static const VRS::Bounds volume_box;

    // Matrix that centres box at the origin and scales it into the scene:
    // the longest side becomes 2 long when constrained, else x becomes
    // h = max(1, yxRatio, zxRatio) / 2 long and y, z their ratios times h.
    // Ratios of 0 count as 1. Flat axes are widened by 1 on each side; an
    // empty, inverted or NaN box becomes volume_box with the identity.
    static VRS::Matrix getTransform(VRS::Bounds& box, double yxRatio, double zxRatio,
                                    bool constrained);
};

// Pixels by which axes labels reach beyond each edge of a viewport area.
struct MAxesMargins {
    int top = 0, left = 0, bottom = 0, right = 0;

    // Each side becomes the larger of both.
    void merge(const MAxesMargins& other);
    // The margins in normalized viewport units (the viewport is 2 wide and
    // high); false, outputs untouched, for an area without width or height.
    bool normalized(const VRS::Area& area, double& left, double& right, double& top,
                    double& bottom) const;
};

}  // namespace Graph3D
