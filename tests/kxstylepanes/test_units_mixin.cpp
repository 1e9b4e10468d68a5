// The unit and resolution a pane gets.
#include "stylepanes/units_mixin.h"

#include "frontend_main.h"
#include "stylepanes/paneservices.h"
#include "uicore/dialoghelpers.h"
#include "widget_services.h"

#include <QWidget>

#include <gtest/gtest.h>

// Checks the unit and resolution that a UnitsMixin holds right after construction. The unit comes
// from the installed pane services, or is millimetres when none are installed. The resolution
// comes from the widget, with its vertical dpi used for both directions.
TEST(UnitsMixin, TakesTheUnitOfTheServicesWithMillimetresWithoutThem)
{
    kxtest::WidgetServices& services = kxtest::widgetServices();
    for (Unit const unit : {Unit(Unit::px), Unit(Unit::pt), Unit(Unit::mm), Unit(Unit::in)}) {
        services.unit = unit;
        UnitsMixin const mixin(nullptr);
        EXPECT_EQ(mixin.units, unit) << unit.code();
        EXPECT_FALSE(mixin.units.name().isEmpty());
    }
    // Inches are set first, so that the millimetres seen after uninstalling can only be the
    // fallback. The services are installed again and reset for the tests that follow.
    services.unit = Unit(Unit::in);
    PaneServices::uninstall(&services);
    EXPECT_EQ(UnitsMixin(nullptr).units, Unit(Unit::mm));
    PaneServices::install(&services);
    services.unit = Unit(Unit::mm);
}

TEST(UnitsMixin, ResolutionIsTheWidgetsVerticalDpiTwice)
{
    QWidget widget;
    UnitsMixin const mixin(&widget);
    EXPECT_EQ(mixin.resolution, deviceResolution(&widget));
    EXPECT_EQ(mixin.resolution.width(), widget.logicalDpiY());
    EXPECT_EQ(mixin.resolution.height(), widget.logicalDpiY());
    EXPECT_EQ(UnitsMixin(nullptr).resolution, deviceResolution(nullptr));
}

namespace kxtest {
FrontendMain const kFrontendMain = {"kxpanes", nullptr, nullptr, nullptr, nullptr};
} // namespace kxtest
