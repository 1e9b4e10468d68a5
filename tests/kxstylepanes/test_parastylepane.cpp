// The paragraph format pane.
#include "stylepanes/parastylepane.h"

#include "widget_services.h"
#include "uicore/colorbutton.h"
#include "uicore/dialoghelpers.h"

#include "pane_children.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Feeds block formats to a ParaStylePane and compares the widgets' contents and the format that
// comes back. The fixture builds each pane in a chosen unit at 96 dpi and finds its widgets by
// position or label. Lengths travel from pixels to text in the unit and back, so a displayed value
// returns rounded, while a field that cannot be read returns the stored value unrounded. Combo
// rows and check boxes decide whether a property is written, removed or set to an empty brush.
class ParaPane : public ::testing::Test {
protected:
    // The services object is shared by the tests of this program, and one test switches it to
    // inches. Without the reset, panes built later could start in the wrong unit.
    void TearDown() override { kxtest::widgetServices().unit = Unit(Unit::mm); }

    // A pane in the unit at 96 dpi showing f.
    static std::unique_ptr<ParaStylePane> pane(QTextBlockFormat const& f, int unit = Unit::mm)
    {
        // Set before the pane is built, because the unit is picked up during construction.
        kxtest::widgetServices().unit = Unit(unit);
        std::unique_ptr<ParaStylePane> p(new ParaStylePane(f, nullptr));
        p->resolution = QSize(96, 96);
        p->setFormat(f);
        return p;
    }
    // left, first, right, top, bottom.
    // A 10 px left margin with a first line hanging 20 px out of it.
    static QTextBlockFormat indented()
    {
        QTextBlockFormat f;
        f.setLeftMargin(10);
        f.setTextIndent(-20);
        return f;
    }
    // The tests index this list, so they depend on the order of the pane's children: 0 left, 1
    // first line, 2 right, 3 top, 4 bottom. A new field placed between them shifts the indexes.
    static QList<LineEdit*> fields(ParaStylePane& p) { return p.findChildren<LineEdit*>(); }
    // Row 0 of this list is the alignment combo and 1 the direction combo. QList::value gives null
    // for an index out of range, where at() would assert.
    static QComboBox* combo(ParaStylePane& p, int i) { return p.findChildren<QComboBox*>().value(i); }
    static QCheckBox* box(ParaStylePane& p, QString const& text) { return childWithText<QCheckBox>(p, text); }
};

} // namespace

TEST_F(ParaPane, LengthsShowInTheUnitAndComeBackAsDisplayed)
{
    auto p = pane(indented());
    QList<LineEdit*> e = fields(*p);
    ASSERT_EQ(e.size(), 5);
    QStringList shown;
    for (LineEdit* l : e)
        shown << l->text();
    // At 96 dpi, 10 px is 10 * 25.4 / 96 = 2.646 mm, shown as 2.65, and -20 px is -5.292 mm, shown
    // as -5.29.
    EXPECT_EQ(shown, QStringList({"2.65", "-5.29", "0.00", "0.00", "0.00"}));
    QTextBlockFormat const g = p->format();
    // The rounded text is what counts: 2.65 mm is 10.016 px and -5.29 mm is -19.994 px.
    EXPECT_NEAR(g.leftMargin(), 10.016, 0.001);
    EXPECT_NEAR(g.textIndent(), -19.99, 0.01);
    // The format given had none of these three margins. A field showing 0.00 still reads as a
    // number, so an explicit zero is written.
    for (int prop : {QTextFormat::BlockRightMargin, QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin}) {
        EXPECT_TRUE(g.hasProperty(prop)) << prop;
        EXPECT_EQ(g.doubleProperty(prop), 0) << prop;
    }

    // An empty field leaves the stored value; a margin cannot be negative.
    e[0]->clear();
    e[2]->clear();
    // Typed key by key, so that the validator sees each character: it refuses the minus sign and
    // lets the 3 through.
    QTest::keyClicks(e[2], "-3");
    EXPECT_EQ(e[2]->text(), "3");
    // Exactly 10 and not 10.016, as the stored value never passes through the display.
    EXPECT_EQ(p->format().leftMargin(), 10);

    QTextBlockFormat inch;
    // 96 px at 96 dpi is one inch. Inches show three decimals, and 1.000 converts back without
    // loss.
    inch.setLeftMargin(96);
    auto q = pane(inch, Unit::in);
    EXPECT_EQ(fields(*q)[0]->text(), "1.000");
    EXPECT_EQ(fields(*q)[1]->text(), "0.000");
    EXPECT_DOUBLE_EQ(q->format().leftMargin(), 96);
}

