// Picking: shapes along a ray, found with OpenGL selection.
#pragma once

#include "vrs_scene.h"

namespace VRS {

// One shape on the ray.  The hit point is in the shape's own coordinates;
// modelview is the modelview at the shape and viewing the modelview the
// enclosing scene view set, so viewing.inverse() * modelview * hitPoint
// is the point in the view's scene coordinates.
struct Intersection {
    SO<Shape> shape;
    Vector hitPoint;
    Matrix modelview;
    Matrix viewing;
    double depth = 0;  // normalized device z, -1 near .. 1 far
};

// A rendering technique that, instead of drawing, collects the shapes of
// the rest of its scene thing that lie on a ray, nearest first.  Ray type 0
// is a ray in normalized device coordinates along z: its start's x and y
// name the point (the viewport in force maps it to a pixel).  Shapes within
// a few pixels of it are found with OpenGL selection; the point reported is
// where the ray meets a shape's faces (a shape whose faces it misses is
// none), and on lines and points the one whose image lies nearest the ray.
// Shapes of other kinds (texts) give the ray's point at their nearest
// depth there.  Needs a current GL context.
class RayRequestTechnique : public Rendering {
public:
    const char* className() const override { return "RayRequestTechnique"; }
    void setRay(const Ray& ray, int type = 0);
    const Ray& ray() const { return mRay; }
    int rayType() const { return mType; }
    // Only shapes whose innermost filter tag passes the filter are hits; all without one.
    void setFilter(Filter* f) { mFilter = f; }
    Filter* filter() const { return mFilter.get(); }

    const std::vector<Intersection>& intersections() const { return mHits; }
    std::size_t selectBufferSize() const { return mBuffer.size(); }

    void start(Engine* e) override;
    void stop(Engine* e) override;
    bool preparePass(Engine* e) override;
    void finishPass(Engine* e) override;
    void nextPass(Engine* e) override;
    bool needsPass(Engine* e) const override;
    void eval(Engine* e, const Shape* shape) override;

private:
    struct Candidate {
        SO<Shape> shape;
        Matrix projection, modelview, viewing;
        int detailX = 0, detailY = 0;  // of the solids tessellated by it
    };
    bool pickable(Engine* e) const;
    void collect(int records);
    Ray mRay{Vector(0, 0, -1), Vector(0, 0, 1)};
    int mType = 0;
    SO<Filter> mFilter;
    std::vector<unsigned> mBuffer = std::vector<unsigned>(256);
    std::vector<Candidate> mCandidates;
    std::vector<Intersection> mHits;
    Matrix mPick;
    Area mViewport;
    bool mDone = false, mActive = false;
    double mSavedProjection[16], mSavedModelview[16];
    int mSavedMode = 0;
    SO<EngineGL> mGlEngine;
};

// A ray request: mode 1 lists every hit, nearest first.
class RayRequest : public RayRequestTechnique {
public:
    RayRequest(int mode = 1, Filter* filter = nullptr,
               const Ray& ray = Ray(Vector(0, 0, -1), Vector(0, 0, 1)), int type = 0);
    const char* className() const override { return "RayRequest"; }
    int mode() const { return mMode; }

private:
    int mMode;
};

}  // namespace VRS
