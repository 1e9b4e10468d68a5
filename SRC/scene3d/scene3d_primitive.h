// The base of the scene nodes of 3D graphics primitives, with the
// rendering attributes they share, and iterators that let the rendering
// layer's shapes read plot data in place.
#pragma once

#include "scene3d/scene3d_material.h"
#include "scene3d/scene3d_node.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_rendering.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_tokens.h"

#include "vrs/vrs_gl.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace PlotDom {
class P3List;
struct P3;
struct RGBA;
}  // namespace PlotDom

namespace Graph3D {

class MImg3d;

class MPrimitive : public MINode {
public:
    static constexpr uint16_t SOLID_PATTERN = 0xFFFF;
    static constexpr uint16_t DASHED_PATTERN = 0x00FF;
    static constexpr uint16_t DOTTED_PATTERN = 0x3333;
    static constexpr int32_t STIPPLE_FACTOR = 1;
    // Masks of the shapes in a primitive's scene thing; its filter is 1
    // plus the masks of the parts on show.
    static constexpr uint32_t FILLED_MASK = 2;
    static constexpr uint32_t LINES_MASK = 4;
    static constexpr uint32_t POINTS_MASK = 8;
    static constexpr uint32_t U_LINES_MASK = 16;
    static constexpr uint32_t V_LINES_MASK = 32;

    // Draws on the canvas of its frame (none without a frame).
    MPrimitive(MImg3d* img3d, bool useCache);
    ~MPrimitive() override;

    // Solid unless Dashed or Dotted.
    void setLineStyle(const Mut::Token& style);
    // The stipple pattern of a LineStyle token; solid for any other.
    static uint16_t linePattern(const Mut::Token& style);
    // Round for (Filled)Circles, square for (Filled)Squares, else unchanged.
    void setPointStyle(const Mut::Token& style);

    // Shared by all primitives (faces as lines, filled, as points).
    static VRS::FaceStyle* getLineFaceStyle();
    static VRS::FaceStyle* getFillFaceStyle();
    static VRS::FaceStyle* getPointFaceStyle();

    // Whether e is the element the node shows, the one it marks.
    bool isElement(const PlotDom::PlotElement* e) override { return e && e == marked; }
    bool updateElement(PlotDom::PlotElement*, Mut::Token) override { return false; }
    bool addElement(PlotDom::PlotElement*, PlotDom::PlotElement*, Mut::Token) override
    {
        return false;
    }
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    bool animate(const double&) override { return false; }
    bool updateSelection(PlotDom::PlotElement*, bool) override { return false; }
    MIDragable* findSelectedObject(const VRS::Shape*) override { return nullptr; }
    // The rendering layer's box of the scene thing.
    VRS::Bounds boundingBox(VRS::Engine* engine) override;

    MImg3d* getImg3d() const { return img3d; }
    bool getUseCache() const { return useCache; }
    bool getShapeValid() const { return shapeValid; }
    MShapeMaterialGL* getFillMaterial() const { return fillMaterial.get(); }
    MShapeMaterialGL* getLineMaterial() const { return lineMaterial.get(); }
    MShapeMaterialGL* getPointMaterial() const { return pointMaterial.get(); }
    MTransparentStyle* getTransparentStyle() const { return transparentStyle.get(); }
    VRS::LineStyle* getLineStyleAttribute() const { return lineStyle.get(); }
    VRS::PointStyle* getPointStyleAttribute() const { return pointStyle.get(); }
    VRS::PassThroughGL* getElementMarker() const { return elementMarker.get(); }

protected:
    // Gives the marker the registry id of e (0 for null) while this node lives.
    void setMarkedElement(const PlotDom::PlotElement* e);
    // Marks e and builds the node from all of its attributes.
    bool showElement(const PlotDom::PlotElement* e);
    // The shape itself, or a display list of it with useCache.
    VRS::SceneNode* wrap(VRS::SceneNode* shape) const;
    // Appends the wrapped shape to the scene thing, shown with mask.
    void appendShape(VRS::SceneNode* shape, uint32_t mask);
    // Appends the attributes of the line shapes that follow: material,
    // style, and faces drawn as lines.
    void appendLineAttributes();
    // Starts a rebuild: the scene thing emptied, then the element marker.
    void clearSG();
    // Shows the parts asked for: the filter becomes 1 plus their masks.
    void showParts(bool filled, bool lines, bool points);

