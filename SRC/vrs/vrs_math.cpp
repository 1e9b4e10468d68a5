/*
 * Does the out-of-line arithmetic for vectors, 4 x 4 matrices, boxes, directed frames and colours.
 * Matrices keep rows first and act on column vectors, so in a product the right factor applies
 * first; DOF::matrix relies on this to turn before it moves. Normalizing underlies the rotations:
 * a zero or non-finite axis comes back as the zero vector, which the callers test for. Boxes grow
 * from an inverted empty state through extend, and the box operations check for that state first.
 * Colours pass between doubles and packed 32-bit words through colorByte and colorOfWord.
 */
#include "vrs_math.h"

#include <algorithm>
#include <cmath>

namespace VRS {

double Vector::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

bool Vector::isFinite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

Vector Vector::normalized() const
{
    Vector v = *this;
    if (!v.isFinite())
        return Vector();
    double l = v.length();
    return l > 0 ? v / l : Vector();
}

Vector& Vector::normalize()
{
    if (!isFinite())
        return *this;
    double l = length();
    // Finite parts can still have an infinite length, as 1e200 squared overflows; dividing by it
    // would turn the vector into zero, so it is left alone.
    if (l > 0 && std::isfinite(l))
        *this = *this / l;
    return *this;
}

Matrix::Matrix(int type)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            mM[r][c] = (type == Identity && r == c) ? 1.0 : 0.0;
    // An unknown type has already been filled with zeros by the loop above.
    if (type != Identity && type != Zero)
        VRS_REPORT("unknown matrix type", "type == 0 || type == 3");
}

// Index 7, for example, lands in row 1, column 3.
Matrix::Matrix(const double rowMajor[16])
{
    for (int i = 0; i < 16; ++i)
        mM[i / 4][i % 4] = rowMajor[i];
}

Matrix Matrix::operator*(const Matrix& o) const
{
    Matrix p(Zero);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += mM[r][k] * o.mM[k][c];
            p.mM[r][c] = s;
        }
    return p;
}

Vector Matrix::operator*(const Vector& p) const
{
    double v[3];
    for (int r = 0; r < 3; ++r)
        v[r] = mM[r][0] * p.x + mM[r][1] * p.y + mM[r][2] * p.z + mM[r][3];
    // The bottom row gives w; it is 1 for rotations, scalings and translations, which thus skip
    // the division. With w = 2 the result is halved.
    double w = mM[3][0] * p.x + mM[3][1] * p.y + mM[3][2] * p.z + mM[3][3];
    if (w != 0 && w != 1)
        return {v[0] / w, v[1] / w, v[2] / w};
    return {v[0], v[1], v[2]};
}

// Leaving out the fourth column keeps translations from moving a direction; scalings still change
// its length.
Vector Matrix::transformDirection(const Vector& d) const
{
    return {mM[0][0] * d.x + mM[0][1] * d.y + mM[0][2] * d.z,
            mM[1][0] * d.x + mM[1][1] * d.y + mM[1][2] * d.z,
            mM[2][0] * d.x + mM[2][1] * d.y + mM[2][2] * d.z};
}

bool Matrix::operator==(const Matrix& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (mM[r][c] != o.mM[r][c])
                return false;
    return true;
}

Matrix Matrix::transposed() const
{
    Matrix t(Zero);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.mM[r][c] = mM[c][r];
    return t;
}

// Gauss-Jordan elimination with partial pivoting.
Matrix Matrix::inverse(bool* invertible) const
{
    double a[4][8];
    double scale = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = mM[r][c];
            a[r][c + 4] = r == c ? 1 : 0;
            // The largest entry sets the yardstick for the pivots, so a matrix that is small
            // throughout can still be inverted.
            scale = std::max(scale, std::fabs(mM[r][c]));
        }
    bool ok = scale > 0 && std::isfinite(scale);
    for (int col = 0; ok && col < 4; ++col) {
        int piv = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col]))
                piv = r;
        // A pivot this small against the largest entry counts as zero: scaling by (1e-15, 1, 1) is
        // refused, although its determinant is not 0.
        if (std::fabs(a[piv][col]) <= scale * 1e-14) {
            ok = false;
            break;
        }
        if (piv != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[piv][c], a[col][c]);
        // Copied first, because the loop overwrites a[col][col] with 1 at c = col and the later
        // columns still need the old value.
        double d = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0)
                continue;
            double f = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    if (invertible)
        *invertible = ok;
    if (!ok) {
        VRS_REPORT("matrix not invertible", "det != 0");
        return Matrix();
    }
    // The left half is now the identity and the right half, which began as the identity, holds the
    // inverse.
    Matrix inv(Zero);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv.mM[r][c] = a[r][c + 4];
    return inv;
}

