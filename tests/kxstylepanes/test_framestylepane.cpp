// The frame format pane.
#include "stylepanes/framestylepane.h"

#include "widget_services.h"
#include "uicore/dialoghelpers.h"

#include "pane_children.h"

#include <QCheckBox>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A pane in px at 96 dpi (so lengths read back unrounded) showing f.
std::unique_ptr<FrameStylePane> framePane(QTextFrameFormat const& f, int unit = Unit::px)
{
    // The unit matters only while the pane is constructed. It is set back to mm straight
    // afterwards, so that later tests do not inherit px.
    kxtest::widgetServices().unit = Unit(unit);
    std::unique_ptr<FrameStylePane> p(new FrameStylePane(f, nullptr));
    kxtest::widgetServices().unit = Unit(Unit::mm);
    p->resolution = QSize(96, 96);
    // The constructor filled the fields before the resolution was known to be 96 dpi, so the
    // format is set again to have them converted with it.
    p->setFormat(f);
    return p;
}

// The text must include the ampersand of the shortcut, as in "&Width:".
QCheckBox* box(FrameStylePane& p, QString const& text)
{
    return childWithText<QCheckBox>(p, text);
}

LineEdit* byWhatsThis(FrameStylePane& p, QString const& start)
{
    return childWhere<LineEdit>(p, [&](LineEdit* e) { return e->whatsThis().startsWith(start); });
}

QToolButton* position(FrameStylePane& p, QString const& start)
{
    return childWhere<QToolButton>(p, [&](QToolButton* b) { return b->whatsThis().startsWith(start); });
}

} // namespace

TEST(FrameStylePane, WidthFixedPercentageOrNone)
{
    auto p = framePane(QTextFrameFormat());
    QCheckBox* fixed = box(*p, "&Width:");
    LineEdit* width = byWhatsThis(*p, "Enter width of frame");
    ASSERT_TRUE(fixed && width);
    EXPECT_FALSE(fixed->isChecked());
    // Without a stored width the field offers 200 but stays disabled, and no width is written
    // until the box is ticked.
    EXPECT_EQ(width->text(), "200.00");
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(p->format().hasProperty(QTextFormat::FrameWidth));
    QTest::mouseClick(fixed, Qt::LeftButton);
    EXPECT_TRUE(width->isEnabled());
    EXPECT_EQ(p->format().width(), QTextLength(QTextLength::FixedLength, 200));
    // Text that does not read keeps the stored width (none here).
    width->clear();
    EXPECT_FALSE(p->format().hasProperty(QTextFormat::FrameWidth));

    QTextFrameFormat half;
    half.setWidth(QTextLength(QTextLength::PercentageLength, 50));
    auto q = framePane(half);
    // A percentage does not count as a fixed width. The box stays clear, and the pane's format
    // comes back with no width at all.
    EXPECT_FALSE(box(*q, "&Width:")->isChecked());
    EXPECT_EQ(byWhatsThis(*q, "Enter width of frame")->text(), "100.00");
    EXPECT_FALSE(q->format().hasProperty(QTextFormat::FrameWidth));

    QTextFrameFormat mm;
    mm.setWidth(QTextLength(QTextLength::FixedLength, 96));
    mm.setMargin(10);
    auto r = framePane(mm, Unit::mm);
    // At 96 dpi, 96 px are one inch or 25.4 mm. The margin of 10 px is 2.6458 mm, shown as 2.65,
    // which converts back to 10.016 px. The width survives exactly because 25.40 loses nothing in
    // rounding.
    EXPECT_EQ(byWhatsThis(*r, "Enter width of frame")->text(), "25.40");
    EXPECT_EQ(byWhatsThis(*r, "Enter width of margin")->text(), "2.65");
    EXPECT_NEAR(r->format().margin(), 10.016, 0.001);
    EXPECT_DOUBLE_EQ(r->format().width().rawValue(), 96);
}

TEST(FrameStylePane, PositionButtons)
{
    // The last case stores 3, which none of the buttons stands for: no button is checked, and the
    // number must still come back unchanged.
    struct {
        int stored;
        char const* checked;
    } const cases[] = {{QTextFrameFormat::FloatLeft, "Place frame left"},
                       {QTextFrameFormat::FloatRight, "Place frame right"},
                       {QTextFrameFormat::InFlow, "Place frame in"},
                       {3, nullptr}};
    for (auto const& c : cases) {
        QTextFrameFormat f;
        f.setProperty(QTextFormat::CssFloat, c.stored);
        auto p = framePane(f);
        // Counting the checked buttons also catches a second one left down beside the expected
        // one.
        int on = 0;
        for (QToolButton* b : p->findChildren<QToolButton*>())
            on += b->isChecked();
        EXPECT_EQ(on, c.checked ? 1 : 0) << c.stored;
        if (c.checked) {
            EXPECT_TRUE(position(*p, c.checked)->isChecked()) << c.stored;
        }
        EXPECT_EQ(p->format().intProperty(QTextFormat::CssFloat), c.stored);
    }
    QTextFrameFormat f;
    f.setProperty(QTextFormat::CssFloat, 3);
    auto p = framePane(f);
    // Starting with no button down, the first click sets a position and the second has to release
    // the first button.
    QTest::mouseClick(position(*p, "Place frame right"), Qt::LeftButton);
    EXPECT_EQ(p->format().position(), QTextFrameFormat::FloatRight);
    QTest::mouseClick(position(*p, "Place frame left"), Qt::LeftButton);
    EXPECT_FALSE(position(*p, "Place frame right")->isChecked());
    EXPECT_EQ(p->format().position(), QTextFrameFormat::FloatLeft);
}

TEST(FrameStylePane, MarginsBorderPaddingAndBackground)
{
    QTextFrameFormat f;
    f.setBorder(2);
    f.setPadding(4);
    f.setBackground(QColor(Qt::yellow));
    auto p = framePane(f);
    LineEdit* border = byWhatsThis(*p, "Enter width of border");
    LineEdit* padding = byWhatsThis(*p, "Enter width of padding");
    ASSERT_TRUE(border && padding);
    // A zero is a readable number and is stored as an explicit border of 0. The emptied padding
    // field reads as nothing, so the stored 4 stays.
    border->setText("0");
    padding->clear();
    QTextFrameFormat g = p->format();
    EXPECT_TRUE(g.hasProperty(QTextFormat::FrameBorder));
    EXPECT_EQ(g.border(), 0);
    EXPECT_EQ(g.padding(), 4);
    EXPECT_EQ(g.background(), QBrush(QColor(Qt::yellow)));

    QCheckBox* has = box(*p, "Backgroun&d:");
    ASSERT_TRUE(has);
    // The box starts ticked because the format has a brush, so one click removes the background.
    QTest::mouseClick(has, Qt::LeftButton);
    EXPECT_EQ(p->format().background().style(), Qt::NoBrush);
}

TEST(FrameStylePane, PositionIconsAreShipped)
{
    for (char const* name : {"flowLeft", "flowRight", "frameLeft", "frameCenter", "frameRight"}) {
        // The source directory is joined to the path at compile time. A file that is not there
        // loads as a null image of size 0 by 0, and the comparison then fails with the icon's
        // name.
        QImage const image(QStringLiteral(KALIX_SOURCE_DIR "/share/ui/32/%1.png").arg(name));
        EXPECT_EQ(image.size(), QSize(32, 32)) << name;
    }
}
