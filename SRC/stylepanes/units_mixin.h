// Second base of the format panes that show lengths: the unit the user chose
// and the resolution of the pane's screen.
#ifndef KALIX_STYLES_PANES_UNITS_MIXIN_H
#define KALIX_STYLES_PANES_UNITS_MIXIN_H

#include "styles/unit.h"

#include <QSize>

class QWidget;

class UnitsMixin {
public:
    // Reads "ui/units" once; a null widget gives the desktop's resolution.
    explicit UnitsMixin(QWidget* widget);

    Unit units;
    QSize resolution;
};

#endif
