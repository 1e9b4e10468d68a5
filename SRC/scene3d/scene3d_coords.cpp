/*
 * Works out the scale-and-centre matrix for a viewing box and keeps the pixel margins of axes
 * labels. The box is repaired first and scaled second, and the repaired box goes back to the
 * caller through the reference, so matrix and box describe the same volume. The margins are merged
 * side by side in pixels and converted to viewport units on request.
 */
#include "scene3d/scene3d_coords.h"

#include <algorithm>
#include <cmath>

namespace Graph3D {

const VRS::Bounds MCoordAdjuster::volume_box(VRS::Vector(-1, -1, -1), VRS::Vector(1, 1, 1));

VRS::Matrix MCoordAdjuster::getTransform(VRS::Bounds& box, double yxRatio, double zxRatio,
                                         bool constrained)
{
    // isEmpty is also true when a comparison fails on NaN.
    if (box.isEmpty()) {
        box = volume_box;
        return VRS::Matrix();
    }
    VRS::Vector lo = box.getLLF(), hi = box.getURB();
    if (yxRatio == 0)
        yxRatio = 1;
    if (zxRatio == 0)
        zxRatio = 1;

    const double eps = 2.220446049250313e-16;
    bool widened = false;
    auto widen = [&](double& a, double& b) {
        if (std::fabs(b - a) < eps) {
            a -= 1;
            b += 1;
            widened = true;
        }
    };
    widen(lo.x, hi.x);
    widen(lo.y, hi.y);
    widen(lo.z, hi.z);
    if (widened)
        box = VRS::Bounds(lo, hi);
    const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;

    VRS::Vector s;
    if (constrained) {
        // The smallest reciprocal belongs to the longest side: sides of 10, 5 and 2 give k = 0.2,
        // so they become 2, 1 and 0.4 long.
        const double k = 2 * std::min({1 / dx, 1 / dy, 1 / dz});
        s = VRS::Vector(k, k, k);
    } else {
        const double r = yxRatio > zxRatio ? yxRatio : zxRatio;
        const double m = 1 > r ? 1 : r;
        const double h = m * 0.5;
        s = VRS::Vector(h / dx, h * yxRatio / dy, h * zxRatio / dz);
    }
    const VRS::Vector t = (lo + hi) * -0.5;
    // The translation is applied first, so the scaling works about the box's centre.
    return VRS::Matrix::scaling(s) * VRS::Matrix::translation(t);
}

void MAxesMargins::merge(const MAxesMargins& o)
{
    top = std::max(top, o.top);
    left = std::max(left, o.left);
    bottom = std::max(bottom, o.bottom);
    right = std::max(right, o.right);
}

bool MAxesMargins::normalized(const VRS::Area& area, double& l, double& r, double& t,
                              double& b) const
{
    const double hw = area.width * 0.5, hh = area.height * 0.5;
    if (hw == 0 || hh == 0)
        return false;
    l = left / hw;
    r = right / hw;
    t = top / hh;
    b = bottom / hh;
    return true;
}

}  // namespace Graph3D
