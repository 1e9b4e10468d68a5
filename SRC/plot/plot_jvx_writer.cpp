/*
 * Exports a plot as JavaView geometry for one time, or as a numbered file per animation frame. The
 * entry point sets stream and time, takes a colour range from the viewing box and walks the
 * coordinate system: groups recurse, transforms put a matrix on a stack around their children, and
 * objects write the primitives of the image that fits the time. Points go through the top of that
 * stack as they are written. Colour writers hand out listed colours or compute them from a height,
 * and face iterators turn a vertex count into faces, edges and neighbours. Time handling, scene
 * lookup and basic elements are shared with the display writer.
 */
#include "plot/plot_jvx_writer.h"

#include "plot/plot_jvx_internal.h"
#include "plot/plot_hsv.h"

#include "dom/mdom_node.h"
#include "mut/mut_unicode.h"
#include "plot/plot_arrow2d.h"
#include "plot/plot_arrow3d.h"
#include "plot/plot_box.h"
#include "plot/plot_circle3d.h"
#include "plot/plot_cone.h"
#include "plot/plot_document.h"
#include "plot/plot_ellipsoid.h"
#include "plot/plot_expr.h"
#include "plot/plot_field2d.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_field3d.h"
#include "plot/plot_group.h"
#include "plot/plot_img.h"
#include "plot/plot_line2d.h"
#include "plot/plot_line3d.h"
#include "plot/plot_lines3d.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_object.h"
#include "plot/plot_poly3d.h"
#include "plot/plot_pts3d.h"
#include "plot/plot_sphere.h"
#include "plot/plot_surf3d.h"
#include "plot/plot_text2d.h"
#include "plot/plot_text3d.h"
#include "plot/plot_time_range.h"
#include "plot/plot_tokens.h"
#include "plot/plot_transform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <locale>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <type_traits>

namespace PlotDom {

using namespace JvxDetail;

// Has no buffer, so output sent here goes nowhere. The stream member is pointed at it when a
// frame's file is about to be destroyed.
std::ostream gNilStream(nullptr);

namespace {

// NaN or out of int range gives 0, else the low eight bits.
uint32_t colourByte(long double x)
{
    // The negated comparison catches NaN as well; converting such values to int would be
    // undefined.
    if (!(std::fabs(x) < 2147483648.0L))
        return 0;
    // The mask wraps and doesn't clamp: 256 becomes 0 and -1 becomes 255.
    return uint32_t(int(x) & 0xFF);
}

// Packs alpha, red, green and blue from the highest byte down. Each part must already lie in 0 to
// 255, or it would spill into its neighbour.
RGBA rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return RGBA((a << 24) | (r << 16) | (g << 8) | b);
}

// The two overloads let findChild ask images and transforms for their time in the same way.
double childTime(ImgBase* img)
{
    return img->getTime();
}

double childTime(TrBase* tr)
{
    return tr->getTime();
}

// The child of the tag for the time: the last one not after it, a NaN-timed
// one as soon as reached, else the first; throws missing when there is none.
template <class T>
T* findChild(MDom::Node* parent, Mut::Token t, double time, char const* missing)
{
    T* result = nullptr;
    // False for NaN, the case of a plot without animation, which goes straight to the first child.
    if (time == time) {
        // Counts on the children standing in ascending order of time, as it stops at the first
        // later one. With children at 0, 1 and 2 and a time of 1.5, the one at 1 is taken.
        for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling()) {
            if (tag(c) != t)
                continue;
            T* e = dynamic_cast<T*>(c);
            if (!e)
                continue;
            double const ct = childTime(e);
            if (ct != ct) {
                result = e;
                break;
            }
            if (ct > time)
                break;
            result = e;
        }
    }
    // Reached for a NaN time and also for a time before that of the first child, which then stands
    // in.
    if (!result)
        result = dynamic_cast<T*>(firstChildTagged(parent, t));
    if (!result)
        throw JavaViewExportError(missing);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// JavaViewWriter

void JavaViewWriter::warning(char const*) {}

bool JavaViewWriter::isAnimated()
{
    // Only the presence of a time range counts; its limits are dropped.
    double b, e;
    return animationRange(b, e);
}

// Leaves begin and end untouched when it returns false. The limits are passed on as stored, NaN
// included, so writeFrames checks them itself.
bool JavaViewWriter::animationRange(double& begin, double& end)
{
    if (!document || !document->documentElement())
        return false;
    auto* range =
        dynamic_cast<TimeRange*>(firstChildTagged(document->documentElement(), tok_TimeRange));
    if (!range)
        return false;
    begin = range->timeBegin;
    end = range->timeEnd;
    return true;
}

// In an animation NaN stands for the begin, and a number is clamped: 7 in a range of 0 to 5
// becomes 5. Without one, a number draws a warning and is replaced by noTime, while NaN passes
// silently.
void JavaViewWriter::setTime(double t)
{
    double begin, end;
    if (animationRange(begin, end)) {
        if (t != t) {
            t = begin;
        } else {
            if (t < begin)
                t = begin;
            if (t > end)
                t = end;
        }
    } else if (t == t) {
        warning("not an animation");
        t = noTime;
    }
    time = t;
}

// The names come from the tables here, so the process locale has no influence. The result lies in
// a static buffer that the next call overwrites, so use it at once or copy it.
char const* JavaViewWriter::currentDate()
{
    static char const* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static char const* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static char buffer[64];
    std::time_t const now = std::time(nullptr);
    // localtime_r is not required to read the time zone setting by itself, so that is done first.
    tzset();
    std::tm t{};
    localtime_r(&now, &t);
    // The double remainders keep the table indexes in range even for negative fields, and tm_year
    // counts from 1900.
    std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d",
                  days[(t.tm_wday % 7 + 7) % 7], months[(t.tm_mon % 12 + 12) % 12], t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
    return buffer;
}

// Begins with a space, so it can follow the element name or another attribute while the tag is
// open.
void JavaViewWriter::putShowAttr(char const* name, bool show)
{
    *stream << ' ' << name << "=\"" << (show ? "show" : "hide") << '"';
}

// Alpha has no place in this element; JVXWriter writes it as transparency in putMaterial.
void JavaViewWriter::putColor(RGBA c)
{
    *stream << "<color>" << c.red() << ' ' << c.green() << ' ' << c.blue() << "</color>\n";
}

void JavaViewWriter::putThickness(double width)
{
    // A NaN width leaves the element out, so the reader's own default applies.
    if (width != width)
        return;
    double v = width * 3.5433070866141736;
    // Thin lines are raised to 1 after scaling: a width of 0.1 gives 1, a width of 2 gives about
    // 7.09.
    if (v < 1)
        v = 1;
    *stream << "<thickness>" << v << "</thickness>\n";
}

// Takes the first scene of the canvas and the first system in it whose dimension matches; further
// ones only cause a warning. On return both nodes are set, since a missing one throws.
void JavaViewWriter::getCoordinateSystem(MDom::Node*& scene, MDom::Node*& coordinateSystem,
                                         bool& is2d)
{
    MDom::Node* canvas = document ? document->documentElement() : nullptr;
    if (!canvas)
        throw JavaViewExportError("no Canvas");
    is2d = false;
    scene = nullptr;
    for (MDom::Node* c = canvas->firstChild(); c; c = c->nextSibling()) {
        if (tag(c) == tok_Scene2d || tag(c) == tok_Scene3d) {
            scene = c;
            is2d = tag(c) == tok_Scene2d;
            break;
        }
    }
    if (!scene)
        throw JavaViewExportError("no scene");
    for (MDom::Node* c = scene->nextSibling(); c; c = c->nextSibling()) {
        if (tag(c) == tok_Scene2d || tag(c) == tok_Scene3d) {
            warning("more than one scene");
            break;
        }
    }
    // The scene's dimension picks the tag, so a system of the other dimension is not accepted.
    coordinateSystem =
        firstChildTagged(scene, is2d ? tok_CoordinateSystem2d : tok_CoordinateSystem3d);
    if (!coordinateSystem)
        throw JavaViewExportError("no coordinate system");
    for (MDom::Node* c = coordinateSystem->nextSibling(); c; c = c->nextSibling()) {
        if (tag(c) == tok_CoordinateSystem2d || tag(c) == tok_CoordinateSystem3d) {
            warning("more than one coordinate system");
            break;
        }
    }
}

// Callers use the result without a null check, because findChild throws when there is no image.
MDom::Node* JavaViewWriter::getImg3d(MDom::Node* object)
{
    return findChild<ImgBase>(object, tok_Img3d, time, "no Img3d");
}

MDom::Node* JavaViewWriter::getImg2d(MDom::Node* object)
{
    return findChild<ImgBase>(object, tok_Img2d, time, "no Img2d");
}

// ---------------------------------------------------------------------------
// Matrices and colours

JVXTransform operator*(JVXTransform const& a, JVXTransform const& b)
{
    // Elements are stored by rows, with row and col at 4 * row + col. For column vectors the
    // product applies b first and then a, which pushTransform relies on.
    JVXTransform r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[4 * row + k] * b.m[4 * k + col];
            r.m[4 * row + col] = s;
        }
    }
    return r;
}

