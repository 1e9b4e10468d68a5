/*
 * Turns a list of points into a line set and a point set over the same positions, and arranges
 * both behind their styles in the scene. makeShape creates the shapes and the colour arrays, the
 * colour setters work on them afterwards, and buildSG puts them in drawing order. Because they
 * need those shapes, buildSG, setSurfaceStyle and setLineColorType do nothing until shapeValid is
 * set.
 */
#include "scene3d/scene3d_lines.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_lines3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

MLines3d::MLines3d(MImg3d* frame, PlotDom::Lines3d* e, bool cache)
    : MPointListPrimitive(frame, e, cache)
{
    // Smooth shading lets the colour run from one point's to the next along a segment; flat
    // shading would give each segment a single colour.
    colorBuffer->setFlatShading(false);
    if (e)
        parseElement(e);
}

bool MLines3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // Type needs a new node.
    static const MAttributeRule<MLines3d> rules[] = {
        {{id_All},
         {&MLines3d::createShape, &MLines3d::updateLineColor, &MLines3d::applyLineStyles,
          &MLines3d::setSurfaceStyle, &MLines3d::buildSG}},
        {{id_TitleFont}},
        {{ID_VIEWING_BOX}, &MLines3d::setLineColorType},
        {{id_PointsVisible}, &MLines3d::setSurfaceStyle},
    };
    return applyAttributeRule(*this, rules, t) || applyLineAttribute(t);
}

bool MLines3d::makeShape(const PlotDom::Lines3d& e)
{
    static const int codes[][2] = {
        {PlotDom::id_Lines, 2}, {PlotDom::id_LineStrip, 3}, {PlotDom::id_LineLoop, 4}};
    const int code = primitiveCode(e.type, codes);
    const std::size_t n = e.points.size();
    // A type that is not in the table, or an empty point list, yields no shape.
    if (!code || !n)
        return false;
    VRS::SO<MVectorIterator> p(pointsOf(&e)), s(normalsOf(&e));
    mLineSet = new VRS::LineSet(code, p.get(), s.get());
    mPointSet = new VRS::PointSet(p.get(), s.get());
    newColorArrays(n, false);
    return true;
}

void MLines3d::buildSG()
{
    if (!shapeValid)
        return;
    clearSG();
    // Styles go in ahead of the shapes they apply to, so the line styles precede the line set and
    // the point styles follow it.
    sceneThing->append({lineStyle.get(), colorBuffer.get(), getLineFaceStyle(), lineMaterial.get(),
                        lineOffset.get()});
    sceneThing->append(wrap(mLineSet.get()));  // always drawn
    sceneThing->append(getPointFaceStyle());
    sceneThing->append(pointStyle.get());
    appendShape(mPointSet.get(), POINTS_MASK);
}

void MLines3d::setSurfaceStyle()
{
    if (shapeValid)
        showParts(false, false, element->pointsVisible);
}

void MLines3d::updateLineColor()
{
    if (updateLineColorOf(element.get()) && element->lineColorType != getToken(PlotDom::id_Flat))
        setLineColorType();
}

void MLines3d::setLineColorType()
{
    if (!shapeValid)
        return;
    const PlotDom::Lines3d* e = element.get();
    const PlotDom::RGBA* first = perPoint(e->pointColors, e->points.size());
    // Only blended colours decide the material's transparency.
    if (setLineColorsOf(e, first, mLineSet.get(), mPointSet.get(), true) && useCache)
        buildSG();
}

}  // namespace Graph3D
