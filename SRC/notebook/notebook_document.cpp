// The document life cycle of a notebook: making, opening, reloading and
// importing, its name, saving through a temporary file, saving under a new
// name, export, properties, printer set-up and printing.
#include "notebook.h"
#include "notebookevaluation.h"

#include "sheetedit.h"

#include "dialogs/notebookpropertiesdlg.h"
#include "notebook/sheetoutput.h"
#include "sheet/archiveentry.h"
#include "sheetio/ioexception.h"
#include "sheetio/stagedfile.h"
#include "sheetio/zel_token.h"
#include "sheetio/zipentry.h"
#include "sheet/notebookarchive.h"
#include "sheet/notebooksettings.h"
#include "sheet/sheetbudget.h"
#include "sheet/sheetdocument.h"
#include "notebookservices.h"
#include "sheet/sheetservices.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"
#include "uicore/waitcursor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextStream>
#include <QWidget>

#include <exception>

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

// The sheet entry of that name, or the main sheet for an empty name; null
// when the archive has no such sheet.
NotebookArchiveWorksheetEntry* worksheet(NotebookArchive* archive, QString const& name)
{
    if (!archive)
        return nullptr;
    if (name.isEmpty()) {
        try {
            return archive->mainSheet();
        } catch (IOException const&) {
            return nullptr;
        }
    }
    NotebookArchiveEntry* entry = archive->entry(name);
    return entry ? entry->asWorksheet() : nullptr;
}

}  // namespace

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
    if (mEdit)
        mEdit->insertCalculation();
}

bool Notebook::isModified() const
{
    return mEdit && mEdit->isModified();
}

void Notebook::setModified(bool modified)
{
    if (mEdit)
        mEdit->setModified(modified);
}

bool Notebook::newDocument()
{
    if (!mEdit)
        return false;
    try {
        setArchive(createArchive(deviceResolution(mEdit)));
        mEdit->initSettings(*mArchive->settings());
        mEdit->setEntryName(mArchive->mainSheet()->name());
    } catch (IOException const& e) {
        mArchive.reset();
        setModified(false);
        showError(e.message());
        return false;
    }
    prepareNewDocument();
    setModified(false);
    return true;
}

void Notebook::detachSheet()
{
    mEdit->setEntryName(QString());
    mEdit->clearContents();
}

bool Notebook::openDocument(QString const& path, QString const& sheetName)
{
    if (!mEdit)
        return false;
    mEdit->deaktivateInlineObject();
    if (mArchive) {
        if (path == mDocumentPath) {
            NotebookArchiveWorksheetEntry* shown = worksheet(mArchive.get(), sheetName);
            if (shown && shown->name() == mEdit->entryName())
                return true;
        }
        detachSheet();
    }

    WaitCursor wait;
    std::unique_ptr<NotebookArchive> opened;
    // The archive shown before a new one is tried: the sheet registers its
    // objects in the notebook's archive while it is read, but a sheet that
    // fails to read leaves the notebook as it was, empty, neither named
    // after the file nor holding its archive, so that saving cannot write
    // half of the sheet over the file.
    std::unique_ptr<NotebookArchive> previous;
    bool replaced = false;
    auto fail = [&](IOException const& e) {
        opened.reset();
        if (replaced) {
            mArchive = std::move(previous);
            replaced = false;
        }
        mEdit->setEntryName(QString());
        mEdit->clearContents();
        if (mArchive)
            mEdit->initSettings(*mArchive->settings());
        setModified(false);
        showOpenError(path, e.message());
        return false;
    };
    try {
        NotebookArchive* archive = mArchive.get();
        if (!archive || path != mDocumentPath) {
            opened.reset(openArchive(path, deviceResolution(mEdit)));
            archive = opened.get();
            mEdit->initSettings(*archive->settings());
        }
        NotebookArchiveWorksheetEntry* sheet =
            sheetName.isEmpty() ? archive->mainSheet() : worksheet(archive, sheetName);
        if (!sheet)
            throw NotebookArchiveIOException(NotebookArchiveIOException::EntryMissing);
        if (opened) {
            previous = std::move(mArchive);
            mArchive = std::move(opened);
            replaced = true;
        }
        ZipArchiveEntryReader reader(archive->unZipFile(), sheet->name());
        if (!reader.open(QIODevice::ReadOnly))
            throw IOException(IOException::ReadFailed);
        mEdit->readXml(reader);
        // The cursor waits where Return evaluates.
        mEdit->moveToNearestInput();
        mEdit->setEntryName(sheet->name());
        if (replaced) {
            previous.reset();
            setDocumentPath(path);
        }
    } catch (IOException const& e) {
        return fail(e);
    } catch (std::exception const&) {
        // A sheet too large for memory (a text of gigabytes in a few KiB of
        // zip) fails like an unreadable one.
        return fail(IOException(IOException::ReadFailed));
    }
    QTextDocument* document = mEdit->document();
    if (document->metaInformation(QTextDocument::DocumentTitle).isEmpty())
        document->setMetaInformation(QTextDocument::DocumentTitle,
                                     mArchive->settings()->documentTitle());
    setModified(false);
    return true;
}