// Maps each coordinate from -1 to 1 onto the box's range for that axis: -1 gives the lower edge, 0
// the middle and 1 the upper edge. A NaN edge makes that coordinate NaN, so callers check the box
// first.
void toModelCoord(double const* box, P3& point)
{
    double* p[3] = {&point.x, &point.y, &point.z};
    for (int k = 0; k < 3; ++k) {
        double const lo = box[2 * k];
        double const hi = box[2 * k + 1];
        *p[k] = ((hi - lo) * *p[k] + hi + lo) * 0.5;
    }
}

// Each mean is rounded down: reds of 10 and 13 give 23 >> 1 = 11. Alpha is averaged too.
RGBA MeanColor(RGBA c1, RGBA c2)
{
    return rgb((c1.red() + c2.red()) >> 1, (c1.green() + c2.green()) >> 1,
               (c1.blue() + c2.blue()) >> 1, (c1.alpha() + c2.alpha()) >> 1);
}

RGBA MeanColor(RGBA c1, RGBA c2, RGBA c3)
{
    return rgb((c1.red() + c2.red() + c3.red()) / 3, (c1.green() + c2.green() + c3.green()) / 3,
               (c1.blue() + c2.blue() + c3.blue()) / 3, (c1.alpha() + c2.alpha() + c3.alpha()) / 3);
}

RGBA MeanColor(RGBA c1, RGBA c2, RGBA c3, RGBA c4)
{
    return rgb((c1.red() + c2.red() + c3.red() + c4.red()) >> 2,
               (c1.green() + c2.green() + c3.green() + c4.green()) >> 2,
               (c1.blue() + c2.blue() + c3.blue() + c4.blue()) >> 2,
               (c1.alpha() + c2.alpha() + c3.alpha() + c4.alpha()) >> 2);
}

// Fades from black at a to c at b. Halfway, a red of 200 gives 100.5, truncated to 100. a and b
// must differ, which colorAt ensures, and the result is opaque whatever alpha c has.
RGBA MonochromeColor(RGBA c, double a, double b, double h)
{
    long double const f = ((long double)h - a) / ((long double)b - a);
    return rgb(colourByte(std::trunc(f * c.red() + 0.5L)),
               colourByte(std::trunc(f * c.green() + 0.5L)),
               colourByte(std::trunc(f * c.blue() + 0.5L)));
}