    static MShapeMaterialGL* greyMaterial();
    static MTransparentStyle* opaqueStyle();
    static VRS::LineStyle* solidLineStyle();
    static VRS::PointStyle* squarePointStyle();
    static VRS::PolygonOffsetGL* fillPolygonOffset();
    static VRS::PolygonOffsetGL* linePolygonOffset();

    bool useCache;
    bool shapeValid = false;
    MLazy<MShapeMaterialGL, greyMaterial> fillMaterial;
    MLazy<MShapeMaterialGL, greyMaterial> lineMaterial;
    MLazy<MShapeMaterialGL, greyMaterial> pointMaterial;
    MLazy<MTransparentStyle, opaqueStyle> transparentStyle;
    MLazy<VRS::LineStyle, solidLineStyle> lineStyle;
    MLazy<VRS::PointStyle, squarePointStyle> pointStyle;
    MLazy<VRS::PolygonOffsetGL, fillPolygonOffset> fillOffset;
    MLazy<VRS::PolygonOffsetGL, linePolygonOffset> lineOffset;
    VRS::SO<VRS::PassThroughGL> elementMarker;
    VRS::Color fillColor2{0, 0, 0, 0};
    VRS::Color lineColor2{0, 0, 0, 0};
    MImg3d* img3d;

private:
    const PlotDom::PlotElement* marked = nullptr;
};

// An iterator that hands on the values of its source.
template <class T>
class MForwardIterator : public VRS::Iterator<T> {
public:
    explicit MForwardIterator(VRS::Iterator<T>* source) : source(source) {}
    std::size_t size() const override { return source ? source->size() : 0; }
    T get(std::size_t i) const override { return source->get(i); }
    void getRun(std::size_t first, std::size_t n, T* out) const override
    {
        source->getRun(first, n, out);
    }
    const T* pointer() const { return nullptr; }

protected:
    VRS::SO<VRS::Iterator<T>> source;
};

// A forwarding iterator whose source its owner may replace: shapes reading
// through it see the new values at their next drawing.
template <class T>
class MSourceIterator : public MForwardIterator<T> {
public:
    using MForwardIterator<T>::MForwardIterator;
    const char* className() const override { return "MSourceIterator"; }
    void setSource(VRS::Iterator<T>* s)
    {
        this->source = s;
        this->modified();
    }
    VRS::Iterator<T>* getSource() const { return this->source.get(); }
};

// A forwarding iterator that carries a mesh's grid sizes and submesh steps
// for its reader.
template <class T>
class MSub2DIterator : public MForwardIterator<T> {
public:
    MSub2DIterator(VRS::Iterator<T>* source, int uSize, int vSize, int uStep, int vStep)
        : MForwardIterator<T>(source),
          uSize(uSize),
          vSize(vSize),
          uStep(uStep),
          vStep(vStep)
    {}
    const char* className() const override { return "MSub2DIterator"; }
    int getUSize() const { return uSize; }
    int getVSize() const { return vSize; }
    int getUStep() const { return uStep; }
    int getVStep() const { return vStep; }

private:
    int uSize, vSize, uStep, vStep;
};

// Plot values of type S read in place as values of type T; the array is
// not owned.
template <class T, class S>
class MInPlaceIterator : public VRS::Iterator<T> {
public:
    MInPlaceIterator(const S* values, unsigned int count) : values(values), count(count) {}
    std::size_t size() const override { return count; }
    const T* pointer() const { return nullptr; }

protected:
    const S* values;
    unsigned int count;
};

// Points of a plot element read in place.
class MVectorIterator : public MInPlaceIterator<VRS::Vector, PlotDom::P3> {
public:
    using MInPlaceIterator::MInPlaceIterator;
    const char* className() const override { return "MVectorIterator"; }
    VRS::Vector get(std::size_t i) const override;
    void getRun(std::size_t first, std::size_t n, VRS::Vector* out) const override;
};

// Colour words (alpha in the top byte) read in place.
class MColorIterator : public MInPlaceIterator<VRS::Color, PlotDom::RGBA> {
public:
    using MInPlaceIterator::MInPlaceIterator;
    const char* className() const override { return "MColorIterator"; }
    VRS::Color get(std::size_t i) const override;
    void getRun(std::size_t first, std::size_t n, VRS::Color* out) const override;
};

// A primitive whose geometry is the point list of its element.
class MPrimitive2 : public MPrimitive {
public:
    MPrimitive2(MImg3d* img3d, PlotDom::P3List* list, bool useCache);
    ~MPrimitive2() override;

