// Notebooks with an archive and their editor, and a collector of warnings.
#ifndef KALIX_TESTS_SHEETEDIT_TEST_H
#define KALIX_TESTS_SHEETEDIT_TEST_H

#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/notebookarchive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class EditNotebook : public Notebook {
public:
    explicit EditNotebook(QWidget* parent) : Notebook(parent)
    {
        init(parent);
        setArchive(createArchive(QSize(96, 96)));
        edit()->setEntryName(QStringLiteral("_sheet0.xml"));
    }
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

// The sheet XML the editor writes, and reading sheet XML into an editor.
QByteArray putSheetXml(SheetEdit* edit);
void readSheetXml(SheetEdit* edit, QByteArray bytes);

// Collects the warnings given while it lives.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    bool has(QString const& text) const;
    QStringList messages;
};

#endif
