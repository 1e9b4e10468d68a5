/*
 * Draws grids, grid lines, boxes, spheres and cones through fixed-function OpenGL, and works out
 * their bounds and normals. Grid data is read from iterators into compact arrays held by
 * PackedVertices, which are rebuilt when the source or the count changes and then drawn from
 * client memory. A GridVertices can be shared by a Mesh and several GridLines, so that positions
 * and bounds are computed once for them. Solids go another way: tessellate() builds a triangle
 * list, which Triangles::render sends vertex by vertex. Drawing from the arrays follows a fixed
 * order: update the pack, enable the arrays, point them at a start vertex, draw, then restore the
 * current colour and normal.
 */
#include "vrs_shapes.h"

// Must come before the GL headers, which declare the prototype of glMultiDrawElements under this
// macro.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <malloc.h>

#include <sys/mman.h>

namespace VRS {

// ---- data-driven shapes -------------------------------------------------------

void LineSet::render(Engine* e) const
{
    if (!e || !e->drawsGL())
        return;
    // Types above 4 are drawn as outlines by switching the polygon mode; the others need no change
    // of state.
    if (primitiveType() <= 4) {
        PolygonSet::render(e);
        return;
    }
    // GL_POLYGON_BIT covers both the polygon mode and the culling switch, so the pop below
    // restores what the caller had. Culling is off so that outlines of faces turned away from the
    // viewer also show.
    glPushAttrib(GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_CULL_FACE);
    PolygonSet::render(e);
    glPopAttrib();
}

Mesh::Mesh(int nu, int nv, Iterator<Vector>* vertices, Iterator<Vector>* normals,
           Iterator<Color>* colors)
    : mNu(std::max(0, nu)),
      mNv(std::max(0, nv)),
      mVertices(vertices),
      mNormals(normals),
      mColors(colors)
{
    // The sizes are already clamped to 0 here, so after the report fits() is false and the mesh
    // draws nothing.
    if (nu < 0 || nv < 0)
        VRS_REPORT("negative mesh size", "nu >= 0 && nv >= 0");
}

// ---- packed vertex arrays ------------------------------------------------------

namespace {
const std::size_t kHugePage = std::size_t(2) << 20;
// Arrays from 4 MiB up are given huge pages; freeBig must test against the same limit as
// allocateBig.
const std::size_t kBigArray = 2 * kHugePage;

// Columns of a grid are drawn from the arrays in bands of about this many
// vertices.
constexpr std::size_t kBandVertices = 65536;

// The primitives of a large shape go to the driver in batches.
class SentPrimitives : public QueuedDraws {
public:
    SentPrimitives() : QueuedDraws(100000) {}
};
}  // namespace

// Small blocks come from operator new, large ones from aligned_alloc, so a block has to go back
// through freeBig with the byte count that was asked for here. Failure throws std::bad_alloc on
// both paths.
void* allocateBig(std::size_t bytes)
{
    if (bytes < kBigArray)
        return ::operator new(bytes);
    // The size is rounded up to whole huge pages, as aligned_alloc expects a multiple of the
    // alignment: 5 MiB becomes 6 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // advice only: no error matters
    return p;
}

// Lets up to 64 MiB of free memory stay at the top of the heap before malloc returns it to the
// system, so that buffers freed and allocated again need not be mapped and faulted in anew. The
// setting holds for the whole process.
void keepFreedHeap()
{
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// The size picks the deallocator, so it must be the unrounded count given to allocateBig: a wrong
// one on the other side of the limit would mix operator delete with aligned_alloc memory.
void freeBig(void* p, std::size_t bytes)
{
    if (bytes < kBigArray)
        ::operator delete(p);
    else
        std::free(p);
}

// Brings the positions alone up to date and leaves colours and normals as they are, unless the
// count changes. A missing or short source empties the whole pack and returns false.
bool PackedVertices::updatePositions(std::size_t n, Iterator<Vector>* vertices)
{
    if (!vertices || vertices->size() < n) {
        *this = PackedVertices();
        return false;
    }
    // Colours and normals of another count would no longer match the positions, so everything is
    // dropped before the new count is set.
    if (n != mCount) {
        *this = PackedVertices();
        mCount = n;
    }
    // Packs again if the positions were borrowed from another pack, if the array has the wrong
    // length, or if the source is not the one packed before. Otherwise the call costs only these
    // tests.
    if (mPositionsFrom || mPositions.size() != 3 * n || !mVertexSource.same(vertices)) {
        mPositionsFrom = nullptr;
        mVertexSource.pack(mPositions, vertices, n, 3, [](const Vector& v, float* to) {
            to[0] = float(v.x), to[1] = float(v.y), to[2] = float(v.z);
        });
    }
    return true;
}

namespace {

// A unit normal component as a short, which OpenGL maps back to -1..1.
int16_t normalShort(double c)
{
    // NaN is caught first because lround has no defined result for it. Both ends clamp to the same
    // magnitude, which keeps opposite normals exact opposites; 0.5 gives 16383.5, rounded away
    // from zero to 16384.
    return std::isnan(c) ? 0 : c <= -1 ? -32767 : c >= 1 ? 32767 : int16_t(std::lround(c * 32767));
}

}  // namespace

// Brings positions, normals and colours up to date, packing just those whose source changed.
// Normals and colours may be null. The sources are checked before anything is packed, so a short
// one leaves an empty pack and not a half-updated one.
bool PackedVertices::update(std::size_t n, Iterator<Vector>* vertices, Iterator<Vector>* normals,
                            Iterator<Color>* colors, const PackedVertices* positionsFrom)
{
    if (!vertices || vertices->size() < n || (normals && normals->size() < n) ||
        (colors && colors->size() < n)) {
        *this = PackedVertices();
        return false;
    }
    // Positions can be borrowed if the other pack has the same count, holds its own full array and
    // packed it from this very source. Refusing a pack that itself borrows keeps the chain one
    // step long.
    if (positionsFrom && positionsFrom != this && positionsFrom->mCount == n &&
        !positionsFrom->mPositionsFrom && positionsFrom->mPositions.size() == 3 * n &&
        positionsFrom->mVertexSource.same(vertices)) {
        if (n != mCount)
            *this = PackedVertices();
        mCount = n;
        // Swapping with an empty temporary gives the memory back, which clear() need not do.
        BigArray<float>().swap(mPositions);
        // Just the address is kept: the lending pack must outlive this use and still hold its
        // positions when they are drawn.
        mPositionsFrom = positionsFrom;
        mVertexSource.take(vertices);
    } else if (!updatePositions(n, vertices)) {
        return false;
    }
    // With a source, packs if it changed or the length is off; without one, pack is called just
    // when an array is left over from an earlier update. The colours below follow the same rule.
    if (normals ? !mNormalSource.same(normals) || mNormals.size() != 3 * n : !mNormals.empty())
        mNormalSource.pack(mNormals, normals, n, 3, [](const Vector& v, int16_t* to) {
            to[0] = normalShort(v.x), to[1] = normalShort(v.y), to[2] = normalShort(v.z);
        });
    if (colors ? !mColorSource.same(colors) || mColors.size() != 4 * n : !mColors.empty())
        mColorSource.pack(mColors, colors, n, 4, [](const Color& c, uint8_t* to) {
            to[0] = colorByte(c.r), to[1] = colorByte(c.g), to[2] = colorByte(c.b);
            to[3] = colorByte(c.a);
        });
    return true;
}

// Makes vertex `first` index 0 of the following draws, with `stride` counted in vertices. At
// stride 1 the byte steps are 12 for positions, 6 for normals and 4 for colours. The arrays must
// have been switched on by an Enabled object.
void PackedVertices::point(std::size_t first, std::size_t stride) const
{
    const GLsizei f = GLsizei(stride * 3 * sizeof(float));
    glVertexPointer(3, GL_FLOAT, f, positions() + 3 * first);
    if (hasNormals())
        glNormalPointer(GL_SHORT, GLsizei(stride * 3 * sizeof(int16_t)),
                        mNormals.data() + 3 * first);
    if (hasColors())
        glColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(stride * 4), mColors.data() + 4 * first);
}

// OpenGL leaves the current colour and normal undefined after a draw from enabled arrays. Setting
// them to those of vertex k, the last one drawn, gives later drawing the state that immediate mode
// would have left.
void PackedVertices::leaveCurrent(std::size_t k) const
{
    if (hasColors())
        glColor4ubv(&mColors[4 * k]);
    if (hasNormals())
        glNormal3sv(&mNormals[3 * k]);
}

// Immediate-mode counterpart of the arrays, for use between glBegin and glEnd. The position goes
// last because glVertex emits the vertex with the colour and normal current at that moment.
void PackedVertices::send(std::size_t k) const
{
    if (hasColors())
        glColor4ubv(&mColors[4 * k]);
    if (hasNormals())
        glNormal3sv(&mNormals[3 * k]);
    glVertex3fv(positions() + 3 * k);
}

// Saves the client array state and switches on the arrays that the pack has. The destructor
// restores it, so the object's scope must enclose the draws, and the pack should not gain or lose
// arrays meanwhile.
PackedVertices::Enabled::Enabled(const PackedVertices& p)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (p.hasNormals())
        glEnableClientState(GL_NORMAL_ARRAY);
    if (p.hasColors())
        glEnableClientState(GL_COLOR_ARRAY);
}

