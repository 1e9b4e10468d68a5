// The scene node of a Mesh3d element: a grid of points drawn as a filled
// mesh, its u and v parameter lines and its points, each part switched by
// a mask of the node's scene thing.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "vrs/vrs_shapes.h"

namespace PlotDom {
class Mesh3d;
}

namespace Graph3D {

class MMesh3d : public MPointListPrimitive<PlotDom::Mesh3d> {
public:
    MMesh3d(MImg3d* img3d, PlotDom::Mesh3d* element, bool useCache);
    ~MMesh3d() override;

    bool updateAttribute(Mut::Token token) override;
    void buildSG() override;

    // Null until built; no filled mesh when a grid side is 1.
    VRS::Mesh* getFillMesh() const { return mFillMesh.get(); }
    VRS::GridLines* getULines() const { return mULines.get(); }
    VRS::GridLines* getVLines() const { return mVLines.get(); }
    VRS::GridLines* getPointSet() const { return mPointSet.get(); }
    VRS::ColorBufferGL* getColorBuffer() const { return colorBuffer.get(); }

private:
    void applyAll();
    bool createShapes();
    void setLineColorType() override;
    void setFillColorType() override;
    void setSurfaceStyle();

    VRS::SO<VRS::Mesh> mFillMesh;
    // Drawn from vertex arrays each frame: a display list would hold
    // another copy of the whole grid.
    void appendArrayShape(VRS::Shape* shape, uint32_t mask);

    VRS::SO<VRS::GridLines> mULines;
    VRS::SO<VRS::GridLines> mVLines;
    VRS::SO<VRS::GridLines> mPointSet;
};

}  // namespace Graph3D
