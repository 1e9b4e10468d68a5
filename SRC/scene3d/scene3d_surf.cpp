#include "scene3d/scene3d_surf.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_surf3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

namespace {

// The polygon set type of a surface type; 0 for any other token.
int surfaceCode(const Mut::Token& t)
{
    static const int ids[][2] = {{PlotDom::id_Triangles, 5},
                                 {PlotDom::id_TriangleStrip, 6},
                                 {PlotDom::id_TriangleFan, 7},
                                 {PlotDom::id_Quads, 8},
                                 {PlotDom::id_QuadStrip, 9}};
    for (auto& id : ids)
        if (t == getToken(id[0]))
            return id[1];
    return 0;
}

}  // namespace

MSurf3d::MSurf3d(MImg3d* frame, PlotDom::Surf3d* e, bool cache)
    : MPrimitive2(frame, e, cache),
      mLightModel(new VRS::LightModelGL(41, VRS::Color(0, 0, 0, 1)))
{
    colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending);
    if (e)
        parseElement(e);
}

MSurf3d::~MSurf3d() = default;

bool MSurf3d::parseElement(PlotDom::Surf3d* e)
{
    mElement = e;
    return showElement(e);
}

bool MSurf3d::updateAttribute(Mut::Token t)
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
        buildSG();
    } else if (is(PlotDom::id_TitleFont) || is(PlotDom::id_ULinesVisible) ||
               is(PlotDom::id_VLinesVisible)) {
    } else if (is(PlotDom::id_PointSize) || is(PlotDom::id_LineWidth) || t == tok_CanvasChanged) {
        setPixelSizesOf(mElement.get());
    } else if (is(PlotDom::id_LineStyle)) {
        if (mElement)
            setLineStyle(mElement->lineStyle);
    } else if (is(PlotDom::id_FillColor) || is(PlotDom::id_FillColor2)) {
        updateFillColor();
    } else if (is(PlotDom::id_LineColor) || is(PlotDom::id_LineColor2)) {
        updateLineColor();
    } else if (is(PlotDom::id_FillColorType) || is(PlotDom::id_FillColorDirectionX) ||
               is(PlotDom::id_FillColorDirectionY) || is(PlotDom::id_FillColorDirectionZ)) {
        setFillColorType();
    } else if (is(PlotDom::id_LineColorType) || is(PlotDom::id_LineColorDirectionX) ||
               is(PlotDom::id_LineColorDirectionY) || is(PlotDom::id_LineColorDirectionZ)) {
        setLineColorType();
    } else if (is(PlotDom::id_PointStyle)) {
        if (mElement)
            setPointStyle(mElement->pointStyle);
    } else if (is(PlotDom::id_PointsVisible) || is(PlotDom::id_MeshVisible) ||
               is(PlotDom::id_Filled)) {
        setSurfaceStyle();
    } else if (is(PlotDom::id_Shading)) {
        setShadingOf(mElement.get());
    } else if (t == tok_ViewingBox) {
        setFillColorType();
        setLineColorType();
    } else {
        // Type and HasLineColors need a new node.
        return false;
    }
    return true;
}

bool MSurf3d::createShape()
{
    if (!mElement)
        return false;
    shapeValid = false;
    const PlotDom::Surf3d* e = mElement.get();
    const int code = surfaceCode(e->type);
    const std::size_t n = e->points.size();
    if (!code || !n)
        return false;
    VRS::SO<MVectorIterator> p(new MVectorIterator(e->points.data(), unsigned(n)));
    mFillSet = new VRS::PolygonSet(code, p.get());
    mMeshSet = new VRS::PolygonSet(code, p.get());
    mPointSet = new VRS::PointSet(p.get());
    // The second triples, else the normals of the faces.
    VRS::SO<VRS::Iterator<VRS::Vector>> normals;
    if (const PlotDom::P3* s = perPoint(e->normals, n))
        normals = new MVectorIterator(s, unsigned(n));
    else
        normals = mFillSet->getImpliciteNormalIterator();
    if (normals) {
        mFillSet->setNormals(normals.get());
        mMeshSet->setNormals(normals.get());
    }
    lineColors = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
    fillColors = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
    shapeValid = true;
    return true;
}

void MSurf3d::buildSG()
{
    if (!shapeValid)
        return;
    VRS::SceneThing* st = sceneThing.get();
    st->clear();
    st->append(elementMarker.get());
    st->append(transparentStyle.get());
    st->append(colorBuffer.get());
    st->append(mLightModel.get());
    st->append(fillOffset.get());
    st->append(fillMaterial.get());
    st->append(getFillFaceStyle());
    auto add = [st, this](VRS::SceneNode* shape, uint32_t mask) {
        VRS::SceneNode* node = wrap(shape);
        st->append(node);
        st->setMask(node, mask);
    };
    add(mFillSet.get(), FILLED_MASK);
    st->append(getLineFaceStyle());
    st->append(lineStyle.get());
    st->append(lineMaterial.get());
    add(mMeshSet.get(), LINES_MASK);
    if (!useCache)
        st->append(getPointFaceStyle());
    st->append(pointStyle.get());
    add(mPointSet.get(), POINTS_MASK);
}

void MSurf3d::setSurfaceStyle()
{
    if (!shapeValid)
        return;
    const PlotDom::Surf3d* e = mElement.get();
    sceneThing->setFilter(1 + (e->meshVisible ? LINES_MASK : 0) +
                          (e->pointsVisible ? POINTS_MASK : 0) + (e->filled ? FILLED_MASK : 0));
}

void MSurf3d::updateLineColor()
{
    if (updateLineColorOf(mElement.get()))
        setLineColorType();
}

void MSurf3d::updateFillColor()
{
    if (updateFillColorOf(mElement.get()))
        setFillColorType();
}

void MSurf3d::setLineColorType()
{
    if (!shapeValid)
        return;
    const PlotDom::Surf3d* e = mElement.get();
    const std::size_t n = e->points.size();
    // One list alone holds fill colours unless HasLineColors says otherwise.
    const PlotDom::RGBA* first = perPoint(e->pointColors, n);
    if (first && !perPoint(e->pointColors2, n) && !e->hasLineColors)
        first = nullptr;
    if (setLineColorsOf(e, first, mMeshSet.get(), mPointSet.get()) && useCache)
        buildSG();
}

void MSurf3d::setFillColorType()
{
    VRS::SO<VRS::Iterator<VRS::Color>> colours;
    if (!shapeValid || !fillColorsOf(mElement.get(), colours))
        return;
    mFillSet->setColors(colours.get());
    if (useCache)
        buildSG();
}

}  // namespace Graph3D
