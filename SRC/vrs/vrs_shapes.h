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
    int nu() const { return nu_; }
    int nv() const { return nv_; }
    void setVertexIterator(Iterator<Vector>* v)
    {
        vertices_ = v;
        modified();
    }
    void setNormalIterator(Iterator<Vector>* n)
    {
        normals_ = n;
        modified();
    }
    void setColorIterator(Iterator<Color>* c)
    {
        colors_ = c;
        modified();
    }
    Iterator<Vector>* vertexIterator() const { return vertices_.get(); }
    Iterator<Vector>* normalIterator() const { return normals_.get(); }
    Iterator<Color>* colorIterator() const { return colors_.get(); }
    // Smooth unit normals of the current vertices, one per vertex, from the
    // grid differences around each vertex (u x v); reversed turns them
    // around, wrapU joins the first and last column.  Where the grid is
    // degenerate the normal is zero.  Null when the grid does not fit.
    Array<Vector>* constructNormalIterator(bool reversed = false, bool wrapU = false) const;

private:
    bool fits() const;
    int nu_, nv_;
    SO<Iterator<Vector>> vertices_, normals_;
    SO<Iterator<Color>> colors_;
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
    Box(const Vector& a = Vector(), const Vector& b = Vector(1, 1, 1)) : box_(a, b) {}
    const char* className() const override { return "Box"; }
    void setBox(const Bounds& b)
    {
        box_ = b;
        modified();
    }
    const Bounds& getBox() const { return box_; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override { return box_; }
    Triangles tessellate() const;

private:
    Bounds box_;
};

// A sphere, or the part of it between the heights zMin and zMax (given as
// fractions of the radius, -1..1 is whole) and the sweep in degrees about z.
class Sphere : public Shape {
public:
    Sphere(double radius = 1, const Vector& center = Vector(), double zMin = -1, double zMax = 1,
           double sweep = 360)
        : r_(radius),
          c_(center),
          zMin_(zMin),
          zMax_(zMax),
          sweep_(sweep)
    {}
    const char* className() const override { return "Sphere"; }
    void setRadius(double r)
    {
        r_ = r;
        modified();
    }
    void setCenter(const Vector& c)
    {
        c_ = c;
        modified();
    }
    double radius() const { return r_; }
    const Vector& center() const { return c_; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    // gridX segments around, gridY from top to bottom.
    Triangles tessellate(int gridX, int gridY) const;

private:
    double r_;
    Vector c_;
    double zMin_, zMax_, sweep_;
};

// A frustum from a base disc to a top disc (top radius 0 gives a cone
// ending in a point); closed puts discs on its ends.
class Cone : public Shape {
public:
    Cone(const Vector& base = Vector(), const Vector& top = Vector(0, 0, 1), double baseRadius = 1,
         double topRadius = 0, bool closed = true)
        : base_(base),
          top_(top),
          rb_(baseRadius),
          rt_(topRadius),
          closed_(closed)
    {}
    const char* className() const override { return "Cone"; }
    void set(const Vector& base, const Vector& top, double baseRadius, double topRadius);
    const Vector& base() const { return base_; }
    const Vector& top() const { return top_; }
    double baseRadius() const { return rb_; }
    double topRadius() const { return rt_; }
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    Triangles tessellate(int gridX, int gridY) const;

private:
    Vector base_, top_;
    double rb_, rt_;
    bool closed_;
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
    const Vector& position() const { return pos_; }
    const Vector& direction() const { return dir_; }
    const Vector& focus() const { return focus_; }

private:
    Vector pos_, dir_{0, 0, -1}, focus_;
};

}  // namespace VRS
