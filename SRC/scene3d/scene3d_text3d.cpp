/*
 * Shows a text either as a bitmap text or, without billboarding, as an outline text placed by its
 * base and face directions. A full change runs font, string, position, alignment and assembly in
 * that order, since the font step creates the text object that the others fill in. At most one of
 * polygonText and bitmapText is set, and the methods pick their path by which one it is.
 * preEvaluate and postEvaluate bracket the drawing: the first lifts clipping and corrects the
 * letter size, the second restores the clip planes.
 */
#include "scene3d/scene3d_text3d.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_tube.h"
#include "scene3d/scene3d_util.h"

#include "dom/mdom_node.h"
#include "plot/plot_text3d.h"
#include "plot/plot_tokens.h"
#include "vrs/vrs_shapes.h"

#include <GL/gl.h>

#include <cmath>
#include <string>

namespace Graph3D {

using PlotDom::getToken;

MText3d::MText3d(MImg3d* frame, PlotDom::Text3d* e, bool cache) : MElementPrimitive(frame, cache)
{
    // Must be in place before parseElement, because buildSG appends to it.
    sceneThing = new MTextThing(this, "MTextThing");
    textFrame = new VRS::Tf();
    if (e)
        parseElement(e);
}

MText3d::~MText3d()
{
    // The scene thing is reference counted and can outlive this node, so its tie to the node is
    // cut before the members go.
    MTextThing::detach(sceneThing.get());
    polygonText = nullptr;
    bitmapText = nullptr;
    textFrame = nullptr;
}

void MText3d::applyFont()
{
    // Drops the result of setFont, as the steps in the rule table return nothing; a missing font
    // leaves the old text standing.
    setFont();
}

bool MText3d::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    // A change of billboarding swaps the kind of text object, so it needs the full sequence just
    // like id_All.
    static const MAttributeRule<MText3d> rules[] = {
        {{id_All, id_Billboarding},
         {&MText3d::applyFont, &MText3d::setText, &MText3d::setPosition, &MText3d::setAlignment,
          &MText3d::buildSG}},
        {{id_TitleFont}},
        {{ID_TEXT}, &MText3d::setText},
        {{ID_CANVAS_CHANGED, id_TextFont}, &MText3d::applyFont},
        {{id_Position, ID_VIEWING_BOX}, &MText3d::setPosition},
        {{id_HorizontalAlignment, id_VerticalAlignment}, &MText3d::setAlignment},
    };
    return element && applyAttributeRule(*this, rules, t);
}

VRS::Bounds MText3d::boundingBox(VRS::Engine* engine)
{
    return sceneThing->boundingBox(engine);
}

void MText3d::buildSG()
{
    // The material and the frame go in ahead of the text so that they apply to it. Without a font
    // so far, no text is appended.
    clearSG();
    sceneThing->append(fillMaterial.get());
    sceneThing->append(textFrame.get());
    if (polygonText)
        sceneThing->append(polygonText.get());
    else if (bitmapText)
        sceneThing->append(bitmapText.get());
}

VRS::KxBitmapFont* MText3d::createFont2d()
{
    return MText2d::createFont2d(element->textFont, VRS::KxBitmapFont::Horizontal, canvas);
}

VRS::KxPolygonFont* MText3d::createFont3d()
{
    MGLCanvas* gl = canvas ? canvas->getGLCanvas() : nullptr;
    const int dpiY = gl ? gl->getDpiY() : 96;
    // The target letter height for preEvaluate, rounded to whole pixels. With 1440 twips to the
    // inch, size 12 at 96 dpi gives 96 * 240 / 1440 + 0.5 = 16.5, cut to 16.
    pixelHeight = int(dpiY * (element->textFont.size * 20.0) / MGLCanvas::twipsPerInch + 0.5);
    return createFont3d(element->textFont);
}

VRS::KxPolygonFont* MText3d::createFont3d(const PlotDom::FontStyle& style)
{
    const std::string family = style.family.text() ? style.family.text() : "";
    if (family.empty() || !VRS::KxFont::fontAvailable(family, style.italic, style.bold))
        return nullptr;
    return VRS::KxPolygonFont::searchFont(family, style.italic, style.bold);
}

bool MText3d::setFont()
{
    // Set ahead of the font lookup, so a new colour takes effect even when no font is found.
    fillMaterial->setDiffuse(rgba2Color(element->textFont.colour));
    if (element->billboarding)
        return useFont(bitmapText, createFont2d(), polygonText, [](VRS::KxBitmapFont* f) {
            return new VRS::KxBitmapText(f, "", 0, 3, VRS::Vector(0, 0, 0), 0, 0);
        });
    return useFont(polygonText, createFont3d(), bitmapText, [](VRS::KxPolygonFont* f) {
        return new VRS::KxPolygonText(f, "", 0, 3, VRS::Vector(0, 0, 0), VRS::Vector(1, 1, 1));
    });
}

void MText3d::setText()
{
    // Without a child the current string stays; a child that is no Text node counts as an empty
    // string.
    MDom::Node* child = element->firstChild();
    if (!child)
        return;
    const auto* node = dynamic_cast<const MDom::Text*>(child);
    const char* value = node ? node->data() : nullptr;
    const std::string text = value ? value : "";
    if (polygonText)
        polygonText->setText(text);
    if (bitmapText)
        bitmapText->setText(text);
}

