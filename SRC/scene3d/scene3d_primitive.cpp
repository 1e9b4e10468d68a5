/*
 * Implements the attributes and scene thing handling common to primitive nodes, and the iterators
 * that convert plot points and colours as they are read. A node marks its element and then applies
 * id_All through the virtual updateAttribute; clearSG, appendShape and showParts assemble the
 * scene thing and choose what is visible. Point-list nodes store their base colours first and
 * blend per-point colours from them afterwards.
 */
#include "scene3d/scene3d_primitive.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_element.h"
#include "plot/plot_points.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"
#include "vrs/vrs_base.h"

namespace Graph3D {

namespace {

VRS::FaceStyle* sharedFaceStyle(int mode)
{
    // Plain attributes without GL resources: released with the statics.
    static VRS::SO<VRS::FaceStyle> styles[3];
    // Made on first use and then shared by all primitives, so changing one would change every node
    // using it. mode indexes the array and must be 0, 1 or 2.
    if (!styles[mode])
        styles[mode] = new VRS::FaceStyle(mode, mode);
    return styles[mode].get();
}

}  // namespace

MPrimitive::MPrimitive(MImg3d* frame, bool cache)
    : MINode(frame ? frame->getCanvas() : nullptr, nullptr),
      useCache(cache),
      img3d(frame)
{
    elementMarker = new VRS::PassThroughGL(VRS::MarkerRegistry::None);
}

// This and the functions that follow are factories for the MLazy members. Each call makes a new
// object, so a node can change its styles without affecting other nodes.
MShapeMaterialGL* MPrimitive::greyMaterial()
{
    return new MShapeMaterialGL(VRS::Color(0.5));
}

MTransparentStyle* MPrimitive::opaqueStyle()
{
    return new MTransparentStyle(false);
}

VRS::LineStyle* MPrimitive::solidLineStyle()
{
    return new VRS::LineStyle(1.0, SOLID_PATTERN, STIPPLE_FACTOR);
}

VRS::PointStyle* MPrimitive::squarePointStyle()
{
    return new VRS::PointStyle(1.0, 5.0, false, 0);
}

VRS::PolygonOffsetGL* MPrimitive::fillPolygonOffset()
{
    // A larger offset than the one for lines pushes filled faces deeper, so edges in the same
    // plane stay visible over them.
    return new VRS::PolygonOffsetGL(VRS::PolygonOffsetGL::Fill, 2.0, 1.0);
}

VRS::PolygonOffsetGL* MPrimitive::linePolygonOffset()
{
    return new VRS::PolygonOffsetGL(VRS::PolygonOffsetGL::Lines, 1.0, 1.0);
}

MPrimitive::~MPrimitive()
{
    // Balances the retainMarker call made for the element still marked.
    releaseMarker(marked);
}

void MPrimitive::setMarkedElement(const PlotDom::PlotElement* e)
{
    // Marking the same element again must not retain it a second time, as there is only one
    // release to match.
    if (marked == e)
        return;
    releaseMarker(marked);
    marked = e;
    elementMarker->setToken(retainMarker(e));
    elementMarker->modified();
}

bool MPrimitive::showElement(const PlotDom::PlotElement* e)
{
    // Marked before the update, so the marker already carries the element's id when the node is
    // built.
    setMarkedElement(e);
    return updateAttribute(PlotDom::getToken(PlotDom::id_All));
}

VRS::SceneNode* MPrimitive::wrap(VRS::SceneNode* shape) const
{
    return useCache ? new VRS::Cache(shape) : shape;
}

void MPrimitive::appendShape(VRS::SceneNode* shape, uint32_t mask)
{
    VRS::SceneNode* node = wrap(shape);
    sceneThing->append(node);
    // The mask belongs on the node actually appended, which with useCache is a new Cache and not
    // the shape itself.
    sceneThing->setMask(node, mask);
}

void MPrimitive::appendLineAttributes()
{
    sceneThing->append({lineMaterial.get(), lineStyle.get(), getLineFaceStyle()});
}

void MPrimitive::clearSG()
{
    sceneThing->clear();
    sceneThing->append(elementMarker.get());
}

void MPrimitive::showParts(bool filled, bool lines, bool points)
{
    // Filled with points but no lines gives 1 + 2 + 8 = 11.
    sceneThing->setFilter(1 + (filled ? FILLED_MASK : 0) + (lines ? LINES_MASK : 0) +
                          (points ? POINTS_MASK : 0));
}

// Each bit is one step of the stipple: DASHED_PATTERN 0x00FF is eight on and eight off,
// DOTTED_PATTERN 0x3333 two on and two off.
uint16_t MPrimitive::linePattern(const Mut::Token& style)
{
    if (style == PlotDom::getToken(PlotDom::id_Dashed))
        return DASHED_PATTERN;
    if (style == PlotDom::getToken(PlotDom::id_Dotted))
        return DOTTED_PATTERN;
    return SOLID_PATTERN;
}

void MPrimitive::setLineStyle(const Mut::Token& style)
{
    lineStyle->setPattern(linePattern(style), STIPPLE_FACTOR);
}

void MPrimitive::setPointStyle(const Mut::Token& style)
{
    using PlotDom::getToken;
    int smoothing;
    if (style == getToken(PlotDom::id_FilledCircles) || style == getToken(PlotDom::id_Circles))
        smoothing = 2;
    else if (style == getToken(PlotDom::id_FilledSquares) || style == getToken(PlotDom::id_Squares))
        smoothing = 0;
    else
        return;
    pointStyle->setSmoothing(smoothing);
}

VRS::FaceStyle* MPrimitive::getLineFaceStyle()
{
    return sharedFaceStyle(VRS::FaceStyle::Lines);
}

VRS::FaceStyle* MPrimitive::getFillFaceStyle()
{
    return sharedFaceStyle(VRS::FaceStyle::Filled);
}

VRS::FaceStyle* MPrimitive::getPointFaceStyle()
{
    return sharedFaceStyle(VRS::FaceStyle::Points);
}

bool MPrimitive::removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child)
{
    return MINode::removeElement(parent, child);
}

