// The box a 3D coordinate system's content is clipped to: its viewing box,
// narrowed to the box of a ClippingBox object when there is one.  Six
// clip planes hold it; their translucent faces show while the object is
// selected, and a pressed face lights up.
#pragma once

#include "scene3d/scene3d_material.h"
#include "scene3d/scene3d_node.h"

#include "vrs/vrs_gl.h"

#include <vector>

namespace PlotDom {
class Obj3d;
}

namespace Graph3D {

class MClipPlane : public VRS::SceneThing, public MIDragable {
public:
    MClipPlane();
    ~MClipPlane() override;
    const char* className() const override { return "MClipPlane"; }

    // The plane through three corners of a face: own is the face's
    // coordinate on its axis, opposite that of the opposite face.
    void setPlane(const VRS::Vector& p0, const VRS::Vector& p1, const VRS::Vector& p2,
                  double opposite, double own);
    void setPlane(const VRS::Vector& p0, const VRS::Vector& p1, const VRS::Vector& p2, double);
    void setColors(const VRS::Color& normal, const VRS::Color& highlight);
    void highlight(bool on);

    // A press highlights the face until release; nothing moves.
    bool dragStart(int x, int y, VRS::ButtonEvent* event) override;
    bool dragMotion(int, int, VRS::MotionEvent*) override { return true; }
    bool dragEnd(int x, int y, VRS::ButtonEvent* event) override;
    void buildSG();

    bool getHighlighted() const { return highlighted; }
    VRS::ClipPlane* getClipPlane() const { return clipPlane.get(); }
    VRS::PolygonSet* getFace() const { return face.get(); }
    VRS::Array<VRS::Vector>* getCorners() const { return corners.get(); }
    VRS::ColorAttribute* getColorAttribute() const { return colorAttribute.get(); }
    const VRS::Vector& getNormal() const { return normal; }
    double getDistance() const { return distance; }

private:
    bool highlighted = false;
    VRS::SO<VRS::PolygonSet> face;
    VRS::SO<VRS::ClipPlane> clipPlane;
    VRS::SO<VRS::Array<VRS::Vector>> corners;
    VRS::SO<VRS::ColorAttribute> colorAttribute;
    VRS::Color normalColor{0, 1, 0, 0.4};
    VRS::Color highlightColor{1, 0, 0, 0.4};
    VRS::Vector normal;
    double distance = 0;
};

class MClippingBox : public MObj3d {
public:
    static constexpr uint32_t CLIPPING_MASK = 2;
    static constexpr uint32_t SHAPE_MASK = 4;

    explicit MClippingBox(PlotDom::Obj3d* object);
    ~MClippingBox() override;

    // Binds the node to a ClippingBox object, or unbinds it (null).
    void parseElement(PlotDom::Obj3d* object);
    void setColors();
    // Chooses the box and sets the six planes.
    void updateClippingPlanes();
    void setViewBox(const VRS::Bounds& box) { viewBox = box; }

    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement*, Mut::Token) override { return false; }
    bool addElement(PlotDom::PlotElement*, PlotDom::PlotElement*, Mut::Token) override
    {
        return false;
    }
    bool removeElement(PlotDom::PlotElement*, PlotDom::PlotElement*) override { return false; }
    bool animate(const double& time) override;
    bool updateSelection(PlotDom::PlotElement* element, bool selected) override;
    MIDragable* findSelectedObject(const VRS::Shape* shape) override;
    VRS::Bounds boundingBox(VRS::Engine*) override { return VRS::Bounds(); }
    void buildSG() override;
    bool setCurrentImage(long n) override;

    MClipPlane* getPlane(int i) const { return planes[std::size_t(i)].get(); }
    const VRS::Bounds& getClipBox() const { return clipBox; }
    const VRS::Bounds& getViewBox() const { return viewBox; }
    bool getActive() const { return active; }
    MShapeMaterialGL* getMaterial() const { return material.get(); }
    VRS::SceneThing* getFaces() const { return faces.get(); }

private:
    VRS::Bounds clipBox;
    VRS::Bounds viewBox;
    std::vector<VRS::SO<MClipPlane>> planes;
    VRS::SO<VRS::SceneThing> faces;
    VRS::SO<VRS::ColorBufferGL> colorBuffer;
    VRS::SO<MShapeMaterialGL> material;
    bool active = false;
};

}  // namespace Graph3D