void MText3d::setAlignment()
{
    using namespace PlotDom;
    const Mut::Token h = element->horizontalAlignment;
    const Mut::Token v = element->verticalAlignment;
    // Tokens not named here fall back to 0 across and 3 down, the same numbers setFont passes when
    // it makes a text.
    const int horizontal = h == getToken(id_Center) ? 1 : h == getToken(id_Right) ? 2 : 0;
    const int vertical = v == getToken(id_Center)   ? 1
                         : v == getToken(id_Top)    ? 2
                         : v == getToken(id_Bottom) ? 0
                                                    : 3;
    VRS::KxText* text =
        polygonText ? static_cast<VRS::KxText*>(polygonText.get()) : bitmapText.get();
    if (text) {
        text->setAlignmentH(horizontal);
        text->setAlignmentV(vertical);
    }
}

VRS::Vector MText3d::faceNormal() const
{
    VRS::Vector n(element->faceDir.x, element->faceDir.y, element->faceDir.z);
    if (n.length() == 0 || !n.isFinite())
        n = VRS::Vector(0, 0, 1);
    return n.normalized();
}

VRS::Vector MText3d::axisScales() const
{
    return Graph3D::axisScales(img3d);
}

// For an outline text, builds a frame of three unit vectors: b along the line of text, n up the
// letters and w across both. Face (0, 0, 1) with base (1, 0, 1) gives b = (1, 0, 0) and w = (0, 1,
// 0).
void MText3d::setPosition()
{
    const VRS::Vector p(element->position.x, element->position.y, element->position.z);
    if (polygonText) {
        const VRS::Vector n = faceNormal();
        // The part of d across n; a d along n leaves only rounding noise,
        // which counts as nothing.
        const auto across = [&n](const VRS::Vector& d, VRS::Vector& out) {
            out = d - n * d.dot(n);
            return out.isFinite() && out.length() > 1e-9 * d.length();
        };
        VRS::Vector b;
        // A base direction that is zero or parallel to n gives way to the x axis, and that to the
        // y axis. The last try cannot fail, since n is never parallel to both axes.
        if (!across(VRS::Vector(element->baseDir.x, element->baseDir.y, element->baseDir.z), b) &&
            !across(VRS::Vector(1, 0, 0), b))
            across(VRS::Vector(0, 1, 0), b);
        b = b.normalized();
        const VRS::Vector w = n.cross(b).normalized();
        VRS::Matrix m;
        for (int r = 0; r < 3; ++r) {
            m(r, 0) = b[r];
            m(r, 1) = n[r];
            m(r, 2) = w[r];
        }
        textFrame->setMatrix(m);
        // The columns are orthonormal: the transpose inverts.
        polygonText->setPosition(m.transposed() * p);
        // Evens out unequal axis scales so that letters keep their proportions. If b is stretched
        // by 2 and n by 1, the width factor is 0.5. This also resets the size, which preEvaluate
        // then corrects by one common factor.
        const VRS::Vector s = axisScales();
        const double across2 = scaled(b, s).length();
        polygonText->setScaling(
            VRS::Vector(across2 > 0 ? scaled(n, s).length() / across2 : 1.0, 1, 1));
    } else if (bitmapText) {
        textFrame->setMatrix(VRS::Matrix());
        bitmapText->setPosition(p);
    }
}

void MText3d::preEvaluate(VRS::Engine* engine)
{
    // Texts stand above the clipping box; each plane gets its state back
    // after the text.
    for (int i = 0; i < 6; ++i) {
        // Written on each call, so an engine that does not draw with GL leaves false here and no
        // GL state is queried.
        planesOn[i] = engine && engine->drawsGL() && glIsEnabled(GL_CLIP_PLANE0 + i);
        if (planesOn[i])
            glDisable(GL_CLIP_PLANE0 + i);
    }
    if (!engine || !element || element->billboarding || !polygonText)
        return;
    const VRS::Vector s = axisScales();
    const VRS::Vector d = scaled(VRS::CameraInfo(engine, true).direction(), s).normalized();
    const VRS::Vector u = faceNormal();
    const VRS::Vector h = scaled(u, s) * polygonText->getAscender();
    const double hLength = h.length();
    // The part of the letter height that is visible across the line of sight. For h = (0, 0, 2)
    // seen at 45 degrees, q is about 1.41, and the pixel target below shrinks by 1.41 / 2, so
    // tilted letters look foreshortened instead of being blown up.
    const VRS::Vector p = d.length() > 0 ? h - d * (h.dot(d) / d.dot(d)) : h;
    const double q = p.length();
    // Back to document coordinates, in which the engine's own matrices work.
    VRS::Vector onScreen(p.x / s.x, p.y / s.y, p.z / s.z);
    const double qDoc = onScreen.length();
    // Written as negated comparisons so that NaN also ends here.
    if (!(hLength > 0) || !(q > 0) || !(qDoc > 0) || !onScreen.isFinite())
        return;  // letters seen edge-on: keep the last scaling
    PixelTransform(engine).adapt2OutputSize(VRS::Vector(0, 0, 0), onScreen,
                                            pixelHeight * q / hLength);
    const double f = onScreen.length() / qDoc;
    // Changes of up to a thousandth are ignored, which spares the text a new scaling for rounding
    // noise.
    if (std::isfinite(f) && f > 0 && std::fabs(f - 1) > 0.001)
        polygonText->setScaling(polygonText->getScaling() * f);
}

void MText3d::postEvaluate(VRS::Engine* engine)
{
    if (!engine || !engine->drawsGL())
        return;
    // Planes that were off before the text stay off.
    for (int i = 0; i < 6; ++i)
        if (planesOn[i])
            glEnable(GL_CLIP_PLANE0 + i);
}

}  // namespace Graph3D
