// The in-cell editors of the property grid on their own: the angle dialog,
// the token and NaN validators, the multi-line editor and the colour button.
#include "lumo_test.h"
#include "LUMO/property/plotpropertyeditors.h"
#include "uicore/colorbutton.h"
#include "uicore/dialoghelpers.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>

using namespace LumoTest;

namespace {

using Dlg = AngleExprPropertyDlg;

// The pointer from findChild is used unchecked, so the dialog must own a PlainTextEdit. If it
// owned several, the first one found would be read.
QString editText(QDialog& dlg)
{
    return dlg.findChild<PlainTextEdit*>()->toPlainText();
}

void setEditText(QDialog& dlg, const QString& text)
{
    dlg.findChild<PlainTextEdit*>()->setPlainText(text);
}

// Presses OK; the texts of the message boxes it raised, each closed.
QStringList pressOk(Dlg& dlg)
{
    QStringList boxes;
    // The watcher must exist before checkValue() runs, because a modal box holds that call until
    // something closes it. Each box is accepted from inside the callback, and its title and text
    // are joined as "title: text" for one comparison.
    ModalWatcher watcher([&](QWidget* w) {
        if (QMessageBox* box = qobject_cast<QMessageBox*>(w)) {
            boxes << box->windowTitle() + ": " + box->text();
            box->accept();
        }
    });
    dlg.checkValue();
    return boxes;
}

}  // namespace

// Each row types one text under one number type and presses OK. Accepted numbers come back in
// radians with 12 significant digits: 90 degrees and 0.5 under RadianPi both give 1.57079632679.
TEST(AngleDialog, NumbersAreCheckedAndGivenBackInRadians)
{
    struct Case {
        bool numericOnly;
        int maximum;
        Dlg::NumType type;
        QString text;
        QString angle;  // empty: refused
        QString box;
    };
    const QString range = "Invalid Angle: Please enter an angle between 0 and 180 degrees.";
    // A maximum of 0 switches the range check off, so -1 and 200 degrees pass there but are
    // refused with 180. The limit is in degrees whatever the type: 3.2 radians is about 183.3
    // degrees and is refused, while 0.5 times pi is exactly 90 and passes. Under Expression, text
    // is neither checked nor converted, so "400" passes with a maximum of 90.
    const Case cases[] = {
        {false, 180, Dlg::Degree, "90", "1.57079632679", ""},
        {false, 90, Dlg::RadianPi, "0.5", "1.57079632679", ""},
        {false, 180, Dlg::Degree, "200", "", range},
        {false, 180, Dlg::Degree, "-1", "", range},
        {false, 0, Dlg::Degree, "-1", "-0.0174532925199", ""},
        {false, 0, Dlg::Degree, "200", "3.49065850399", ""},
        {true, 180, Dlg::Radian, "3.2", "", range},
        {true, 180, Dlg::Degree, "180", "3.14159265359", ""},
        {false, 90, Dlg::Expression, "400", "400", ""},
        {false, 0, Dlg::Expression, "", "", ""},
        {false, 90, Dlg::Degree, "x/2", "", "Invalid Angle: Please enter a numerical angle value."},
    };
    for (const Case& c : cases) {
        // A new dialog for each row keeps the result and the angle of one row out of the next.
        Dlg dlg(c.numericOnly, c.maximum, "Angle", nullptr);
        if (c.type != dlg.numType())
            dlg.typeButton(c.type)->click();
        // The text goes in after the type is chosen, because switching the type converts a number
        // already in the field.
        setEditText(dlg, c.text);
        const QStringList boxes = pressOk(dlg);
        SCOPED_TRACE(c.text.toStdString() + " max " + std::to_string(c.maximum));
        EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList() : QStringList(c.box));
        // A QDialog's result is Rejected until it is accepted, so a refused row shows that OK left
        // the dialog unaccepted.
        EXPECT_EQ(dlg.result(), c.box.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dlg.angle(), c.angle);
    }
}

TEST(AngleDialog, SwitchingTypesConvertsNumbersOnly)
{
    Dlg dlg(false, 180, "Angle", nullptr);
    EXPECT_EQ(dlg.numType(), Dlg::Expression);
    EXPECT_TRUE(dlg.typeButton(Dlg::Expression)->isChecked());
    dlg.typeButton(Dlg::Radian)->click();
    setEditText(dlg, "1.5");
    dlg.typeButton(Dlg::Degree)->click();
    EXPECT_EQ(editText(dlg), "85.9436692696");
    // Clicking the type already chosen must not convert a second time.
    dlg.typeButton(Dlg::Degree)->click();
    EXPECT_EQ(editText(dlg), "85.9436692696");
    dlg.typeButton(Dlg::RadianPi)->click();
    EXPECT_EQ(editText(dlg), "0.477464829276");
    dlg.typeButton(Dlg::Radian)->click();
    EXPECT_EQ(editText(dlg), "1.5");

    // An expression stays as typed, and OK then asks for a number.
    dlg.typeButton(Dlg::Expression)->click();
    setEditText(dlg, "Pi/4");
    dlg.typeButton(Dlg::Degree)->click();
    EXPECT_EQ(dlg.numType(), Dlg::Degree);
    EXPECT_EQ(editText(dlg), "Pi/4");
    // The refusal keeps the typed text for correction and leaves angle() empty, so a caller never
    // sees the rejected input.
    EXPECT_EQ(pressOk(dlg), QStringList("Invalid Angle: Please enter a numerical angle value."));
    EXPECT_EQ(editText(dlg), "Pi/4");
    EXPECT_EQ(dlg.angle(), "");
}

