// Notebook properties, table, text-width and input dialogs.
#include "dialogs_test.h"

#include "uicore/dialoghelpers.h"
#include "inputdialogs.h"
#include "uicore/kxfileedit.h"
#include "notebookpropertiesdlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

template <class T>
QList<T*> children(QWidget* parent)
{
    return parent->findChildren<T*>();
}

// The reverse of fieldOf(): from a widget to the label that names it, or null if no label has it
// as buddy.
QLabel* labelWithBuddy(QWidget* dialog, QWidget* buddy)
{
    for (QLabel* label : children<QLabel>(dialog))
        if (label->buddy() == buddy)
            return label;
    return nullptr;
}

// Goes through key events because validators apply to typed keys, while setText() would bypass
// them. An empty text just leaves the field cleared.
void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The field a label names, found by the label's text.
LineEdit* fieldOf(QWidget* dialog, const QString& labelText)
{
    for (QLabel* label : children<QLabel>(dialog))
        if (label->text() == labelText)
            return qobject_cast<LineEdit*>(label->buddy());
    return nullptr;
}

// Matches the text exactly, so a button with a mnemonic in "OK" would not be found and the result
// would be null.
QPushButton* okButton(QWidget* dialog)
{
    for (QPushButton* button : children<QPushButton>(dialog))
        if (button->text() == QLatin1String("OK"))
            return button;
    return nullptr;
}

} // namespace

TEST(NotebookPropertiesDlg, ValuesComeBackAsTyped)
{
    NotebookPropertiesDlg dialog("Title", "/no/such/start.kx", "a:=1;\nb:=2;", nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Notebook Properties"));
    EXPECT_EQ(dialog.documentTitle(), QStringLiteral("Title"));
    EXPECT_EQ(dialog.startUpScript(), QStringLiteral("/no/such/start.kx"));
    EXPECT_EQ(dialog.startUpCommand(), QStringLiteral("a:=1;\nb:=2;"));

    auto* script = dialog.findChild<KxFileEdit*>();
    ASSERT_TRUE(script);
    ASSERT_TRUE(labelWithBuddy(&dialog, script));
    EXPECT_EQ(labelWithBuddy(&dialog, script)->text(), QStringLiteral("Start Up &Script:"));

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* command = dialog.findChild<PlainTextEdit*>();
    command->setFocus();
    // The cursor starts at the beginning of the text, where the typed line would otherwise land.
    command->moveCursor(QTextCursor::End);
    QTest::keyClick(command, Qt::Key_Return);
    QTest::keyClicks(command, "c:=3;");
    EXPECT_EQ(dialog.startUpCommand(), QStringLiteral("a:=1;\nb:=2;\nc:=3;"));
    // Return in the multi-line command field must add a line and not accept the dialog, unlike
    // Return in the title below.
    EXPECT_TRUE(dialog.isVisible());

    // Return in the title accepts; empty values come back empty.
    QLineEdit* title = nullptr;
    for (QLabel* label : children<QLabel>(&dialog))
        if (label->text() == QLatin1String("Document &Title:"))
            title = qobject_cast<QLineEdit*>(label->buddy());
    ASSERT_TRUE(title);
    title->clear();
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.documentTitle(), QString());
}

