// What the format panes ask of the application: the length unit the user
// chose ("ui/units").
#ifndef KALIX_STYLEPANES_PANESERVICES_H
#define KALIX_STYLEPANES_PANESERVICES_H

#include "styles/unit.h"
#include "uicore/uiservices.h"

class PaneServices : public Service<PaneServices> {
public:
    virtual ~PaneServices() = default;
    virtual Unit units() const = 0;

    // Through the provider; without one millimetres, as the setting's
    // default.
    static Unit userUnits()
    {
        const PaneServices* p = provider();
        return p ? p->units() : Unit(Unit::mm);
    }
};

#endif
