// Maths and containers of the rendering layer, all in doubles.
#pragma once

#include "vrs_base.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace VRS {

class Vector {
public:
    double x = 0, y = 0, z = 0;
    Vector() = default;
    Vector(double mX, double mY, double mZ) : x(mX), y(mY), z(mZ) {}
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector operator-() const { return {-x, -y, -z}; }
    Vector operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector operator/(double s) const { return {x / s, y / s, z / s}; }
    Vector& operator+=(const Vector& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector& operator-=(const Vector& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector& o) const { return !(*this == o); }
    double dot(const Vector& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector cross(const Vector& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const;
    // Unit vector; the zero vector (and one with NaN or infinite parts) gives zero.
    Vector normalized() const;
    // Makes this a unit vector; a zero or non-finite vector is left as it was.
    Vector& normalize();
    bool isFinite() const;
};
inline Vector operator*(double s, const Vector& v)
{
    return v * s;
}

// 4 x 4 matrix, m(row, column), acting on column vectors.
class Matrix {
public:
    enum Type { Identity = 0, Zero = 3 };
    explicit Matrix(int type = Identity);
    Matrix(const double rowMajor[16]);
    double operator()(int r, int c) const { return mM[r][c]; }
    double& operator()(int r, int c) { return mM[r][c]; }
    Matrix operator*(const Matrix& o) const;
    // Point transform with homogeneous division (w = 0 leaves x, y, z undivided).
    Vector operator*(const Vector& p) const;
    // Direction transform: the upper 3 x 3 part only.
    Vector transformDirection(const Vector& d) const;
    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }
    // Inverse; a singular matrix is reported and gives the identity.
    Matrix inverse(bool* invertible = nullptr) const;
    Matrix transposed() const;
    double determinant() const;
    static Matrix scaling(const Vector& s);
    static Matrix translation(const Vector& t);
    // Rotation by degrees about an axis through the origin (right-handed).
    static Matrix rotation(const Vector& axis, double degrees);
    // Column-major copy as OpenGL takes it.
    void toColumnMajor(double out[16]) const;
    static Matrix fromColumnMajor(const double in[16]);

private:
    double mM[4][4];
};

class Ray {
public:
    Ray() = default;
    Ray(const Vector& start, const Vector& direction) : mStart(start), mDir(direction) {}
    const Vector& start() const { return mStart; }
    const Vector& direction() const { return mDir; }
    Vector pointAt(double t) const { return mStart + mDir * t; }

private:
    Vector mStart, mDir{0, 0, 1};
};

// Rectangle in pixels: x, y of the lower left corner, width, height.
class Area {
public:
    int x = 0, y = 0, width = 0, height = 0;
    Area() = default;
    Area(int mX, int mY, int w, int h) : x(mX), y(mY), width(w), height(h) {}
    bool operator==(const Area& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Area& o) const { return !(*this == o); }
    bool contains(int px, int py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// Axis-aligned box; the empty box has minimum 1e42 and maximum -1e42.
class Bounds {
public:
    static constexpr double EmptyMin = 1e42, EmptyMax = -1e42;
    Bounds() : mMin(EmptyMin, EmptyMin, EmptyMin), mMax(EmptyMax, EmptyMax, EmptyMax) {}
    Bounds(const Vector& a, const Vector& b);
    const Vector& getLLF() const { return mMin; }
    const Vector& getURB() const { return mMax; }
    bool isEmpty() const { return !(mMin.x <= mMax.x && mMin.y <= mMax.y && mMin.z <= mMax.z); }
    bool containsPoint(const Vector& p) const;
    void extend(const Vector& p);
    Bounds& operator+=(const Bounds& o);
    Bounds operator+(const Bounds& o) const
    {
        Bounds b = *this;
        b += o;
        return b;
    }
    bool operator==(const Bounds& o) const { return mMin == o.mMin && mMax == o.mMax; }
    // Box of the eight transformed corners; the empty box stays empty.
    Bounds transform(const Matrix& m) const;
    Vector center() const { return (mMin + mMax) * 0.5; }
    // The common part of two boxes; empty when they do not meet.
    Bounds intersection(const Bounds& o) const;

private:
    Vector mMin, mMax;
};

// A frame whose z axis points along a direction: its matrix turns +z onto
// the unit direction (the shortest turn; the zero vector gives the identity).
class DOF {
public:
    explicit DOF(const Vector& direction = Vector(0, 0, 1), const Vector& origin = Vector());
    const Vector& direction() const { return mDir; }
    const Vector& origin() const { return mOrigin; }
    // Rotation onto the direction, then translation to the origin.
    Matrix matrix() const;

private:
    Vector mDir, mOrigin;
};

class Color {
public:
    double r = 0, g = 0, b = 0, a = 1;
    Color() = default;
    explicit Color(double grey, double alpha = 1) : r(grey), g(grey), b(grey), a(alpha) {}
    Color(double mR, double mG, double mB, double mA = 1) : r(mR), g(mG), b(mB), a(mA) {}
    double red() const { return r; }
    double green() const { return g; }
    double blue() const { return b; }
    double alpha() const { return a; }
    // Hue in degrees [0, 360), 0 for greys; saturation and value in [0, 1].
    double hue() const;
    double saturation() const;
    double value() const;
    // Colour of a hue in degrees (any real hue, taken modulo 360).
    static Color hsv(double hue, double saturation, double value, double alpha = 1);
    Color operator*(double s) const { return {r * s, g * s, b * s, a * s}; }
    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

// Read access to a sequence of values.
template <class T>
class Iterator : public SharedObj {
public:
    const char* className() const override { return "Iterator"; }
    virtual std::size_t size() const = 0;
    virtual T get(std::size_t i) const = 0;
    // The n values from first on into out, as get gives them; sequences
    // that can hand out a run faster than a value a call do so.
    virtual void getRun(std::size_t first, std::size_t n, T* out) const
    {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = get(first + k);
    }
};

// Calls f on each of the first n values of it in turn, fetched in runs.
template <class T, class F>
void forEachValue(const Iterator<T>& it, std::size_t n, F f)
{
    // Runs of 64 KB: larger buffers would be mapped afresh at every call.
    const std::size_t runSize = (64 << 10) / sizeof(T);
    std::vector<T> run(std::min(n, runSize));
    for (std::size_t at = 0; at < n; at += runSize) {
        const std::size_t m = std::min(runSize, n - at);
        it.getRun(at, m, run.data());
        for (std::size_t k = 0; k < m; ++k)
            f(run[k]);
    }
}

// A sequence whose values are written one at a time.
template <class T>
class WritableIterator : public Iterator<T> {
public:
    virtual void set(std::size_t i, const T& x) = 0;
    // A reader of the live values: a fresh iterator sees later writes.
    Iterator<T>* newIterator();
};

// A counted array; shapes bound to it see its changes when they draw.
template <class T>
class Array : public WritableIterator<T> {
public:
    Array() = default;
    explicit Array(std::vector<T> v) : mV(std::move(v)) {}
    const char* className() const override { return "Array"; }
    std::size_t size() const override { return mV.size(); }
    T get(std::size_t i) const override { return mV.at(i); }
    void getRun(std::size_t first, std::size_t n, T* out) const override
    {
        if (n)
            mV.at(first + n - 1);  // out of range throws as get does
        std::copy(mV.begin() + first, mV.begin() + first + n, out);
    }
    void append(const T& x)
    {
        mV.push_back(x);
        this->modified();
    }
    void set(std::size_t i, const T& x) override { this->setField(mV.at(i), x); }
    void clear()
    {
        mV.clear();
        this->modified();
    }
    const std::vector<T>& values() const { return mV; }

private:
    std::vector<T> mV;
};

// The same value a given number of times.
template <class T>
class ConstantIterator : public Iterator<T> {
public:
    ConstantIterator(const T& value, std::size_t count) : mValue(value), mCount(count) {}
    const char* className() const override { return "ConstantIterator"; }
    std::size_t size() const override { return mCount; }
    T get(std::size_t) const override { return mValue; }
    void getRun(std::size_t, std::size_t n, T* out) const override
    {
        std::fill(out, out + n, mValue);
    }
    void setValue(const T& v) { this->setField(mValue, v); }
    void setSize(std::size_t n) { this->setField(mCount, n); }

private:
    T mValue;
    std::size_t mCount;
};

// A run of consecutive values of a live source: from offset, length values
// (cut at the source's end).
template <class T>
class SubIterator : public Iterator<T> {
public:
    SubIterator(Iterator<T>* source, std::size_t offset, std::size_t length)
        : mSrc(source),
          mOffset(offset),
          mLength(length)
    {
        if (!source)
            VRS_REPORT("sub iterator without source", "source");
    }
    const char* className() const override { return "SubIterator"; }
    std::size_t size() const override
    {
        std::size_t n = mSrc ? mSrc->size() : 0;
        return mOffset >= n ? 0 : std::min(mLength, n - mOffset);
    }
    T get(std::size_t i) const override { return mSrc->get(mOffset + i); }
    void getRun(std::size_t first, std::size_t n, T* out) const override
    {
        mSrc->getRun(mOffset + first, n, out);
    }

private:
    SO<Iterator<T>> mSrc;
    std::size_t mOffset, mLength;
};

// Every skip-th value of a live source from start on.
template <class T>
class SkipIterator : public Iterator<T> {
public:
    SkipIterator(Iterator<T>* source, std::size_t skip, std::size_t start = 0)
        : mSrc(source),
          mSkip(skip ? skip : 1),
          mStart(start)
    {
        if (!source)
            VRS_REPORT("skip iterator without source", "source");
        if (!skip)
            VRS_REPORT("skip of 0 taken as 1", "skip > 0");
    }
    const char* className() const override { return "SkipIterator"; }
    std::size_t size() const override
    {
        std::size_t n = mSrc ? mSrc->size() : 0;
        return mStart >= n ? 0 : (n - mStart + mSkip - 1) / mSkip;
    }
    T get(std::size_t i) const override { return mSrc->get(mStart + i * mSkip); }

private:
    SO<Iterator<T>> mSrc;
    std::size_t mSkip, mStart;
};

template <class T>
Iterator<T>* WritableIterator<T>::newIterator()
{
    return new SubIterator<T>(this, 0, std::size_t(-1));
}

// An array whose iterators read it live: a fresh iterator sees later writes.
template <class T>
class NonPersistentArray : public Array<T> {
public:
    NonPersistentArray() = default;
    NonPersistentArray(std::size_t n, const T& value) : Array<T>(std::vector<T>(n, value)) {}
    const char* className() const override { return "NonPersistentArray"; }
};

// A colour component as a byte: rounded to 1/255, clamped to 0..1, NaN as 0.
uint8_t colorByte(double c);

// Colours kept as four bytes each (components rounded to 1/255, clamped to
// 0..1), for per-point colours of large shapes; all transparent black at
// first.
class ByteColorArray : public WritableIterator<Color> {
public:
    explicit ByteColorArray(std::size_t n) : mV(n, 0) {}
    const char* className() const override { return "ByteColorArray"; }
    std::size_t size() const override { return mV.size(); }
    Color get(std::size_t i) const override;
    void getRun(std::size_t first, std::size_t n, Color* out) const override;
    void set(std::size_t i, const Color& c) override;

private:
    std::vector<uint32_t> mV;
};

// Ordered list of values (counted references as a rule) in insertion order.
template <class T>
class NonPersistentList : public SharedObj {
public:
    const char* className() const override { return "NonPersistentList"; }
    void append(const T& x) { mV.push_back(x); }
    void insert(std::size_t i, const T& x)
    {
        mV.insert(mV.begin() + (i > mV.size() ? mV.size() : i), x);
    }
    // Removes the element at index i; false when out of range.
    bool erase(std::size_t i)
    {
        if (i >= mV.size())
            return false;
        mV.erase(mV.begin() + i);
        return true;
    }
    void clear() { mV.clear(); }
    std::size_t size() const { return mV.size(); }
    const T& element(std::size_t i) const { return mV.at(i); }
    T& element(std::size_t i) { return mV.at(i); }

private:
    std::vector<T> mV;
};

}  // namespace VRS
