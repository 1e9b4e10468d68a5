// View2d: the visible range of a 2D scene as the user zoomed or moved it.
// It applies to the scene's first coordinate system and leaves that
// system's own viewing box alone.
#ifndef PLOT_VIEW2D_H
#define PLOT_VIEW2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class View2d : public TabledOf<View2d, id_View2d> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    // The zoom of a scene goes with its command form as the scene's view
    // options, apart from its system's own box: the kernel samples what is
    // shown and writes the view back. A view that is no zoom is left out.
    void putCmd(CmdOStream& cmd) override;
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;

    // The zoom of a scene: its View2d when that holds four finite bounds, each
    // minimum below its maximum; else null.
    static View2d* zoomOf(MDom::Node* scene);
    // Whether system is the first 2D coordinate system of its scene, the one
    // a zoom applies to.
    static bool zoomsSystem(MDom::Node* system);

    static uint32_t View2d::*viewAttributeFlags() { return &View2d::attributeFlags; }
    static double View2d::*doubleAttributePtr(Mut::Token name);

    uint32_t attributeFlags = 0;
    double xMin = NaN();
    double xMax = NaN();
    double yMin = NaN();
    double yMax = NaN();
};

}  // namespace PlotDom

#endif
