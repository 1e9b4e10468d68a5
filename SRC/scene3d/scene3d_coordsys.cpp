/*
 * Mirrors a coordinate system element as a scene subtree and routes document changes to the part
 * that shows them. parseElement() sorts the element's children into content nodes, cameras,
 * lights, the clipping object and the axes, then runs the full update. updateViewingBox() settles
 * the box first, since the scaling matrix, its inverse and the clipping planes depend on it;
 * buildSG() then assembles the subtree. Later edits arrive through updateElement(), addElement()
 * and removeElement(), which try the special children before falling back to the content nodes.
 * The box, the scaling and its inverse are shared state and must change together.
 */
#include "scene3d/scene3d_coordsys.h"

#include "scene3d/scene3d_axes.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_clipbox.h"
#include "scene3d/scene3d_light.h"
#include "scene3d/scene3d_coords.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_transform.h"
#include "scene3d/scene3d_view.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_document.h"
#include "plot/plot_expr.h"
#include "plot/plot_object.h"
#include "plot/plot_camera.h"
#include "mut/mut_variant.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"
#include "plot/plot_transform.h"

#include <cmath>
#include <limits>

namespace Graph3D {

namespace {

using PlotDom::getToken;

// Index 0..5 of a viewing-box child (XMin, XMax, YMin, YMax, ZMin, ZMax), or -1.
int viewingBoxIndex(Mut::Token name)
{
    // Minimum and maximum alternate in x, y, z order. updateViewingBox() relies on this: it uses
    // the index as array position and as bit number.
    static const int ids[6] = {PlotDom::id_ViewingBoxXMin, PlotDom::id_ViewingBoxXMax,
                               PlotDom::id_ViewingBoxYMin, PlotDom::id_ViewingBoxYMax,
                               PlotDom::id_ViewingBoxZMin, PlotDom::id_ViewingBoxZMax};
    for (int i = 0; i < 6; ++i)
        if (name == getToken(ids[i]))
            return i;
    return -1;
}

bool isAxisTitle(Mut::Token t)
{
    return isToken(t, PlotDom::id_XAxisTitle) || isToken(t, PlotDom::id_YAxisTitle) ||
           isToken(t, PlotDom::id_ZAxisTitle);
}

bool isAxesOrigin(Mut::Token t)
{
    return isToken(t, PlotDom::id_AxesOriginX) || isToken(t, PlotDom::id_AxesOriginY) ||
           isToken(t, PlotDom::id_AxesOriginZ);
}

bool isTicksAt(Mut::Token t)
{
    return isToken(t, PlotDom::id_XTicksAt) || isToken(t, PlotDom::id_YTicksAt) ||
           isToken(t, PlotDom::id_ZTicksAt);
}

bool isCameraObject(const PlotDom::PlotElement* e)
{
    auto* o = dynamic_cast<const PlotDom::Obj3d*>(e);
    return o && isToken(PlotDom::ObjectStyleGetter(const_cast<PlotDom::Obj3d*>(o)).getType(),
                        PlotDom::id_Camera);
}

Mut::Token objectType(const PlotDom::PlotElement* e)
{
    auto* o = dynamic_cast<const PlotDom::Obj3d*>(e);
    return o ? PlotDom::ObjectStyleGetter(const_cast<PlotDom::Obj3d*>(o)).getType() : Mut::Token();
}

bool isLightType(Mut::Token t)
{
    return isToken(t, PlotDom::id_AmbientLight) || isToken(t, PlotDom::id_DistantLight) ||
           isToken(t, PlotDom::id_PointLight) || isToken(t, PlotDom::id_SpotLight);
}

bool isLightObject(const PlotDom::PlotElement* e)
{
    return isLightType(objectType(e));
}

bool isClippingObject(const PlotDom::PlotElement* e)
{
    return isToken(objectType(e), PlotDom::id_ClippingBox);
}

}  // namespace

// The lights node must exist and scene must be set before parseElement(), which adds lights and,
// through the full update, reads the scene's ratios and lighting.
MCoordinateSystem3d::MCoordinateSystem3d(MScene* s, PlotDom::CoordinateSystem3d* e)
    : MINode(s->getCanvas(), nullptr),
      scalingTf(new VRS::Tf),
      clippingBox(new MClippingBox(nullptr)),
      element(e),
      scene(s)
{
    lightNode = new MLightNode(canvas, this);
    parseElement(e);
}

MCoordinateSystem3d::~MCoordinateSystem3d()
{
    // The scene graph may hold the lights node a little longer.
    lightNode->setCoordinateSystem(nullptr);
}

// Replaces the content, camera and axes nodes by fresh ones. A null element leaves the lists empty
// and no axes node, which the other methods test for.
bool MCoordinateSystem3d::parseElement(PlotDom::CoordinateSystem3d* e)
{
    element = e;
    childNodes.clear();
    cameras.clear();
    axesNode = e ? new MAxesNode(canvas, this) : nullptr;
    if (e) {
        for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling()) {
            // One child may be offered to several takers: makeContentNode() and axesChild() see it
            // whatever its object type, while camera, light and clipping object exclude one
            // another.
            if (MINode* n = makeContentNode(canvas, this, c))
                childNodes.push_back(Mut::Ref<MINode>(n));
            auto* o = dynamic_cast<PlotDom::Obj3d*>(c);
            if (o && isCameraObject(o))
                cameras.push_back(Mut::Ref<MCamera>(new MCamera(canvas, this, o)));
            else if (o && isLightObject(o))
                lightNode->addLight(o);
            else if (o && isClippingObject(o))
                clippingBox->parseElement(o);
            if (auto* pe = dynamic_cast<PlotDom::PlotElement*>(c))
                axesChild(pe, true);
        }
    }
    // This has to come last: without an explicit viewing box, the box is measured from the nodes
    // made above.
    return updateAttribute(getToken(PlotDom::id_All));
}

