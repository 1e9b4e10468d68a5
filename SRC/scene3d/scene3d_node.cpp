/*
 * Provides the tree of scene nodes and, for objects with frames, the choice of the frame to show
 * at a given time. Updates, selection and picking pass down through the child nodes until one of
 * them reports that it handled the request. For a framed object, setup counts the frames and reads
 * the time range, then animate maps a time to a frame number and calls setCurrentImage when that
 * number changes. Frame numbers given to setCurrentImage start at 1, with 0 for hidden, whereas
 * getImage and getTime count from 0.
 */
#include "scene3d_node.h"

#include "dom/mdom_document.h"
#include "dom/mdom_range.h"
#include "plot/plot_canvas.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_tokens.h"

#include <cmath>
#include <unordered_map>
#include <limits>

namespace Graph3D {

// Several scene canvases may show one document: an element keeps its
// marker id until the last node that carries it lets go.
namespace {

std::unordered_map<const MDom::Element*, int>& markerUsers()
{
    static std::unordered_map<const MDom::Element*, int> users;
    return users;
}

}  // namespace

uint32_t retainMarker(const MDom::Element* e)
{
    if (!e)
        return VRS::MarkerRegistry::None;
    // A first use creates the entry with 0 before the increment. Two nodes carrying e bring it to
    // 2, so e is unmarked only at the second release.
    ++markerUsers()[e];
    return VRS::MarkerRegistry::mark(e);
}

void releaseMarker(const MDom::Element* e)
{
    auto it = markerUsers().find(e);
    // Also covers null, which retainMarker never enters in the map.
    if (it == markerUsers().end())
        return;
    if (--it->second == 0) {
        markerUsers().erase(it);
        VRS::MarkerRegistry::unmark(e);
    }
}

MINode::MINode(MSceneCanvas* c, VRS::SceneThing* thing)
    : canvas(c),
      sceneThing(thing ? thing : new VRS::SceneThing)
{}

MINode::~MINode()
{
    // Emptied explicitly, because another holder may keep the scene thing alive after this node
    // lets go of it.
    if (sceneThing)
        sceneThing->clear();
    sceneThing.reset();
    childNodes.clear();
}

void MINode::for_each_child(const Mut::Token& attribute)
{
    // Walks a copy of the list: an update may add or remove children, which would invalidate
    // iterators into childNodes, and the copied references keep each node alive during its call.
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        n->updateAttribute(attribute);
}

bool MINode::childUpdatesElement(PlotDom::PlotElement* e, Mut::Token attribute)
{
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (n->updateElement(e, attribute))
            return true;
    return false;
}

bool MINode::childUpdatesSelection(PlotDom::PlotElement* e, bool selected)
{
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (n->updateSelection(e, selected))
            return true;
    return false;
}

MIDragable* MINode::childSelectedObject(const VRS::Shape* shape)
{
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (MIDragable* d = n->findSelectedObject(shape))
            return d;
    return nullptr;
}

VRS::Bounds MINode::childBounds(VRS::Engine* engine)
{
    VRS::Bounds b;
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        b += n->boundingBox(engine);
    return b;
}

void MINode::appendChildThings(VRS::SceneThing* thing)
{
    for (auto& n : childNodes)
        thing->append(n->getSceneThing());
}

bool MINode::removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child)
{
    // Only the node bound to parent removes the child; other nodes pass the request down until a
    // descendant succeeds.
    if (!isElement(parent)) {
        for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
            if (n->removeElement(parent, child))
                return true;
        return false;
    }
    for (auto it = childNodes.begin(); it != childNodes.end(); ++it) {
        if ((*it)->isElement(child)) {
            childNodes.erase(it);
            // The scene is rebuilt after the erase so that it no longer includes the removed node.
            // Returning at once matters too, as the erase has invalidated the loop's iterator.
            buildSG();
            return true;
        }
    }
    return false;
}

bool MINode::selectModelNode(PlotDom::PlotElement* e)
{
    // An element removed while a drag runs has left its document's tree.
    if (!e || !e->ownerDocument() || !e->isDocumentChild())
        return false;
    MDom::Document* doc = e->ownerDocument();
    MDom::Range* range = doc->firstSelectedRange();
    if (range) {
        MDom::Node* start = range->startContainer();
        // The selection already starts at e, so it is left alone; true is returned only when
        // selectNode has been called.
        if (start && start->findChild(range->startOffset()) == e)
            return false;
    } else {
        range = doc->createRange(true);
        if (!range)
            return false;
    }
    range->selectNode(e);
    return true;
}