// Runs from c2 at a to c1 at b, which is easy to take the wrong way round. A quarter of the way
// up, reds of 200 and 100 mix to 50 + 75 = 125.
RGBA DichromaticColor(RGBA c1, RGBA c2, double a, double b, double h)
{
    long double const f = ((long double)h - a) / ((long double)b - a);
    auto mix = [f](uint32_t x1, uint32_t x2) {
        return colourByte(std::trunc(f * x1 + (1 - f) * x2 + 0.5L));
    };
    return rgb(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
}

RGBA simulateFillPatern(RGBA c)
{
    // Moves each channel halfway to white and keeps alpha: 0 becomes 128, 100 becomes 178 and 255
    // stays 255.
    return rgb((c.red() + 256) >> 1, (c.green() + 256) >> 1, (c.blue() + 256) >> 1, c.alpha());
}

// Gives hue in degrees and saturation from 0 to 1, but leaves value on the channels' scale of 0 to
// 255; interpolate divides it by 255 later.
HSVColor& HSVColor::operator=(RGBA c)
{
    double const r = c.red(), g = c.green(), b = c.blue();
    double const max = std::max(r, std::max(g, b));
    double const min = std::min(r, std::min(g, b));
    value = max;
    saturation = max == 0 ? 0 : (max - min) / max;
    // For a grey, max equals min and the divisions by d below would fail. Its hue has no meaning
    // and is set to 0.
    if (std::fabs(saturation) < kEpsilon) {
        hue = 0;
        return *this;
    }
    double const d = max - min;
    double h;
    // The largest channel picks the part of the colour circle. Pure green gives (0 - 0) / 255 + 2
    // = 2, which is 120 degrees.
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    // Reds that lean to blue come out negative: equal red and blue without green give -1, so -60
    // and then 300 degrees.
    if (h < 0)
        h += 360;
    hue = h;
    return *this;
}

// Adds a full turn to the smaller of two hues less than 180 degrees apart, so that mixing takes
// the long way round the circle. Hues of 0 and 120 become 360 and 120, a path of 240 degrees;
// equal hues give a whole turn.
void HSVColor::normalize(HSVColor& c1, HSVColor& c2)
{
    if (c1.hue > c2.hue) {
        if (c1.hue - c2.hue < 180)
            c2.hue += 360;
    } else if (c2.hue - c1.hue < 180) {
        c1.hue += 360;
    }
}

RGBA HSVColor::interpolate(HSVColor const& c1, HSVColor const& c2, double a, double b, double h)
{
    // 0 at a, where c2 applies in full, and 1 at b, where c1 does.
    double const m = (h - a) / (b - a);
    double const s = m * c1.saturation + (1 - m) * c2.saturation;
    double const value = m * c1.value + (1 - m) * c2.value;
    // Without saturation the hue doesn't matter, so value alone gives the grey.
    if (std::fabs(s) < kEpsilon) {
        uint32_t const grey = colourByte(std::trunc((long double)value));
        return rgb(grey, grey, grey);
    }
    // After normalize a hue can exceed 360, so the mix is folded back. fmod keeps the sign of its
    // argument, hence the correction for negative results.
    double hue = std::fmod(m * c1.hue + (1 - m) * c2.hue, 360.0);
    if (hue < 0)
        hue += 360;
    double const h6 = hue / 60;
    double const fl = std::floor(h6);
    double const f = h6 - fl;
    double r, g, bl;
    int const i = fl >= 0 && fl < 6 ? int(fl) : 0;  // NaN, or 6 from rounding: 0
    // Value goes in on a scale of 0 to 1 and the channels come back on it, hence the division by
    // 255 here and the factor 255 below.
    hsvSextantToRgb(i, value / 255, s, f, r, g, bl);
    return rgb(colourByte(std::trunc((long double)(r * 255))),
               colourByte(std::trunc((long double)(g * 255))),
               colourByte(std::trunc((long double)(bl * 255))));
}

// Ends that nearly coincide mark the range as flat, so colorAt never divides by a width of zero.
ColorWriter::ColorWriter(Mut::Token scheme, RGBA c1, RGBA c2, double a, double b, std::ostream& out)
    : scheme(scheme),
      color1(c1),
      color2(c2),
      rangeA(a),
      rangeB(b),
      out(out),
      flat(std::fabs(a - b) < kEpsilon)
{
    // Only the rainbow mixes in this form. The pair is prepared once here, as normalize changes
    // both ends relative to each other.
    if (scheme == tok_Rainbow) {
        hsv1 = c1;
        hsv2 = c2;
        HSVColor::normalize(hsv1, hsv2);
    }
}

RGBA ColorWriter::colorAt(double height) const
{
    // Also the case when write found no usable vertical edges and left the range at 0 to 0:
    // computed colours are then color1 throughout.
    if (flat)
        return color1;
    if (scheme == tok_Monochrome)
        return MonochromeColor(color1, rangeA, rangeB, height);
    if (scheme == tok_Dichromatic)
        return DichromaticColor(color1, color2, rangeA, rangeB, height);
    return HSVColor::interpolate(hsv1, hsv2, rangeA, rangeB, height);
}

void ColorWriter::putRGB(RGBA c)
{
    out << "<c>" << c.red() << ' ' << c.green() << ' ' << c.blue() << "</c>\n";
}

// The list is kept as a pointer, not copied, so it must outlive this object. Null means that
// colours are computed from point heights.
ColorListWriter::ColorListWriter(RGBA const* colors, long n, Mut::Token scheme, RGBA c1, RGBA c2,
                                 double a, double b, std::ostream& out)
    : ColorWriter(scheme, c1, c2, a, b, out),
      colors(colors),
      count(n)
{}

void ColorListWriter::putC(long i)
{
    // The index is not checked; it must be at least 0 and below the number of points.
    putRGB(colors ? colors[i] : colorAt(pointHeight(i)));
}

void ColorListWriter::putC(long i, long j)
{
    // Listed colours are averaged themselves, while computed ones use the average height and are
    // looked up once. The longer overloads do the same for three and four points.
    putRGB(colors ? MeanColor(colors[i], colors[j])
                  : colorAt((pointHeight(j) + pointHeight(i)) * 0.5));
}

void ColorListWriter::putC(long i, long j, long k)
{
    putRGB(colors ? MeanColor(colors[i], colors[j], colors[k])
                  : colorAt((pointHeight(k) + (pointHeight(j) + pointHeight(i))) / 3));
}

void ColorListWriter::putC(long i, long j, long k, long l)
{
    putRGB(colors
               ? MeanColor(colors[i], colors[j], colors[k], colors[l])
               : colorAt((pointHeight(l) + (pointHeight(k) + (pointHeight(j) + pointHeight(i)))) *
                         0.25));
}

// Writes one entry per point in point order, so the entries line up with the points of the set
// they belong to.
void ColorListWriter::putColors()
{
    out << "<colors num=\"" << count << "\">\n";
    for (long i = 0; i < count; ++i)
        putC(i);
    out << "</colors>\n";
}

// ---------------------------------------------------------------------------
// Face iterators of Surf3d

namespace {

// Each three vertices make a triangle of their own, and a remainder is dropped: 7 vertices give 2
// faces and 6 edges. As nothing is shared, there are no neighbours.
class TrianglesIterator : public FaceIterator {
public:
    using FaceIterator::FaceIterator;
    long nFaces() const override { return n / 3; }
    long nEdges() const override { return 3 * (n / 3); }
    bool hasNeighbours() const override { return false; }
    void faceVertices(long i, long* v) const override
    {
        v[0] = 3 * i, v[1] = 3 * i + 1, v[2] = 3 * i + 2;
    }
    // Fills e with pairs of vertex indexes and returns the number of pairs, so e needs room for
    // six entries here and eight for quads.
    int edgeVertices(long i, long* e) const override
    {
        long const b = 3 * i;
        long const pairs[6] = {b, b + 1, b + 1, b + 2, b + 2, b};
        std::copy(pairs, pairs + 6, e);
        return 3;
    }
    void neighbours(long, long* nb) const override { nb[0] = nb[1] = nb[2] = -1; }
};

// Each vertex after the second forms a triangle with the two before it, so 5 vertices give 3 faces
// and 7 edges.
class TriangleStripIterator : public FaceIterator {
public:
    using FaceIterator::FaceIterator;
    long nFaces() const override { return n > 2 ? n - 2 : 0; }
    long nEdges() const override { return n > 2 ? 2 * n - 3 : 0; }
    bool hasNeighbours() const override { return n > 3; }
    void faceVertices(long i, long* v) const override
    {
        v[0] = i;
        // Odd faces swap their last two vertices, so that neighbouring faces run round in the same
        // sense: face 0 is 0 1 2 and face 1 is 1 3 2.
        v[1] = i % 2 ? i + 2 : i + 1;
        v[2] = i % 2 ? i + 1 : i + 2;
    }
    int edgeVertices(long i, long* e) const override
    {
        // A face adds the two edges that lead to its newest vertex, i + 2. The edge from 0 to 1
        // has no earlier face to write it, so face 0 adds it; that makes 2(n - 2) + 1 edges, as
        // nEdges says.
        e[0] = i + 1, e[1] = i + 2, e[2] = i + 2, e[3] = i;
        if (i)
            return 2;
        e[4] = 0, e[5] = 1;
        return 3;
    }
    // Entry k is the face across the edge opposite vertex k, or -1 at the border. For face 0, i -
    // 1 is already -1 and needs no test.
    void neighbours(long i, long* nb) const override
    {
        nb[0] = i < n - 3 ? i + 1 : -1;
        nb[1] = i % 2 ? i - 1 : -1;
        nb[2] = i % 2 ? -1 : i - 1;
    }
};

// The triangles share vertex 0, and each one also shares a spoke with the next. 5 vertices give
// the faces 0 1 2, 0 2 3 and 0 3 4.
class TriangleFanIterator : public FaceIterator {
public:
    using FaceIterator::FaceIterator;
    long nFaces() const override { return n > 2 ? n - 2 : 0; }
    long nEdges() const override { return n > 2 ? 2 * n - 3 : 0; }
    bool hasNeighbours() const override { return n > 3; }
    void faceVertices(long i, long* v) const override { v[0] = 0, v[1] = i + 1, v[2] = i + 2; }
    int edgeVertices(long i, long* e) const override
    {
        // The outer edge and the spoke at the far side are new with each face; face 0 adds the
        // first spoke, from 0 to 1.
        e[0] = i + 1, e[1] = i + 2, e[2] = i + 2, e[3] = 0;
        if (i)
            return 2;
        e[4] = 0, e[5] = 1;
        return 3;
    }
    void neighbours(long i, long* nb) const override
    {
        // The edge opposite vertex 0 is the outer one, which no other face of the fan touches.
        nb[0] = -1;
        nb[1] = i < n - 3 ? i + 1 : -1;
        nb[2] = i - 1;
    }
};

// Four vertices make one face and a remainder is dropped, so 10 vertices give 2 faces and 8 edges.
class QuadsIterator : public FaceIterator {
public:
    using FaceIterator::FaceIterator;
    long nFaces() const override { return n / 4; }
    long nEdges() const override { return 4 * (n / 4); }
    bool quads() const override { return true; }
    bool hasNeighbours() const override { return false; }
    void faceVertices(long i, long* v) const override
    {
        for (int k = 0; k < 4; ++k)
            v[k] = 4 * i + k;
    }
    int edgeVertices(long i, long* e) const override
    {
        long const b = 4 * i;
        long const pairs[8] = {b, b + 1, b + 1, b + 2, b + 2, b + 3, b + 3, b};
        std::copy(pairs, pairs + 8, e);
        return 4;
    }
    void neighbours(long, long* nb) const override { nb[0] = nb[1] = nb[2] = nb[3] = -1; }
};

// The vertices come in pairs, and each face lies between two successive pairs. An odd last vertex
// is ignored: 7 vertices give 2 faces and 3 * 2 + 1 = 7 edges.
class QuadStripIterator : public FaceIterator {
public:
    using FaceIterator::FaceIterator;
    long nFaces() const override { return n > 3 ? (n - 2) / 2 : 0; }
    long nEdges() const override { return n > 3 ? 3 * ((n - 2) / 2) + 1 : 0; }
    bool quads() const override { return true; }
    bool hasNeighbours() const override { return n > 4; }
    void faceVertices(long i, long* v) const override
    {
        // The second pair is taken in reverse to follow the outline. Face 0 is 0 1 3 2; the order
        // 0 1 2 3 would cross itself.
        v[0] = 2 * i, v[1] = 2 * i + 1, v[2] = 2 * i + 3, v[3] = 2 * i + 2;
    }
    int edgeVertices(long i, long* e) const override
    {
        long const b = 2 * i;
        // The pair 0 1 is stored each time but counted only for face 0, since later faces find
        // their first edge already written by the face before. The array therefore needs eight
        // entries throughout.
        long const pairs[8] = {b + 1, b + 3, b + 3, b + 2, b + 2, b, 0, 1};
        std::copy(pairs, pairs + 8, e);
        return i ? 3 : 4;
    }
    void neighbours(long i, long* nb) const override
    {
        // Entry k belongs to the edge from corner k + 1 to corner k + 2, counted round the face,
        // so 1 leads to the next face and 3 to the previous one.
        nb[0] = -1;
        nb[1] = i < nFaces() - 1 ? i + 1 : -1;
        nb[2] = -1;
        nb[3] = i - 1;
    }
};

}  // namespace

// The caller owns the new iterator. A type without one throws, so the result is never null.
FaceIterator* FaceIterator::factory(Mut::Token type, long n)
{
    if (type == tok_Triangles)
        return new TrianglesIterator(n);
    if (type == tok_TriangleStrip)
        return new TriangleStripIterator(n);
    if (type == tok_TriangleFan)
        return new TriangleFanIterator(n);
    if (type == tok_Quads)
        return new QuadsIterator(n);
    if (type == tok_QuadStrip)
        return new QuadStripIterator(n);
    throw JavaViewExportError("unknown Surf3d type");
}

// ---------------------------------------------------------------------------
// JVXWriter: document frame and walk

void JVXWriter::write(std::ostream* out, double t)
{
    stream = out;
    // An export that ended in an exception skips its popTransform calls, so matrices may be left
    // from the last run.
    transforms.clear();
    if (!document)
        throw JavaViewExportError("no document");
    ClassicLocale classic(*stream);
    try {
        setTime(t);
        std::ostream& os = *stream;
        putFileHead(os, "jvx-model", "jvx.dtd", currentDate(), "1.10.000");
        // Still inside the description element that putFileHead left open; it is closed at the end
        // of this text.
        os << "  <detail></detail>\n"
              "  <msc2000>\n"
              "    <primary></primary>\n"
              "  </msc2000>\n"
              "  <keywords>\n"
              "    <keyword></keyword>\n"
              "  </keywords>\n"
              "  <zentralblatt></zentralblatt>\n"
              "  <software>Kalix Pro vers 3.1</software>\n"
              "</description>\n";

        MDom::Node *scene, *system;
        bool is2d;
        getCoordinateSystem(scene, system, is2d);

        // This empty range stays unless both edges exist, are numbers and are in ascending order;
        // colours computed from it are then constant.
        colorRangeMin = colorRangeMax = 0;
        // Height means y in 2D and z in 3D, so the range is read from that axis.
        auto* lo = dynamic_cast<VExpr*>(
            firstChildTagged(system, is2d ? tok_ViewingBoxYMin : tok_ViewingBoxZMin));
        auto* hi = dynamic_cast<VExpr*>(
            firstChildTagged(system, is2d ? tok_ViewingBoxYMax : tok_ViewingBoxZMax));
        if (lo && hi && lo->val() == lo->val() && hi->val() == hi->val() && hi->val() > lo->val()) {
            colorRangeMin = lo->val();
            colorRangeMax = hi->val();
        }

        os << "<geometries>\n";
        putGeometries(system);
        os << "</geometries>\n</jvx-model>\n";
    } catch (JavaViewExportError const&) {
        throw;
    } catch (std::bad_alloc const&) {
        throw;
    } catch (...) {
        // Export and memory errors keep their type above; whatever else escapes is reported as
        // invalid text.
        throw JavaViewExportError("invalid text");
    }
}

bool JVXWriter::overwriteFrameFile(char const*, bool& overwriteAll)
{
    // Agrees at once and for the rest of the run, so with this answer writeFrames asks at most
    // once.
    overwriteAll = true;
    return true;
}

// Writes a frame at the begin, after each step and exactly at the end, with the number placed
// before the extension: wave.jvx becomes wave.1.jvx, wave.2.jvx and so on. A range of 0 to 1 with
// 2 frames per unit gives the times 0, 0.5 and 1.
void JVXWriter::writeFrames(int framesPerUnit, char const* fileName)
{
    std::string const name(fileName ? fileName : "");
    std::size_t const dot = name.rfind('.');
    std::string const stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string const extension = dot == std::string::npos ? std::string() : name.substr(dot);

    double begin, end;
    if (!animationRange(begin, end))
        throw JavaViewExportError("not an animation");
    // The rate is a divisor and must be positive. A NaN end would keep the loop from stopping, as
    // no comparison with it is true.
    if (framesPerUnit <= 0 || begin != begin || end != end)
        throw JavaViewExportError("not an animation");
    double const step = 1.0 / framesPerUnit;

    double t = begin;
    bool overwriteAll = false;
    bool last = false;
    for (long k = 1;; ++k) {
        std::string const frame = stem + "." + std::to_string(k) + extension;
        struct stat st;
        // Existing files are looked for only until overwriteAll is set. A refusal ends the export
        // and leaves the frames written so far.
        if (!overwriteAll && ::stat(frame.c_str(), &st) == 0 &&
            !overwriteFrameFile(frame.c_str(), overwriteAll))
            return;
        std::ofstream file(frame, std::ios::out | std::ios::trunc);
        if (!file)
            throw JavaViewExportError("Can not open output file.");
        file.imbue(std::locale::classic());
        try {
            write(&file, t);
        } catch (...) {
            stream = &gNilStream;  // the file goes now
            throw;
        }
        stream = &gNilStream;
        if (last || t >= end - kEpsilon)
            return;
        t += step;
        // A step that reaches or passes the end is moved onto it, so the last frame shows the
        // exact end. A range of 0 to 0.7 with 2 frames per unit gives 0, 0.5 and 0.7.
        if (t > end - kEpsilon) {
            t = end;
            last = true;
        }
    }
}

// Keeps document order. A hidden group takes its whole subtree out, and tags not named here are
// ignored.
void JVXWriter::putGeometries(MDom::Node* node)
{
    for (MDom::Node* c = node->firstChild(); c; c = c->nextSibling()) {
        Mut::Token const t = tag(c);
        if (t == tok_Obj3d) {
            putObject3d(c);
        } else if (t == tok_Obj2d) {
            putObject2d(c);
        } else if (t == tok_Group3d || t == tok_Group2d) {
            if (auto* g = dynamic_cast<GroupBase*>(c); g && g->visible)
                putGeometries(c);
        } else if (t == tok_Transform3d) {
            // The push and the pop enclose the recursion, so the matrix applies to this node's
            // children and not to its siblings. A missing Tr3d throws before anything is pushed.
            pushTransform3d(findChild<Tr3d>(c, tok_Tr3d, time, "no Tr3d"));
            putGeometries(c);
            popTransform();
        } else if (t == tok_Transform2d) {
            pushTransform2d(findChild<Tr2d>(c, tok_Tr2d, time, "no Tr2d"));
            putGeometries(c);
            popTransform();
        }
    }
}

// The object's own switch comes first, then its time span. For a span of 2 to 4, time 1 is decided
// by getVisibleBeforeBegin, time 5 by getVisibleAfterEnd, and times 2 to 4 are shown.
bool JVXWriter::objVisible(ObjectBase* o)
{
    if (!o->getVisible())
        return false;
    if (time != time)
        return true;
    double const begin = o->getTimeBegin();
    // Without a begin the object is shown at any time; its end is not looked at.
    if (begin != begin)
        return true;
    if (begin > time)
        return o->getVisibleBeforeBegin();
    double const end = o->getTimeEnd();
    if (end != end)
        return true;
    if (time > end)
        return o->getVisibleAfterEnd();
    return true;
}

void JVXWriter::putObject3d(MDom::Node* object)
{
    auto* o = dynamic_cast<ObjectBase*>(object);
    // Tested before the image is fetched, because getImg3d throws for an object that has none and
    // a hidden object should not stop the export.
    if (!o || !objVisible(o))
        return;
    MDom::Node* img = getImg3d(object);
    for (MDom::Node* c = img->firstChild(); c; c = c->nextSibling()) {
        // The tag alone decides the static cast. Cameras and lights match no branch and are passed
        // over here.
        Mut::Token const t = tag(c);
        if (t == tok_Mesh3d)
            putMesh3d(static_cast<Mesh3d*>(c));
        else if (t == tok_Surf3d)
            putSurf3d(static_cast<Surf3d*>(c));
        else if (t == tok_Poly3d)
            putPoly3d(static_cast<Poly3d*>(c));
        else if (t == tok_Pts3d)
            putPts3d(static_cast<Pts3d*>(c));
        else if (t == tok_Lines3d)
            putLines3d(static_cast<Lines3d*>(c));
        else if (t == tok_Field3d)
            putField3d(static_cast<Field3d*>(c));
        else if (t == tok_Line3d)
            putSegment(static_cast<Line3d*>(c));
        else if (t == tok_Arrow3d)
            putSegment(static_cast<Arrow3d*>(c));
        else if (t == tok_Box)
            putBox(static_cast<Box*>(c));
        else if (t == tok_Circle3d)
            putCircle3d(static_cast<Circle3d*>(c));
        else if (t == tok_Cone)
            putCone(static_cast<Cone*>(c));
        else if (t == tok_Sphere)
            putSphere(static_cast<Sphere*>(c));
        else if (t == tok_Ellipsoid)
            putEllipsoid(static_cast<Ellipsoid*>(c));
        else if (t == tok_Text3d)
            putText(static_cast<Text3d*>(c));
    }
}

// ---------------------------------------------------------------------------
// Transform stack and element writers

void JVXWriter::pushTransform(JVXTransform m)
{
    // The stack's top is already the product of the enclosing matrices, so mapped needs just that
    // one. With m on the right, the inner transform acts first and the outer ones after it.
    if (!transforms.empty())
        m = transforms.back() * m;
    transforms.push_back(m);
}

void JVXWriter::pushTransform3d(Tr3d* tr)
{
    // The rows fill the left three columns and the shift the last one, with 0 0 0 1 as the bottom
    // row.
    pushTransform(
        {{tr->row1.x, tr->row1.y, tr->row1.z, tr->shift.x, tr->row2.x, tr->row2.y, tr->row2.z,
          tr->shift.y, tr->row3.x, tr->row3.y, tr->row3.z, tr->shift.z, 0, 0, 0, 1}});
}

void JVXWriter::pushTransform2d(Tr2d* tr)
{
    // The z row and column are zero; the P2 version of mapped doesn't read them.
    pushTransform({{tr->row1.x, tr->row1.y, 0, tr->shift.x, tr->row2.x, tr->row2.y, 0, tr->shift.y,
                    0, 0, 0, 0, 0, 0, 0, 1}});
}

P3 JVXWriter::mapped(P3 const& p) const
{
    if (transforms.empty())
        return p;
    // The bottom row stays 0 0 0 1 in products of the matrices pushed here, so the divisor is 1.
    // With a unit first row and a shift of 3, an x of 2 becomes 5.
    double const* t = transforms.back().m;
    return {(t[0] * p.x + t[1] * p.y + t[2] * p.z + t[3]) / t[15],
            (t[4] * p.x + t[5] * p.y + t[6] * p.z + t[7]) / t[15],
            (t[8] * p.x + t[9] * p.y + t[10] * p.z + t[11]) / t[15]};
}

P2 JVXWriter::mapped(P2 const& p) const
{
    if (transforms.empty())
        return p;
    double const* t = transforms.back().m;
    return {(t[0] * p.x + t[1] * p.y + t[3]) / t[15], (t[4] * p.x + t[5] * p.y + t[7]) / t[15]};
}

void JVXWriter::putCoordinates(P3 const& p)
{
    P3 const q = mapped(p);
    *stream << q.x << ' ' << q.y << ' ' << q.z;
}

void JVXWriter::putCoordinates(P2 const& p)
{
    P2 const q = mapped(p);
    *stream << q.x << ' ' << q.y;
}

void JVXWriter::putP(P3 const& p)
{
    *stream << "<p>";
    putCoordinates(p);
    *stream << "</p>\n";
}

void JVXWriter::putP(P2 const& p)
{
    *stream << "<p>";
    putCoordinates(p);
    *stream << "</p>\n";
}

// Joins successive points: n points give n - 1 lines, or n when closed, the last one leading back
// to point 0. Three closed points give 0 1, 1 2 and 2 0.
void JVXWriter::putPolylineLines(long n, bool closed, RGBA color, double width,
                                 ColorListWriter* colors)
{
    std::ostream& os = *stream;
    long const m = closed ? n : n - 1;
    openNum("lines", m);
    for (long i = 1; i < n; ++i)
        os << "<l>" << i - 1 << ' ' << i << "</l>\n";
    if (closed)
        os << "<l>" << n - 1 << " 0</l>\n";
    putStyle(color, width);
    close("lines");
    // One colour per line, in the same order as the lines above; each is the mean of the line's
    // two ends.
    if (colors) {
        openNum("colors", m);
        for (long i = 1; i < n; ++i)
            colors->putC(i - 1, i);
        if (closed)
            colors->putC(n - 1, 0);
        close("colors");
    }
}

// ends holds two point indexes per line, so its size has to be 2 * m for the announced number to
// match the lines and colours written.
void JVXWriter::putLinePairs(long m, std::vector<long> const& ends, RGBA color, double width,
                             ColorListWriter* colors)
{
    std::ostream& os = *stream;
    openNum("lines", m);
    for (std::size_t k = 0; k < ends.size(); k += 2)
        os << "<l>" << ends[k] << ' ' << ends[k + 1] << "</l>\n";
    putStyle(color, width);
    close("lines");
    if (colors) {
        openNum("colors", m);
        for (std::size_t k = 0; k < ends.size(); k += 2)
            colors->putC(ends[k], ends[k + 1]);
        close("colors");
    }
}

template <class P>
void JVXWriter::putPointGeometry(P const* points, long n, RGBA color, double size)
{
    open("geometry");
    *stream << "<pointSet dim=\"" << (std::is_same<P, P3>::value ? '3' : '2')
            << "\" pointOutline=\"hide\">\n";
    putPoints(points, n, color, size);
    close("pointSet");
    putMaterial(color.alpha(), false);
    close("geometry");
}

// The template bodies are visible only in this source file, so the point types that other files
// use must be instantiated here. The same holds for the lists after the other templates.
template void JVXWriter::putPointGeometry(P2 const*, long, RGBA, double);
template void JVXWriter::putPointGeometry(P3 const*, long, RGBA, double);

template <class P>
void JVXWriter::putColouredPoints(P const* points, long n, RGBA color, double size,
                                  bool pointsShown, ColorListWriter& colors, bool shown)
{
    std::ostream& os = *stream;
    os << "<pointSet dim=\"" << (std::is_same<P, P3>::value ? '3' : '2')
       << "\" pointOutline=\"hide\"";
    // The attribute and the colour list below depend on the same flag, so colour is never
    // announced without a list.
    putShowAttr("color", shown);
    putShowAttr("point", pointsShown);
    os << ">\n";
    putPoints(points, n, color, size);
    if (shown)
        colors.putColors();
    close("pointSet");
}

template void JVXWriter::putColouredPoints(P2 const*, long, RGBA, double, bool, ColorListWriter&,
                                           bool);
template void JVXWriter::putColouredPoints(P3 const*, long, RGBA, double, bool, ColorListWriter&,
                                           bool);

template <class E>
PointColorWriter<typename decltype(E::points)::value_type> JVXWriter::openLinePoints(
    E* e, RGBA const* list, bool shown)
{
    using P = typename decltype(E::points)::value_type;
    long const n = long(e->points.size());
    std::ostream& os = *stream;
    // Left open on return: the caller adds the lines and closes the geometry. It gets the colour
    // writer back so that the lines take their colours from the same source as the points.
    open("geometry");
    PointColorWriter<P> colors(e->lineColorType, e->points.data(), list, n, e->lineColor,
                               e->lineColor2, colorRangeMin, colorRangeMax, os);
    putColouredPoints(e->points.data(), n, e->lineColor, e->pointSize, e->pointsVisible, colors,
                      shown);
    return colors;
}

template PointColorWriter<P2> JVXWriter::openLinePoints(Poly2d*, RGBA const*, bool);
template PointColorWriter<P3> JVXWriter::openLinePoints(Poly3d*, RGBA const*, bool);
template PointColorWriter<P3> JVXWriter::openLinePoints(Lines3d*, RGBA const*, bool);

void JVXWriter::openLineSet(bool shown, std::optional<bool> smooth)
{
    *stream << "<lineSet";
    putShowAttr("color", shown);
    putShowAttr("colorFromPoints", shown);
    // Without a value the attribute is left out altogether, which is different from writing it as
    // hide.
    if (smooth)
        putShowAttr("colorSmooth", *smooth);
    *stream << ">\n";
}

template <class E>
void JVXWriter::putSegment(E* e)
{
    using P = decltype(e->from);
    P const ends[2] = {e->from, e->to};
    RGBA const color = e->lineColor;
    // Stays empty for plain lines, which then get no arrow attribute. An arrow whose tip has no
    // angle or no length is written with the tip hidden.
    std::optional<bool> arrow;
    if constexpr (std::is_same_v<E, Arrow2d> || std::is_same_v<E, Arrow3d>)
        arrow = e->tipAngle != 0 && e->tipLength > 0;
    std::ostream& os = *stream;
    open("geometry");
    os << "<pointSet dim=\"" << (std::is_same<P, P3>::value ? '3' : '2') << "\" point=\"hide\">\n";
    // The points are hidden and serve only as the ends 0 and 1 for the single line below.
    putPoints(ends, 2, color, noThickness);
    close("pointSet");
    os << "<lineSet";
    if (arrow)
        putShowAttr("arrow", *arrow);
    os << ">\n";
    openNum("lines", 1);
    os << "<l>0 1</l>\n";
    putStyle(color, e->lineWidth);
    close("lines");
    close("lineSet");
    putMaterial(color.alpha(), false);
    close("geometry");
}

template void JVXWriter::putSegment(Line2d*);
template void JVXWriter::putSegment(Arrow2d*);
template void JVXWriter::putSegment(Line3d*);
template void JVXWriter::putSegment(Arrow3d*);

template <class E>
void JVXWriter::putText(E* e)
{
    bool constexpr is3d = std::is_same_v<E, Text3d>;
    std::ostream& os = *stream;
    open("geometry");
    os << "<pointSet dim=\"" << (is3d ? '3' : '2') << "\" point=\"show\">\n";
    openNum("points", 1);
    // The text travels as the name of a single point, so its pieces are joined inside the
    // attribute before the coordinates follow.
    os << "<p name=\"";
    for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling())
        if (MDom::Text* t = c->asText())
            Mut::putLocCData(os, t->data());
    os << "\">" << e->position.x << ' ' << e->position.y;
    if constexpr (is3d)
        os << ' ' << e->position.z;
    os << "</p>\n";
    // Written directly, because putThickness would raise a thickness of 0 to 1.
    os << "<thickness>0</thickness>\n";
    putColor(e->textFont.colour);
    putLabelAtt(e->textFont, e->horizontalAlignment, e->verticalAlignment);
    close("points");
    close("pointSet");
    close("geometry");
}