void Notebook::reloadDocument()
{
    if (!mArchive || !mEdit || mEdit->entryName().isEmpty() || mDocumentPath.isEmpty())
        return;
    QString const path = mDocumentPath;
    QString const sheet = mEdit->entryName();
    // With the path emptied the request is not taken for the shown sheet.
    mDocumentPath.clear();
    if (!openDocument(path, sheet) && mDocumentPath.isEmpty())
        mDocumentPath = path;  // a failed read leaves the notebook named
}

bool Notebook::importTextFile(QString const& path)
{
    if (!mEdit)
        return false;
    mEdit->deaktivateInlineObject();
    // Only a plain file: a pipe waits for a writer, a device never ends.
    QFile file(path);
    QString text;
    bool read =
        NotebookArchive::isReadableFile(path) && file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (read) {
        // A text too large for memory fails like an unreadable file.
        try {
            text = QTextStream(&file).readAll();
        } catch (std::exception const&) {
            read = false;
        }
    }
    if (!read) {
        showError(tr("Can not open '%1'.").arg(path));
        return false;
    }
    // Each line is a paragraph: no more than a sheet may hold.
    if (qint64 const lines = Sheet::blockBreaks(text) + 1; lines > Sheet::kMaxSheetBlocks) {
        showOpenError(path, SheetBlocksRefused(lines).message());
        return false;
    }
    if (qint64 const characters = text.size() + 1 - text.count(QLatin1String("\r\n"));
        characters > Sheet::kMaxSheetCharacters) {
        showOpenError(path, SheetCharactersRefused(characters).message());
        return false;
    }
    if (mArchive)
        detachSheet();
    try {
        std::unique_ptr<NotebookArchive> created(createArchive(deviceResolution(mEdit)));
        mEdit->initSettings(*created->settings());
        mEdit->setEntryName(created->mainSheet()->name());
        setArchive(created.release());
    } catch (IOException const& e) {
        mArchive.reset();
        setModified(false);
        showError(e.message());
        return false;
    }
    // Set without undo, in the notebook's body format.
    bool const undo = mEdit->document()->isUndoRedoEnabled();
    mEdit->setUndoRedoEnabled(false);
    QTextCursor cursor = mEdit->textCursor();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    mEdit->setUndoRedoEnabled(undo);
    setModified(true);
    return true;
}

bool Notebook::findText(QString const& text, bool matchCase, bool wholeWords, bool backwards)
{
    return mEdit && mEdit->findText(text, matchCase, wholeWords, backwards);
}

