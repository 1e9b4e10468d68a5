// Making, opening, reloading, importing and printing a notebook through its
// controller, with the real sheet editor on a window.
#include "../kxsheet/boxanswer.h"
#include "../kxsheet/zip_members.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"

#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>


namespace {

// A window that owns a notebook made the way windows make them.
struct Window {
    // Declared before the notebook because members are initialised in this order and the notebook
    // is created on this widget.
    std::unique_ptr<QWidget> widget{new QWidget};
    // The window may delete the notebook, and the QPointer then reads null instead of dangling.
    // edit() goes through it, so it may be called only while the window lives.
    QPointer<Notebook> notebook = Notebook::create(widget.get());
    SheetEdit* edit() const { return notebook->edit(); }
};

// Counts only the direct children of the root frame; a calculation nested in another frame is not
// found.
int calculations(SheetEdit* edit)
{
    int n = 0;
    for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
        n += Sheet::isCalculation(frame);
    return n;
}

// A new notebook holding text, saved at path.
void saveNotebookWith(QString const& text, QString const& path)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so a test goes on and
    // fails later when it opens the file. The window is gone on return and the file is all that
    // remains.
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    // The cursor of a new notebook waits in the input of its calculation; without this move the
    // text would become part of that input.
    w.edit()->moveCursor(QTextCursor::End);
    w.edit()->insertPlainText(text);
    ASSERT_TRUE(w.notebook->save(path));
}

} // namespace

TEST(NotebookDocument, NewNotebooksAreNumberedAndStartWithOneCalculation)
{
    Window first;
    QSignalSpy modified(first.notebook.data(), &Notebook::modificationChanged);
    ASSERT_TRUE(first.notebook->newDocument());
    Window second;
    ASSERT_TRUE(second.notebook->newDocument());
    // The first number is read and not assumed to be 1, since the count runs on through the
    // process and other tests draw from it. With n = 4 the second notebook is number 5 and is
    // called Notebook5.
    int const n = first.notebook->untitledNumber();
    EXPECT_GT(n, 0);
    EXPECT_EQ(second.notebook->untitledNumber(), n + 1);
    EXPECT_EQ(second.notebook->shortName(), QStringLiteral("Notebook%1").arg(n + 1));

    for (Window* w : {&first, &second}) {
        EXPECT_TRUE(w->notebook->isValid());
        EXPECT_FALSE(w->notebook->isModified());
        EXPECT_FALSE(w->notebook->isNamedDocument());
        EXPECT_EQ(calculations(w->edit()), 1);
        EXPECT_TRUE(SheetEdit::calculation(w->edit()->textCursor())) << "the cursor waits in the input";
        EXPECT_EQ(w->edit()->entryName(), w->notebook->archive()->mainSheet()->name());
    }

    // A number is never given twice, also after its notebook went.
    first.widget.reset();
    Window third;
    ASSERT_TRUE(third.notebook->newDocument());
    EXPECT_EQ(third.notebook->untitledNumber(), n + 2);

    // Without an editor there is nothing to make.
    Notebook* bare = Notebook::create(nullptr);
    // Takes the editor away behind the notebook's back: newDocument must notice this and answer
    // false.
    delete bare->edit();
    EXPECT_FALSE(bare->newDocument());
    EXPECT_FALSE(bare->isValid());
    // Made without a parent, so no window deletes it.
    delete bare;
}

