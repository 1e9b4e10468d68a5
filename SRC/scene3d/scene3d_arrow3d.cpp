#include "scene3d/scene3d_arrow3d.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_tube.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_arrow3d.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>

namespace Graph3D {

using PlotDom::getToken;

namespace {

const double pi = 3.14159265358979323846;

VRS::Vector vec(const PlotDom::P3& p)
{
    return VRS::Vector(p.x, p.y, p.z);
}

}  // namespace

void MArrow3d::MArrowThing::preEvaluate(VRS::Engine* engine)
{
    if (arrow3d)
        arrow3d->preEvaluate(engine);
}

void MArrow3d::MArrowThing::postEvaluate(VRS::Engine* engine)
{
    if (arrow3d)
        arrow3d->postEvaluate(engine);
}

MArrow3d::MArrow3d(MImg3d* frame, PlotDom::Arrow3d* e, bool cache)
    : MPrimitive(frame ? frame->getCanvas() : nullptr, frame, cache)
{
    sceneThing = new MArrowThing(this);
    linePoints = new VRS::Array<VRS::Vector>({VRS::Vector(), VRS::Vector()});
    tipPoints = new VRS::Array<VRS::Vector>({VRS::Vector(), VRS::Vector(), VRS::Vector()});
    tipFaceStyle = getFillFaceStyle();
    ownLineOffset = new VRS::PolygonOffsetGL(VRS::PolygonOffsetGL::Lines, 1.0, 1.0);
    pointStyle = new VRS::PointStyle(1.0, 5.0, false, 2);
    tubeDetail = new VRS::ConstantDetail(GRID, 16);
    inverseScaling = new VRS::Scaling(VRS::Vector(1, 1, 1));
    colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending, false);
    if (e)
        parseElement(e);
}

MArrow3d::~MArrow3d()
{
    if (auto* thing = dynamic_cast<MArrowThing*>(sceneThing.get()))
        thing->arrow3d = nullptr;
    element = nullptr;
}

void MArrow3d::parseElement(PlotDom::Arrow3d* e)
{
    setMarkedElement(e);
    element = e;
    updateAttribute(getToken(PlotDom::id_All));
}

bool MArrow3d::isElement(const PlotDom::PlotElement* e)
{
    return e && e == static_cast<const PlotDom::PlotElement*>(element.get());
}

bool MArrow3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    if (!element)
        return false;
    if (t == getToken(id_All)) {
        updateColors();
        setLineStyle(element->lineStyle);
        updateLineWidth();
        setSurfaceStyle();
        setTipStyle();
    } else if (t == getToken(id_TitleFont)) {
    } else if (t == getToken(id_From) || t == getToken(id_To) || t == getToken(id_TubeDiameter) ||
               t == tok_ViewingBox) {
        updateArrow();
    } else if (t == getToken(id_TipLength) || t == getToken(id_TipAngle)) {
        updateArrow();
    } else if (t == getToken(id_TipStyle)) {
        setTipStyle();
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

void MArrow3d::updateColors()
{
    const VRS::Color c = rgba2Color(element->lineColor);
    lineMaterial->setDiffuse(c);
    fillMaterial->setDiffuse(c);
}

void MArrow3d::updateLineWidth()
{
    lineStyle->setPixelSize(mmToPixelSize(canvas, element->lineWidth));
}

void MArrow3d::setSurfaceStyle()
{
    updateArrow();
    sceneThing->setFilter(element->tubular ? 1 | TUBE_MASK : 1 | LINES_MASK);
}

void MArrow3d::setTipStyle()
{
    if (!tipShape || !tipFaceStyle)
        return;
    const Mut::Token style = element->tipStyle;
    VRS::FaceStyle* face;
    int type;
    if (style == getToken(PlotDom::id_Filled)) {
        face = getFillFaceStyle();
        type = 5;
    } else if (style == getToken(PlotDom::id_Open)) {
        face = getLineFaceStyle();
        type = 3;  // the two sides through the tip point
    } else if (style == getToken(PlotDom::id_Closed)) {
        face = getLineFaceStyle();
        type = 5;
    } else {
        return;
    }
    tipShape->setPrimitiveType(type);
    if (face != tipFaceStyle.get()) {
        tipFaceStyle = face;
        buildSG();
    }
}

double MArrow3d::tipAngle() const
{
    return element->tipAngle > pi ? pi : element->tipAngle;
}

double MArrow3d::tipLength() const
{
    return tipAngle() == 0 ? 0 : element->tipLength;
}

VRS::Bounds MArrow3d::boundingBox(VRS::Engine*)
{
    return element ? VRS::Bounds(vec(element->from), vec(element->to)) : VRS::Bounds();
}

void MArrow3d::updateArrow()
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
        for (std::size_t i = 0; i < 3; ++i)
            tipPoints->set(i, to);
        if (!lineShape)
            lineShape = new VRS::LineSet(2, linePoints.get());
        if (!tipShape) {
            tipShape = new VRS::PolygonSet(5, tipPoints.get());
            setTipStyle();
        }
        if (element->tubular) {
            if (!tubeCylinder)
                tubeCylinder = new VRS::Cylinder(from, to, tubeRadius, true);
            if (tipLength() == 0 || tipAngle() == 0)
                tipCone = nullptr;
            else if (!tipCone)
                tipCone = new VRS::Cone(to, to, 0, 0, true);
        } else {
            tipCone = nullptr;
            tubeCylinder = nullptr;
        }
    }
    buildSG();
}

