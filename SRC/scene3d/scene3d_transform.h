// The scene node of a 3D transformation: its content is drawn through the
// affine map of one Tr3d frame, chosen by animation time.
#pragma once

#include "scene3d/scene3d_node.h"

namespace PlotDom {
class Transform3d;
class TrBase;
}  // namespace PlotDom

namespace Graph3D {

class MCoordinateSystem3d;

class MTransform3d : public MINode {
public:
    MTransform3d(MSceneCanvas* canvas, MCoordinateSystem3d* coordinateSystem,
                 PlotDom::Transform3d* element);
    ~MTransform3d() override;

    bool parseElement(PlotDom::Transform3d* element);
    // Counts the frames and reads the time range.
    void setup();
    // Applies frame n (1-based), or the identity for 0; false past the last.
    bool setCurrentImage(long n);
    // Frame i (from 0): its matrix and shift; the identity without one.
    VRS::Matrix getTransformation(long i, VRS::Vector& shift) const;
    bool getTime(long i, double& time) const;
    PlotDom::TrBase* getImage(long i) const;

    bool isElement(const PlotDom::PlotElement* e) override;
    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement* e, Mut::Token attribute) override;
    // Additions inside a transformation show after the next full rebuild.
    bool addElement(PlotDom::PlotElement*, PlotDom::PlotElement*, Mut::Token) override
    {
        return false;
    }
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    bool animate(const double& t) override;
    bool updateSelection(PlotDom::PlotElement* e, bool selected) override;
    MIDragable* findSelectedObject(const VRS::Shape* shape) override;
    // The content's box under every frame; empty without frames.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    long getFrameCount() const { return frameCount; }
    long getShownFrame() const { return shownFrame; }
    bool getIsStatic() const { return isStatic; }
    const VRS::Matrix& getMatrix() const { return matrixTf->getMatrix(); }
    const VRS::Vector& getShift() const { return shiftTf->getTranslate(); }
    int getMatrixSets() const { return matrixSets; }

private:
    Mut::Ref<PlotDom::Transform3d> element;
    VRS::SO<VRS::Tf> matrixTf;
    VRS::SO<VRS::Translation> shiftTf;
    long frameCount = 0;
    bool isStatic = false;
    long shownFrame = 0;
    bool isSetUp = false;
    double timeBegin = 0, timeEnd = 0;
    MCoordinateSystem3d* coordinateSystem;
    int matrixSets = 0;
};

}  // namespace Graph3D
