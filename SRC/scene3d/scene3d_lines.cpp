#include "scene3d/scene3d_lines.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_lines3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

MLines3d::MLines3d(MImg3d* frame, PlotDom::Lines3d* e, bool cache) : MPrimitive2(frame, e, cache)
{
    colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending);
    colorBuffer->setFlatShading(false);
    if (e)
        parseElement(e);
}

MLines3d::~MLines3d() = default;

bool MLines3d::parseElement(PlotDom::Lines3d* e)
{
    mElement = e;
    return showElement(e);
}

bool MLines3d::updateAttribute(Mut::Token t)
{
    auto is = [&t](int id) { return t == getToken(id); };
    if (is(PlotDom::id_All)) {
        createShape();
        updateLineColor();
        setPixelSizesOf(mElement.get());
        setLineAndPointStyleOf(mElement.get());
        setSurfaceStyle();
        buildSG();
    } else if (is(PlotDom::id_TitleFont)) {
    } else if (is(PlotDom::id_PointSize) || is(PlotDom::id_LineWidth) || t == tok_CanvasChanged) {
        setPixelSizesOf(mElement.get());
    } else if (is(PlotDom::id_LineStyle)) {
        if (mElement)
            setLineStyle(mElement->lineStyle);
    } else if (is(PlotDom::id_LineColor) || is(PlotDom::id_LineColor2)) {
        updateLineColor();
    } else if (is(PlotDom::id_LineColorType) || is(PlotDom::id_LineColorDirectionX) ||
               is(PlotDom::id_LineColorDirectionY) || is(PlotDom::id_LineColorDirectionZ) ||
               t == tok_ViewingBox) {
        setLineColorType();
    } else if (is(PlotDom::id_PointStyle)) {
        if (mElement)
            setPointStyle(mElement->pointStyle);
    } else if (is(PlotDom::id_PointsVisible)) {
        setSurfaceStyle();
    } else {
        // Type needs a new node.
        return false;
    }
    return true;
}

bool MLines3d::createShape()
{
    if (!mElement)
        return false;
    shapeValid = false;
    const PlotDom::Lines3d* e = mElement.get();
    int code = 0;
    if (e->type == getToken(PlotDom::id_Lines))
        code = 2;
    else if (e->type == getToken(PlotDom::id_LineStrip))
        code = 3;
    else if (e->type == getToken(PlotDom::id_LineLoop))
        code = 4;
    const std::size_t n = e->points.size();
    if (!code || !n)
        return false;
    VRS::SO<MVectorIterator> p(new MVectorIterator(e->points.data(), unsigned(n)));
    VRS::SO<MVectorIterator> s;
    if (const PlotDom::P3* normals = perPoint(e->normals, n))
        s = new MVectorIterator(normals, unsigned(n));
    mLineSet = new VRS::LineSet(code, p.get(), s.get());
    mPointSet = new VRS::PointSet(p.get(), s.get());
    lineColors = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
    shapeValid = true;
    return true;
}

void MLines3d::buildSG()
{
    if (!shapeValid)
        return;
    VRS::SceneThing* st = sceneThing.get();
    st->clear();
    st->append(elementMarker.get());
    st->append(lineStyle.get());
    st->append(colorBuffer.get());
    st->append(getLineFaceStyle());
    st->append(lineMaterial.get());
    st->append(lineOffset.get());
    st->append(wrap(mLineSet.get()));  // always drawn
    st->append(getPointFaceStyle());
    st->append(pointStyle.get());
    VRS::SceneNode* points = wrap(mPointSet.get());
    st->append(points);
    st->setMask(points, POINTS_MASK);
}

void MLines3d::setSurfaceStyle()
{
    if (shapeValid)
        sceneThing->setFilter(1 + (mElement->pointsVisible ? POINTS_MASK : 0));
}

void MLines3d::updateLineColor()
{
    if (updateLineColorOf(mElement.get()) && mElement->lineColorType != getToken(PlotDom::id_Flat))
        setLineColorType();
}

void MLines3d::setLineColorType()
{
    if (!shapeValid)
        return;
    const PlotDom::Lines3d* e = mElement.get();
    const PlotDom::RGBA* first = perPoint(e->pointColors, e->points.size());
    // Only blended colours decide the material's transparency.
    if (setLineColorsOf(e, first, mLineSet.get(), mPointSet.get(), true) && useCache)
        buildSG();
}

}  // namespace Graph3D