// Reduces a copy to upper triangular form and multiplies the pivots. Only an exactly zero column
// ends it early, unlike the relative limit in inverse.
double Matrix::determinant() const
{
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = mM[r][c];
    double det = 1;
    for (int col = 0; col < 4; ++col) {
        int piv = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col]))
                piv = r;
        if (a[piv][col] == 0)
            return 0;
        if (piv != col) {
            for (int c = 0; c < 4; ++c)
                std::swap(a[piv][c], a[col][c]);
            // Each exchange of two rows flips the sign of the determinant.
            det = -det;
        }
        det *= a[col][col];
        for (int r = col + 1; r < 4; ++r) {
            double f = a[r][col] / a[col][col];
            for (int c = col; c < 4; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    return det;
}

Matrix Matrix::scaling(const Vector& s)
{
    const double rows[16] = {s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1};
    return Matrix(rows);
}

Matrix Matrix::translation(const Vector& t)
{
    const double rows[16] = {1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1};
    return Matrix(rows);
}

Matrix Matrix::rotation(const Vector& axis, double degrees)
{
    Vector u = axis.normalized();
    Matrix m;
    if (u == Vector())
        return m;
    // With axis +z and 90 degrees, c is about 0 and s is 1, so [0][1] = -1 and [1][0] = 1: +x
    // turns to +y.
    double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    m.mM[0][0] = t * u.x * u.x + c;
    m.mM[0][1] = t * u.x * u.y - s * u.z;
    m.mM[0][2] = t * u.x * u.z + s * u.y;
    m.mM[1][0] = t * u.x * u.y + s * u.z;
    m.mM[1][1] = t * u.y * u.y + c;
    m.mM[1][2] = t * u.y * u.z - s * u.x;
    m.mM[2][0] = t * u.x * u.z - s * u.y;
    m.mM[2][1] = t * u.y * u.z + s * u.x;
    m.mM[2][2] = t * u.z * u.z + c;
    return m;
}

// The translation, column 3 here, ends up in out[12] to out[14].
void Matrix::toColumnMajor(double out[16]) const
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = mM[r][c];
}

Matrix Matrix::fromColumnMajor(const double in[16])
{
    Matrix m(Zero);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m.mM[r][c] = in[c * 4 + r];
    return m;
}

Bounds::Bounds(const Vector& a, const Vector& b)
    : mMin(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
      mMax(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))
{}

// Points on the faces count as inside; a NaN coordinate fails the comparisons and gives false.
bool Bounds::containsPoint(const Vector& p) const
{
    return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z &&
           p.z <= mMax.z;
}

// A NaN coordinate changes nothing, since std::min and std::max keep their first argument when the
// comparison is false.
void Bounds::extend(const Vector& p)
{
    for (int i = 0; i < 3; ++i) {
        mMin[i] = std::min(mMin[i], p[i]);
        mMax[i] = std::max(mMax[i], p[i]);
    }
}

Bounds& Bounds::operator+=(const Bounds& o)
{
    // Extending by an empty box's corners would stretch this one to 1e42 and -1e42.
    if (o.isEmpty())
        return *this;
    extend(o.mMin);
    extend(o.mMax);
    return *this;
}

Bounds Bounds::transform(const Matrix& m) const
{
    if (isEmpty())
        return *this;
    Bounds out;
    // Each bit of i picks the minimum or maximum on one axis: i = 5 is maximum x, minimum y,
    // maximum z. All eight are needed, as a rotation can make any corner the outermost.
    for (int i = 0; i < 8; ++i)
        out.extend(
            m * Vector(i & 1 ? mMax.x : mMin.x, i & 2 ? mMax.y : mMin.y, i & 4 ? mMax.z : mMin.z));
    return out;
}

