/*
 * Turns one frame of a 3D object into a node tree: the frame's primitive elements are matched by
 * tag against a static table, and the matching row constructs the node. The constructor runs the
 * whole path through parseElement, which collects the nodes, stores their common bounds and puts
 * their scene things under the frame's own. Later changes come in through updateElement, which
 * sends title positions to the owning object and other attributes to the node of the element
 * concerned.
 */
#include "scene3d/scene3d_img.h"

#include "scene3d/scene3d_arrow3d.h"
#include "scene3d/scene3d_box.h"
#include "scene3d/scene3d_circle3d.h"
#include "scene3d/scene3d_cone.h"
#include "scene3d/scene3d_field.h"
#include "scene3d/scene3d_line3d.h"
#include "scene3d/scene3d_lines.h"
#include "scene3d/scene3d_mesh.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_plane.h"
#include "scene3d/scene3d_poly.h"
#include "scene3d/scene3d_primitive.h"
#include "scene3d/scene3d_pts3d.h"
#include "scene3d/scene3d_sphere.h"
#include "scene3d/scene3d_surf.h"
#include "scene3d/scene3d_text3d.h"

#include "plot/plot_arrow3d.h"
#include "plot/plot_element.h"
#include "plot/plot_field3d.h"
#include "plot/plot_img.h"
#include "plot/plot_lines3d.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_poly3d.h"
#include "plot/plot_surf3d.h"
#include "plot/plot_line3d.h"
#include "plot/plot_text3d.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph3D {

// The primitive factory: one row per 3D primitive tag, compared in this
// order. A primitive node class joins by putting its constructor,
// makePrimitive<MNode, PlotDom::Element>, in place of the null in its row
// (and including its header); each row stands on its own lines so that
// classes joining at once touch different lines.
std::vector<MPrimitiveType>& MImg3d::primitiveTypes()
{
    // Made on the first call and shared by all frames, since callers get a reference to this one
    // vector. The flag in a row goes unchanged to the node's constructor.
    static std::vector<MPrimitiveType> types = {
        // MMesh3d
        {PlotDom::id_Mesh3d, true, makePrimitive<MMesh3d, PlotDom::Mesh3d>},
        // MSurf3d
        {PlotDom::id_Surf3d, true, makePrimitive<MSurf3d, PlotDom::Surf3d>},
        // MLines3d
        {PlotDom::id_Lines3d, true, makePrimitive<MLines3d, PlotDom::Lines3d>},
        // MPts3d
        {PlotDom::id_Pts3d, true, makePrimitive<MPts3d, PlotDom::Pts3d>},
        // MArrow3d
        {PlotDom::id_Arrow3d, false, makePrimitive<MArrow3d, PlotDom::Arrow3d>},
        // MBox
        {PlotDom::id_Box, true, makePrimitive<MBox, PlotDom::Box>},
        // MCircle3d
        {PlotDom::id_Circle3d, false, makePrimitive<MCircle3d, PlotDom::Circle3d>},
        // MCone
        {PlotDom::id_Cone, true, makePrimitive<MCone, PlotDom::Cone>},
        // MText3d
        {PlotDom::id_Text3d, true, makePrimitive<MText3d, PlotDom::Text3d>},
        // MSphere
        {PlotDom::id_Sphere, true, makePrimitive<MSphere, PlotDom::Sphere>},
        // MPoly3d
        {PlotDom::id_Poly3d, true, makePrimitive<MPoly3d, PlotDom::Poly3d>},
        // MEllipsoid
        {PlotDom::id_Ellipsoid, true, makePrimitive<MEllipsoid, PlotDom::Ellipsoid>},
        // MField3d
        {PlotDom::id_Field3d, false, makePrimitive<MField3d, PlotDom::Field3d>},
        // MPlane
        {PlotDom::id_Plane, true, makePrimitive<MPlane, PlotDom::Plane>},
        // MLine3d
        {PlotDom::id_Line3d, false, makePrimitive<MLine3d, PlotDom::Line3d>},
    };
    return types;
}

MImg3d::MImg3d(MSceneCanvas* c, MObject3d* owner, PlotDom::Img3d* e)
    : MINode(c, nullptr),
      object3d(owner)
{
    if (e)
        parseElement(e);
}

