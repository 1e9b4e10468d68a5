// The character format pane.
#include "stylepanes/textstylepane.h"

#include "uicore/colorbutton.h"
#include "uicore/fontcombos.h"

#include "pane_children.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Shows character formats in a TextStylePane, clicks its effect buttons and colour controls, and
// checks the format and the preview line that result. Effects are found by tool tip, the colour
// buttons by their order. The constructor takes a default background colour besides the format; it
// fills the background button while the format has no background of its own. Properties without a
// change in the pane must come back, though weight and size are reduced to the values the pane can
// show.
QToolButton* effect(TextStylePane& p, QString const& toolTip)
{
    return childWithToolTip<QToolButton>(p, toolTip);
}

// Index 0 is the text colour and 1 the background; the tests rely on this child order.
QList<ColorButton*> colorButtons(TextStylePane& p) { return p.findChildren<ColorButton*>(); }

} // namespace

TEST(TextStylePane, EmptyFormatShowsBlackNoSizeAndNoBackground)
{
    // An invalid default colour makes the background button fall back to white.
    TextStylePane pane(QTextCharFormat(), QColor(), nullptr);
    QList<ColorButton*> colors = colorButtons(pane);
    ASSERT_EQ(colors.size(), 2);
    EXPECT_EQ(colors[0]->color(), QColor(0, 0, 0, 255));
    EXPECT_EQ(colors[1]->color(), QColor(Qt::white));
    EXPECT_EQ(pane.findChild<FontSizeCombo*>()->currentText(), "0");
    QCheckBox* has = pane.findChild<QCheckBox*>();
    EXPECT_FALSE(has->isChecked());

    QTextCharFormat const f = pane.format();
    // The size shown as 0 stands for no size, so no point size is written.
    EXPECT_FALSE(f.hasProperty(QTextFormat::FontPointSize));
    // Black is written as a solid brush although the format given had no foreground.
    EXPECT_EQ(f.foreground(), QBrush(QColor(0, 0, 0, 255), Qt::SolidPattern));
    EXPECT_TRUE(f.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_EQ(f.background().style(), Qt::NoBrush);
    EXPECT_EQ(f.intProperty(QTextFormat::TextVerticalAlignment), 0);
    // The search is limited to direct children because an editable combo box has a line edit of
    // its own inside. The one directly in the pane is the preview.
    EXPECT_EQ(pane.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)->minimumHeight(), 60);
}

TEST(TextStylePane, WeightsEffectsAndPassThrough)
{
    // The button knows two weights. 63 still counts as not bold and is written as 50, while 87
    // counts as bold and is written as 75, so the stored weight is not kept.
    struct {
        int stored;
        bool bold;
        int written;
    } const cases[] = {{63, false, 50}, {87, true, 75}, {75, true, 75}, {0, false, 50}};
    for (auto const& c : cases) {
        QTextCharFormat f;
        f.setProperty(QTextFormat::FontWeight, c.stored);
        f.setFontFamily("DejaVu Sans");
        // Sizes come back as whole points: 10.5 becomes 11.
        f.setFontPointSize(10.5);
        // A link target stands for the properties that must pass through unchanged.
        f.setAnchorHref("keep");
        TextStylePane pane(f, Qt::yellow, nullptr);
        EXPECT_EQ(effect(pane, "Bold")->isChecked(), c.bold) << c.stored;
        QTextCharFormat const g = pane.format();
        EXPECT_EQ(g.intProperty(QTextFormat::FontWeight), c.written) << c.stored;
        EXPECT_EQ(g.fontPointSize(), 11) << c.stored;
        EXPECT_EQ(g.fontFamily(), "DejaVu Sans");
        EXPECT_EQ(g.anchorHref(), "keep");
    }

    QTextCharFormat f;
    f.setFontItalic(true);
    f.setFontOverline(true);
    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    TextStylePane pane(f, QColor(), nullptr);
    QToolButton* sub = effect(pane, "Subscript");
    QToolButton* super = effect(pane, "Superscript");
    ASSERT_TRUE(sub && super);
    EXPECT_TRUE(super->isChecked());
    // Superscript is on at this point. Choosing subscript has to release it, as the format holds a
    // single vertical alignment.
    QTest::mouseClick(sub, Qt::LeftButton);
    EXPECT_TRUE(sub->isChecked());
    EXPECT_FALSE(super->isChecked());
    EXPECT_EQ(pane.format().verticalAlignment(), QTextCharFormat::AlignSubScript);
    QTest::mouseClick(super, Qt::LeftButton);
    EXPECT_FALSE(sub->isChecked());
    EXPECT_EQ(pane.format().verticalAlignment(), QTextCharFormat::AlignSuperScript);
    // Clicking the checked button releases it and leaves both off, which gives the normal
    // alignment. A plain exclusive button group would not allow this.
    QTest::mouseClick(super, Qt::LeftButton);
    EXPECT_EQ(pane.format().verticalAlignment(), QTextCharFormat::AlignNormal);
    QTest::mouseClick(effect(pane, "Underline"), Qt::LeftButton);
    QTextCharFormat const g = pane.format();
    EXPECT_TRUE(g.fontItalic());
    EXPECT_TRUE(g.fontOverline());
    EXPECT_TRUE(g.fontUnderline());
    EXPECT_FALSE(g.fontStrikeOut());
}

TEST(TextStylePane, BackgroundPairAndPreview)
{
    QTextCharFormat f;
    f.setFontFamily("DejaVu Serif");
    f.setBackground(QColor(Qt::cyan));
    f.setForeground(QColor(Qt::red));
    // Yellow differs from the format's cyan, so the checks can tell the default colour from the
    // stored one.
    TextStylePane pane(f, QColor(Qt::yellow), nullptr);
    QCheckBox* has = pane.findChild<QCheckBox*>();
    ColorButton* background = colorButtons(pane)[1];
    QLineEdit* preview = pane.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(has && preview);
    EXPECT_TRUE(has->isChecked());
    EXPECT_EQ(preview->text(), "DejaVu Serif");
    // The preview shows the format through its palette: Base carries the background and Text the
    // foreground.
    EXPECT_EQ(preview->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::cyan));
    EXPECT_EQ(preview->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));

    // Off: the default colour comes back and the preview loses the background.
    QTest::mouseClick(has, Qt::LeftButton);
    EXPECT_EQ(background->color(), QColor(Qt::yellow));
    EXPECT_EQ(preview->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::yellow));
    EXPECT_EQ(pane.format().background().style(), Qt::NoBrush);

    // An invalid colour changes nothing; a valid one switches it on.
    emit background->colorChanged(QColor());
    EXPECT_FALSE(has->isChecked());
    // The button gets the colour before the signal is emitted, so both agree when the pane reacts.
    background->setColor(Qt::green);
    emit background->colorChanged(QColor(Qt::green));
    EXPECT_TRUE(has->isChecked());
    EXPECT_EQ(pane.format().background(), QBrush(QColor(Qt::green)));
    EXPECT_EQ(preview->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::green));
}

TEST(TextStylePane, EffectIconsAreShipped)
{
    for (char const* name : {"textBold", "textItalic", "textUnderline", "textStrikeOut", "textOverline", "textSub",
                             "textSuper"}) {
        // The icons are read from the source tree. A missing or unreadable file gives a null image
        // of size 0 x 0, so the size check also covers existence.
        QImage const image(QStringLiteral(KALIX_SOURCE_DIR "/share/ui/32/%1.png").arg(name));
        EXPECT_EQ(image.size(), QSize(32, 32)) << name;
    }
}
