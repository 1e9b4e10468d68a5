/*
 * Builds and updates the scene graph of a line or arrow element, shown as a line, a tube or a
 * single point. An attribute change goes through the rule table in updateAttribute to the method
 * that refreshes what depends on it. Geometry changes end in updateArrow, which has updateSegment
 * make the shapes and then buildSG put them in order. The ends are held in scaled space, and an
 * inverse scaling ahead of the shapes takes them back. Apart from updateAttribute, boundingBox and
 * buildSG, the methods that read the element need it to be set.
 */
#include "scene3d/scene3d_segment.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_tube.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_arrow3d.h"
#include "plot/plot_line3d.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

template <class E>
MSegment3d<E>::MSegment3d(MImg3d* frame, const char* thingName, bool cache)
    : MPrimitive(frame, cache)
{
    sceneThing = new MSegmentThing(this, thingName);
    // Two placeholder points, so that updateSegment has both slots to write to.
    linePoints = new VRS::Array<VRS::Vector>({VRS::Vector(), VRS::Vector()});
    ownLineOffset = new VRS::PolygonOffsetGL(VRS::PolygonOffsetGL::Lines, 1.0, 1.0);
    pointStyle = new VRS::PointStyle(1.0, 5.0, false, 2);
    tubeDetail = new VRS::ConstantDetail(GRID, 16);
    inverseScaling = new VRS::Scaling(VRS::Vector(1, 1, 1));
    colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending, false);
}

template <class E>
MSegment3d<E>::~MSegment3d()
{
    // The scene thing was given a pointer to this node, so it is detached while the node is still
    // whole.
    MSegmentThing::detach(sceneThing.get());
    element = nullptr;
}

template <class E>
bool MSegment3d<E>::parseElement(E* e)
{
    // Stored before showElement, because the update methods take their values from it.
    element = e;
    return showElement(e);
}

template <class E>
void MSegment3d<E>::applyAll()
{
    updateColors();
    applyLineStyle();
    updateLineWidth();
    // Comes last and also runs updateArrow, so a full update needs no separate geometry step.
    setSurfaceStyle();
}

template <class E>
void MSegment3d<E>::applyLineStyle()
{
    setLineStyle(element->lineStyle);
}

template <class E>
bool MSegment3d<E>::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // TitleFont has no method because nothing here uses the font. The pointer to updateArrow still
    // reaches an override in a derived class, as the method is virtual.
    static const MAttributeRule<MSegment3d> rules[] = {
        {{id_All}, &MSegment3d::applyAll},
        {{id_TitleFont}},
        {{id_From, id_To, id_TubeDiameter, ID_VIEWING_BOX}, &MSegment3d::updateArrow},
        {{id_LineColor}, &MSegment3d::updateColors},
        {{id_Tubular}, &MSegment3d::setSurfaceStyle},
        {{id_LineStyle}, &MSegment3d::applyLineStyle},
        {{id_LineWidth, ID_CANVAS_CHANGED}, &MSegment3d::updateLineWidth},
    };
    return element && applyAttributeRule(*this, rules, t);
}

template <class E>
void MSegment3d<E>::updateColors()
{
    const VRS::Color c = rgba2Color(element->lineColor);
    // Both materials take the colour, so switching Tubular later needs no colour update.
    lineMaterial->setDiffuse(c);
    fillMaterial->setDiffuse(c);
}

template <class E>
void MSegment3d<E>::updateLineWidth()
{
    lineStyle->setPixelSize(mmToPixelSize(canvas, element->lineWidth));
}

template <class E>
void MSegment3d<E>::setSurfaceStyle()
{
    updateArrow();
    // Gives 1 | 2 = 3 for a tube and 1 | 4 = 5 for a line, in step with the masks buildSG passes
    // to appendShape.
    sceneThing->setFilter(element->tubular ? 1 | TUBE_MASK : 1 | LINES_MASK);
}