void MArrow3d::buildSG()
{
    sceneThing->clear();
    sceneThing->append(elementMarker.get());
    sceneThing->append(colorBuffer.get());
    sceneThing->append(inverseScaling.get());
    const bool degenerate = pointShape;
    const auto add = [this](VRS::SceneNode* shape, uint32_t mask) {
        VRS::SceneNode* node = wrap(shape);
        sceneThing->append(node);
        sceneThing->setMask(node, mask);
    };
    if (element && element->tubular) {
        sceneThing->append(tubeDetail.get());
        sceneThing->append(fillMaterial.get());
        if (tubeCylinder && !degenerate)
            add(tubeCylinder.get(), TUBE_MASK);
        if (tipCone && !degenerate)
            add(tipCone.get(), TUBE_MASK);
    } else {
        sceneThing->append(ownLineOffset.get());
        sceneThing->append(lineMaterial.get());
        sceneThing->append(lineStyle.get());
        if (tipShape && !degenerate) {
            sceneThing->append(tipFaceStyle.get());
            add(tipShape.get(), LINES_MASK);
        }
        if (lineShape && !degenerate)
            add(lineShape.get(), LINES_MASK);
    }
    if (pointShape) {
        sceneThing->append(pointStyle.get());
        sceneThing->append(wrap(pointShape.get()));
    }
}

void MArrow3d::preEvaluate(VRS::Engine* engine)
{
    if (!engine || !element)
        return;
    const VRS::Vector s = axisScales(img3d);
    const MScaledView view(engine, s);
    const VRS::Vector from = scaled(vec(element->from), s), to = scaled(vec(element->to), s);
    const VRS::Vector& v = view.sight;
    const double tipPixels = mmToPixelSize(canvas, element->tipLength);
    const VRS::Vector n = (from - to).normalized();
    if (!(n.length() > 0))
        return;
    const double h = tipAngle() * 0.5;
    double len = h == 0 ? 0 : 0.05 * element->tipLength;
    const double c = std::cos(h), sn = std::sin(h);
    const VRS::Vector base = to + n * (c * len);
    VRS::Vector w = v.cross(n);
    if (!(w.length() >= 0.0001)) {
        fallbackAxis = VRS::Vector(0, 0, 1);
        w = fallbackAxis.cross(n);
        if (!(w.length() >= 0.0001)) {
            fallbackAxis = VRS::Vector(0, 1, 0);
            w = fallbackAxis.cross(n);
        }
    }
    w = w.normalized();
    VRS::Vector corner0 = base + w * (len * sn), corner2 = base - w * (len * sn);
    const VRS::Vector q = corner0 - to;
    VRS::Vector qp = v.dot(v) > 0 ? q - v * (q.dot(v) / v.dot(v)) : q;
    const bool moved = view.pixels.adapt2OutputSize(VRS::Vector(0, 0, 0), qp, tipPixels);
    if (std::isfinite(qp.length()))
        len = qp.length();
    if (moved) {
        corner0 = to + (corner0 - to).normalized() * len;
        corner2 = to + (corner2 - to).normalized() * len;
    }
    tipPoints->set(0, corner0);
    tipPoints->set(1, to);
    tipPoints->set(2, corner2);
    const VRS::Vector tipBase = to + n * (c * len);
    const bool open = element->tipStyle == getToken(PlotDom::id_Open);
    linePoints->set(0, from);
    linePoints->set(1, open ? to : tipBase);
    if (!element->tubular)
        return;
    VRS::Vector top = to;
    if (tipCone) {
        top = tipBase;
        tipCone->set(tipBase, to, len * sn, 0);
    }
    tubeRadius = Graph3D::tubeRadius(view, from, to, mmToPixelSize(canvas, element->tubeDiameter),
                                     tubeRadius);
    if (tubeCylinder)
        tubeCylinder->set(from, top, tubeRadius, tubeRadius);
}

}  // namespace Graph3D
