#include "scene3d/scene3d_coordsys.h"

#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coords.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_transform.h"
#include "scene3d/scene3d_view.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"
#include "plot/plot_transform.h"

#include <cmath>
#include <limits>

namespace Graph3D {

namespace {

using PlotDom::getToken;

// Index 0..5 of a viewing-box child (XMin, XMax, YMin, YMax, ZMin, ZMax), or -1.
int viewingBoxIndex(Mut::Token name) {
    static const int ids[6] = {PlotDom::id_ViewingBoxXMin, PlotDom::id_ViewingBoxXMax,
                               PlotDom::id_ViewingBoxYMin, PlotDom::id_ViewingBoxYMax,
                               PlotDom::id_ViewingBoxZMin, PlotDom::id_ViewingBoxZMax};
    for (int i = 0; i < 6; ++i)
        if (name == getToken(ids[i])) return i;
    return -1;
}

bool isToken(Mut::Token t, int id) { return t == getToken(id); }

}  // namespace

MCoordinateSystem3d::MCoordinateSystem3d(MScene* s, PlotDom::CoordinateSystem3d* e)
    : MINode(s->getCanvas(), nullptr), scalingTf(new VRS::Tf), element(e), scene(s) {
    parseElement(e);
}

MCoordinateSystem3d::~MCoordinateSystem3d() = default;

bool MCoordinateSystem3d::parseElement(PlotDom::CoordinateSystem3d* e) {
    element = e;
    childNodes.clear();
    // Group, object, light, axes and clipping nodes join here once they
    // exist; until then transformations are the only content.
    if (e)
        for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling())
            if (auto* t = dynamic_cast<PlotDom::Transform3d*>(c))
                childNodes.push_back(Mut::Ref<MINode>(new MTransform3d(canvas, this, t)));
    return updateAttribute(getToken(PlotDom::id_All));
}

bool MCoordinateSystem3d::isElement(const PlotDom::PlotElement* e) {
    return e && e == static_cast<const PlotDom::PlotElement*>(element.get());
}

void MCoordinateSystem3d::buildSG() {
    sceneThing->clear();
    sceneThing->append(new VRS::FilterTag(0, 6));
    sceneThing->append(scalingTf.get());
    VRS::SO<VRS::SceneThing> children(new VRS::SceneThing);
    for (auto& n : childNodes) children->append(n->getSceneThing());
    sceneThing->append(children.get());
}

void MCoordinateSystem3d::updateViewingBox(bool fitView) {
    if (!element) return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double corner[6] = {nan, nan, nan, nan, nan, nan};
    int found = 0;
    for (MDom::Node* c = element->firstChild(); c; c = c->nextSibling()) {
        const int i = viewingBoxIndex(c->nodeName());
        if (i < 0) continue;
        if (auto* v = dynamic_cast<PlotDom::VExpr*>(c)) {
            corner[i] = v->val();
            found |= 1 << i;
        }
    }
    VRS::Bounds box;
    if (found == 0x3f) {
        // An inverted or NaN axis leaves the empty box, which the adjuster
        // turns into the volume box.
        const bool valid = corner[0] <= corner[1] && corner[2] <= corner[3] && corner[4] <= corner[5];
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
    const VRS::Matrix m = MCoordAdjuster::getTransform(box, yx, zx, constrained);
    viewingBox = box;
    scalingTf->setMatrix(m);
    inverseScaling = m.inverse();

    for_each_child(tok_ViewingBox);
    if (fitView) scene->getView()->setOptimalViewing(scene->getView()->getIsOrthogonal());
}

VRS::Bounds MCoordinateSystem3d::getBoundingBox(VRS::Engine*) const { return viewingBox; }

MAxesMargins MCoordinateSystem3d::getAxesMargins(VRS::Engine*, const VRS::Area&) const {
    return MAxesMargins();
}

void MCoordinateSystem3d::for_each_child(const Mut::Token& attribute) {
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes)) n->updateAttribute(attribute);
}

bool MCoordinateSystem3d::updateAttribute(Mut::Token a) {
    if (isToken(a, PlotDom::id_All)) {
        updateViewingBox(false);
        buildSG();
        return true;
    }
    if (isToken(a, PlotDom::id_Scaling) || isToken(a, PlotDom::id_YXRatio) ||
        isToken(a, PlotDom::id_ZXRatio)) {
        updateViewingBox(true);
        return true;
    }
    if (a == tok_CanvasChanged) {
        for_each_child(a);
        return true;
    }
    // Name, AutoViewingBox, Hints and what the axes would take change nothing here.
    return true;
}

bool MCoordinateSystem3d::updateElement(PlotDom::PlotElement* e, Mut::Token a) {
    if (!e) return false;
    if (isToken(e->nodeName(), PlotDom::id_CoordinateSystem3d))
        return isElement(e) && updateAttribute(a);
    if (e->parentNode() == element.get() && viewingBoxIndex(e->nodeName()) >= 0) {
        updateViewingBox(false);
        return true;
    }
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (n->updateElement(e, a)) return true;
    return false;
}

bool MCoordinateSystem3d::addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                                     Mut::Token tag) {
    if (!isElement(parent)) return MINode::addElement(parent, child, tag);
    if (auto* t = dynamic_cast<PlotDom::Transform3d*>(child))
        childNodes.push_back(Mut::Ref<MINode>(new MTransform3d(canvas, this, t)));
    buildSG();
    return true;
}

bool MCoordinateSystem3d::removeElement(PlotDom::PlotElement* parent,
                                        PlotDom::PlotElement* child) {
    if (isElement(parent)) {
        const Mut::Token name = child ? child->nodeName() : Mut::Token();
        const bool node = isToken(name, PlotDom::id_Group3d) ||
                          isToken(name, PlotDom::id_Transform3d) ||
                          isToken(name, PlotDom::id_Obj3d);
        // A removed viewing-box child keeps the box until the next full update.
        if (!node) return true;
    }
    return MINode::removeElement(parent, child);
}

bool MCoordinateSystem3d::animate(const double& t) {
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes)) n->animate(t);
    return false;
}

bool MCoordinateSystem3d::updateSelection(PlotDom::PlotElement* e, bool selected) {
    if (isElement(e)) return true;
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (n->updateSelection(e, selected)) return true;
    return false;
}

VRS::Bounds MCoordinateSystem3d::boundingBox(VRS::Engine* engine) {
    VRS::Bounds b;
    for (auto& n : childNodes) b += n->boundingBox(engine);
    return b;
}

}  // namespace Graph3D
