// Underlining that the toolkit keeps as an underline style, as the sheet's
// underline command sets it, shows in the character pane and can be removed.
#include "stylepanes/textstylepane.h"

#include "pane_children.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QToolButton* underlineButton(TextStylePane& p)
{
    return childWithToolTip<QToolButton>(p, QStringLiteral("Underline"));
}

} // namespace

TEST(TextStylePane, UnderlineStyleShowsAndIsRemoved)
{
    QTextCharFormat f;
    f.setFontUnderline(true); // kept as TextUnderlineStyle
    TextStylePane pane(f, QColor(), nullptr);
    QToolButton* underline = underlineButton(pane);
    ASSERT_TRUE(underline);
    EXPECT_TRUE(underline->isChecked());
    EXPECT_TRUE(pane.format().fontUnderline());

    QTest::mouseClick(underline, Qt::LeftButton);
    EXPECT_FALSE(underline->isChecked());
    QTextCharFormat const off = pane.format();
    EXPECT_FALSE(off.fontUnderline());
    EXPECT_FALSE(off.boolProperty(QTextFormat::FontUnderline));

    QTest::mouseClick(underline, Qt::LeftButton);
    EXPECT_TRUE(pane.format().fontUnderline());

    // A wave underline is no plain underline: it stays while the button is off.
    QTextCharFormat wave;
    wave.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    TextStylePane wavePane(wave, QColor(), nullptr);
    EXPECT_FALSE(underlineButton(wavePane)->isChecked());
    EXPECT_EQ(wavePane.format().underlineStyle(), QTextCharFormat::WaveUnderline);
}
