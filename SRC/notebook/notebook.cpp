/*
 * Ties a notebook together: its editor, its archive with the settings, its kernel connection and
 * the evaluation that runs requests. The evaluation reaches the notebook only through
 * EvaluationLink, which forwards requests, errors and status and puts further steps into the event
 * queue. A notebook is made by create, which constructs it and then gives it an editor; the
 * destructor takes the parts down in a fixed order, kernel first and editor last. Word completion,
 * settings changes and the document path are handled here too, most of them doing nothing when the
 * editor or archive they need is absent.
 */
#include "notebook.h"

#include "kernelhandler.h"
#include "notebookevaluation.h"
#include "wordcompletion.h"

#include "sheetedit.h"

#include "client/mt_kernel.h"
#include "sheet/notebookarchive.h"
#include "sheet/notebooksettings.h"
#include "uicore/command.h"
#include "stylepanes/defaultstylesdlg.h"
#include "uicore/dialoghelpers.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTextEdit>
#include <QWidget>

// The notebook's side of its evaluation: the kernel connection, the sheet
// and the notebook's events, and nothing else of the notebook.
class Notebook::EvaluationLink : public EvaluationClient {
public:
    explicit EvaluationLink(Notebook& notebook) : mNotebook(notebook) {}

    // Without a handler there is no stored state to ask, and the answer is NoKernel.
    KernelState kernelState() const override
    {
        return mNotebook.mHandler ? mNotebook.mHandler->state() : NoKernel;
    }
    bool hasKernel() const override { return mNotebook.mKernel && mNotebook.mHandler; }
    void startKernel() override { mNotebook.startKernel(); }
    // Gives false without a kernel or handler, so the caller learns that nothing was sent.
    bool sendRequest(QString const& text, RequestTag tag) override
    {
        return hasKernel() && mNotebook.sendRequest(text, tag);
    }
    void sendStop() override
    {
        if (mNotebook.mKernel)
            mNotebook.mKernel->send_stop();
    }
    bool hasSheet() const override { return mNotebook.hasSheet(); }
    SheetDocument* evaluatedSheet() const override { return mNotebook.evaluatedSheet(); }
    void showError(QString const& text) override { mNotebook.showError(text); }
    void showStatus(QString const& text) override { emit mNotebook.statusMessage(text); }
    // The next step runs from the event loop, not inside the caller, which may be in the middle of
    // a kernel callback.
    void postNextStep() override
    {
        QCoreApplication::postEvent(&mNotebook,
                                    new QEvent(QEvent::Type(kEvaluateNextKernelMessage)));
    }
    // Runs in the notebook's thread once control is back in its event loop. The notebook is the
    // context object, so work still queued when it is destroyed is dropped.
    void runLater(std::function<void()> work) override
    {
        QMetaObject::invokeMethod(&mNotebook, std::move(work), Qt::QueuedConnection);
    }
    // The end of a run leaves the kernel's state as it was: those who
    // follow the notebook's state hear of it all the same.
    void evaluationEnded() override { mNotebook.kernelStateReported(true); }

private:
    Notebook& mNotebook;
};

EvaluationClient& Notebook::evaluationClient() const
{
    return *mEvaluationLink;
}

SheetDocument* Notebook::evaluatedSheet() const
{
    return mEdit ? mEdit->document() : nullptr;
}
// The editor is made in a second step because it receives the notebook pointer, which should then
// refer to a fully constructed object.
Notebook* Notebook::create(QWidget* parent)
{
    auto* notebook = new Notebook(parent);
    notebook->init(parent);
    return notebook;
}

// The evaluation is built from the link, so mEvaluationLink has to be declared before mEvaluation:
// members are initialized in the order of declaration, whatever this list says. The link only
// stores the reference, as the notebook is not finished yet.
Notebook::Notebook(QWidget* parent)
    : QObject(parent),
      mEvaluationLink(std::make_unique<EvaluationLink>(*this)),
      mEvaluation(std::make_unique<NotebookEvaluation>(*mEvaluationLink))
{}

