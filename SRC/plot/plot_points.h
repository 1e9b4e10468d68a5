// Points: the numeric point lists of graphics primitives (written as P2 and
// P3 character data) and the point options of library objects (Points2d,
// Points3d made of Point2d, Point3d made of IExpr entries).
#ifndef PLOT_POINTS_H
#define PLOT_POINTS_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

#include <vector>

namespace PlotDom {

class P2List : public PrimitiveBase {
public:
    using PrimitiveBase::PrimitiveBase;
    std::ostream& putXml(std::ostream& os) override;

    std::vector<P2> points;
    std::vector<RGBA> pointColors;  // empty or one per point
};

class P3List : public PrimitiveBase {
public:
    using PrimitiveBase::PrimitiveBase;
    std::ostream& putXml(std::ostream& os) override;

    std::vector<P3> points;
    std::vector<P3> normals;         // empty or one per point
    std::vector<RGBA> pointColors;   // empty or one per point
    std::vector<RGBA> pointColors2;  // filled only with pointColors
};

// The point lists, copied into a clone.
void copyPrimitiveData(P2List* from, P2List* to, bool deep);
void copyPrimitiveData(P3List* from, P3List* to, bool deep);

// Children of kind Child only; written as Tag=[ ... ] or Tag=NIL.
template <int Tag, int Child>
class PointsElement : public PlotElement {
public:
    using PlotElement::PlotElement;
    MDom::Node* cloneNode(bool deep) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(Tag); }
    void putCmd(CmdOStream& cmd) override;
};

// Min to Max IExpr entries, born with Min empty ones; written as [E1,...].
template <int Tag, unsigned Min, unsigned Max>
class PointElement : public PlotElement {
public:
    explicit PointElement(MDom::Document* doc);
    MDom::Node* cloneNode(bool deep) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(Tag); }
    void putCmd(CmdOStream& cmd) override;
};

using Points2d = PointsElement<id_Points2d, id_Point2d>;
using Points3d = PointsElement<id_Points3d, id_Point3d>;
using Point2d = PointElement<id_Point2d, 2, 6>;
using Point3d = PointElement<id_Point3d, 3, 7>;

// The line colour of a primitive and the scheme that may blend it with
// LineColor2 along a direction (LineColorType, LineColorDirectionX, Y, Z).
struct LineColorScheme2d {
    RGBA lineColor = RGBA(0xFF000000u);
    Mut::Token lineColorType;
    RGBA lineColor2 = RGBA(0xFF000000u);
    double lineColorDirectionX = 0;
    double lineColorDirectionY = 1;
};

struct LineColorScheme3d {
    RGBA lineColor = RGBA(0xFF000000u);
    Mut::Token lineColorType;
    RGBA lineColor2 = RGBA(0xFF000000u);
    double lineColorDirectionX = 0;
    double lineColorDirectionY = 0;
    double lineColorDirectionZ = 1;
};

// The same for the fill colour of a 3D surface.
struct FillColorScheme3d {
    RGBA fillColor = RGBA(0xFF000000u);
    Mut::Token fillColorType;
    RGBA fillColor2 = RGBA(0xFF000000u);
    double fillColorDirectionX = 0;
    double fillColorDirectionY = 0;
    double fillColorDirectionZ = 1;
};

// A list of points drawn as points alike in 2D and 3D (Pts2d, Pts3d).
template <class Derived, int Tag, class List>
class PtsOf : public PrimitiveOf<Derived, Tag, List> {
public:
    using PrimitiveOf<Derived, Tag, List>::PrimitiveOf;

    uint32_t attributeFlags = 0;
    Mut::Token pointStyle;
    double pointSize = 2.0;
    RGBA pointColor = RGBA(0xFF000000u);
    bool pointsVisible = true;
};

}  // namespace PlotDom

#endif