template void JVXWriter::putText(Text2d*);
template void JVXWriter::putText(Text3d*);

void JVXWriter::open(char const* name)
{
    *stream << '<' << name << ">\n";
}

void JVXWriter::openNum(char const* name, long num)
{
    *stream << '<' << name << " num=\"" << num << "\">\n";
}

void JVXWriter::close(char const* name)
{
    *stream << "</" << name << ">\n";
}

template <class P>
void JVXWriter::putPoints(P const* points, long n, RGBA color, double size)
{
    openNum("points", n);
    for (long i = 0; i < n; ++i)
        putP(points[i]);
    // Half the size is passed on as the width, so a size of 2 reaches putThickness as 1 and is
    // written as about 3.54.
    putStyle(color, size * 0.5);
    close("points");
}

template void JVXWriter::putPoints(P2 const*, long, RGBA, double);
template void JVXWriter::putPoints(P3 const*, long, RGBA, double);

template <class P>
void JVXWriter::putVectors(P const* vectors, long n, RGBA color, double length, double width)
{
    openNum("vectors", n);
    for (long i = 0; i < n; ++i) {
        *stream << "<v>";
        putCoordinates(vectors[i]);
        *stream << "</v>\n";
    }
    putThickness(width);
    line("length", length);
    putColor(color);
    close("vectors");
}

