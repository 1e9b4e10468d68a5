/*
 * Writes a plot's display settings as a JavaView display document for one animation time. The
 * entry point sets the stream and the time, finds the scene and its coordinate system and reads
 * one viewing box; axes, box ratio, clip range, cameras and automatic lights are then derived from
 * that box. An unknown edge of the box is NaN, and a writer that needs it leaves its element or
 * part of it out. Cameras and explicit lights come instead from the image that fits the time, so
 * the time must be set before they are looked up.
 */
#include "plot/plot_jvd_writer.h"

#include "mut/mut_unicode.h"
#include "plot/plot_camera.h"
#include "plot/plot_canvas.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_document.h"
#include "plot/plot_expr.h"
#include "plot/plot_jvx_internal.h"
#include "plot/plot_light.h"
#include "plot/plot_object.h"
#include "plot/plot_scene.h"
#include "plot/plot_view2d.h"

#include <cmath>
#include <limits>

namespace PlotDom {

using namespace JvxDetail;

namespace {

// Marks a box edge or a size as unknown. It differs from itself, which is what isNumber tests.
double const kNaN = std::numeric_limits<double>::quiet_NaN();
// 2 tan(5 degrees): the field of view of a 10 degree opening.
double const kDefaultFieldOfView = 0.17497732705184801;

bool isNumber(double v)
{
    // NaN is the one double value unequal to itself, so infinities still count as numbers here.
    return v == v;
}

// The numeric value of the child with the tag; NaN when it is missing.
bool childValue(MDom::Node* parent, Mut::Token t, double& value)
{
    // A false result leaves value as it was, so callers may read it only after true. A child that
    // is found can still yield NaN, which they have to test on their own.
    auto* e = dynamic_cast<VExpr*>(firstChildTagged(parent, t));
    if (!e)
        return false;
    value = e->val();
    return true;
}

double dot(P3 const& a, P3 const& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double norm(P3 const& a)
{
    return std::sqrt(dot(a, a));
}

}  // namespace

void JVDWriter::write(std::ostream* out, double t)
{
    // Set before anything is written, because the put methods write to this member and take no
    // stream of their own.
    stream = out;
    if (!document)
        throw JavaViewExportError("no document");
    // Numbers need a decimal point and no digit grouping, whatever locale the caller's stream has.
    // The destructor puts the old locale back, also when an exception leaves the function.
    ClassicLocale classic(*stream);
    try {
        // Must come before the search for cameras and lights, which picks the image by the time
        // stored here.
        setTime(t);
        std::ostream& os = *stream;
        putFileHead(os, "jv-disp", "jvd.dtd", currentDate(), "1.04.000");
        // putFileHead leaves the description element open after the abstract, so it is closed
        // here.
        os << "</description>\n";

        MDom::Node *sceneNode, *systemNode;
        bool is2d;
        getCoordinateSystem(sceneNode, systemNode, is2d);
        // The nodes were found by tag name alone; these casts confirm their classes before the
        // code below relies on them.
        auto* scene = dynamic_cast<SceneBase*>(sceneNode);
        auto* system = dynamic_cast<CoordinateSystemBase*>(systemNode);
        if (!scene || !system)
            throw JavaViewExportError("no coordinate system");

        os << "<displays>\n<display antiAlias=\"hide\" border=\"hide\" depthcue=\"hide\"";
        putShowAttr("sorting", !is2d);
        os << ">\n";
        double box[6];
        double viewSize;
        getViewBox(system, is2d, box, viewSize);
        bool widen;
        // Decides widen, which putClipRange needs, so the axes have to be written first.
        putAxes(system, is2d, box, widen);
        putBndbox(system, is2d);
        if (is2d) {
            // is2d chose the tag under which the system was found, so the cast follows from the
            // same choice.
            auto* system2d = static_cast<CoordinateSystem2d*>(system);
            double sceneRatio;
            // Sets sceneRatio for putCameras2d below; the two calls can't change places.
            putBoxRatio2d(system2d, box, sceneRatio);
            putClipRange(true, box, viewSize, widen);
            putCameras2d(system2d, box, sceneRatio);
        } else {
            auto* system3d = static_cast<CoordinateSystem3d*>(system);
            auto* scene3d = dynamic_cast<Scene3d*>(scene);
            if (!scene3d)
                throw JavaViewExportError("no scene");
            putBoxRatio3d(scene3d, system3d, box);
            putClipRange(false, box, viewSize, widen);
            putCameras3d(system3d, box, viewSize);
            // A lighting value other than these two writes no lights element.
            Mut::Token const lighting = scene3d->getLighting();
            if (lighting == tok_Explicit)
                putLights(system3d);
            else if (lighting == tok_Automatic)
                putAutomaticLights(box);
        }
        putBackground(scene);
        os << "</display>\n</displays>\n</jv-disp>\n";
    } catch (Mut::BadUnicodeString const&) {
        // Text is converted while it is written, so part of the document has already reached the
        // stream by now.
        throw JavaViewExportError("invalid text");
    }
}

// Goes axis by axis and keeps the longest valid edge in viewSize. In 2D, limits of -2 to 3 for x
// and 1 to 1 for y give the box -2, 3, NaN, NaN, NaN, NaN and a viewSize of 5.
void JVDWriter::getViewBox(CoordinateSystemBase* system, bool is2d, double box[6], double& viewSize)
{
    // Filling six entries even in 2D leaves z unknown there, and an axis skipped by the loop stays
    // unknown too.
    for (int k = 0; k < 6; ++k)
        box[k] = kNaN;
    viewSize = kNaN;
    // Minimum and maximum alternate, so axis a has its tags at 2a and 2a + 1, the same places as
    // its limits in box.
    Mut::Token const tags[6] = {tok_ViewingBoxXMin, tok_ViewingBoxXMax, tok_ViewingBoxYMin,
                                tok_ViewingBoxYMax, tok_ViewingBoxZMin, tok_ViewingBoxZMax};
    int const axes = is2d ? 2 : 3;
    // A 2D view's zoom is what the picture shows.
    View2d* zoom =
        is2d && View2d::zoomsSystem(system) ? View2d::zoomOf(system->parentNode()) : nullptr;
    for (int a = 0; a < axes; ++a) {
        double lo, hi;
        if (zoom) {
            lo = a == 0 ? zoom->xMin : zoom->yMin;
            hi = a == 0 ? zoom->xMax : zoom->yMax;
        } else if (!childValue(system, tags[2 * a], lo) || !childValue(system, tags[2 * a + 1], hi))
            continue;
        // Stored before the test, so when one limit is NaN the other is still kept; users of an
        // axis must check both.
        box[2 * a] = lo;
        box[2 * a + 1] = hi;
        if (isNumber(lo) && isNumber(hi)) {
            if (hi > lo) {
                double const size = std::fabs(hi - lo);
                // A comparison with NaN is false, so the first valid axis needs the extra test to
                // set the size.
                if (!isNumber(viewSize) || size > viewSize)
                    viewSize = size;
            } else {
                // An empty or reversed range counts as unset. The box ratios divide by the edge
                // lengths and would otherwise divide by zero.
                box[2 * a] = box[2 * a + 1] = kNaN;
            }
        }
    }
}

// Gathers the grid flags, chooses the axes type from them and from the axes style, then writes one
// ruler per axis. The flag widen tells putClipRange to leave a margin; it is cleared only for
// centred axes whose origin lies strictly inside the box.
void JVDWriter::putAxes(CoordinateSystemBase* system, bool is2d, double box[6], bool& widen)
{
    std::ostream& os = *stream;
    widen = true;
    // A bit set: 1 for x, 2 for y, 4 for z. Main and secondary grid lines count alike.
    int grid = 0;
    if (system->getXGridVisible() || system->getXSubgridVisible())
        grid |= 1;
    if (system->getYGridVisible() || system->getYSubgridVisible())
        grid |= 2;
    if (!is2d && (system->getZGridVisible() || system->getZSubgridVisible()))
        grid |= 4;
    bool const visible[3] = {system->getXAxisVisible(), system->getYAxisVisible(),
                             !is2d && system->getZAxisVisible()};
    Mut::Token const axes = system->getAxes();
    // A grid keeps the axes element visible even with the axes switched off, since the grid is
    // written as an attribute of that element.
    bool const hidden = !grid && (axes == tok_None || !(visible[0] || visible[1] || visible[2]));

    os << "<axes";
    putShowAttr("autoHashing", true);
    putShowAttr("autoBounds", !isAnimated());
    putShowAttr("visible", !hidden);
    os << (is2d ? " dim=\"2\" span=\"xy\"" : " dim=\"3\"");
    // A grid outranks the axes style. Places k and k + 3 of the hash string go on together, each
    // pair for two axes: x or y, x or z, y or z. With a grid for x alone, grid is 1 and the string
    // is ttfttf.
    if (grid) {
        char hash[7] = "ffffff";
        if (grid & 3)
            hash[0] = hash[3] = 't';
        if (grid & 5)
            hash[1] = hash[4] = 't';
        if (grid & 6)
            hash[2] = hash[5] = 't';
        os << " type=\"corner\" longHash=\"" << hash << '"';
    } else if (axes == tok_Boxed || axes == tok_Frame) {
        os << (is2d ? " type=\"corner\"" : " type=\"bndbox\"");
    } else {
        os << " type=\"center\"";
        // A 2D box holding the origin clips to itself, as a 3D one does.
        bool inside = box[0] < 0 && 0 < box[1] && box[2] < 0 && 0 < box[3];
        // An unset edge is NaN and fails its comparison, so inside is then false and the margin
        // stays.
        if (!is2d)
            inside = inside && box[4] < 0 && 0 < box[5];
        if (inside)
            widen = false;
    }
    os << ">\n";

    // Holds what differs between the axes, so one loop can write the rulers.
    struct Ruler {
        bool visible, grid, labels, ticks;
        Mut::Token title, distance;
        long between;
    };
    Ruler const rulers[3] = {
        {visible[0], (grid & 1) != 0, system->getXTicksLabelsVisible(), system->getXTicksVisible(),
         tok_XAxisTitle, tok_XTicksDistance, system->getXTicksBetween()},
        {visible[1], (grid & 2) != 0, system->getYTicksLabelsVisible(), system->getYTicksVisible(),
         tok_YAxisTitle, tok_YTicksDistance, system->getYTicksBetween()},
        {visible[2], (grid & 4) != 0, !is2d && system->getZTicksLabelsVisible(),
         !is2d && system->getZTicksVisible(), tok_ZAxisTitle, tok_ZTicksDistance,
         is2d ? 0 : system->getZTicksBetween()},
    };
    RGBA const lineColor = system->getAxesLineColor();
    double const lineWidth = system->getAxesLineWidth();
    for (int a = 0; a < (is2d ? 2 : 3); ++a) {
        Ruler const& r = rulers[a];
        os << "<ruler";
        // An axis with a grid gets a visible ruler even when the axis itself is switched off.
        putShowAttr("visible", r.visible || r.grid);
        putAxisTitle(system, r.title);
        putShowAttr("numbers", r.labels);
        // Labels bring their ticks with them, and main and minor ticks follow the same condition.
        putShowAttr("ticksMajor", r.labels || r.ticks);
        putShowAttr("ticksMinor", r.labels || r.ticks);
        os << ">\n";
        putAxisBounds(box[2 * a], box[2 * a + 1]);
        putHashUnit(system, r.distance, r.between);
        putColor(lineColor);
        putThickness(lineWidth);
        os << "</ruler>\n";
    }
    // The loop stops at y in 2D, so a hidden z ruler is added to complete the three.
    if (is2d)
        os << "<ruler visible=\"hide\" name=\"z\" label=\"hide\" hashsUp=\"show\"/>\n";
    os << "</axes>\n";
}

// Runs while the ruler tag is still open, so it may write attributes only. A first pass looks for
// text that isn't empty, because a title without any must leave no label attribute; the second
// pass joins the text children in document order.
void JVDWriter::putAxisTitle(CoordinateSystemBase* system, Mut::Token titleTag)
{
    MDom::Node* title = firstChildTagged(system, titleTag);
    if (!title)
        return;
    bool any = false;
    for (MDom::Node* c = title->firstChild(); c && !any; c = c->nextSibling())
        if (MDom::Text* t = c->asText())
            any = t->data() && *t->data();
    if (!any)
        return;
    std::ostream& os = *stream;
    os << " label=\"show\" name=\"";
    for (MDom::Node* c = title->firstChild(); c; c = c->nextSibling())
        if (MDom::Text* t = c->asText())
            if (t->data() && *t->data())
                Mut::putLocCData(os, t->data());
    os << '"';
}

void JVDWriter::putAxisBounds(double min, double max)
{
    // With one limit unknown neither is written, which also keeps NaN out of the file.
    if (!isNumber(min) || !isNumber(max))
        return;
    *stream << "<minValue>" << min << "</minValue>\n<maxValue>" << max << "</maxValue>\n";
}

// The major unit is the tick distance and the minor one divides it by the ticks between plus one:
// a distance of 2 with 3 ticks between gives 2 / 4 = 0.5.
void JVDWriter::putHashUnit(CoordinateSystemBase* system, Mut::Token distanceTag, long ticksBetween)
{
    double value;
    if (ticksBetween < 0 || !childValue(system, distanceTag, value))
        return;
    // Put as a negation so that NaN is turned away together with zero, negative and vanishing
    // distances.
    if (!(value > kEpsilon))
        return;
    *stream << "<minorUnit>" << value / (double(ticksBetween) + 1) << "</minorUnit>\n<majorUnit>"
            << value << "</majorUnit>\n";
}

void JVDWriter::putBndbox(CoordinateSystemBase* system, bool is2d)
{
    // Boxed axes are not enough: one hidden axis hides the box. Colour and thickness are written
    // either way.
    bool const shown = system->getAxes() == tok_Boxed && system->getXAxisVisible() &&
                       system->getYAxisVisible() && (is2d || system->getZAxisVisible());
    *stream << "<bndbox";
    putShowAttr("visible", shown);
    *stream << ">\n";
    putColor(system->getAxesLineColor());
    putThickness(system->getAxesLineWidth());
    *stream << "</bndbox>\n";
}

// The ratio is the box's height over its width, times the canvas's width over its height. A box 4
// wide and 2 high on a 300 by 200 canvas gives 0.5 * 1.5 = 0.75.
void JVDWriter::putBoxRatio2d(CoordinateSystem2d* system, double box[6], double& sceneRatio)
{
    // Set first, so the early return still leaves the camera a usable ratio.
    sceneRatio = 1.0;
    auto* canvas = dynamic_cast<Canvas*>(document->documentElement());
    if (!isNumber(box[0]) || !isNumber(box[1]) || !isNumber(box[2]) || !isNumber(box[3]) || !canvas)
        return;
    double width = canvas->getWidth(), height = canvas->getHeight();
    // A size that is zero, negative or NaN falls back to the proportions 3 to 2.
    if (!(width > 0) || !(height > 0)) {
        width = 1;
        height = 0.6666666666666666;
    }
    sceneRatio = (std::fabs(box[3] - box[2]) / std::fabs(box[1] - box[0])) * (width / height);
    bool const constrained = system->getConstrainedScaling();
    *stream << "<boxRatio";
    putShowAttr("visible", !constrained);
    *stream << '>' << sceneRatio << " 1 1</boxRatio>\n";
    // With constrained scaling the written ratio is hidden, so the camera has to measure both axes
    // on one scale.
    if (constrained)
        sceneRatio = 1.0;
}

// Needs all six edges. y and z are given relative to an x of 1: with edges of 4 in x and 2 in y
// and a y ratio of 1, the second number is 4 / 2 * 1 = 2.
void JVDWriter::putBoxRatio3d(Scene3d* scene, CoordinateSystem3d* system, double box[6])
{
    for (int k = 0; k < 6; ++k)
        if (!isNumber(box[k]))
            return;
    double yx = scene->getYXRatio(), zx = scene->getZXRatio();
    // The two ratios are replaced as a pair, so a valid one is never combined with a default.
    if (!(yx > kEpsilon) || !(zx > kEpsilon)) {
        yx = 1;
        zx = 0.6666666666666666;
    }
    double const dx = std::fabs(box[1] - box[0]);
    *stream << "<boxRatio";
    putShowAttr("visible", !system->getConstrainedScaling());
    *stream << ">1 " << dx / std::fabs(box[3] - box[2]) * yx << ' '
            << dx / std::fabs(box[5] - box[4]) * zx << "</boxRatio>\n";
}

void JVDWriter::putClipRange(bool is2d, double box[6], double, bool widen)
{
    static char const* const names[3] = {"X", "Y", "Z"};
    int const axes = is2d ? 2 : 3;
    bool known[3] = {false, false, false};
    bool any = false;
    // The right side of |= is evaluated on each pass, so known is filled for the later axes even
    // when any is already true.
    for (int a = 0; a < axes; ++a)
        any |= known[a] = isNumber(box[2 * a]) && isNumber(box[2 * a + 1]);
    if (!any)
        return;
    std::ostream& os = *stream;
    os << "<clipRange visible=\"show\" autoBounds=\"hide\">\n";
    for (int a = 0; a < axes; ++a) {
        if (!known[a])
            continue;
        double min = box[2 * a], max = box[2 * a + 1];
        if (widen) {
            // A tenth of the edge is added at both ends: 0 to 10 becomes -1 to 11.
            double const d = std::fabs(max - min) * 0.1;
            min -= d;
            max += d;
        }
        os << "<range type=\"" << names[a] << "\">" << min << ' ' << max << "</range>\n";
    }
    os << "</clipRange>\n";
}

// Looks straight down at the box's centre from 1.2 times its longer side, the width being scaled
// by sceneRatio first. A box of 0 to 4 by 0 to 2 with ratio 0.75 has sides 3 and 2, so the eye is
// at 2, 1, 3.6.
void JVDWriter::putCameras2d(CoordinateSystem2d*, double const box[6], double sceneRatio)
{
    std::ostream& os = *stream;
    os << "<cameras select=\"X-Y\">\n";
    if (isNumber(box[0]) && isNumber(box[1]) && isNumber(box[2]) && isNumber(box[3])) {
        os << "<camera projection=\"X-Y\" sceneRatio=\"show\">\n";
        double const a = std::fabs(box[1] - box[0]) * sceneRatio;
        double const b = std::fabs(box[3] - box[2]);
        P3 const centre{(box[0] + box[1]) * 0.5, (box[2] + box[3]) * 0.5, 0};
        putPosition({centre.x, centre.y, 1.2 * (b > a ? b : a)});
        putInterest(centre);
        os << "<fieldOfView>0</fieldOfView>\n</camera>\n";
    }
    os << "</cameras>\n";
}

void JVDWriter::putCameras3d(CoordinateSystem3d* system, double const box[6], double viewSize)
{
    bool open = false;
    // Stops once a camera has been written; an object without a usable one leaves open false and
    // the next object is tried.
    for (MDom::Node* c = system->firstChild(); c && !open; c = c->nextSibling()) {
        auto* object = dynamic_cast<Obj3d*>(c);
        if (object && object->getType() == tok_Camera)
            putCamera(c, viewSize, open);
    }
    std::ostream& os = *stream;
    if (open) {
        os << "</cameras>\n";
        return;
    }
    for (int k = 0; k < 6; ++k)
        if (!isNumber(box[k]))
            return;
    os << "<cameras select=\"Perspective\">\n<camera projection=\"Perspective\">\n";
    // Both points are given in a cube from -1 to 1 on each axis and then mapped into the box, so
    // the default view fits a box of whatever size.
    P3 eye{-9.3, -14.6, 5.9}, interest{0, 0, 0};
    toModelCoord(box, eye);
    toModelCoord(box, interest);
    double const f = kDefaultFieldOfView;
    putPosition({interest.x + f * (eye.x - interest.x), interest.y + f * (eye.y - interest.y),
                 interest.z + f * (eye.z - interest.z)});
    putInterest(interest);
    os << "<fieldOfView>" << f << "</fieldOfView>\n</camera>\n</cameras>\n";
}

// Writes the first usable camera of the image for the current time. It opens the cameras element
// on first success and leaves closing it to the caller, which learns of it through camerasOpen.
void JVDWriter::putCamera(MDom::Node* cameraObject, double viewSize, bool& camerasOpen)
{
    MDom::Node* img = getImg3d(cameraObject);
    Camera* camera = nullptr;
    for (MDom::Node* c = img->firstChild(); c && !camera; c = c->nextSibling()) {
        if (tag(c) != tok_Camera)
            continue;
        auto* k = dynamic_cast<Camera*>(c);
        // The distance of an orthogonal camera is computed from viewSize, so it is passed over
        // when that is unknown.
        if (k && !(k->orthogonalProjection && !isNumber(viewSize)))
            camera = k;
    }
    if (!camera)
        return;
    std::ostream& os = *stream;
    if (!camerasOpen) {
        camerasOpen = true;
        os << "<cameras select=\"Perspective\">\n";
    }
    os << "<camera projection=\"Perspective\">\n";
    P3 const& focal = camera->focalPoint;
    P3 const d{camera->position.x - focal.x, camera->position.y - focal.y,
               camera->position.z - focal.z};
    double fieldOfView;
    P3 position;
    if (camera->orthogonalProjection) {
        // The eye lies 1.5 view sizes from the focal point, on the camera's side.
        fieldOfView = 0;
        double const n = norm(d);
        // A camera on its own focal point has no direction; the zero vector puts the eye on that
        // point and avoids a division by zero.
        P3 const u = std::fabs(n) < kEpsilon ? P3{0, 0, 0} : P3{d.x / n, d.y / n, d.z / n};
        double const r = 1.5 * viewSize;
        position = {focal.x + r * u.x, focal.y + r * u.y, focal.z + r * u.z};
    } else {
        // The eye's distance is multiplied by the same value that is written as field of view. An
        // angle of 90 degrees gives 2 tan(45 degrees) = 2, so the eye moves to twice its distance.
        double const t = std::tan(0.5 * camera->viewingAngle);
        fieldOfView = 2 * t;
        position = {focal.x + fieldOfView * d.x, focal.y + fieldOfView * d.y,
                    focal.z + fieldOfView * d.z};
    }
    putPosition(position);
    putInterest(focal);
    os << "<fieldOfView>" << fieldOfView << "</fieldOfView>\n";

    // The roll: the angle between the up vector and the z axis, both seen
    // along the line of sight.
    P3 const& up = camera->upVector;
    double const eps = kEpsilon;
    // An up vector along z needs no projection: pointing up there is no roll, pointing down it is
    // half a turn.
    if (std::fabs(up.x) <= eps && std::fabs(up.y) <= eps) {
        if (up.z < 0)
            os << "<roll>180</roll>\n";
    } else {
        P3 const w{focal.x - camera->position.x, focal.y - camera->position.y,
                   focal.z - camera->position.z};
        double const s = dot(w, w);
        if (s > eps) {
            // Takes away the part of v along w. With w = (0, 2, 0) and v = (0, 1, 1), s is 4 and
            // wv is 2, which leaves (0, 0, 1).
            auto project = [&](P3 const& v) {
                double const wv = dot(w, v);
                return P3{(s * v.x - w.x * wv) / s, (s * v.y - w.y * wv) / s,
                          (s * v.z - w.z * wv) / s};
            };
            P3 const u = project(up), z = project({0, 0, 1});
            double const q = norm(u) * norm(z);
            // A vector along the line of sight projects to nothing; no angle can then be measured
            // and no roll is written.
            if (q > eps) {
                double const c = dot(u, z) / q;
                // Rounding can carry c slightly past 1 or -1, where acos gives NaN, so both ends
                // are handled before it is called.
                if (c + eps >= 1) {
                    // upright
                } else if (c - eps <= -1) {
                    os << "<roll>180</roll>\n";
                } else {
                    double roll = std::acos(c) * 57.29577951;
                    // acos gives the size of the angle but not its sign. The sign comes from the
                    // components of the cross product of the two projections, the next one being
                    // used when one is nearly zero.
                    double k = u.z * z.y - u.y * z.z;
                    if (std::fabs(k) < eps)
                        k = u.z * z.x - u.x * z.z;
                    if (std::fabs(k) < eps)
                        k = u.y * z.x - u.x * z.y;
                    if (k > eps)
                        roll = -roll;
                    os << "<roll>" << roll << "</roll>\n";
                }
            }
        }
    }
    os << "</camera>\n";
}

// Unlike cameras, each visible light object is written. They share one lights element, opened by
// the first light found and closed here.
void JVDWriter::putLights(CoordinateSystem3d* system)
{
    bool open = false;
    for (MDom::Node* c = system->firstChild(); c; c = c->nextSibling()) {
        auto* object = dynamic_cast<Obj3d*>(c);
        if (!object)
            continue;
        Mut::Token const type = object->getType();
        if ((type == tok_AmbientLight || type == tok_PointLight || type == tok_DistantLight ||
             type == tok_SpotLight) &&
            object->getVisible())
            putLight(c, open);
    }
    if (open)
        *stream << "</lights>\n";
}

void JVDWriter::putLight(MDom::Node* lightObject, bool& lightsOpen)
{
    MDom::Node* img = getImg3d(lightObject);
    // The other kinds of light derive from this class, so colour and intensity can be read through
    // it for each kind.
    AmbientLight* light = nullptr;
    for (MDom::Node* c = img->firstChild(); c && !light; c = c->nextSibling()) {
        Mut::Token const t = tag(c);
        if (t == tok_AmbientLight || t == tok_PointLight || t == tok_DistantLight ||
            t == tok_SpotLight)
            light = dynamic_cast<AmbientLight*>(c);
    }
    if (!light)
        return;
    std::ostream& os = *stream;
    if (!lightsOpen) {
        lightsOpen = true;
        os << "<lights lightingModel=\"Light\">\n<ambient><color>255 255 255</color></ambient>\n";
    }
    Mut::Token const t = tag(light);
    if (t == tok_AmbientLight) {
        os << "<light type=\"ambient\">\n";
    } else if (t == tok_PointLight) {
        os << "<light type=\"point\">\n";
        putPosition(static_cast<PointLight*>(light)->position);
    } else {
        // Direction and spot lights are left here, and both are read as a DistantLight with a
        // position and a target.
        auto* directed = static_cast<DistantLight*>(light);
        os << (t == tok_SpotLight ? "<light type=\"spot\">\n" : "<light type=\"direction\">\n");
        putPosition(directed->position);
        putInterest(directed->target);
    }
    putLightColorIntensity(light->lightColor, light->lightIntensity);
    os << "</light>\n";
}

// The light positions are given for a box from -1 to 1 and mapped to the real one, so they lie
// outside it at any size: an x of 5 in a box from 0 to 10 becomes (10 * 5 + 10) / 2 = 30.
void JVDWriter::putAutomaticLights(double const box[6])
{
    for (int k = 0; k < 6; ++k)
        if (!isNumber(box[k]))
            return;
    std::ostream& os = *stream;
    RGBA const white(0xFFFFFFFFu);
    os << "<lights lightingModel=\"Light\">\n<ambient><color>255 255 255</color></ambient>\n"
          "<light type=\"ambient\">\n";
    putLightColorIntensity(white, 0.125);
    os << "</light>\n";
    // The origin maps to the middle of the box, where the point lights aim.
    P3 centre{0, 0, 0};
    toModelCoord(box, centre);
    struct Point {
        P3 at;
        double intensity;
    } const lights[6] = {{{5, 6, -8}, 0.4},   {{-5, -6, 8}, 0.5}, {{-5, 6, -8}, 0.1},
                         {{5, -6, 8}, 0.125}, {{5, -6, -8}, 0.1}, {{-5, 6, 8}, 0.125}};
    for (Point const& l : lights) {
        P3 p = l.at;
        toModelCoord(box, p);
        os << "<light type=\"point\">\n";
        putPosition(p);
        putInterest(centre);
        putLightColorIntensity(white, l.intensity);
        os << "<exponent>50</exponent>\n</light>\n";
    }
    os << "</lights>\n";
}

void JVDWriter::putBackground(SceneBase* scene)
{
    *stream << "<background>\n";
    putColor(scene->getBackgroundColor());
    *stream << "</background>\n";
}

void JVDWriter::putLightColorIntensity(RGBA color, double intensity)
{
    putColor(color);
    *stream << "<intensity>" << intensity << "</intensity>\n";
}

void JVDWriter::putPosition(P3 const& p)
{
    *stream << "<position>" << p.x << ' ' << p.y << ' ' << p.z << "</position>\n";
}

void JVDWriter::putInterest(P3 const& p)
{
    *stream << "<interest>" << p.x << ' ' << p.y << ' ' << p.z << "</interest>\n";
}

}  // namespace PlotDom
