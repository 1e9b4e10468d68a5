#include "notebook.h"

#include "sheetedit.h"

#include "sheet/notebookarchive.h"

#include <QWidget>

Notebook* Notebook::create(QWidget* parent)
{
    auto* notebook = new Notebook(parent);
    notebook->init(parent);
    return notebook;
}

Notebook::Notebook(QWidget* parent) : QObject(parent) {}

Notebook::~Notebook()
{
    blockSignals(true);
}

void Notebook::init(QWidget* parent)
{
    mEdit = new SheetEdit(this, parent);
}

NotebookArchive* Notebook::createArchive(QSize const& resolution)
{
    return NotebookArchive::create(resolution);
}

NotebookArchive* Notebook::openArchive(QString const& path, QSize const& resolution)
{
    return NotebookArchive::open(path, resolution);
}

void Notebook::setArchive(NotebookArchive* archive)
{
    mArchive.reset(archive);
}
