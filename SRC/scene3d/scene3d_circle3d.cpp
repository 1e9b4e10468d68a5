/*
 * Draws a circle as a filled fan and a rim line that share one vertex array at unit size, leaving
 * centre, normal and radius to a transform. A change to any of those three goes through
 * updateAttribute to createShape, which replaces the geometry nodes and ends in buildSG to hang
 * them into the scene again. Colours, line style and point size live in separate attribute nodes
 * that buildSG places ahead of the shapes they affect.
 */
#include "scene3d/scene3d_circle3d.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_object.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph3D {

MCircle3d::MCircle3d(MImg3d* frame, PlotDom::Circle3d* e, bool cache)
    : MElementPrimitive(frame, cache)
{
    pointStyle = new VRS::PointStyle(1.0, 5.0, false, 2);
    if (e)
        parseElement(e);
}

void MCircle3d::createShape()
{
    shapeValid = false;
    const PlotDom::P3& c = element->center;
    const VRS::Vector n(element->normal.x, element->normal.y, element->normal.z);
    const double length = n.length();
    if (n.isFinite() && length > 0) {
        // The unit circle in the local x-z plane; entry 0 is the fan's centre
        // and the last entry closes the rim on the first.
        std::vector<VRS::Vector> points(GRID + 2);
        double a = 0;
        // With GRID at 35 the rim takes entries 1 to 36; entry 36 is reached at a full turn and so
        // repeats entry 1.
        for (int k = 1; k <= GRID + 1; ++k, a += 2 * M_PI / GRID)
            points[k] = VRS::Vector(std::cos(a), 0, std::sin(a));
        auto* vertices = new VRS::Array<VRS::Vector>(std::move(points));
        disk = new VRS::PolygonSet(
            7, vertices, new VRS::ConstantIterator<VRS::Vector>(VRS::Vector(0, -1, 0), GRID + 2));
        // Starts at entry 1 so that the line runs along the rim only and never visits the fan's
        // centre.
        outline = new VRS::LineSet(3, new VRS::SubIterator<VRS::Vector>(vertices, 1, GRID + 1));
        const double r = element->radius;
        // Read from the right: scale to the radius, turn out of the x-z plane, align with the unit
        // normal, then move. The translation has to act last, or the scaling and turning would
        // shift the centre too.
        transform = new VRS::Tf(VRS::Matrix::translation(VRS::Vector(c.x, c.y, c.z)) *
                                VRS::DOF(n / length).matrix() *
                                VRS::Matrix::rotation(VRS::Vector(1, 0, 0), 90) *
                                VRS::Matrix::scaling(VRS::Vector(r, r, r)));
    } else {
        // One point at Center, in plot coordinates: no rim and no placement.
        disk = new VRS::PolygonSet(1, new VRS::Array<VRS::Vector>({VRS::Vector(c.x, c.y, c.z)}));
        // Both are reset because an earlier normal may have left nodes here, which buildSG would
        // otherwise append again.
        outline = nullptr;
        transform = nullptr;
    }
    shapeValid = true;
    buildSG();
}

void MCircle3d::setPointSize()
{
    // The point size of the object the circle belongs to.
    MObject3d* object = img3d ? img3d->getObject3d() : nullptr;
    PlotDom::Obj3d* e = object ? object->getElement() : nullptr;
    if (e)
        pointStyle->setPixelSize(mmToPixelSize(canvas, e->getPointSize()));
}

bool MCircle3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // createShape stands last under id_All because it ends in buildSG, which collects the styles
    // the earlier entries have set.
    static const MAttributeRule<MCircle3d> rules[] = {
        {{id_All},
         {&MCircle3d::applyFillColor, &MCircle3d::applyOutlineStyle, &MCircle3d::setPointSize,
          &MCircle3d::createShape}},
        {{id_Normal, id_Radius, id_Center}, &MCircle3d::createShape},
    };
    return element && (applyAttributeRule(*this, rules, t) || applySolidAttribute(t));
}

void MCircle3d::buildSG()
{
    if (!shapeValid)
        return;
    clearSG();
    sceneThing->append({getFillFaceStyle(), pointStyle.get(), fillMaterial.get()});
    if (transform)
        sceneThing->append(transform.get());
    sceneThing->append(fillOffset.get());
    appendShape(disk.get(), FILLED_MASK);
    // These follow the disk so that the line attributes reach the rim and leave the fill alone.
    sceneThing->append({getLineFaceStyle(), lineMaterial.get(), lineStyle.get()});
    if (outline)
        appendShape(outline.get(), LINES_MASK);
}

}  // namespace Graph3D
