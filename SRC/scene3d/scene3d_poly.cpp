/*
 * Shows a polyline, its points and, for exactly three points, a filled triangle. createShape calls
 * makeShape to build the shapes and records the outcome in shapeValid, which the shape-dependent
 * steps test before touching them. Attribute changes go through the node's own table first, then
 * through the line attributes shared by point-list nodes.
 */
#include "scene3d/scene3d_poly.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_poly3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

MPoly3d::MPoly3d(MImg3d* frame, PlotDom::Poly3d* e, bool cache)
    : MPointListPrimitive(frame, e, cache),
      mLightModel(new VRS::LightModelGL(41, VRS::Color(0, 0, 0, 1)))
{
    // Called here and not in a base constructor, where the virtual updateAttribute and makeShape
    // would not yet reach this class.
    if (e)
        parseElement(e);
}

bool MPoly3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // HasLineColors is not the node's.
    static const MAttributeRule<MPoly3d> rules[] = {
        {{id_All},
         {&MPoly3d::createShape, &MPoly3d::updateLineColor, &MPoly3d::updateFillColor,
          &MPoly3d::applyShading, &MPoly3d::applyLineStyles, &MPoly3d::setSurfaceStyle,
          &MPoly3d::setLineType, &MPoly3d::buildSG}},
        {{id_TitleFont}},
        {{id_FillColor}, &MPoly3d::updateFillColor},
        {{ID_VIEWING_BOX}, &MPoly3d::setLineColorType},
        {{id_PointsVisible, id_LinesVisible, id_Filled}, &MPoly3d::setSurfaceStyle},
        {{id_Shading}, &MPoly3d::applyShading},
        {{id_Closed}, &MPoly3d::setLineType},
    };
    return applyAttributeRule(*this, rules, t) || applyLineAttribute(t);
}

bool MPoly3d::makeShape(const PlotDom::Poly3d& e)
{
    const std::size_t n = e.points.size();
    if (!n)
        return false;
    // The iterator points into the element's own vector. If that storage moves or changes length,
    // the shapes must be made again.
    VRS::SO<MVectorIterator> p(pointsOf(&e));
    mLineSet = new VRS::LineSet(3, p.get());
    mPointSet = new VRS::PointSet(p.get());
    // Only a triangle is filled.
    mFillSet = n == 3 ? new VRS::PolygonSet(5, p.get()) : nullptr;
    // The second triples, else the triangle's normal.
    VRS::SO<VRS::Iterator<VRS::Vector>> normals(normalsOf(&e));
    // Without a normal for each point, a triangle supplies its own to the fill and the lines;
    // other point counts go without normals.
    if (!normals && mFillSet)
        normals = mFillSet->getImpliciteNormalIterator();
    if (normals) {
        if (mFillSet)
            mFillSet->setNormals(normals.get());
        mLineSet->setNormals(normals.get());
    }
    newColorArrays(n, true);
    return true;
}

void MPoly3d::setLineType()
{
    // Code 4 closes the line back to its first point; 3 is the open form makeShape starts with.
    if (shapeValid && mLineSet)
        mLineSet->setPrimitiveType(element->closed ? 4 : 3);
}

void MPoly3d::buildSG()
{
    if (!shapeValid)
        return;
    clearSG();
    sceneThing->append({transparentStyle.get(), colorBuffer.get(), fillOffset.get(),
                        mLightModel.get(), getFillFaceStyle()});
    if (mFillSet) {
        sceneThing->append(fillMaterial.get());
        appendShape(mFillSet.get(), FILLED_MASK);
    }
    appendLinesAndPoints(mLineSet.get(), mPointSet.get());
}

void MPoly3d::setSurfaceStyle()
{
    if (shapeValid)
        showParts(element->filled, element->linesVisible, element->pointsVisible);
}

void MPoly3d::updateFillColor()
{
    if (!element)
        return;
    // A polygon has no second fill colour: the stored one stays.
    MPrimitive2::updateFillColor(rgba2Color(element->fillColor), fillColor2);
}

void MPoly3d::setLineColorType()
{
    if (!shapeValid)
        return;
    const PlotDom::Poly3d* e = element.get();
    const PlotDom::RGBA* first = perPoint(e->pointColors, e->points.size());
    // Cached shapes are display lists that hold the old colours, so buildSG wraps the shapes in
    // new ones. Without the cache the shapes take the new colours directly.
    if (setLineColorsOf(e, first, mLineSet.get(), mPointSet.get()) && useCache)
        buildSG();
}

}  // namespace Graph3D
