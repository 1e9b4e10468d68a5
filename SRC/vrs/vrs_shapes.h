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

// A filled grid of nu x nv vertices, u running fastest (vertex j nu + i is
// column i of row j), drawn as quadrilateral strips between rows.  Normals
// and colours are used when there is one per vertex.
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

private:
    bool fits() const;
    int mNu, mNv;
    SO<Iterator<Vector>> mVertices, mNormals;
    SO<Iterator<Color>> mColors;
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
