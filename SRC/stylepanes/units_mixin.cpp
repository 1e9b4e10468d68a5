#include "units_mixin.h"

#include "shell/application.h"
#include "shell/dialoghelpers.h"

#include <QWidget>

UnitsMixin::UnitsMixin(QWidget* widget) : units(theApp()->units()), resolution(deviceResolution(widget)) {}
