/*
 * Shows a box element as a filled solid plus a separate strip for its edges. Attribute changes
 * arrive at updateAttribute, whose rules pick the steps to run; a moved corner only resets the
 * geometry of the two existing shapes, while id_All also reassembles the scene graph.
 */
#include "scene3d/scene3d_box.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_box.h"
#include "plot/plot_tokens.h"

namespace Graph3D {

MBox::MBox(MImg3d* frame, PlotDom::Box* e, bool cache) : MElementPrimitive(frame, cache)
{
    box = new VRS::Box(VRS::Vector(0, 0, 0), VRS::Vector(1, 1, 1));
    edges = new VRS::PolygonSet(9);
    detail = new VRS::ConstantDetail(1, 1);
    if (e)
        parseElement(e);
}

void MBox::setPosition()
{
    // Needs a non-null element, which updateAttribute checks before applying the rules.
    const VRS::Vector a(element->xMin, element->yMin, element->zMin);
    const VRS::Vector b(element->xMax, element->yMax, element->zMax);
    box->setBox(VRS::Bounds(a, b));
    const VRS::Vector p1(b.x, b.y, a.z), p2(b.x, b.y, b.z), p3(a.x, b.y, b.z), p4(a.x, b.y, a.z);
    const VRS::Vector p5(b.x, a.y, a.z), p6(b.x, a.y, b.z), p7(a.x, a.y, b.z), p8(a.x, a.y, a.z);
    // A strip of the four faces around the y axis, closed on its start:
    // drawn as lines, its outlines are the box's edges.
    edges->setVertices(new VRS::Array<VRS::Vector>({p5, p1, p6, p2, p7, p3, p8, p4, p5, p1}));
}

bool MBox::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    static const MAttributeRule<MBox> rules[] = {
        {{id_All},
         {&MBox::setPosition, &MBox::applyTranslucentFillColor, &MBox::applyOutlineStyle,
          &MBox::buildSG}},
        {{id_XMin, id_XMax, id_YMin, id_YMax, id_ZMin, id_ZMax}, &MBox::setPosition},
        {{id_FillColor}, &MBox::applyTranslucentFillColor},
    };
    return element && (applyAttributeRule(*this, rules, t) || applySolidAttribute(t));
}

void MBox::buildSG()
{
    // Emptied first, since everything below appends; fill attributes precede the solid, line
    // attributes the edges.
    clearSG();
    sceneThing->append({transparentStyle.get(), fillMaterial.get(), fillOffset.get(), detail.get(),
                        new VRS::FaceStyle(VRS::FaceStyle::Filled, VRS::FaceStyle::Filled)});
    appendShape(box.get(), FILLED_MASK);
    appendLineAttributes();
    appendShape(edges.get(), LINES_MASK);
}

}  // namespace Graph3D
