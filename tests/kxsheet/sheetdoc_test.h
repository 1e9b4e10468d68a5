// Archives and sheets for the sheet document tests.
#ifndef KALIX_TESTS_SHEETDOC_TEST_H
#define KALIX_TESTS_SHEETDOC_TEST_H

#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"

#include <QStringList>
#include <QTextCursor>

#include <memory>

// What a notebook holds for its sheets: a new archive, which it may
// replace.
class TestNotebook {
public:
    NotebookArchive* archive() const { return mArchive.get(); }
    void setArchive(NotebookArchive* archive) { mArchive.reset(archive); }

private:
    std::unique_ptr<NotebookArchive> mArchive{NotebookArchive::create(QSize(96, 96))};
};

// The archive of a notebook, as a sheet asks for it.
inline SheetDocument::ArchiveSource archiveOf(TestNotebook* notebook)
{
    return [notebook] { return notebook->archive(); };
}

// Answers the questions of a sheet's export or print as a user would and
// notes what they and the result say: the button with the text, the
// default when empty.
class SheetAnswer {
public:
    explicit SheetAnswer(QString const& button = QString()) : mButton(button) {}

    Sheet::OutputAsk ask()
    {
        return [this](Sheet::OutputQuestion const& question) {
            texts << question.text;
            defaults << (question.proceedIsDefault ? question.proceed : question.cancel);
            return mButton.isEmpty() ? question.proceedIsDefault : mButton == question.proceed;
        };
    }
    // Notes the result's warnings and errors; whether it was done.
    bool operator()(Sheet::OutputResult const& result)
    {
        for (Sheet::OutputResult::Message const& message : result.messages)
            texts << message.text;
        return result.ok;
    }

    QStringList texts;
    QStringList defaults;

private:
    QString mButton;
};

// A notebook and its main sheet.
struct SheetFixture {
    std::unique_ptr<TestNotebook> notebook{new TestNotebook};
    std::unique_ptr<SheetDocument> sheet{new SheetDocument(archiveOf(notebook.get()), nullptr, nullptr)};

    SheetFixture() { sheet->setEntryName(QStringLiteral("_sheet0.xml")); }
};

// Inserts one object character of the type and id at the cursor.
inline void insertObject(QTextCursor& cursor, int type, int id, double width = 0, double height = 0)
{
    QTextCharFormat format;
    format.setObjectType(type);
    format.setProperty(Sheet::ObjectId, id);
    if (width > 0)
        format.setProperty(QTextFormat::ImageWidth, width);
    if (height > 0)
        format.setProperty(QTextFormat::ImageHeight, height);
    cursor.insertText(QString(QChar(Sheet::kObjectChar)), format);
}

#endif
