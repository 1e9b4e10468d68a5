/*
 * Remembers one starting view per scene in a vector searched by node. Both keep functions go
 * through add(), which admits a scene once, so a later call for the same scene writes nothing.
 */
#include "plotcomputedviews.h"

#include <algorithm>

const PlotComputedViews::View* PlotComputedViews::find(MDom::Node* scene) const
{
    for (const View& v : mViews)
        if (v.scene.get() == scene)
            return &v;
    return nullptr;
}

PlotComputedViews::View* PlotComputedViews::add(MDom::Node* scene)
{
    if (!scene || find(scene))
        return nullptr;
    // A scene out of its document (a recalculated or reloaded plot) holds
    // its whole old picture: let it go.
    mViews.erase(std::remove_if(mViews.begin(), mViews.end(),
                                [](const View& v) { return !v.scene->parentNode(); }),
                 mViews.end());
    mViews.emplace_back();
    mViews.back().scene = scene;
    // The pointer aims into mViews and holds only until the next add() or clear().
    return &mViews.back();
}

void PlotComputedViews::keep2d(MDom::Node* scene, double xmin, double xmax, double ymin,
                               double ymax)
{
    if (View* v = add(scene)) {
        v->range[0] = xmin;
        v->range[1] = xmax;
        v->range[2] = ymin;
        v->range[3] = ymax;
    }
}

void PlotComputedViews::keep3d(MDom::Node* scene, MDom::Node* storedView)
{
    // The clone keeps later changes to the stored view's attributes out of the remembered one.
    if (View* v = add(scene))
        if (storedView)
            v->view3d = storedView->cloneNode(false);
}
