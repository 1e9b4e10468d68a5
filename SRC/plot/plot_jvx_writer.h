// Export of a plot document to the JavaView formats: the writer base with
// time, scene and frame look-ups, the colour schemes, and the JVX geometry
// writer.
#ifndef PLOT_JVX_WRITER_H
#define PLOT_JVX_WRITER_H

#include "plot/plot_values.h"

#include <functional>
#include <exception>
#include <limits>
#include <ostream>
#include <optional>
#include <vector>

namespace MDom {
class Node;
}

namespace PlotDom {

class PlotDocument;
class ObjectBase;
class Tr2d;
class Tr3d;
class Pts3d;
class Poly3d;
class Lines3d;
class Field3d;
class Line3d;
class Arrow3d;
class Box;
class Sphere;
class Ellipsoid;
class Circle3d;
class Cone;
class Text3d;
class Mesh3d;
class Surf3d;
class Poly2d;
class Field2d;
class Arc2d;
class Pt2d;
class Line2d;
class Arrow2d;
class ColorArray2d;
class DensityArray2d;
class Pts2d;
class Text2d;
class VerticalAsymptote;

// Every export failure; the message is a string literal, not copied.
class JavaViewExportError : public std::exception {
public:
    explicit JavaViewExportError(char const* message) : mMessage(message) {}
    char const* what() const noexcept override { return mMessage; }

private:
    char const* mMessage;
};

// A stream without a buffer: whatever is written to it is dropped.
extern std::ostream gNilStream;

class JavaViewWriter {
public:
    static constexpr double noTime = std::numeric_limits<double>::quiet_NaN();
    static constexpr double noThickness = std::numeric_limits<double>::quiet_NaN();

    explicit JavaViewWriter(PlotDocument* document) : document(document) {}
    virtual ~JavaViewWriter() = default;
    JavaViewWriter(JavaViewWriter const&) = delete;
    JavaViewWriter& operator=(JavaViewWriter const&) = delete;

    virtual void write(std::ostream* out, double time) = 0;
    // Reports a problem that does not stop the export; ignored here.
    virtual void warning(char const* text);

    bool isAnimated();
    bool animationRange(double& begin, double& end);
    // Clamps t into the animation range; NaN without one.
    void setTime(double t);
    double exportTime() const { return time; }
    // The local time in the fixed English layout "Www Mmm dd hh:mm:ss yyyy";
    // valid until the next call.
    static char const* currentDate();

    void putShowAttr(char const* name, bool show);
    void putColor(RGBA c);
    // Millimetres to pixels at 90 dpi, at least 1; NaN writes nothing.
    void putThickness(double width);

    void getCoordinateSystem(MDom::Node*& scene, MDom::Node*& coordinateSystem, bool& is2d);
    MDom::Node* getImg3d(MDom::Node* object);
    MDom::Node* getImg2d(MDom::Node* object);

protected:
    PlotDocument* document;
    std::ostream* stream = &gNilStream;
    double time = noTime;
};

// A 4 × 4 matrix, row by row.
struct JVXTransform {
    double m[16];
};

JVXTransform operator*(JVXTransform const& a, JVXTransform const& b);

// Maps a point with coordinates in [-1, 1] into box (xmin, xmax, ymin, ...).
void toModelCoord(double const* box, P3& point);

RGBA MeanColor(RGBA c1, RGBA c2);
RGBA MeanColor(RGBA c1, RGBA c2, RGBA c3);
RGBA MeanColor(RGBA c1, RGBA c2, RGBA c3, RGBA c4);
// c at height b, black at a.
RGBA MonochromeColor(RGBA c, double a, double b, double h);
// c1 at height b, c2 at a.
RGBA DichromaticColor(RGBA c1, RGBA c2, double a, double b, double h);
// The colour halfway to white.
RGBA simulateFillPatern(RGBA c);

struct HSVColor {
    double hue = 0;         // degrees
    double saturation = 0;  // 0 .. 1
    double value = 0;       // 0 .. 255

    HSVColor& operator=(RGBA c);
    // Hues less than 180 degrees apart are taken the long way round.
    static void normalize(HSVColor& c1, HSVColor& c2);
    // c1 at height b, c2 at a.
    static RGBA interpolate(HSVColor const& c1, HSVColor const& c2, double a, double b, double h);
};

// One colouring run: scheme, two colours and the height range.
class ColorWriter {
public:
    ColorWriter(Mut::Token scheme, RGBA c1, RGBA c2, double a, double b, std::ostream& out);

protected:
    RGBA colorAt(double height) const;
    void putRGB(RGBA c);

