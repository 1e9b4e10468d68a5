/*
 * Holds the six planes that clip a coordinate system's content and draws the same box as
 * translucent faces. updateClippingPlanes picks a box from clipBox and viewBox, widens it slightly
 * and gives each MClipPlane three corners, from which the plane derives its normal, distance and
 * fourth corner. setCurrentImage refreshes clipBox from the bound object's images and updates the
 * planes itself, whereas setViewBox merely stores its box and needs an updateClippingPlanes call
 * to take effect. buildSG adds nodes only while active is set, so the planes have to be updated
 * before it.
 */
#include "scene3d/scene3d_clipbox.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_clipping_box.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph3D {

namespace {

using PlotDom::getToken;

}  // namespace

// ---- MClipPlane ------------------------------------------------------------------

MClipPlane::MClipPlane()
    : face(new VRS::PolygonSet(8)),
      clipPlane(new VRS::ClipPlane(1, 1, 1, 1)),
      corners(new VRS::Array<VRS::Vector>(std::vector<VRS::Vector>(4))),
      colorAttribute(new VRS::ColorAttribute(normalColor))
{
    face->setVertices(corners.get());
    buildSG();
}

MClipPlane::~MClipPlane()
{
    VRS::SceneThing::clear();
}

void MClipPlane::setPlane(const VRS::Vector& p0, const VRS::Vector& p1, const VRS::Vector& p2,
                          double, double own)
{
    // The corner order decides which way the normal points; updateClippingPlanes passes the
    // corners so that it points into the box.
    normal = (p2 - p1).cross(p0 - p1);
    normal.normalize();
    // A NaN component counts as negative.
    const bool positive = normal.x >= 0 && normal.y >= 0 && normal.z >= 0;
    // Chosen so that normal times point plus distance is zero on the face and positive inside. A
    // face at x = -2 with normal (1, 0, 0) gets distance 2, and one at x = 3 with normal (-1, 0,
    // 0) gets 3.
    distance = positive ? -own : own;
    setPlane(p0, p1, p2, distance);
}

// Works from the stored normal and distance, so the overload with five arguments has to set those
// first.
void MClipPlane::setPlane(const VRS::Vector& p0, const VRS::Vector& p1, const VRS::Vector& p2,
                          double)
{
    clipPlane->setPlane(normal, distance);
    corners->set(0, p0);
    corners->set(1, p1);
    corners->set(2, p2);
    // Completes the parallelogram: p1 to p2 is one edge, and the same step from p0 gives the
    // corner opposite p1.
    corners->set(3, p0 + (p2 - p1));
    face->setVertices(corners.get());
}

void MClipPlane::setColors(const VRS::Color& normalC, const VRS::Color& highlightC)
{
    normalColor = normalC;
    highlightColor = highlightC;
    // Applies the new pair at once in the current state, so a face that is pressed at this moment
    // stays highlighted.
    highlight(highlighted);
}

void MClipPlane::highlight(bool on)
{
    highlighted = on;
    colorAttribute->setColor(on ? highlightColor : normalColor);
}

bool MClipPlane::dragStart(int, int, VRS::ButtonEvent*)
{
    highlight(true);
    return true;
}

bool MClipPlane::dragEnd(int, int, VRS::ButtonEvent*)
{
    highlight(false);
    return true;
}

// The colour goes before the face it tints. The clip plane is left out here because
// MClippingBox::buildSG adds it beside the faces, in its own thing.
void MClipPlane::buildSG()
{
    VRS::SceneThing::clear();
    append(colorAttribute.get());
    append(face.get());
}

// ---- MClippingBox ----------------------------------------------------------------

MClippingBox::MClippingBox(PlotDom::Obj3d* object)
    : MObj3d(nullptr, nullptr),
      colorBuffer(new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending)),
      material(new MShapeMaterialGL(VRS::Color(0.5)))
{
    faces = new VRS::SceneThing;
    // The faces show their own colours, whatever lights the content.
    faces->append({new VRS::LightModelGL(0), colorBuffer.get(), material.get()});
    for (int i = 0; i < 6; ++i) {
        planes.emplace_back(new MClipPlane);
        faces->append(planes.back().get());
    }
    if (object)
        parseElement(object);
}

MClippingBox::~MClippingBox()
{
    faces->clear();
    planes.clear();
}

void MClippingBox::parseElement(PlotDom::Obj3d* object)
{
    if (object) {
        bindAtCanvasTime(object);
    } else {
        init();
        // Has to run while element is still set, since updateSelection checks its argument against
        // the bound element.
        if (element)
            updateSelection(element.get(), false);
        element = nullptr;
        isSetUp = false;
        // An empty clip box leaves the choice to the viewing box in the update below.
        clipBox = VRS::Bounds();
    }
    updateAttribute(getToken(PlotDom::id_All));
}

bool MClippingBox::updateAttribute(Mut::Token a)
{
    if (isToken(a, PlotDom::id_All)) {
        setColors();
        // Comes before buildSG, which returns without adding anything unless this call has set
        // active.
        updateClippingPlanes();
        buildSG();
        return true;
    }
    if (isToken(a, PlotDom::id_Visible)) {
        updateClippingPlanes();
        return true;
    }
    return false;
}

