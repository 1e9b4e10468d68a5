/*
 * Takes unit and resolution once, so later changes miss existing panes.
 */
#include "units_mixin.h"

#include "paneservices.h"
#include "uicore/dialoghelpers.h"

#include <QWidget>

UnitsMixin::UnitsMixin(QWidget* widget)
    : units(PaneServices::userUnits()),
      resolution(deviceResolution(widget))
{}
