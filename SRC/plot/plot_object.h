// Library objects (Obj2d, Obj3d) and object styles (ObjStyle): the style
// attributes of everything the kernel plots, inherited object → nearest
// style of the object's Type → nearest "Default" style → class default.
#ifndef PLOT_OBJECT_H
#define PLOT_OBJECT_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

// Name, value type and variant trait of every style getter.
#define PLOT_OBJECT_GETTERS(X)                         \
    X(Mut::Token, TokenTrait, Type)                    \
    X(Mut::Token, TokenTrait, LineStyle)               \
    X(double, SizeTrait, LineWidth)                    \
    X(RGBA, ColorTrait, LineColor)                     \
    X(Mut::Token, TokenTrait, PointStyle)              \
    X(double, SizeTrait, PointSize)                    \
    X(RGBA, ColorTrait, PointColor)                    \
    X(Mut::Token, TokenTrait, LineColorType)           \
    X(RGBA, ColorTrait, LineColor2)                    \
    X(double, DoubleTrait, LineColorDirectionX)        \
    X(double, DoubleTrait, LineColorDirectionY)        \
    X(double, DoubleTrait, LineColorDirectionZ)        \
    X(RGBA, ColorTrait, FillColor)                     \
    X(Mut::Token, TokenTrait, FillColorType)           \
    X(RGBA, ColorTrait, FillColor2)                    \
    X(double, DoubleTrait, FillColorDirectionX)        \
    X(double, DoubleTrait, FillColorDirectionY)        \
    X(double, DoubleTrait, FillColorDirectionZ)        \
    X(bool, BoolTrait, XLinesVisible)                  \
    X(bool, BoolTrait, YLinesVisible)                  \
    X(bool, BoolTrait, ULinesVisible)                  \
    X(bool, BoolTrait, VLinesVisible)                  \
    X(bool, BoolTrait, Filled)                         \
    X(Mut::Token, TokenTrait, Shading)                 \
    X(Mut::Token, TokenTrait, ArrowLength)             \
    X(long, LongTrait, XMesh)                          \
    X(long, LongTrait, YMesh)                          \
    X(long, LongTrait, ZMesh)                          \
    X(long, LongTrait, UMesh)                          \
    X(long, LongTrait, VMesh)                          \
    X(long, LongTrait, XSubmesh)                       \
    X(long, LongTrait, YSubmesh)                       \
    X(long, LongTrait, USubmesh)                       \
    X(long, LongTrait, VSubmesh)                       \
    X(long, LongTrait, AdaptiveMesh)                   \
    X(bool, BoolTrait, DiscontinuitySearch)            \
    X(long, LongTrait, Frames)                         \
    X(bool, BoolTrait, VisibleBeforeBegin)             \
    X(bool, BoolTrait, VisibleAfterEnd)                \
    X(bool, BoolTrait, LegendEntry)                    \
    X(bool, BoolTrait, Consistent)                     \
    X(FontStyle, FontStyleTrait, TitleFont)            \
    X(bool, BoolTrait, OrthogonalProjection)           \
    X(bool, BoolTrait, KeepUpVector)                   \
    X(RGBA, ColorTrait, LightColor)                    \
    X(bool, BoolTrait, CameraCoordinates)              \
    X(double, SizeTrait, TubeDiameter)                 \
    X(Mut::Token, TokenTrait, TipStyle)                \
    X(double, SizeTrait, TipLength)                    \
    X(double, DoubleTrait, TipAngle)                   \
    X(bool, BoolTrait, Tubular)                        \
    X(bool, BoolTrait, LinesVisible)                   \
    X(bool, BoolTrait, PointsVisible)                  \
    X(Mut::Token, TokenTrait, FillStyle)               \
    X(Mut::Token, TokenTrait, FillPattern)             \
    X(Mut::Token, TokenTrait, HorizontalAlignment)     \
    X(Mut::Token, TokenTrait, VerticalAlignment)       \
    X(bool, BoolTrait, Closed)                         \
    X(bool, BoolTrait, Visible)                        \
    X(bool, BoolTrait, VerticalAsymptotesVisible)      \
    X(Mut::Token, TokenTrait, VerticalAsymptotesStyle) \
    X(double, SizeTrait, VerticalAsymptotesWidth)      \
    X(RGBA, ColorTrait, VerticalAsymptotesColor)       \
    X(double, DoubleTrait, TimeBegin)                  \
    X(double, DoubleTrait, TimeEnd)                    \
    X(bool, BoolTrait, MeshVisible)                    \
    X(FontStyle, FontStyleTrait, TextFont)             \
    X(bool, BoolTrait, Billboarding)                   \
    X(Mut::Token, TokenTrait, LegendColor)             \
    X(Mut::Token, TokenTrait, TitleAlignment)          \
    X(bool, BoolTrait, AffectViewingBox)               \
    X(Mut::Token, TokenTrait, Extension)

