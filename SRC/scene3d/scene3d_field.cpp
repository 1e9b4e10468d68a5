/*
 * Draws a vector grid: buildSG turns the element's vectors into line segments, head points and
 * optional per-vertex colours, kept in member arrays that the shapes read through iterators.
 * Attribute changes enter at updateAttribute, which either adjusts a style or material in place or
 * runs buildSG again. Because the shapes refer to the arrays by pointer, the scene thing has to be
 * cleared before an array is refilled or destroyed.
 */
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
    : MElementPrimitive(frame, e, cache)
{
    // The thing must exist before an element is parsed, because buildSG appends to it.
    sceneThing = new MField3dThing(this, "MField3dThing");
    if (e)
        parseElement(e);
}

MField3d::~MField3d()
{
    // The thing holds hooks into this node, so they are cut before the node's members go away.
    MField3dThing::detach(sceneThing.get());
    // The arrows read the arrays: drop them first.
    sceneThing->clear();
    mArrows = nullptr;
}

void MField3d::updateLineColor()
{
    const PlotDom::Field3d* e = element.get();
    if (!e)
        return;
    lineMaterial->setDiffuse(rgba2Color(e->lineColor));
    lineColor2 = rgba2Color(e->lineColor2);
    // With Flat the material's diffuse colour is enough; in the other modes both colours are baked
    // into per-vertex arrays, so the change shows only after a rebuild.
    if (e->lineColorType != getToken(PlotDom::id_Flat))
        buildSG();
}

bool MField3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    if (t == tok_ViewingBox) {
        // Blended colours span the viewing box, which the coordinate system
        // knows only after its content was built.
        if (!element || element->lineColorType == getToken(id_Flat))
            return false;
        buildSG();
        return true;
    }
    // Anchor, Delta and the grid sizes need a new node.
    static const MAttributeRule<MField3d> rules[] = {
        {{id_All}, &MField3d::buildSG},
        {{id_TitleFont}},
        {{id_LineWidth}, &MField3d::setLineWidth},
        {{id_LineColor, id_LineColor2}, &MField3d::updateLineColor},
        {{id_PointsVisible}, &MField3d::setPointsVisible},
        {{id_LineColorType, id_LineColorDirectionX, id_LineColorDirectionY, id_LineColorDirectionZ,
          id_ArrowLength},
         &MField3d::buildSG},
        {{id_PointSize}, &MField3d::setPointSize},
        {{ID_CANVAS_CHANGED}, &MField3d::applyPixelSizes},
        {{id_PointStyle}, &MField3d::applyPointStyle},
    };
    return applyAttributeRule(*this, rules, t);
}

void MField3d::setPointsVisible()
{
    showParts(false, false, element && element->pointsVisible);
}

void MField3d::setPointSize()
{
    // The element gives millimetres and the style takes pixels, so the result depends on the
    // canvas; that is why ID_CANVAS_CHANGED has a rule of its own.
    if (element)
        pointStyle->setPixelSize(mmToPixelSize(canvas, element->pointSize));
}

void MField3d::setLineWidth()
{
    if (element)
        lineStyle->setPixelSize(mmToPixelSize(canvas, element->lineWidth));
}

void MField3d::buildSG()
{
    // The shapes go first, since the assign calls below may move or overwrite the arrays they
    // read. Without an element or vectors the node is left with its styles and no arrows.
    clearSG();
    mArrows = nullptr;
    VRS::SceneThing* st = sceneThing.get();
    st->append({pointStyle.get(), lineStyle.get(), getPointFaceStyle(), getLineFaceStyle(),
                lineMaterial.get()});
    const PlotDom::Field3d* e = element.get();
    if (!e || e->points.empty())
        return;

    const std::size_t n = e->points.size();
    const PlotDom::P3 anchor = e->anchor, delta = e->delta;
    mSegmentPoints.assign(2 * n, PlotDom::P3{0, 0, 0});
    mTipPoints.assign(n, PlotDom::P3{0, 0, 0});

    // Used unless the mode is proportional or logarithmic: 0.8 of the smaller of the x and y
    // spacings, so delta (1, 2, 5) gives 0.8. The z spacing plays no part.
    const double fixedLength = 0.8 * (delta.y <= delta.x ? delta.y : delta.x);
    // Length of the longest arrow in the two scaled modes, 0.8 of a cell's diagonal: delta (1, 2,
    // 2) gives 2.4.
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
    // With xMesh 3 and yMesh 2, vector 4 lands at ix 1, iy 1. Vectors beyond the last grid point
    // start over at the anchor.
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
        // A zero vector keeps zero length, with both ends on its grid point. The test also guards
        // the divisions below, as longest is above 0 whenever some s is.
        if (s != 0) {
            // For s 5, longest 10 and cellLength 2.4, proportional gives 1.2 and logarithmic 2.4 *
            // log2(1.5), about 1.40; the longest vector gets 2.4 in both.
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
        // Both ends take the colour of the grid point, so an arrow has one colour along its
        // length.
        if (colours)
            mArrowColors[2 * i] = mArrowColors[2 * i + 1] = color2rgba(colours->get(i));
    }
    // Swapping with an empty vector releases the memory before the shapes are made; clear() would
    // keep the capacity.
    std::vector<VRS::Vector>().swap(grid);
    // All arrows are one set of separate segments: a shape and a draw for
    // each of a million arrows would take seconds and hundreds of MB.
    mArrows = new VRS::LineSet(2, new MVectorIterator(mSegmentPoints.data(), unsigned(2 * n)));
    if (colours)
        mArrows->setColors(new MColorIterator(mArrowColors.data(), unsigned(2 * n)));
    st->append(wrap(mArrows.get()));

    VRS::SO<MVectorIterator> normals(normalsOf(e));
    mPointSet =
        new VRS::PointSet(new MVectorIterator(mTipPoints.data(), unsigned(n)), normals.get());
    appendShape(mPointSet.get(), POINTS_MASK);
    setPointsVisible();
    applyPixelSizes();
    setPointStyle(e->pointStyle);
    if (colours)
        mPointSet->setColors(colours->newIterator());
    shapeValid = true;
}

}  // namespace Graph3D
