#include "scene3d/scene3d_field.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_field3d.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph3D {

using PlotDom::getToken;

MField3d::MField3d(MImg3d* frame, PlotDom::Field3d* e, bool cache)
    : MPrimitive2(frame, e, cache),
      mElement(e)
{
    sceneThing = new MField3dThing(this);
    if (e)
        parseElement(e);
}

MField3d::~MField3d()
{
    if (auto* thing = dynamic_cast<MField3dThing*>(sceneThing.get()))
        thing->field3d = nullptr;
    // The arrows read the arrays: drop them first.
    sceneThing->clear();
}

bool MField3d::parseElement(PlotDom::Field3d* e)
{
    mElement = e;
    return showElement(e);
}

bool MField3d::updateAttribute(Mut::Token t)
{
    auto is = [&t](int id) { return t == getToken(id); };
    const PlotDom::Field3d* e = mElement.get();
    if (is(PlotDom::id_All)) {
        buildSG();
    } else if (is(PlotDom::id_TitleFont)) {
    } else if (is(PlotDom::id_LineWidth)) {
        if (e)
            lineStyle->setPixelSize(mmToPixelSize(canvas, e->lineWidth));
    } else if (is(PlotDom::id_LineColor) || is(PlotDom::id_LineColor2)) {
        if (!e)
            return true;
        lineMaterial->setDiffuse(rgba2Color(e->lineColor));
        lineColor2 = rgba2Color(e->lineColor2);
        if (e->lineColorType != getToken(PlotDom::id_Flat))
            buildSG();
    } else if (is(PlotDom::id_PointsVisible)) {
        setPointsVisible();
    } else if (is(PlotDom::id_LineColorType) || is(PlotDom::id_LineColorDirectionX) ||
               is(PlotDom::id_LineColorDirectionY) || is(PlotDom::id_LineColorDirectionZ) ||
               is(PlotDom::id_ArrowLength)) {
        buildSG();
    } else if (is(PlotDom::id_PointSize) || t == tok_CanvasChanged) {
        setPixelSizes(t == tok_CanvasChanged);
    } else if (is(PlotDom::id_PointStyle)) {
        if (e)
            setPointStyle(e->pointStyle);
    } else if (t == tok_ViewingBox && e && e->lineColorType != getToken(PlotDom::id_Flat)) {
        // Blended colours span the viewing box, which the coordinate system
        // knows only after its content was built.
        buildSG();
    } else {
        // Anchor, Delta and the grid sizes need a new node.
        return false;
    }
    return true;
}

void MField3d::setPointsVisible()
{
    sceneThing->setFilter(1 + (mElement && mElement->pointsVisible ? POINTS_MASK : 0));
}

void MField3d::setPixelSizes(bool lines)
{
    if (!mElement)
        return;
    pointStyle->setPixelSize(mmToPixelSize(canvas, mElement->pointSize));
    if (lines)
        lineStyle->setPixelSize(mmToPixelSize(canvas, mElement->lineWidth));
}