bool MCoordinateSystem3d::isElement(const PlotDom::PlotElement* e)
{
    return e && e == static_cast<const PlotDom::PlotElement*>(element.get());
}

void MCoordinateSystem3d::buildSG()
{
    sceneThing->clear();
    lightNode->clear();
    VRS::SceneThing* clipThing = clippingBox->getSceneThing();
    // Emptied before the clipping box refills it and the content is appended, so that a rebuild
    // does not stack a second copy.
    clipThing->clear();
    clippingBox->buildSG();
    sceneThing->append(new VRS::FilterTag(0, 6));
    // The scaling is a sibling ahead of the lights node, not its parent, so the order of these
    // appends matters.
    sceneThing->append(scalingTf.get());
    VRS::SO<VRS::SceneThing> children(new VRS::SceneThing);
    appendChildThings(children.get());
    // The lights shine on the content and the axes; only the content is clipped.
    clipThing->append(children.get());
    lightNode->append(clipThing);
    if (axesNode)
        lightNode->append(axesNode->getSceneThing());
    sceneThing->append(lightNode.get());
}

void MCoordinateSystem3d::updateLighting()
{
    if (PlotDom::Scene3d* s = scene->getElement())
        lightNode->updateAttribute(s->getLighting());
}

void MCoordinateSystem3d::updateViewingBox(bool fitView)
{
    if (!element)
        return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double corner[6] = {nan, nan, nan, nan, nan, nan};
    // One bit per corner instead of a count, so a repeated child cannot stand in for an absent
    // one. XMin and ZMax alone give 1 + 32 = 33, not 0x3f, and the content is measured instead.
    int found = 0;
    for (MDom::Node* c = element->firstChild(); c; c = c->nextSibling()) {
        const int i = viewingBoxIndex(c->nodeName());
        if (i < 0)
            continue;
        // A child of the right name that is no VExpr sets no bit and counts as absent; of
        // duplicates the last value wins.
        if (auto* v = dynamic_cast<PlotDom::VExpr*>(c)) {
            corner[i] = v->val();
            found |= 1 << i;
        }
    }
    VRS::Bounds box;
    if (found == 0x3f) {
        // An inverted or NaN axis leaves the empty box, which the adjuster
        // turns into the volume box.
        const bool valid =
            corner[0] <= corner[1] && corner[2] <= corner[3] && corner[4] <= corner[5];
        if (valid)
            box = VRS::Bounds(VRS::Vector(corner[0], corner[2], corner[4]),
                              VRS::Vector(corner[1], corner[3], corner[5]));
    } else {
        VRS::SO<VRS::EngineGL> engine(new VRS::EngineGL);
        box = boundingBox(engine.get());
    }

    const bool constrained = element->getConstrainedScaling();
    double yx = 1, zx = 1;
    if (PlotDom::Scene3d* s = scene->getElement()) {
        yx = s->getYXRatio();
        zx = s->getZXRatio();
    }
    // Takes box by reference and may widen or replace it, so the box is stored and handed to the
    // clipping box after this call. Content that is flat in z at 0, for example, ends up with a
    // box from -1 to 1 there.
    const VRS::Matrix m = MCoordAdjuster::getTransform(box, yx, zx, constrained);
    viewingBox = box;
    scalingTf->setMatrix(m);
    inverseScaling = m.inverse();
    clippingBox->setViewBox(box);
    clippingBox->updateClippingPlanes();

    // Told last, when box, matrix and inverse are in place for whoever reads them through the
    // getters.
    for_each_child(tok_ViewingBox);
    if (axesNode)
        axesNode->updateAttribute(tok_ViewingBox);
    // Refitting keeps the current projection kind. Full updates and edited box limits pass false
    // and do not ask for a refit.
    if (fitView)
        scene->getView()->setOptimalViewing(scene->getView()->getIsOrthogonal());
}

