// Pieces shared by the line and arrow nodes: the coordinate system's axis
// scales, the camera seen in scaled space and the tube radius that keeps a
// tube's on-screen width.
#pragma once

#include "scene3d/scene3d_util.h"

#include "vrs/vrs_math.h"

namespace Graph3D {

class MImg3d;

// The diagonal of the coordinate system's scaling matrix; (1, 1, 1) for a
// frame outside one (or none).
VRS::Vector axisScales(const MImg3d* img3d);
// The length of the diagonal of the coordinate system's viewing box; 0
// without one.
double viewingBoxDiagonal(const MImg3d* img3d);
// (a.x b.x, a.y b.y, a.z b.z).
inline VRS::Vector scaled(const VRS::Vector& a, const VRS::Vector& b)
{
    return VRS::Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}

// What a drawing looks like in scaled space (document coordinates times
// the axis scales), taken from an engine in the document coordinates.
struct MScaledView {
    MScaledView(VRS::Engine* engine, const VRS::Vector& scales);
    VRS::Vector scales;
    PixelTransform pixels;  // scaled space to window pixels
    VRS::Vector eye;        // camera position
    VRS::Vector sight;      // unit view direction
};

// The radius around the segment from-to that shows diameterPixels wide at
// the segment's point nearest to the line of sight, searched from radius.
// A segment seen end-on has no such point: radius comes back unchanged.
double tubeRadius(const MScaledView& view, const VRS::Vector& from, const VRS::Vector& to,
                  double diameterPixels, double radius);

}  // namespace Graph3D