Bounds Bounds::intersection(const Bounds& o) const
{
    Bounds b;
    if (isEmpty() || o.isEmpty())
        return b;
    Vector lo, hi;
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::max(mMin[i], o.mMin[i]);
        hi[i] = std::min(mMax[i], o.mMax[i]);
        // Only a real gap gives the empty box; x ranges 0..2 and 2..5 meet in the flat range 2..2.
        if (lo[i] > hi[i])
            return b;
    }
    b.mMin = lo;
    b.mMax = hi;
    return b;
}

DOF::DOF(const Vector& direction, const Vector& origin)
    : mDir(direction.normalized()),
      mOrigin(origin)
{
    if (mDir == Vector())
        VRS_REPORT("zero direction", "direction != 0");
}

Matrix DOF::matrix() const
{
    Matrix r;
    Vector z(0, 0, 1);
    if (mDir != Vector()) {
        Vector axis = z.cross(mDir);
        // Rounding can push the dot product just past 1, where acos would return NaN.
        double c = std::max(-1.0, std::min(1.0, z.dot(mDir)));
        // The cross product vanishes both along +z and along -z. The sign of c tells them apart:
        // +z needs no turn, -z a half turn about x.
        if (axis.length() > 1e-12)
            r = Matrix::rotation(axis, std::acos(c) * 180.0 / M_PI);
        else if (c < 0)
            r = Matrix::rotation(Vector(1, 0, 0), 180);
    }
    return Matrix::translation(mOrigin) * r;
}

uint8_t colorByte(double c)
{
    // The negated test sends NaN to 0 along with negatives; 0.5 gives 127.5 + 0.5, hence 128.
    return !(c > 0) ? 0 : c >= 1 ? 255 : uint8_t(c * 255 + 0.5);
}

namespace {
// Red sits in the lowest byte and alpha in the highest, matching ByteColorArray::set: opaque red
// is 0xFF0000FF.
Color colorOfWord(uint32_t w)
{
    auto c = [&](int shift) { return double((w >> shift) & 0xFF) / 255; };
    return Color(c(0), c(8), c(16), c(24));
}
}  // namespace

Color ByteColorArray::get(std::size_t i) const
{
    return colorOfWord(mV.at(i));
}

void ByteColorArray::getRun(std::size_t first, std::size_t n, Color* out) const
{
    // Checking the last index covers the whole run before anything is written; n = 0 is skipped
    // because the index would wrap below first.
    if (n)
        mV.at(first + n - 1);  // out of range throws as get does
    for (std::size_t k = 0; k < n; ++k)
        out[k] = colorOfWord(mV[first + k]);
}

void ByteColorArray::set(std::size_t i, const Color& c)
{
    mV.at(i) = uint32_t(colorByte(c.r)) | uint32_t(colorByte(c.g)) << 8 |
               uint32_t(colorByte(c.b)) << 16 | uint32_t(colorByte(c.a)) << 24;
    modified();
}

double Color::value() const
{
    return std::max({r, g, b});
}

double Color::saturation() const
{
    double mx = value(), mn = std::min({r, g, b});
    return mx > 0 ? (mx - mn) / mx : 0;
}

double Color::hue() const
{
    double mx = value(), mn = std::min({r, g, b}), d = mx - mn;
    if (d <= 0)
        return 0;
    // Counted in sixths of the circle from the largest component: (1, 0, 0.5) gives -0.5, then
    // -30, then 330 degrees.
    double h;
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h *= 60;
    if (h < 0)
        h += 360;
    // A tiny negative hue plus 360 can round to exactly 360, which must come out as 0.
    return h >= 360 ? h - 360 : h;
}

Color Color::hsv(double hue, double s, double v, double alpha)
{
    double h = std::fmod(hue, 360.0);
    if (h < 0)
        h += 360;
    // Infinite and NaN hues arrive here as NaN, which must not reach the conversion to int.
    if (!std::isfinite(h))
        h = 0;
    h /= 60;
    // The remainder catches an h of exactly 6, left when a tiny negative hue rounds up to 360. Hue
    // 330 gives sector 5 with f = 0.5, so full saturation and value yield (1, 0, 0.5).
    int i = int(std::floor(h)) % 6;
    double f = h - std::floor(h);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return {v, t, p, alpha};
    case 1:
        return {q, v, p, alpha};
    case 2:
        return {p, v, t, alpha};
    case 3:
        return {p, q, v, alpha};
    case 4:
        return {t, p, v, alpha};
    default:
        return {v, p, q, alpha};
    }
}

}  // namespace VRS
