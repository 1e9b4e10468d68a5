/*
 * Ties the four bounds of a 2D scene's visible range to their attributes, decides whether they
 * make a zoom, and writes them as command options. Bounds start as NaN and zoomOf wants all four
 * finite and ordered, so one unset bound drops the whole zoom. putCmd first asks zoomOf about its
 * own parent and writes nothing unless it is the very view returned.
 */
#include "plot/plot_view2d.h"

#include "plot/plot_cmd.h"
#include "plot/plot_propertyimpl.h"

#include <cmath>
#include <cstdio>

namespace PlotDom {

namespace {

// Any number, NaN while unset.
class ViewParamType : public OptionalPropertyImpl<View2d, DoubleTrait> {
public:
    ViewParamType(int id, uint32_t mask)
        : OptionalPropertyImpl(id, NaN(), mask, View2d::viewAttributeFlags(),
                               View2d::doubleAttributePtr(getToken(id)))
    {}
};

struct View2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static ViewParamType xMin(id_ViewXMin, 0x1);
        static ViewParamType xMax(id_ViewXMax, 0x2);
        static ViewParamType yMin(id_ViewYMin, 0x4);
        static ViewParamType yMax(id_ViewYMax, 0x8);
        putAll(*this, xMin, xMax, yMin, yMax);
    }
};

}  // namespace

PropertyListMgr& View2d::properties()
{
    return propertyTable<View2dPropertyListMgr>();
}

// The descriptors call this while they are being built. A new bound needs a branch here, or its
// descriptor gets a null member pointer.
double View2d::*View2d::doubleAttributePtr(Mut::Token name)
{
    if (name == getToken(id_ViewXMin))
        return &View2d::xMin;
    if (name == getToken(id_ViewXMax))
        return &View2d::xMax;
    if (name == getToken(id_ViewYMin))
        return &View2d::yMin;
    if (name == getToken(id_ViewYMax))
        return &View2d::yMax;
    return nullptr;
}

View2d* View2d::zoomOf(MDom::Node* scene)
{
    if (!scene || scene->nodeName() != getToken(id_Scene2d))
        return nullptr;
    auto* v = dynamic_cast<View2d*>(scene->findChild(getToken(id_View2d)));
    // Both tests are strict: 0 to infinity fails, and so does 2 to 2, which has no width.
    auto ordered = [](double lo, double hi) {
        return std::isfinite(lo) && std::isfinite(hi) && lo < hi;
    };
    return v && ordered(v->xMin, v->xMax) && ordered(v->yMin, v->yMax) ? v : nullptr;
}

// Looks at position only, so it can be true for a scene without a zoom; zoomOf answers that part.
bool View2d::zoomsSystem(MDom::Node* system)
{
    MDom::Node* scene = system ? system->parentNode() : nullptr;
    return scene && scene->findChild(getToken(id_CoordinateSystem2d)) == system;
}

void View2d::putCmd(CmdOStream& cmd)
{
    if (zoomOf(parentNode()) != this)
        return;
    int const ids[4] = {id_ViewXMin, id_ViewXMax, id_ViewYMin, id_ViewYMax};
    double const values[4] = {xMin, xMax, yMin, yMax};
    for (int i = 0; i < 4; ++i) {
        char text[32];
        // The values are finite here, and ten significant digits take at most 17 characters, so
        // the buffer holds them. A bound of -1.5 goes out as =(-1.5).
        std::snprintf(text, sizeof text, "%0.10g", values[i]);
        cmd.beginItem();
        cmd << getToken(ids[i]).text() << "=(" << text << ')';
        cmd.endItem();
    }
}

bool View2d::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

}  // namespace PlotDom
