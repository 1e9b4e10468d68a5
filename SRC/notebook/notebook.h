// The controller of one open notebook: it owns the notebook archive, the
// sheet editor that shows one of its sheets and the connection to the
// notebook's own kernel, and runs the evaluations.
#ifndef KALIX_NOTEBOOK_NOTEBOOK_H
#define KALIX_NOTEBOOK_NOTEBOOK_H

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class ComboBox;
class Command;
class QTextEdit;
class KernelHandler;
class MTmemoryData;
class MTudsKernel;
class NotebookArchive;
class NotebookSettings;
class QPrinter;
class SheetDocument;
class SheetEdit;
class NotebookEvaluation;
class EvaluationClient;
class TextColorButton;
class QWidget;

class Notebook : public QObject {
    Q_OBJECT
    friend class KernelHandler;

public:
    enum EvaluateState {
        EvalIdle = 0,
        EvalStartingKernel = 1,
        EvalInput = 2,
        EvalFromBegin = 4,
        EvalToEnd = 5,
        EvalAny = 6
    };
    enum KernelState { NoKernel = 0, KernelStarting = 1, KernelBusy = 2, KernelReady = 3 };
    // The tag of every request: whose reply it is.
    enum RequestTag : intptr_t { kUserCommand = 0, kHiddenCommand = 1, kReplotCommand = 2 };
    // Events posted to the notebook.
    enum {
        kEvaluateNextKernelMessage = 1200,
        kRunCommandKernelMessage = 1201,
        kErrorKernelMessage = 1202,
        kSystemKernelMessage = 1203,
        kInputWantedKernelMessage = 1204,
        kTextInputWantedKernelMessage = 1205,
        kCompletionKernelMessage = 1206,
        kHelpKernelMessage = 1207
    };
    // How long a kernel may take to start and a system request to run.
    static constexpr int kStartTimeoutMs = 30000;
    static constexpr int kSystemTimeoutMs = 30000;

    // Constructs the notebook, then lets it initialise itself.
    static Notebook* create(QWidget* parent);
    ~Notebook() override;

    // The notebook's command of that name and argument, made on the first
    // request; null for a name the notebook does not serve.
    virtual Command* command(QString const& name, QString const& argument);
    // How many names the registry answers.
    static int commandCount();

    SheetEdit* edit() const;
    NotebookArchive* archive() const { return mArchive.get(); }
    // Whether an archive is loaded.
    bool isValid() const { return mArchive != nullptr; }
    // An editor that may be changed, and no evaluation runs.
    bool isEditable() const;
    // The editor's modified flag; false without an editor.
    bool isModified() const;
    void setModified(bool modified);

    QString const& documentPath() const { return mDocumentPath; }
    // Stores the path and tells a connected kernel.
    void setDocumentPath(QString const& path);
    bool isNamedDocument() const { return !mDocumentPath.isEmpty(); }
    // The file name without its last extension; "Notebook" and the untitled
    // number for a notebook never saved.
    QString shortName() const;
    int untitledNumber() const { return mUntitledNumber; }

    // A new notebook with one empty calculation; false after an error box.
    bool newDocument();
    // Shows the sheet of the file (the main sheet for an empty name); the
    // shown path and sheet again changes nothing. False after an error box.
    bool openDocument(QString const& path, QString const& sheetName = QString());
    // Reads the shown sheet again from the file.
    void reloadDocument();
    // A new unnamed notebook holding the text of the file, modified.
    bool importTextFile(QString const& path);
    bool findText(QString const& text, bool matchCase, bool wholeWords, bool backwards);
    void replaceSelection(QString const& text);
    // Writes the archive to a temporary file beside path and renames it
    // over path, so that a failed save leaves the file as it was.
    bool save(QString const& path);
    // Asks to save a modified notebook; false keeps it open (Cancel, or a
    // failed save). Otherwise ends the kernel, schedules the deletion of the
    // editor, then of the notebook itself, and returns true.
    bool closeDocument();
    // The question of closeDocument alone: true when the notebook may close
    // (saved, or its changes given up). A close then asks no more, until
    // keepOpen() says that the close will not come.
    bool queryClose();
    void keepOpen() { mCloseAgreed = false; }
    void setupPrinter(QPrinter* printer);
    bool printDocument(QPrinter* printer);

