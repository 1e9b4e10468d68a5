// The base of every scene node that mirrors a plot element in the 3D
// renderer, the drag interface of pickable nodes, and the base of nodes of
// document objects whose frames change over animation time.
#pragma once

#include "vrs/vrs_canvas.h"
#include "vrs/vrs_scene.h"

#include "mut/mut_ref.h"
#include "mut/mut_token.h"

#include <vector>

namespace PlotDom {
class PlotElement;
class Obj3d;
class ImgBase;
}  // namespace PlotDom

namespace MDom {
class Element;
}

namespace Graph3D {

// A reference to an attribute that Make makes, with its first values, when
// it is first used: nodes use some of their attributes only, and a scene
// may hold 100 000 nodes.
template <class T, T* (*Make)()>
class MLazy {
public:
    T* get() const
    {
        if (!mP)
            mP = Make();
        return mP.get();
    }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
    MLazy& operator=(T* p)
    {
        mP = p;
        return *this;
    }
    void reset() { mP = nullptr; }

private:
    mutable VRS::SO<T> mP;
};

class MCoordinateSystem3d;
class MSceneCanvas;

// The marker id of an element in the feedback stream, which the vector
// export takes back to the element.  Several nodes (of several canvases)
// may carry one element: it keeps its id until the last lets go.
uint32_t retainMarker(const MDom::Element* e);
void releaseMarker(const MDom::Element* e);

// A node the user can drag: a press starts, motion continues, a release ends.
class MIDragable {
public:
    virtual ~MIDragable() = default;
    virtual bool dragStart(int x, int y, VRS::ButtonEvent* event) = 0;
    virtual bool dragMotion(int x, int y, VRS::MotionEvent* event) = 0;
    virtual bool dragEnd(int x, int y, VRS::ButtonEvent* event) = 0;
};

class MINode : public Mut::RefCounted<Mut::IResource> {
public:
    // thing null: a new scene thing without parent.
    MINode(MSceneCanvas* canvas, VRS::SceneThing* thing);
    ~MINode() override;
    MINode(const MINode&) = delete;
    MINode& operator=(const MINode&) = delete;

    virtual bool isElement(const PlotDom::PlotElement* e) = 0;
    // An attribute of the own element, or a pseudo attribute, changed.
    virtual bool updateAttribute(Mut::Token attribute) = 0;
    virtual bool updateElement(PlotDom::PlotElement* e, Mut::Token attribute) = 0;
    // Offers the new child to the child nodes in order; true when one took it.
    virtual bool addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                            Mut::Token tag) = 0;
    // Erases the child's node when this node mirrors parent, else asks the
    // child nodes; true when mirrored.
    virtual bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) = 0;
    virtual bool animate(const double& t) = 0;
    virtual bool updateSelection(PlotDom::PlotElement* e, bool selected) = 0;
    virtual MIDragable* findSelectedObject(const VRS::Shape*) { return nullptr; }
    virtual VRS::Bounds boundingBox(VRS::Engine* engine) = 0;
    virtual void buildSG() = 0;

    // Selects e in its document; false for no element, one that left its
    // document, or the element the selection already starts at.
    bool selectModelNode(PlotDom::PlotElement* e);

    MSceneCanvas* getCanvas() const { return canvas; }
    VRS::SceneThing* getSceneThing() const { return sceneThing.get(); }
    const std::vector<Mut::Ref<MINode>>& getChildNodes() const { return childNodes; }

    // Passes the attribute to every child node.
    void for_each_child(const Mut::Token& attribute);

protected:
    // What the child nodes answer, asked in order over a copy of the list (a
    // child may change it): the first that updates e, the first that takes
    // the selection, the first that owns the shape, and the union of their
    // boxes.
    bool childUpdatesElement(PlotDom::PlotElement* e, Mut::Token attribute);
    bool childUpdatesSelection(PlotDom::PlotElement* e, bool selected);
    MIDragable* childSelectedObject(const VRS::Shape* shape);
    VRS::Bounds childBounds(VRS::Engine* engine);
    // Appends the child nodes' scene things to thing.
    void appendChildThings(VRS::SceneThing* thing);

    MSceneCanvas* canvas;
    std::vector<Mut::Ref<MINode>> childNodes;
    VRS::SO<VRS::SceneThing> sceneThing;
};

// Base bodies of the abstract operations, for subclasses to call.
inline bool MINode::addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                               Mut::Token tag)
{
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (n->addElement(parent, child, tag))
            return true;
    return false;
}

