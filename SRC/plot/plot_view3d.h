// View3d: the camera of a 3D scene as the user stored it.
#ifndef PLOT_VIEW3D_H
#define PLOT_VIEW3D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class View3d : public TabledOf<View3d, id_View3d> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    // A stored view is no part of the command form.
    void putCmd(CmdOStream&) override {}
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;

    static uint32_t View3d::*viewAttributeFlags() { return &View3d::attributeFlags; }
    static double View3d::*doubleAttributePtr(Mut::Token name);
    static bool View3d::*boolAttributePtr(Mut::Token name);

    uint32_t attributeFlags = 0;
    double positionX = NaN();
    double positionY = NaN();
    double positionZ = NaN();
    double focalPointX = NaN();
    double focalPointY = NaN();
    double focalPointZ = NaN();
    double upVectorX = 0;
    double upVectorY = 0;
    double upVectorZ = 1;
    double viewingAngle = NaN();  // radians
    bool orthogonalProjection = false;
    bool keepUpVector = true;
    double translationX = NaN();
    double translationY = NaN();
    double translationZ = NaN();
    bool directional = false;  // the position is a viewing direction
};

}  // namespace PlotDom

#endif
