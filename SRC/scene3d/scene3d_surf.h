// The scene node of a Surf3d element: triangles or quadrilaterals over its
// points, drawn filled, as outlines and as points, each part switched by a
// mask of the node's scene thing.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_surf3d.h"
#include "vrs/vrs_shapes.h"

namespace Graph3D {

class MSurf3d : public MPointListPrimitive<PlotDom::Surf3d> {
public:
    MSurf3d(MImg3d* img3d, PlotDom::Surf3d* element, bool useCache);

    bool updateAttribute(Mut::Token token) override;
    void buildSG() override;

    // Null until built, and for types other than the five surface types.
    VRS::PolygonSet* getFillSet() const { return mFillSet.get(); }
    VRS::PolygonSet* getMeshSet() const { return mMeshSet.get(); }
    VRS::PointSet* getPointSet() const { return mPointSet.get(); }
    VRS::LightModelGL* getLightModel() const { return mLightModel.get(); }

private:
    bool makeShape(const PlotDom::Surf3d& e) override;
    void setLineColorType() override;
    void setFillColorType() override;
    void setSurfaceStyle();

    VRS::SO<VRS::PolygonSet> mFillSet;
    VRS::SO<VRS::PointSet> mPointSet;
    VRS::SO<VRS::PolygonSet> mMeshSet;
    VRS::SO<VRS::LightModelGL> mLightModel;
};

}  // namespace Graph3D
