/*
 * Builds a point set over a Pts3d element's points and puts it in the scene. An update token is
 * matched against a table of setters to run; id_All runs the full chain, with createShape first
 * and buildSG last, because buildSG reads the pointSet and shapeValid that createShape leaves
 * behind. The size and colour tokens change the style or the material without rebuilding the
 * points.
 */
#include "scene3d/scene3d_pts3d.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_tokens.h"

namespace Graph3D {

MPts3d::MPts3d(MImg3d* frame, PlotDom::Pts3d* e, bool cache) : MElementPrimitive(frame, e, cache)
{
    if (e)
        parseElement(e);
}

void MPts3d::createShape()
{
    if (!element)
        return;
    // Cleared first so that the empty exit below leaves buildSG, later in the same pass, with
    // nothing to append.
    shapeValid = false;
    const auto& points = element->points;
    if (points.empty()) {
        // The old set reads the element's former points in place: drop it.
        pointSet = nullptr;
        sceneThing->clear();
        return;
    }
    const auto n = unsigned(points.size());
    // Normals and colours are used only with one per point.
    pointSet = new VRS::PointSet(pointsOf(element.get()), normalsOf(element.get()));
    if (const PlotDom::RGBA* colors = perPoint(element->pointColors, n))
        pointSet->setColors(new MColorIterator(colors, n));
    shapeValid = true;
}

void MPts3d::setPointsVisible()
{
    showParts(false, false, element->pointsVisible);
}

void MPts3d::setPointSize()
{
    pointStyle->setPixelSize(mmToPixelSize(canvas, element->pointSize));
}

void MPts3d::setPointColor()
{
    pointMaterial->setDiffuse(rgba2Color(element->pointColor));
}

bool MPts3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    static const MAttributeRule<MPts3d> rules[] = {
        {{id_All},
         {&MPts3d::createShape, &MPts3d::setPointColor, &MPts3d::setPointSize,
          &MPts3d::applyPointStyle, &MPts3d::setPointsVisible, &MPts3d::buildSG}},
        {{id_TitleFont, ID_VIEWING_BOX}},
        {{id_PointsVisible}, &MPts3d::setPointsVisible},
        {{id_PointSize, ID_CANVAS_CHANGED}, &MPts3d::setPointSize},
        {{id_PointStyle}, &MPts3d::applyPointStyle},
        {{id_PointColor}, &MPts3d::setPointColor},
    };
    // The setters read element unchecked, so the null test must come before the rules are applied.
    return element && applyAttributeRule(*this, rules, t);
}

void MPts3d::buildSG()
{
    if (!shapeValid)
        return;
    clearSG();
    sceneThing->append({pointStyle.get(), getPointFaceStyle(), pointMaterial.get()});
    appendShape(pointSet.get(), POINTS_MASK);
}

}  // namespace Graph3D