template <class Field, class P>
void JVXWriter::putVectorField(Field* e, std::vector<P> const& grid, double length, bool arrows,
                               double low, double high)
{
    // The count comes from the grid, and vector i starts at grid point i, so e->points must hold
    // at least as many entries.
    long const n = long(grid.size());
    RGBA const* list = functionalList(e->lineColorType, e->pointColors);
    bool const shown = colorsShown(e->lineColorType, list);
    std::ostream& os = *stream;
    open("geometry");
    os << "<pointSet dim=\"" << (std::is_same<P, P3>::value ? '3' : '2') << "\" point=\"hide\">\n";
    // The grid points are hidden; they are there to give the vectors their starting places.
    putPoints(grid.data(), n, kOpaqueBlack, noThickness);
    close("pointSet");
    os << "<vectorField material=\"show\"";
    putShowAttr("color", shown);
    putShowAttr("arrow", arrows);
    os << ">\n";
    putVectors(e->points.data(), n, e->lineColor, length, e->lineWidth);
    // low and high may come in either order, so they are sorted before they become the colour
    // range.
    if (shown)
        PointColorWriter<P>(e->lineColorType, grid.data(), list, n, e->lineColor, e->lineColor2,
                            std::min(low, high), std::max(low, high), os)
            .putColors();
    close("vectorField");
    putMaterial(e->lineColor.alpha(), false);
    close("geometry");
}