TEST(AngleDialog, NumericOnlyOffersNoExpressionAndShowsTheTitleAsText)
{
    // The title holds markup on purpose. Qt shows what's-this text as rich text when it looks like
    // it, so the title has to arrive there escaped, while the window title takes it unchanged.
    const QString title = "Tip<b>Angle</b>";
    Dlg numeric(true, 180, title, nullptr);
    EXPECT_EQ(numeric.windowTitle(), title);
    // isHidden() is asked because the dialog is not shown here: isVisible() would be false for
    // every button and prove nothing.
    EXPECT_TRUE(numeric.typeButton(Dlg::Expression)->isHidden());
    EXPECT_FALSE(numeric.typeButton(Dlg::Expression)->isEnabled());
    EXPECT_TRUE(numeric.typeButton(Dlg::Radian)->isChecked());
    EXPECT_EQ(numeric.numType(), Dlg::Radian);
    EXPECT_EQ(numeric.typeButton(Dlg::RadianPi)->text(), "Radian * Pi");
    EXPECT_EQ(numeric.whatsThis(),
              Qt::convertFromPlainText("Enter a numerical value between 0 and 180 for the attribute " + title + ".",
                                       Qt::WhiteSpaceNormal));
    EXPECT_FALSE(numeric.whatsThis().contains("<b>"));
    Dlg any(false, 0, "A", nullptr);
    EXPECT_FALSE(any.typeButton(Dlg::Expression)->isHidden());
    EXPECT_EQ(any.typeButton(Dlg::Expression)->toolTip(), "Enter angle as Kalix expression.");
    EXPECT_TRUE(any.whatsThis().contains("Enter an expresssion or a numerical value for the attribute A."));
    // setAngle() fills both the value angle() returns and the edit field, without OK being
    // pressed.
    any.setAngle("Pi");
    EXPECT_EQ(any.angle(), "Pi");
    EXPECT_EQ(editText(any), "Pi");
}

TEST(Validators, TokenNamesAndNumbersOrNothing)
{
    PlotTokenValidator token(nullptr);
    // The first row expects Intermediate for a well-formed name that is no known token, so "abc"
    // must not be registered before validate() sees it.
    ASSERT_TRUE(Mut::Token::find("abc").isNull());
    struct Case {
        QString text, fixed;
        QValidator::State state;
    };
    const Case tokens[] = {
        {" abc ", "abc", QValidator::Intermediate},
        {"a b", "a b", QValidator::Invalid},
        {"a-b", "a-b", QValidator::Invalid},
        {"Left", "Left", QValidator::Acceptable},
        {"  Left\t", "Left", QValidator::Acceptable},
        {"", "", QValidator::Intermediate},
    };
    // validate() trims the caller's string in place but leaves the cursor position alone. Blanks
    // or a hyphen inside a name make it Invalid, while an empty text stays Intermediate because
    // more may be typed.
    for (const Case& c : tokens) {
        QString text = c.text;
        int pos = 2;
        EXPECT_EQ(token.validate(text, pos), c.state) << c.text.toStdString();
        EXPECT_EQ(text, c.fixed);
        EXPECT_EQ(pos, 2);
    }
    // fixup() also shrinks inner runs of blanks to one. The result "a b" is still no valid token,
    // as the table above shows.
    QString fix = "  a   b ";
    token.fixup(fix);
    EXPECT_EQ(fix, "a b");

    DoubleOrNaNValidator number(nullptr);
    // Blanks alone count as no value and are accepted. The text becomes empty, so the cursor has
    // to move from 3 to 0 to stay inside it.
    QString blank = "   ";
    int pos = 3;
    EXPECT_EQ(number.validate(blank, pos), QValidator::Acceptable);
    EXPECT_EQ(blank, "");
    EXPECT_EQ(pos, 0);
    const Case numbers[] = {
        {" 2.5 ", "2.5", QValidator::Acceptable},
        {"-1e3", "-1e3", QValidator::Acceptable},
        {"1,5", "1,5", QValidator::Invalid},
        {"x", "x", QValidator::Invalid},
    };
    for (const Case& c : numbers) {
        QString text = c.text;
        int p = 0;
        const QValidator::State s = number.validate(text, p);
        EXPECT_EQ(text, c.fixed);
        // For refused texts only "not Acceptable" is required, so Invalid and Intermediate both
        // pass.
        if (c.state == QValidator::Acceptable)
            EXPECT_EQ(s, QValidator::Acceptable) << c.text.toStdString();
        else
            EXPECT_NE(s, QValidator::Acceptable) << c.text.toStdString();
    }
}

