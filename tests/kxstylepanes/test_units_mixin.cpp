// The unit and resolution a pane gets.
#include "stylepanes/units_mixin.h"

#include "shell/application.h"
#include "uicore/dialoghelpers.h"
#include "frontend_main.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(UnitsMixin, TakesTheUnitSettingWithMillimetresForUnsetOrUnknown)
{
    QSettings settings;
    settings.remove(QStringLiteral("ui/units"));
    settings.sync();
    EXPECT_EQ(UnitsMixin(nullptr).units, Unit(Unit::mm));

    struct {
        QVariant stored;
        Unit expected;
    } const cases[] = {{0, Unit::px}, {1, Unit::pt}, {2, Unit::mm}, {3, Unit::in},
                       {7, Unit::mm}, {-1, Unit::mm}, {QStringLiteral("in"), Unit::mm}};
    for (auto const& c : cases) {
        settings.setValue(QStringLiteral("ui/units"), c.stored);
        settings.sync();
        UnitsMixin const mixin(nullptr);
        EXPECT_EQ(mixin.units, c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(theApp()->units(), c.expected);
        EXPECT_FALSE(mixin.units.name().isEmpty());
    }
    settings.remove(QStringLiteral("ui/units"));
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