// ---- MObj3d ----------------------------------------------------------------------

MObj3d::MObj3d(MSceneCanvas* c, PlotDom::Obj3d* e) : MINode(c, nullptr), element(e)
{
    init();
}

MObj3d::~MObj3d()
{
    element = nullptr;
}

void MObj3d::init()
{
    timeBegin = 0.0;
    timeEnd = std::numeric_limits<double>::quiet_NaN();
    shownTime = std::numeric_limits<double>::quiet_NaN();
    // No frame number is negative, so the first animate always differs from this and calls
    // setCurrentImage.
    currentImage = -1;
    isStatic = false;
    isVisible = true;
    isSetUp = false;
}

void MObj3d::setup()
{
    imageCount = 0;
    if (element) {
        for (MDom::Node* n = element->firstChild(); n; n = n->nextSibling())
            if (n->nodeName() == PlotDom::tok_Img3d)
                ++imageCount;
        PlotDom::ObjectStyleGetter style(element.get());
        timeBegin = style.getTimeBegin();
        timeEnd = style.getTimeEnd();
    }
    // With either bound unknown there is no time range to follow, and animate shows frame 1 at any
    // time.
    if (std::isnan(timeBegin) || std::isnan(timeEnd))
        isStatic = true;
    isSetUp = true;
}

void MObj3d::bindAtCanvasTime(PlotDom::Obj3d* object)
{
    element = object;
    isSetUp = false;
    setup();
    MDom::Document* doc = object ? object->ownerDocument() : nullptr;
    auto* c = dynamic_cast<PlotDom::Canvas*>(doc ? doc->documentElement() : nullptr);
    currentImage = -1;
    // The qualified call bypasses overrides of animate in derived classes. If no canvas is found
    // the time is NaN; every comparison with it fails, so an object that is not static shows its
    // last frame.
    MObj3d::animate(c ? c->getCurrentTime() : std::numeric_limits<double>::quiet_NaN());
}

bool MObj3d::isElement(const PlotDom::PlotElement* e)
{
    return e && e == element.get();
}

PlotDom::ImgBase* MObj3d::getImage(long n) const
{
    if (!element || n < 0)
        return nullptr;
    for (MDom::Node* c = element->firstChild(); c; c = c->nextSibling()) {
        if (c->nodeName() != PlotDom::tok_Img3d)
            continue;
        // Counts down over Img3d children only: for n = 1 the first one lowers n to 0 and the
        // second is returned.
        if (n-- == 0)
            return dynamic_cast<PlotDom::ImgBase*>(c);
    }
    return nullptr;
}

bool MObj3d::getTime(long n, double& t) const
{
    return frameTime(*this, n, t);
}

bool MObj3d::animate(const double& t)
{
    shownTime = t;
    isVisible = true;
    long n;
    if (isStatic) {
        n = 1;
    } else if (timeBegin > t) {
        n = 1;
        if (!(element && PlotDom::ObjectStyleGetter(element.get()).getVisibleBeforeBegin())) {
            isVisible = false;
            n = 0;
        }
    } else if (t > timeEnd) {
        if (element && PlotDom::ObjectStyleGetter(element.get()).getVisibleAfterEnd()) {
            n = imageCount;
        } else {
            isVisible = false;
            n = 0;
        }
    } else {
        n = imageCount;
        for (long i = 0; i < imageCount; ++i) {
            double ti;
            // A frame without a known time (NaN) never stops the walk.
            if (getTime(i, ti) && ti > t) {
                // Frame i counted from 0 is the first to start after t, so i is also the number,
                // counted from 1, of the frame before it. With start times 0, 1 and 2 and t = 1.5,
                // the loop stops at i = 2 and shows the second frame.
                n = i;
                break;
            }
        }
        // Reached when even the first frame starts after t, or when there are no frames; 0 is
        // reserved for hidden objects.
        if (n < 1)
            n = 1;
    }
    if (n == currentImage)
        return false;
    currentImage = n;
    setCurrentImage(n);
    return true;
}

}  // namespace Graph3D
