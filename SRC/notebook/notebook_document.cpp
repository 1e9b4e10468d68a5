// The document life cycle of a notebook: its name, saving through a
// temporary file, saving under a new name, properties and printer set-up.
#include "notebook.h"

#include "sheetedit.h"
#include "sheetevaluation.h"

#include "dialogs/notebookpropertiesdlg.h"
#include "sheet/archiveentry.h"
#include "sheet/io/ioexception.h"
#include "sheet/io/zel_token.h"
#include "sheet/notebookarchive.h"
#include "sheet/notebooksettings.h"
#include "sheet/sheetdocument.h"
#include "shell/application.h"
#include "shell/dialoghelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryFile>
#include <QWidget>

#include <cstdio>

namespace {

void errorBox(QWidget* parent, QString const& text)
{
    QMessageBox::critical(parent, messageBoxTitle(), text, QMessageBox::Ok);
}

// Lets the sheet entry write the editor's sheet while it lives.
class SheetWriterLink {
public:
    SheetWriterLink(NotebookArchiveWorksheetEntry* entry, SheetEdit* edit) : mEntry(entry)
    {
        if (mEntry)
            mEntry->setWriter([edit](QIODevice& d) { edit->putXml(d); });
    }
    ~SheetWriterLink()
    {
        if (mEntry)
            mEntry->setWriter(nullptr);
    }
    SheetWriterLink(SheetWriterLink const&) = delete;
    SheetWriterLink& operator=(SheetWriterLink const&) = delete;

private:
    NotebookArchiveWorksheetEntry* mEntry;
};

} // namespace

int Notebook::gUnnamedIdx = 0;

QString Notebook::shortName() const
{
    if (!isNamedDocument())
        return tr("Notebook") + QString::number(mUntitledNumber);
    QString name = mDocumentPath.mid(mDocumentPath.lastIndexOf(QLatin1Char('/')) + 1);
    int const dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

void Notebook::prepareNewDocument()
{
    mUntitledNumber = ++gUnnamedIdx;
}

QWidget* Notebook::dialogParent() const
{
    if (mEdit)
        return mEdit;
    return qobject_cast<QWidget*>(parent());
}

SheetDocument* Notebook::shownSheet() const
{
    return mEdit ? mEdit->document() : nullptr;
}

bool Notebook::save(QString const& path)
{
    if (!mArchive)
        return false;
    if (mEdit)
        mEdit->deaktivateInlineObject();

    // The temporary file lives in the target's folder, so that one rename
    // replaces the target and never copies across file systems.
    QFileInfo const target(path);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/kxnbXXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open()) {
        errorBox(dialogParent(), tr("Can not create temporary files."));
        return false;
    }
    QString const tempPath = temp.fileName();
    temp.close();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The shown sheet is written from the editor; the link lasts for this
    // save only, so the archive never holds a pointer to a gone editor.
    SheetWriterLink link(mEdit ? mArchive->mainSheet() : nullptr, mEdit);
    try {
        SheetDocument* sheet = shownSheet();
        mArchive->save(tempPath, sheet ? sheet->unusedEntries() : QSet<QString>());
    } catch (IOException const& e) {
        QApplication::restoreOverrideCursor();
        errorBox(dialogParent(), e.message());
        return false; // the temporary file goes with temp
    }
    QApplication::restoreOverrideCursor();

    // A replaced file keeps its permissions; a new one is readable by all.
    QFile::setPermissions(tempPath, QFileInfo::exists(path)
                                        ? QFile::permissions(path)
                                        : QFile::permissions(tempPath) | QFile::ReadGroup | QFile::ReadOther);
    temp.setAutoRemove(false);
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) !=
        0) {
        QFile::remove(tempPath);
        errorBox(dialogParent(), tr("Could not save to original file."));
        return false;
    }
    if (mEdit)
        mEdit->setModified(false);
    return true;
}

bool Notebook::saveDocument()
{
    return isNamedDocument() ? save(mDocumentPath) : saveDocumentAs();
}

int Notebook::askSaveChanges()
{
    QString const text = isNamedDocument()
                             ? tr("The Notebook has been modified.\nSave changes to %1?").arg(mDocumentPath)
                             : tr("The Notebook has been modified.\nSave changes?");
    QMessageBox box(QMessageBox::Warning, messageBoxTitle(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec();
}

bool Notebook::closeDocument()
{
    if (mEdit) {
        mEdit->deaktivateInlineObject();
        if (mEdit->isModified()) {
            int const answer = askSaveChanges();
            if (answer == QMessageBox::Cancel)
                return false;
            if (answer == QMessageBox::Yes && !saveDocument())
                return false;
        }
    }
    tearDownKernel();
    mSheetEvaluation.reset();
    mSheetEvaluationEditor = nullptr;
    if (mEdit) {
        mEdit->close();
        mEdit->deleteLater();
        mEdit = nullptr;
    }
    deleteLater();
    return true;
}

bool Notebook::saveDocumentAs()
{
    QString const startDir =
        isNamedDocument() ? QFileInfo(mDocumentPath).absolutePath() : theApp()->defaultFileDir();
    QString path = QFileDialog::getSaveFileName(dialogParent(), tr("Save Notebook"), startDir,
                                                tr("Kalix Notebooks (*.kq);;All Files (*)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return false;
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".kq");
    if (QFileInfo::exists(path) &&
        QMessageBox::warning(dialogParent(), messageBoxTitle(),
                             tr("The file %1 already exists.\nDo you want to overwrite it?").arg(path),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return false;
    theApp()->setDefaultFileDir(path);
    // The notebook's own file counts as in use; other windows join once the
    // application lists the notebooks it shows.
    if (isNamedDocument() && QFileInfo(path).absoluteFilePath() == QFileInfo(mDocumentPath).absoluteFilePath()) {
        QMessageBox::warning(dialogParent(), messageBoxTitle(),
                             tr("The file %1 is already in use.\nPlease choose another one.").arg(path));
        return false;
    }
    if (!save(path))
        return false;
    setDocumentPath(path);
    return true;
}

void Notebook::documentProperties()
{
    if (!mArchive)
        return;
    NotebookSettings* settings = mArchive->settings();
    NotebookPropertiesDlg dialog(settings->documentTitle(), settings->startUpScript(), settings->startUpCommand(),
                                 dialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings->setDocumentTitle(dialog.documentTitle());
    settings->setStartUpScript(dialog.startUpScript());
    settings->setStartUpCommand(dialog.startUpCommand());
    if (mEdit) {
        mEdit->document()->setMetaInformation(QTextDocument::DocumentTitle, dialog.documentTitle());
        mEdit->setModified(true);
    }
}

void Notebook::setupPrinter(QPrinter* printer)
{
    if (!printer)
        return;
    PageStyle style;
    if (SheetDocument* sheet = shownSheet())
        style = sheet->pageStyle();
    else if (mArchive)
        style = mArchive->settings()->defaultPageStyle(Zel::tok_body);
    else
        style = theApp()->defaultNotebookSettings()->defaultPageStyle(Zel::tok_body);
    printer->setPageSize(QPageSize(QPageSize::PageSizeId(style.pageSize())));
    printer->setPageOrientation(QPageLayout::Portrait);
    QString const title = mArchive ? mArchive->settings()->documentTitle() : QString();
    printer->setDocName(title.isEmpty() ? shortName() : title);
}
