// The default formats dialog.
#include "stylepanes/defaultstylesdlg.h"
#include "stylepanes/framestylepane.h"
#include "stylepanes/mathstylepane.h"
#include "stylepanes/textstylepane.h"

#include "sheetio/zel_token.h"

#include "pane_children.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Zel;

namespace {

// The search starts at the given pane and not at the dialog, so a button with the same tool tip in
// another pane cannot be picked.
QToolButton* effect(QWidget* pane, QString const& toolTip)
{
    return childWithToolTip<QToolButton>(*pane, toolTip);
}

// Setting the index from code does not emit activated, which Qt keeps for choices by the user, so
// it is emitted by hand. A title that is not found ends this helper only; the calling test runs
// on.
void choose(DefaultStylesDlg& d, QString const& title)
{
    QComboBox* chooser = d.findChild<QComboBox*>();
    int const index = chooser->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    chooser->setCurrentIndex(index);
    emit chooser->activated(index);
}

} // namespace

TEST(DefaultStylesDlg, RowsForTheNotebookInHand)
{
    NotebookSettings settings(QSize(96, 96));
    QTextFrameFormat calc = settings.defaultFrameFormat(tok_calc);
    calc.setBorder(3);
    settings.setDefaultFrameFormat(calc, tok_calc);
    DefaultStylesDlg d(settings, false, nullptr);
    QComboBox* chooser = d.findChild<QComboBox*>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->count(), 11);
    EXPECT_EQ(chooser->itemText(0), "Calculation Frame");
    FrameStylePane* frame = d.findChild<FrameStylePane*>();
    // The dialog is never shown, so isVisible is false and the stacked layout's current widget
    // decides.
    EXPECT_TRUE(frame->isVisible() || d.findChild<QStackedLayout*>()->currentWidget() == frame);
    // Lengths pass through text with two decimals. In millimetres at 96 dpi, 3 px becomes 0.79 and
    // reads back as about 2.99.
    EXPECT_NEAR(frame->format().border(), 3, 0.02);
    EXPECT_EQ(d.windowTitle(), "Default Formats");

    DefaultStylesDlg all(settings, true, nullptr);
    // The flag adds three rows, and the list then starts with the characters of normal text.
    EXPECT_EQ(all.findChild<QComboBox*>()->count(), 14);
    EXPECT_EQ(all.findChild<QComboBox*>()->itemText(0), "Normal Characters");
}

TEST(DefaultStylesDlg, OutputMathCharactersKeepTheFormulaProperties)
{
    NotebookSettings settings(QSize(96, 96));
    MathFormat math = settings.defaultMathFormat(tok_kxOut);
    // All four values differ from the defaults of the formula pane, so a property dropped on the
    // way would come back visibly changed.
    math.setProperty(MathFormat::DisplayStyle, false);
    math.setProperty(MathFormat::ScriptSizeMultiplier, 65);
    math.setProperty(MathFormat::ScriptMinSize, 7);
    math.setProperty(MathFormat::SlantedIdents, false);
    settings.setDefaultMathFormat(math, tok_kxOut);
    QByteArray const before = settings.toXml(false);

    DefaultStylesDlg d(settings, false, nullptr);
    choose(d, "Calculation Output Math Characters");
    TextStylePane* text = d.findChild<TextStylePane*>();
    QTest::mouseClick(effect(text, "Italic"), Qt::LeftButton);
    // The state is read from the button after the click, so the test does not depend on whether
    // the default is italic.
    bool const italic = effect(text, "Italic")->isChecked();
    // Changing rows stores the edited characters and loads the same format into the formula pane.
    choose(d, "Calculation Output Math");
    MathFormat const shown = d.findChild<MathStylePane*>()->format();
    EXPECT_EQ(shown.fontItalic(), italic);
    EXPECT_FALSE(shown.boolProperty(MathFormat::DisplayStyle));
    EXPECT_FALSE(shown.boolProperty(MathFormat::SlantedIdents));
    EXPECT_EQ(shown.intProperty(MathFormat::ScriptSizeMultiplier), 65);
    EXPECT_EQ(shown.intProperty(MathFormat::ScriptMinSize), 7);
    EXPECT_EQ(d.settings().defaultMathFormat(tok_kxOut).fontItalic(), italic);

    // Cancel: the caller's settings are untouched.
    QTest::mouseClick(childWithText<QPushButton>(d, "Cancel"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(settings.toXml(false), before);
}

TEST(DefaultStylesDlg, OkStoresThePaneOnScreen)
{
    NotebookSettings settings(QSize(96, 96));
    DefaultStylesDlg d(settings, true, nullptr);
    // With all rows present the first one is Normal Characters, so this pane already shows the
    // format of tok_body.
    TextStylePane* text = d.findChild<TextStylePane*>();
    bool const bold = settings.defaultCharFormat(tok_body).fontWeight() >= QFont::Bold;
    QTest::mouseClick(effect(text, "Bold"), Qt::LeftButton);
    // No row change comes before the click, so OK itself has to store the edits.
    QTest::mouseClick(childWithText<QPushButton>(d, "OK"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.settings().defaultCharFormat(tok_body).fontWeight() >= QFont::Bold, !bold);
}

TEST(DefaultStylesDlg, Screenshot)
{
    NotebookSettings settings(QSize(96, 96));
    DefaultStylesDlg d(settings, true, nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    choose(d, "Normal Paragraph");
    // The wait runs the event loop, giving the newly chosen pane time to lay out and paint.
    QTest::qWait(50);
    QImage const shot = d.grab().toImage();
    EXPECT_GT(shot.width(), 200);
    // Without the variable the picture is only checked for its width and nothing is written.
    if (char const* out = std::getenv("KALIX_SCREENSHOT"))
        shot.save(QString::fromLocal8Bit(out));
}
