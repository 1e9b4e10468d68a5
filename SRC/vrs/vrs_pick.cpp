#include "vrs_pick.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

namespace VRS {

namespace {

constexpr std::size_t MaxSelectBuffer = std::size_t(1) << 24;
constexpr double PickPixels = 5;

void loadMatrix(GLenum mode, const Matrix& m)
{
    double cm[16];
    m.toColumnMajor(cm);
    glMatrixMode(mode);
    glLoadMatrixd(cm);
}

// Parameter t in [0, 1] where the segment a + t (b - a) meets the triangle, or -1.
double segmentTriangle(const Vector& a, const Vector& b, const Vector& p0, const Vector& p1,
                       const Vector& p2)
{
    const double eps = 1e-12;
    Vector d = b - a, e1 = p1 - p0, e2 = p2 - p0;
    Vector q = d.cross(e2);
    double det = e1.dot(q);
    if (std::fabs(det) < 1e-300)
        return -1;
    Vector s = a - p0;
    double u = s.dot(q) / det;
    if (u < -eps || u > 1 + eps)
        return -1;
    Vector r = s.cross(e1);
    double v = d.dot(r) / det;
    if (v < -eps || u + v > 1 + eps)
        return -1;
    double t = e2.dot(r) / det;
    return t >= -eps && t <= 1 + eps ? t : -1;
}

// Nearest t of the segment over the faces of a polygon set; -1 when it
// misses; -2 when the set has no faces (points and lines).
double segmentFaces(const PolygonSet& ps, const Vector& a, const Vector& b)
{
    int type = ps.primitiveType();
    Iterator<Vector>* v = ps.vertices();
    if (type < 5 || type > 10)
        return -2;
    if (!v)
        return -1;
    std::size_t n = v->size();
    double best = -1;
    auto tri = [&](std::size_t i, std::size_t j, std::size_t k) {
        double t = segmentTriangle(a, b, v->get(i), v->get(j), v->get(k));
        if (t >= 0 && (best < 0 || t < best))
            best = t;
    };
    switch (type) {
    case 5:
        for (std::size_t i = 0; i + 2 < n; i += 3)
            tri(i, i + 1, i + 2);
        break;
    case 6:
        for (std::size_t i = 0; i + 2 < n; ++i)
            tri(i, i + 1, i + 2);
        break;
    case 7:
    case 10:
        for (std::size_t i = 1; i + 1 < n; ++i)
            tri(0, i, i + 1);
        break;
    case 8:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            tri(i, i + 1, i + 2);
            tri(i, i + 2, i + 3);
        }
        break;
    case 9:
        for (std::size_t i = 0; i + 3 < n; i += 2) {
            tri(i, i + 1, i + 3);
            tri(i, i + 3, i + 2);
        }
        break;
    }
    return best;
}

}  // namespace

RayRequest::RayRequest(int mode, Filter* filter, const Ray& ray, int type) : mMode(mode)
{
    if (mode != 1)
        VRS_REPORT("unknown ray request mode " + std::to_string(mode), "mode == 1");
    setFilter(filter);
    setRay(ray, type);
}

void RayRequestTechnique::setRay(const Ray& ray, int type)
{
    if (type != 0) {
        VRS_REPORT("unknown ray type " + std::to_string(type), "type == 0");
        return;
    }
    mRay = ray;
    mType = type;
}

bool RayRequestTechnique::pickable(Engine* e) const
{
    if (!QOpenGLContext::currentContext()) {
        VRS_REPORT("picking needs a current GL context", "currentContext");
        return false;
    }
    Area vp = e->currentViewport();
    if (vp.width <= 0 || vp.height <= 0) {
        VRS_REPORT("picking in an empty viewport", "viewport");
        return false;
    }
    double nx = mRay.start().x, ny = mRay.start().y;
    return std::isfinite(nx) && std::isfinite(ny);
}

void RayRequestTechnique::start(Engine* e)
{
    Rendering::start(e);
    if (!isStarted())
        return;
    mHits.clear();
    mCandidates.clear();
    mDone = false;
    mActive = pickable(e);
    if (!mActive)
        return;
    // A small pick region around the ray's point fills the clip volume:
    // lines and points within it are hits, faces only where the ray meets them.
    Area vp = e->currentViewport();
    mPick = Matrix::scaling(Vector(vp.width / PickPixels, vp.height / PickPixels, 1)) *
            Matrix::translation(Vector(-mRay.start().x, -mRay.start().y, 0));
    // Saved by value: the matrix stacks may be nearly full.
    glGetIntegerv(GL_MATRIX_MODE, &mSavedMode);
    glGetDoublev(GL_PROJECTION_MATRIX, mSavedProjection);
    glGetDoublev(GL_MODELVIEW_MATRIX, mSavedModelview);
    if (!mGlEngine)
        mGlEngine = new EngineGL;
}

