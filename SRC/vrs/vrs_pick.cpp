#include "vrs_pick.h"

#include "vrs_shapes.h"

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

// Calls poly(ids, count) for each polygon that a face primitive type
// (5..10) forms of n vertices, in OpenGL's order.
template <class F>
void forEachPolygon(int type, std::size_t n, F poly)
{
    std::size_t ids[4];
    switch (type) {
    case 5:
        for (std::size_t i = 0; i + 2 < n; i += 3) {
            ids[0] = i, ids[1] = i + 1, ids[2] = i + 2;
            poly(ids, 3);
        }
        break;
    case 6:
        for (std::size_t i = 0; i + 2 < n; ++i) {
            ids[0] = i, ids[1] = i + 1, ids[2] = i + 2;
            poly(ids, 3);
        }
        break;
    case 7:
        for (std::size_t i = 1; i + 1 < n; ++i) {
            ids[0] = 0, ids[1] = i, ids[2] = i + 1;
            poly(ids, 3);
        }
        break;
    case 8:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            ids[0] = i, ids[1] = i + 1, ids[2] = i + 2, ids[3] = i + 3;
            poly(ids, 4);
        }
        break;
    case 9:
        for (std::size_t i = 0; i + 3 < n; i += 2) {
            ids[0] = i, ids[1] = i + 1, ids[2] = i + 3, ids[3] = i + 2;
            poly(ids, 4);
        }
        break;
    case 10:
        if (n >= 3) {
            std::vector<std::size_t> all(n);
            for (std::size_t i = 0; i < n; ++i)
                all[i] = i;
            poly(all.data(), n);
        }
        break;
    }
}

// What a shape offers the ray, in the shape's own coordinates: faces are
// met where the ray crosses them; of lines and points, the point whose
// image lies nearest the ray's pixel counts.
class Probe {
public:
    // m takes shape coordinates to clip coordinates; (nx, ny) is the ray's
    // point in normalized device coordinates and (sx, sy) pixels per unit.
    Probe(const Matrix& m, double nx, double ny, double sx, double sy)
        : mM(m),
          mPx(nx * sx),
          mPy(ny * sy),
          mSx(sx),
          mSy(sy)
    {
        bool ok = true;
        const Matrix inv = m.inverse(&ok);
        mUsable = ok;
        mA = inv * Vector(nx, ny, -1);
        mB = inv * Vector(nx, ny, 1);
        // Two unit vectors across the ray, for the faces' quick test.
        const Vector d = (mB - mA).normalized();
        const Vector any = std::fabs(d.x) < 0.6 ? Vector(1, 0, 0) : Vector(0, 1, 0);
        mE1 = d.cross(any).normalized();
        mE2 = d.cross(mE1);
    }
    bool usable() const { return mUsable; }

    void triangle(const Vector& p0, const Vector& p1, const Vector& p2)
    {
        mFaces = true;
        const double t = segmentTriangle(mA, mB, p0, p1, p2);
        if (t >= 0 && (mT < 0 || t < mT)) {
            mT = t;
            mTriangle[0] = p0;
            mTriangle[1] = p1;
            mTriangle[2] = p2;
        }
    }
    bool facesMet() const { return mFaces && mT >= 0; }
    // The face the ray met first.
    const Vector* metTriangle() const { return mTriangle; }
    // The polygon as a fan from its first vertex.
    template <class At>
    void polygon(const std::size_t* ids, std::size_t count, At& at)
    {
        for (std::size_t k = 1; k + 1 < count; ++k)
            triangle(at(ids[0]), at(ids[k]), at(ids[k + 1]));
    }
    // Where the point lies across the ray.
    void across(const Vector& p, double& u, double& v) const
    {
        const Vector q = p - mA;
        u = q.dot(mE1);
        v = q.dot(mE2);
    }