template void JVXWriter::putVectorField(Field2d*, std::vector<P2> const&, double, bool, double,
                                        double);
template void JVXWriter::putVectorField(Field3d*, std::vector<P3> const&, double, bool, double,
                                        double);

void JVXWriter::putStyle(RGBA color, double width)
{
    putThickness(width);
    putColor(color);
}

void JVXWriter::putEdgeStyle(RGBA color, double width)
{
    if (color.alpha() != 255) {
        // A translucent colour is lightened by a third of its missing alpha and capped at 255. An
        // alpha of 105 adds 50 to each channel, so 200 becomes 250 and 220 becomes 255.
        uint32_t const d = (255 - color.alpha()) / 3;
        color = rgb(std::min(255u, color.red() + d), std::min(255u, color.green() + d),
                    std::min(255u, color.blue() + d), color.alpha());
    }
    open("edges");
    putStyle(color, width);
    close("edges");
}

void JVXWriter::putMaterial(unsigned long alpha, bool smooth)
{
    std::ostream& os = *stream;
    os << (smooth ? "<material shading=\"gouraud\">\n" : "<material>\n")
       << "<ambientIntensity>0.2</ambientIntensity>\n"
          "<diffuse><color>128 128 128</color></diffuse>\n"
          "<emissive><color>0 0 0</color></emissive>\n"
          "<shininess>0.9</shininess>\n"
          "<specular><color>128 128 128</color></specular>\n";
    // Transparency is the reverse of alpha: 255 is written as 0 and hidden, while 51 gives 1 - 0.2
    // = 0.8.
    if (alpha > 254)
        os << "<transparency visible=\"hide\">0</transparency>\n";
    else
        os << "<transparency visible=\"show\">" << 1 - double(alpha) / 255 << "</transparency>\n";
    os << "</material>\n";
}

void JVXWriter::putLabelAtt(FontStyle const& font, Mut::Token horizontal, Mut::Token vertical)
{
    std::ostream& os = *stream;
    os << "<labelAtt";
    putShowAttr("visible", true);
    // One style name can be given, so bold wins over italic. An alignment that is neither centre
    // nor right counts as head, and one neither top nor bottom as middle.
    os << " horAlign=\""
       << (horizontal == tok_Center  ? "center"
           : horizontal == tok_Right ? "tail"
                                     : "head")
       << "\" verAlign=\""
       << (vertical == tok_Top      ? "top"
           : vertical == tok_Bottom ? "bottom"
                                    : "middle")
       << "\" style=\""
       << (font.bold     ? "bold"
           : font.italic ? "italic"
                         : "plain")
       << "\" name=\"";
    Mut::putLocCData(os, font.family.text());
    os << "\">\n";
    putColor(font.colour);
    line("size", font.size);
    close("labelAtt");
}

}  // namespace PlotDom
