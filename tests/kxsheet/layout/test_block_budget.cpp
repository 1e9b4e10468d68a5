// The budgets of blocks and of characters of a sheet in the notebook: a
// notebook file whose sheet holds more is refused with a message naming the
// file; the editor takes no keystroke, paste, calculation, frame, table or
// imported text beyond them, so that a saved sheet opens again.
#include "../boxanswer.h"
#include "../memory_limit.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/sheetdocument.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A sheet of one run holding breaks: blocks blocks, the last one "end".
QByteArray sheetOf(int blocks)
{
    return "<?xml version=\"1.0\"?>\n<sheet><body><p><s>" + QByteArray(blocks - 1, '\n') +
           "end</s></p></body></sheet>\n";
}

// What the notebook says when it does not open path, whose sheet holds
// blocks blocks, or characters characters.
std::string refusedOpen(QString const& path, qint64 blocks)
{
    return QStringLiteral("Can not open '%1': The sheet holds %2 paragraphs or more; a sheet may hold at most "
                          "196608 paragraphs, table cells included.")
        .arg(path)
        .arg(blocks)
        .toStdString();
}

std::string refusedOpenForCharacters(QString const& path, qint64 characters)
{
    return QStringLiteral("Can not open '%1': The sheet holds %2 characters or more; a sheet may hold at most "
                          "4194304 characters.")
        .arg(path)
        .arg(characters)
        .toStdString();
}

// A sheet of one paragraph of letters letters.
QByteArray letterSheet(int letters)
{
    return "<?xml version=\"1.0\"?>\n<sheet><body><p><s>" + QByteArray(letters, 'y') + "</s></p></body></sheet>\n";
}

struct Window {
    std::unique_ptr<QWidget> widget{new QWidget};
    Notebook* notebook = Notebook::create(widget.get());
};

// A shown notebook window refuses the notebook beyond with the one message
// refusal, showing nothing of it, and then opens near with the cursor at
// its end.
void refuseThenOpen(Window& w, QString const& beyond, std::string const& refusal, QString const& near)
{
    w.widget->resize(800, 600);
    w.notebook->edit()->setGeometry(0, 0, 800, 600);
    w.widget->show();
    ASSERT_TRUE(w.notebook->newDocument());
    SheetEdit* edit = w.notebook->edit();
    {
        BoxAnswer answer;
        EXPECT_FALSE(w.notebook->openDocument(beyond));
        ASSERT_EQ(answer.texts.size(), 1);
        EXPECT_EQ(answer.texts[0].toStdString(), refusal);
        EXPECT_TRUE(edit->document()->toPlainText().isEmpty());
    }
    ASSERT_TRUE(w.notebook->openDocument(near));
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    edit->setFocus();
}

} // namespace

TEST(SheetBlockBudget, ASheetBeyondTheBudgetIsRefusedAndTheEditorStaysWithinIt)
{
    int const n = Sheet::kMaxSheetBlocks;
    QTemporaryDir dir;
    QString const beyond = dir.filePath(QStringLiteral("beyond.kq"));
    QString const near = dir.filePath(QStringLiteral("near.kq"));
    ASSERT_TRUE(writeSheetNotebook(beyond, sheetOf(n + 1)));
    ASSERT_TRUE(writeSheetNotebook(near, sheetOf(n - 1)));

    Window w;
    refuseThenOpen(w, beyond, refusedOpen(beyond, n + 1), near);
    if (::testing::Test::HasFatalFailure())
        return;
    SheetEdit* edit = w.notebook->edit();
    ASSERT_EQ(edit->document()->blockCount(), n - 1);
    BoxAnswer answer;
    // The last block the sheet may take.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(edit->document()->blockCount(), n);
    ASSERT_TRUE(answer.texts.isEmpty());
    // Then nothing that adds one.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QApplication::clipboard()->setText(QStringLiteral("two\nlines"));
    edit->paste();
    edit->insertCalculation();
    edit->insertFrame();
    edit->insertTable(1, 1);
    EXPECT_EQ(edit->document()->blockCount(), n);
    EXPECT_TRUE(edit->document()->findChildren<QTextFrame*>().size() == 1);
    ASSERT_EQ(answer.texts.size(), 6);
    for (QString const& text : answer.texts)
        EXPECT_EQ(text.toStdString(), "A sheet may hold at most 196608 paragraphs, table cells included.");
    // Text without a break still goes in.
    QApplication::clipboard()->setText(QStringLiteral("one line"));
    edit->paste();
    EXPECT_TRUE(edit->document()->toPlainText().endsWith(QStringLiteral("one line")));
    EXPECT_EQ(answer.texts.size(), 6);

    // A sheet taken beyond the budget by other means (output of the kernel
    // adds a paragraph to each calculation) is not saved: the file keeps
    // the sheet it holds, which opens again.
    QTextCursor(edit->document()).insertBlock();
    EXPECT_FALSE(w.notebook->save(near));
    ASSERT_EQ(answer.texts.size(), 7);
    EXPECT_EQ(answer.texts[6].toStdString(),
              QStringLiteral("The sheet holds %1 paragraphs or more; a sheet may hold at most 196608 paragraphs, "
                             "table cells included.")
                  .arg(n + 1)
                  .toStdString());
    {
        Window other;
        ASSERT_TRUE(other.notebook->newDocument());
        EXPECT_TRUE(other.notebook->openDocument(near));
        EXPECT_EQ(other.notebook->edit()->document()->blockCount(), n - 1);
    }

    // Imported text of more lines than a sheet may hold is refused too.
    QString const text = dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(n, '\n'));
    }
    w.notebook->setModified(false);
    EXPECT_FALSE(w.notebook->importTextFile(text));
    ASSERT_EQ(answer.texts.size(), 8);
    EXPECT_EQ(answer.texts[7].toStdString(), refusedOpen(text, n + 1));
    w.notebook->setModified(false);
}

