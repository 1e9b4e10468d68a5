// The six format dialogs.
#include "stylepanes/styledialogs.h"

#include "pane_children.h"

#include <QPushButton>
#include <QTest>
#include <QTextBlockFormat>

#include <gtest/gtest.h>

namespace {

// Opens the format dialogs without showing them and checks that each hands out the value its pane
// holds. The paragraph dialog is driven through its Apply and OK buttons, found by their text. The
// page dialog is applied by a direct call, and the rest are just asked for their format. Values
// emitted by the apply signals are collected in vectors by lambdas.
QPushButton* button(QDialog& d, QString const& text)
{
    return childWithText<QPushButton>(d, text);
}

} // namespace

TEST(StyleDialogs, ApplyEmitsEachTimeAndOkHandsTheSameValue)
{
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignRight);
    ParaStyleDlg dialog(f, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Paragraph Format");
    std::vector<QTextBlockFormat> spy;
    QObject::connect(&dialog, &ParaStyleDlg::applyFormat, [&](QTextBlockFormat const& g) { spy.push_back(g); });
    QTest::mouseClick(button(dialog, "Apply"), Qt::LeftButton);
    QTest::mouseClick(button(dialog, "Apply"), Qt::LeftButton);
    ASSERT_EQ(spy.size(), 2u);
    QTextBlockFormat const applied = spy[1];
    EXPECT_EQ(applied.alignment(), Qt::AlignRight);
    // Apply must not finish the dialog: the result stays 0 until OK sets Accepted.
    EXPECT_EQ(dialog.result(), 0);
    QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK changes nothing in the pane, so the format equals the one last applied.
    EXPECT_EQ(dialog.format(), applied);
}

TEST(StyleDialogs, EveryDialogAppliesItsPaneValue)
{
    PageStyle page;
    page.setBackground(Qt::cyan);
    PageStyleDlg pageDialog(page, nullptr);
    std::vector<QColor> applied;
    QObject::connect(&pageDialog, &PageStyleDlg::applyStyle,
                     [&](PageStyle const& s) { applied.push_back(s.background()); });
    pageDialog.apply();
    EXPECT_EQ(applied, std::vector<QColor>{QColor(Qt::cyan)});

    MathFormat math;
    math.setProperty(MathFormat::ScriptMinSize, 5);
    MathStyleDlg mathDialog(math, nullptr);
    EXPECT_EQ(mathDialog.format().intProperty(MathFormat::ScriptMinSize), 5);
    QTextCharFormat chars;
    chars.setFontItalic(true);
    // The temporary dialog lives until the end of the full expression, long enough for its format
    // to be read.
    EXPECT_TRUE(TextStyleDlg(chars, Qt::white, nullptr).format().fontItalic());
    QTextFrameFormat frame;
    frame.setBorder(3);
    // The border passes through its displayed text. In millimetres at 96 dpi, 3 px shows as 0.79
    // and reads back as 2.986, hence the tolerance.
    EXPECT_NEAR(FrameStyleDlg(frame, nullptr).format().border(), 3, 0.02);
    QTextTableFormat table;
    table.setColumns(4);
    TableStyleDlg tableDialog(table, nullptr);
    EXPECT_EQ(tableDialog.windowTitle(), "Table Format");
    EXPECT_EQ(tableDialog.format().columns(), 4);
}