// The node of an element that holds content (a group or a transformation)
// standing in a coordinate system: one child node per drawn child.
template <class E>
class MContentNode : public MINode {
public:
    bool isElement(const PlotDom::PlotElement* e) override;
    // The own element's attribute, else what the child nodes answer.
    bool updateElement(PlotDom::PlotElement* e, Mut::Token attribute) override;
    // Additions inside show after the next full rebuild.
    bool addElement(PlotDom::PlotElement*, PlotDom::PlotElement*, Mut::Token) override
    {
        return false;
    }
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override
    {
        return MINode::removeElement(parent, child);
    }
    MIDragable* findSelectedObject(const VRS::Shape* shape) override
    {
        return childSelectedObject(shape);
    }

    E* getElement() const { return element.get(); }

protected:
    MContentNode(MSceneCanvas* canvas, MCoordinateSystem3d* coordinateSystem, E* e);
    ~MContentNode() override;
    // Binds e and makes the child nodes of its children afresh.
    void readContent(E* e);

    Mut::Ref<E> element;
    MCoordinateSystem3d* coordinateSystem;
};

// The time of frame n of an animated node (its getImage(n)); false
// without that frame.
template <class Node>
bool frameTime(const Node& node, long n, double& t)
{
    auto* frame = node.getImage(n);
    if (!frame)
        return false;
    t = frame->getTime();
    return true;
}

// A node of a document object (Obj3d) shown over animation time through
// its Img3d frames.
class MObj3d : public MINode {
public:
    MObj3d(MSceneCanvas* canvas, PlotDom::Obj3d* e);
    ~MObj3d() override;

    // Counts the frames and reads the time range of the object's style.
    virtual void setup();
    // Shows the first n frames (frame n - 1 current); 0 shows none.
    virtual bool setCurrentImage(long n) = 0;

    bool isElement(const PlotDom::PlotElement* e) override;
    bool animate(const double& t) override;
    MIDragable* findSelectedObject(const VRS::Shape*) override { return nullptr; }

    // The n-th Img3d child (from 0), null past the last.
    PlotDom::ImgBase* getImage(long n) const;
    // False without frame n; t is NaN for a frame without a known time.
    bool getTime(long n, double& t) const;

    double getTimeBegin() const { return timeBegin; }
    double getTimeEnd() const { return timeEnd; }
    double getShownTime() const { return shownTime; }
    long getCurrentImage() const { return currentImage; }
    bool getIsStatic() const { return isStatic; }
    bool getIsVisible() const { return isVisible; }
    long getImageCount() const { return imageCount; }
    bool getIsSetUp() const { return isSetUp; }
    PlotDom::Obj3d* getElement() const { return element.get(); }

protected:
    void init();
    // Binds object, reads its frames and shows the one of its canvas's
    // current time (the construction values otherwise show until the
    // first animation step).
    void bindAtCanvasTime(PlotDom::Obj3d* object);

    double timeBegin;
    double timeEnd;
    double shownTime;
    long currentImage;
    bool isStatic;
    bool isVisible;
    long imageCount = 0;
    bool isSetUp;
    Mut::Ref<PlotDom::Obj3d> element;
};

// The node of a document object that adds nothing to the scene graph (a
// camera or a light): no content, no box, and a selection reads as taken.
class MUndrawnObj3d : public MObj3d {
public:
    using MObj3d::MObj3d;

    bool updateElement(PlotDom::PlotElement*, Mut::Token) override { return false; }
    bool addElement(PlotDom::PlotElement*, PlotDom::PlotElement*, Mut::Token) override
    {
        return false;
    }
    bool removeElement(PlotDom::PlotElement*, PlotDom::PlotElement*) override { return false; }
    bool updateSelection(PlotDom::PlotElement*, bool) override { return true; }
    // Empty: such objects never widen the scene or count when a view is fitted.
    VRS::Bounds boundingBox(VRS::Engine*) override { return VRS::Bounds(); }
    void buildSG() override {}
};

// A scene thing that runs its node's drawing hooks around each drawing of
// its content; the node clears the back pointer when it goes.
template <class Node>
class MHookThing : public VRS::SceneThing {
public:
    MHookThing(Node* owner, const char* name) : node(owner), name(name) {}
    ~MHookThing() override { node = nullptr; }
    const char* className() const override { return name; }
    void preEvaluate(VRS::Engine* engine) override
    {
        if (node)
            node->preEvaluate(engine);
    }
    void postEvaluate(VRS::Engine* engine) override
    {
        if (node)
            node->postEvaluate(engine);
    }
    // Clears the back pointer of thing when it is one of these.
    static void detach(VRS::SceneThing* thing)
    {
        if (auto* hooks = dynamic_cast<MHookThing*>(thing))
            hooks->node = nullptr;
    }

    Node* node;

private:
    const char* name;
};

}  // namespace Graph3D