TEST(InsertTableDlg, FieldsAndDefaults)
{
    InsertTableDlg dialog(2, 2, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Insert Table"));
    EXPECT_EQ(dialog.rows(), 2);
    EXPECT_EQ(dialog.columns(), 2);
    // fieldOf() looks for labels and would miss a stray field; this count makes sure that the
    // dialog has just the two.
    EXPECT_EQ(children<LineEdit>(&dialog).size(), 2);
    LineEdit* columns = fieldOf(&dialog, "Number of &columns:");
    LineEdit* rows = fieldOf(&dialog, "Number of &rows:");
    ASSERT_TRUE(columns && rows);
    ASSERT_TRUE(okButton(&dialog));

    // Letters, signs and numbers above 999 are refused; OK waits for a
    // number in range, so that Return never ends the dialog with no table.
    const struct {
        const char* typed;
        const char* shown;
        int value;
        bool ok;
    } cases[] = {{"12", "12", 12, true}, {"a7", "7", 7, true},      {"-3", "3", 3, true},
                 {"9999", "999", 999, true}, {"", "", 0, false}, {"0", "0", 0, false}};
    // Keys are refused one by one: in "a7" the letter is dropped and 7 stays, and in "9999" the
    // fourth digit would exceed 999, so 999 stays. "0" can be typed but keeps OK disabled. The
    // rows stay at 2 throughout, so OK depends on the columns alone.
    for (const auto& c : cases) {
        retype(columns, QString::fromLatin1(c.typed));
        EXPECT_EQ(columns->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(dialog.columns(), c.value) << c.typed;
        EXPECT_EQ(okButton(&dialog)->isEnabled(), c.ok) << c.typed;
    }
    // Return in a field accepts, once both hold a number.
    dialog.show();
    // The columns field still holds the "0" of the last case, so Return in a valid rows field must
    // not close the dialog yet.
    retype(rows, "5");
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    retype(columns, "3");
    // The same key in the same field now accepts, as the columns have become 3.
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.rows(), 5);
    EXPECT_EQ(dialog.columns(), 3);
}

TEST(TextWidthDlg, RefusesWidthsAbove32000)
{
    TextWidthDlg dialog(80, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Text Width"));
    EXPECT_EQ(dialog.textWidth(), 80);
    auto* field = dialog.findChild<LineEdit*>();
    ASSERT_TRUE(field);
    retype(field, "32001");
    // "3200" passes, but a final 1 would make 32001, above the limit, so that key is refused and
    // the four digits stay.
    EXPECT_EQ(field->text(), QStringLiteral("3200"));
    retype(field, "32000");
    // The limit itself is allowed: 32000 is taken in full and OK is enabled.
    EXPECT_EQ(dialog.textWidth(), 32000);
    EXPECT_TRUE(okButton(&dialog)->isEnabled());
    retype(field, "");
    // An empty field and a typed "0" both read as 0, and both disable OK.
    EXPECT_EQ(dialog.textWidth(), 0);
    EXPECT_FALSE(okButton(&dialog)->isEnabled());
    retype(field, "0");
    EXPECT_EQ(dialog.textWidth(), 0);
    EXPECT_FALSE(okButton(&dialog)->isEnabled());
    EXPECT_EQ(labelWithBuddy(&dialog, field)->text(), QStringLiteral("&Text width:"));
}

TEST(InputDlg, PromptsTitlesAndText)
{
    // An empty prompt takes a default that depends on the flag. In the last case "&" is doubled
    // because a label with a buddy reads a single one as a mnemonic marker; on screen the prompt
    // looks as it was given.
    const struct {
        const char* prompt;
        bool text;
        const char* label;
        const char* title;
    } cases[] = {
        {"", false, "Please enter command:", "Enter Input"},
        {"", true, "Please enter text:", "Enter Text"},
        {"x = <b>?</b> & y", false, "x = <b>?</b> && y", "Enter Input"},
    };
    for (const auto& c : cases) {
        InputDlg dialog(QString::fromLatin1(c.prompt), c.text, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.title));
        auto* edit = dialog.findChild<PlainTextEdit*>();
        ASSERT_TRUE(edit);
        QLabel* label = labelWithBuddy(&dialog, edit);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QString::fromLatin1(c.label));
        // With automatic detection the label would render the "<b>" as bold text instead of
        // showing the tags.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    InputDlg dialog("", false, nullptr);
    dialog.show();
    auto* edit = dialog.findChild<PlainTextEdit*>();
    edit->setFocus();
    QTest::keyClicks(edit, "f(x)");
    // Return adds a line here too, so input of several lines can be typed without closing the
    // dialog.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "g(y)");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.input(), QStringLiteral("f(x)\ng(y)"));
}
