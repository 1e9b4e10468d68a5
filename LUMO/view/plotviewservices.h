// What the plot views ask of the application: whether OpenGL may be used
// ("plot/enablegl").
#ifndef KALIX_LUMO_VIEW_PLOTVIEWSERVICES_H
#define KALIX_LUMO_VIEW_PLOTVIEWSERVICES_H

#include "uicore/uiservices.h"

class PlotViewServices : public Service<PlotViewServices> {
public:
    virtual ~PlotViewServices() = default;
    virtual bool enableOpenGL() const = 0;

    // Through the provider; without one OpenGL is on, as the setting's
    // default.
    static bool openGLEnabled()
    {
        const PlotViewServices* p = provider();
        return !p || p->enableOpenGL();
    }
};

#endif