TEST(NotebookDocument, OpenShowsTheSavedSheetOnce)
{
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("saved.kq"));
    saveNotebookWith(QStringLiteral("stored words"), path);

    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    // Set up after newDocument so that it counts only the signals of the calls to openDocument.
    QSignalSpy named(w.notebook.data(), &Notebook::documentNameChanged);
    ASSERT_TRUE(w.notebook->openDocument(path));
    EXPECT_TRUE(w.edit()->toPlainText().contains(QStringLiteral("stored words")));
    EXPECT_EQ(w.notebook->documentPath(), path);
    EXPECT_EQ(w.notebook->shortName(), QStringLiteral("saved"));
    EXPECT_FALSE(w.notebook->isModified());
    EXPECT_EQ(named.count(), 1);
    // Loading must not be a step in the history, or the first undo would take the loaded text
    // away.
    EXPECT_FALSE(w.edit()->document()->isUndoAvailable());

    // The shown path and sheet again: nothing happens, edits stay.
    NotebookArchive* archive = w.notebook->archive();
    w.edit()->moveCursor(QTextCursor::End);
    w.edit()->insertPlainText(QStringLiteral(" and more"));
    // The sheet on show can be asked for with an empty name or with its entry name. Both must be
    // recognised, since reading the file again would throw away the unsaved words.
    for (QString const& sheet : {QString(), w.edit()->entryName()}) {
        EXPECT_TRUE(w.notebook->openDocument(path, sheet));
        EXPECT_TRUE(w.notebook->isModified());
        EXPECT_TRUE(w.edit()->toPlainText().contains(QStringLiteral("and more")));
        EXPECT_EQ(w.notebook->archive(), archive);
    }
    EXPECT_EQ(named.count(), 1);

    // A sheet the file does not hold: the archive's entry error, the editor
    // empty, archive and path kept.
    {
        BoxAnswer answer;
        EXPECT_FALSE(w.notebook->openDocument(path, QStringLiteral("_sheet7.xml")));
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not open '%1': Unknown file format.").arg(path)});
    }
    EXPECT_EQ(w.notebook->archive(), archive);
    EXPECT_EQ(w.notebook->documentPath(), path);
    // The failed switch also ends the unsaved edit: the editor is emptied and nothing counts as
    // modified any more.
    EXPECT_FALSE(w.notebook->isModified());
    EXPECT_FALSE(w.edit()->toPlainText().contains(QStringLiteral("stored words")));

    // Saving now keeps the sheet the file holds, not the empty editor.
    QString const copy = dir.filePath(QStringLiteral("copy.kq"));
    ASSERT_TRUE(w.notebook->save(copy));
    // A second window reads the copy from disk, so nothing the first one still holds in memory can
    // make the check pass.
    Window reader;
    ASSERT_TRUE(reader.notebook->openDocument(copy));
    EXPECT_TRUE(reader.edit()->toPlainText().contains(QStringLiteral("stored words")));

    // A file that is not there: an error box, false.
    {
        BoxAnswer answer;
        EXPECT_FALSE(reader.notebook->openDocument(dir.filePath(QStringLiteral("missing.kq"))));
        EXPECT_EQ(answer.texts.size(), 1);
    }
    EXPECT_EQ(reader.notebook->documentPath(), copy);
}

TEST(NotebookDocument, AnotherSheetOfTheFileSwitchesWithoutReopening)
{
    QTemporaryDir dir;
    QString const one = dir.filePath(QStringLiteral("one.kq"));
    QString const two = dir.filePath(QStringLiteral("two.kq"));
    saveNotebookWith(QStringLiteral("first sheet"), one);
    saveNotebookWith(QStringLiteral("second sheet"), two);

    // one.kq with the sheet of two.kq as a second sheet.
    std::map<QString, Member> members = readZip(one);
    // Both files call their sheet _sheet0.xml, so this one has to be stored under another name.
    // For a missing member the brackets give an empty one, which the next check catches.
    Member const second = readZip(two)[QStringLiteral("_sheet0.xml")];
    ASSERT_FALSE(second.data.isEmpty());
    // A reference into the map, so the insert below changes the member in place. Adding another
    // key to a std::map leaves it valid.
    QByteArray& content = members[QStringLiteral("_content.xml")].data;
    // The space after the name keeps longer element names that begin the same way from matching.
    int const at = content.indexOf("<sheet ");
    ASSERT_GE(at, 0) << content.constData();
    // The new entry comes first in the list but has main="0", so opening the file without a sheet
    // name must still show the sheet of one.kq. This shows that the order of entries does not
    // decide.
    content.insert(at, "<sheet name=\"_sheet1.xml\" main=\"0\"/>\n");
    members[QStringLiteral("_sheet1.xml")] = second;
    QString const both = dir.filePath(QStringLiteral("both.kq"));
    ASSERT_TRUE(writeZip(both, members));

    Window w;
    ASSERT_TRUE(w.notebook->openDocument(both));
    EXPECT_TRUE(w.edit()->toPlainText().contains(QStringLiteral("first sheet")));
    NotebookArchive* archive = w.notebook->archive();
    QSignalSpy named(w.notebook.data(), &Notebook::documentNameChanged);
    ASSERT_TRUE(w.notebook->openDocument(both, QStringLiteral("_sheet1.xml")));
    EXPECT_TRUE(w.edit()->toPlainText().contains(QStringLiteral("second sheet")));
    EXPECT_FALSE(w.edit()->toPlainText().contains(QStringLiteral("first sheet")));
    EXPECT_EQ(w.edit()->entryName(), QStringLiteral("_sheet1.xml"));
    // Only the sheet changed: the archive object stays the same and no name change is announced.
    EXPECT_EQ(w.notebook->archive(), archive);
    EXPECT_EQ(named.count(), 0);

    // Saved while the second sheet shows, each sheet keeps its own text.
    w.edit()->moveCursor(QTextCursor::End);
    // The edit must go to _sheet1.xml alone. Were it written to the main sheet, the first text
    // would be lost in the saved file.
    w.edit()->insertPlainText(QStringLiteral(" edited"));
    QString const saved = dir.filePath(QStringLiteral("saved.kq"));
    ASSERT_TRUE(w.notebook->save(saved));
    Window reader;
    ASSERT_TRUE(reader.notebook->openDocument(saved));
    EXPECT_TRUE(reader.edit()->toPlainText().contains(QStringLiteral("first sheet")));
    // The switch works on the saved file too, here in a window that already shows its main sheet.
    ASSERT_TRUE(reader.notebook->openDocument(saved, QStringLiteral("_sheet1.xml")));
    EXPECT_TRUE(reader.edit()->toPlainText().contains(QStringLiteral("second sheet edited")));
}