PackedVertices::Enabled::~Enabled()
{
    glPopClientAttrib();
}

// ---- meshes -------------------------------------------------------------------

namespace {

// The smooth unit normal of vertex (i, j) of a grid, from the differences
// around it (u x v); at(a, b) is vertex (a, b), asked for rows j - 1 to
// j + 1 alone.
template <class At>
Vector gridNormal(At at, int nu, int nv, int i, int j, bool reversed, bool wrapU)
{
    // Inside the grid the neighbours lie on both sides; at an open edge the clamps below turn this
    // into a one-sided difference.
    int i0 = i - 1, i1 = i + 1;
    if (wrapU && nu > 2) {
        // The last column repeats the first: step over it.
        i0 = i == 0 ? nu - 2 : i0;
        // With nu = 5, columns 0 and 4 coincide: column 0 takes 3 and 1 as neighbours, and so does
        // column 4, so both get the same normal and no seam shows.
        i1 = i == nu - 1 ? 1 : i1;
    }
    i0 = std::max(0, i0);
    i1 = std::min(nu - 1, i1);
    const int j0 = std::max(0, j - 1), j1 = std::min(nv - 1, j + 1);
    // If the grid has a single row or column, one difference is zero and so is the cross product.
    const Vector n = (at(i1, j) - at(i0, j)).cross(at(i, j1) - at(i, j0)).normalized();
    return reversed ? -n : n;
}

// Grid normals worked out when read.
class GridNormalIterator : public Iterator<Vector> {
public:
    // Needs nu and nv above zero, since get() and getRun() divide by nu; Mesh checks fits() before
    // creating one.
    GridNormalIterator(Iterator<Vector>* v, int nu, int nv, bool reversed, bool wrapU)
        : mV(v),
          mNu(nu),
          mNv(nv),
          mReversed(reversed),
          mWrap(wrapU)
    {}
    const char* className() const override { return "GridNormalIterator"; }
    std::size_t size() const override { return std::size_t(mNu) * std::size_t(mNv); }
    Vector get(std::size_t k) const override
    {
        auto at = [this](int a, int b) { return mV->get(std::size_t(b) * mNu + a); };
        return gridNormal(at, mNu, mNv, int(k % mNu), int(k / mNu), mReversed, mWrap);
    }
    // Row by row, from runs of the row and of those above and below.
    void getRun(std::size_t first, std::size_t n, Vector* out) const override
    {
        const std::size_t nu = std::size_t(mNu);
        // One pass per grid row touched. With nu = 10, first = 7 and n = 8, the first pass does
        // columns 7 to 9 of row 0, the second columns 0 to 4 of row 1.
        for (std::size_t k = first; k < first + n;) {
            const int j = int(k / nu);
            const std::size_t a = k % nu, e = std::min(first + n - std::size_t(j) * nu, nu);
            // Row j from a - 1 to e, the rows beside it from a to e - 1.
            const std::size_t lo = a ? a - 1 : 0, hi = std::min(e, nu - 1),
                              row = std::size_t(j) * nu;
            fetch(mRow, row + lo, hi - lo + 1);
            if (j > 0)
                fetch(mBelow, row - nu + a, e - a);
            if (j + 1 < mNv)
                fetch(mAbove, row + nu + a, e - a);
            // Stands in for reading the source by choosing the buffer that holds the row. At the
            // first and last row gridNormal clamps to row j, so the buffer that was not fetched is
            // not read.
            auto at = [&](int c, int b) {
                const std::size_t i = std::size_t(c);
                if (b < j)
                    return mBelow[i - a];
                if (b > j)
                    return mAbove[i - a];
                return i >= lo && i <= hi ? mRow[i - lo] : mV->get(row + i);  // a wrapped column
            };
            for (std::size_t i = a; i < e; ++i)
                *out++ = gridNormal(at, mNu, mNv, int(i), j, mReversed, mWrap);
            k += e - a;
        }
    }

private:
    // Buffers grow but do not shrink. They belong to the iterator, so two getRun calls on the same
    // one must not run at the same time.
    void fetch(std::vector<Vector>& into, std::size_t first, std::size_t n) const
    {
        if (into.size() < n)
            into.resize(n);
        mV->getRun(first, n, into.data());
    }
    SO<Iterator<Vector>> mV;
    int mNu, mNv;
    bool mReversed, mWrap;
    // Kept between runs: buffers of the rows' size would be mapped afresh
    // at every run.
    mutable std::vector<Vector> mRow, mBelow, mAbove;
};

}  // namespace