VRS::Bounds MCoordinateSystem3d::getBoundingBox(VRS::Engine*) const
{
    // The stored box, not a fresh measurement; boundingBox() is the one that asks the content
    // nodes.
    return viewingBox;
}

MAxesMargins MCoordinateSystem3d::getAxesMargins(VRS::Engine* engine, const VRS::Area& area) const
{
    if (!axesNode || !engine)
        return MAxesMargins();
    // The labels are laid out for the engine's camera, in document
    // coordinates as when the axes are drawn.
    engine->pushMatrices();
    engine->setModelviewMatrix(engine->viewingMatrix() * getScalingMatrix());
    // The axes have to be evaluated under the matrix just set before they are measured, and
    // measured before the pop. The push and pop leave the engine's matrices as they were.
    axesNode->preEvaluate(engine);
    const MAxesMargins m = axesNode->getAxesMargins(engine, area);
    engine->popMatrices();
    return m;
}

// Answers whether the axes took the child, so that callers can stop there; false without axes.
// updateElement() passes an edited title or origin as added, which reads the child again.
bool MCoordinateSystem3d::axesChild(PlotDom::PlotElement* child, bool added)
{
    if (!axesNode || !child)
        return false;
    const Mut::Token name = child->nodeName();
    if (isAxisTitle(name)) {
        axesNode->setTitleText(added ? titleOf(child) : nullptr, name);
        return true;
    }
    if (isAxesOrigin(name)) {
        auto* v = dynamic_cast<PlotDom::VExpr*>(child);
        // Removal, or a child that is no VExpr, puts the origin coordinate back to 0.
        axesNode->setAxesOrigin(added && v ? v->val() : 0, name);
        axesNode->updateAttribute(name);
        return true;
    }
    return added ? axesNode->addElement(element.get(), child, name)
                 : axesNode->removeElement(element.get(), child);
}

bool MCoordinateSystem3d::updateAttribute(Mut::Token a)
{
    if (isToken(a, PlotDom::id_All)) {
        updateViewingBox(false);
        updateLighting();
        if (axesNode)
            axesNode->updateAttribute(a);
        buildSG();
        return true;
    }
    if (isToken(a, PlotDom::id_Lighting)) {
        updateLighting();
        return true;
    }
    if (isToken(a, PlotDom::id_Scaling) || isToken(a, PlotDom::id_YXRatio) ||
        isToken(a, PlotDom::id_ZXRatio)) {
        updateViewingBox(true);
        return true;
    }
    if (a == tok_CanvasChanged) {
        for_each_child(a);
        if (axesNode)
            axesNode->updateAttribute(a);
        return true;
    }
    if (axesNode)
        axesNode->updateAttribute(a);
    // Name, AutoViewingBox and Hints change nothing here.
    return true;
}

bool MCoordinateSystem3d::updateElement(PlotDom::PlotElement* e, Mut::Token a)
{
    if (!e)
        return false;
    if (isToken(e->nodeName(), PlotDom::id_CoordinateSystem3d))
        return isElement(e) && updateAttribute(a);
    if (e->parentNode() == element.get() && viewingBoxIndex(e->nodeName()) >= 0) {
        updateViewingBox(false);
        return true;
    }
    if (e->parentNode() == element.get() &&
        (isAxesOrigin(e->nodeName()) || isAxisTitle(e->nodeName())))
        return axesChild(e, true);
    if (e->parentNode() == element.get() && isCameraObject(e)) {
        scene->getView()->updateView();
        return true;
    }
    if (e->parentNode() == element.get() && isLightObject(e))
        return lightNode->updateElement(e, a);
    if (e->parentNode() == element.get() && isClippingObject(e))
        return clippingBox->isElement(e) && clippingBox->updateAttribute(a);
    const Mut::Token name = e->nodeName();
    // Above, the type was the style of an Obj3d child; here the element's own name is the light
    // type, and it may sit deeper in the tree.
    if (isLightType(name))
        return lightNode->updateElement(e, a);
    // An edited box of the bound object's frames: read the shown frame again.
    if (isToken(name, PlotDom::id_ClippingBox)) {
        MDom::Node* frame = e->parentNode();
        // The box sits in a frame and the frame in the object, so the grandparent must be the
        // bound object; an edited box of another clipping object changes nothing here.
        if (frame &&
            clippingBox->isElement(dynamic_cast<PlotDom::PlotElement*>(frame->parentNode())))
            return clippingBox->setCurrentImage(clippingBox->getCurrentImage());
        return false;
    }
    return childUpdatesElement(e, a);
}