    void updateLineColor(const VRS::Color& color, const VRS::Color& color2);
    // Alpha at most 0.99 sends the shapes to the blended pass.
    void updateFillColor(const VRS::Color& color, const VRS::Color& color2);

    PlotDom::P3List* getPointList() const { return pointList.get(); }
    MSourceIterator<VRS::Color>* getLineColorSource() const { return lineColorSource.get(); }

protected:
    // The element's points, and its own normals when it has one per point
    // (else null), read in place.
    template <class E>
    static MVectorIterator* pointsOf(const E* e)
    {
        return new MVectorIterator(e->points.data(), unsigned(e->points.size()));
    }
    template <class E>
    static MVectorIterator* normalsOf(const E* e)
    {
        const std::size_t n = e->points.size();
        const PlotDom::P3* normals = perPoint(e->normals, n);
        return normals ? new MVectorIterator(normals, unsigned(n)) : nullptr;
    }
    // New arrays of n blended line colours and, with fill, fill colours.
    void newColorArrays(std::size_t n, bool fill);
    // Appends the line and point shapes under their styles and masks.
    void appendLinesAndPoints(VRS::SceneNode* lines, VRS::SceneNode* points);

    // The element's point size and line width (millimetres) as pixels of
    // the canvas; nothing without an element.
    template <class E>
    void setPixelSizesOf(const E* e)
    {
        if (e)
            applyPixelSizes(e->pointSize, e->lineWidth);
    }
    // Flat shading when the element asks for Flat, else smooth.
    template <class E>
    void setShadingOf(const E* e)
    {
        if (e)
            applyShading(e->shading);
    }
    // The element's line (fill) colour scheme in the given style over its
    // points, written to lineColors (fillColors); null without that array.
    template <class E>
    VRS::WritableIterator<VRS::Color>* blendLineColorsOf(const E* e, MColorBlend::STYLE style)
    {
        return blendColors(lineColors.get(), e->points, lineMaterial->diffuse(), lineColor2, style,
                           e->lineColorDirectionX, e->lineColorDirectionY, e->lineColorDirectionZ);
    }
    template <class E>
    VRS::WritableIterator<VRS::Color>* blendFillColorsOf(const E* e, MColorBlend::STYLE style)
    {
        return blendColors(fillColors.get(), e->points, fillMaterial->diffuse(), fillColor2, style,
                           e->fillColorDirectionX, e->fillColorDirectionY, e->fillColorDirectionZ);
    }
    // The element's line (fill) colour and second colour; false without an
    // element.
    template <class E>
    bool updateLineColorOf(const E* e)
    {
        if (!e)
            return false;
        updateLineColor(rgba2Color(e->lineColor), rgba2Color(e->lineColor2));
        return true;
    }
    template <class E>
    bool updateFillColorOf(const E* e)
    {
        if (!e)
            return false;
        updateFillColor(rgba2Color(e->fillColor), rgba2Color(e->fillColor2));
        return true;
    }
    // The per-point colours of the element's fill colour type (null for
    // Flat), with the transparency and the fill material set to match; false,
    // with nothing changed, where the type gives no colours.
    template <class E>
    bool fillColorsOf(const E* e, VRS::SO<VRS::Iterator<VRS::Color>>& colours)
    {
        const std::size_t n = e->points.size();
        const Mut::Token type = e->fillColorType;
        MColorBlend::STYLE style;
        if (type == PlotDom::getToken(PlotDom::id_Flat)) {
            // NaN compares false: an alpha that is no number stays opaque.
            transparentStyle->transparent = fillMaterial->diffuse().a <= 0.999999;
        } else if (blendStyleOf(type, style)) {
            auto* blended = blendFillColorsOf(e, style);
            if (!blended)
                return false;
            colours = blended->newIterator();
            transparentStyle->transparent = MShapeMaterialGL::checkTransparency(colours.get());
        } else if (type == PlotDom::getToken(PlotDom::id_Functional)) {
            const PlotDom::RGBA* list = perPoint(e->pointColors2, n);
            if (!list && !e->hasLineColors)
                list = perPoint(e->pointColors, n);
            if (!list)
                return false;
            colours = new MColorIterator(list, unsigned(n));
            transparentStyle->transparent = MShapeMaterialGL::checkTransparency(colours.get());
        } else {
            return false;
        }
        transparentStyle->modified();
        // Per-vertex colours paint the shape; without them the material does.
        fillMaterial->setPerVertexColor(colours.get() != nullptr);
        return true;
    }
    // Sets the per-point colours of the element's line colour type on its
    // line and point shapes (none for Flat), with the line material to match;
    // false, with nothing changed, where the type gives no colours.
    // Functional colours are read from functional, null where there are
    // none; blendedTransparency lets blended colours decide the line
    // material's transparency.
    template <class E, class Lines, class Points>
    bool setLineColorsOf(const E* e, const PlotDom::RGBA* functional, Lines* lines, Points* points,
                         bool blendedTransparency = false)
    {
        const Mut::Token type = e->lineColorType;
        MColorBlend::STYLE style;
        if (type == PlotDom::getToken(PlotDom::id_Flat)) {
            lines->setColors(nullptr);
            points->setColors(nullptr);
        } else if (blendStyleOf(type, style)) {
            auto* colours = blendLineColorsOf(e, style);
            if (!colours)
                return false;
            VRS::SO<VRS::Iterator<VRS::Color>> it(colours->newIterator());
            if (blendedTransparency) {
                lineMaterial->forcedTransparent = MShapeMaterialGL::checkTransparency(it.get());
                lineMaterial->modified();
            }
            lines->setColors(it.get());
            points->setColors(colours->newIterator());
        } else if (type == PlotDom::getToken(PlotDom::id_Functional)) {
            if (!functional)
                return false;
            const unsigned n = unsigned(e->points.size());
            lines->setColors(new MColorIterator(functional, n));
            points->setColors(new MColorIterator(functional, n));
        } else {
            return false;
        }
        lineMaterial->setPerVertexColor(lines->colors() != nullptr);
        return true;
    }
    VRS::SO<VRS::WritableIterator<VRS::Color>> fillColors;
    VRS::SO<VRS::WritableIterator<VRS::Color>> lineColors;
    VRS::SO<MSourceIterator<VRS::Color>> lineColorSource;
    VRS::SO<VRS::ColorBufferGL> colorBuffer;
    Mut::Ref<PlotDom::P3List> pointList;

private:
    void applyPixelSizes(double pointSize, double lineWidth);
    void applyShading(const Mut::Token& shading);
    VRS::WritableIterator<VRS::Color>* blendColors(VRS::WritableIterator<VRS::Color>* into,
                                                   const std::vector<PlotDom::P3>& points,
                                                   const VRS::Color& color,
                                                   const VRS::Color& color2,
                                                   MColorBlend::STYLE style, double dx, double dy,
                                                   double dz);
};

// The rendering layer's code of a primitive type token, by rows of
// {vocabulary id, code}; 0 for any other token.
template <std::size_t N>
int primitiveCode(const Mut::Token& t, const int (&codes)[N][2])
{
    for (const auto& row : codes)
        if (t == PlotDom::getToken(row[0]))
            return row[1];
    return 0;
}

// Rule ids of the node tree's own pseudo tokens; vocabulary ids are
// positive.
enum MPseudoTokenId : int { ID_TEXT = -1, ID_CANVAS_CHANGED = -2, ID_VIEWING_BOX = -3 };

// Whether t is the token of a vocabulary or pseudo-token id.
bool isTokenOf(int id, const Mut::Token& t);

// One row of a node's attribute table: the tokens it answers and the
// members that apply them, called in order (none: answered by doing
// nothing).
template <class Node>
struct MAttributeRule {
    static constexpr std::size_t MAX_STEPS = 8;
    std::initializer_list<int> ids;
    void (Node::*apply[MAX_STEPS])() = {};
};

// The first row that holds t applies it: true; no row: false.
template <class Node, std::size_t N>
bool applyAttributeRule(Node& node, const MAttributeRule<Node> (&rules)[N], const Mut::Token& t)
{
    for (const MAttributeRule<Node>& rule : rules)
        for (int id : rule.ids)
            if (isTokenOf(id, t)) {
                for (auto step : rule.apply)
                    if (step)
                        (node.*step)();
                return true;
            }
    return false;
}

// A primitive node showing one element of class E: it keeps a reference to
// the element, and parseElement marks it and builds the node from all of
// its attributes. The appliers read one attribute group of the element into
// the node's shared rendering attributes.
template <class E, class Base = MPrimitive>
class MElementPrimitive : public Base {
public:
    bool parseElement(E* e)
    {
        element = e;
        return this->showElement(e);
    }
    E* getElement() const { return element.get(); }

protected:
    using Base::Base;

