// Small shared pieces of the 3D renderer: model-to-pixel mapping under an
// engine's projection, colour and angle conversions, attribute texts, two
// rectangle helpers, the pseudo-attribute tokens and bitmap fonts for 2D
// text in the 3D view.
#pragma once

#include "plot/plot_tokens.h"
#include "plot/plot_values.h"
#include "vrs/vrs_scene.h"
#include "vrs/vrs_text.h"

#include "mut/mut_fixedstring.h"
#include "mut/mut_token.h"

#include "mut/mut_ref.h"

#include <string>
#include <vector>

class MGLCanvas;

namespace MDom {
class Document;
class Element;
class Node;
}  // namespace MDom

namespace Graph3D {

class MSceneCanvas;

// Sent down the node tree after a canvas change.
extern Mut::Token const tok_CanvasChanged;
// Sent down by a coordinate system after its viewing box changed.
extern Mut::Token const tok_ViewingBox;
// Node name of document text nodes.
extern Mut::Token const tok_Text;

// True when t is the token of the attribute or element name id.
inline bool isToken(Mut::Token t, int id)
{
    return t == PlotDom::getToken(id);
}

// The text of an element's first child, as in a title; null when that
// child is not a text node.
const char* titleOf(MDom::Node* element);

// A document point as a vector of the rendering layer.
inline VRS::Vector toVector(const PlotDom::P3& p)
{
    return VRS::Vector(p.x, p.y, p.z);
}

// Maps model points to window pixels (origin lower left, y up, z 0) under
// the projection, modelview and viewport an engine has now.
class PixelTransform {
public:
    explicit PixelTransform(VRS::Engine* engine);
    VRS::Vector operator*(const VRS::Vector& v) const;
    // Clips the segment a-b to the viewport: true with a and b the clipped
    // ends in window pixels; false (a and b in normalized device
    // coordinates) when it lies wholly outside.
    bool clipToViewport(VRS::Vector& a, VRS::Vector& b) const;
    // Moves end along base-end until the projected length is size pixels
    // (within 1 %); true when end changed.
    bool adapt2OutputSize(const VRS::Vector& base, VRS::Vector& end, double size) const;
    double distance(const VRS::Vector& a, const VRS::Vector& b) const;

    VRS::Matrix matrix;
    double x0 = 0, y0 = 0, halfWidth = 0, halfHeight = 0;

private:
    VRS::Vector toWindow(const VRS::Vector& ndc) const;
};

VRS::Color rgba2Color(const PlotDom::RGBA& c);
// Truncates each channel to its byte.
PlotDom::RGBA color2rgba(const VRS::Color& c);
inline double rad2degree(double x)
{
    return x / 0.017453292519943295;
}
inline double degree2rad(double x)
{
    return x * 0.017453292519943295;
}
// "%lg %lg %lg" and "%lg": the attribute texts of vectors and numbers.
Mut::FixedStringBase<char> getFixedMString(const VRS::Vector& v);
Mut::FixedStringBase<char> getFixedMString(const double& x);
// An option of a new document object: an Expr child naming the option
// (Opt) with the number as its text.
struct MObjectOption {
    int id;
    double value;
};
// A new Obj3d element of doc of kind type holding its options in order; it
// lives while the reference does. Null when doc makes no Obj3d.
Mut::Ref<MDom::Element> newOptionObject(MDom::Document* doc, int type,
                                        const std::vector<MObjectOption>& options);
// Touching edges count as intersecting.
bool intersects(const VRS::Area& a, const VRS::Area& b);
// Width or height is negative when the areas do not overlap.
VRS::Area intersection(const VRS::Area& a, const VRS::Area& b);

// A bitmap text in the 3D view, and the choice of its fonts.
class MText2d : public VRS::SharedObj {
public:
    static constexpr double FONT_DEFAULT_HEIGHT = 14.0;  // points
    static const char* const defaultFamily;

    // The font of a document font style at the canvas's resolution; null for
    // a missing family or no canvas.
    static VRS::KxBitmapFont* createFont2d(const PlotDom::FontStyle& style,
                                           VRS::KxBitmapFont::Orientation orientation,
                                           MGLCanvas* canvas);
    static VRS::KxBitmapFont* getDefaultFont2d(VRS::KxBitmapFont::Orientation orientation,
                                               MGLCanvas* canvas);
    // The same at the resolution of the GL canvas a scene canvas draws on.
    static VRS::KxBitmapFont* createFont2d(const PlotDom::FontStyle& style,
                                           VRS::KxBitmapFont::Orientation orientation,
                                           MSceneCanvas* canvas);
    static VRS::KxBitmapFont* getDefaultFont2d(VRS::KxBitmapFont::Orientation orientation,
                                               MSceneCanvas* canvas);
    // The pixel size of a font of size points at dpi.
    static int pixelSize(double points, int dpi);

    MText2d(VRS::KxBitmapFont* font, const std::string& text);
    const char* className() const override { return "MText2d"; }
    void setText(std::string& text);
    const std::string& text() const { return mText; }
    VRS::KxBitmapText* bitmapText() const { return mBitmapText.get(); }

private:
    std::string mText;
    VRS::SO<VRS::KxBitmapText> mBitmapText;
    VRS::SO<VRS::KxBitmapFont> mFont;
};

}  // namespace Graph3D
