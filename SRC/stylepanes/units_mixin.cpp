#include "units_mixin.h"

#include "uicore/appservices.h"
#include "uicore/dialoghelpers.h"

#include <QWidget>

UnitsMixin::UnitsMixin(QWidget* widget)
    : units(appServices()->units()),
      resolution(deviceResolution(widget))
{}
