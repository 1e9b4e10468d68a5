/*
 * Builds and runs the top-level window that holds one notebook, with its side bar, font and colour
 * controls and kernel label. The constructor assembles the window without showing it; a caller
 * then creates or loads a document and finishes with initNotebookView(), or with abandon() on
 * failure. Opening and importing reuse a window whose notebook is untitled and unmodified, and
 * otherwise make a new one. Controls and notebook talk through signals in both directions. The
 * shared count of windows decides when the recent files are loaded and when a closing window saves
 * the preferences.
 */
#include "notebookwindow.h"

#include "helpwindow.h"

#include "application.h"
#include "sidebar.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"
#include "uicore/fontcombos.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "NBCONV/pqn2kqconvert.h"
#include "NBCONV/pqnimportdlg.h"
#include "uicore/textcolorbutton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

// Counts the windows that are constructed and not yet closed. Each window adds one in its
// constructor and takes it back once, in closeEvent() or the destructor, with mCounted telling
// whether that is still due.
int NotebookWindow::g_numFrames_ = 0;

namespace {

// The commands this window answers itself; command() turns to this table last.
const CommandEntry<NotebookWindow> kNotebookWindowCommands[] = {
    {"openDocument", &NotebookWindow::openDocument, nullptr, &NotebookWindow::openDocumentUpdate,
     false},
    {"importDocument", &NotebookWindow::importDocument, nullptr,
     &NotebookWindow::importDocumentUpdate, false},
};

void bringForward(NotebookWindow* window)
{
    window->show();
    window->raise();
    // The qualified call is needed because NotebookWindow::activateWindow(NotebookWindow*) hides
    // the QWidget method of that name.
    window->QWidget::activateWindow();
}

}  // namespace

