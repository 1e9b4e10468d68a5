// The scene node of one frame (Img3d) of a 3D object: it makes the
// primitive nodes of the frame's graphics through the primitive factory.
#pragma once

#include "scene3d/scene3d_node.h"

#include <vector>

namespace PlotDom {
class Img3d;
class PrimitiveBase;
}  // namespace PlotDom

namespace Graph3D {

class MImg3d;
class MObject3d;
class MPrimitive;

// One row of the primitive factory: the element tag, whether the node
// compiles its shapes into display lists, and the constructor.
struct MPrimitiveType {
    using Create = MPrimitive* (*)(MImg3d* frame, PlotDom::PrimitiveBase* element, bool useCache);
    int tagId;  // PlotDom::id_<tag>
    bool useCache;
    Create create;  // null: the tag has no node class yet
};

// The constructor of a factory row: Node(frame, element, useCache).
template <class Node, class Element>
MPrimitive* makePrimitive(MImg3d* frame, PlotDom::PrimitiveBase* element, bool useCache)
{
    auto* e = dynamic_cast<Element*>(element);
    return e ? new Node(frame, e, useCache) : nullptr;
}

class MImg3d : public MINode {
public:
    MImg3d(MSceneCanvas* canvas, MObject3d* object3d, PlotDom::Img3d* element);
    ~MImg3d() override;

    void parseElement(PlotDom::Img3d* element);
    // The node of a primitive element; null for tags without a node class.
    MPrimitive* factory(PlotDom::PrimitiveBase* primitive);
    // The factory's rows, in the order tags are compared.
    static std::vector<MPrimitiveType>& primitiveTypes();

    bool isElement(const PlotDom::PlotElement* e) override;
    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement* e, Mut::Token attribute) override;
    // A primitive inserted into an existing frame shows after a rebuild.
    bool addElement(PlotDom::PlotElement*, PlotDom::PlotElement*, Mut::Token) override
    {
        return false;
    }
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    bool animate(const double&) override { return false; }
    bool updateSelection(PlotDom::PlotElement*, bool) override { return true; }
    // The owning object when one of the primitives holds the shape.
    MIDragable* findSelectedObject(const VRS::Shape* shape) override;
    // The sum of the primitives' boxes; the empty box without any.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    // The title position set on the element; with a coordinate unset, the
    // maximum corner of the frame's bounds when it has primitives.
    VRS::Vector getTitlePos() const;
    const VRS::Bounds& getBounds() const { return bounds; }
    PlotDom::Img3d* getElement() const { return element.get(); }
    MObject3d* getObject3d() const { return object3d; }

private:
    Mut::Ref<PlotDom::Img3d> element;
    MObject3d* object3d;
    VRS::Bounds bounds;
};

}  // namespace Graph3D