bool MCoordinateSystem3d::addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                                     Mut::Token tag)
{
    // Explicit ticks are read at each drawing.
    if (parent && parent->parentNode() == element.get() && isTicksAt(parent->nodeName()))
        return true;
    if (!isElement(parent))
        return MINode::addElement(parent, child, tag);
    // A null child asks for a new object of type tag, built from the current view for a camera or
    // left to the lights node for a light; other tags are accepted without effect.
    if (!child) {
        if (isToken(tag, PlotDom::id_Camera))
            return addCamera();
        if (isLightType(tag))
            lightNode->addElement(parent, nullptr, tag);
        return true;
    }
    if (axesChild(child, true))
        return true;
    if (isLightObject(child)) {
        // An inserted light has its node already; one put back by undo or
        // pasted gets it here.
        if (!lightNode->updateSelection(child, false))
            lightNode->addLight(static_cast<PlotDom::Obj3d*>(child));
    } else if (isClippingObject(child)) {
        clippingBox->parseElement(static_cast<PlotDom::Obj3d*>(child));
    } else if (MINode* n = makeContentNode(canvas, this, child)) {
        childNodes.push_back(Mut::Ref<MINode>(n));
    }
    buildSG();
    return true;
}

// The special children are taken out first because cameras, lights and clipping objects are Obj3d
// elements too and would otherwise reach the base class as content.
bool MCoordinateSystem3d::removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child)
{
    if (isElement(parent) && isCameraObject(child))
        return removeCamera(static_cast<PlotDom::Obj3d*>(child));
    if (isElement(parent) && isLightObject(child)) {
        lightNode->removeLight(static_cast<PlotDom::Obj3d*>(child));
        return true;
    }
    if (isElement(parent) && isClippingObject(child)) {
        // Another clipping object than the bound one leaves the box alone.
        if (clippingBox->isElement(child)) {
            clippingBox->parseElement(nullptr);
            buildSG();
        }
        return true;
    }
    if (isElement(parent) && axesChild(child, false))
        return true;
    // Explicit ticks are read at each drawing.
    if (parent && parent->parentNode() == element.get() && isTicksAt(parent->nodeName()))
        return true;
    if (isElement(parent)) {
        const Mut::Token name = child ? child->nodeName() : Mut::Token();
        // Just these kinds go on to the base class for the removal of their node; other children
        // are accepted as they are.
        const bool node = isToken(name, PlotDom::id_Group3d) ||
                          isToken(name, PlotDom::id_Transform3d) ||
                          isToken(name, PlotDom::id_Obj3d);
        // A removed viewing-box child keeps the box until the next full update.
        if (!node)
            return true;
    }
    return MINode::removeElement(parent, child);
}

bool MCoordinateSystem3d::animate(const double& t)
{
    lightNode->animate(t);
    clippingBox->animate(t);
    // Loops over a copy whose references keep the nodes alive, so a node list changed during the
    // animation cannot upset the iteration.
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        n->animate(t);
    return false;
}

bool MCoordinateSystem3d::updateSelection(PlotDom::PlotElement* e, bool selected)
{
    if (e && isToken(e->nodeName(), PlotDom::id_CoordinateSystem3d))
        return isElement(e);
    if (isClippingObject(e))
        return clippingBox->updateSelection(e, selected);
    if (isLightObject(e))
        return lightNode->updateSelection(e, selected);
    if (isCameraObject(e)) {
        for (auto& c : cameras) {
            if (c->isElement(e)) {
                // Deselecting a camera does not switch the view away from it; the object still
                // counts as found.
                if (selected)
                    scene->getView()->switchCamera(c.get());
                return true;
            }
        }
        return false;
    }
    return childUpdatesSelection(e, selected);
}

MCamera* MCoordinateSystem3d::getFirstCamera() const
{
    return cameras.empty() ? nullptr : cameras.front().get();
}

