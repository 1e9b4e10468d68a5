// The view each scene of a plot showed when a plot view first met it: the
// visible range of a 2D scene, the stored View3d of a 3D one (none: the
// automatic camera). The plot's owner keeps it while its views come and go,
// so View > Reset View returns there even though closing a view stores the
// user's last zoom or camera in the scene.
#ifndef KALIX_LUMO_VIEW_PLOTCOMPUTEDVIEWS_H
#define KALIX_LUMO_VIEW_PLOTCOMPUTEDVIEWS_H

#include "dom/mdom_node.h"
#include "mut/mut_ref.h"

#include <vector>

class PlotComputedViews {
public:
    struct View {
        Mut::Ref<MDom::Node> scene;
        // xmin, xmax, ymin, ymax of a 2D scene, in model values.
        double range[4] = {0, 0, 0, 0};
        // A detached copy of a 3D scene's stored view; null for none.
        Mut::Ref<MDom::Node> view3d;
    };

    // The view kept for scene; null when none was.
    const View* find(MDom::Node* scene) const;
    // The first view given for a scene stays; later ones change nothing.
    void keep2d(MDom::Node* scene, double xmin, double xmax, double ymin, double ymax);
    void keep3d(MDom::Node* scene, MDom::Node* storedView);
    // A new document: nothing is kept.
    void clear() { mViews.clear(); }
    std::size_t size() const { return mViews.size(); }

private:
    // A new entry for scene, or null when it has one; scenes that left
    // their document are forgotten first.
    View* add(MDom::Node* scene);

    std::vector<View> mViews;
};

#endif