// True when the grid has at least one vertex and the source covers it; extra vertices are allowed
// and ignored.
bool Mesh::fits() const
{
    return mVertices && mNu > 0 && mNv > 0 &&
           mVertices->size() >= std::size_t(mNu) * std::size_t(mNv);
}

void Mesh::render(Engine* e) const
{
    if (!e || !e->drawsGL() || mNu < 2 || mNv < 2)
        return;
    if (!fits()) {
        VRS_REPORT("mesh has fewer vertices than its grid", "size >= nu * nv");
        return;
    }
    std::size_t n = std::size_t(mNu) * std::size_t(mNv);
    // Normals or colours too few for the grid are left out, and the mesh is still drawn without
    // them.
    bool perNormal = mNormals && mNormals->size() >= n;
    bool perColor = mColors && mColors->size() >= n;
    // The shared grid counts only if it has the same vertex iterator and dimensions. packPositions
    // comes last because it does the packing, which must be done before update() can borrow the
    // result.
    const bool shared = mShared && mShared->vertices() == mVertices.get() && mShared->nu() == mNu &&
                        mShared->nv() == mNv && mShared->packPositions();
    if (!mPacked.update(n, mVertices.get(), perNormal ? mNormals.get() : nullptr,
                        perColor ? mColors.get() : nullptr, shared ? &mShared->packed() : nullptr))
        return;
    // One strip between a row and the next: vertex i of each in turn.
    if (mStrip.size() != 2 * std::size_t(mNu)) {
        mStrip.resize(2 * std::size_t(mNu));
        for (int i = 0; i < mNu; ++i) {
            mStrip[2 * i] = unsigned(i);
            mStrip[2 * i + 1] = unsigned(mNu + i);
        }
    }
    {
        PackedVertices::Enabled on(mPacked);
        SentPrimitives sent;
        for (int j = 0; j + 1 < mNv; ++j) {
            // Moving the arrays to row j lets the same indices serve every pair of rows.
            mPacked.point(std::size_t(j) * mNu);
            glDrawElements(GL_QUAD_STRIP, GLsizei(mStrip.size()), GL_UNSIGNED_INT, mStrip.data());
            // A strip has nu - 1 quads, counted as two triangles each.
            sent.add(2 * std::size_t(mNu - 1));
        }
    }
    mPacked.leaveCurrent(n - 1);
}

