/*
 * Builds the side of a cone or frustum as a mesh of unit height around the local y axis, and
 * outlines its two ends with circles read from the same vertices. The radii are worked into the
 * mesh, while position, direction and length go into the matrix from thetaTransform. createShape
 * refreshes both and ends in buildSG; a change of shading touches only the colour buffer.
 */
#include "scene3d/scene3d_cone.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph3D {

using PlotDom::getToken;

MCone::MCone(MImg3d* frame, PlotDom::Cone* e, bool cache) : MElementPrimitive(frame, cache)
{
    // These nodes are made once and refilled by createShape, so they must exist before an element
    // is parsed; the mesh is replaced each time.
    baseCircle = new VRS::LineSet(3);
    topCircle = new VRS::LineSet(3);
    colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::ShadeModel);
    transform = new VRS::Tf;
    if (e)
        parseElement(e);
}

void MCone::createShape()
{
    if (!element)
        return;
    shapeValid = false;
    const double r0 = element->baseRadius;
    double r1 = element->topRadius;
    const PlotDom::P3 &b = element->base, &t = element->top;
    const double h = VRS::Vector(t.x - b.x, t.y - b.y, t.z - b.z).length();
    // Base on Top: a flat frustum rather than a cylinder of no height.
    if (h == 0 && r1 == r0)
        r1 = r0 - 0.001;
    const double dr = (r1 - r0) / GRID_Y;
    // The side's normal in the local frame, where the height is 1; the
    // placement's normal matrix takes it to the placed cone.
    const VRS::Vector slope = VRS::Vector(1, r0 - r1, 0).normalized();
    const int rows = GRID_Y + 1, columns = GRID_X + 1;
    std::vector<VRS::Vector> vertices(std::size_t(rows) * columns), normals(vertices.size());
    for (int i = 0; i < columns; ++i) {
        // The step fits 35 segments, so the last column closes on the first only if GRID_X matches
        // it.
        const double theta = i * 0.17951958020513104;  // 2 pi / 35
        const double c = std::cos(theta), s = std::sin(theta);
        double m = r0, l = 0;
        // The height step of 0.1 fills the unit height only when GRID_Y is 10, so the two have to
        // change together.
        for (int k = 0; k < rows; ++k, m += dr, l += 0.1) {
            vertices[std::size_t(rows) * i + k] = VRS::Vector(m * c, l, m * s);
            normals[std::size_t(rows) * i + k] = VRS::Vector(c * slope.x, slope.y, s * slope.x);
        }
    }
    auto* v = new VRS::Array<VRS::Vector>(std::move(vertices));
    mesh = new VRS::Mesh(rows, columns, v, new VRS::Array<VRS::Vector>(std::move(normals)));
    // Vertices are stored column by column, so taking every rows-th one from 0 follows the base,
    // and from GRID_Y the top.
    baseCircle->setVertices(new VRS::SkipIterator<VRS::Vector>(v, rows, 0));
    topCircle->setVertices(new VRS::SkipIterator<VRS::Vector>(v, rows, GRID_Y));
    transform->setMatrix(thetaTransform());
    shapeValid = true;
    buildSG();
}

VRS::Matrix MCone::thetaTransform() const
{
    const PlotDom::P3 &b = element->base, &t = element->top;
    const VRS::Vector base(b.x, b.y, b.z);
    VRS::Vector d(t.x - b.x, t.y - b.y, t.z - b.z);
    if (d.dot(d) == 0)
        d = VRS::Vector(0, 0, 0.001);
    // Handled apart because the rotation axis used below would be a zero vector here.
    if (d.x == 0 && d.z == 0) {
        // Along y: a scaling, turned half about y when it points down.
        const double side = d.y > 0 ? 1 : -1;
        return VRS::Matrix::translation(base) * VRS::Matrix::scaling(VRS::Vector(side, d.y, side));
    }
    const double length = d.length();
    // The axis is the cross product of y and d. For d = (3, 0, 0) it is (0, 0, -3) with an angle
    // of 90 degrees, so the unit top is stretched to (0, 3, 0) and then turned to (3, 0, 0).
    const VRS::Matrix r =
        VRS::Matrix::rotation(VRS::Vector(d.z, 0, -d.x), std::acos(d.y / length) * 180 / M_PI);
    return VRS::Matrix::translation(base) * r * VRS::Matrix::scaling(VRS::Vector(1, length, 1));
}

void MCone::setShading()
{
    // Any token other than id_Flat turns flat shading off.
    colorBuffer->setFlatShading(element->shading == getToken(PlotDom::id_Flat));
}

bool MCone::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    static const MAttributeRule<MCone> rules[] = {
        {{id_All},
         {&MCone::applyFillColor, &MCone::applyOutlineStyle, &MCone::setShading,
          &MCone::createShape}},
        {{id_Base, id_Top, id_BaseRadius, id_TopRadius}, &MCone::createShape},
        {{id_Shading}, &MCone::setShading},
    };
    return element && (applyAttributeRule(*this, rules, t) || applySolidAttribute(t));
}

void MCone::buildSG()
{
    if (!shapeValid)
        return;
    clearSG();
    // The transform precedes the mesh and both circles, so one matrix places all three.
    sceneThing->append({fillMaterial.get(), colorBuffer.get(), fillOffset.get(), transform.get(),
                        new VRS::FaceStyle(VRS::FaceStyle::Filled, VRS::FaceStyle::Filled)});
    appendShape(mesh.get(), FILLED_MASK);
    appendLineAttributes();
    appendShape(baseCircle.get(), LINES_MASK);
    appendShape(topCircle.get(), LINES_MASK);
}

}  // namespace Graph3D
