// The table format pane.
#include "stylepanes/tablestylepane.h"

#include "widget_services.h"
#include "uicore/dialoghelpers.h"

#include "pane_children.h"

#include <QCheckBox>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Checks how a TableStylePane maps a table format to its position buttons and length fields, and
// what it writes back. The position is one choice on screen but two properties in the format, the
// float and the block alignment, so the cases cover both directions of that mapping. The helper
// builds the pane in millimetres at 96 dpi and shows the format again once the resolution is set.
// Buttons are told apart by their what's-this texts, which therefore must match the pane's word
// for word.
std::unique_ptr<TableStylePane> tablePane(QTextTableFormat const& f)
{
    kxtest::widgetServices().unit = Unit(Unit::mm);
    std::unique_ptr<TableStylePane> p(new TableStylePane(f, nullptr));
    kxtest::widgetServices().unit = Unit(Unit::mm);
    p->resolution = QSize(96, 96);
    p->setFormat(f);
    return p;
}

// The checked position button's what's-this, or "none".
QString checkedPosition(TableStylePane& p)
{
    // Stops at the first checked button, so a second one checked at the same time would not be
    // noticed here.
    for (QToolButton* b : p.findChildren<QToolButton*>())
        if (b->isChecked())
            return b->whatsThis();
    return QStringLiteral("none");
}

// Compares the whole text, since "left-aligned" occurs in the help of two buttons.
QToolButton* position(TableStylePane& p, QString const& whatsThis)
{
    return childWhere<QToolButton>(p, [&](QToolButton* b) { return b->whatsThis() == whatsThis; });
}

QString const kCentre = "Place table centered in text flow.";
QString const kLeft = "Place table left-aligned in text flow.";
QString const kFlowLeft = "Place table left-aligned, text will flow along its side.";

} // namespace

TEST(TableStylePane, PositionFromFloatAndAlignment)
{
    // A float wins over the alignment: FloatLeft with AlignRight shows the flowing left button and
    // comes back as float 1 with a centred alignment. Left and centre bits together count as left.
    // Justify has no button, so nothing is checked, the alignment passes through and no float is
    // added.
    struct {
        // Here too -1 means that the property is absent, which differs from 0, a table in the text
        // flow.
        int floating;
        int alignment; // -1: absent
        QString shown;
        int floatingBack, alignmentBack;
    } const cases[] = {
        {-1, -1, "none", -1, -1},
        {QTextFrameFormat::FloatLeft, Qt::AlignRight, kFlowLeft, 1, Qt::AlignHCenter},
        {QTextFrameFormat::FloatRight, -1, "Place table right-aligned, text will flow along its side.", 2,
         Qt::AlignHCenter},
        {-1, Qt::AlignLeft | Qt::AlignHCenter, kLeft, 0, Qt::AlignLeft},
        {-1, Qt::AlignHCenter, kCentre, 0, Qt::AlignHCenter},
        {-1, Qt::AlignRight, "Place table right-aligned in text flow.", 0, Qt::AlignRight},
        {-1, Qt::AlignJustify, "none", -1, Qt::AlignJustify},
    };
    for (auto const& c : cases) {
        QTextTableFormat f;
        if (c.floating >= 0)
            f.setProperty(QTextFormat::CssFloat, c.floating);
        if (c.alignment >= 0)
            f.setProperty(QTextFormat::BlockAlignment, c.alignment);
        auto p = tablePane(f);
        EXPECT_EQ(checkedPosition(*p), c.shown) << c.floating << " " << c.alignment;
        QTextTableFormat const g = p->format();
        // intProperty gives 0 for a missing property, the same as the in-flow value, so
        // hasProperty has to be asked first.
        EXPECT_EQ(g.hasProperty(QTextFormat::CssFloat) ? g.intProperty(QTextFormat::CssFloat) : -1, c.floatingBack);
        EXPECT_EQ(g.hasProperty(QTextFormat::BlockAlignment) ? g.intProperty(QTextFormat::BlockAlignment) : -1,
                  c.alignmentBack);
    }

    QTextTableFormat floating;
    floating.setPosition(QTextFrameFormat::FloatLeft);
    auto p = tablePane(floating);
    QTest::mouseClick(position(*p, kCentre), Qt::LeftButton);
    EXPECT_EQ(checkedPosition(*p), kCentre);
    // The float is overwritten with an explicit 0 and not removed.
    EXPECT_EQ(p->format().intProperty(QTextFormat::CssFloat), 0);
    EXPECT_EQ(p->format().alignment(), Qt::AlignHCenter);
}

TEST(TableStylePane, LengthsAndBackgroundPassThroughTheRest)
{
    QTextTableFormat f;
    f.setColumns(3);
    f.setHeaderRowCount(1);
    // This field is left untouched, yet its value still goes through the display: 10 px shows as
    // 2.65 mm and comes back as 10.016 px.
    f.setCellPadding(10);
    f.setCellSpacing(2);
    f.setBorder(1);
    auto p = tablePane(f);
    QList<LineEdit*> fields = p->findChildren<LineEdit*>();
    ASSERT_EQ(fields.size(), 4);
    LineEdit* border = nullptr;
    LineEdit* spacing = nullptr;
    for (LineEdit* e : fields) {
        if (e->whatsThis().contains("borders"))
            border = e;
        if (e->whatsThis().contains("spacing"))
            spacing = e;
    }
    ASSERT_TRUE(border && spacing);
    // A zero and an empty field differ: 0 is a number and is written as the border, while the
    // cleared spacing leaves the stored 2 px.
    border->setText("0");
    spacing->clear();
    QTextTableFormat const g = p->format();
    EXPECT_NEAR(g.cellPadding(), 10.016, 0.001);
    EXPECT_EQ(g.cellSpacing(), 2);
    EXPECT_TRUE(g.hasProperty(QTextFormat::FrameBorder));
    EXPECT_EQ(g.border(), 0);
    // The column and header row counts must survive, because format() builds on the format it was
    // given.
    EXPECT_EQ(g.columns(), 3);
    EXPECT_EQ(g.headerRowCount(), 1);
    EXPECT_EQ(g.background().style(), Qt::NoBrush);
    // The validator refuses the minus sign, so the text stays as it was.
    QTest::keyClicks(border, "-");
    EXPECT_EQ(border->text(), "0");
}