TEST(SheetCharacterBudget, ASheetBeyondTheBudgetIsRefusedAndTheEditorStaysWithinIt)
{
    int const n = Sheet::kMaxSheetCharacters;
    QTemporaryDir dir;
    QString const beyond = dir.filePath(QStringLiteral("beyond.kq"));
    QString const near = dir.filePath(QStringLiteral("near.kq"));
    ASSERT_TRUE(writeSheetNotebook(beyond, letterSheet(n)));
    // Room for three more characters.
    ASSERT_TRUE(writeSheetNotebook(near, letterSheet(n - 4)));

    Window w;
    refuseThenOpen(w, beyond, refusedOpenForCharacters(beyond, n + 1), near);
    if (::testing::Test::HasFatalFailure())
        return;
    SheetEdit* edit = w.notebook->edit();
    ASSERT_EQ(edit->document()->characterCount(), n - 3);
    BoxAnswer answer;
    // The last characters the sheet may take.
    QTest::keyClicks(edit, QStringLiteral("abc"));
    ASSERT_EQ(edit->document()->characterCount(), n);
    ASSERT_TRUE(answer.texts.isEmpty());
    // Then nothing that adds one.
    QTest::keyClick(edit, Qt::Key_D);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("e"));
    edit->paste();
    EXPECT_EQ(edit->document()->characterCount(), n);
    EXPECT_TRUE(edit->document()->toPlainText().endsWith(QStringLiteral("yabc")));
    ASSERT_EQ(answer.texts.size(), 3);
    for (QString const& text : answer.texts)
        EXPECT_EQ(text.toStdString(), "A sheet may hold at most 4194304 characters.");
    // A paste in place of as many characters goes in.
    QTextCursor last = edit->textCursor();
    last.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    edit->setTextCursor(last);
    edit->paste();
    EXPECT_TRUE(edit->document()->toPlainText().endsWith(QStringLiteral("yabe")));
    EXPECT_EQ(answer.texts.size(), 3);

    // The sheet at the budget is saved and opens again.
    EXPECT_TRUE(w.notebook->save(near));
    {
        Window other;
        ASSERT_TRUE(other.notebook->newDocument());
        EXPECT_TRUE(other.notebook->openDocument(near));
        EXPECT_EQ(other.notebook->edit()->document()->characterCount(), n);
    }

    // Imported text of more characters than a sheet may hold is refused.
    QString const text = dir.filePath(QStringLiteral("letters.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(n, 'z'));
    }
    w.notebook->setModified(false);
    EXPECT_FALSE(w.notebook->importTextFile(text));
    ASSERT_EQ(answer.texts.size(), 4);
    EXPECT_EQ(answer.texts[3].toStdString(), refusedOpenForCharacters(text, n + 1));
    w.notebook->setModified(false);
}