void MField3d::buildSG()
{
    VRS::SceneThing* st = sceneThing.get();
    st->clear();
    st->append(elementMarker.get());
    st->append(pointStyle.get());
    st->append(lineStyle.get());
    st->append(getPointFaceStyle());
    st->append(getLineFaceStyle());
    st->append(lineMaterial.get());
    const PlotDom::Field3d* e = mElement.get();
    if (!e || e->points.empty())
        return;

    const std::size_t n = e->points.size();
    const PlotDom::P3 anchor = e->anchor, delta = e->delta;
    mSegmentPoints.assign(2 * n, PlotDom::P3{0, 0, 0});
    mTipPoints.assign(n, PlotDom::P3{0, 0, 0});

    const double fixedLength = 0.8 * (delta.y <= delta.x ? delta.y : delta.x);
    const double cellLength =
        0.8 * std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    auto length = [](const PlotDom::P3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    double longest = 0;
    for (const PlotDom::P3& v : e->points)
        longest = std::max(longest, length(v));
    const Mut::Token mode = e->arrowLength;
    const bool proportional = mode == getToken(PlotDom::id_Proportional);
    const bool logarithmic = mode == getToken(PlotDom::id_Logarithmic);

    // Grid points in grid order: x fastest, then y, then z, wrapping around.
    std::vector<VRS::Vector> grid(n);
    long ix = 0, iy = 0, iz = 0;
    for (std::size_t i = 0; i < n; ++i) {
        grid[i] =
            VRS::Vector(anchor.x + ix * delta.x, anchor.y + iy * delta.y, anchor.z + iz * delta.z);
        if (++ix >= e->xMesh) {
            ix = 0;
            if (++iy >= e->yMesh) {
                iy = 0;
                if (++iz >= e->zMesh)
                    iz = 0;
            }
        }
    }

    lineMaterial->setDiffuse(rgba2Color(e->lineColor));
    lineColor2 = rgba2Color(e->lineColor2);
    lineColors = nullptr;
    mArrowColors.clear();
    VRS::SO<VRS::NonPersistentArray<VRS::Color>> colours;
    if (e->lineColorType != getToken(PlotDom::id_Flat)) {
        // Functional fields blend like Dichromatic ones, by grid position.
        MColorBlend::STYLE style = MColorBlend::Dichromatic;
        blendStyleOf(e->lineColorType, style);
        colours = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
        MColorBlend::blendColors(
            new VRS::Array<VRS::Vector>(grid), colours.get(), lineMaterial->diffuse(), lineColor2,
            viewingBoxOf(img3d), style,
            colorDirection(e->lineColorDirectionX, e->lineColorDirectionY, e->lineColorDirectionZ));
        lineColors = colours.get();
        mArrowColors.assign(2 * n, PlotDom::RGBA(0xFF000000u));
    }
    lineMaterial->setPerVertexColor(colours.get() != nullptr);

    for (std::size_t i = 0; i < n; ++i) {
        VRS::Vector v(e->points[i].x, e->points[i].y, e->points[i].z);
        const double s = length(e->points[i]);
        if (s != 0) {
            double f = fixedLength;
            if (proportional)
                f = cellLength * s / longest;
            else if (logarithmic)
                f = cellLength * std::log(s / longest + 1) / std::log(2.0);
            v = v * (f / s);
        }
        const VRS::Vector a = grid[i] - v / 2, b = grid[i] + v / 2;
        mSegmentPoints[2 * i] = PlotDom::P3{a.x, a.y, a.z};
        mSegmentPoints[2 * i + 1] = PlotDom::P3{b.x, b.y, b.z};
        mTipPoints[i] = mSegmentPoints[2 * i + 1];
        // A loop over two points draws the segment.
        auto* arrow = new VRS::LineSet(4, new MVectorIterator(&mSegmentPoints[2 * i], 2));
        if (colours) {
            mArrowColors[2 * i] = mArrowColors[2 * i + 1] = color2rgba(colours->get(i));
            arrow->setColors(new MColorIterator(&mArrowColors[2 * i], 2));
        }
        st->append(wrap(arrow));
    }

    VRS::SO<MVectorIterator> normals;
    if (const PlotDom::P3* s = perPoint(e->normals, n))
        normals = new MVectorIterator(s, unsigned(n));
    mPointSet =
        new VRS::PointSet(new MVectorIterator(mTipPoints.data(), unsigned(n)), normals.get());
    VRS::SceneNode* points = wrap(mPointSet.get());
    st->append(points);
    st->setMask(points, POINTS_MASK);
    setPointsVisible();
    setPixelSizes(true);
    setPointStyle(e->pointStyle);
    if (colours)
        mPointSet->setColors(colours->newIterator());
    shapeValid = true;
}

}  // namespace Graph3D