void MClippingBox::setColors()
{
    material->forcedTransparent = true;
    // One factor per face, in pairs for the x, y and z axes, so that faces meeting at an edge
    // differ in brightness.
    static const double factor[6] = {1, 1, 0.85, 0.85, 0.75, 0.75};
    const VRS::Color green(0, 1, 0, 0.4), red(1, 0, 0, 0.4);
    for (int i = 0; i < 6; ++i) {
        if (factor[i] == 1)
            planes[std::size_t(i)]->setColors(green, red);
        else
            planes[std::size_t(i)]->setColors(green * factor[i], red * factor[i]);
    }
}

// The clip box counts only with a bound, visible object. With clip box 0 to 10 and viewing box 5
// to 20 on an axis, the planes stand at about 5 and 10; if only one of the boxes is usable, it is
// taken alone.
void MClippingBox::updateClippingPlanes()
{
    active = false;
    const bool counts =
        element && PlotDom::ObjectStyleGetter(element.get()).getVisible() && isVisible;
    VRS::Bounds box;
    if (counts && !clipBox.isEmpty() && !viewBox.isEmpty()) {
        box = clipBox.intersection(viewBox);
        // Boxes apart from each other: the clip box alone, so nothing shows.
        if (box.isEmpty())
            box = clipBox;
    } else if (counts && !clipBox.isEmpty()) {
        box = clipBox;
    } else if (!viewBox.isEmpty()) {
        box = viewBox;
    } else {
        // With no box at all the planes keep their last values and active stays false.
        return;
    }
    // A margin of a thousandth of the size on each side keeps content lying exactly on the
    // boundary from being cut: 0 to 10 becomes -0.01 to 10.01.
    const VRS::Vector lo = box.getLLF(), hi = box.getURB(), d = (hi - lo) * 0.001;
    const double X0 = lo.x - d.x, X1 = hi.x + d.x, Y0 = lo.y - d.y, Y1 = hi.y + d.y,
                 Z0 = lo.z - d.z, Z1 = hi.z + d.z;
    using V = VRS::Vector;
    // For this face p2 - p1 runs along +y and p0 - p1 along +z, so their cross product is +x, into
    // the box. Swapping corners in any of the six calls would flip its normal and the half that is
    // kept.
    planes[0]->setPlane(V(X0, Y0, Z1), V(X0, Y0, Z0), V(X0, Y1, Z0), X1, X0);
    planes[1]->setPlane(V(X1, Y0, Z0), V(X1, Y0, Z1), V(X1, Y1, Z1), X0, X1);
    planes[2]->setPlane(V(X0, Y1, Z0), V(X1, Y1, Z0), V(X1, Y1, Z1), Y0, Y1);
    planes[3]->setPlane(V(X0, Y0, Z1), V(X1, Y0, Z1), V(X1, Y0, Z0), Y1, Y0);
    planes[4]->setPlane(V(X1, Y0, Z1), V(X0, Y0, Z1), V(X0, Y1, Z1), Z0, Z1);
    planes[5]->setPlane(V(X0, Y0, Z0), V(X1, Y0, Z0), V(X1, Y1, Z0), Z1, Z0);
    active = true;
}

// Image numbers start at 1 and 0 stands for no image, which empties the clip box. A number out of
// range, or an image whose first child is not a ClippingBox, returns false and leaves the previous
// box in place.
bool MClippingBox::setCurrentImage(long n)
{
    if (!element || n < 0 || n > imageCount)
        return false;
    if (n == 0) {
        clipBox = VRS::Bounds();
    } else {
        PlotDom::ImgBase* img = getImage(n - 1);
        auto* b = img ? dynamic_cast<PlotDom::ClippingBox*>(img->firstChild()) : nullptr;
        if (!b)
            return false;
        // An inverted or NaN box stays empty, so the viewing box takes over.
        const bool valid = b->xMin <= b->xMax && b->yMin <= b->yMax && b->zMin <= b->zMax;
        clipBox = valid ? VRS::Bounds(VRS::Vector(b->xMin, b->yMin, b->zMin),
                                      VRS::Vector(b->xMax, b->yMax, b->zMax))
                        : VRS::Bounds();
    }
    updateClippingPlanes();
    return true;
}

bool MClippingBox::animate(const double& time)
{
    if (!element)
        return false;
    // The result reports only what the base class changed; the plane update after it does not
    // count.
    const bool changed = MObj3d::animate(time);
    // Visibility around the time range may change without a frame change.
    updateClippingPlanes();
    return changed;
}

bool MClippingBox::updateSelection(PlotDom::PlotElement* e, bool selected)
{
    if (!e || !isElement(e))
        return false;
    // The filter is 5 when selected and 1 otherwise. The faces carry mask 4, so they show only in
    // the first case, while the clip planes are given no such mask.
    sceneThing->setFilter(selected ? 1 | SHAPE_MASK : 1);
    return true;
}

MIDragable* MClippingBox::findSelectedObject(const VRS::Shape* shape)
{
    for (auto& p : planes)
        if (p->contains(shape))
            return p.get();
    return nullptr;
}

void MClippingBox::buildSG()
{
    if (!active)
        return;
    // The thing is not cleared first, so this check keeps repeated builds from adding a node
    // twice.
    auto add = [&](VRS::SceneNode* n) {
        if (!sceneThing->contains(n))
            sceneThing->append(n);
    };
    // The faces' colour buffer and material stay inside their own thing,
    // so the content after them keeps its own shading and opacity.
    add(faces.get());
    sceneThing->setMask(faces.get(), SHAPE_MASK);
    for (auto& p : planes)
        add(p->getClipPlane());
}

}  // namespace Graph3D
