// What the nodes of point-list primitives (meshes, surfaces, line sets,
// polygons, vector fields) share: sizes in millimetres as pixels, the box
// and direction of their colour schemes, and the per-point lists they read.
#pragma once

#include "scene3d/scene3d_material.h"

#include "mut/mut_token.h"
#include "vrs/vrs_math.h"

#include <vector>

namespace Graph3D {

class MImg3d;
class MSceneCanvas;

// A size in millimetres as pixels of the canvas's horizontal resolution;
// exactly 0 stays 0.
double mmToPixelSize(const MSceneCanvas* canvas, double mm);

// The viewing box of the coordinate system holding a frame; the empty box
// when the frame hangs in none.
VRS::Bounds viewingBoxOf(const MImg3d* frame);

// Blend style of a colour type token; false for Flat, Functional and any
// other token.
bool blendStyleOf(const Mut::Token& colorType, MColorBlend::STYLE& style);

// The direction of a colour scheme as a unit vector.
inline VRS::Vector colorDirection(double x, double y, double z)
{
    return VRS::Vector(x, y, z).normalized();
}

// A per-point list of n entries, or null when it is empty (or, edited by
// hand, of another length).
template <class T>
const T* perPoint(const std::vector<T>& list, std::size_t n)
{
    return n && list.size() == n ? list.data() : nullptr;
}

}  // namespace Graph3D
