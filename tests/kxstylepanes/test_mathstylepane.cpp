// The formula format pane.
#include "stylepanes/mathstylepane.h"

#include "uicore/dialoghelpers.h"
#include "uicore/fontcombos.h"

#include <QBrush>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Controls {
    QCheckBox* display;
    QCheckBox* slanted;
    FontSizeCombo* minSize;
    LineEdit* multiplier;
};

// The check boxes are told apart only by their order among the children, so adding or moving one
// in the pane affects this helper. Reading with value gives null where a box is absent, which the
// tests can assert on.
Controls controls(MathStylePane& pane)
{
    QList<QCheckBox*> boxes = pane.findChildren<QCheckBox*>();
    EXPECT_EQ(boxes.size(), 2);
    return {boxes.value(0), boxes.value(1), pane.findChild<FontSizeCombo*>(), pane.findChild<LineEdit*>()};
}

} // namespace

TEST(MathStylePane, EmptyFormatShowsTheDefaultsAndWritesThemExplicitly)
{
    MathStylePane pane(MathFormat(), nullptr);
    Controls c = controls(pane);
    ASSERT_TRUE(c.display && c.slanted && c.minSize && c.multiplier);
    EXPECT_EQ(c.display->text(), "&Display style");
    EXPECT_TRUE(c.display->isChecked());
    EXPECT_TRUE(c.slanted->isChecked());
    EXPECT_EQ(c.minSize->fontSize(), 8);
    EXPECT_EQ(c.multiplier->text(), "71");

    // The stored format has none of the four properties. The pane writes out what it shows, so the
    // result no longer depends on defaults applied elsewhere.
    MathFormat const f = pane.format();
    for (int p : {MathFormat::DisplayStyle, MathFormat::SlantedIdents, MathFormat::ScriptSizeMultiplier,
                  MathFormat::ScriptMinSize})
        EXPECT_TRUE(f.hasProperty(p)) << p;
    EXPECT_TRUE(f.boolProperty(MathFormat::DisplayStyle));
    EXPECT_TRUE(f.boolProperty(MathFormat::SlantedIdents));
    EXPECT_EQ(f.intProperty(MathFormat::ScriptSizeMultiplier), 71);
    EXPECT_EQ(f.intProperty(MathFormat::ScriptMinSize), 8);
}

TEST(MathStylePane, EditsComeBackAndCharacterPropertiesPassThrough)
{
    MathFormat stored;
    stored.setProperty(MathFormat::DisplayStyle, false);
    stored.setProperty(MathFormat::SlantedIdents, true);
    stored.setProperty(MathFormat::ScriptSizeMultiplier, 60);
    stored.setProperty(MathFormat::ScriptMinSize, 6);
    stored.setFontFamily("DejaVu Serif");
    stored.setFontPointSize(13);
    stored.setForeground(QBrush(Qt::red));
    // The object type has no control in the pane. It survives only if format starts from a copy of
    // the stored format and does not build a new one.
    stored.setObjectType(QTextFormat::UserObject + 3);

    MathStylePane pane(stored, nullptr);
    Controls c = controls(pane);
    EXPECT_FALSE(c.display->isChecked());
    EXPECT_EQ(c.minSize->fontSize(), 6);
    EXPECT_EQ(c.multiplier->text(), "60");

    // The boxes start as false and true, so one click on each swaps them and exposes any mix-up of
    // the two properties.
    QTest::mouseClick(c.display, Qt::LeftButton);
    QTest::mouseClick(c.slanted, Qt::LeftButton);
    c.minSize->setFontSize(10);
    c.multiplier->setText("80");
    MathFormat const f = pane.format();
    EXPECT_TRUE(f.boolProperty(MathFormat::DisplayStyle));
    EXPECT_FALSE(f.boolProperty(MathFormat::SlantedIdents));
    EXPECT_EQ(f.intProperty(MathFormat::ScriptMinSize), 10);
    EXPECT_EQ(f.intProperty(MathFormat::ScriptSizeMultiplier), 80);
    EXPECT_EQ(f.fontFamily(), "DejaVu Serif");
    EXPECT_EQ(f.fontPointSize(), 13);
    EXPECT_EQ(f.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(f.objectType(), QTextFormat::UserObject + 3);

    // Text that is no positive number leaves the stored value.
    for (char const* text : {"", "0", "x"}) {
        // The fields last held 80 and 10, but unreadable text falls back to the 60 and 6 passed to
        // the constructor, not to the latest valid edit.
        c.multiplier->setText(text);
        c.minSize->setEditText(text);
        MathFormat const g = pane.format();
        EXPECT_EQ(g.intProperty(MathFormat::ScriptSizeMultiplier), 60) << text;
        EXPECT_EQ(g.intProperty(MathFormat::ScriptMinSize), 6) << text;
    }
    // The validator refuses what is out of range.
    c.multiplier->clear();
    // Typed keys pass through the validator, whereas setText goes round it. The fourth digit is
    // rejected, leaving 123.
    QTest::keyClicks(c.multiplier, "1234");
    EXPECT_EQ(c.multiplier->text(), "123");
}
