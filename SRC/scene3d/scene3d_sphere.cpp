/*
 * Shows spheres and ellipsoids as a unit sphere that a matrix stretches and moves. Each node's
 * updateAttribute decides whether a token resizes its solid and leaves the rest to updateRound.
 * That helper changes the transform, shading or colour objects already in the scene graph, so only
 * id_All has to rebuild it.
 */
#include "scene3d/scene3d_sphere.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_tokens.h"

namespace Graph3D {

using PlotDom::getToken;

namespace {

VRS::ColorBufferGL* newShadeModel()
{
    return new VRS::ColorBufferGL(VRS::ColorBufferGL::ShadeModel);
}

VRS::Matrix placement(const PlotDom::P3& c, const VRS::Vector& scale)
{
    // Scaling acts first, then the move: with centre (5, 0, 0) and scale 2, the unit point (1, 0,
    // 0) goes to (2, 0, 0) and then to (7, 0, 0). The other order would scale the centre too.
    return VRS::Matrix::translation(VRS::Vector(c.x, c.y, c.z)) * VRS::Matrix::scaling(scale);
}

// Attribute updates both round solids share; size is the token set that
// resizes (Radius or the semi-axes).
template <class Node, class Element>
bool updateRound(Node* node, Element* e, Mut::Token t, bool isSize, MShapeMaterialGL* material,
                 VRS::ColorBufferGL* colorBuffer)
{
    using namespace PlotDom;
    const bool all = t == getToken(id_All);
    // Without an element the answer is false even for id_All.
    if (!e)
        return false;
    // These tokens change nothing on a round solid but count as handled, so the result is true.
    if (!all && (t == getToken(id_TitleFont) || t == tok_ViewingBox || t == tok_CanvasChanged))
        return true;
    bool known = all;
    if (all || isSize || t == getToken(id_Center)) {
        node->setPosition();
        known = true;
    }
    if (all || t == getToken(id_Shading)) {
        // Any shading value other than id_Flat turns flat shading off.
        colorBuffer->setFlatShading(e->shading == getToken(id_Flat));
        known = true;
    }
    if (all || t == getToken(id_FillColor)) {
        material->setDiffuse(rgba2Color(e->fillColor));
        known = true;
    }
    // Runs after the blocks above, which id_All also passes through, so the graph is rebuilt with
    // current values.
    if (all)
        node->buildSG();
    return known;
}

}  // namespace

// ---- MUnitSphere -----------------------------------------------------------------

MUnitSphere::MUnitSphere(MImg3d* frame, bool cache) : MPrimitive(frame, cache)
{
    transform = new VRS::Tf;
    colorBuffer = newShadeModel();
    detail = new VRS::ConstantDetail(GRID_X, GRID_Y);
}

VRS::Cache* MUnitSphere::getSphere()
{
    // Each call makes a new cache, so nodes do not share one and every rebuild starts a fresh
    // list.
    return new VRS::Cache(new VRS::Sphere(1.0, VRS::Vector(0, 0, 0), -1.0, 1.0, 360.0));
}

void MUnitSphere::buildSG()
{
    clearSG();
    // The sphere stands last so that the offset, material, detail, shading and transform before it
    // apply to it.
    sceneThing->append({fillOffset.get(), fillMaterial.get(), detail.get(), colorBuffer.get(),
                        new VRS::FaceStyle(VRS::FaceStyle::Filled, VRS::FaceStyle::Filled),
                        transform.get(), getSphere()});
}

// ---- MSphere ---------------------------------------------------------------------

MSphere::MSphere(MImg3d* frame, PlotDom::Sphere* e, bool cache) : MElementPrimitive(frame, cache)
{
    // Parsing waits until this constructor's body, because a virtual call from a base constructor
    // would not reach this class's updateAttribute. A null element leaves the node unparsed.
    if (e)
        parseElement(e);
}

void MSphere::setPosition()
{
    // The element is not tested here; updateRound has done so before it calls this.
    const double r = element->radius;
    transform->setMatrix(placement(element->center, VRS::Vector(r, r, r)));
}

bool MSphere::updateAttribute(Mut::Token t)
{
    return updateRound(this, element.get(), t, t == getToken(PlotDom::id_Radius),
                       fillMaterial.get(), colorBuffer.get());
}

// ---- MEllipsoid ------------------------------------------------------------------

MEllipsoid::MEllipsoid(MImg3d* frame, PlotDom::Ellipsoid* e, bool cache)
    : MElementPrimitive(frame, cache)
{
    if (e)
        parseElement(e);
}

void MEllipsoid::setPosition()
{
    // Each semi-axis scales its own direction: (3, 1, 1) gives a solid 6 long in x and 2 in y and
    // z.
    transform->setMatrix(placement(
        element->center, VRS::Vector(element->semiAxisX, element->semiAxisY, element->semiAxisZ)));
}

bool MEllipsoid::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // One changed semi-axis is enough, since setPosition rebuilds the whole matrix from all three
    // and the centre.
    const bool size =
        t == getToken(id_SemiAxisX) || t == getToken(id_SemiAxisY) || t == getToken(id_SemiAxisZ);
    return updateRound(this, element.get(), t, size, fillMaterial.get(), colorBuffer.get());
}

}  // namespace Graph3D