// Typed getters of the value in force (own, inherited, default) of the
// styled element's attributes; an attribute its class lacks throws 15.
class ObjectStyleGetter {
public:
    explicit ObjectStyleGetter(PlotElement* styled) : mStyled(styled) {}

#define PLOT_GETTER_DECL(Type, Trait, Name) Type get##Name() const;
    PLOT_OBJECT_GETTERS(PLOT_GETTER_DECL)
#undef PLOT_GETTER_DECL

private:
    PlotElement* mStyled;
};

// One step over frames in time order towards the next animation time after t
// (before t when backward): moves next to a nearer frame time, and says true
// once the frames have passed t and the rest cannot be nearer.
inline bool passNextFrameTime(double time, double t, bool backward, double& next)
{
    if (!backward) {
        if (time > t) {
            if (time < next)
                next = time;
            return true;
        }
    } else {
        if (!(time < t))
            return true;
        if (time > next)
            next = time;
    }
    return false;
}

class ObjectBase : public LibraryElement, public ObjectStyleGetter {
public:
    explicit ObjectBase(MDom::Document* doc) : LibraryElement(doc), ObjectStyleGetter(this) {}

    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;
    void getNextAnimationTime(double t, bool backward, double& next) override;
    uint32_t tagNameToOptionChildFlag(Mut::Token tag) const override;
    uint32_t mandatoryOptionChildren() const override { return 0; }
    void normalizeInheritingAttributes(Mut::Token name) override;
    void putCmdName(CmdOStream& cmd) override;
    // A new or removed parameter bound outdates the frames' times.
    void replaceChildrenRaw(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;

    using ObjectStyleGetter::getConsistent;
    using ObjectStyleGetter::getLegendColor;
    // The colour of the attribute LegendColor names, when it holds one.
    bool getLegendColor(RGBA& colour);
    // The values of the ParameterBegin and ParameterEnd children; false
    // unless both are there and neither is NaN.
    bool getParameterRange(double& begin, double& end);
    // Empties the cached times of the frames.
    void parameterRangeChanged();
};

class Obj2d : public ObjectBase {
public:
    using ObjectBase::ObjectBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Obj2d); }
    Property* propertyInfo(Mut::Token name) const override;
    bool allowedContentChild(Mut::Token tag) const override;
    uint32_t allowedOptionChildren() const override { return 1767; }
};

class Obj3d : public ObjectBase {
public:
    using ObjectBase::ObjectBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Obj3d); }
    Property* propertyInfo(Mut::Token name) const override;
    bool allowedContentChild(Mut::Token tag) const override;
    uint32_t allowedOptionChildren() const override { return 7143; }
};

// Default attribute values for the objects of one Type ("Default": all).
class ObjStyle : public StyleElement, public ObjectStyleGetter {
public:
    explicit ObjStyle(MDom::Document* doc) : StyleElement(doc), ObjectStyleGetter(this) {}

    // The first ObjStyle of the type that sets name itself among the
    // children of node's ancestors, nearest first (transformations passed
    // over); null when none.
    static PlotElement* findInherited(MDom::Node* node, Mut::Token type, Mut::Token name);
    // Every ObjStyle of the type among the children of node's ancestors.
    static void getInheritanceChain(MDom::Node* node, Mut::Token type,
                                    std::vector<PlotElement*>& chain);

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_ObjStyle); }
    MDom::Element* inheritingFrom(Mut::Token name) override;
    void getInheritanceChain(std::vector<PlotElement*>& chain) override;
    Property* propertyInfo(Mut::Token name) const override;
    // "Default" writes plain options, any other Type plot::Type::Name=value.
    void putCmdAttribute(CmdOStream& cmd, AttributeValue const& a) override;
    Mut::Token getCmdType() const override;

protected:
    // Keeps the parent's style index true.
    void attributeChanged(Mut::Token name, bool present) override;
};

// Whether the count children from first (first null: none) or the chain
// headed by newNodes hold a ParameterBegin or ParameterEnd.
bool touchesParameterRange(MDom::Node* first, unsigned count, MDom::Node* newNodes);

}  // namespace PlotDom

#endif
