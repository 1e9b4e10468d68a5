// The scene node of a Plane element: an unbounded plane drawn as a square
// resized before every drawing to cover what the camera sees, with grid
// lines laid out from the plane's cut through the coordinate system's
// view box.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "plot/plot_plane.h"
#include "vrs/vrs_shapes.h"

#include "mut/mut_ref.h"

namespace Graph3D {

class MPlane : public MElementPrimitive<PlotDom::Plane> {
public:
    // The root scene thing: runs the node's per-frame step around its content.
    using MPlaneThing = MHookThing<MPlane>;

    // The view box and the plane's axes while the grid is laid out.
    struct planeContext {
        planeContext();
        VRS::Vector corners[8];
        VRS::Vector normal, u, v, origin;
        // Inverse Gram matrix of the axes (the identity for orthonormal ones).
        VRS::Matrix gram;
    };

    MPlane(MImg3d* frame, PlotDom::Plane* element, bool useCache);
    ~MPlane() override;

    bool updateAttribute(Mut::Token t) override;
    void buildSG() override;
    // Empty: the plane has no extent of its own, and the square it is drawn
    // as follows the camera, not the data.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;

    virtual void preEvaluate(VRS::Engine* e);
    virtual void postEvaluate(VRS::Engine* e);
    // Lays the grid lines out again from the current view box.
    virtual void createMesh();

    // The plane's local frame: the local y axis on the normal, the local
    // origin on Position; the plane is local y = 0.
    VRS::Matrix getVRSTransform() const;
    // Unit axes U and V of the grid, perpendicular to the unit normal n and
    // to each other.
    static void planeAxes(const VRS::Vector& n, VRS::Vector& u, VRS::Vector& v);

    VRS::PolygonSet* getPolygon() const { return polygon.get(); }
    // Lines at constant u and at constant v; empty without a view box.
    VRS::Composite* getUGrid() const { return uGrid.get(); }
    VRS::Composite* getVGrid() const { return vGrid.get(); }
    bool isTransformPushed() const { return transformPushed; }

private:
    void applyGridColor();
    void setSurfaceStyle();
    void calcISRectangle(double& uMin, double& uMax, double& vMin, double& vMax,
                         const planeContext& ctx) const;
    void calcParameters(const VRS::Vector& point, const VRS::Vector& origin,
                        const planeContext& ctx, double& u, double& v) const;
    double distanceToPlane(const VRS::Vector& point, const planeContext& ctx) const;

    bool transformPushed = false;
    VRS::SO<VRS::PolygonSet> polygon;
    VRS::SO<VRS::Composite> uGrid;
    VRS::SO<VRS::Composite> vGrid;
    VRS::SO<VRS::ConstantDetail> detail;
    PlotDom::RGBA gridColors[2];
    VRS::SO<VRS::Array<VRS::Vector>> uGridPoints, vGridPoints;
};

}  // namespace Graph3D
