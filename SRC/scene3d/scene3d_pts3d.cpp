#include "scene3d/scene3d_pts3d.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

MPts3d::MPts3d(MImg3d* frame, PlotDom::Pts3d* e, bool cache) : MPrimitive2(frame, e, cache)
{
    if (e)
        parseElement(e);
}

MPts3d::~MPts3d()
{
    element = nullptr;
}

void MPts3d::parseElement(PlotDom::Pts3d* e)
{
    element = e;
    showElement(e);
}

bool MPts3d::createShape()
{
    if (!element)
        return false;
    shapeValid = false;
    const auto& points = element->points;
    if (points.empty()) {
        // The old set reads the element's former points in place: drop it.
        pointSet = nullptr;
        sceneThing->clear();
        return false;
    }
    const auto n = unsigned(points.size());
    // Normals and colours are used only with one per point.
    const PlotDom::P3* normals = perPoint(element->normals, n);
    pointSet = new VRS::PointSet(new MVectorIterator(points.data(), n),
                                 normals ? new MVectorIterator(normals, n) : nullptr);
    if (const PlotDom::RGBA* colors = perPoint(element->pointColors, n))
        pointSet->setColors(new MColorIterator(colors, n));
    shapeValid = true;
    return true;
}

void MPts3d::setPointsVisible()
{
    sceneThing->setFilter(element->pointsVisible ? 1 + POINTS_MASK : 1);
}

void MPts3d::setPointSize()
{
    pointStyle->setPixelSize(mmToPixelSize(canvas, element->pointSize));
}

bool MPts3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    if (!element)
        return false;
    if (t == getToken(id_All)) {
        createShape();
        pointMaterial->setDiffuse(rgba2Color(element->pointColor));
        setPointSize();
        setPointStyle(element->pointStyle);
        setPointsVisible();
        buildSG();
    } else if (t == getToken(id_TitleFont) || t == tok_ViewingBox) {
    } else if (t == getToken(id_PointsVisible)) {
        setPointsVisible();
    } else if (t == getToken(id_PointSize) || t == tok_CanvasChanged) {
        setPointSize();
    } else if (t == getToken(id_PointStyle)) {
        setPointStyle(element->pointStyle);
    } else if (t == getToken(id_PointColor)) {
        pointMaterial->setDiffuse(rgba2Color(element->pointColor));
    } else {
        return false;
    }
    return true;
}

void MPts3d::buildSG()
{
    if (!shapeValid)
        return;
    sceneThing->clear();
    sceneThing->append(elementMarker.get());
    sceneThing->append(pointStyle.get());
    sceneThing->append(getPointFaceStyle());
    sceneThing->append(pointMaterial.get());
    VRS::SceneNode* points = wrap(pointSet.get());
    sceneThing->append(points);
    sceneThing->setMask(points, POINTS_MASK);
}

}  // namespace Graph3D
