/*
 * Implements the rectangle and box arithmetic behind layout and damage tracking. Sums are formed
 * in 64 bits and saturated into 32-bit fields, so large coordinates stick at the limit instead of
 * wrapping. Extension reuses the Rect operations after shifting its input by a translator's
 * offset.
 */
#include "tark/tark_geometry.h"

#include "tark/tark_canvas.h"

#include <algorithm>

namespace Tark {

// Both constants use a constexpr constructor with constant arguments, so they are ready before any
// dynamic initialisation runs.
Box const Box::zero(0, 0, 0);
Box const Box::unconstrained(2147483647, 2147483647, 2147483647);

Rect::Rect(Point a, Point b)
    : top(std::min(a.y, b.y)),
      left(std::min(a.x, b.x)),
      bottom(std::max(a.y, b.y)),
      right(std::max(a.x, b.x))
{}

// An empty Rect() is not neutral here: it is the point (0, 0), and merging 10..20 into it gives
// 0..20. Start from a real rectangle or point.
void Rect::merge(Rect const& r)
{
    top = std::min(top, r.top);
    left = std::min(left, r.left);
    bottom = std::max(bottom, r.bottom);
    right = std::max(right, r.right);
}

void Rect::merge(Point p)
{
    // The else branches rely on top <= bottom and left <= right; a point beyond one edge then
    // cannot be beyond the opposite one.
    if (p.y < top)
        top = p.y;
    else if (p.y > bottom)
        bottom = p.y;
    if (p.x < left)
        left = p.x;
    else if (p.x > right)
        right = p.x;
}

bool Rect::intersects(Rect const& r) const
{
    // Edges are inclusive, so rectangles that merely share an edge intersect: right 10 meets left
    // 10 but not left 11.
    return !(r.right < left || right < r.left || r.bottom < top || bottom < r.top);
}

Rect& Rect::operator+=(Point const& p)
{
    // Each edge saturates separately, so a rectangle pushed against the limit loses size.
    left = sat32(int64_t(left) + p.x);
    right = sat32(int64_t(right) + p.x);
    top = sat32(int64_t(top) + p.y);
    bottom = sat32(int64_t(bottom) + p.y);
    return *this;
}

Rect& Rect::operator-=(Point const& p)
{
    left = sat32(int64_t(left) - p.x);
    right = sat32(int64_t(right) - p.x);
    top = sat32(int64_t(top) - p.y);
    bottom = sat32(int64_t(bottom) - p.y);
    return *this;
}

bool operator==(Rect const& a, Rect const& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

void Box::merge(Box const& b, Point const& p)
{
    // A negative p.x widens the box to the left. With width 10, b.width 5 and p.x -3 the result is
    // max(10, 2) + 3 = 13.
    int64_t const w = std::max<int64_t>(width, int64_t(p.x) + b.width) - std::min<int64_t>(p.x, 0);
    // All three results are computed before a field is stored, so b may be this box itself.
    int64_t const a = std::max<int64_t>(ascent, int64_t(b.ascent) - p.y);
    int64_t const d = std::max<int64_t>(descent, int64_t(p.y) + b.descent);
    width = sat32(w);
    ascent = sat32(a);
    descent = sat32(d);
}

void Box::merge(Box const& b, Point const& p, Point& self_origin, Point& other_origin)
{
    merge(b, p);
    if (p.x >= 0) {
        self_origin = Point(0, 0);
        other_origin = Point(p.x, p.y);
    } else {
        // The baseline stays put, so only x moves: p.x -3 puts the old content at 3 and b at 0.
        self_origin = Point(-int64_t(p.x), 0);
        other_origin = Point(0, p.y);
    }
}

bool operator==(Box const& a, Box const& b)
{
    return a.width == b.width && a.ascent == b.ascent && a.descent == b.descent;
}

bool Allocation::contains(Point const& p) const
{
    return left() <= p.x && p.x <= right() && top() <= p.y && p.y <= bottom();
}

bool operator==(Allocation const& a, Allocation const& b)
{
    return a.origin == b.origin && a.box == b.box;
}

Extension::Extension(Translator const* t, Allocation const& a)
{
    set(t, a);
}

Extension::Extension(Translator const* t, Rect const& r)
{
    set(t, r);
}

void Extension::set(Translator const* t, Allocation const& a)
{
    set(t, a.rect());
}

void Extension::set(Translator const* t, Rect const& r)
{
    // Copy first, then shift; a null translator leaves the coordinates as given.
    Rect::operator=(r);
    if (t)
        *this += t->translation();
}

void Extension::merge(Translator const* t, Allocation const& a)
{
    merge(t, a.rect());
}

void Extension::merge(Translator const* t, Rect const& r)
{
    // Only r is translated, because this extension already is in device coordinates.
    Extension e(t, r);
    Rect::merge(e);
}

}  // namespace Tark