// The order matters. The notebook, the side bar and the icon preferences must be in place before
// readUIFile(), because createComboBox(), createPopup() and command() use them. Reading the
// definition file here rather than in the MainWindow constructor lets the virtual calls reach this
// class's overrides.
NotebookWindow::NotebookWindow()
{
    // Closing the window also deletes it, so a pointer to it must not be kept past close().
    setAttribute(Qt::WA_DeleteOnClose);
    // Must come before readPreferences(), which takes a count of 1 to mean the first window.
    ++g_numFrames_;
    mCounted = true;
    mNotebook = Notebook::create(this);
    setNotebook(mNotebook);
    if (mNotebook->edit())
        setCentralWidget(mNotebook->edit());
    // The editor wires its own change signals to the window.
    connect(mNotebook, &Notebook::documentNameChanged, this, &NotebookWindow::documentNameChanged);
    connect(mNotebook, &Notebook::modificationChanged, this, &MainWindow::updateCommandStates);
    connect(mNotebook, &Notebook::commandStateChanged, this, &MainWindow::updateCommandStates);
    connect(mNotebook, &Notebook::kernelStateChanged, this, &NotebookWindow::updateKernelState);
    connect(mNotebook, &Notebook::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    // Help about a word of the sheet and the kernel's help requests.
    connect(mNotebook, &Notebook::helpCommandWanted, this,
            [](const QString& name) { HelpWindow::showCommand(name); });
    mSideBar = new SideBar(this);
    addDockWidget(Qt::RightDockWidgetArea, mSideBar);
    mSideBar->showCommandBar();
    // Connected ahead of the setUIMode() call below, so that a uiModeChanged sent from there
    // already reaches the side bar.
    connect(this, &MainWindow::uiModeChanged, mSideBar, &SideBar::setUIMode);
    createStatusBar();
    readPreferences();
    readUIFile();
    readToolBarPreferences(QStringLiteral("uibars"));
    setUIMode(kUIText);
    updateCommandStates();
}

NotebookWindow::~NotebookWindow()
{
    // Still set only when no accepted closeEvent() has run; the check keeps a window from being
    // subtracted twice.
    if (mCounted)
        --g_numFrames_;
}

NotebookWindow* NotebookWindow::newNotebookFrame()
{
    auto* window = new NotebookWindow;
    if (!window->mNotebook->newDocument()) {
        window->abandon();
        return nullptr;
    }
    window->initNotebookView();
    return window;
}

// Returns the window that already shows the file, if there is one, so a document isn't loaded into
// two windows. Otherwise returns a new window, or null when the file can't be opened. The path is
// made absolute first because windows are looked up by absolute path.
NotebookWindow* NotebookWindow::openNotebookFrame(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (NotebookWindow* window = theApp()->documentWindow(absolute, false))
        return window;
    auto* window = new NotebookWindow;
    if (!window->mNotebook->openDocument(absolute)) {
        window->abandon();
        return nullptr;
    }
    window->initNotebookView();
    theApp()->addRecentFile(absolute);
    return window;
}

// Disposes of a window whose document could not be made or loaded. Without clearing
// WA_QuitOnClose, closing it while no other window is visible could end the program.
// WA_DeleteOnClose then frees the window, so callers return without touching it again.
void NotebookWindow::abandon()
{
    setAttribute(Qt::WA_QuitOnClose, false);
    close();
}

// Call this after a document has been created or loaded. It can run more than once for a window,
// since an untitled window is reused for an opened or imported file.
void NotebookWindow::initNotebookView()
{
    const QString name = mNotebook->shortName();
    setWindowTitle(tr("%1 - Kalix Pro").arg(name));
    Application* app = theApp();
    // A reused window is already in the application's list and only gets its new name; adding it
    // again would list it twice.
    bool listed = false;
    for (int i = 0; i < app->windowListSize(); ++i)
        listed = listed || app->windowAt(i) == this;
    if (listed)
        app->changeWindowName(this, name);
    else
        app->addWindow(this, name);
    updateCommandStates();
    updateKernelState();
    if (mNotebook->edit())
        mNotebook->edit()->setFocus();
    show();
    mSideBar->readPreferences();
}

void NotebookWindow::createStatusBar()
{
    mKernelLabel = new QLabel(statusBar());
    mKernelLabel->setAlignment(Qt::AlignHCenter);
    // A sample text with wide numbers fixes the label's minimum size, so the status bar doesn't
    // shift as the figures grow. It is cleared again once measured.
    mKernelLabel->setText(QStringLiteral(" Mem 9999, T 99999 s "));
    mKernelLabel->setMinimumSize(mKernelLabel->sizeHint());
    mKernelLabel->clear();
    statusBar()->addPermanentWidget(mKernelLabel, 0);
    updateKernelState();
}

void NotebookWindow::readPreferences()
{
    QSettings settings;
    setIconPreferences(settings.value(QStringLiteral("ui/bigicons"), true).toBool(),
                       settings.value(QStringLiteral("ui/iconlabels"), false).toBool());
    move(settings.value(QStringLiteral("ui/x"), 50).toInt(),
         settings.value(QStringLiteral("ui/y"), 50).toInt());
    resize(settings.value(QStringLiteral("ui/width"), 750).toInt(),
           settings.value(QStringLiteral("ui/height"), 500).toInt());
    // Only the first window loads the recent files. A later one would replace the list the running
    // program has built up with the older stored one.
    if (g_numFrames_ <= 1) {
        QStringList files = settings.value(QStringLiteral("ui/recentfiles")).toStringList();
        files.removeAll(QString());
        theApp()->setRecentFiles(files);
    }
    statusBar()->setVisible(settings.value(QStringLiteral("ui/statusbar"), true).toBool());
}

// Called from closeEvent() when the last counted window goes. At that point Qt has not yet hidden
// the window, so isVisible() on the status bar of a window on screen still tells whether the user
// has it switched on.
void NotebookWindow::savePreferences()
{
    mSideBar->savePreferences();
    saveToolBarPreferences(QStringLiteral("uibars"));
    QSettings settings;
    settings.setValue(QStringLiteral("ui/statusbar"), statusBar()->isVisible());
    settings.setValue(QStringLiteral("ui/x"), pos().x());
    settings.setValue(QStringLiteral("ui/y"), pos().y());
    settings.setValue(QStringLiteral("ui/width"), width());
    settings.setValue(QStringLiteral("ui/height"), height());
    settings.setValue(QStringLiteral("ui/recentfiles"), theApp()->recentFiles());
}

// States 2 and 3 share the figures; an unknown state gives an empty text. The divisions drop the
// remainder: memory 5120 and time 12500 give " Mem 5, T 12 s ".
QString NotebookWindow::kernelStateText(int state, unsigned memory, unsigned time)
{
    switch (state) {
    case 0:
        return tr("Not Connected");
    case 1:
        return tr("Starting Up...");
    case 2:
    case 3:
        return tr(" Mem %1, T %2 s ").arg(memory / 1024).arg(time / 1000);
    default:
        return QString();
    }
}

void NotebookWindow::updateKernelState()
{
    // closeEvent() clears the pointer while the window still exists, so a late call must find
    // nothing to do.
    if (!mNotebook)
        return;
    uint64_t memory = 0, time = 0;
    const int state = mNotebook->kernelState(memory, time);
    mKernelLabel->setText(kernelStateText(state, unsigned(memory), unsigned(time)));
}

QIODevice* NotebookWindow::makeUISetupStream(QString& name)
{
    return theApp()->makeNotebookUISetupStream(name);
}

// The first match wins: MainWindow, then the side bar, then this window's own table. A name known
// to an earlier one therefore hides the same name further down. Returns null, with a warning, when
// none knows it.
Command* NotebookWindow::command(const QString& name, const QString& argument)
{
    // The notebook answers first, then the main window.
    if (Command* cmd = MainWindow::command(name, argument))
        return cmd;
    if (Command* cmd = mSideBar->command(name, argument))
        return cmd;
    if (Command* cmd = bindCommand(this, kNotebookWindowCommands, name, argument))
        return cmd;
    qWarning("Unknown command: '%s'", qPrintable(name));
    return nullptr;
}

// True means the name was dealt with, which includes a second combo of the same kind that is
// ignored with a warning. False means the name is not one of this window's combos.
bool NotebookWindow::createComboBox(const QString& name, ToolBar* bar)
{
    if (name == QLatin1String("textFamily")) {
        if (mFamilyCombo) {
            qWarning("UI file: second textFamily combo ignored");
            return true;
        }
        // The combo is a wide control, so its bar may only dock horizontally.
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        mFamilyCombo = new FontFamilyCombo(true, bar);
        bar->addWidget(mFamilyCombo);
        mFamilyCombo->setMeanWidth();
        connect(mFamilyCombo, &QComboBox::textActivated, mNotebook, &Notebook::textFamily);
        // Typed text arrives this way, while a choice from the list comes through textActivated.
        // The signal carries no text, so the slot reads it from the combo.
        connect(mFamilyCombo->lineEdit(), &QLineEdit::editingFinished, this,
                &NotebookWindow::setToolbarFontFamily);
        connect(mFamilyCombo, &ComboBox::update, mNotebook, &Notebook::textFamilyUpdate);
        // The bar's updateControls makes the combo refresh itself, and the combo's own update
        // signal in turn asks the notebook for the current value.
        connect(bar, &ToolBar::updateControls, mFamilyCombo, &ComboBox::updateState);
        return true;
    }
    if (name == QLatin1String("textSize")) {
        if (mSizeCombo) {
            qWarning("UI file: second textSize combo ignored");
            return true;
        }
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        mSizeCombo = new FontSizeCombo(bar);
        bar->addWidget(mSizeCombo);
        mSizeCombo->setFontSize(QApplication::font().pointSize());
        // The slot takes no argument, so Qt drops the text; list choices and typed sizes both end
        // in setToolbarFontSize(), which reads the number from the combo.
        connect(mSizeCombo, &QComboBox::textActivated, this, &NotebookWindow::setToolbarFontSize);
        connect(mSizeCombo->lineEdit(), &QLineEdit::editingFinished, this,
                &NotebookWindow::setToolbarFontSize);
        connect(mSizeCombo, &ComboBox::update, mNotebook, &Notebook::textPointSizeUpdate);
        connect(bar, &ToolBar::updateControls, mSizeCombo, &ComboBox::updateState);
        return true;
    }
    return false;
}

bool NotebookWindow::createPopup(const QString& name, ToolBar* bar)
{
    if (name != QLatin1String("textColor"))
        return false;
    // The button is built around a command, so the lookup has to succeed first; without it the
    // popup is refused.
    Command* cmd = command(name, QString());
    if (!cmd) {
        qWarning("UI file: textColor command missing");
        return false;
    }
    if (mColorButton) {
        qWarning("UI file: second textColor popup ignored");
        return true;
    }
    mColorButton = new TextColorButton(cmd, bar);
    bar->addWidget(mColorButton);
    // Sets the present icon size and style by hand, since the signals connected below report only
    // later changes.
    mColorButton->setIconSize(iconSize());
    mColorButton->setToolButtonStyle(iconLabels() ? Qt::ToolButtonTextUnderIcon
                                                  : Qt::ToolButtonIconOnly);
    connect(mColorButton, &TextColorButton::colorChanged, mNotebook, &Notebook::setTextColor);
    connect(mColorButton, &TextColorButton::update, mNotebook,
            qOverload<TextColorButton&>(&Notebook::textColorUpdate));
    connect(bar, &ToolBar::updateControls, mColorButton, &TextColorButton::updateState);
    connect(this, &QMainWindow::iconSizeChanged, mColorButton, &QToolButton::setIconSize);
    connect(this, &QMainWindow::toolButtonStyleChanged, mColorButton,
            &QToolButton::setToolButtonStyle);
    return true;
}

void NotebookWindow::setToolbarFontFamily()
{
    if (mFamilyCombo && mNotebook)
        mNotebook->textFamily(mFamilyCombo->currentText());
}

void NotebookWindow::setToolbarFontSize()
{
    // Sizes below 1 are ignored.
    if (!mSizeCombo || mSizeCombo->fontSize() < 1 || !mNotebook)
        return;
    mNotebook->textPointSize(mSizeCombo->fontSize());
    // Gives the keyboard back to the sheet so that the user can go on typing there.
    if (mNotebook->edit())
        mNotebook->edit()->setFocus(Qt::OtherFocusReason);
}

void NotebookWindow::setActivePlotView(QWidget* view)
{
    mSideBar->setActivePlotView(view);
}

void NotebookWindow::insertInput(const QString& text)
{
    if (!mNotebook || !mNotebook->edit())
        return;
    mNotebook->edit()->insertInput(text);
    bringForward(this);
}

bool NotebookWindow::canInsertInput() const
{
    return mNotebook && mNotebook->edit() && mNotebook->edit()->canInsertInput();
}

// Opens the file here only if this notebook is untitled and unmodified; otherwise a new window
// takes it and this one stays as it is. Returns true also when some window already shows the file.
bool NotebookWindow::openNotebook(const QString& path)
{
    if (mNotebook->isNamedDocument() || mNotebook->isModified())
        return openNotebookFrame(path) != nullptr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A file that another window shows is not opened a second time, also
    // when the caller did not look (an import that wrote over it).
    if (theApp()->documentWindow(absolute, false))
        return true;
    if (!mNotebook->openDocument(absolute)) {
        keepAfterFailedOpen();
        return false;
    }
    initNotebookView();
    theApp()->addRecentFile(absolute);
    return true;
}

void NotebookWindow::keepAfterFailedOpen()
{
    // The failed open emptied the untitled notebook; it gets a fresh empty
    // document instead of its window closing, which for the last window
    // would end the program over a file it could not read.
    if (mNotebook->isValid() && !mNotebook->isModified() && mNotebook->newDocument()) {
        // Refreshes the title, window list entry and kernel label for the fresh document.
        initNotebookView();
        return;
    }
    close();
}

// Chooses between this window and a new one by the same test as openNotebook(). Unlike there, the
// path isn't added to the recent files here.
bool NotebookWindow::importTextFile(const QString& path)
{
    if (mNotebook->isNamedDocument() || mNotebook->isModified()) {
        // The window made for the import goes when the import fails.
        NotebookWindow* window = newNotebookFrame();
        if (!window)
            return false;
        if (!window->mNotebook->importTextFile(QFileInfo(path).absoluteFilePath())) {
            window->abandon();
            return false;
        }
        window->initNotebookView();
        return true;
    }
    if (!mNotebook->importTextFile(QFileInfo(path).absoluteFilePath())) {
        keepAfterFailedOpen();
        return false;
    }
    initNotebookView();
    return true;
}

void NotebookWindow::documentNameChanged()
{
    // An untitled document has no file to reopen, so it stays out of the recent files.
    if (mNotebook->isNamedDocument())
        theApp()->addRecentFile(mNotebook->documentPath());
    theApp()->changeWindowName(this, mNotebook->shortName());
    setWindowTitle(tr("%1 - Kalix Pro").arg(mNotebook->shortName()));
    updateCommandStates();
}

// Acts only when the window passed is this one, so the same call can be made on several windows
// and just the one meant comes forward.
void NotebookWindow::activateWindow(NotebookWindow* wnd)
{
    if (wnd == this && !isActiveWindow())
        bringForward(this);
}

void NotebookWindow::openRecentDocument(const QString& path)
{
    // Only the active window reacts; if the request reaches several windows, the file is still
    // opened once.
    if (!isActiveWindow())
        return;
    if (theApp()->documentWindow(QFileInfo(path).absoluteFilePath(), true))
        return;
    // A file that could not be opened is dropped from the recent list.
    if (!openNotebook(path))
        theApp()->removeRecentFile(path);
}

void NotebookWindow::openDocument()
{
    QString path =
        QFileDialog::getOpenFileName(this, tr("Open Notebook"), theApp()->defaultFileDir(),
                                     tr("Kalix Notebooks (*.kq);;All Files (*)"));
    if (path.isEmpty())
        return;
    theApp()->setDefaultFileDir(path);
    if (!theApp()->documentWindow(QFileInfo(path).absoluteFilePath(), true))
        openNotebook(path);
}

void NotebookWindow::openDocumentUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void NotebookWindow::importDocument()
{
    QString path = QFileDialog::getOpenFileName(
        this, tr("Import Notebook"), theApp()->defaultFileDir(),
        tr("Kalix Pro 3.1 for Windows Notebooks (*.pqn);;Plain Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty())
        return;
    theApp()->setDefaultFileDir(path);
    if (theApp()->documentWindow(QFileInfo(path).absoluteFilePath(), true))
        return;
    // The file itself decides the route, not the filter picked in the dialog, so an old notebook
    // is converted whatever its extension.
    if (!PqnToKqConvert::isPqnFile(path))
        importTextFile(path);
    else
        importOldNotebook(path);
}

// Converts an old notebook to a .kq file and opens the result. Returns false when the user
// declines a question or the options dialog, or when the conversion or the opening fails.
bool NotebookWindow::importOldNotebook(const QString& path)
{
    QFileInfo info(path);
    // A source that already ends in .kq is its own target, so the question is about replacing its
    // content.
    const bool replace = info.suffix() == QLatin1String("kq");
    QString target = path;
    auto ask = [this](const QString& text) {
        return QMessageBox::question(this, messageBoxTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };
    if (replace) {
        if (!ask(tr("The file %1 will be converted to the new Notebook format.\nDo you want to "
                    "replace the existing Notebooks content?")
                     .arg(path)))
            return false;
    } else {
        int dot = path.lastIndexOf(QLatin1Char('.'));
        int slash = path.lastIndexOf(QLatin1Char('/'));
        // A dot counts as the start of an extension only after the last slash. "/nb/plot.pqn" has
        // its dot at 8 and slash at 3 and gives "/nb/plot.kq"; "/a.b/notes" has its dot at 2 and
        // slash at 4, so the whole path is kept and becomes "/a.b/notes.kq".
        target = (dot > slash ? path.left(dot) : path) + QStringLiteral(".kq");
        if (QFileInfo::exists(target) &&
            !ask(tr("The Notebook will be converted and saved as %1,\nbut that file already "
                    "exists.\nDo you want to overwrite the existing Notebook?")
                     .arg(target)))
            return false;
    }
    PqnImportDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PqnToKqConvert converter;
    converter.setBreakLines(dialog.breakLines());
    converter.setFontSubstitution(dialog.substituteAllFonts() ? PqnToKqConvert::SubstituteAll
                                                              : PqnToKqConvert::SubstituteMissing);
    // The converter stages its result beside the file the target names and
    // replaces that file only when complete, also when it is the source.
    const int result = converter.convert(path, target);
    if (result != 0) {
        QMessageBox::warning(this, messageBoxTitle(), tr("The conversion of the Notebook failed."));
        return false;
    }
    return openNotebook(target);
}

void NotebookWindow::importDocumentUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

// With no notebook, or one without a document, there is nothing to ask and the window may close.
bool NotebookWindow::queryClose()
{
    return !mNotebook || !mNotebook->isValid() || mNotebook->queryClose();
}

void NotebookWindow::keepOpen()
{
    if (mNotebook)
        mNotebook->keepOpen();
}

// Refusing the close leaves window, notebook and count untouched. Accepting it takes the window
// off the application's list and out of the count; with two windows open the first close brings 2
// to 1, and the second reaches 0 and saves the preferences.
void NotebookWindow::closeEvent(QCloseEvent* event)
{
    if (mNotebook && mNotebook->isValid()) {
        // The notebook asks about unsaved changes and removes itself and
        // its editor; the window lets go of it at once.
        if (!mNotebook->closeDocument()) {
            event->ignore();
            return;
        }
        mNotebook = nullptr;
        // The base class holds its own copy of the pointer, which must be cleared too or
        // notebook() would return the closed one.
        setNotebook(nullptr);
    } else {
        // A window whose document was never made still leaves the count.
        event->accept();
        if (mCounted) {
            mCounted = false;
            --g_numFrames_;
        }
        theApp()->removeWindow(this);
        // Returns before the save below, so a window without a document doesn't write its
        // preferences.
        return;
    }
    event->accept();
    theApp()->removeWindow(this);
    if (mCounted) {
        mCounted = false;
        --g_numFrames_;
    }
    if (g_numFrames_ <= 0)
        savePreferences();
}

void NotebookWindow::changeEvent(QEvent* event)
{
    MainWindow::changeEvent(event);
    // Qt sends ActivationChange on losing activation as well; the second test reports only the
    // gain, so the application isn't told of this window as it goes inactive.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        theApp()->setActiveWindow(this);
}