TEST(NotebookDocument, ReloadReadsTheFileAgain)
{
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("shared.kq"));
    saveNotebookWith(QStringLiteral("old text"), path);
    Window w;
    ASSERT_TRUE(w.notebook->openDocument(path));
    // Another window overwrites the same path; the open notebook still shows the old text until it
    // reloads.
    saveNotebookWith(QStringLiteral("changed outside"), path);

    w.notebook->reloadDocument();
    EXPECT_TRUE(w.edit()->toPlainText().contains(QStringLiteral("changed outside")));
    EXPECT_FALSE(w.edit()->toPlainText().contains(QStringLiteral("old text")));
    EXPECT_EQ(w.notebook->documentPath(), path);
    EXPECT_FALSE(w.notebook->isModified());

    // A file gone in between: the message, and the notebook keeps its name.
    QFile::remove(path);
    {
        BoxAnswer answer;
        w.notebook->reloadDocument();
        EXPECT_EQ(answer.texts.size(), 1);
    }
    EXPECT_EQ(w.notebook->documentPath(), path);

    // An unnamed notebook has nothing to reload.
    Window fresh;
    ASSERT_TRUE(fresh.notebook->newDocument());
    // With no path to read from, the call must leave the sheet as it is, with its one calculation.
    fresh.notebook->reloadDocument();
    EXPECT_EQ(calculations(fresh.edit()), 1);
}

TEST(NotebookDocument, ImportedTextIsAnUnnamedModifiedNotebook)
{
    QTemporaryDir dir;
    // Holds a blank line and has no line break at its end. The exact comparison below shows that
    // the import drops no line, adds none and leaves nothing of the calculation that stood there
    // before.
    QString const text = QStringLiteral("line one\nline two: x := 3\n\nlast line");
    QString const path = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The block closes the file, which puts the written bytes on disk before the import reads
        // them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    NotebookArchive* before = w.notebook->archive();
    ASSERT_TRUE(w.notebook->importTextFile(path));
    EXPECT_EQ(w.edit()->toPlainText(), text);
    // The text is not yet stored as a notebook, so it must count as unsaved although nobody has
    // typed.
    EXPECT_TRUE(w.notebook->isModified());
    EXPECT_FALSE(w.notebook->isNamedDocument());
    EXPECT_NE(w.notebook->archive(), before);
    EXPECT_FALSE(w.edit()->document()->isUndoAvailable());
    // The history would also be empty if undo had been left switched off after loading, so both
    // are checked.
    EXPECT_TRUE(w.edit()->document()->isUndoRedoEnabled());

    // It saves like any notebook and reads back.
    QString const saved = dir.filePath(QStringLiteral("notes.kq"));
    ASSERT_TRUE(w.notebook->save(saved));
    Window reader;
    ASSERT_TRUE(reader.notebook->openDocument(saved));
    EXPECT_TRUE(reader.edit()->toPlainText().contains(QStringLiteral("line two: x := 3")));

    // A file that cannot be read changes nothing.
    BoxAnswer answer;
    QString const missing = dir.filePath(QStringLiteral("gone.txt"));
    EXPECT_FALSE(w.notebook->importTextFile(missing));
    EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not open '%1'.").arg(missing)});
    // The read fails before the sheet is touched, so the earlier import is still there.
    EXPECT_EQ(w.edit()->toPlainText(), text);
}

