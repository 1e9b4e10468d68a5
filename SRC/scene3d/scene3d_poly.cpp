#include "scene3d/scene3d_poly.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_poly3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

MPoly3d::MPoly3d(MImg3d* frame, PlotDom::Poly3d* e, bool cache)
    : MPrimitive2(frame, e, cache),
      mLightModel(new VRS::LightModelGL(41, VRS::Color(0, 0, 0, 1)))
{
    colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending);
    if (e)
        parseElement(e);
}

MPoly3d::~MPoly3d() = default;

bool MPoly3d::parseElement(PlotDom::Poly3d* e)
{
    mElement = e;
    return showElement(e);
}

bool MPoly3d::updateAttribute(Mut::Token t)
{
    auto is = [&t](int id) { return t == getToken(id); };
    if (is(PlotDom::id_All)) {
        createShape();
        updateLineColor();
        updateFillColor();
        setShadingOf(mElement.get());
        setPixelSizesOf(mElement.get());
        setLineAndPointStyleOf(mElement.get());
        setSurfaceStyle();
        setLineType();
        buildSG();
    } else if (is(PlotDom::id_TitleFont)) {
    } else if (is(PlotDom::id_PointSize) || is(PlotDom::id_LineWidth) || t == tok_CanvasChanged) {
        setPixelSizesOf(mElement.get());
    } else if (is(PlotDom::id_LineStyle)) {
        if (mElement)
            setLineStyle(mElement->lineStyle);
    } else if (is(PlotDom::id_FillColor)) {
        updateFillColor();
    } else if (is(PlotDom::id_LineColor) || is(PlotDom::id_LineColor2)) {
        updateLineColor();
    } else if (is(PlotDom::id_LineColorType) || is(PlotDom::id_LineColorDirectionX) ||
               is(PlotDom::id_LineColorDirectionY) || is(PlotDom::id_LineColorDirectionZ) ||
               t == tok_ViewingBox) {
        setLineColorType();
    } else if (is(PlotDom::id_PointStyle)) {
        if (mElement)
            setPointStyle(mElement->pointStyle);
    } else if (is(PlotDom::id_PointsVisible) || is(PlotDom::id_LinesVisible) ||
               is(PlotDom::id_Filled)) {
        setSurfaceStyle();
    } else if (is(PlotDom::id_Shading)) {
        setShadingOf(mElement.get());
    } else if (is(PlotDom::id_Closed)) {
        setLineType();
    } else {
        // HasLineColors is not the node's.
        return false;
    }
    return true;
}

bool MPoly3d::createShape()
{
    if (!mElement)
        return false;
    shapeValid = false;
    const PlotDom::Poly3d* e = mElement.get();
    const std::size_t n = e->points.size();
    if (!n)
        return false;
    VRS::SO<MVectorIterator> p(new MVectorIterator(e->points.data(), unsigned(n)));
    mLineSet = new VRS::LineSet(3, p.get());
    mPointSet = new VRS::PointSet(p.get());
    // Only a triangle is filled.
    mFillSet = n == 3 ? new VRS::PolygonSet(5, p.get()) : nullptr;
    // The second triples, else the triangle's normal.
    VRS::SO<VRS::Iterator<VRS::Vector>> normals;
    if (const PlotDom::P3* s = perPoint(e->normals, n))
        normals = new MVectorIterator(s, unsigned(n));
    else if (mFillSet)
        normals = mFillSet->getImpliciteNormalIterator();
    if (normals) {
        if (mFillSet)
            mFillSet->setNormals(normals.get());
        mLineSet->setNormals(normals.get());
    }
    lineColors = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
    fillColors = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
    shapeValid = true;
    return true;
}

void MPoly3d::setLineType()
{
    if (shapeValid && mLineSet)
        mLineSet->setPrimitiveType(mElement->closed ? 4 : 3);
}

void MPoly3d::buildSG()
{
    if (!shapeValid)
        return;
    VRS::SceneThing* st = sceneThing.get();
    st->clear();
    st->append(elementMarker.get());
    st->append(transparentStyle.get());
    st->append(colorBuffer.get());
    st->append(fillOffset.get());
    st->append(mLightModel.get());
    st->append(getFillFaceStyle());
    auto add = [st, this](VRS::SceneNode* shape, uint32_t mask) {
        VRS::SceneNode* node = wrap(shape);
        st->append(node);
        st->setMask(node, mask);
    };
    if (mFillSet) {
        st->append(fillMaterial.get());
        add(mFillSet.get(), FILLED_MASK);
    }
    st->append(getLineFaceStyle());
    st->append(lineStyle.get());
    st->append(lineMaterial.get());
    add(mLineSet.get(), LINES_MASK);
    if (!useCache)
        st->append(getPointFaceStyle());
    st->append(pointStyle.get());
    add(mPointSet.get(), POINTS_MASK);
}

void MPoly3d::setSurfaceStyle()
{
    if (!shapeValid)
        return;
    const PlotDom::Poly3d* e = mElement.get();
    sceneThing->setFilter(1 + (e->linesVisible ? LINES_MASK : 0) +
                          (e->pointsVisible ? POINTS_MASK : 0) + (e->filled ? FILLED_MASK : 0));
}

void MPoly3d::updateFillColor()
{
    if (!mElement)
        return;
    // A polygon has no second fill colour: the stored one stays.
    MPrimitive2::updateFillColor(rgba2Color(mElement->fillColor), fillColor2);
}

void MPoly3d::updateLineColor()
{
    if (updateLineColorOf(mElement.get()))
        setLineColorType();
}

void MPoly3d::setLineColorType()
{
    if (!shapeValid)
        return;
    const PlotDom::Poly3d* e = mElement.get();
    const PlotDom::RGBA* first = perPoint(e->pointColors, e->points.size());
    if (setLineColorsOf(e, first, mLineSet.get(), mPointSet.get()) && useCache)
        buildSG();
}

}  // namespace Graph3D