    // Kernel connection.
    KernelState kernelState(uint64_t& memory, uint64_t& time) const;
    bool hasKernel() const { return mKernel != nullptr; }
    MTudsKernel* kernelConnection() const { return mKernel; }
    // Ends the connection without asking.
    void tearDownKernel();
    // The hidden command that assigns NOTEBOOKPATH and NOTEBOOKFILE; empty
    // without a path.
    QString assignNotebookPathCommand() const;
    // The whole start-up request: the path command, then, when the user lets
    // them run, the start-up script and commands.
    QString startUpCommandText(bool runStartUp) const;
    // Whether the start-up script and commands of the settings may run:
    // typed this session, or allowed for this path and text. With ask set,
    // an unknown answer is asked for (Run or Skip) and kept.
    bool startUpAllowed(bool ask);
    // The start-up script and commands now in the settings were typed by the
    // user and run without asking.
    void trustStartUpText();

    // Evaluation.
    EvaluateState evalState() const;
    void setEvalState(EvaluateState state);
    void startEvaluate(EvaluateState state);
    bool evaluateInput(QString const& text);
    bool evaluateCommand(QString const& text);
    virtual void insertEvaluatedOutput(char const* type, MTmemoryData* data);
    virtual void insertPlotOutput(char const* path);
    virtual void insertRecalculatePlotOutput(char const* path);
    void finishEvaluate(bool hidden);
    void stopAutoEvaluate(bool sendStop);

    bool typesetOutput() const { return mTypesetOutput; }
    bool prettyPrint() const { return mPrettyPrint; }
    long textWidth() const { return mTextWidth; }
    // Command texts waiting until the notebook is idle.
    QStringList const& pendingCommands() const;

    // Escaped for a double-quoted string of the kernel language.
    static QString escapeKalixString(QString const& text);

signals:
    void documentNameChanged();
    void modificationChanged(bool modified);
    void commandStateChanged();
    void kernelStateChanged();
    // The kernel asks for the help page of a command.
    void helpCommandWanted(QString const& command);
    // A note for the status bar of the notebook's window.
    void statusMessage(QString const& text);

public slots:
    // Commands the notebook serves itself (the registry binds them).
    void completeWord();
    void completeWordUpdate(Command& command);
    void textColor();
    void textColorUpdate(Command& command);
    void paraAlignLeft();
    void paraAlignLeftUpdate(Command& command);
    void paraAlignRight();
    void paraAlignRightUpdate(Command& command);
    void paraAlignCenter();
    void paraAlignCenterUpdate(Command& command);
    void paraAlignJustify();
    void paraAlignJustifyUpdate(Command& command);
    void insertInputText(QString const& text);
    void insertInputTextUpdate(Command& command);
    // Commands the editor serves, and those of other parts of the
    // controller, reached by the name of the command that calls.
    void forwardCommand();
    void forwardCommandUpdate(Command& command);
    void ownCommand();
    void ownCommandUpdate(Command& command);
    // The tool-bar formatting controls.
    void textFamily(QString const& family);
    void textFamilyUpdate(ComboBox& box);
    void textPointSize(int size);
    void textPointSizeUpdate(ComboBox& box);
    void setTextColor(QColor const& color);
    void textColorUpdate(TextColorButton& button);

    void startKernel();
    void startKernelUpdate(Command& command);
    void disconnectKernel();
    void disconnectKernelUpdate(Command& command);

    void evaluateInput();
    void evaluateInputUpdate(Command& command);
    void evaluateFromBegin();
    void evaluateFromBeginUpdate(Command& command);
    void evaluateToEnd();
    void evaluateToEndUpdate(Command& command);
    void evaluateAny();
    void evaluateAnyUpdate(Command& command);
    void readCommands();
    void readCommandsUpdate(Command& command);
    void stopEvaluation();
    void stopEvaluationUpdate(Command& command);
    void typesetMathOutput();
    void typesetMathOutputUpdate(Command& command);
    void prettyPrintOutput();
    void prettyPrintOutputUpdate(Command& command);
    void setTextWidth();
    void setTextWidthUpdate(Command& command);
    void viewPlotRecalculate();
    void viewPlotRecalculateUpdate(Command& command);
    void viewPlotStopRecalculate();
    void viewPlotStopRecalculateUpdate(Command& command);

    // Saves under the notebook's path, or asks for one.
    bool saveDocument();
    void saveDocumentUpdate(Command& command);
    bool saveDocumentAs();
    // Writes the sheet as plain text to a file the user chooses.
    void exportDocument();
    void documentProperties();
    // Edits the notebook's default formats; a change marks the notebook
    // modified, so that it is saved.
    void defaultStyles();
    void defaultStylesUpdate(Command& command);

protected:
    explicit Notebook(QWidget* parent);