// A grid that does not match the mesh's vertices and size does no harm: render and boundingBox
// test for it and fall back to the mesh's own data.
void Mesh::shareVertices(GridVertices* grid)
{
    mShared = grid;
    modified();
}

Bounds Mesh::boundingBox(Engine*)
{
    Bounds b;
    if (!fits())
        return b;
    // The shared grid caches its bounds, which saves a pass over the vertices here.
    if (mShared && mShared->vertices() == mVertices.get() && mShared->nu() == mNu &&
        mShared->nv() == mNv)
        return mShared->bounds();
    forEachValue(*mVertices, std::size_t(mNu) * std::size_t(mNv),
                 [&](const Vector& v) { b.extend(v); });
    return b;
}

// Computes the normals at once and returns them as a new array, so later changes to the vertices
// do not show in it. Returns null if the vertices do not fill the grid.
Array<Vector>* Mesh::constructNormalIterator(bool reversed, bool wrapU) const
{
    if (!fits()) {
        VRS_REPORT("mesh has fewer vertices than its grid", "size >= nu * nv");
        return nullptr;
    }
    std::vector<Vector> out(std::size_t(mNu) * std::size_t(mNv));
    SO<GridNormalIterator> normals =
        new GridNormalIterator(mVertices.get(), mNu, mNv, reversed, wrapU);
    normals->getRun(0, out.size(), out.data());
    return new Array<Vector>(std::move(out));
}