MImg3d::~MImg3d()
{
    element = nullptr;
    object3d = nullptr;
}

// Searches the rows and stops at the first with the tag. The result is null for a null primitive,
// an unlisted tag, a row without a constructor or an element that is not of the row's class;
// otherwise it is a new node that the caller must take into a reference.
MPrimitive* MImg3d::factory(PlotDom::PrimitiveBase* primitive)
{
    if (!primitive)
        return nullptr;
    const Mut::Token tag = primitive->nodeName();
    for (const MPrimitiveType& t : primitiveTypes())
        if (tag == PlotDom::getToken(t.tagId))
            return t.create ? t.create(this, primitive, t.useCache) : nullptr;
    return nullptr;
}

void MImg3d::parseElement(PlotDom::Img3d* e)
{
    element = e;
    if (e) {
        // Children that are no primitives or get no node are skipped, so childNodes may be shorter
        // than the frame's child list.
        for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling())
            if (MPrimitive* p = factory(dynamic_cast<PlotDom::PrimitiveBase*>(c)))
                childNodes.push_back(Mut::Ref<MINode>(p));
    }
    // Needs the child nodes in place, as the box is summed from them. getTitlePos reads this
    // stored copy and does not measure again.
    bounds = boundingBox(MObject3d::getEngine());
    buildSG();
}

void MImg3d::buildSG()
{
    sceneThing->clear();
    appendChildThings(sceneThing.get());
}

bool MImg3d::isElement(const PlotDom::PlotElement* e)
{
    // The cast brings both pointers to the same base class before they are compared. A null e is
    // no match, even when the frame has no element itself.
    return e && e == static_cast<const PlotDom::PlotElement*>(element.get());
}

bool MImg3d::updateAttribute(Mut::Token a)
{
    if (a == PlotDom::getToken(PlotDom::id_All))
        return true;
    for_each_child(a);
    return true;
}

bool MImg3d::updateElement(PlotDom::PlotElement* e, Mut::Token a)
{
    using PlotDom::getToken;
    if (isElement(e) &&
        (a == getToken(PlotDom::id_TitlePositionX) || a == getToken(PlotDom::id_TitlePositionY) ||
         a == getToken(PlotDom::id_TitlePositionZ))) {
        if (object3d)
            object3d->updateTitlePosition();
        return true;
    }
    // Runs over a copy whose references keep the nodes alive, so an update may change childNodes
    // during the loop. The first node that matches e decides the result.
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (n->isElement(e))
            return n->updateAttribute(a);
    return false;
}

bool MImg3d::removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child)
{
    return MINode::removeElement(parent, child);
}

MIDragable* MImg3d::findSelectedObject(const VRS::Shape* shape)
{
    // A hit on a primitive yields the owning object, so what gets dragged is the object and not
    // the single primitive.
    for (auto& n : childNodes)
        if (n->getSceneThing()->contains(shape))
            return object3d;
    return nullptr;
}

VRS::Bounds MImg3d::boundingBox(VRS::Engine* engine)
{
    return childBounds(engine);
}

VRS::Vector MImg3d::getTitlePos() const
{
    const double nan = std::nan("");
    VRS::Vector p(nan, nan, nan);
    if (element)
        p = VRS::Vector(element->titlePositionX, element->titlePositionY, element->titlePositionZ);
    // NaN marks a coordinate as unset. One unset coordinate is enough to drop the other two and
    // use the bounds instead.
    if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z))
        return p;
    // A box from (0, 0, 0) to (4, 2, 6) gives (2, 1, 6).
    const VRS::Vector& lo = bounds.getLLF();
    const VRS::Vector& hi = bounds.getURB();
    // Above the middle of the top: the box's corners are where the axes
    // put their labels.
    if (hi.x >= lo.x && hi.y >= lo.y && hi.z >= lo.z)
        return VRS::Vector((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, hi.z);
    // Reached when the bounds are inverted or hold NaN; the result then still has a NaN
    // coordinate, which the caller must expect.
    return p;
}

}  // namespace Graph3D
