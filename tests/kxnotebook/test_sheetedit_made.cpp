// Sheets that edits in the editor can make, read back and evaluated.
#include "sheetedit_test.h"

#include "../kxsheet/boxanswer.h"
#include "../kxsheet/zip_members.h"
#include "evaluation_test.h"
#include "sheet/notebookarchive.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextTable>

#include <gtest/gtest.h>

#include <zip.h>

// A table pasted into a cell of another table is written nested; it reads
// back nested with what follows it, instead of spilling its cells into the
// outer one.
TEST(SheetEditMade, ATableInsideATableCellReadsBack)
{
    EditorFixture source;
    QTextCursor cursor(source.edit->document());
    cursor.insertText(QStringLiteral("before"));
    QTextTable* outer = cursor.insertTable(2, 2);
    cursor = outer->cellAt(1, 1).firstCursorPosition();
    cursor.insertText(QStringLiteral("cell"));
    QTextTable* inner = cursor.insertTable(1, 2);
    inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("in"));
    cursor = inner->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.insertText(QStringLiteral("after"));
    outer->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("left"));
    cursor = outer->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.insertText(QStringLiteral("end"));
    QByteArray const xml = putSheetXml(source.edit);

    EditorFixture back;
    readSheetXml(back.edit, xml);
    EXPECT_EQ(putSheetXml(back.edit).toStdString(), xml.toStdString());
    EXPECT_EQ(back.edit->document()->toPlainText().toStdString(), source.edit->document()->toPlainText().toStdString());
    auto* table = qobject_cast<QTextTable*>(back.edit->document()->rootFrame()->childFrames().value(0));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->childFrames().size(), 1);
    auto* nested = qobject_cast<QTextTable*>(table->childFrames().first());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("in"));
    EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("left"));
}

namespace {

// The file's sheet member cut after `keep` bytes.
bool truncateSheet(QString const& path, int keep)
{
    std::map<QString, Member> members = readZip(path);
    bool cut = false;
    for (auto& m : members) {
        if (m.first.startsWith(QLatin1String("_sheet")) && m.first.endsWith(QLatin1String(".xml"))) {
            m.second.data.truncate(keep);
            cut = true;
        }
    }
    return cut && QFile::remove(path) && writeZip(path, members);
}

} // namespace

// A file whose sheet breaks off in the middle does not open: the notebook
// keeps what it showed before, by name and archive, and its editor shows no
// half of the broken sheet that a save would then write back.
TEST(SheetEditMade, AFailedOpenShowsNothingOfTheBrokenSheet)
{
    QTemporaryDir dir;
    QString const broken = dir.filePath(QStringLiteral("broken.kq"));
    QString const good = dir.filePath(QStringLiteral("good.kq"));
    {
        QWidget window;
        Notebook* nb = Notebook::create(&window);
        ASSERT_TRUE(nb->newDocument());
        nb->edit()->moveCursor(QTextCursor::End);
        nb->edit()->insertPlainText(QStringLiteral("first part\n"));
        ASSERT_TRUE(nb->save(good));
        nb->edit()->insertPlainText(QStringLiteral("second part"));
        ASSERT_TRUE(nb->save(broken));
    }
    QByteArray xml;
    for (auto const& m : readZip(broken))
        if (m.first.startsWith(QLatin1String("_sheet")))
            xml = m.second.data;
    ASSERT_TRUE(truncateSheet(broken, xml.indexOf("second part")));

    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "over a shown notebook" : "into a new window");
        QWidget window;
        Notebook* nb = Notebook::create(&window);
        if (shown) {
            ASSERT_TRUE(nb->openDocument(good));
        }
        NotebookArchive* archive = nb->archive();
        {
            BoxAnswer answer;
            EXPECT_FALSE(nb->openDocument(broken));
            EXPECT_EQ(answer.texts.size(), 1);
        }
        EXPECT_FALSE(nb->edit()->toPlainText().contains(QStringLiteral("first part")))
            << nb->edit()->toPlainText().toStdString();
        EXPECT_EQ(nb->documentPath(), shown ? good : QString());
        EXPECT_EQ(nb->archive(), archive);
        EXPECT_FALSE(nb->isModified());
    }
}

// Evaluating a calculation again removes its old output block and nothing
// else of the calculation: a table pasted into it stays.
TEST(SheetEditMade, EvaluationKeepsATablePastedIntoTheCalculation)
{
    for (bool withOutput : {true, false}) {
        SCOPED_TRACE(withOutput ? "after the output" : "after the input");
        SheetDocument sheet({}, nullptr, nullptr);
        TestSheetView view;
        view.showSheet(&sheet);
        TestClient client(&sheet);
        NotebookEvaluation eval(client);
        eval.setDeferTextOutput(false);
        QTextCursor c(view.document());
        c.insertText(QStringLiteral("intro"));
        QTextFrameFormat format;
        format.setProperty(Sheet::CalcMark, 1);
        QTextFrame* calc = c.insertFrame(format);
        c.insertText(QStringLiteral("1+1"));
        if (withOutput) {
            c.insertBlock();
            c.insertText(QStringLiteral("old"));
        }
        QTextTable* table = c.insertTable(1, 1);
        table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("kept"));
        c.setPosition(calc->firstPosition());
        view.setTextCursor(c);

        Notebook::EvaluateState state = Notebook::EvalInput;
        QString text;
        ASSERT_TRUE(eval.prepareEvaluate(state, text));
        EXPECT_EQ(text, QStringLiteral("1+1"));
        EXPECT_EQ(calc->childFrames().size(), 1);
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("kept")));
        EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("old")));
        eval.finishEvaluate();
    }
}

// Paragraphs copied from the sheet and pasted into an input stay part of
// that input, as pasted plain text does: a second paragraph would be taken
// for the calculation's output, never sent, and removed by the next
// evaluation.
TEST(SheetEditMade, ParagraphsPastedIntoAnInputStayInTheInput)
{
    EditorFixture f;
    f.window->resize(600, 400);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("x := 1"));
    c.insertBlock();
    c.insertText(QStringLiteral("y := 2"));
    c.insertBlock();
    QTextFrameFormat format;
    format.setProperty(Sheet::CalcMark, 1);
    QTextFrame* calc = c.insertFrame(format);
    c.insertText(QStringLiteral("z := 3; "));
    c.setPosition(0);
    c.setPosition(13, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(c);
    f.edit->copy();
    c.setPosition(calc->lastPosition());
    f.edit->setTextCursor(c);
    f.edit->paste();

    TestClient client(f.edit->document());
    NotebookEvaluation eval(client);
    eval.setDeferTextOutput(false);
    c.setPosition(calc->firstPosition());
    f.edit->setTextCursor(c);
    Notebook::EvaluateState state = Notebook::EvalInput;
    QString text;
    ASSERT_TRUE(eval.prepareEvaluate(state, text));
    EXPECT_EQ(text.toStdString(), "z := 3; x := 1\ny := 2");
    eval.finishEvaluate();
    EXPECT_EQ(f.edit->document()->toPlainText().count(QStringLiteral("y := 2")), 2);
}
