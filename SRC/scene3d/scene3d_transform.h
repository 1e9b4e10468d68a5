// The scene node of a 3D transformation: its content is drawn through the
// affine map of one Tr3d frame, chosen by animation time.
#pragma once

#include "scene3d/scene3d_node.h"

namespace PlotDom {
class Transform3d;
class TrBase;
}  // namespace PlotDom

namespace Graph3D {

class MTransform3d : public MContentNode<PlotDom::Transform3d> {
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

    bool updateAttribute(Mut::Token attribute) override;
    bool animate(const double& t) override;
    bool updateSelection(PlotDom::PlotElement* e, bool selected) override;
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
    VRS::SO<VRS::Tf> matrixTf;
    VRS::SO<VRS::Translation> shiftTf;
    long frameCount = 0;
    bool isStatic = false;
    long shownFrame = 0;
    bool isSetUp = false;
    double timeBegin = 0, timeEnd = 0;
    int matrixSets = 0;
};

}  // namespace Graph3D
