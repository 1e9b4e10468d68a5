// Integer geometry of the formula kit, in canvas units; y grows downwards.
#ifndef KALIX_TARK_GEOMETRY_H
#define KALIX_TARK_GEOMETRY_H

#include <cstdint>

namespace Tark {

class Translator;

// Stores a 64-bit intermediate into a 32-bit field, saturating.
constexpr int32_t sat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

struct Point {
    int32_t x, y;

    constexpr Point() : x(0), y(0) {}
    constexpr Point(long px, long py) : x(sat32(px)), y(sat32(py)) {}

    Point& operator+=(Point const& p)
    {
        x = sat32(int64_t(x) + p.x);
        y = sat32(int64_t(y) + p.y);
        return *this;
    }
    Point& operator-=(Point const& p)
    {
        x = sat32(int64_t(x) - p.x);
        y = sat32(int64_t(y) - p.y);
        return *this;
    }
};

inline Point operator+(Point a, Point const& b)
{
    return a += b;
}
inline Point operator-(Point a, Point const& b)
{
    return a -= b;
}
inline Point operator-(Point const& a)
{
    return Point(-int64_t(a.x), -int64_t(a.y));
}
inline bool operator==(Point const& a, Point const& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(Point const& a, Point const& b)
{
    return !(a == b);
}

struct Extent {
    int32_t width, height;

    constexpr Extent() : width(0), height(0) {}
    constexpr Extent(long w, long h) : width(sat32(w)), height(sat32(h)) {}
};

inline bool operator==(Extent const& a, Extent const& b)
{
    return a.width == b.width && a.height == b.height;
}
inline bool operator!=(Extent const& a, Extent const& b)
{
    return !(a == b);
}

// Edges are inclusive coordinates.
struct Rect {
    int32_t top, left, bottom, right;

    constexpr Rect() : top(0), left(0), bottom(0), right(0) {}
    constexpr Rect(long t, long l, long b, long r)
        : top(sat32(t)),
          left(sat32(l)),
          bottom(sat32(b)),
          right(sat32(r))
    {}
    // Normalised rectangle spanned by two corners.
    Rect(Point a, Point b);

    Point top_left() const { return Point(left, top); }
    Point bottom_right() const { return Point(right, bottom); }
    void top_left(Point p)
    {
        top = p.y;
        left = p.x;
    }
    void bottom_right(Point p)
    {
        bottom = p.y;
        right = p.x;
    }

    long width() const { return long(right) - left; }
    long height() const { return long(bottom) - top; }
    Extent extent() const { return Extent(width(), height()); }

    void merge(Rect const& r);
    void merge(Point p);
    bool intersects(Rect const& r) const;

    Rect& operator+=(Point const& p);
    Rect& operator-=(Point const& p);
};

bool operator==(Rect const& a, Rect const& b);
inline bool operator!=(Rect const& a, Rect const& b)
{
    return !(a == b);
}

// The size of a glyph around its baseline.
struct Box {
    int32_t width, ascent, descent;

    constexpr Box() : width(0), ascent(0), descent(0) {}
    constexpr Box(long w, long a, long d) : width(sat32(w)), ascent(sat32(a)), descent(sat32(d)) {}

    Extent extent() const { return Extent(width, int64_t(ascent) + descent); }

    // Grows this box to cover b placed with its origin at p.
    void merge(Box const& b, Point const& p);
    // The same, reporting where the old content and b start in the result.
    void merge(Box const& b, Point const& p, Point& self_origin, Point& other_origin);

    static Box const zero;
    static Box const unconstrained;
};

bool operator==(Box const& a, Box const& b);
inline bool operator!=(Box const& a, Box const& b)
{
    return !(a == b);
}

// A box placed at an origin: x the left edge, y the baseline.
struct Allocation {
    Point origin;
    Box box;

    Allocation() {}
    Allocation(Point const& o, Box const& b) : origin(o), box(b) {}

    long left() const { return origin.x; }
    long right() const { return long(origin.x) + box.width; }
    long top() const { return long(origin.y) - box.ascent; }
    long bottom() const { return long(origin.y) + box.descent; }
    Rect rect() const { return Rect(top(), left(), bottom(), right()); }
    bool contains(Point const& p) const;
};

bool operator==(Allocation const& a, Allocation const& b);
inline bool operator!=(Allocation const& a, Allocation const& b)
{
    return !(a == b);
}

// A rectangle in the coordinates of a canvas's device origin.
struct Extension : Rect {
    Extension() {}
    Extension(long t, long l, long b, long r) : Rect(t, l, b, r) {}
    explicit Extension(Rect const& r) : Rect(r) {}
    Extension(Translator const* t, Allocation const& a);
    Extension(Translator const* t, Rect const& r);

    void set(Translator const* t, Allocation const& a);
    void set(Translator const* t, Rect const& r);
    void clear() { top = left = bottom = right = 0; }
    void merge(Extension const& e) { Rect::merge(e); }
    void merge(Translator const* t, Allocation const& a);
    void merge(Translator const* t, Rect const& r);
};

}  // namespace Tark

#endif
