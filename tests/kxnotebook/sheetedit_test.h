// Notebooks with an archive and their editor, and a collector of warnings.
#ifndef KALIX_TESTS_SHEETEDIT_TEST_H
#define KALIX_TESTS_SHEETEDIT_TEST_H

#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentmath.h"

#include "../support/warning_collector.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextFrame>
#include <QWidget>

#include <memory>

// A notebook on a new archive with its editor; the editor takes the archive's
// settings when `editorSettings` is set, and writes its sheet as `entry`
// when one is given.
class ArchiveNotebook : public Notebook {
public:
    ArchiveNotebook(QWidget* parent, bool editorSettings, QString const& entry = QString())
        : Notebook(parent)
    {
        init(parent);
        setArchive(createArchive(QSize(96, 96)));
        if (editorSettings)
            edit()->initSettings(*archive()->settings());
        if (!entry.isEmpty())
            edit()->setEntryName(entry);
    }
};

class EditNotebook : public ArchiveNotebook {
public:
    explicit EditNotebook(QWidget* parent) : ArchiveNotebook(parent, false, QStringLiteral("_sheet0.xml")) {}
};

// Such a notebook that keeps the errors it would show.
class QuietNotebook : public ArchiveNotebook {
public:
    using ArchiveNotebook::ArchiveNotebook;
    QStringList errors;

protected:
    void showError(QString const& text) override { errors << text; }
};

// A window with a notebook and its editor.
struct EditorFixture {
    std::unique_ptr<QWidget> window{new QWidget};
    EditNotebook* notebook = new EditNotebook(window.get());
    SheetEdit* edit = notebook->edit();
};

// An editor that shows its texts at a scale, as the help browser does.
class ScaledEdit : public SheetEdit {
public:
    ScaledEdit(Notebook* notebook, int scale) : SheetEdit(notebook, nullptr, true), mScale(scale) {}
    int textSizeScale() const override { return mScale; }

private:
    int mScale;
};

struct ScaledEditorFixture {
    explicit ScaledEditorFixture(int scale) : holder(new ScaledEdit(nullptr, scale)), edit(holder.get()) {}
    std::unique_ptr<ScaledEdit> holder;
    SheetEdit* edit;
};

// The calculation frames of the editor's sheet, in order.
inline QList<QTextFrame*> calculationFrames(SheetEdit* edit)
{
    QList<QTextFrame*> all;
    for (QTextFrame* f : edit->document()->rootFrame()->childFrames())
        if (Sheet::isCalculation(f))
            all << f;
    return all;
}

// Object id of the sheet as the tests describe it: "[formula N,M]" with the
// numbers a formula holds, else "[object]".
inline QString describeObject(SheetDocument* sheet, int id)
{
    QBuffer xml;
    xml.open(QIODevice::WriteOnly);
    if (!sheet->mathScene().hasMath(id) || !sheet->mathScene().putXml(id, xml, QString()))
        return QStringLiteral("[object]");
    QStringList numbers;
    QRegularExpression const number(QStringLiteral(">\\s*(\\d+)\\s*<"));
    for (auto m = number.globalMatch(QString::fromUtf8(xml.data())); m.hasNext();)
        numbers << m.next().captured(1);
    return "[formula " + numbers.join(',') + "]";
}

// The sheet XML the editor writes, and reading sheet XML into an editor.
QByteArray putSheetXml(SheetEdit* edit);
void readSheetXml(SheetEdit* edit, QByteArray bytes);


#endif
