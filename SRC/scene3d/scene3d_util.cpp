/*
 * Maps model points and segments to window pixels with a copy of an engine's matrices and
 * viewport, and converts between document values and the rendering layer: colours, attribute
 * texts, option elements, rectangles and bitmap fonts. Points pass two stages: the combined matrix
 * gives normalized device coordinates, where the visible box runs from -1 to 1, and the viewport
 * then turns these into pixels. Because the matrices and viewport are copied, a PixelTransform has
 * to be built anew once the engine's change.
 */
#include "scene3d_util.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "dom/mdom_node.h"
#include "mut/mut_variant.h"
#include "plot/plot_object.h"

#include <cmath>
#include <cstdio>

namespace Graph3D {

Mut::Token const tok_CanvasChanged("@Graph3d@CanvasChanged@", false);
Mut::Token const tok_ViewingBox("@Graph3d@ViewingBox@", false);
Mut::Token const tok_Text("#text", false);

const char* titleOf(MDom::Node* element)
{
    // A null element, a missing first child and a child of another type all end in null, since
    // dynamic_cast passes null through.
    auto* text = dynamic_cast<MDom::Text*>(element ? element->firstChild() : nullptr);
    return text ? text->data() : nullptr;
}

// ---- PixelTransform ----------------------------------------------------------

PixelTransform::PixelTransform(VRS::Engine* engine)
{
    // Without an engine the origin and half sizes keep their zero defaults, so finite points all
    // land on pixel (0, 0).
    if (!engine) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    matrix = engine->projectionMatrix() * engine->modelviewMatrix();
    const VRS::Area a = engine->currentViewport();
    x0 = a.x;
    y0 = a.y;
    halfWidth = a.width * 0.5;
    halfHeight = a.height * 0.5;
}

VRS::Vector PixelTransform::toWindow(const VRS::Vector& p) const
{
    // With x0 = 0 and a viewport 800 wide, x = -1 gives 0, x = 0 gives 400 and x = 1 gives 800.
    // Dropping z makes lengths between results pure pixel lengths.
    return VRS::Vector((p.x + 1) * halfWidth + x0, (p.y + 1) * halfHeight + y0, 0);
}

VRS::Vector PixelTransform::operator*(const VRS::Vector& v) const
{
    return toWindow(matrix * v);
}

double PixelTransform::distance(const VRS::Vector& a, const VRS::Vector& b) const
{
    const VRS::Vector d = *this * b - *this * a;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

namespace {

const double kTiny = 2.220446e-16;

double component(const VRS::Vector& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// The factor that moves p along d to the plane at bound; a nearly
// parallel segment keeps |d_i| itself, which leaves p practically put.
double factor(double distanceToPlane, double di)
{
    const double ad = std::fabs(di);
    return ad < kTiny ? ad : distanceToPlane / ad;
}

}  // namespace

bool PixelTransform::clipToViewport(VRS::Vector& a, VRS::Vector& b) const
{
    a = matrix * a;
    b = matrix * b;
    // Moves p along the segment onto each plane x_i = -1, x_i = 1 it lies
    // beyond; false when q lies beyond it too (the segment misses the box).
    auto clipEnd = [](VRS::Vector& p, const VRS::Vector& q, int i) {
        for (double side : {-1.0, 1.0}) {
            // An end exactly on a plane counts as beyond it: with the other end inside it moves by
            // zero, but a segment lying wholly in the plane is rejected.
            if (side * component(p, i) >= 1) {
                if (side * component(q, i) >= 1)
                    return false;
                const VRS::Vector d = q - p;
                // For p.x = 3 and q.x = 0, d.x is -3 and the factor (3 - 1) / 3, so p.x becomes 1.
                // The absolute value in factor() suffices because q is on the inner side, so d
                // points inwards.
                p = p + factor(side * component(p, i) - 1, component(d, i)) * d;
            }
        }
        return true;
    };
    // Both ends are brought into range on one axis before the next. Later moves stay between the
    // two ends, so they cannot leave a range already reached.
    for (int i = 0; i < 3; ++i)
        if (!clipEnd(a, b, i) || !clipEnd(b, a, i))
            return false;
    a = toWindow(a);
    b = toWindow(b);
    return true;
}

bool PixelTransform::adapt2OutputSize(const VRS::Vector& base, VRS::Vector& end, double size) const
{
    const VRS::Vector p0 = *this * base;
    bool changed = false;
    // Perspective is not linear: repeat until within 1 %.
    for (int i = 0; i < 11; ++i) {
        const VRS::Vector d = *this * end - p0;
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Written as a negation so that a NaN length stops the loop as well as a zero one, before
        // the division.
        if (!(length > 0))
            break;
        // A projected length of 40 for a size of 100 gives 2.5, and end moves to 2.5 times its
        // distance from base. Size 0 stops here, or end would collapse onto base.
        const double f = size / length;
        if (f == 0 || std::fabs(f - 1) <= 0.01)
            break;
        end = base + f * (end - base);
        changed = true;
    }
    return changed;
}

// ---- conversions -------------------------------------------------------------

VRS::Color rgba2Color(const PlotDom::RGBA& c)
{
    const double k = 0.00392156862745098;
    return VRS::Color(c.red() * k, c.green() * k, c.blue() * k, c.alpha() * k);
}

PlotDom::RGBA color2rgba(const VRS::Color& c)
{
    // Channels are expected in 0 to 1, as only the low byte is kept: 0.5 gives 127 and 1.0 gives
    // 255.
    auto byte = [](double v) { return uint32_t(int64_t(v * 255)) & 0xFFu; };
    return PlotDom::RGBA(byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b));
}

Mut::FixedStringBase<char> getFixedMString(const VRS::Vector& v)
{
    char buf[128];
    // The format keeps six significant digits, so 0.1234567 is written as 0.123457 and a value
    // read back may differ slightly.
    std::snprintf(buf, sizeof buf, "%lg %lg %lg", v.x, v.y, v.z);
    return Mut::FixedStringBase<char>(buf);
}

Mut::FixedStringBase<char> getFixedMString(const double& x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lg", x);
    return Mut::FixedStringBase<char>(buf);
}

Mut::Ref<MDom::Element> newOptionObject(MDom::Document* doc, int type,
                                        const std::vector<MObjectOption>& options)
{
    using PlotDom::getToken;
    Mut::Ref<MDom::Element> made(doc->createElement(getToken(PlotDom::id_Obj3d)));
    auto* obj = dynamic_cast<PlotDom::Obj3d*>(made.get());
    if (!obj)
        return nullptr;
    obj->setProperty(getToken(PlotDom::id_Type), Mut::TokenVariant(getToken(type)));
    for (const MObjectOption& o : options) {
        Mut::Ref<MDom::Element> ex(doc->createElement(getToken(PlotDom::id_Expr)));
        if (auto* pe = dynamic_cast<PlotDom::PlotElement*>(ex.get()))
            pe->setAttributeString(getToken(PlotDom::id_Opt), getToken(o.id).text());
        const Mut::FixedStringBase<char> text = getFixedMString(o.value);
        ex->appendChild(doc->createTextNode(text.text() ? text.text() : ""));
        obj->appendChild(ex.get());
    }
    return made;
}

bool intersects(const VRS::Area& a, const VRS::Area& b)
{
    return b.x + b.width >= a.x && a.x + a.width >= b.x && b.y + b.height >= a.y &&
           a.y + a.height >= b.y;
}

VRS::Area intersection(const VRS::Area& a, const VRS::Area& b)
{
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    // Spans 0 to 10 and 15 to 20 give x = 15 and width 10 - 15 = -5, so callers have to test the
    // sign.
    return VRS::Area(x, y, std::min(a.x + a.width, b.x + b.width) - x,
                     std::min(a.y + a.height, b.y + b.height) - y);
}

// ---- MText2d -------------------------------------------------------------------

const char* const MText2d::defaultFamily = "MS Sans Serif";

int MText2d::pixelSize(double points, int dpi)
{
    // A point is 1/72 inch, and 20 / 1440 is that fraction. 14 points at 96 dpi are 18.67 pixels,
    // rounded to 19.
    return int(dpi * points * 20 / 1440 + 0.5);
}

VRS::KxBitmapFont* MText2d::createFont2d(const PlotDom::FontStyle& style,
                                         VRS::KxBitmapFont::Orientation orientation,
                                         MGLCanvas* canvas)
{
    const char* family = style.family.text();
    if (!family || !canvas || !VRS::KxFont::fontAvailable(family, style.italic, style.bold))
        return nullptr;
    const int dpiX = canvas->getDpiX();
    return VRS::KxBitmapFont::searchFont(family, style.italic, style.bold,
                                         pixelSize(style.size, canvas->getDpiY()), orientation,
                                         dpiX, dpiX);
}

VRS::KxBitmapFont* MText2d::getDefaultFont2d(VRS::KxBitmapFont::Orientation orientation,
                                             MGLCanvas* canvas)
{
    if (!canvas || !VRS::KxFont::fontAvailable(defaultFamily, false, false))
        return nullptr;
    const int dpiX = canvas->getDpiX();
    return VRS::KxBitmapFont::searchFont(defaultFamily, false, false,
                                         pixelSize(FONT_DEFAULT_HEIGHT, canvas->getDpiY()),
                                         orientation, dpiX, dpiX);
}

MText2d::MText2d(VRS::KxBitmapFont* font, const std::string& text) : mText(text), mFont(font)
{
    // Without a font only the string is kept and bitmapText() stays null, which setText() allows
    // for.
    if (font)
        mBitmapText = new VRS::KxBitmapText(font, text, 0, 3, VRS::Vector(-1, -1, 0), 0, 0);
}

void MText2d::setText(std::string& text)
{
    mText = text;
    if (mBitmapText)
        mBitmapText->setText(text);
}

}  // namespace Graph3D
