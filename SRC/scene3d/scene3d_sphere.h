// The scene nodes of Sphere and Ellipsoid elements: one cached unit sphere
// placed by a transform, so moving, resizing and recolouring need no new
// geometry.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_ellipsoid.h"
#include "plot/plot_sphere.h"
#include "vrs/vrs_shapes.h"

#include "mut/mut_ref.h"

#include <cstdint>

namespace Graph3D {

// What the sphere and ellipsoid nodes share: the unit sphere, drawn filled
// under the transform that places it.
class MUnitSphere : public MPrimitive {
public:
    // Tessellation of the unit sphere.
    static constexpr int32_t GRID_X = 25;
    static constexpr int32_t GRID_Y = 25;

    void buildSG() override;

    // A new display list of a new unit sphere about the origin.
    static VRS::Cache* getSphere();

    VRS::Tf* getTransform() const { return transform.get(); }
    VRS::ConstantDetail* getDetail() const { return detail.get(); }
    VRS::ColorBufferGL* getColorBuffer() const { return colorBuffer.get(); }

protected:
    MUnitSphere(MImg3d* frame, bool useCache);

    VRS::SO<VRS::Tf> transform;
    VRS::SO<VRS::ConstantDetail> detail;
    VRS::SO<VRS::ColorBufferGL> colorBuffer;
};

class MSphere : public MElementPrimitive<PlotDom::Sphere, MUnitSphere> {
public:
    MSphere(MImg3d* frame, PlotDom::Sphere* element, bool useCache);

    bool updateAttribute(Mut::Token t) override;
    // Translation to Center times the scaling of the unit sphere.
    void setPosition();
};

class MEllipsoid : public MElementPrimitive<PlotDom::Ellipsoid, MUnitSphere> {
public:
    MEllipsoid(MImg3d* frame, PlotDom::Ellipsoid* element, bool useCache);

    bool updateAttribute(Mut::Token t) override;
    // Translation to Center times the scaling of the unit sphere.
    void setPosition();
};

}  // namespace Graph3D
