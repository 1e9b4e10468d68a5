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
    if (l > 0 && std::isfinite(l))
        *this = *this / l;
    return *this;
}

Matrix::Matrix(int type)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_[r][c] = (type == Identity && r == c) ? 1.0 : 0.0;
    if (type != Identity && type != Zero)
        VRS_REPORT("unknown matrix type", "type == 0 || type == 3");
}

Matrix::Matrix(const double rowMajor[16])
{
    for (int i = 0; i < 16; ++i)
        m_[i / 4][i % 4] = rowMajor[i];
}

Matrix Matrix::operator*(const Matrix& o) const
{
    Matrix p(Zero);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += m_[r][k] * o.m_[k][c];
            p.m_[r][c] = s;
        }
    return p;
}

Vector Matrix::operator*(const Vector& p) const
{
    double v[3];
    for (int r = 0; r < 3; ++r)
        v[r] = m_[r][0] * p.x + m_[r][1] * p.y + m_[r][2] * p.z + m_[r][3];
    double w = m_[3][0] * p.x + m_[3][1] * p.y + m_[3][2] * p.z + m_[3][3];
    if (w != 0 && w != 1)
        return {v[0] / w, v[1] / w, v[2] / w};
    return {v[0], v[1], v[2]};
}

Vector Matrix::transformDirection(const Vector& d) const
{
    return {m_[0][0] * d.x + m_[0][1] * d.y + m_[0][2] * d.z,
            m_[1][0] * d.x + m_[1][1] * d.y + m_[1][2] * d.z,
            m_[2][0] * d.x + m_[2][1] * d.y + m_[2][2] * d.z};
}

bool Matrix::operator==(const Matrix& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m_[r][c] != o.m_[r][c])
                return false;
    return true;
}

Matrix Matrix::transposed() const
{
    Matrix t(Zero);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m_[r][c] = m_[c][r];
    return t;
}

// Gauss-Jordan elimination with partial pivoting.
Matrix Matrix::inverse(bool* invertible) const
{
    double a[4][8];
    double scale = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m_[r][c];
            a[r][c + 4] = r == c ? 1 : 0;
            scale = std::max(scale, std::fabs(m_[r][c]));
        }
    bool ok = scale > 0 && std::isfinite(scale);
    for (int col = 0; ok && col < 4; ++col) {
        int piv = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col]))
                piv = r;
        if (std::fabs(a[piv][col]) <= scale * 1e-14) {
            ok = false;
            break;
        }
        if (piv != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[piv][c], a[col][c]);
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
    Matrix inv(Zero);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv.m_[r][c] = a[r][c + 4];
    return inv;
}

double Matrix::determinant() const
{
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = m_[r][c];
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
    Matrix m;
    m.m_[0][0] = s.x;
    m.m_[1][1] = s.y;
    m.m_[2][2] = s.z;
    return m;
}

Matrix Matrix::translation(const Vector& t)
{
    Matrix m;
    m.m_[0][3] = t.x;
    m.m_[1][3] = t.y;
    m.m_[2][3] = t.z;
    return m;
}

Matrix Matrix::rotation(const Vector& axis, double degrees)
{
    Vector u = axis.normalized();
    Matrix m;
    if (u == Vector())
        return m;
    double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    m.m_[0][0] = t * u.x * u.x + c;
    m.m_[0][1] = t * u.x * u.y - s * u.z;
    m.m_[0][2] = t * u.x * u.z + s * u.y;
    m.m_[1][0] = t * u.x * u.y + s * u.z;
    m.m_[1][1] = t * u.y * u.y + c;
    m.m_[1][2] = t * u.y * u.z - s * u.x;
    m.m_[2][0] = t * u.x * u.z - s * u.y;
    m.m_[2][1] = t * u.y * u.z + s * u.x;
    m.m_[2][2] = t * u.z * u.z + c;
    return m;
}

void Matrix::toColumnMajor(double out[16]) const
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = m_[r][c];
}

Matrix Matrix::fromColumnMajor(const double in[16])
{
    Matrix m(Zero);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m.m_[r][c] = in[c * 4 + r];
    return m;
}

Bounds::Bounds(const Vector& a, const Vector& b)
    : min_(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
      max_(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))
{}

bool Bounds::containsPoint(const Vector& p) const
{
    return p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z &&
           p.z <= max_.z;
}

void Bounds::extend(const Vector& p)
{
    for (int i = 0; i < 3; ++i) {
        min_[i] = std::min(min_[i], p[i]);
        max_[i] = std::max(max_[i], p[i]);
    }
}

Bounds& Bounds::operator+=(const Bounds& o)
{
    if (o.isEmpty())
        return *this;
    extend(o.min_);
    extend(o.max_);
    return *this;
}

Bounds Bounds::transform(const Matrix& m) const
{
    if (isEmpty())
        return *this;
    Bounds out;
    for (int i = 0; i < 8; ++i)
        out.extend(
            m * Vector(i & 1 ? max_.x : min_.x, i & 2 ? max_.y : min_.y, i & 4 ? max_.z : min_.z));
    return out;
}

Bounds Bounds::intersection(const Bounds& o) const
{
    Bounds b;
    if (isEmpty() || o.isEmpty())
        return b;
    Vector lo, hi;
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::max(min_[i], o.min_[i]);
        hi[i] = std::min(max_[i], o.max_[i]);
        if (lo[i] > hi[i])
            return b;
    }
    b.min_ = lo;
    b.max_ = hi;
    return b;
}

DOF::DOF(const Vector& direction, const Vector& origin)
    : dir_(direction.normalized()),
      origin_(origin)
{
    if (dir_ == Vector())
        VRS_REPORT("zero direction", "direction != 0");
}

Matrix DOF::matrix() const
{
    Matrix r;
    Vector z(0, 0, 1);
    if (dir_ != Vector()) {
        Vector axis = z.cross(dir_);
        double c = std::max(-1.0, std::min(1.0, z.dot(dir_)));
        if (axis.length() > 1e-12)
            r = Matrix::rotation(axis, std::acos(c) * 180.0 / M_PI);
        else if (c < 0)
            r = Matrix::rotation(Vector(1, 0, 0), 180);
    }
    return Matrix::translation(origin_) * r;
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
    return h >= 360 ? h - 360 : h;
}

Color Color::hsv(double hue, double s, double v, double alpha)
{
    double h = std::fmod(hue, 360.0);
    if (h < 0)
        h += 360;
    if (!std::isfinite(h))
        h = 0;
    h /= 60;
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
