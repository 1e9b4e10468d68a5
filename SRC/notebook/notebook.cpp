#include "notebook.h"

#include "sheetedit.h"

#include "sheet/notebookarchive.h"

#include "sheet/notebooksettings.h"
#include "shell/command.h"
#include "styles/panes/defaultstylesdlg.h"

#include <QBuffer>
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

namespace {
QByteArray settingsXml(NotebookSettings const& settings)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    settings.putXml(buffer, false);
    return buffer.data();
}
} // namespace

bool Notebook::replaceSettings(NotebookSettings const& settings)
{
    if (!mArchive)
        return false;
    NotebookSettings* own = mArchive->settings();
    bool const changed = settingsXml(*own) != settingsXml(settings);
    *own = settings;
    if (changed && mEdit)
        mEdit->setModified(true);
    return changed;
}

void Notebook::defaultStyles()
{
    if (!mEdit || !mArchive)
        return;
    DefaultStylesDlg dialog(*mArchive->settings(), false, mEdit);
    if (dialog.exec() == QDialog::Accepted)
        replaceSettings(dialog.settings());
}

void Notebook::defaultStylesUpdate(Command& command)
{
    command.setEnabled(mEdit != nullptr);
}