TEST_F(ParaPane, AlignmentAndDirectionRows)
{
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignHCenter);
    f.setLayoutDirection(Qt::RightToLeft);
    auto p = pane(f);
    QComboBox* alignment = combo(*p, 0);
    QComboBox* direction = combo(*p, 1);
    ASSERT_TRUE(alignment && direction);
    EXPECT_EQ(alignment->count(), 5);
    EXPECT_EQ(alignment->currentText(), "Center");
    EXPECT_EQ(direction->currentText(), "Right To Left");
    EXPECT_EQ(p->format().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(p->format().layoutDirection(), Qt::RightToLeft);

    // Row 0 means that nothing is set: the property is taken out of the format, although the
    // format shown had both.
    alignment->setCurrentIndex(0);
    direction->setCurrentIndex(0);
    EXPECT_FALSE(p->format().hasProperty(QTextFormat::BlockAlignment));
    EXPECT_FALSE(p->format().hasProperty(QTextFormat::LayoutDirection));
    alignment->setCurrentIndex(1);
    EXPECT_EQ(p->format().alignment(), Qt::AlignJustify);

    // Bits outside the rows keep the row shown before.
    QTextBlockFormat absolute;
    absolute.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    auto q = pane(absolute);
    EXPECT_EQ(combo(*q, 0)->currentIndex(), 0);
    // A new pane stands on row 0 anyway, so that check alone cannot tell a kept row from a reset
    // one. Showing Center first makes the difference visible.
    q->setFormat(f);
    q->setFormat(absolute);
    EXPECT_EQ(combo(*q, 0)->currentText(), "Center");
}

TEST_F(ParaPane, WordWrapAndBackground)
{
    QTextBlockFormat f;
    f.setNonBreakableLines(true);
    f.setBackground(QColor(Qt::yellow));
    auto p = pane(f);
    QCheckBox* wrap = box(*p, "&Word wrap");
    QCheckBox* has = box(*p, "Backgroun&d:");
    ColorButton* button = p->findChild<ColorButton*>();
    ASSERT_TRUE(wrap && has && button);
    // The box is the inverse of the property: non-breakable lines mean no word wrap.
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_TRUE(has->isChecked());
    EXPECT_EQ(button->color(), QColor(Qt::yellow));
    EXPECT_TRUE(p->format().nonBreakableLines());

    // Off and on again restores the stored colour, not the last one chosen.
    button->setColor(Qt::blue);
    QTest::mouseClick(has, Qt::LeftButton);
    // Switching off writes an explicit empty brush.
    EXPECT_EQ(p->format().background(), QBrush(Qt::NoBrush));
    EXPECT_EQ(button->color(), QColor(Qt::yellow));
    QTest::mouseClick(has, Qt::LeftButton);
    EXPECT_EQ(p->format().background(), QBrush(QColor(Qt::yellow)));

    // Choosing a colour switches the background on.
    QTest::mouseClick(has, Qt::LeftButton);
    // The signal is emitted directly in place of a user's choice in the button.
    emit button->colorChanged(QColor(Qt::green));
    EXPECT_TRUE(has->isChecked());

    auto q = pane(QTextBlockFormat());
    EXPECT_TRUE(box(*q, "&Word wrap")->isChecked());
    EXPECT_FALSE(box(*q, "Backgroun&d:")->isChecked());
    // White is just what the button shows when there is no background. The format still comes back
    // with no brush.
    EXPECT_EQ(q->findChild<ColorButton*>()->color(), QColor(Qt::white));
    EXPECT_FALSE(q->format().nonBreakableLines());
    EXPECT_EQ(q->format().background().style(), Qt::NoBrush);
}

// The validator lets a number beyond its limits stand as intermediate text
// (scientific notation, or more digits while typing): such a text leaves
// the stored length, as a text that does not read does.
TEST_F(ParaPane, LengthsBeyondTheFieldLimitsKeepTheStoredValue)
{
    auto p = pane(indented());
    QList<LineEdit*> e = fields(*p);
    ASSERT_EQ(e.size(), 5);
    // Both 1000, written as 1e3, and 999.5 lie within the limits, while 5000 and 1e300 lie beyond
    // them.
    struct {
        char const* typed;
        bool taken;
    } const cases[] = {{"1e300", false}, {"5000", false}, {"1e3", true}, {"999.5", true}};
    for (auto const& c : cases) {
        for (int i : {0, 1}) {
            e[i]->setText(QString());
            QTest::keyClicks(e[i], QString::fromLatin1(c.typed));
            // The refused text stays in the field unchanged. The limit takes effect when the
            // format is read, not while typing.
            EXPECT_EQ(e[i]->text(), QString::fromLatin1(c.typed));
        }
        QTextBlockFormat const g = p->format();
        // For 1e3 this is 1000 * 96 / 25.4 = 3779.53 px. The refused texts must give the stored 10
        // and -20 instead, unrounded.
        double const typedPx = Unit(Unit::mm).toPx(QString::fromLatin1(c.typed).toDouble(), 96);
        EXPECT_DOUBLE_EQ(g.leftMargin(), c.taken ? typedPx : 10.0) << c.typed;
        EXPECT_DOUBLE_EQ(g.textIndent(), c.taken ? typedPx : -20.0) << c.typed;
    }
}