// Signals are blocked before the kernel goes down, so listeners hear nothing from a half-destroyed
// notebook. The evaluation lets go of the sheet before the editor is deleted.
Notebook::~Notebook()
{
    if (mStatusTimer)
        killTimer(mStatusTimer);
    mStatusTimer = 0;
    blockSignals(true);
    tearDownKernel();
    // The editor's document refers to the notebook: the editor goes first,
    // whoever deletes the notebook.
    mEvaluation->dropSheet();
    delete mEdit;
    mEdit = nullptr;
}

SheetEdit* Notebook::edit() const
{
    return mEdit;
}

bool Notebook::hasSheet() const
{
    return mEdit || editorWidget();
}

void Notebook::init(QWidget* parent)
{
    mEdit = new SheetEdit(this, parent);
}

// The destructor deletes the editor that is set here last.
void Notebook::setEdit(SheetEdit* edit)
{
    mEdit = edit;
}

NotebookArchive* Notebook::createArchive(QSize const& resolution)
{
    return NotebookArchive::create(resolution);
}

NotebookArchive* Notebook::openArchive(QString const& path, QSize const& resolution)
{
    return NotebookArchive::open(path, resolution);
}

// Takes ownership; the former archive and its settings are destroyed, so pointers to them must not
// be kept.
void Notebook::setArchive(NotebookArchive* archive)
{
    mArchive.reset(archive);
}

// A notebook without a kernel or handler is editable as long as it has a sheet and the evaluation
// is idle.
bool Notebook::isEditable() const
{
    // The editor's read-only state follows the kernel state.
    return hasSheet() && evalState() == EvalIdle &&
           (!mHandler || !mKernel ||
            (mHandler->state() != KernelStarting && mHandler->state() != KernelBusy));
}

// A running kernel is told the new path too, unless it is empty. While an evaluation runs, the
// command is posted as an event instead of being evaluated at once. The name change is signalled
// in either case, even for the same path.
void Notebook::setDocumentPath(QString const& path)
{
    mDocumentPath = path;
    if (mKernel && !path.isEmpty()) {
        QString const command = assignNotebookPathCommand();
        if (evalState() == EvalIdle)
            evaluateCommand(command);
        else
            QCoreApplication::postEvent(
                this, new KernelMessage(kRunCommandKernelMessage, command.toLocal8Bit()));
    }
    emit documentNameChanged();
}

// Returns only when the box is closed. The event loop keeps running meanwhile, so kernel events
// may arrive before the caller goes on.
void Notebook::showError(QString const& text)
{
    QMessageBox::critical(dialogParent(), messageBoxTitle(), text, QMessageBox::Ok);
}

void Notebook::showOpenError(QString const& path, QString const& cause)
{
    showError(tr("Can not open '%1': %2").arg(path, cause));
}

// The former evaluation is destroyed. The new one must not be null, as the destructor and the
// kernel handler use it unchecked.
void Notebook::setEvaluation(std::unique_ptr<NotebookEvaluation> evaluation)
{
    mEvaluation = std::move(evaluation);
}

void Notebook::sheetInsertCompletion(int start, int end, char const* list, char const* prefix)
{
    QTextEdit* editor = editorWidget();
    if (!editor)
        return;
    // Looks for a completer from an earlier call among the editor's own children and makes one
    // only if there is none.
    auto* completer = editor->findChild<WordCompleter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!completer)
        completer = new WordCompleter(editor);
    completer->insertCompletion(start, end, list, prefix);
}

bool Notebook::sheetHasWordFromContext() const
{
    QTextEdit* editor = editorWidget();
    return editor && WordCompletion::hasWordFromContext(*editor);
}

// Both positions are cleared first, so without an editor the caller gets 0, 0 and a null string.
QString Notebook::sheetWordFromContext(int& start, int& end)
{
    start = end = 0;
    QTextEdit* editor = editorWidget();
    return editor ? WordCompletion::wordFromContext(*editor, start, end) : QString();
}

// The two settings are compared by their XML before the assignment overwrites the old ones. Equal
// XML does not mark the sheet as modified. False means no archive or no change.
bool Notebook::replaceSettings(NotebookSettings const& settings)
{
    if (!mArchive)
        return false;
    NotebookSettings* own = mArchive->settings();
    bool const changed = own->toXml(false) != settings.toXml(false);
    *own = settings;
    if (changed && mEdit)
        mEdit->setModified(true);
    return changed;
}

// The dialog gets the archive's settings, and its result is taken over only when it is accepted.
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