    void point(const Vector& p)
    {
        const Clip c = clip(p);
        if (!(c.w > 0))
            return;
        consider(p, std::hypot(c.x / c.w * mSx - mPx, c.y / c.w * mSy - mPy));
    }
    void segment(const Vector& p0, const Vector& p1)
    {
        Clip c0 = clip(p0), c1 = clip(p1);
        // Only what lies in front of the eye has an image.
        if (!(c0.w > 0) && !(c1.w > 0))
            return;
        Vector q0 = p0, q1 = p1;
        const double floor = 1e-9 * (std::fabs(c0.w) + std::fabs(c1.w));
        if (!(c0.w > floor) || !(c1.w > floor)) {
            const double f = (floor - c0.w) / (c1.w - c0.w);
            if (!std::isfinite(f))
                return;
            (c0.w > floor ? q1 : q0) = p0 + (p1 - p0) * f;
            c0 = clip(q0);
            c1 = clip(q1);
        }
        const double x0 = c0.x / c0.w * mSx, y0 = c0.y / c0.w * mSy;
        const double ex = c1.x / c1.w * mSx - x0, ey = c1.y / c1.w * mSy - y0;
        const double len2 = ex * ex + ey * ey;
        double s = len2 > 0 ? ((mPx - x0) * ex + (mPy - y0) * ey) / len2 : 0;
        s = std::max(0.0, std::min(1.0, std::isfinite(s) ? s : 0));
        const double dist = std::hypot(x0 + s * ex - mPx, y0 + s * ey - mPy);
        // The image runs evenly, the segment in depth not: back to the segment.
        const double den = (1 - s) * c1.w + s * c0.w;
        const double t = den > 0 ? s * c0.w / den : s;
        consider(q0 + (q1 - q0) * t, dist);
    }

    // 1: the point found, 0: the shape offers nothing (faces the ray
    // misses), -1: nothing was probed.
    int result(Vector& p) const
    {
        if (mFaces) {
            if (mT < 0)
                return 0;
            p = mA + (mB - mA) * mT;
            return 1;
        }
        if (mNear) {
            p = mNearest;
            return 1;
        }
        return mProbed ? 0 : -1;
    }
    void probed() { mProbed = true; }

private:
    struct Clip {
        double x, y, z, w;
    };
    Clip clip(const Vector& p) const
    {
        Clip c;
        double* out[4] = {&c.x, &c.y, &c.z, &c.w};
        for (int r = 0; r < 4; ++r)
            *out[r] = mM(r, 0) * p.x + mM(r, 1) * p.y + mM(r, 2) * p.z + mM(r, 3);
        return c;
    }
    void consider(const Vector& p, double dist)
    {
        mProbed = true;
        if (std::isfinite(dist) && p.isFinite() && (!mNear || dist < mDist)) {
            mNear = true;
            mDist = dist;
            mNearest = p;
        }
    }

    Matrix mM;
    double mPx, mPy, mSx, mSy;
    Vector mA, mB, mE1, mE2;
    bool mUsable = false, mFaces = false, mNear = false, mProbed = false;
    double mT = -1, mDist = 0;
    Vector mNearest, mTriangle[3];
};

// Whether the eye-coordinate point p stands in front of the plane through
// the eye-coordinate triangle t, seen along p's own line of sight.
bool inFrontOf(const Vector& p, const Vector t[3], bool perspective)
{
    const Vector n = (t[1] - t[0]).cross(t[2] - t[0]);
    const double slack = 1e-9 * (p.length() + t[0].length());
    if (perspective) {
        // The plane meets the sight line s p at s = n.t0 / n.p.
        const double np = n.dot(p);
        if (np == 0 || !std::isfinite(np))
            return true;
        const double s = n.dot(t[0]) / np;
        return !(s > 0) || (s - 1) * p.length() > slack;
    }
    // Sight lines run along -z.
    if (n.z == 0 || !std::isfinite(n.z))
        return true;
    const double u = n.dot(p - t[0]) / n.z;
    return u > slack;
}