    virtual void init(QWidget* parent);
    // The editor an init() of a derived notebook made.
    void setEdit(SheetEdit* edit);
    // Takes the next untitled number.
    virtual void prepareNewDocument();
    // The archive of a new notebook and of an opened file; both throw
    // IOException.
    virtual NotebookArchive* createArchive(QSize const& resolution);
    virtual NotebookArchive* openArchive(QString const& path, QSize const& resolution);

    // Replaces the settings; true when they differ from the old ones.
    bool replaceSettings(NotebookSettings const& settings);

    // Takes the archive over, deleting the one it replaces.
    void setArchive(NotebookArchive* archive);

    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    // Starts the kernel program and connects to it; null when that fails.
    virtual MTudsKernel* connectKernel(QByteArray const& program, KernelHandler* handler);
    // Asks whether the start-up script and commands may run: true for Run.
    virtual bool askStartUp(QString const& script, QString const& commands);
    // Runs a system request of the kernel; its outputs go into the sheet
    // and its exit code (-1 for a failed start, a crash or a time-out) is
    // returned.
    int runSystemCommand(QString const& commandLine);
    // A critical box with the text.
    virtual void showError(QString const& text);
    // A file that could not be opened: names the file and the cause.
    virtual void showOpenError(QString const& path, QString const& cause);
    // The answer to saving a modified notebook: Yes, No or Cancel.
    virtual int askSaveChanges();
    // A file name from a save dialog over the editor; empty when cancelled.
    // The chosen filter goes into selectedFilter when given.
    QString askSaveFileName(QString const& caption, QString const& filter,
                            QString* selectedFilter = nullptr);

    // The editor as a text view, null without one.
    virtual QTextEdit* editorWidget() const;
    // An editor that is not read-only.
    bool editorWritable() const;

    // Whether there is a sheet to evaluate in.
    virtual bool hasSheet() const;
    // Replaces the evaluation (a notebook whose sheet is no editor brings
    // its own), before any evaluation runs.
    void setEvaluation(std::unique_ptr<NotebookEvaluation> evaluation);
    // What an evaluation of this notebook is given of the kernel connection.
    EvaluationClient& evaluationClient() const;
    // The sheet model evaluated in: the editor's sheet, null without one.
    virtual SheetDocument* evaluatedSheet() const;
    // Word completion in the sheet.
    virtual bool sheetHasWordFromContext() const;
    virtual QString sheetWordFromContext(int& start, int& end);
    virtual void sheetInsertCompletion(int start, int end, char const* list, char const* prefix);

private:
    // Sends a request with the tag; false when it could not be sent.
    bool sendRequest(QString const& text, RequestTag tag);
    void startStatusTimer();

    // The start-up request when the kernel reports ready; behind another
    // request, it leaves the kernel state and the status timer alone.
    // False when it could not be sent.
    bool runStartUp(bool behind = false);
    void kernelQuit();
    // What the kernel reports: its state (with commands the command states
    // too) and the output settings it runs with.
    void kernelStateReported(bool commands);
    void kernelOutputReported(bool typeset, bool prettyPrint, long textWidth);
    // Whether a start waits for the kernel's first ready.
    bool startWaiting() const { return mStartWaiting; }
    void setAlignment(int flag);
    void alignmentUpdate(Command& command, int flag);
    QWidget* dialogParent() const;

    // Cleared when the editor is deleted, by whoever deletes it.
    QPointer<SheetEdit> mEdit;
    std::unique_ptr<NotebookArchive> mArchive;
    QString mDocumentPath;

    MTudsKernel* mKernel = nullptr;
    int mKernelFd = -1;
    std::unique_ptr<KernelHandler> mHandler;
    int mStatusTimer = 0;
    bool mTypesetOutput = true;
    bool mPrettyPrint = true;
    long mTextWidth = 80;
    int mCompletionStart = 0;
    int mCompletionEnd = 0;
    // Hashes of start-up texts typed or allowed this session.
    QStringList mTrustedStartUp;
    bool mStartWaiting = false;
    bool mCloseAgreed = false;
    // Declared last: made first in the constructor's body, they live until
    // the destructor's body has ended the kernel.
    class EvaluationLink;
    std::unique_ptr<EvaluationLink> mEvaluationLink;
    std::unique_ptr<NotebookEvaluation> mEvaluation;
    // The sheet shown, whose references decide which members a save keeps.
    SheetDocument* shownSheet() const;
    // The folder file dialogs start in.
    QString fileDialogDir() const;
    // Empties the editor and lets go of the sheet it showed.
    void detachSheet();

    static int gUnnamedIdx;

    int mUntitledNumber = 0;
};

#endif
