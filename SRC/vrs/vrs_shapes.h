// Shapes over data (line, point and mesh sets), solids tessellated by the
// detail in force (box, sphere, cone, cylinder) and the camera as seen
// from inside a scene.
#pragma once

#include "vrs_gl.h"

namespace VRS {

// Lines over the primitive types of a polygon set (1..10): point and line
// types draw as such, face types draw their edges.
class LineSet : public PolygonSet {
public:
    explicit LineSet(int type = 3, Iterator<Vector>* vertices = nullptr,
                     Iterator<Vector>* normals = nullptr, Iterator<Color>* colors = nullptr)
        : PolygonSet(type, vertices, normals, colors)
    {}
    const char* className() const override { return "LineSet"; }
    void render(Engine* e) const override;
};

// A point at every vertex.
class PointSet : public PolygonSet {
public:
    explicit PointSet(Iterator<Vector>* vertices = nullptr, Iterator<Vector>* normals = nullptr,
                      Iterator<Color>* colors = nullptr)
        : PolygonSet(1, vertices, normals, colors)
    {}
    const char* className() const override { return "PointSet"; }
};

// Arrays of 4 MB and more on huge pages where the system allows it, so
// that a dense mesh's arrays fault in 2 MB at a time rather than 4 KB.
void* allocateBig(std::size_t bytes);
void freeBig(void* p, std::size_t bytes);

// Keeps up to 64 MB of freed heap in the process instead of handing the
// heap's top back to the kernel at each free.  Drawing a dense grid makes
// the GL driver take and free the memory of the primitives it queues, up
// to two batches of some 16 MB at a time; handed back, it faults in again
// with the next batch, which costs more than the drawing.  Blocks above
// the allocator's mmap threshold still go straight back.  Called once when
// the program starts.
void keepFreedHeap();

template <class T>
struct BigArrayAllocator {
    using value_type = T;
    BigArrayAllocator() = default;
    template <class U>
    BigArrayAllocator(const BigArrayAllocator<U>&)
    {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateBig(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { freeBig(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BigArrayAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const BigArrayAllocator<U>&) const
    {
        return false;
    }
};

template <class T>
using BigArray = std::vector<T, BigArrayAllocator<T>>;

// The vertex data of a shape as OpenGL's vertex arrays take it: positions
// as floats, unit normals as shorts, colours as bytes, one of each per
// vertex.  Packed from the shape's sequences when first drawn, and again
// when one of them has changed or been replaced.
class PackedVertices {
public:
    // Packs the first n values of each sequence given (normals and colours
    // may be null); false, with nothing packed, when one is shorter.  The
    // positions are those of positionsFrom when it has packed the same
    // vertices, n of them, and stays so while this packing is drawn.
    bool update(std::size_t n, Iterator<Vector>* vertices, Iterator<Vector>* normals,
                Iterator<Color>* colors, const PackedVertices* positionsFrom = nullptr);
    // The positions alone, the rest kept when n is the count packed (else
    // dropped); false, with nothing packed, when vertices are too few.
    bool updatePositions(std::size_t n, Iterator<Vector>* vertices);
    // Points the packed arrays at vertex first, then every stride-th one.
    void point(std::size_t first, std::size_t stride = 1) const;
    // Sends vertex k alone, between glBegin and glEnd.
    void send(std::size_t k) const;
    // Makes the colour and normal of vertex k current, as sending it last
    // would: drawing from arrays leaves them undefined, and shapes drawn
    // next without their own (lines in a lit scene) take them.
    void leaveCurrent(std::size_t k) const;
    std::size_t count() const { return mCount; }
    bool hasNormals() const { return !mNormals.empty(); }
    bool hasColors() const { return !mColors.empty(); }
    // Bytes of the arrays this packing holds itself.
    std::size_t bytes() const
    {
        return mPositions.size() * sizeof(float) + mNormals.size() * sizeof(int16_t) +
               mColors.size();
    }
    bool sharesPositions() const { return mPositionsFrom != nullptr; }

    // Turns on the client arrays of a packing while it lives.
    class Enabled {
    public:
        explicit Enabled(const PackedVertices& p);
        ~Enabled();
        Enabled(const Enabled&) = delete;
        Enabled& operator=(const Enabled&) = delete;
    };

private:
    template <class T>
    struct Source {
        SO<Iterator<T>> it;
        uint64_t stamp = 0;
        bool same(Iterator<T>* i) const
        {
            return it.get() == i && (!i || i->modificationStamp() == stamp);
        }
        void take(Iterator<T>* i)
        {
            it = i;
            stamp = i ? i->modificationStamp() : 0;
        }
        // Packs the first n values of i (none when i is null) into out,
        // width entries a value written by put, and takes i as the source.
        template <class Out, class Put>
        void pack(BigArray<Out>& out, Iterator<T>* i, std::size_t n, std::size_t width, Put put)
        {
            out.resize(i ? width * n : 0);
            Out* to = out.data();
            if (i)
                forEachValue(*i, n, [&](const T& v) {
                    put(v, to);
                    to += width;
                });
            take(i);
        }
    };
    const float* positions() const
    {
        return mPositionsFrom ? mPositionsFrom->mPositions.data() : mPositions.data();
    }
    Source<Vector> mVertexSource, mNormalSource;
    Source<Color> mColorSource;
    std::size_t mCount = 0;
    BigArray<float> mPositions;
    const PackedVertices* mPositionsFrom = nullptr;
    BigArray<int16_t> mNormals;
    BigArray<uint8_t> mColors;
};

class GridVertices;

// A filled grid of nu x nv vertices, u running fastest (vertex j nu + i is
// column i of row j), drawn as quadrilateral strips between rows from
// packed vertex arrays.  Normals and colours are used when there is one per
// vertex.
class Mesh : public Shape {
public:
    Mesh(int nu = 0, int nv = 0, Iterator<Vector>* vertices = nullptr,
         Iterator<Vector>* normals = nullptr, Iterator<Color>* colors = nullptr);
    const char* className() const override { return "Mesh"; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    int nu() const { return mNu; }
    int nv() const { return mNv; }
    void setVertexIterator(Iterator<Vector>* v)
    {
        mVertices = v;
        modified();
    }
    void setNormalIterator(Iterator<Vector>* n)
    {
        mNormals = n;
        modified();
    }
    void setColorIterator(Iterator<Color>* c)
    {
        mColors = c;
        modified();
    }
    Iterator<Vector>* vertexIterator() const { return mVertices.get(); }
    Iterator<Vector>* normalIterator() const { return mNormals.get(); }
    Iterator<Color>* colorIterator() const { return mColors.get(); }
    // Smooth unit normals of the current vertices, one per vertex, from the
    // grid differences around each vertex (u x v); reversed turns them
    // around, wrapU joins the first and last column.  Where the grid is
    // degenerate the normal is zero.  Null when the grid does not fit.
    Array<Vector>* constructNormalIterator(bool reversed = false, bool wrapU = false) const;
    // The same normals worked out from the vertices when read, so that no
    // copy of them is kept.  Null when the grid does not fit.
    Iterator<Vector>* gridNormals(bool reversed = false, bool wrapU = false) const;
    // Bytes of the vertex arrays packed for drawing (0 before the first).
    std::size_t packedBytes() const { return mPacked.bytes(); }
    // Draws from the positions the grid packs for its lines when it has
    // the same vertices and size, rather than from a copy of its own.
    void shareVertices(GridVertices* grid);

private:
    bool fits() const;
    int mNu, mNv;
    SO<GridVertices> mShared;
    SO<Iterator<Vector>> mVertices, mNormals;
    SO<Iterator<Color>> mColors;
    mutable PackedVertices mPacked;
    mutable std::vector<unsigned> mStrip;
};

// The vertices of a grid of nu x nv vertices (u running fastest) with one
// colour per vertex, packed once for the GridLines drawn over it.
class GridVertices : public SharedObj {
public:
    GridVertices(int nu, int nv, Iterator<Vector>* vertices, Iterator<Color>* colors = nullptr);
    const char* className() const override { return "GridVertices"; }
    int nu() const { return mNu; }
    int nv() const { return mNv; }
    Iterator<Vector>* vertices() const { return mVertices.get(); }
    Iterator<Color>* colors() const { return mColors.get(); }
    void setColors(Iterator<Color>* c)
    {
        mColors = c;
        modified();
    }
    // Packs what changed; false when the grid has fewer vertices than nu nv.
    bool pack() const;
    // The same for the positions alone.
    bool packPositions() const;
    const PackedVertices& packed() const { return mPacked; }
    // The bounding box of all nu nv vertices (empty when there are fewer),
    // worked out again only when they have changed: the filled mesh and the
    // lines over the grid all ask for it.
    Bounds bounds() const;

private:
    int mNu, mNv;
    SO<Iterator<Vector>> mVertices;
    SO<Iterator<Color>> mColors;
    mutable PackedVertices mPacked;
    mutable Bounds mBounds;
    mutable const Iterator<Vector>* mBoundsOf = nullptr;
    mutable uint64_t mBoundsStamp = 0;
};

// Lines over a grid's vertices: every step-th row (Rows, nu vertices each),
// every step-th column (Columns, nv vertices each), or every vertex as a
// point (Points), drawn from the grid's packed arrays.  Colours are used
// when there is one per vertex.
class GridLines : public Shape {
public:
    enum Kind { Rows, Columns, Points };
    GridLines(GridVertices* grid, Kind kind, int step = 1);
    const char* className() const override { return "GridLines"; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    GridVertices* grid() const { return mGrid.get(); }
    Kind kind() const { return mKind; }
    // The number of lines (of points: 1), the vertices of each and vertex
    // k of line l.
    std::size_t lineCount() const;
    std::size_t lineSize() const;
    Vector vertexAt(std::size_t l, std::size_t k) const;
    Iterator<Vector>* vertices() const { return mGrid->vertices(); }
    Iterator<Color>* colors() const { return mGrid->colors(); }

private:
    // The grid index of vertex k of line l.
    std::size_t indexOf(std::size_t l, std::size_t k) const;
    SO<GridVertices> mGrid;
    Kind mKind;
    int mStep;
};

// Triangles of a solid: each three vertices make one, with unit normals.
struct Triangles {
    std::vector<Vector> vertices, normals;
    void add(const Vector& a, const Vector& b, const Vector& c, const Vector& na, const Vector& nb,
             const Vector& nc);
    void render() const;
    std::size_t count() const { return vertices.size() / 3; }
};

// An axis-aligned box between two corners.
class Box : public Shape {
public:
    Box(const Vector& a = Vector(), const Vector& b = Vector(1, 1, 1)) : mBox(a, b) {}
    const char* className() const override { return "Box"; }
    void setBox(const Bounds& b)
    {
        mBox = b;
        modified();
    }
    const Bounds& getBox() const { return mBox; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override { return mBox; }
    Triangles tessellate() const;

private:
    Bounds mBox;
};

// A sphere, or the part of it between the heights zMin and zMax (given as
// fractions of the radius, -1..1 is whole) and the sweep in degrees about z.
class Sphere : public Shape {
public:
    Sphere(double radius = 1, const Vector& center = Vector(), double zMin = -1, double zMax = 1,
           double sweep = 360)
        : mR(radius),
          mC(center),
          mZMin(zMin),
          mZMax(zMax),
          mSweep(sweep)
    {}
    const char* className() const override { return "Sphere"; }
    void setRadius(double r)
    {
        mR = r;
        modified();
    }
    void setCenter(const Vector& c)
    {
        mC = c;
        modified();
    }
    double radius() const { return mR; }
    const Vector& center() const { return mC; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    // gridX segments around, gridY from top to bottom.
    Triangles tessellate(int gridX, int gridY) const;

private:
    double mR;
    Vector mC;
    double mZMin, mZMax, mSweep;
};

// A frustum from a base disc to a top disc (top radius 0 gives a cone
// ending in a point); closed puts discs on its ends.
class Cone : public Shape {
public:
    Cone(const Vector& base = Vector(), const Vector& top = Vector(0, 0, 1), double baseRadius = 1,
         double topRadius = 0, bool closed = true)
        : mBase(base),
          mTop(top),
          mRb(baseRadius),
          mRt(topRadius),
          mClosed(closed)
    {}
    const char* className() const override { return "Cone"; }
    void set(const Vector& base, const Vector& top, double baseRadius, double topRadius);
    const Vector& base() const { return mBase; }
    const Vector& top() const { return mTop; }
    double baseRadius() const { return mRb; }
    double topRadius() const { return mRt; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    Triangles tessellate(int gridX, int gridY) const;

private:
    Vector mBase, mTop;
    double mRb, mRt;
    bool mClosed;
};

class Cylinder : public Cone {
public:
    Cylinder(const Vector& base = Vector(), const Vector& top = Vector(0, 0, 1), double radius = 1,
             bool closed = true)
        : Cone(base, top, radius, radius, closed)
    {}
    const char* className() const override { return "Cylinder"; }
};

// The camera as seen from where it is made during drawing: in the local
// coordinates there (local true) or in those of the scene view (false).
// Focus is the point on the line of sight nearest to the view's origin.
class CameraInfo {
public:
    CameraInfo(const Engine* e, bool local = true);
    const Vector& position() const { return mPos; }
    const Vector& direction() const { return mDir; }
    const Vector& focus() const { return mFocus; }

private:
    Vector mPos, mDir{0, 0, -1}, mFocus;
};

}  // namespace VRS