void Notebook::replaceSelection(QString const& text)
{
    if (mEdit)
        mEdit->replaceSelection(text);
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
    mEvaluation->flushOutput();

    // Saving through a symbolic link writes the file it names and keeps the
    // link (not one another user placed in a shared folder); anything at the
    // path that is not a plain file (a device, a pipe) is never replaced.
    StagedFile staged(path);
    if (!staged.replaceable()) {
        errorBox(dialogParent(), staged.refusal().isEmpty() ? tr("Could not save to original file.")
                                                            : staged.refusal());
        return false;
    }
    if (!staged.open(QStringLiteral("kxnb"))) {
        errorBox(dialogParent(), tr("Can not create temporary files."));
        return false;
    }
    QString const tempPath = staged.temporaryPath();
    staged.temporary().close();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The shown sheet is written from the editor; the link lasts for this
    // save only, so the archive never holds a pointer to a gone editor.
    // An editor that shows no sheet (a failed open) writes nothing: the
    // sheets keep what the file holds.
    SheetWriterLink link(mEdit && !mEdit->entryName().isEmpty()
                             ? worksheet(mArchive.get(), mEdit->entryName())
                             : nullptr,
                         mEdit);
    try {
        SheetDocument* sheet = shownSheet();
        mArchive->save(tempPath, sheet ? sheet->unusedEntries() : QSet<QString>());
    } catch (IOException const& e) {
        QApplication::restoreOverrideCursor();
        errorBox(dialogParent(), e.message());
        return false;  // the temporary file goes with staged
    }
    QApplication::restoreOverrideCursor();

    if (!staged.commit()) {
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

void Notebook::saveDocumentUpdate(Command& command)
{
    command.setEnabled(isModified());
}

int Notebook::askSaveChanges()
{
    QString const text =
        isNamedDocument()
            ? tr("The Notebook has been modified.\nSave changes to %1?").arg(mDocumentPath)
            : tr("The Notebook has been modified.\nSave changes?");
    QMessageBox box(QMessageBox::Warning, messageBoxTitle(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec();
}

bool Notebook::queryClose()
{
    if (mCloseAgreed)
        return true;
    mEvaluation->flushOutput();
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
    mCloseAgreed = true;
    return true;
}

bool Notebook::closeDocument()
{
    if (!queryClose())
        return false;
    tearDownKernel();
    mEvaluation->dropSheet();
    if (mEdit) {
        mEdit->close();
        mEdit->deleteLater();
        mEdit = nullptr;
    }
    deleteLater();
    return true;
}

QString Notebook::fileDialogDir() const
{
    return isNamedDocument() ? QFileInfo(mDocumentPath).absolutePath() : FileDialogFolder::start();
}

QString Notebook::askSaveFileName(QString const& caption, QString const& filter,
                                  QString* selectedFilter)
{
    // A dialog object rather than the static call, so that it is a widget
    // that can be found while it runs.
    QFileDialog dialog(dialogParent(), caption, fileDialogDir(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

bool Notebook::saveDocumentAs()
{
    QString path =
        askSaveFileName(tr("Save Notebook"), tr("Kalix Notebooks (*.kq);;All Files (*)"));
    if (path.isEmpty())
        return false;
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".kq");
    if (QFileInfo::exists(path) &&
        QMessageBox::warning(
            dialogParent(), messageBoxTitle(),
            tr("The file %1 already exists.\nDo you want to overwrite it?").arg(path),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return false;
    FileDialogFolder::remember(path);
    // A file that a window shows is in use, this notebook's own one too.
    bool const own = isNamedDocument() && QFileInfo(path).absoluteFilePath() ==
                                              QFileInfo(mDocumentPath).absoluteFilePath();
    NotebookServices* services = NotebookServices::provider();
    if (own || (services && services->isDocumentOpen(path))) {
        QMessageBox::warning(
            dialogParent(), messageBoxTitle(),
            tr("The file %1 is already in use.\nPlease choose another one.").arg(path));
        return false;
    }
    if (!save(path))
        return false;
    setDocumentPath(path);
    return true;
}

void Notebook::exportDocument()
{
    if (!mEdit)
        return;
    QString const text = tr("Plain Text Files (*.txt)");
    QString const html = tr("HTML Files (*.html *.htm)");
    QString chosen;
    QString path = askSaveFileName(
        tr("Export Notebook"), text + QStringLiteral(";;") + html + tr(";;All Files (*)"), &chosen);
    if (path.isEmpty())
        return;
    // The file's suffix decides the form; a name without one gets that of
    // the chosen filter.
    QString suffix = QFileInfo(path).suffix().toLower();
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) {
        suffix = chosen == html ? QStringLiteral("html") : QStringLiteral("txt");
        path += QLatin1Char('.') + suffix;
    }
    FileDialogFolder::remember(path);
    mEdit->deaktivateInlineObject();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        showOutputResult(mEdit, mEdit->document()->exportHtml(path, askInBox(mEdit)));
    else
        showOutputResult(mEdit, mEdit->document()->exportPlainText(path));
}

void Notebook::documentProperties()
{
    if (!mArchive)
        return;
    NotebookSettings* settings = mArchive->settings();
    NotebookPropertiesDlg dialog(settings->documentTitle(), settings->startUpScript(),
                                 settings->startUpCommand(), dialogParent());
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
        style = SheetServices::notebookDefaults().defaultPageStyle(Zel::tok_body);
    printer->setPageSize(QPageSize(QPageSize::PageSizeId(style.pageSize())));
    printer->setPageOrientation(QPageLayout::Portrait);
    QString const title = mArchive ? mArchive->settings()->documentTitle() : QString();
    printer->setDocName(title.isEmpty() ? shortName() : title);
}

bool Notebook::printDocument(QPrinter* printer)
{
    if (!printer || !mEdit)
        return false;
    mEdit->deaktivateInlineObject();
    return mEdit->printDocument(printer);
}
