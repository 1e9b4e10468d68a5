/*
 * Lets a shape material be declared transparent by its owner, and computes vertex colours from
 * positions along a direction. blendColors first finds the low and high ends of that direction,
 * from the box corners or, for an inverted box, from the points it contains. It then turns each
 * point's place between these ends into a fraction and mixes the two colours by the chosen style.
 */
#include "scene3d_material.h"

#include <cmath>
#include <limits>
#include <utility>

namespace Graph3D {

MShapeMaterialGL::MShapeMaterialGL(const VRS::Color& colour)
    : VRS::ShapeMaterialGL(colour, VRS::Color(0.5), 0.98, 3, VRS::Color(0.2), VRS::Color(0.5),
                           VRS::Color(0.0), false)
{}

bool MShapeMaterialGL::isTransparent() const
{
    // The flag can only add transparency: a material that is transparent by its own values stays
    // so when the flag is false.
    return forcedTransparent || VRS::ShapeMaterialGL::isTransparent();
}

bool MShapeMaterialGL::checkTransparency(VRS::Iterator<VRS::Color>* colours)
{
    // Holding a reference for the whole call lets an iterator that has no other owner be released
    // on whichever return is taken.
    VRS::SO<VRS::Iterator<VRS::Color>> keep(colours);
    if (!colours)
        return false;
    for (std::size_t i = 0, n = colours->size(); i < n; ++i)
        if (colours->get(i).a <= 0.99999)
            return true;
    return false;
}

bool MColorBlend::blendColors(VRS::Iterator<VRS::Vector>* points,
                              VRS::WritableIterator<VRS::Color>* colours, const VRS::Color& colour1,
                              const VRS::Color& colour2, const VRS::Bounds& box, STYLE style,
                              const VRS::Vector& direction)
{
    VRS::SO<VRS::Iterator<VRS::Vector>> keepPoints(points);
    VRS::SO<VRS::WritableIterator<VRS::Color>> keepColours(colours);
    if (!points || !colours || points->size() != colours->size())
        return false;
    const std::size_t n = points->size();

    const VRS::Vector& lo3 = box.getLLF();
    const VRS::Vector& hi3 = box.getURB();
    const bool valid = hi3.x >= lo3.x && hi3.y >= lo3.y && hi3.z >= lo3.z;
    double lo = std::numeric_limits<double>::quiet_NaN(), hi = lo;
    if (valid) {
        lo = lo3.dot(direction);
        hi = hi3.dot(direction);
        if (lo == 0 && hi == 0) {
            // A symmetric box seen across its diagonal: take the other diagonal.
            VRS::Vector d(direction.x, -direction.y, direction.z);
            lo = lo3.dot(d);
            hi = hi3.dot(d);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            VRS::Vector p = points->get(i);
            if (!box.containsPoint(p))
                continue;
            double v = p.dot(direction);
            // NaN means that no point has been counted yet, so the first point inside the box sets
            // both bounds.
            if (std::isnan(lo) || v < lo)
                lo = v;
            if (std::isnan(hi) || v > hi)
                hi = v;
        }
    }
    // Without a usable extent the division by range below would fail, so all points take colour1.
    if (std::isnan(lo) || std::isnan(hi) || hi - lo == 0) {
        for (std::size_t i = 0; i < n; ++i)
            colours->set(i, colour1);
        return true;
    }
    // A direction with negative components can make the upper corner project lower than the lower
    // one.
    if (lo > hi)
        std::swap(lo, hi);
    const double range = hi - lo;

    double hue1 = 0, hue2 = 0;
    if (style == Rainbow) {
        // Always the longer way around the colour circle.
        hue1 = colour1.hue();
        hue2 = colour2.hue();
        // Adding a full turn to the smaller hue reverses the short way: hues 10 and 50 become 370
        // and 50, a sweep of 320 degrees instead of 40.
        if (hue1 > hue2 && hue1 - hue2 < 180)
            hue2 += 360;
        else if (hue2 >= hue1 && hue2 - hue1 < 180)
            hue1 += 360;
    }

    for (std::size_t i = 0; i < n; ++i) {
        VRS::Vector p = points->get(i);
        if (valid)
            p.z = std::min(std::max(p.z, lo3.z), hi3.z);
        // t is 0 at the high end and 1 at the low end: with lo 0 and hi 4, a point at 1 gets t =
        // 0.75, three quarters of the way to colour2.
        const double t = (hi - p.dot(direction)) / range;
        VRS::Color c = colour1;
        switch (style) {
        case Dichromatic:
            c = colour2 * t + colour1 * (1 - t);
            if (colour1.a != colour2.a)
                c.a += colour1.a * (1 - t);
            break;
        case Monochrome:
            c = colour1 * (1 - t);
            break;
        case Rainbow:
            c = VRS::Color::hsv(hue2 * t + hue1 * (1 - t),
                                colour2.saturation() * t + colour1.saturation() * (1 - t),
                                colour2.value() * t + colour1.value() * (1 - t),
                                colour2.a * t + colour1.a * (1 - t));
            break;
        }
        colours->set(i, c);
    }
    return true;
}

}  // namespace Graph3D