bool MCoordinateSystem3d::addCamera()
{
    if (!element)
        return true;
    MSceneView* view = scene->getView();
    VRS::LookAt* look = view->getLookAt();
    // The view works in scene coordinates, the document in its own. With a constrained box from 0
    // to 10 on each axis the scale is 0.2 about (5, 5, 5), so an eye at (0, 0, 4) is stored as (5,
    // 5, 25).
    const VRS::Vector pos = inverseScaling * look->getFrom(),
                      focal = inverseScaling * look->getTo();
    MCameraInfo info;
    VRS::Vector up(0, 0, 1);
    if (view->getCameraInfo(info))
        up = VRS::Vector(info.upVector[0], info.upVector[1], info.upVector[2]);
    // The view gives degrees, the document takes radians: 45 becomes about 0.785.
    const double angle = degree2rad(view->getFovy());

    MDom::Document* doc = element->ownerDocument();
    Mut::Ref<MDom::Element> made(newOptionObject(doc, PlotDom::id_Camera,
                                                 {{PlotDom::id_PositionX, pos.x},
                                                  {PlotDom::id_PositionY, pos.y},
                                                  {PlotDom::id_PositionZ, pos.z},
                                                  {PlotDom::id_FocalPointX, focal.x},
                                                  {PlotDom::id_FocalPointY, focal.y},
                                                  {PlotDom::id_FocalPointZ, focal.z},
                                                  {PlotDom::id_ViewingAngle, angle},
                                                  {PlotDom::id_UpVectorX, up.x},
                                                  {PlotDom::id_UpVectorY, up.y},
                                                  {PlotDom::id_UpVectorZ, up.z}}));
    auto* obj = dynamic_cast<PlotDom::Obj3d*>(made.get());
    if (!obj)
        return true;
    obj->setProperty(getToken(PlotDom::id_OrthogonalProjection),
                     Mut::BoolVariant(view->getIsOrthogonal()));
    obj->setProperty(getToken(PlotDom::id_KeepUpVector), Mut::BoolVariant(view->getKeepUpVector()));
    Mut::Ref<MDom::Element> img(doc->createElement(getToken(PlotDom::id_Img3d)));
    Mut::Ref<MDom::Element> cam(doc->createElement(getToken(PlotDom::id_Camera)));
    if (auto* c = dynamic_cast<PlotDom::Camera*>(cam.get())) {
        c->position = {pos.x, pos.y, pos.z};
        c->focalPoint = {focal.x, focal.y, focal.z};
        c->viewingAngle = angle;
        c->upVector = {up.x, up.y, up.z};
    }
    img->appendChild(cam.get());
    obj->appendChild(img.get());
    // Listed before the object enters the document, so that code reacting to the insertion already
    // finds the camera's node.
    cameras.push_back(Mut::Ref<MCamera>(new MCamera(canvas, this, obj)));
    element->appendChild(obj);
    return true;
}

bool MCoordinateSystem3d::removeCamera(const PlotDom::Obj3d* object)
{
    for (auto it = cameras.begin(); it != cameras.end(); ++it) {
        if (!(*it)->isElement(object))
            continue;
        // Keeps the node alive after the erase, since the view may still have it as its active
        // camera.
        Mut::Ref<MCamera> held = *it;
        cameras.erase(it);
        MSceneView* view = scene->getView();
        // Removing an inactive camera leaves the view alone. For the active one, the first
        // remaining camera is selected through the document, as updateSelection() is where a
        // selected camera takes over the view; with none left, the view is detached from the
        // removed node.
        if (view->getActiveCamera() == held.get()) {
            if (!cameras.empty()) {
                if (auto* doc = dynamic_cast<PlotDom::PlotDocument*>(element->ownerDocument()))
                    doc->selectElement(cameras.front()->getElement());
            } else {
                view->switchCamera(nullptr);
            }
        }
        // Leaving at once is required, as the erase has invalidated the iterator.
        return true;
    }
    return false;
}

MIDragable* MCoordinateSystem3d::findSelectedObject(const VRS::Shape* shape)
{
    if (MIDragable* d = childSelectedObject(shape))
        return d;
    // Asked last, so a content node that owns the shape wins over the clipping box.
    return clippingBox->findSelectedObject(shape);
}

VRS::Bounds MCoordinateSystem3d::boundingBox(VRS::Engine* engine)
{
    // Serves updateViewingBox() as the automatic box when the explicit limits are incomplete.
    return childBounds(engine);
}

}  // namespace Graph3D