    void applyLineStyle()
    {
        if (element)
            this->setLineStyle(element->lineStyle);
    }
    void applyPointStyle()
    {
        if (element)
            this->setPointStyle(element->pointStyle);
    }
    void applyLineWidth()
    {
        this->lineStyle->setPixelSize(mmToPixelSize(this->canvas, element->lineWidth));
    }
    void applyLineColor() { this->lineMaterial->setDiffuse(rgba2Color(element->lineColor)); }
    void applyFillColor() { this->fillMaterial->setDiffuse(rgba2Color(element->fillColor)); }
    // The fill colour, whose alpha decides the transparency.
    void applyTranslucentFillColor()
    {
        const VRS::Color c = rgba2Color(element->fillColor);
        this->fillMaterial->setDiffuse(c);
        // NaN compares false: an alpha that is no number stays opaque.
        this->transparentStyle->transparent = c.a <= 0.99;
        this->transparentStyle->modified();
    }
    // The filter of a node drawn filled and as lines.
    void applyLinesAndFill() { this->showParts(element->filled, element->linesVisible, false); }
    // Of nodes drawn filled and as lines, all but the fill colour: which
    // parts show, line colour, width and style.
    void applyOutlineStyle()
    {
        applyLinesAndFill();
        applyLineColor();
        applyLineWidth();
        applyLineStyle();
    }
    // Those attributes and the fill colour: true when t is one of them,
    // applied (a node's own fill colour row comes first).
    bool applySolidAttribute(const Mut::Token& t)
    {
        using namespace PlotDom;
        using P = MElementPrimitive;
        static const MAttributeRule<P> rules[] = {
            {{id_TitleFont, ID_VIEWING_BOX}},
            {{id_LinesVisible, id_Filled}, &P::applyLinesAndFill},
            {{id_FillColor}, &P::applyFillColor},
            {{id_LineColor}, &P::applyLineColor},
            {{id_LineWidth, ID_CANVAS_CHANGED}, &P::applyLineWidth},
            {{id_LineStyle}, &P::applyLineStyle},
        };
        return applyAttributeRule(*this, rules, t);
    }
    // Of MPrimitive2 nodes: point size and line width, shading.
    void applyPixelSizes() { this->setPixelSizesOf(element.get()); }
    void applyShading() { this->setShadingOf(element.get()); }