    Mut::Token scheme;
    RGBA color1, color2;
    HSVColor hsv1, hsv2;
    double rangeA, rangeB;
    std::ostream& out;
    bool flat;
};

// One colour per point, line or face, from a list or from point heights.
class ColorListWriter : public ColorWriter {
public:
    ColorListWriter(RGBA const* colors, long n, Mut::Token scheme, RGBA c1, RGBA c2, double a,
                    double b, std::ostream& out);

    void putC(long i);
    void putC(long i, long j);
    void putC(long i, long j, long k);
    void putC(long i, long j, long k, long l);
    void putColors();

protected:
    virtual double pointHeight(long index) const = 0;
    ~ColorListWriter() = default;

    RGBA const* colors;
    long count;
};

// The height a colour scheme runs along: z in 3D, y in 2D.
inline double heightOf(P3 const& p)
{
    return p.z;
}
inline double heightOf(P2 const& p)
{
    return p.y;
}

// Colours of points by their height.
template <class P>
class PointColorWriter final : public ColorListWriter {
public:
    PointColorWriter(Mut::Token scheme, P const* points, RGBA const* colors, long n, RGBA c1,
                     RGBA c2, double a, double b, std::ostream& out)
        : ColorListWriter(colors, n, scheme, c1, c2, a, b, out),
          points(points)
    {}

private:
    double pointHeight(long index) const override { return heightOf(points[index]); }
    P const* points;
};

using ColorWriter3D = PointColorWriter<P3>;
using ColorWriter2D = PointColorWriter<P2>;

// The faces and edges of a Surf3d point list read as its Type says.
class FaceIterator {
public:
    // A new iterator for the type; throws "unknown Surf3d type".
    static FaceIterator* factory(Mut::Token type, long n);

    explicit FaceIterator(long n) : n(n) {}
    virtual ~FaceIterator() = default;
    virtual long nFaces() const = 0;
    // The edges the faces actually add.
    virtual long nEdges() const = 0;
    virtual bool quads() const { return false; }
    virtual bool hasNeighbours() const = 0;
    virtual void faceVertices(long i, long* v) const = 0;
    // Stores the index pairs of the edges face i adds; answers their count.
    virtual int edgeVertices(long i, long* e) const = 0;
    // Neighbour k lies across the side from vertex k + 1 to k + 2; -1: none.
    virtual void neighbours(long i, long* nb) const = 0;

protected:
    long n;
};

class JVXWriter : public JavaViewWriter {
public:
    explicit JVXWriter(PlotDocument* document) : JavaViewWriter(document) {}

    // The whole JVX document for the time; throws JavaViewExportError.
    void write(std::ostream* out, double time) override;
    // One file per frame, name.1.ext, name.2.ext ...; framesPerUnit > 0.
    void writeFrames(int framesPerUnit, char const* fileName);
    // Asked before an existing frame file is replaced.
    virtual bool overwriteFrameFile(char const* fileName, bool& overwriteAll);

protected:
    void putGeometries(MDom::Node* node);
    bool objVisible(ObjectBase* object);
    void putObject3d(MDom::Node* object);
    void putObject2d(MDom::Node* object);

    void pushTransform3d(Tr3d* tr);
    void pushTransform2d(Tr2d* tr);
    void pushTransform(JVXTransform m);
    void popTransform() { transforms.pop_back(); }
    P3 mapped(P3 const& p) const;
    P2 mapped(P2 const& p) const;
    // The mapped point's coordinates, separated by blanks.
    void putCoordinates(P3 const& p);
    void putCoordinates(P2 const& p);
    void putP(P3 const& p);
    void putP(P2 const& p);

