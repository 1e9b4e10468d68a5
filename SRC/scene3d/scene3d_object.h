// Scene nodes of the content of a 3D coordinate system: groups, which can
// hide what they hold, and objects, which show one frame at a time with
// their title and a highlight box while selected.
#pragma once

#include "scene3d/scene3d_material.h"
#include "scene3d/scene3d_node.h"

#include "vrs/vrs_gl.h"
#include "vrs/vrs_text.h"

#include <vector>

namespace MDom {
class Node;
}

namespace PlotDom {
class Group3d;
class Obj3d;
}  // namespace PlotDom

namespace Graph3D {

class MCoordinateSystem3d;
class MImg3d;

class MGroup3d : public MContentNode<PlotDom::Group3d> {
public:
    MGroup3d(MSceneCanvas* canvas, MCoordinateSystem3d* coordinateSystem,
             PlotDom::Group3d* element);
    ~MGroup3d() override;

    bool parseElement(PlotDom::Group3d* element);

    bool updateAttribute(Mut::Token attribute) override;
    bool animate(const double& t) override;
    bool updateSelection(PlotDom::PlotElement* e, bool selected) override;
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;
};

class MObject3d : public MObj3d, public MIDragable {
public:
    // The mask of the highlight box in the object's scene thing.
    static constexpr uint32_t HIGHLIGHT_MASK = 2;

    MObject3d(MSceneCanvas* canvas, MCoordinateSystem3d* coordinateSystem, PlotDom::Obj3d* element);
    ~MObject3d() override;

    // Reads the frames and the title afresh; what setup() answers.
    virtual bool parseElement(PlotDom::Obj3d* element);
    // Appends a frame; the first one becomes the current frame.
    void addImage(MImg3d* frame);
    // Shows frame n (from 1), none for 0; beyond the last, nothing changes.
    bool setCurrentImage(long n) override;

    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement* e, Mut::Token attribute) override;
    bool addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                    Mut::Token tag) override;
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    bool updateSelection(PlotDom::PlotElement* e, bool selected) override;
    MIDragable* findSelectedObject(const VRS::Shape* shape) override;
    // The union of all frames' boxes, not only the current one's.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    // A drag selects the object in its document and moves nothing.
    bool dragStart(int x, int y, VRS::ButtonEvent* event) override;
    bool dragMotion(int, int, VRS::MotionEvent*) override { return false; }
    bool dragEnd(int, int, VRS::ButtonEvent*) override { return false; }

    void highLight(bool on);
    // The highlight box after its material and line style, masked.
    void appendHighlight();
    void updateHighlightBox();
    // Moves the title to the current frame's title position.
    void updateTitlePosition();
    void setTitleText(const char* text);
    void setTitleAlignment();
    void updateTitleFont();
    bool createFont2d();

    // The tag every object's scene carries for picking.
    static VRS::FilterTag* getSelectionFilterTag();
    // The engine the frames measure their bounds with.
    static VRS::EngineGL* getEngine();

    const std::vector<Mut::Ref<MImg3d>>& getFrames() const { return frames; }
    MImg3d* getCurrentFrame() const { return currentFrame.get(); }
    VRS::KxBitmapText* getTitleText() const { return titleText.get(); }
    MShapeMaterialGL* getTitleMaterial() const { return titleMaterial.get(); }
    // Null until the object is first selected.
    VRS::PolygonSet* getHighlightBox() const { return highlightBox.get(); }
    bool getHighlighted() const { return highlighted; }
    MCoordinateSystem3d* getCoordinateSystem() const { return coordinateSystem; }

private:
    std::vector<Mut::Ref<MImg3d>> frames;
    static MShapeMaterialGL* greyMaterial();
    MLazy<MShapeMaterialGL, greyMaterial> titleMaterial;
    VRS::Color titleColour{0.5};
    Mut::Ref<MImg3d> currentFrame;
    VRS::SO<VRS::KxBitmapFont> titleFont;
    VRS::SO<VRS::KxBitmapText> titleText;
    VRS::SO<VRS::PolygonSet> highlightBox;
    VRS::SO<VRS::LineStyle> highlightLineStyle;
    VRS::SO<MShapeMaterialGL> highlightMaterial;
    bool highlighted = false;
    MCoordinateSystem3d* coordinateSystem;
};

// The node of a group, a transformation or a drawn object (no camera,
// light or clipping box) standing in a coordinate system, a group or a
// transformation; null for other children.
MINode* makeContentNode(MSceneCanvas* canvas, MCoordinateSystem3d* coordinateSystem,
                        MDom::Node* child);

}  // namespace Graph3D