void RayRequestTechnique::stop(Engine* e)
{
    if (isStarted() && mActive) {
        if (!mDone)
            glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(mSavedProjection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(mSavedModelview);
        glMatrixMode(GLenum(mSavedMode));
    }
    mActive = false;
    mCandidates.clear();
    Rendering::stop(e);
}

bool RayRequestTechnique::preparePass(Engine* e)
{
    if (!Rendering::preparePass(e) || !mActive)
        return false;
    mCandidates.clear();
    glSelectBuffer(GLsizei(mBuffer.size()), mBuffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(~0u);
    return true;
}

void RayRequestTechnique::finishPass(Engine* e)
{
    Rendering::finishPass(e);
    if (!isStarted() || !mActive)
        return;
    GLint records = glRenderMode(GL_RENDER);
    if (records >= 0) {
        collect(records);
        mDone = true;
    } else if (mBuffer.size() * 2 > MaxSelectBuffer) {
        VRS_REPORT("too many shapes on the ray", "select buffer");
        mDone = true;
    } else {
        mBuffer.assign(mBuffer.size() * 2, 0);  // the pass runs again
    }
}

void RayRequestTechnique::nextPass(Engine* e)
{
    Rendering::nextPass(e);
}

bool RayRequestTechnique::needsPass(Engine*) const
{
    return isStarted() && mActive && !mDone;
}

void RayRequestTechnique::eval(Engine* e, const Shape* shape)
{
    if (!checkEngine(e) || !checkStarted() || !mActive)
        return;
    if (!shape) {
        VRS_REPORT("no shape", "shape");
        return;
    }
    if (mFilter) {
        FilterTag* tag = e->current<FilterTag>();
        if (!mFilter->accepts(tag ? tag->mask() : 0))
            return;
    }
    mCandidates.push_back({const_cast<Shape*>(shape), e->projectionMatrix(), e->modelviewMatrix(),
                           e->viewingMatrix()});
    glLoadName(GLuint(mCandidates.size() - 1));
    loadMatrix(GL_PROJECTION, mPick * e->projectionMatrix());
    loadMatrix(GL_MODELVIEW, e->modelviewMatrix());
    shape->render(e->drawsGL() ? e : mGlEngine.get());
}

void RayRequestTechnique::collect(int records)
{
    const double nx = mRay.start().x, ny = mRay.start().y;
    std::size_t i = 0, size = mBuffer.size();
    for (int r = 0; r < records; ++r) {
        // A record: name count, depth minimum, depth maximum, names.
        if (i + 3 > size)
            break;
        std::size_t names = mBuffer[i];
        if (names > size - i - 3)
            break;
        unsigned zmin = mBuffer[i + 1];
        std::size_t index = names ? mBuffer[i + 3 + names - 1] : ~std::size_t(0);
        i += 3 + names;
        if (index >= mCandidates.size())
            continue;
        const Candidate& c = mCandidates[index];
        Matrix m = c.projection * c.modelview;
        bool ok = true;
        Matrix inv = m.inverse(&ok);
        if (!ok)
            continue;
        Vector a = inv * Vector(nx, ny, -1), b = inv * Vector(nx, ny, 1);
        Vector p;
        double t = -2;
        if (auto* ps = dynamic_cast<const PolygonSet*>(c.shape.get()))
            t = segmentFaces(*ps, a, b);
        if (t == -1)
            continue;  // the region touched the faces, the ray itself misses them
        if (t >= 0)
            p = a + (b - a) * t;
        else
            p = inv * Vector(nx, ny, zmin / 4294967295.0 * 2 - 1);
        mHits.push_back({c.shape, p, c.modelview, c.viewing, (m * p).z});
    }
    std::stable_sort(mHits.begin(), mHits.end(), [](const Intersection& x, const Intersection& y) {
        return x.depth < y.depth;
    });
}

}  // namespace VRS