// The faces of a grid: only quads whose corners surround the ray are met.
void probeMesh(const Mesh& mesh, Probe& probe)
{
    const int nu = mesh.nu(), nv = mesh.nv();
    Iterator<Vector>* v = mesh.vertexIterator();
    if (nu < 2 || nv < 2 || !v || v->size() < std::size_t(nu) * std::size_t(nv)) {
        probe.probed();
        return;
    }
    std::vector<Vector> rows[2] = {std::vector<Vector>(nu), std::vector<Vector>(nu)};
    std::vector<double> us[2] = {std::vector<double>(nu), std::vector<double>(nu)};
    std::vector<double> vs[2] = {std::vector<double>(nu), std::vector<double>(nu)};
    auto load = [&](int r, int j) {
        v->getRun(std::size_t(j) * nu, std::size_t(nu), rows[r].data());
        for (int i = 0; i < nu; ++i)
            probe.across(rows[r][i], us[r][i], vs[r][i]);
    };
    auto surrounds = [](double a, double b, double c, double d) {
        const double lo = std::min(std::min(a, b), std::min(c, d)),
                     hi = std::max(std::max(a, b), std::max(c, d));
        const double slack = 1e-9 * std::max(std::fabs(lo), std::fabs(hi));
        return lo <= slack && hi >= -slack;
    };
    load(0, 0);
    probe.probed();
    for (int j = 0; j + 1 < nv; ++j) {
        const int r0 = j & 1, r1 = r0 ^ 1;
        load(r1, j + 1);
        const std::vector<Vector>&lo = rows[r0], &hi = rows[r1];
        for (int i = 0; i + 1 < nu; ++i) {
            if (!surrounds(us[r0][i], us[r0][i + 1], us[r1][i], us[r1][i + 1]) ||
                !surrounds(vs[r0][i], vs[r0][i + 1], vs[r1][i], vs[r1][i + 1]))
                continue;
            // The strip's quad: row j at i, row j + 1 at i and i + 1, row j at i + 1.
            probe.triangle(lo[i], hi[i], hi[i + 1]);
            probe.triangle(lo[i], hi[i + 1], lo[i + 1]);
        }
    }
}

// Vertices read a run at a time, so that a large set is not copied whole.
class VertexCursor {
public:
    explicit VertexCursor(Iterator<Vector>* v) : mV(v), mN(v->size())
    {
        if (mN)
            mFirst = v->get(0);
    }
    std::size_t size() const { return mN; }
    Vector operator()(std::size_t i)
    {
        if (i == 0)
            return mFirst;
        if (i < mAt || i >= mAt + mRun.size()) {
            mAt = i >= 8 ? i - 8 : 0;  // polygons look a few vertices back
            mRun.resize(std::min<std::size_t>(4096, mN - mAt));
            mV->getRun(mAt, mRun.size(), mRun.data());
        }
        return mRun[i - mAt];
    }

private:
    Iterator<Vector>* mV;
    std::size_t mN, mAt = 0;
    Vector mFirst;
    std::vector<Vector> mRun;
};

// A polygon set as it is drawn: points, lines, faces, or (a line set's)
// the edges of its faces.
void probePolygonSet(const PolygonSet& ps, bool edges, Probe& probe)
{
    Iterator<Vector>* v = ps.vertices();
    const int type = ps.primitiveType();
    probe.probed();
    if (!v || type < 1 || type > 10)
        return;
    VertexCursor p(v);
    const std::size_t n = p.size();
    switch (type) {
    case 1:
        for (std::size_t i = 0; i < n; ++i)
            probe.point(p(i));
        return;
    case 2:
        for (std::size_t i = 0; i + 1 < n; i += 2)
            probe.segment(p(i), p(i + 1));
        return;
    case 3:
    case 4:
        for (std::size_t i = 0; i + 1 < n; ++i)
            probe.segment(p(i), p(i + 1));
        if (type == 4 && n > 2)
            probe.segment(p(n - 1), p(0));
        if (n == 1)
            probe.point(p(0));
        return;
    default:
        forEachPolygon(type, n, [&](const std::size_t* ids, std::size_t count) {
            if (!edges) {
                probe.polygon(ids, count, p);
                return;
            }
            for (std::size_t k = 0; k < count; ++k)
                probe.segment(p(ids[k]), p(ids[(k + 1) % count]));
        });
    }
}