TEST(NotebookDocument, PrintsToAPdfFile)
{
    QTemporaryDir dir;
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    // The cursor was not moved, so the words go into the input of the calculation and the printout
    // covers a frame, not just plain text.
    w.edit()->insertPlainText(QStringLiteral("printed words"));
    QPrinter printer(QPrinter::HighResolution);
    // With PDF output no printer has to be installed where the tests run.
    printer.setOutputFormat(QPrinter::PdfFormat);
    QString const pdf = dir.filePath(QStringLiteral("out.pdf"));
    printer.setOutputFileName(pdf);
    w.notebook->setupPrinter(&printer);
    BoxAnswer answer;
    EXPECT_TRUE(w.notebook->printDocument(&printer));
    EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join(QLatin1Char('|')).toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray const bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(16).constData();
    // The signature alone would also be found in a file that breaks off right after its header.
    EXPECT_GT(bytes.size(), 500);

    // A null printer is answered with false and must not be dereferenced.
    EXPECT_FALSE(w.notebook->printDocument(nullptr));
}

TEST(NotebookDocument, InsertInputMakesOneCalculationInOneStep)
{
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    SheetEdit* edit = w.edit();
    EXPECT_TRUE(edit->canInsertInput());
    edit->insertInput(QStringLiteral("plot(x)\nx := 2"));
    // The cursor stood inside the first calculation, yet the new one is a second top-level frame
    // and not nested in it, as calculations() would not count it there.
    EXPECT_EQ(calculations(edit), 2);
    QTextFrame* calc = SheetEdit::calculation(edit->textCursor());
    ASSERT_TRUE(calc);
    // The line break of the input becomes the line separator U+2028, which keeps both lines in one
    // block; a paragraph break would split them into two.
    EXPECT_EQ(calc->firstCursorPosition().block().text(), QStringLiteral("plot(x)") + QChar(0x2028) + "x := 2");
    // A single undo must take back the frame together with its text.
    edit->undo();
    EXPECT_EQ(calculations(edit), 1);

    edit->setReadOnly(true);
    EXPECT_FALSE(edit->canInsertInput());
    // insertInput checks for itself: a caller that did not ask canInsertInput first still changes
    // nothing in a read-only sheet.
    edit->insertInput(QStringLiteral("ignored"));
    EXPECT_EQ(calculations(edit), 1);

    // Through the notebook's command with its argument.
    edit->setReadOnly(false);
    w.notebook->insertInputText(QStringLiteral("typed"));
    EXPECT_TRUE(edit->toPlainText().contains(QStringLiteral("typed")));
}

// Text typed after the last calculation has no format of its own: it shows
// in the face the file keeps for it, and reopens in that face.
TEST(NotebookDocument, TextAfterTheLastCalculationKeepsItsFaceOverSaveAndOpen)
{
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("after.kq"));
    // Answers family and size of the block with exactly this text, such as "Courier 17". If no
    // block matches it answers a message instead, which then shows up in the failed comparison.
    auto shownFace = [](SheetEdit* edit, QString const& text) {
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
            if (b.text() == text) {
                QTextCursor c(b);
                // A cursor reports the format of the character before it, so at the end of the
                // block this is the last one typed.
                c.movePosition(QTextCursor::EndOfBlock);
                // The document's default font fills in only what the character format leaves open,
                // which gives the face the reader sees.
                QFont const font = c.charFormat().font().resolve(edit->document()->defaultFont());
                return (font.family() + QStringLiteral(" %1").arg(font.pointSizeF())).toStdString();
            }
        return "no block " + text.toStdString();
    };
    // Declared outside the block because it must outlive the first window for the comparison after
    // reopening.
    std::string shown;
    {
        Window w;
        w.widget->show();
        ASSERT_TRUE(w.notebook->newDocument());
        w.edit()->moveCursor(QTextCursor::End);
        ASSERT_FALSE(SheetEdit::calculation(w.edit()->textCursor()));
        // Sent as key presses so that the text gets whatever format the editor gives to typing.
        QTest::keyClicks(w.edit(), QStringLiteral("after the last"));
        // A new widget font reaches the editor's document: the sheet keeps its face.
        w.edit()->setFont(QFont(QStringLiteral("Courier"), 17));
        shown = shownFace(w.edit(), QStringLiteral("after the last"));
        // A fixed value is needed here: the comparison at the end would also pass if the face were
        // wrong in the same way before and after.
        EXPECT_EQ(shown, "Generic Sans Serif 10");
        ASSERT_TRUE(w.notebook->save(path));
    }
    Window r;
    ASSERT_TRUE(r.notebook->openDocument(path));
    EXPECT_EQ(shownFace(r.edit(), QStringLiteral("after the last")), shown);
}