// Same normals as constructNormalIterator, but computed from the vertices at every read: no array
// is stored, and vertices changed later give changed normals.
Iterator<Vector>* Mesh::gridNormals(bool reversed, bool wrapU) const
{
    if (!fits()) {
        VRS_REPORT("mesh has fewer vertices than its grid", "size >= nu * nv");
        return nullptr;
    }
    return new GridNormalIterator(mVertices.get(), mNu, mNv, reversed, wrapU);
}

// ---- grid lines ---------------------------------------------------------------

GridVertices::GridVertices(int nu, int nv, Iterator<Vector>* vertices, Iterator<Color>* colors)
    : mNu(std::max(0, nu)),
      mNv(std::max(0, nv)),
      mVertices(vertices),
      mColors(colors)
{}

// Packs positions and, if there are enough of them, colours; grid lines carry no normals.
// GridLines::render calls this before using packed().
bool GridVertices::pack() const
{
    const std::size_t n = std::size_t(mNu) * std::size_t(mNv);
    if (!mVertices || mVertices->size() < n) {
        VRS_REPORT("grid has fewer vertices than its size", "size >= nu * nv");
        return false;
    }
    const bool perColor = mColors && mColors->size() >= n;
    return mPacked.update(n, mVertices.get(), nullptr, perColor ? mColors.get() : nullptr);
}

// Used by Mesh, which has its own colours and so does not need those of the grid packed.
bool GridVertices::packPositions() const
{
    const std::size_t n = std::size_t(mNu) * std::size_t(mNv);
    if (!mVertices || mVertices->size() < n) {
        VRS_REPORT("grid has fewer vertices than its size", "size >= nu * nv");
        return false;
    }
    return mPacked.updatePositions(n, mVertices.get());
}

Bounds GridVertices::bounds() const
{
    const std::size_t n = std::size_t(mNu) * std::size_t(mNv);
    if (!mVertices || mVertices->size() < n)
        return Bounds();
    // The cached box holds as long as both the iterator and its modification stamp are the same as
    // when it was computed.
    if (mBoundsOf != mVertices.get() || mBoundsStamp != mVertices->modificationStamp()) {
        Bounds b;
        forEachValue(*mVertices, n, [&](const Vector& v) { b.extend(v); });
        mBounds = b;
        mBoundsOf = mVertices.get();
        mBoundsStamp = mVertices->modificationStamp();
    }
    return mBounds;
}

// A step below 1 becomes 1, since lineCount divides by it.
GridLines::GridLines(GridVertices* grid, Kind kind, int step)
    : mGrid(grid),
      mKind(kind),
      mStep(std::max(1, step))
{}

std::size_t GridLines::lineCount() const
{
    if (!mGrid || !mGrid->nu() || !mGrid->nv())
        return 0;
    if (mKind == Points)
        return 1;
    const std::size_t across = mKind == Rows ? mGrid->nv() : mGrid->nu();
    return (across + mStep - 1) / mStep;
}

std::size_t GridLines::lineSize() const
{
    if (!mGrid)
        return 0;
    const std::size_t nu = mGrid->nu(), nv = mGrid->nv();
    return mKind == Rows ? nu : mKind == Columns ? nv : nu * nv;
}

std::size_t GridLines::indexOf(std::size_t l, std::size_t k) const
{
    const std::size_t nu = mGrid->nu();
    switch (mKind) {
    case Rows:
        return l * mStep * nu + k;
    case Columns:
        return k * nu + l * mStep;
    default:
        return k;
    }
}

Vector GridLines::vertexAt(std::size_t l, std::size_t k) const
{
    return mGrid->vertices()->get(indexOf(l, k));
}