template <class E>
VRS::Bounds MSegment3d<E>::boundingBox(VRS::Engine*)
{
    // The segment itself: a prolonged line must not widen the box it is
    // prolonged from.
    return element ? VRS::Bounds(toVector(element->from), toVector(element->to)) : VRS::Bounds();
}

template <class E>
bool MSegment3d<E>::updateSegment(VRS::Vector& from, VRS::Vector& to)
{
    // With scales (2, 1, 1), an end at x = 3 is held as 6, and the inverse factor 0.5 brings it
    // back to 3. No scale may be zero.
    const VRS::Vector s = axisScales(img3d);
    inverseScaling->setScale(VRS::Vector(1 / s.x, 1 / s.y, 1 / s.z));
    from = scaled(toVector(element->from), s);
    to = scaled(toVector(element->to), s);
    // The unscaled ends are compared exactly. The early return keeps any older line or cylinder,
    // which buildSG skips while a point shape exists.
    if ((toVector(element->from) - toVector(element->to)).length() == 0) {
        pointShape = new VRS::PointSet(new VRS::Array<VRS::Vector>({from}));
        return false;
    }
    pointShape = nullptr;
    // Drawn ends until the first drawing places them.
    linePoints->set(0, from);
    linePoints->set(1, to);
    // Made once: the set draws from linePoints, so later moves only rewrite the two points.
    if (!lineShape)
        lineShape = new VRS::LineSet(2, linePoints.get());
    if (element->tubular) {
        // An existing cylinder is not moved here; fitTube gives it its new ends.
        if (!tubeCylinder)
            tubeCylinder = new VRS::Cylinder(from, to, tubeRadius, true);
    } else {
        tubeCylinder = nullptr;
    }
    return true;
}

template <class E>
void MSegment3d<E>::updateArrow()
{
    VRS::Vector from, to;
    // The result can be ignored, since buildSG tells a degenerate segment by its point shape.
    updateSegment(from, to);
    buildSG();
}

template <class E>
void MSegment3d<E>::buildSG()
{
    clearSG();
    // These precede the shapes because attributes act on what follows them in the list.
    sceneThing->append(colorBuffer.get());
    sceneThing->append(inverseScaling.get());
    const bool degenerate = pointShape;
    if (element && element->tubular) {
        sceneThing->append(tubeDetail.get());
        sceneThing->append(fillMaterial.get());
        if (tubeCylinder && !degenerate)
            appendShape(tubeCylinder.get(), TUBE_MASK);
        if (!degenerate)
            appendTubeExtras();
    } else {
        sceneThing->append({ownLineOffset.get(), lineMaterial.get(), lineStyle.get()});
        if (!degenerate)
            appendLineExtras();
        if (lineShape && !degenerate)
            appendShape(lineShape.get(), LINES_MASK);
    }
    // Outside both branches, so the point takes the fill or the line material, whichever was
    // appended above.
    if (pointShape) {
        sceneThing->append(pointStyle.get());
        sceneThing->append(wrap(pointShape.get()));
    }
}

template <class E>
void MSegment3d<E>::fitTube(const MScaledView& view, const VRS::Vector& from, const VRS::Vector& to,
                            const VRS::Vector& top)
{
    // The last radius goes in and is replaced, starting from 0.05. It is measured on from-to,
    // though the cylinder may end at another top, and it is kept without a cylinder for
    // updateSegment to use.
    tubeRadius = Graph3D::tubeRadius(view, from, to, mmToPixelSize(canvas, element->tubeDiameter),
                                     tubeRadius);
    if (tubeCylinder)
        tubeCylinder->set(from, top, tubeRadius, tubeRadius);
}

// The template bodies live here, so another element type needs its own line or it will not link.
template class MSegment3d<PlotDom::Line3d>;
template class MSegment3d<PlotDom::Arrow3d>;

}  // namespace Graph3D