TEST(MultiLineEdit, KeepsLineBreaksAndIgnoresASecondClick)
{
    PlotMultiLineEdit edit("Title<i>x</i>", nullptr);
    edit.setText("one");
    EXPECT_FALSE(edit.isEditing());
    EXPECT_EQ(edit.button()->text(), "...");
    EXPECT_EQ(edit.button()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(edit.focusProxy(), edit.lineEdit());
    int runs = 0;
    QString label, seen;
    bool editing = false;
    {
        // The callback runs while click() below is still waiting for the dialog. A second dialog
        // would be reported here too and raise runs to 2.
        ModalWatcher watcher([&](QWidget* w) {
            PlotMultiLineEditDlg* dlg = qobject_cast<PlotMultiLineEditDlg*>(w);
            if (!dlg)
                return;
            ++runs;
            editing = edit.isEditing();
            EXPECT_EQ(dlg->windowTitle(), "Edit Property");
            QLabel* l = dlg->findChild<QLabel*>();
            label = l->text();
            // Plain text format makes the label show the markup in the title as typed characters.
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            seen = dlg->text();
            edit.button()->click();  // ignored while the dialog runs
            dlg->setText("two\nthree");
            dlg->accept();
        });
        edit.button()->click();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(editing);
    EXPECT_FALSE(edit.isEditing());
    EXPECT_EQ(label, "&Enter Title<i>x</i>:");
    EXPECT_EQ(seen, "one");
    EXPECT_EQ(edit.text(), "two\nthree");

    // A rejected run keeps the text.
    {
        // The text is changed before the rejection, so the old text surviving shows that reject()
        // discards the edit.
        ModalWatcher watcher([](QWidget* w) {
            if (PlotMultiLineEditDlg* dlg = qobject_cast<PlotMultiLineEditDlg*>(w)) {
                dlg->setText("gone");
                dlg->reject();
            }
        });
        edit.edit();
    }
    EXPECT_EQ(edit.text(), "two\nthree");
}

TEST(AngleEdit, NumericEditorTakesRadiansUpToPiAndTheDialogsResult)
{
    PlotAnglePropertyEdit edit(true, 180, "TipAngle", nullptr);
    struct Case {
        const char* text;
        bool acceptable;
    };
    // 3.14159265359 lies slightly above pi but must be accepted, since the dialog returns exactly
    // that for 180 degrees. Twelve decimals are allowed and a thirteenth is refused.
    const Case cases[] = {{"0", true},         {"0.5", true},  {"3.14159265359", true}, {"3.2", false},
                          {"-0.1", false},     {"1,5", false}, {"0.1234567890123", false},
                          {"0.123456789012", true}};
    for (const Case& c : cases) {
        edit.setText(c.text);
        EXPECT_EQ(edit.lineEdit()->hasAcceptableInput(), c.acceptable) << c.text;
    }
    // Without the numeric restriction the line also takes an expression such as t*Pi.
    PlotAnglePropertyEdit free(false, 90, "Angle", nullptr);
    free.setText("t*Pi");
    EXPECT_TRUE(free.lineEdit()->hasAcceptableInput());

    // The dialog opens on Radian with the line's text; 180 degrees is pi.
    edit.setText("0.5");
    QString seen;
    {
        ModalWatcher watcher([&](QWidget* w) {
            if (Dlg* dlg = qobject_cast<Dlg*>(w)) {
                seen = editText(*dlg);
                EXPECT_EQ(dlg->windowTitle(), "TipAngle");
                // The switch to Degree comes before the new text, otherwise 180 would be taken as
                // radians and converted.
                dlg->typeButton(Dlg::Degree)->click();
                setEditText(*dlg, "180");
                dlg->checkValue();
            }
        });
        edit.button()->click();
    }
    EXPECT_EQ(seen, "0.5");
    EXPECT_EQ(edit.text(), "3.14159265359");
    EXPECT_TRUE(edit.lineEdit()->hasAcceptableInput());
}

TEST(ColorButton, StartsWhiteAndTakesOnlyNewValidColours)
{
    PlotPropertyColorBttn button(nullptr, nullptr);
    EXPECT_EQ(button.color(), QColor(255, 255, 255, 255));
    button.setColor(QColor());
    EXPECT_EQ(button.color(), QColor(255, 255, 255, 255));
    // White is already the colour and QColor() is invalid, so neither call may mark the button as
    // modified. Red is both new and valid and does.
    button.changeColor(QColor(255, 255, 255));
    button.changeColor(QColor());
    EXPECT_FALSE(button.isModified());
    button.changeColor(Qt::red);
    EXPECT_TRUE(button.isModified());
    EXPECT_EQ(button.color(), QColor(Qt::red));
    // Without a property there is nothing to pick for.
    button.edit();
    EXPECT_FALSE(button.isEditing());
    EXPECT_FALSE(button.picker());
}
