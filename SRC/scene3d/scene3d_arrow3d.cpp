/*
 * Keeps a 3D arrow in two stages. Attribute changes reach updateArrow and setTipStyle, which make
 * or drop the tip polygon and the cone and rebuild the scene graph. preEvaluate then places the
 * real points for the current camera, because the tip's size and the side it shows depend on the
 * view. Until it has run, the tip shapes hold only collapsed points at the arrow's end.
 */
#include "scene3d/scene3d_arrow3d.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_tube.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_arrow3d.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>

namespace Graph3D {

using PlotDom::getToken;

namespace {

const double pi = 3.14159265358979323846;

}  // namespace

MArrow3d::MArrow3d(MImg3d* frame, PlotDom::Arrow3d* e, bool cache)
    : MSegment3d(frame, "MArrowThing", cache)
{
    // Three entries from the start, because later code overwrites them by index and the polygon
    // shares this array.
    tipPoints = new VRS::Array<VRS::Vector>({VRS::Vector(), VRS::Vector(), VRS::Vector()});
    tipFaceStyle = getFillFaceStyle();
    if (e)
        parseElement(e);
}

bool MArrow3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    static const MAttributeRule<MArrow3d> rules[] = {
        {{id_All}, {&MArrow3d::applyAll, &MArrow3d::setTipStyle}},
        {{id_TipLength, id_TipAngle}, &MArrow3d::updateArrow},
        {{id_TipStyle}, {&MArrow3d::setTipStyle, &MArrow3d::updateArrow}},
    };
    return element && (applyAttributeRule(*this, rules, t) || MSegment3d::updateAttribute(t));
}

void MArrow3d::setTipStyle()
{
    // The polygon exists only after updateArrow found usable ends; updateArrow then calls this
    // again, so a style set early is not lost.
    if (!tipShape || !tipFaceStyle)
        return;
    const Mut::Token style = element->tipStyle;
    VRS::FaceStyle* face;
    int type;
    if (style == getToken(PlotDom::id_Filled)) {
        face = getFillFaceStyle();
        type = 5;
    } else if (style == getToken(PlotDom::id_Open)) {
        face = getLineFaceStyle();
        type = 3;  // the two sides through the tip point
    } else if (style == getToken(PlotDom::id_Closed)) {
        face = getLineFaceStyle();
        type = 5;
    } else {
        return;
    }
    tipShape->setPrimitiveType(type);
    // A new face style is another node in the graph and needs a rebuild; a changed primitive type
    // alone does not.
    if (face != tipFaceStyle.get()) {
        tipFaceStyle = face;
        buildSG();
    }
}

double MArrow3d::tipAngle() const
{
    // Capped at pi so that the half angle used in preEvaluate stays within pi/2 and its cosine
    // does not turn negative.
    return element->tipAngle > pi ? pi : element->tipAngle;
}

double MArrow3d::tipLength() const
{
    return tipAngle() == 0 ? 0 : element->tipLength;
}

void MArrow3d::updateArrow()
{
    VRS::Vector from, to;
    if (updateSegment(from, to)) {
        // The tip is collapsed onto the arrow's end for now; preEvaluate spreads it.
        for (std::size_t i = 0; i < 3; ++i)
            tipPoints->set(i, to);
        if (!tipShape) {
            tipShape = new VRS::PolygonSet(5, tipPoints.get());
            setTipStyle();
        }
        // Whether the cone exists also tells preEvaluate where the tube has to stop.
        if (!element->tubular)
            tipCone = nullptr;
        else if (tipLength() == 0 || tipAngle() == 0)
            tipCone = nullptr;
        else if (!tipCone)
            tipCone = new VRS::Cone(to, to, 0, 0, true);
    }
    buildSG();
}

void MArrow3d::appendTubeExtras()
{
    if (tipCone)
        appendShape(tipCone.get(), TUBE_MASK);
}

void MArrow3d::appendLineExtras()
{
    if (tipShape) {
        sceneThing->append(tipFaceStyle.get());
        appendShape(tipShape.get(), LINES_MASK);
    }
}

void MArrow3d::preEvaluate(VRS::Engine* engine)
{
    if (!engine || !element)
        return;
    const VRS::Vector s = axisScales(img3d);
    const MScaledView view(engine, s);
    const VRS::Vector from = scaled(toVector(element->from), s),
                      to = scaled(toVector(element->to), s);
    const VRS::Vector& v = view.sight;
    const double tipPixels = mmToPixelSize(canvas, element->tipLength);
    const VRS::Vector n = (from - to).normalized();
    // The negated test catches a NaN length as well as coinciding ends; the points of the last
    // drawing then stay.
    if (!(n.length() > 0))
        return;
    const double h = tipAngle() * 0.5;
    // A first guess, 0.2 for a tip length of 4, replaced below by the length that measures
    // tipPixels on screen.
    double len = h == 0 ? 0 : 0.05 * element->tipLength;
    const double c = std::cos(h), sn = std::sin(h);
    const VRS::Vector base = to + n * (c * len);
    VRS::Vector w = v.cross(n);
    // At right angles to both sight and shaft, so the flat tip turns its face to the viewer. When
    // the shaft points along the sight the product vanishes and the z axis serves instead, or the
    // y axis if the shaft runs along z.
    if (!(w.length() >= 0.0001)) {
        fallbackAxis = VRS::Vector(0, 0, 1);
        w = fallbackAxis.cross(n);
        if (!(w.length() >= 0.0001)) {
            fallbackAxis = VRS::Vector(0, 1, 0);
            w = fallbackAxis.cross(n);
        }
    }
    w = w.normalized();
    VRS::Vector corner0 = base + w * (len * sn), corner2 = base - w * (len * sn);
    const VRS::Vector q = corner0 - to;
    // Only the part of the tip's side across the line of sight is visible, so that part is fitted
    // to the pixel size.
    VRS::Vector qp = v.dot(v) > 0 ? q - v * (q.dot(v) / v.dot(v)) : q;
    const bool moved = view.pixels.adapt2OutputSize(VRS::Vector(0, 0, 0), qp, tipPixels);
    if (std::isfinite(qp.length()))
        len = qp.length();
    if (moved) {
        corner0 = to + (corner0 - to).normalized() * len;
        corner2 = to + (corner2 - to).normalized() * len;
    }
    tipPoints->set(0, corner0);
    tipPoints->set(1, to);
    tipPoints->set(2, corner2);
    const VRS::Vector tipBase = to + n * (c * len);
    const bool open = element->tipStyle == getToken(PlotDom::id_Open);
    linePoints->set(0, from);
    // An open tip has no base, so the shaft runs on to the point; otherwise it ends at the base.
    linePoints->set(1, open ? to : tipBase);
    if (!element->tubular)
        return;
    VRS::Vector top = to;
    if (tipCone) {
        top = tipBase;
        // With len 1 and a tip angle of pi/3 the cone is 0.866 high and 0.5 in radius. The tube
        // then ends at its base instead of its point.
        tipCone->set(tipBase, to, len * sn, 0);
    }
    fitTube(view, from, to, top);
}

}  // namespace Graph3D