void GridLines::render(Engine* e) const
{
    // The order matters: lineCount() rules out a null grid before pack() is called on it.
    if (!e || !e->drawsGL() || !lineCount() || !mGrid->pack())
        return;
    const PackedVertices& p = mGrid->packed();
    const GLsizei size = GLsizei(lineSize());
    SentPrimitives sent;
    if (mKind == Columns) {
        // A column spans the whole grid, and OpenGL copies every vertex
        // between the least and the greatest index of a draw from the
        // arrays: the columns go in bands of rows, all columns of a band in
        // one draw, so that each band copies its own rows only.
        const std::size_t nu = std::size_t(mGrid->nu()), nv = std::size_t(size);
        const std::size_t lines = lineCount();
        // At least one row, even if a single row is longer than a band. For nu = 1000 this is 65.
        const std::size_t rows = std::max<std::size_t>(1, kBandVertices / nu);
        std::vector<GLuint> indices;
        std::vector<GLsizei> counts;
        std::vector<const void*> starts;
        PackedVertices::Enabled on(p);
        for (std::size_t j0 = 0; j0 + 1 < nv; j0 += rows) {
            // Bands share their border row, or the strips would have gaps between them: with 65
            // rows, the first band covers rows 0 to 65 and the second 65 to 130.
            const std::size_t j1 = std::min(nv - 1, j0 + rows), n = j1 - j0 + 1;
            // Indices are rebuilt for each band because the last may have fewer rows, and they
            // count from the band's first row, where point() puts index 0.
            indices.resize(lines * n);
            for (std::size_t l = 0; l < lines; ++l)
                for (std::size_t k = 0; k < n; ++k)
                    indices[l * n + k] = GLuint(k * nu + indexOf(l, 0));
            counts.assign(lines, GLsizei(n));
            starts.resize(lines);
            // Taken after the resize, which may move the index array.
            for (std::size_t l = 0; l < lines; ++l)
                starts[l] = indices.data() + l * n;
            p.point(j0 * nu);
            glMultiDrawElements(GL_LINE_STRIP, counts.data(), GL_UNSIGNED_INT, starts.data(),
                                GLsizei(lines));
            sent.add(lines * (n - 1));
        }
        // With a single row no segment was drawn, so the current colour and normal are left alone.
        if (nv > 1)
            p.leaveCurrent(indexOf(lines - 1, nv - 1));
        return;
    }
    {
        PackedVertices::Enabled on(p);
        for (std::size_t l = 0; l < lineCount(); ++l) {
            // Rows and points lie contiguously in the arrays, so moving the start is enough and no
            // indices are needed.
            p.point(indexOf(l, 0));
            glDrawArrays(mKind == Points ? GL_POINTS : GL_LINE_STRIP, 0, size);
            sent.add(std::size_t(size));
        }
    }
    p.leaveCurrent(indexOf(lineCount() - 1, std::size_t(size) - 1));
}

Bounds GridLines::boundingBox(Engine*)
{
    Bounds b;
    const std::size_t lines = lineCount(), size = lineSize();
    if (!lines || mGrid->vertices()->size() < std::size_t(mGrid->nu()) * mGrid->nv())
        return b;
    // Every row, every column or every point: the whole grid.
    if (mStep == 1 || mKind == Points)
        return mGrid->bounds();
    // With a larger step the skipped lines must not widen the box, so just the vertices that are
    // drawn count.
    for (std::size_t l = 0; l < lines; ++l)
        for (std::size_t k = 0; k < size; ++k)
            b.extend(vertexAt(l, k));
    return b;
}

// ---- solids -------------------------------------------------------------------

void Triangles::add(const Vector& a, const Vector& b, const Vector& c, const Vector& na,
                    const Vector& nb, const Vector& nc)
{
    vertices.insert(vertices.end(), {a, b, c});
    normals.insert(normals.end(), {na, nb, nc});
}

void Triangles::render() const
{
    // The plot views mirror the image's x axis, and every mesh drawn in them
    // faces the viewer wound clockwise seen from outside. Each triangle goes
    // out in that order, or a lit solid would show its back colour.
    glBegin(GL_TRIANGLES);
    for (std::size_t t = 0; t + 2 < vertices.size(); t += 3)
        for (std::size_t k : {t, t + 2, t + 1}) {
            glNormal3d(normals[k].x, normals[k].y, normals[k].z);
            glVertex3d(vertices[k].x, vertices[k].y, vertices[k].z);
        }
    glEnd();
}

