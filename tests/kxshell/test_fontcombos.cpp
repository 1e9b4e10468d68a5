// Font family and size combos.
#include "application.h"
#include "uicore/fontcombos.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(FontCombos, GenericFamiliesLeadOnceEach)
{
    FontFamilyCombo combo(true, nullptr);
    ASSERT_GE(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), kGenericSerifFamily);
    EXPECT_EQ(combo.itemText(1), kGenericSansSerifFamily);
    EXPECT_EQ(combo.itemText(2), kGenericMonospaceFamily);
    EXPECT_EQ(combo.fontFamily(), kGenericSerifFamily);
    // The font database may list a family under one of these names itself; the combo must not show
    // it a second time.
    for (const QString& name : {kGenericSerifFamily, kGenericSansSerifFamily,
                                kGenericMonospaceFamily}) {
        int occurrences = 0;
        for (int i = 0; i < combo.count(); ++i)
            occurrences += combo.itemText(i) == name;
        EXPECT_EQ(occurrences, 1) << qPrintable(name);
    }
    // The generic entries are set apart by a switched slant.
    QFont font = combo.itemData(0, Qt::FontRole).value<QFont>();
    // Compared with the style of a default font, so the test does not depend on which slant the
    // application uses.
    EXPECT_NE(font.style(), QFont().style());
    EXPECT_EQ(combo.whatsThis(), QStringLiteral("Select a font family."));
}

TEST(FontCombos, PlainFamiliesFollowTheFontDatabase)
{
    FontFamilyCombo combo(false, nullptr);
    const QStringList families = QFontDatabase().families();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(combo.count(), families.size());
    EXPECT_EQ(combo.itemText(0), families.first());
    EXPECT_EQ(combo.fontFamily(), families.first());
    // A name outside the list is shown, typed text is never added.
    combo.setFontFamily(QStringLiteral("No Such Family"));
    EXPECT_EQ(combo.fontFamily(), QStringLiteral("No Such Family"));
    // An editable QComboBox by default inserts the typed text as a new item on Return. The
    // unchanged count shows that this one does not.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.count(), families.size());

    combo.setMeanWidth();
    EXPECT_GT(combo.width(), 0);
    // Equal limits mean that setMeanWidth() fixes the width.
    EXPECT_EQ(combo.minimumWidth(), combo.maximumWidth());
}

TEST(FontCombos, SizeReadsOnlyPositiveIntegers)
{
    FontSizeCombo combo(nullptr);
    EXPECT_EQ(combo.count(), QFontDatabase::standardSizes().size());
    // Text that is not a whole number above zero reads as 0, so callers can take 0 for "no size".
    // "1.5" is not cut down to 1.
    const struct {
        const char* text;
        int size;
    } cases[] = {{"", 0}, {"0", 0}, {"abc", 0}, {"12", 12}, {"-3", 0}, {"1.5", 0}};
    for (const auto& c : cases) {
        combo.setEditText(QString::fromLatin1(c.text));
        EXPECT_EQ(combo.fontSize(), c.size) << c.text;
    }
    // Setting 0 is not refused: it is shown as "0" and reads back as 0.
    combo.setFontSize(0);
    EXPECT_EQ(combo.currentText(), QStringLiteral("0"));
    EXPECT_EQ(combo.fontSize(), 0);

    combo.lineEdit()->clear();
    // Typed key by key, so that the line edit can refuse input: the fourth character is dropped
    // and "1000" ends as "100".
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("1000"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("100"));
    EXPECT_EQ(combo.fontSize(), 100);
}