VRS::Bounds MPrimitive::boundingBox(VRS::Engine* engine)
{
    return sceneThing->boundingBox(engine);
}

bool isTokenOf(int id, const Mut::Token& t)
{
    // The negative pseudo ids are not vocabulary entries, so they are compared with their own
    // tokens and never reach getToken.
    switch (id) {
    case ID_TEXT:
        return t == tok_Text;
    case ID_CANVAS_CHANGED:
        return t == tok_CanvasChanged;
    case ID_VIEWING_BOX:
        return t == tok_ViewingBox;
    default:
        return t == PlotDom::getToken(id);
    }
}

// ---- iterators -------------------------------------------------------------------

VRS::Vector MVectorIterator::get(std::size_t i) const
{
    return toVector(values[i]);
}

// Reads straight from the element's array without a range check: first + n must not exceed size().
void MVectorIterator::getRun(std::size_t first, std::size_t n, VRS::Vector* out) const
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = toVector(values[first + k]);
}

namespace {
VRS::Color colorOf(const PlotDom::RGBA& w)
{
    // Maps bytes 0..255 onto 0..1, so 255 gives 1 and 51 gives 0.2.
    const double k = 1.0 / 255.0;
    return VRS::Color(w.red() * k, w.green() * k, w.blue() * k, w.alpha() * k);
}
}  // namespace

VRS::Color MColorIterator::get(std::size_t i) const
{
    return colorOf(values[i]);
}

void MColorIterator::getRun(std::size_t first, std::size_t n, VRS::Color* out) const
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = colorOf(values[first + k]);
}

// ---- MPrimitive2 -----------------------------------------------------------------

MPrimitive2::MPrimitive2(MImg3d* frame, PlotDom::P3List* list, bool cache)
    : MPrimitive(frame, cache),
      pointList(list)
{}

MPrimitive2::~MPrimitive2() = default;

void MPrimitive2::updateLineColor(const VRS::Color& color, const VRS::Color& color2)
{
    // The material doubles as storage for the first colour: blendLineColorsOf reads it back
    // together with lineColor2, so both must be set before the colour type is applied.
    lineMaterial->setDiffuse(color);
    lineColor2 = color2;
}

void MPrimitive2::updateFillColor(const VRS::Color& color, const VRS::Color& color2)
{
    fillMaterial->setDiffuse(color);
    // NaN compares false: an alpha that is no number stays opaque.
    transparentStyle->transparent = color.a <= 0.99;
    transparentStyle->modified();
    fillColor2 = color2;
}

// The zero colours are placeholders that blending overwrites. n must be the element's point count,
// since each entry belongs to one point. Without fill, fillColors is left as it was.
void MPrimitive2::newColorArrays(std::size_t n, bool fill)
{
    lineColors = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
    if (fill)
        fillColors = new VRS::NonPersistentArray<VRS::Color>(n, VRS::Color(0));
}

void MPrimitive2::appendLinesAndPoints(VRS::SceneNode* lines, VRS::SceneNode* points)
{
    // Attributes go in ahead of the shapes they style: the line attributes before the lines, the
    // point style before the points.
    sceneThing->append({getLineFaceStyle(), lineStyle.get(), lineMaterial.get()});
    appendShape(lines, LINES_MASK);
    if (!useCache)
        sceneThing->append(getPointFaceStyle());
    sceneThing->append(pointStyle.get());
    appendShape(points, POINTS_MASK);
}

void MPrimitive2::applyPixelSizes(double pointSize, double lineWidth)
{
    // Pixel sizes depend on the canvas resolution, so they have to be computed again when the
    // canvas changes.
    pointStyle->setPixelSize(mmToPixelSize(canvas, pointSize));
    lineStyle->setPixelSize(mmToPixelSize(canvas, lineWidth));
}

VRS::WritableIterator<VRS::Color>* MPrimitive2::blendColors(
    VRS::WritableIterator<VRS::Color>* colours, const std::vector<PlotDom::P3>& points,
    const VRS::Color& color, const VRS::Color& color2, MColorBlend::STYLE style, double dx,
    double dy, double dz)
{
    // With no array to write to, the null result makes the callers report that the type gives no
    // colours.
    if (!colours)
        return nullptr;
    // Writes into the caller's array and returns that same array. The blend spans the current
    // viewing box, so the result goes stale when the box changes.
    MColorBlend::blendColors(new MVectorIterator(points.data(), unsigned(points.size())), colours,
                             color, color2, viewingBoxOf(img3d), style, colorDirection(dx, dy, dz));
    return colours;
}

void MPrimitive2::applyShading(const Mut::Token& shading)
{
    // Needs colorBuffer, which this class does not create; MPointListPrimitive makes it in its
    // constructor.
    colorBuffer->setFlatShading(shading == PlotDom::getToken(PlotDom::id_Flat));
}

}  // namespace Graph3D