void probeGridLines(const GridLines& g, Probe& probe)
{
    probe.probed();
    const std::size_t lines = g.lineCount(), size = g.lineSize();
    Iterator<Vector>* v = g.vertices();
    if (!lines || !v || v->size() < std::size_t(g.grid()->nu()) * g.grid()->nv())
        return;
    for (std::size_t l = 0; l < lines; ++l) {
        Vector last = g.vertexAt(l, 0);
        if (g.kind() == GridLines::Points || size == 1)
            probe.point(last);
        for (std::size_t k = 1; k < size; ++k) {
            const Vector q = g.vertexAt(l, k);
            if (g.kind() == GridLines::Points)
                probe.point(q);
            else
                probe.segment(last, q);
            last = q;
        }
    }
}

void probeTriangles(const Triangles& t, Probe& probe)
{
    probe.probed();
    for (std::size_t i = 0; i + 2 < t.vertices.size(); i += 3)
        probe.triangle(t.vertices[i], t.vertices[i + 1], t.vertices[i + 2]);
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
    mViewport = vp;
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
    Candidate c{const_cast<Shape*>(shape), e->projectionMatrix(), e->modelviewMatrix(),
                e->viewingMatrix()};
    ConstantDetail::detailOf(e, c.detailX, c.detailY);
    mCandidates.push_back(c);
    glLoadName(GLuint(mCandidates.size() - 1));
    loadMatrix(GL_PROJECTION, mPick * e->projectionMatrix());
    loadMatrix(GL_MODELVIEW, e->modelviewMatrix());
    shape->render(e->drawsGL() ? e : mGlEngine.get());
}

void RayRequestTechnique::collect(int records)
{
    const double nx = mRay.start().x, ny = mRay.start().y;
    // A hit with the order it takes; nearest marks one on lines or points.
    struct Found {
        Intersection hit;
        double key = 0;
        bool nearest = false, face = false, perspective = false;
        Vector eye, triangle[3];
    };
    std::vector<Found> found;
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
        Probe probe(m, nx, ny, mViewport.width / 2.0, mViewport.height / 2.0);
        if (!probe.usable())
            continue;
        const Shape* s = c.shape.get();
        if (auto* mesh = dynamic_cast<const Mesh*>(s))
            probeMesh(*mesh, probe);
        else if (auto* ls = dynamic_cast<const LineSet*>(s))
            probePolygonSet(*ls, true, probe);
        else if (auto* ps = dynamic_cast<const PolygonSet*>(s))
            probePolygonSet(*ps, false, probe);
        else if (auto* g = dynamic_cast<const GridLines*>(s))
            probeGridLines(*g, probe);
        else if (auto* box = dynamic_cast<const Box*>(s))
            probeTriangles(box->tessellate(), probe);
        else if (auto* sphere = dynamic_cast<const Sphere*>(s))
            probeTriangles(sphere->tessellate(c.detailX, c.detailY), probe);
        else if (auto* cone = dynamic_cast<const Cone*>(s))
            probeTriangles(cone->tessellate(c.detailX, 1), probe);
        Vector p;
        const int kind = probe.result(p);
        if (kind == 0)
            continue;  // the region touched the shape, the ray itself misses it
        if (kind < 0)
            p = m.inverse() * Vector(nx, ny, zmin / 4294967295.0 * 2 - 1);
        Found f;
        f.hit = {c.shape, p, c.modelview, c.viewing, (m * p).z};
        f.key = f.hit.depth;
        f.nearest = kind > 0 && !probe.facesMet();
        f.perspective = c.projection(3, 2) != 0 || c.projection(3, 3) != 1;
        if (probe.facesMet()) {
            f.face = true;
            for (int k = 0; k < 3; ++k)
                f.triangle[k] = c.modelview * probe.metTriangle()[k];
        }
        f.eye = c.modelview * p;
        found.push_back(f);
    }
    // A line or point on a face (a surface's mesh lines) is not in front
    // of it: the face, met under the pointer, comes first.
    const Found* front = nullptr;
    for (const Found& f : found)
        if (f.face && (!front || f.hit.depth < front->hit.depth))
            front = &f;
    if (front)
        for (Found& f : found)
            if (f.nearest && f.hit.depth <= front->hit.depth &&
                !inFrontOf(f.eye, front->triangle, front->perspective))
                f.key = std::nextafter(front->hit.depth, 2.0);
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& x, const Found& y) { return x.key < y.key; });
    for (const Found& f : found)
        mHits.push_back(f.hit);
}

}  // namespace VRS