    Mut::Ref<E> element;
};

// A point-list node of an element of class E with line (and fill) colour
// schemes: the colours and the rows of attributes that every such node
// applies alike. A node sets its own colour types.
template <class E>
class MPointListPrimitive : public MElementPrimitive<E, MPrimitive2> {
protected:
    MPointListPrimitive(MImg3d* img3d, E* element, bool useCache)
        : MElementPrimitive<E, MPrimitive2>(img3d, element, useCache)
    {
        this->colorBuffer = new VRS::ColorBufferGL(VRS::ColorBufferGL::Blending);
    }

    virtual void setLineColorType() = 0;
    virtual void setFillColorType() {}
    // The element's line (fill) colours, then the colour type over them.
    virtual void updateLineColor()
    {
        if (this->updateLineColorOf(this->element.get()))
            setLineColorType();
    }
    void updateFillColor()
    {
        if (this->updateFillColorOf(this->element.get()))
            setFillColorType();
    }
    // Pixel sizes, line and point style: the line styles every such node
    // applies alike.
    void applyLineStyles()
    {
        this->applyPixelSizes();
        this->applyLineStyle();
        this->applyPointStyle();
    }
    // Of nodes with both schemes: line and fill colours, shading and the
    // line styles.
    void applyLineAndFillStyles()
    {
        updateLineColor();
        updateFillColor();
        this->applyShading();
        applyLineStyles();
    }
    // The colour schemes span the viewing box.
    void applyColorTypes()
    {
        setFillColorType();
        setLineColorType();
    }
    // Makes the shapes anew from the element (nothing without one); they
    // are valid when makeShape made them.
    void createShape()
    {
        if (!this->element)
            return;
        this->shapeValid = false;
        this->shapeValid = makeShape(*this->element);
    }
    virtual bool makeShape(const E&) { return false; }

