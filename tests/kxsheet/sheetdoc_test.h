// Notebooks and sheets for the sheet document tests.
#ifndef KALIX_TESTS_SHEETDOC_TEST_H
#define KALIX_TESTS_SHEETDOC_TEST_H

#include "notebook/notebook.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"

#include <QTextCursor>

#include <memory>

// A notebook over a new archive, without an editor.
class TestNotebook : public Notebook {
public:
    TestNotebook() : Notebook(nullptr) { setArchive(createArchive(QSize(96, 96))); }
};

// A notebook and its main sheet.
struct SheetFixture {
    std::unique_ptr<TestNotebook> notebook{new TestNotebook};
    std::unique_ptr<SheetDocument> sheet{new SheetDocument(notebook.get(), nullptr, nullptr)};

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