// An empty box gives no triangles. Otherwise there are twelve, two per face, with a flat normal
// per face.
Triangles Box::tessellate() const
{
    Triangles t;
    if (mBox.isEmpty())
        return t;
    const Vector &lo = mBox.getLLF(), &hi = mBox.getURB();
    // Bits 0, 1 and 2 of the index pick the high end in x, y and z: corner 5 is (hi.x, lo.y,
    // hi.z).
    auto corner = [&](int k) {
        return Vector(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
    };
    // Faces by corner indices, counter-clockwise seen from outside.
    static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    // In the same order as the faces above; the two tables must be changed together.
    static const double normals[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                         {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    for (int f = 0; f < 6; ++f) {
        Vector n(normals[f][0], normals[f][1], normals[f][2]);
        Vector a = corner(faces[f][0]), b = corner(faces[f][1]), c = corner(faces[f][2]),
               d = corner(faces[f][3]);
        // The quad a b c d is cut along a-c, which keeps its winding in both halves.
        t.add(a, b, c, n, n, n);
        t.add(a, c, d, n, n, n);
    }
    return t;
}

void Box::render(Engine* e) const
{
    if (e && e->drawsGL())
        tessellate().render();
}

namespace {
// Keeps the argument of acos in its domain. NaN and infinities give 0, which is the equator.
double clampUnit(double v)
{
    return std::isfinite(v) ? std::max(-1.0, std::min(1.0, v)) : 0;
}
}  // namespace

// Builds gy bands of gx quads between two heights, given as z on the unit sphere, over the sweep
// angle. The cut edges stay open. A full sphere at gx = 8, gy = 4 has 2 * 8 * 4 - 2 * 8 = 48
// triangles, as the pole bands have one per column.
Triangles Sphere::tessellate(int gx, int gy) const
{
    Triangles t;
    gx = std::max(3, std::min(1024, gx));
    gy = std::max(2, std::min(1024, gy));
    // Written as a negated test so that a NaN radius is rejected too.
    if (!(mR > 0) || !std::isfinite(mR))
        return t;
    // Angles run down from the positive z pole, so the larger height gives the smaller angle; the
    // two limits may be given in either order.
    double phi0 = std::acos(clampUnit(std::max(mZMin, mZMax))),
           phi1 = std::acos(clampUnit(std::min(mZMin, mZMax)));
    double sweep =
        std::isfinite(mSweep) ? std::max(-360.0, std::min(360.0, mSweep)) * M_PI / 180 : 2 * M_PI;
    auto unit = [&](int i, int j) {
        double th = sweep * i / gx, ph = phi0 + (phi1 - phi0) * j / gy;
        // Exact poles and seam keep shared vertices equal.
        if (i == gx && std::fabs(sweep) == 2 * M_PI)
            th = 0;
        return Vector(std::sin(ph) * std::cos(th), std::sin(ph) * std::sin(th), std::cos(ph));
    };
    for (int j = 0; j < gy; ++j)
        for (int i = 0; i < gx; ++i) {
            Vector a = unit(i, j), b = unit(i, j + 1), c = unit(i + 1, j + 1), d = unit(i + 1, j);
            // At a pole two corners of the quad coincide, and the triangle that would have no area
            // is left out. If the sphere is cut before the pole, both triangles are needed.
            if (j > 0 || phi0 > 0)
                t.add(mC + a * mR, mC + b * mR, mC + d * mR, a, b, d);
            if (j < gy - 1 || phi1 < M_PI)
                t.add(mC + b * mR, mC + c * mR, mC + d * mR, b, c, d);
        }
    return t;
}

void Sphere::render(Engine* e) const
{
    if (!e || !e->drawsGL())
        return;
    int gx, gy;
    ConstantDetail::detailOf(e, gx, gy);
    tessellate(gx, gy).render();
}

// The box of the full sphere: height limits and sweep are ignored, so it may be larger than what
// is drawn.
Bounds Sphere::boundingBox(Engine*)
{
    if (!(mR > 0) || !std::isfinite(mR))
        return Bounds();
    Vector r(mR, mR, mR);
    return Bounds(mC - r, mC + r);
}

void Cone::set(const Vector& base, const Vector& top, double baseRadius, double topRadius)
{
    mBase = base;
    mTop = top;
    mRb = baseRadius;
    mRt = topRadius;
    modified();
}

// Builds the side as gy rings of gx quads in a frame with the base at the origin and the axis
// along z, then maps it into place. Negative or non-finite radii count as 0; no height or two zero
// radii give no triangles.
Triangles Cone::tessellate(int gx, int gy) const
{
    Triangles t;
    gx = std::max(3, std::min(1024, gx));
    gy = std::max(1, std::min(1024, gy));
    Vector axis = mTop - mBase;
    double h = axis.length();
    double rb = std::isfinite(mRb) ? std::max(0.0, mRb) : 0,
           rt = std::isfinite(mRt) ? std::max(0.0, mRt) : 0;
    if (!(h > 0) || !std::isfinite(h) || (rb == 0 && rt == 0))
        return t;
    Matrix m = DOF(axis, mBase).matrix();
    auto ring = [&](int i) {
        // The modulo makes the closing column equal the first bit for bit, so the side has no
        // crack.
        double th = 2 * M_PI * (i % gx) / gx;
        return Vector(std::cos(th), std::sin(th), 0);
    };
    auto point = [&](int i, double s) {
        Vector u = ring(i);
        double r = rb + (rt - rb) * s;
        return m * Vector(u.x * r, u.y * r, h * s);
    };
    auto normal = [&](int i) {
        Vector u = ring(i);
        // Perpendicular to the slanted side. For base radius 3, top radius 0 and height 4, the
        // normal at angle 0 is (4, 0, 3) / 5 = (0.8, 0, 0.6). It is a direction and must not take
        // the translation that point() applies.
        return m.transformDirection(Vector(u.x * h, u.y * h, rb - rt).normalized());
    };
    for (int j = 0; j < gy; ++j) {
        double s0 = double(j) / gy, s1 = double(j + 1) / gy;
        for (int i = 0; i < gx; ++i) {
            Vector a = point(i, s0), b = point(i + 1, s0), c = point(i + 1, s1), d = point(i, s1);
            Vector na = normal(i), nb = normal(i + 1);
            t.add(a, b, c, na, nb, nb);
            // At a pointed top c and d are the same point, so this triangle would be empty.
            if (!(j == gy - 1 && rt == 0))
                t.add(a, c, d, na, nb, na);
        }
    }
    if (mClosed) {
        Vector down = m.transformDirection(Vector(0, 0, -1)), up = -down;
        for (int i = 0; i < gx; ++i) {
            if (rb > 0)
                t.add(mBase, point(i + 1, 0), point(i, 0), down, down, down);
            if (rt > 0)
                t.add(mTop, point(i, 1), point(i + 1, 1), up, up, up);
        }
    }
    return t;
}

void Cone::render(Engine* e) const
{
    if (!e || !e->drawsGL())
        return;
    int gx, gy;
    ConstantDetail::detailOf(e, gx, gy);
    // The side is straight and its normals do not change along the axis, so one ring is enough
    // whatever gy is.
    tessellate(gx, 1).render();
}

// The cone lies within the hull of its two end discs, so their boxes together enclose it. Without
// an axis the box stays empty.
Bounds Cone::boundingBox(Engine*)
{
    Vector a = (mTop - mBase).normalized();
    Bounds b;
    if (a == Vector())
        return b;
    // Extent of a disc about axis a along coordinate k: r sqrt(1 - a_k^2).
    auto disc = [&](const Vector& c, double r) {
        r = std::isfinite(r) ? std::max(0.0, r) : 0;
        Vector ext;
        // For an axis along z this gives (r, r, 0). The max keeps rounding in a[k] from putting a
        // negative number under the root.
        for (int k = 0; k < 3; ++k)
            ext[k] = r * std::sqrt(std::max(0.0, 1 - a[k] * a[k]));
        b += Bounds(c - ext, c + ext);
    };
    disc(mBase, mRb);
    disc(mTop, mRt);
    return b;
}

// ---- camera -------------------------------------------------------------------

CameraInfo::CameraInfo(const Engine* e, bool local)
{
    if (!e) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    bool ok = true;
    Matrix inv = (local ? e->modelviewMatrix() : e->viewingMatrix()).inverse(&ok);
    if (!ok)
        return;
    // In eye space the eye is the origin and looks along -z; the inverse takes both back.
    mPos = inv * Vector();
    Vector far = inv * Vector(0, 0, -1);
    // The difference removes the translation, and normalizing removes any scale in the matrix.
    mDir = (far - mPos).normalized();
    // The view's origin lies at depth -viewing(2, 3) in front of the eye.
    double d = -e->viewingMatrix()(2, 3);
    // If viewing(2, 3) is -10, the focus lies 10 eye-space units ahead. If the origin is not in
    // front of the eye, the focus falls on the eye position.
    mFocus = inv * Vector(0, 0, -(d > 0 ? d : 0));
}

}  // namespace VRS
