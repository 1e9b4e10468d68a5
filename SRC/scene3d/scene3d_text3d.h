// The scene node of a 3D text: a bitmap text flat on the screen at its
// position, or an outline text lying in the plane of its base and face
// directions whose letters keep their on-screen height.
#pragma once

#include "scene3d/scene3d_primitive.h"

#include "vrs/vrs_polytext.h"
#include "vrs/vrs_text.h"

#include <array>

namespace PlotDom {
class FontStyle;
class Text3d;
}  // namespace PlotDom

namespace Graph3D {

class MText3d : public MElementPrimitive<PlotDom::Text3d> {
public:
    // The scene thing of a text node.
    using MTextThing = MHookThing<MText3d>;

    MText3d(MImg3d* img3d, PlotDom::Text3d* element, bool useCache);
    ~MText3d() override;

    bool updateAttribute(Mut::Token attribute) override;
    VRS::Bounds boundingBox(VRS::Engine* engine) override;
    void buildSG() override;

    // False without a font for the element's style; the text kept as it was.
    bool setFont();
    void setText();
    void setPosition();
    void setAlignment();
    VRS::KxBitmapFont* createFont2d();
    VRS::KxPolygonFont* createFont3d();
    // The outline font of a style's family, italic and bold; null when the
    // family is missing in that style.
    static VRS::KxPolygonFont* createFont3d(const PlotDom::FontStyle& style);

    // Texts are never clipped; the outline text is rescaled to its pixel height.
    void preEvaluate(VRS::Engine* engine);
    void postEvaluate(VRS::Engine* engine);

    VRS::KxPolygonText* getPolygonText() const { return polygonText.get(); }
    VRS::KxBitmapText* getBitmapText() const { return bitmapText.get(); }
    VRS::Tf* getTextFrame() const { return textFrame.get(); }
    int getPixelHeight() const { return pixelHeight; }

private:
    void applyFont();
    // The coordinate system's scale factors; (1, 1, 1) outside one.
    VRS::Vector axisScales() const;
    // The unit face direction, (0, 0, 1) for a zero one.
    VRS::Vector faceNormal() const;
    // Gives text the new font, or makes it with make, and drops the other
    // kind of text; false, with both kept, without a font.
    template <class Text, class Font, class Other, class Make>
    bool useFont(VRS::SO<Text>& text, Font* font, VRS::SO<Other>& other, Make make)
    {
        VRS::SO<Font> held(font);
        if (!held)
            return false;
        if (text) {
            text->setFont(held.get());
        } else {
            text = make(held.get());
            setText();
        }
        other = nullptr;
        return true;
    }

    VRS::SO<VRS::KxPolygonText> polygonText;
    VRS::SO<VRS::KxBitmapText> bitmapText;
    VRS::SO<VRS::Tf> textFrame;
    int pixelHeight = 0;
    // Which clip planes were on when the text's drawing began.
    std::array<bool, 6> planesOn{};
};

}  // namespace Graph3D