    // Pixel sizes, line and point style, line colours and line colour type:
    // true when t is one of them, applied.
    bool applyLineAttribute(const Mut::Token& t)
    {
        using namespace PlotDom;
        using P = MPointListPrimitive;
        static const MAttributeRule<P> rules[] = {
            {{id_PointSize, id_LineWidth, ID_CANVAS_CHANGED}, &P::applyPixelSizes},
            {{id_LineStyle}, &P::applyLineStyle},
            {{id_PointStyle}, &P::applyPointStyle},
            {{id_LineColor, id_LineColor2}, &P::updateLineColor},
            {{id_LineColorType, id_LineColorDirectionX, id_LineColorDirectionY,
              id_LineColorDirectionZ},
             &P::setLineColorType},
        };
        return applyAttributeRule(*this, rules, t);
    }
    // Of nodes with both schemes: the line attributes, fill colours, fill
    // colour type, shading, and the viewing box for both colour types.
    bool applyLineAndFillAttribute(const Mut::Token& t)
    {
        using namespace PlotDom;
        using P = MPointListPrimitive;
        static const MAttributeRule<P> rules[] = {
            {{id_FillColor, id_FillColor2}, &P::updateFillColor},
            {{id_FillColorType, id_FillColorDirectionX, id_FillColorDirectionY,
              id_FillColorDirectionZ},
             &P::setFillColorType},
            {{id_Shading}, &P::applyShading},
            {{ID_VIEWING_BOX}, &P::applyColorTypes},
        };
        return applyAttributeRule(*this, rules, t) || applyLineAttribute(t);
    }
};

}  // namespace Graph3D