    template <class P>
    void putPoints(P const* points, long n, RGBA color, double size);
    template <class P>
    void putVectors(P const* vectors, long n, RGBA color, double length, double width);
    void putStyle(RGBA color, double width);
    void putEdgeStyle(RGBA color, double width);
    void putMaterial(unsigned long alpha, bool smooth);
    // The face set of one face through points 0 to last filled with fill
    // in the pattern, and its material (2D fills).
    void putFanFace(long last, RGBA fill, Mut::Token pattern);
    void putLabelAtt(FontStyle const& font, Mut::Token horizontal, Mut::Token vertical);
    void putNormals(P3 const*, long) {}
    void putCirclePoints(P3 const& center, P3 const& normal, double radius);
    // A geometry of pointSet's rings of 38 points, each drawn as a closed
    // line in the colour and width.
    void putRingLines(std::function<void()> const& pointSet, int rings, RGBA color, double width);
    // A geometry of pointSet's count faces, which faces writes, filled in
    // the colour without edges; neighbours writes their neighbours.
    void putShownFaces(std::function<void()> const& pointSet, int count,
                       std::function<void()> const& faces, std::function<void()> const& neighbours,
                       RGBA color, bool smooth);
    // A geometry of one segment between two points; an arrow, when given,
    // shows or hides the segment's tip.
    // The lines joining n points in turn, back to the first when closed, and
    // their colours when given.
    void putPolylineLines(long n, bool closed, RGBA color, double width, ColorListWriter* colors);
    // m lines given as index pairs in ends, and their colours when given.
    void putLinePairs(long m, std::vector<long> const& ends, RGBA color, double width,
                      ColorListWriter* colors);
    // A geometry of the points alone.
    template <class P>
    void putPointGeometry(P const* points, long n, RGBA color, double size);
    // A point set in size and color, its points shown or hidden, with the
    // colours of a scheme when shown.
    template <class P>
    void putColouredPoints(P const* points, long n, RGBA color, double size, bool pointsShown,
                           ColorListWriter& colors, bool shown);
    // Opens the geometry of a line primitive and writes its points with
    // their colours when shown; the writer returned colours its lines.
    template <class E>
    PointColorWriter<typename decltype(E::points)::value_type> openLinePoints(E* e,
                                                                              RGBA const* list,
                                                                              bool shown);
    // Opens a line set coloured from its points when shown, smoothly as
    // smooth says (not written when absent).
    void openLineSet(bool shown, std::optional<bool> smooth);
    // The segment From-To of a Line2d or Line3d; of an Arrow2d or Arrow3d
    // with its arrow shown when its tip has a size.
    template <class E>
    void putSegment(E* e);
    // A Text2d or Text3d: one shown point named by the text, with its
    // font's colour and label look.
    template <class E>
    void putText(E* e);
    // A geometry of a vector field: the hidden grid points, the field's
    // vectors from them, tips when arrows, and the colours of its line
    // colour scheme over heights low to high.
    template <class Field, class P>
    void putVectorField(Field* e, std::vector<P> const& grid, double length, bool arrows,
                        double low, double high);

    void putPts3d(Pts3d* e);
    void putPoly3d(Poly3d* e);
    void putLines3d(Lines3d* e);
    void putField3d(Field3d* e);
    void putBox(Box* e);
    void putSphere(Sphere* e);
    void putEllipsoid(Ellipsoid* e);
    void putEllipsoid(P3 const& center, double a, double b, double c, RGBA color, bool smooth);
    void putCircle3d(Circle3d* e);
    void putCone(Cone* e);
    void putMesh3d(Mesh3d* e);
    void putSurf3d(Surf3d* e);

    void putPoly2d(Poly2d* e);
    void putField2d(Field2d* e);
    void putArc2d(Arc2d* e);
    void putPt2d(Pt2d* e);
    void putColorArray2d(ColorArray2d* e);
    void putDensityArray2d(DensityArray2d* e);
    void putPts2d(Pts2d* e);
    void putVerticalAsymptote(VerticalAsymptote* e);
    // The points, faces, neighbours and edges of an nx × ny raster over the
    // box, then the cell colours; the caller has checked the cell count.
    void putRasterGrid(long nx, long ny, double xMin, double xMax, double yMin, double yMax,
                       bool linesVisible, RGBA lineColor, double lineWidth, RGBA const* cellColors);

    // Tag helpers: "<name" ... ">\n", "</name>\n" and "<name>" value "</name>\n".
    void open(char const* name);
    void openNum(char const* name, long num);
    void close(char const* name);
    template <class T>
    void line(char const* name, T const& value)
    {
        *stream << '<' << name << '>' << value << "</" << name << ">\n";
    }

    std::vector<JVXTransform> transforms;
    double colorRangeMin = 0;
    double colorRangeMax = 0;
};

}  // namespace PlotDom

#endif
