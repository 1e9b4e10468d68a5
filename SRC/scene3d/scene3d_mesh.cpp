/*
 * Builds a filled mesh, two sets of grid lines and a point set from one grid of positions, and
 * keeps their colours and visibility in step with the element. createShapes checks the grid sizes
 * and makes the shapes, the colour setters exchange the colour iterators behind them, and buildSG
 * lays everything out in drawing order. Lines and points read their colours through the shared
 * lineColorSource, so one change of its source reaches all three. Showing or hiding a part only
 * changes the filter of the scene thing and needs no rebuild.
 */
#include "scene3d/scene3d_mesh.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_mesh3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

MMesh3d::MMesh3d(MImg3d* frame, PlotDom::Mesh3d* e, bool cache)
    : MPointListPrimitive(frame, e, cache)
{
    pointStyle = new VRS::PointStyle(1.0, 5.0, false, 0);
    // Lines and points always carry one colour per point.
    lineMaterial->setPerVertexColor(true);
    // Parsing waits until this constructor body, where virtual calls reach this class's overrides
    // and the point style and line material are ready.
    if (e)
        parseElement(e);
}

// Defined here because the header only forward-declares Mesh3d, while this file sees the complete
// type.
MMesh3d::~MMesh3d() = default;

// The shapes must come first, since the colour setters write to the mesh and the colour source
// that createShapes makes; buildSG comes last and appends the finished parts.
void MMesh3d::applyAll()
{
    createShapes();
    applyLineAndFillStyles();
    setSurfaceStyle();
    buildSG();
}

bool MMesh3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // Grid sizes, UseXYLinesVisible and HasLineColors need a new node.
    static const MAttributeRule<MMesh3d> rules[] = {
        {{id_All}, &MMesh3d::applyAll},
        {{id_TitleFont, id_LinesVisible}},
        {{id_ULinesVisible, id_VLinesVisible, id_XLinesVisible, id_YLinesVisible, id_Filled,
          id_PointsVisible},
         &MMesh3d::setSurfaceStyle},
    };
    return applyAttributeRule(*this, rules, t) || applyLineAndFillAttribute(t);
}

bool MMesh3d::createShapes()
{
    if (!element)
        return false;
    // Stays false on each early return below, which keeps buildSG and setLineColorType away from
    // shapes that do not match the element.
    shapeValid = false;
    const PlotDom::Mesh3d* e = element.get();
    const std::size_t n = e->points.size();
    if (!n)
        return false;
    if (e->uMesh < 1 || e->vMesh < 1 || e->uSubmesh < 0 || e->vSubmesh < 0)
        return false;
    // In doubles: grid sizes read from a file may be too large to multiply.
    const double du = double(e->uMesh) + double(e->uSubmesh) * double(e->uMesh - 1);
    const double dv = double(e->vMesh) + double(e->vSubmesh) * double(e->vMesh - 1);
    if (du * dv != double(n))
        return false;
    const long long nu = (long long)du, nv = (long long)dv;

    VRS::SO<MVectorIterator> p(pointsOf(e)), s(normalsOf(e));

    // Blended colours get their arrays (of bytes) when a scheme asks.
    fillColors = nullptr;
    lineColors = nullptr;
    // The wrapper stays in place while setSource exchanges what it reads, so a colour change needs
    // no new grid or line shapes. Until a colour type is applied, it yields one constant colour
    // for all n points.
    lineColorSource =
        new MSourceIterator<VRS::Color>(new VRS::ConstantIterator<VRS::Color>(VRS::Color(0), n));

    // Lines, points and the filled mesh share one packing of the grid's
    // positions; submesh points are drawn as points too.
    VRS::SO<VRS::GridVertices> grid(
        new VRS::GridVertices(int(nu), int(nv), p.get(), lineColorSource.get()));
    mFillMesh = nullptr;
    // A grid only one position wide has no faces to fill, so mFillMesh stays null and both buildSG
    // and setFillColorType allow for that.
    if (nu > 1 && nv > 1) {
        mFillMesh = new VRS::Mesh(int(nu), int(nv), p.get(), s.get(), nullptr);
        mFillMesh->setNormalIterator(mFillMesh->gridNormals(false, false));
        mFillMesh->shareVertices(grid.get());
    }
    // Main grid positions lie uSubmesh + 1 apart: with uMesh 3 and uSubmesh 2 they are 0, 3 and 6
    // out of 0 to 6.
    mVLines = new VRS::GridLines(grid.get(), VRS::GridLines::Columns, int(e->uSubmesh + 1));
    mULines = new VRS::GridLines(grid.get(), VRS::GridLines::Rows, int(e->vSubmesh + 1));
    mPointSet = new VRS::GridLines(grid.get(), VRS::GridLines::Points);
    shapeValid = true;
    return true;
}

