// The scene node of a 3D coordinate system: its viewing box and the scaling
// that maps document coordinates into the scene.
#pragma once

#include "scene3d/scene3d_coords.h"
#include "scene3d/scene3d_node.h"

namespace PlotDom {
class CoordinateSystem3d;
}

namespace Graph3D {

class MScene;
class MCamera;
class MClippingBox;
class MLightNode;
class MAxesNode;

class MCoordinateSystem3d : public MINode {
public:
    MCoordinateSystem3d(MScene* scene, PlotDom::CoordinateSystem3d* element);
    ~MCoordinateSystem3d() override;

    bool parseElement(PlotDom::CoordinateSystem3d* element);

    bool isElement(const PlotDom::PlotElement* e) override;
    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement* e, Mut::Token attribute) override;
    bool addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                    Mut::Token tag) override;
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    bool animate(const double& t) override;
    bool updateSelection(PlotDom::PlotElement* e, bool selected) override;
    // The first child node's answer; null when none owns the shape.
    MIDragable* findSelectedObject(const VRS::Shape* shape) override;
    // Union of the child nodes' boxes, in document coordinates.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    // Takes the explicit box when all six viewing-box children are there,
    // else the content's box, and scales it into the scene; fitView asks
    // the view to fit again.
    void updateViewingBox(bool fitView);
    // The viewing box as last adjusted (document coordinates).
    VRS::Bounds getBoundingBox(VRS::Engine* engine) const;
    // Pixels the axes labels need beyond area; all zero without axes.
    MAxesMargins getAxesMargins(VRS::Engine* engine, const VRS::Area& area) const;

    // Appends a Camera object built from the current view.
    bool addCamera();
    // Drops the node of a camera object; false when none mirrors it.
    bool removeCamera(const PlotDom::Obj3d* object);
    MCamera* getFirstCamera() const;
    MLightNode* getLightNode() const { return lightNode.get(); }
    MClippingBox* getClippingBox() const { return clippingBox.get(); }
    const std::vector<Mut::Ref<MCamera>>& getCameras() const { return cameras; }

    const VRS::Matrix& getScalingMatrix() const { return scalingTf->getMatrix(); }
    const VRS::Matrix& getInverseScalingMatrix() const { return inverseScaling; }
    const VRS::Bounds& getViewingBox() const { return viewingBox; }
    PlotDom::CoordinateSystem3d* getElement() const { return element.get(); }
    MScene* getScene() const { return scene; }
    MAxesNode* getAxesNode() const { return axesNode.get(); }

private:
    // Passes the scene's Lighting to the lights.
    void updateLighting();

    VRS::SO<VRS::Tf> scalingTf;
    VRS::Matrix inverseScaling;
    Mut::Ref<MClippingBox> clippingBox;
    VRS::SO<MLightNode> lightNode;
    Mut::Ref<PlotDom::CoordinateSystem3d> element;
    MScene* scene;
    VRS::Bounds viewingBox;
    std::vector<Mut::Ref<MCamera>> cameras;
    Mut::Ref<MAxesNode> axesNode;

    // Axis titles, the axes origin and tick settings held as children.
    bool axesChild(PlotDom::PlotElement* child, bool added);
};

}  // namespace Graph3D
