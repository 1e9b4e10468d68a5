/*
 * Copies and writes point lists in two forms. P2List and P3List keep numbers in parallel vectors
 * and are written here as XML, with one entry per index. PointsElement and PointElement are nodes
 * whose entries are child expressions; a list writes its command text by calling putCmd on its
 * points, which do the same with their entries.
 */
#include "plot/plot_points.h"

#include "plot/plot_cmd.h"
#include "plot/plot_expr.h"

#include <ostream>

namespace PlotDom {

// The flag is ignored, so the lists are copied whatever its value. Points and colours are copied
// together because putXml reads them by the same index.
void copyPrimitiveData(P2List* from, P2List* to, bool)
{
    to->points = from->points;
    to->pointColors = from->pointColors;
}

void copyPrimitiveData(P3List* from, P3List* to, bool)
{
    to->points = from->points;
    to->normals = from->normals;
    to->pointColors = from->pointColors;
    to->pointColors2 = from->pointColors2;
}

std::ostream& P2List::putXml(std::ostream& os)
{
    os << '<' << tagName().text();
    putAttributesXml(os);
    os << '>';
    // The colour list must be empty or at least as long as points, since just its emptiness is
    // tested before it is indexed.
    for (std::size_t i = 0; i < points.size(); ++i) {
        os << "<P2>";
        putXmlDouble(os, points[i].x) << ' ';
        putXmlDouble(os, points[i].y);
        if (!pointColors.empty())
            os << ' ' << pointColors[i];
        os << "</P2>";
    }
    return os << "</" << tagName().text() << '>';
}

std::ostream& P3List::putXml(std::ostream& os)
{
    os << '<' << tagName().text();
    putAttributesXml(os);
    os << '>';
    // An entry holds x, y, z, then the normal, then one or two colours, separated by spaces: a
    // point with a normal and one colour has six numbers before the colour. Normals and colours
    // follow the same length rule as in the 2D list.
    for (std::size_t i = 0; i < points.size(); ++i) {
        os << "<P3>";
        putXmlDouble(os, points[i].x) << ' ';
        putXmlDouble(os, points[i].y) << ' ';
        putXmlDouble(os, points[i].z);
        if (!normals.empty()) {
            os << ' ';
            putXmlDouble(os, normals[i].x) << ' ';
            putXmlDouble(os, normals[i].y) << ' ';
            putXmlDouble(os, normals[i].z);
        }
        if (!pointColors.empty()) {
            os << ' ' << pointColors[i];
            // The second colour depends on the first: pointColors2 is not written while
            // pointColors is empty.
            if (!pointColors2.empty())
                os << ' ' << pointColors2[i];
        }
        os << "</P3>";
    }
    return os << "</" << tagName().text() << '>';
}

template <int Tag, int Child>
MDom::Node* PointsElement<Tag, Child>::cloneNode(bool deep)
{
    return fillClone(new PointsElement(ownerDocument()), [&](PointsElement* c) {
        if (deep)
            cloneChildren(c);
    });
}

// Checks just the incoming nodes; removing points is allowed down to an empty list, which putCmd
// writes as NIL.
template <int Tag, int Child>
bool PointsElement<Tag, Child>::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        if (n->nodeName() != getToken(Child))
            return false;
    return true;
}

template <int Tag, int Child>
void PointsElement<Tag, Child>::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << tagName().text() << '=';
    if (!firstChild()) {
        cmd << "NIL";
    } else {
        cmd << "[\n";
        for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
            if (PlotElement* e = dynamic_cast<PlotElement*>(n))
                e->putCmd(cmd);
        cmd << ']';
    }
    cmd.endItem();
}

// A new point starts with Min entries, so it has its required coordinates before anything is set.
template <int Tag, unsigned Min, unsigned Max>
PointElement<Tag, Min, Max>::PointElement(MDom::Document* doc) : PlotElement(doc)
{
    for (unsigned i = 0; i < Min; ++i)
        replaceChildrenRaw(nullptr, 0, new IExpr(doc));
}

template <int Tag, unsigned Min, unsigned Max>
MDom::Node* PointElement<Tag, Min, Max>::cloneNode(bool deep)
{
    return fillClone(new PointElement(ownerDocument()), [&](PointElement* c) {
        if (deep) {
            // The constructor has already put in Min entries. They have to go before the copies
            // arrive, or the clone of a two-entry point would end up with four. A shallow clone
            // keeps them.
            c->replaceChildrenRaw(c->firstChild(), c->items(), nullptr);
            cloneChildren(c);
        }
    });
}

template <int Tag, unsigned Min, unsigned Max>
bool PointElement<Tag, Min, Max>::mayReplaceChildren(MDom::Node* first, unsigned count,
                                                     MDom::Node* newNodes)
{
    // The number of entries has to stay between Min and Max: 2 to 6 for a 2D point, 3 to 7 for a
    // 3D one.
    return entriesAllowed(this, first, count, newNodes, Min, Max);
}

template <int Tag, unsigned Min, unsigned Max>
void PointElement<Tag, Min, Max>::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << '[';
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling()) {
        if (n != firstChild())
            cmd << ',';
        if (PlotElement* e = dynamic_cast<PlotElement*>(n))
            e->putCmd(cmd);
    }
    cmd << ']';
    cmd.endItem();
}

// The member templates are defined in this source file, so other sources can link only to the
// combinations instantiated here; a new tag or entry limit needs its own line.
template class PointsElement<id_Points2d, id_Point2d>;
template class PointsElement<id_Points3d, id_Point3d>;
template class PointElement<id_Point2d, 2, 6>;
template class PointElement<id_Point3d, 3, 7>;

}  // namespace PlotDom
