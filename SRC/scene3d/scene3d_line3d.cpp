#include "scene3d/scene3d_line3d.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_tube.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_line3d.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph3D {

using PlotDom::getToken;

namespace {

VRS::Vector vec(const PlotDom::P3& p)
{
    return VRS::Vector(p.x, p.y, p.z);
}

}  // namespace

void MLine3d::MLineThing::preEvaluate(VRS::Engine* engine)
{
    if (line3d)
        line3d->preEvaluate(engine);
}

void MLine3d::MLineThing::postEvaluate(VRS::Engine* engine)
{
    if (line3d)
        line3d->postEvaluate(engine);
}

MLine3d::MLine3d(MImg3d* frame, PlotDom::Line3d* e, bool cache)
    : MPrimitive(frame ? frame->getCanvas() : nullptr, frame, cache)
{
    sceneThing = new MLineThing(this);
    linePoints = new VRS::Array<VRS::Vector>({VRS::Vector(), VRS::Vector()});
    ownLineOffset = new VRS::PolygonOffsetGL(VRS::PolygonOffsetGL::Lines, 1.0, 1.0);
    pointStyle = new VRS::PointStyle(1.0, 5.0, false, 2);
    tubeDetail = new VRS::ConstantDetail(GRID, 16);
    inverseScaling = new VRS::Scaling(VRS::Vector(1, 1, 1));
    colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending, false);
    if (e)
        parseElement(e);
}

MLine3d::~MLine3d()
{
    if (auto* thing = dynamic_cast<MLineThing*>(sceneThing.get()))
        thing->line3d = nullptr;
    element = nullptr;
}

void MLine3d::parseElement(PlotDom::Line3d* e)
{
    setMarkedElement(e);
    element = e;
    updateAttribute(getToken(PlotDom::id_All));
}

bool MLine3d::isElement(const PlotDom::PlotElement* e)
{
    return e && e == static_cast<const PlotDom::PlotElement*>(element.get());
}

bool MLine3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    if (!element)
        return false;
    if (t == getToken(id_All)) {
        updateColors();
        setLineStyle(element->lineStyle);
        updateLineWidth();
        setSurfaceStyle();
    } else if (t == getToken(id_TitleFont)) {
    } else if (t == getToken(id_From) || t == getToken(id_To) || t == getToken(id_TubeDiameter) ||
               t == tok_ViewingBox) {
        updateArrow();
    } else if (t == getToken(id_LineColor)) {
        updateColors();
    } else if (t == getToken(id_Tubular)) {
        setSurfaceStyle();
    } else if (t == getToken(id_LineStyle)) {
        setLineStyle(element->lineStyle);
    } else if (t == getToken(id_LineWidth) || t == tok_CanvasChanged) {
        updateLineWidth();
    } else {
        return false;
    }
    return true;
}

void MLine3d::updateColors()
{
    const VRS::Color c = rgba2Color(element->lineColor);
    lineMaterial->setDiffuse(c);
    fillMaterial->setDiffuse(c);
}

void MLine3d::updateLineWidth()
{
    lineStyle->setPixelSize(mmToPixelSize(canvas, element->lineWidth));
}

void MLine3d::setSurfaceStyle()
{
    updateArrow();
    sceneThing->setFilter(element->tubular ? 1 | TUBE_MASK : 1 | LINES_MASK);
}

VRS::Bounds MLine3d::boundingBox(VRS::Engine*)
{
    // The segment itself: a prolonged line must not widen the box it is
    // prolonged from.
    return element ? VRS::Bounds(vec(element->from), vec(element->to)) : VRS::Bounds();
}

void MLine3d::updateArrow()
{
    const VRS::Vector s = axisScales(img3d);
    inverseScaling->setScale(VRS::Vector(1 / s.x, 1 / s.y, 1 / s.z));
    const VRS::Vector from = scaled(vec(element->from), s), to = scaled(vec(element->to), s);
    if ((vec(element->from) - vec(element->to)).length() == 0) {
        pointShape = new VRS::PointSet(new VRS::Array<VRS::Vector>({from}));
    } else {
        pointShape = nullptr;
        // Drawn ends until the first drawing places them.
        linePoints->set(0, from);
        linePoints->set(1, to);
        if (!lineShape)
            lineShape = new VRS::LineSet(2, linePoints.get());
        if (element->tubular) {
            if (!tubeCylinder)
                tubeCylinder = new VRS::Cylinder(from, to, tubeRadius, true);
        } else {
            tubeCylinder = nullptr;
        }
    }
    buildSG();
}

void MLine3d::buildSG()
{
    sceneThing->clear();
    sceneThing->append(elementMarker.get());
    sceneThing->append(colorBuffer.get());
    sceneThing->append(inverseScaling.get());
    const bool degenerate = pointShape;
    if (element && element->tubular) {
        sceneThing->append(tubeDetail.get());
        sceneThing->append(fillMaterial.get());
        if (tubeCylinder && !degenerate) {
            VRS::SceneNode* shape = wrap(tubeCylinder.get());
            sceneThing->append(shape);
            sceneThing->setMask(shape, TUBE_MASK);
        }
    } else {
        sceneThing->append(ownLineOffset.get());
        sceneThing->append(lineMaterial.get());
        sceneThing->append(lineStyle.get());
        if (lineShape && !degenerate) {
            VRS::SceneNode* shape = wrap(lineShape.get());
            sceneThing->append(shape);
            sceneThing->setMask(shape, LINES_MASK);
        }
    }
    if (pointShape) {
        sceneThing->append(pointStyle.get());
        sceneThing->append(wrap(pointShape.get()));
    }
}

void MLine3d::preEvaluate(VRS::Engine* engine)
{
    if (!engine || !element)
        return;
    const VRS::Vector s = axisScales(img3d);
    const MScaledView view(engine, s);
    VRS::Vector f = vec(element->from), t = vec(element->to);
    const Mut::Token extension = element->extension;
    if (f != t && extension && extension != getToken(PlotDom::id_Finite)) {
        const VRS::Vector e = (t - f) * (10 * viewingBoxDiagonal(img3d));
        const VRS::Vector f0 = f;
        t = f0 + e;
        if (extension == getToken(PlotDom::id_Infinite))
            f = f0 - e;
    }
    const VRS::Vector from = scaled(f, s), to = scaled(t, s);
    if (!((to - from).normalized().length() > 0))
        return;
    linePoints->set(0, from);
    linePoints->set(1, to);
    if (!element->tubular)
        return;
    tubeRadius = Graph3D::tubeRadius(view, from, to, mmToPixelSize(canvas, element->tubeDiameter),
                                     tubeRadius);
    if (tubeCylinder)
        tubeCylinder->set(from, to, tubeRadius, tubeRadius);
}

void MLine3d::MovePoint(VRS::Vector& point, const VRS::Vector& anchor, double factor)
{
    point = anchor + (point - anchor) * factor;
}

}  // namespace Graph3D