void MMesh3d::buildSG()
{
    if (!shapeValid)
        return;
    clearSG();
    sceneThing->append(transparentStyle.get());
    sceneThing->append(colorBuffer.get());
    sceneThing->append(fillOffset.get());
    if (mFillMesh) {
        sceneThing->append(fillMaterial.get());
        appendArrayShape(mFillMesh.get(), FILLED_MASK);
    }
    sceneThing->append(lineStyle.get());
    // Fill and line materials share one attribute stack, so this one takes over from fillMaterial
    // for the lines and also for the points after them.
    sceneThing->append(lineMaterial.get());
    if (useCache) {
        appendArrayShape(mULines.get(), U_LINES_MASK);
        appendArrayShape(mVLines.get(), V_LINES_MASK);
    } else {
        appendArrayShape(mVLines.get(), V_LINES_MASK);
        appendArrayShape(mULines.get(), U_LINES_MASK);
    }
    sceneThing->append(pointStyle.get());
    appendArrayShape(mPointSet.get(), POINTS_MASK);
}

void MMesh3d::appendArrayShape(VRS::Shape* shape, uint32_t mask)
{
    sceneThing->append(shape);
    sceneThing->setMask(shape, mask);
}

void MMesh3d::setSurfaceStyle()
{
    const PlotDom::Mesh3d* e = element.get();
    if (!e)
        return;
    // The element chooses which pair of flags counts; the x flag then governs the same lines as
    // the u flag, and y the same as v.
    const bool u = e->useXYLinesVisible ? e->xLinesVisible : e->uLinesVisible;
    const bool v = e->useXYLinesVisible ? e->yLinesVisible : e->vLinesVisible;
    sceneThing->setFilter(1 + (u ? U_LINES_MASK : 0) + (v ? V_LINES_MASK : 0) +
                          (e->filled ? FILLED_MASK : 0) + (e->pointsVisible ? POINTS_MASK : 0));
}

void MMesh3d::setLineColorType()
{
    if (!shapeValid)
        return;
    const PlotDom::Mesh3d* e = element.get();
    const std::size_t n = e->points.size();
    const Mut::Token type = e->lineColorType;
    MColorBlend::STYLE style;
    if (type == getToken(PlotDom::id_Flat)) {
        lineColorSource->setSource(new VRS::ConstantIterator<VRS::Color>(rgba2Color(e->lineColor),
                                                                         lineColorSource->size()));
    } else if (blendStyleOf(type, style)) {
        // An existing array can be reused because createShapes drops it whenever the shapes are
        // remade, so its length still matches the points.
        if (!lineColors)
            lineColors = new VRS::ByteColorArray(n);
        auto* blended = blendLineColorsOf(e, style);
        if (!blended)
            return;
        lineColorSource->setSource(blended->newIterator());
    } else if (type == getToken(PlotDom::id_Functional)) {
        // One list alone holds fill colours unless HasLineColors says otherwise.
        const PlotDom::RGBA* first = perPoint(e->pointColors, n);
        if (!first || (!perPoint(e->pointColors2, n) && !e->hasLineColors))
            return;
        lineColorSource->setSource(new MColorIterator(first, unsigned(n)));
    } else {
        return;
    }
    if (useCache)
        buildSG();
}

void MMesh3d::setFillColorType()
{
    VRS::SO<VRS::Iterator<VRS::Color>> colours;
    if (!mFillMesh)
        return;
    MColorBlend::STYLE style;
    // The byte array is kept only while a blended scheme is in use; any other colour type gives it
    // up.
    if (!blendStyleOf(element->fillColorType, style))
        fillColors = nullptr;
    else if (!fillColors)
        fillColors = new VRS::ByteColorArray(element->points.size());
    if (!fillColorsOf(element.get(), colours))
        return;
    mFillMesh->setColorIterator(colours.get());
    if (shapeValid && useCache)
        buildSG();
}

}  // namespace Graph3D
