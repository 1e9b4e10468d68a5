/*
 * Provides what the program's main windows share: building menus and tool bars from a UI file,
 * switching them by UI mode, remembering tool bar layouts, and the common commands. readUIFile
 * drives a UIConfigHandler over the file; createCommand turns an entry into a Command found by
 * name, first in the notebook and then in the window's own table. Items limited to certain modes
 * are recorded by setModes and shown or hidden by setUIMode. Requests to refresh command states
 * are gathered into one posted event, which event() turns into an update of the visible tool bars.
 */
#include "mainwindow.h"
#include "animationslider.h"

#include "application.h"
#include "helpwindow.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"
#include "LUMO/view/plotitem.h"
#include "dialogs/aboutbox.h"
#include "dialogs/configdlg.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "notebookwindow.h"
#include "sheetio/zel_token.h"
#include "uiconfighandler.h"

#include <QApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QWhatsThis>

#include <memory>

namespace {

// Each entry fills one of the two handler fields: the first takes no argument, the second gets the
// argument string from the UI file, as openWebBrowser and showHelpPage do. The final flag is true
// for showStatusBar, whose update function sets a check mark.
const CommandEntry<MainWindow> kWindowCommands[] = {
    {"newDocument", &MainWindow::newDocument, nullptr, &MainWindow::newDocumentUpdate, false},
    {"printDocument", &MainWindow::printDocument, nullptr, &MainWindow::printDocumentUpdate, false},
    {"setupPrinter", &MainWindow::setupPrinter, nullptr, &MainWindow::setupPrinterUpdate, false},
    {"closeDocument", &MainWindow::closeDocument, nullptr, &MainWindow::closeDocumentUpdate, false},
    {"exitApp", &MainWindow::exitApp, nullptr, &MainWindow::exitAppUpdate, false},
    {"showStatusBar", &MainWindow::showStatusBar, nullptr, &MainWindow::showStatusBarUpdate, true},
    {"configureApp", &MainWindow::configureApp, nullptr, &MainWindow::configureAppUpdate, false},
    {"contextHelp", &MainWindow::contextHelp, nullptr, &MainWindow::contextHelpUpdate, false},
    {"openWebBrowser", nullptr, &MainWindow::openWebBrowser, &MainWindow::openWebBrowserUpdate,
     false},
    {"aboutBox", &MainWindow::aboutBox, nullptr, &MainWindow::aboutBoxUpdate, false},
    {"showHelpPage", nullptr, &MainWindow::showHelpPage, &MainWindow::showHelpPageUpdate, false},
    {"showHelpBrowser", &MainWindow::showHelpBrowser, nullptr, &MainWindow::showHelpBrowserUpdate,
     false},
    {"showHelpCommands", &MainWindow::showHelpCommands, nullptr,
     &MainWindow::showHelpCommandsUpdate, false},
};

QIcon commandIcon(const QString& small, const QString& big, const QString& smallOn,
                  const QString& bigOn)
{
    QIcon icon;
    // Indexes 0 and 1 are the small and big pixmaps for the off state, 2 and 3 those for the on
    // state. Empty names are skipped, so with no names at all the result is a null icon.
    const QString names[4] = {small, big, smallOn, bigOn};
    for (int i = 0; i < 4; ++i) {
        if (names[i].isEmpty())
            continue;
        icon.addPixmap(theApp()->uiPixmap(names[i]), QIcon::Normal, i < 2 ? QIcon::Off : QIcon::On);
    }
    return icon;
}

}  // namespace

MainWindow::MainWindow() : QMainWindow(nullptr)
{
    setWindowIcon(QIcon(theApp()->uiPixmap(QStringLiteral("kalixIcon.png"))));
    setStatusTip(QStringLiteral(" "));
}

MainWindow::~MainWindow() = default;

// Turns a space-separated list of words into a mode mask. "text plot" gives kUIText, kUIPlot2D and
// kUIPlot3D together. Empty text, or text with unknown words alone, gives kUIAny, so a typing
// error leaves an item visible instead of hiding it in each mode.
int MainWindow::parseUIModes(const QString& text)
{
    if (text.isEmpty())
        return kUIAny;
    int mask = 0;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (word == QLatin1String("text"))
            mask |= kUIText;
        else if (word == QLatin1String("plot"))
            mask |= kUIPlot2D | kUIPlot3D;
        else if (word == QLatin1String("plot2d"))
            mask |= kUIPlot2D;
        else if (word == QLatin1String("plot3d"))
            mask |= kUIPlot3D;
        else if (word == QLatin1String("animated"))
            mask |= kUIAnimated;
        else if (word == QLatin1String("any"))
            mask |= kUIAny;
        else
            qWarning("UI file: unknown mode '%s'", qPrintable(word));
    }
    return mask == 0 ? kUIAny : mask;
}

bool MainWindow::isValid() const
{
    return mNotebook && mNotebook->isValid();
}

QSize MainWindow::iconSize() const
{
    return mBigIcons ? QSize(32, 32) : QSize(16, 16);
}

// Keeps the two settings for later use and passes them to QMainWindow, whose change signals reach
// the menu buttons made by createMenuButton.
void MainWindow::setIconPreferences(bool bigIcons, bool iconLabels)
{
    mBigIcons = bigIcons;
    mIconLabels = iconLabels;
    QMainWindow::setIconSize(iconSize());
    setToolButtonStyle(iconLabels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

// The hash starts at 0 and is set only after the whole file was parsed. After a failure it stays
// 0, which turns off both reading and saving of tool bar layouts, so a half-built window cannot
// overwrite the stored ones.
void MainWindow::readUIFile()
{
    mUiFileHash = 0;
    QString name;
    std::unique_ptr<QIODevice> device(makeUISetupStream(name));
    if (!device) {
        QMessageBox::critical(this, messageBoxTitle(), tr("Can not open setup '%1'.").arg(name));
        return;
    }
    UIConfigHandler handler(this);
    XmlParser parser(&handler, false);
    try {
        parser.parseAll(*device);
        mUiFileHash = handler.fileHash();
    } catch (const UIFileTooDeep& e) {
        QMessageBox::critical(
            this, messageBoxTitle(),
            tr("Can not read from '%1': %2.").arg(name, QString::fromUtf8(e.what())));
    } catch (const std::exception&) {
        QMessageBox::critical(this, messageBoxTitle(), tr("Can not read from '%1'.").arg(name));
    }
}

// Loads the saved layouts, one per UI mode, into mToolBarStates without applying them; setUIMode
// does that. Layouts stored under another UI file hash are ignored, since they may describe
// different tool bars.
void MainWindow::readToolBarPreferences(const QString& group)
{
    if (mUiFileHash == 0)
        return;
    QSettings settings;
    settings.beginGroup(group);
    if (settings.value(QStringLiteral("version"), 0u).toUInt() != mUiFileHash)
        return;
    for (const QString& key : settings.childKeys()) {
        bool ok = false;
        // Layout keys are mode numbers in decimal. The "version" key in the same group does not
        // convert and is skipped here.
        int mode = key.toInt(&ok, 10);
        if (!ok)
            continue;
        QByteArray state = settings.value(key).toByteArray();
        if (!state.isEmpty())
            mToolBarStates[mode] = state;
    }
}

void MainWindow::saveToolBarPreferences(const QString& group)
{
    if (mUiFileHash == 0)
        return;
    // The layout of the current mode has not been put in the map yet, because setUIMode does so
    // only when the mode is left.
    if (mUiMode != 0)
        mToolBarStates[mUiMode] = saveState(0);
    QSettings settings;
    settings.beginGroup(group);
    for (auto it = mToolBarStates.cbegin(); it != mToolBarStates.cend(); ++it)
        settings.setValue(QString::number(it.key()), it.value());
    // The hash is an int in the store; it is read back as unsigned.
    settings.setValue(QStringLiteral("version"), static_cast<int>(mUiFileHash));
}

// Saves the layout of the mode being left, shows or hides the items bound to modes, and then
// restores the layout of the new mode. Setting the current nonzero mode again does nothing, while
// mode 0 is always carried out.
void MainWindow::setUIMode(int mode)
{
    if (mode == mUiMode && mode != 0)
        return;
    if (mUiMode != 0)
        mToolBarStates[mUiMode] = saveState(0);
    mUiMode = mode;
    // An entry is shown if it shares at least one bit with the new mode: one for kUIPlot2D and
    // kUIPlot3D shows in either and hides in kUIText. Items without an entry keep their
    // visibility.
    for (const ActionModes& entry : mActionModes)
        entry.action->setVisible((entry.modes & mode) != 0);
    for (const ToolBarModes& entry : mToolBarModes) {
        bool on = (entry.modes & mode) != 0;
        entry.toolBar->setVisible(on);
        // The tool bar's menu entry goes with it, so the user cannot switch on a bar that does not
        // belong to the mode.
        entry.toolBar->toggleViewAction()->setVisible(on);
    }
    // Restored after the visibility loop, so a bar the user had closed in this mode is hidden
    // again. A mode seen for the first time has no state and keeps what the loop set.
    auto it = mToolBarStates.constFind(mode);
    if (it != mToolBarStates.constEnd())
        restoreState(it.value(), 0);
    emit uiModeChanged(mode);
}

// Records only real restrictions. An item for all modes, or one whose mask has no known bit, gets
// no entry and is left alone by setUIMode.
void MainWindow::setModes(QAction* action, int modes)
{
    modes &= kUIAny;
    if (modes != 0 && modes != kUIAny)
        mActionModes.append({action, modes});
}

void MainWindow::setModes(ToolBar* bar, int modes)
{
    modes &= kUIAny;
    if (modes != 0 && modes != kUIAny)
        mToolBarModes.append({bar, modes});
}

// Looks the command up by name and argument and dresses it with the attributes of the UI file.
// Absent texts and tips do not overwrite what the command already has. Returns null for an unknown
// name, so callers must test the result.
Command* MainWindow::createCommand(const std::vector<Xml::Attribute>& attributes)
{
    using namespace Zel;
    auto attr = [&](TokenRef ref) { return attrValue(attributes, ref.id()); };
    const QString name = attr(tok_name);
    Command* cmd = command(name, attr(tok_arg));
    if (!cmd) {
        qWarning("UI file: unknown command '%s'", qPrintable(name));
        return nullptr;
    }
    // "Ctrl+Y; Ctrl+Shift+Z": several keys for one command; the menu shows
    // the first.
    const QString accel = attr(tok_accel);
    QList<QKeySequence> keys = QKeySequence::listFromString(accel, QKeySequence::PortableText);
    // An absent accel attribute can yield an empty key sequence. Removing it makes keys.isEmpty()
    // a true test for "no shortcut" below.
    keys.removeAll(QKeySequence());
    for (const QKeySequence& key : keys)
        cmd->setShortcut(key);
    QString text = attr(tok_text);
    if (!text.isEmpty()) {
        // The part after the tab is the key shown at the right of the menu entry: "&Redo" with
        // "Ctrl+Y; Ctrl+Shift+Z" becomes "&Redo", a tab and "Ctrl+Y".
        if (!keys.isEmpty())
            text += QLatin1Char('\t') + keys.first().toString(QKeySequence::PortableText);
        cmd->setText(text);
    }
    QString iconText = attr(tok_icontext);
    // Without an icon text of its own the command takes the menu text, cut at the tab and without
    // its first ampersand, so "&Redo" with its key becomes "Redo".
    if (iconText.isEmpty() && !text.isEmpty()) {
        iconText = text;
        int tab = iconText.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            iconText.truncate(tab);
        int amp = iconText.indexOf(QLatin1Char('&'));
        if (amp >= 0)
            iconText.remove(amp, 1);
    }
    if (!iconText.isEmpty())
        cmd->setIconText(iconText);
    const QString toolTip = attr(tok_tooltip);
    if (!toolTip.isEmpty())
        cmd->setToolTip(toolTip);
    const QString statusTip = attr(tok_statustip);
    if (!statusTip.isEmpty())
        cmd->setStatusTip(statusTip);
    // A command that already has an icon keeps it, and the pixmaps named in the file are not
    // loaded.
    if (cmd->icon().isNull())
        cmd->setIcon(
            commandIcon(attr(tok_icon), attr(tok_bigicon), attr(tok_iconon), attr(tok_bigiconon)));
    setModes(cmd, parseUIModes(attr(tok_modes)));
    return cmd;
}

// Puts a button on the tool bar that opens a menu at once when pressed, and returns the still
// empty menu for the caller to fill. The menu belongs to the window, not to the button.
QMenu* MainWindow::createMenuButton(const std::vector<Xml::Attribute>& attributes, ToolBar* bar)
{
    using namespace Zel;
    auto attr = [&](TokenRef ref) { return attrValue(attributes, ref.id()); };
    auto* button = new QToolButton(bar);
    bar->addWidget(button);
    button->setAutoRaise(true);
    const QString text = attr(tok_text), toolTip = attr(tok_tooltip),
                  statusTip = attr(tok_statustip);
    if (!text.isEmpty())
        button->setText(text);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    if (!statusTip.isEmpty())
        button->setStatusTip(statusTip);
    // The longer status tip is preferred for the What's This help; the tool tip stands in when
    // there is none.
    button->setWhatsThis(!statusTip.isEmpty() ? statusTip : toolTip);
    button->setIcon(commandIcon(attr(tok_icon), attr(tok_bigicon), QString(), QString()));
    button->setIconSize(iconSize());
    button->setToolButtonStyle(mIconLabels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // The button is an ordinary widget on the bar, so it is connected to the window's signals to
    // follow later changes of icon size and label style.
    connect(this, &QMainWindow::iconSizeChanged, button, &QToolButton::setIconSize);
    connect(this, &QMainWindow::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    auto* menu = new QMenu(this);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // Lets eventFilter send the status tips of the menu entries to this window's status bar.
    menu->installEventFilter(this);
    setModes(menu->menuAction(), parseUIModes(attr(tok_modes)));
    return menu;
}

void MainWindow::setActivePlotView(QWidget*) {}

// This class offers no combo box; false tells the caller that the name was not handled.
// createPopup answers the same way.
bool MainWindow::createComboBox(const QString&, ToolBar*)
{
    return false;
}

// Returns true if the name is known, even when a second slider is refused. The window keeps a
// single slider pointer, and the time and range setters reach just that one.
bool MainWindow::createSlider(const QString& name, ToolBar* bar)
{
    if (name != QLatin1String("animationPlotTime"))
        return false;
    if (mSlider) {
        qWarning("Tool bar entry \"%s\" is given twice; the second is ignored.", qPrintable(name));
        return true;
    }
    mSlider = new AnimationTimeSlider(bar);
    bar->addWidget(mSlider);
    connect(mSlider, &AnimationTimeSlider::animationTimeChanged, this,
            &MainWindow::animationTimeChanged);
    return true;
}

// Like the other animation setters, does nothing in a window whose UI file created no slider.
void MainWindow::setAnimationTimeRange(double begin, double end)
{
    if (mSlider)
        mSlider->setAnimationTimeRange(begin, end);
}

void MainWindow::setAnimationTime(double t)
{
    if (mSlider)
        mSlider->setAnimationTime(t);
}

void MainWindow::setAnimationRunning(bool running)
{
    if (mSlider)
        mSlider->setAnimationRunning(running);
}

bool MainWindow::createPopup(const QString&, ToolBar*)
{
    return false;
}

// The notebook goes first, so its version of a command wins over one with the same name in the
// window table. The result is null if neither knows the name.
Command* MainWindow::command(const QString& name, const QString& argument)
{
    if (mNotebook)
        if (Command* cmd = mNotebook->command(name, argument))
            return cmd;
    return bindCommand(this, kWindowCommands, name, argument);
}

// Ten calls in a row post one event, and the tool bars are updated once when the event loop
// delivers it. That makes it cheap to call from any slot that might affect a command.
void MainWindow::updateCommandStates()
{
    if (mUpdatePending)
        return;
    mUpdatePending = true;
    QApplication::postEvent(this, new QEvent(QEvent::Type(kUpdateCommandStatesEvent)));
}

void MainWindow::updateToolBarsNow()
{
    for (QObject* child : children()) {
        auto* bar = qobject_cast<ToolBar*>(child);
        // Hidden tool bars are skipped, so their commands can hold an old state until an update
        // runs while the bar is visible.
        if (bar && bar->isVisible())
            bar->updateState();
    }
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Type(kUpdateCommandStatesEvent)) {
        // Cleared before the update, so a request made while the tool bars are updating posts a
        // new event and is not lost.
        mUpdatePending = false;
        updateToolBarsNow();
        return true;
    }
    if (event->type() == QEvent::Type(MessageBoxEvent::Type)) {
        // Code elsewhere can post such an event to have a message shown by this window. The box is
        // modal, and this handler returns only after the user has closed it.
        auto* box = static_cast<MessageBoxEvent*>(event);
        QMessageBox message(QMessageBox::Icon(box->icon), messageBoxTitle(), box->message,
                            QMessageBox::Ok, this);
        message.exec();
        return true;
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::StatusTip && qobject_cast<QMenu*>(watched)) {
        statusBar()->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::initPrinter(QPrinter* printer)
{
    // Full page puts the origin at the corner of the paper and not at the printable area.
    printer->setFullPage(true);
    QSettings settings;
    // A setting that was never stored falls back to the printer's own current value; the same
    // holds for source and order.
    printer->setColorMode(QPrinter::ColorMode(
        settings.value(QStringLiteral("printer/color"), int(printer->colorMode())).toInt()));
    printer->setPaperSource(QPrinter::PaperSource(
        settings.value(QStringLiteral("printer/source"), int(printer->paperSource())).toInt()));
    printer->setPageOrder(QPrinter::PageOrder(
        settings.value(QStringLiteral("printer/order"), int(printer->pageOrder())).toInt()));
    printer->setPrinterName(settings.value(QStringLiteral("printer/name"), QString()).toString());
    if (mNotebook)
        mNotebook->setupPrinter(printer);
}

void MainWindow::savePrinterSettings(QPrinter* printer)
{
    QSettings settings;
    settings.setValue(QStringLiteral("printer/color"), int(printer->colorMode()));
    settings.setValue(QStringLiteral("printer/source"), int(printer->paperSource()));
    settings.setValue(QStringLiteral("printer/order"), int(printer->pageOrder()));
    settings.setValue(QStringLiteral("printer/name"), printer->printerName());
}

void MainWindow::newDocument()
{
    NotebookWindow::newNotebookFrame();
}

void MainWindow::newDocumentUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    initPrinter(&printer);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print Notebook"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Settings are stored as soon as the dialog is accepted, before printing starts. A cancelled
    // dialog leaves the stored ones as they were.
    savePrinterSettings(&printer);
    if (mNotebook)
        mNotebook->printDocument(&printer);
}

void MainWindow::printDocumentUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::setupPrinter()
{
    QPrinter printer(QPrinter::HighResolution);
    initPrinter(&printer);
    QPageSetupDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Printer Settings"));
    if (dialog.exec() == QDialog::Accepted)
        savePrinterSettings(&printer);
}

void MainWindow::setupPrinterUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::closeDocument()
{
    close();
}

void MainWindow::closeDocumentUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

// Works in two passes: first queryClose on each visible main window, then the actual closing. Any
// refusal, in either pass, calls keepOpen on the windows that still exist and ends the command.
void MainWindow::exitApp()
{
    // Every window is asked before any closes: a refusal leaves them all
    // open, none half-way gone.
    QList<QPointer<MainWindow>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(widget);
        if (window && window->isVisible())
            windows << window;
    }
    auto keepOpen = [&] {
        for (const QPointer<MainWindow>& window : windows)
            if (window)
                window->keepOpen();
    };
    for (const QPointer<MainWindow>& window : windows) {
        if (window && window->isVisible() && !window->queryClose()) {
            keepOpen();
            return;
        }
    }
    bool again = true;
    // The list of windows is fetched anew after each close, since closing one can delete or hide
    // others and leave old pointers dangling. The loop ends when a pass finds no visible main
    // window.
    while (again) {
        again = false;
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            auto* window = qobject_cast<MainWindow*>(widget);
            if (!window || !window->isVisible())
                continue;
            if (!window->close()) {
                keepOpen();
                return;
            }
            again = true;
            break;
        }
    }
    // Closes remaining top-level windows that are not main windows and so were passed over above.
    QApplication::closeAllWindows();
}

void MainWindow::exitAppUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::showStatusBar()
{
    statusBar()->setVisible(!statusBar()->isVisible());
}

void MainWindow::showStatusBarUpdate(Command& cmd)
{
    // statusBar() would create a status bar if there were none, so the child is searched for
    // directly. Without one the command is disabled.
    QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    cmd.setEnabled(bar != nullptr);
    cmd.setChecked(bar && bar->isVisible());
}

void MainWindow::configureApp()
{
    ConfigDlg dialog(*theApp(), this);
    dialog.setShowLargeIcons(mBigIcons);
    dialog.setShowButtonLabels(mIconLabels);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reaches main windows of each kind, the help window included, and hidden ones too, so they
    // have the right icons when shown again.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(widget))
            window->setIconPreferences(dialog.showLargeIcons(), dialog.showButtonLabels());
}

void MainWindow::configureAppUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::contextHelp()
{
    QWhatsThis::enterWhatsThisMode();
}

void MainWindow::contextHelpUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::openWebBrowser(const QString& url)
{
    const QString path = theApp()->webBrowserPath();
    // A bare program name, like the default, is looked up on the PATH.
    const QString program =
        path.contains(QLatin1Char('/')) ? path : QStandardPaths::findExecutable(path);
    QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) {
        QMessageBox::warning(this, messageBoxTitle(),
                             tr("No web browser found at '%1'.\nUse the Configure command to "
                                "choose another web browser.")
                                 .arg(path));
        return;
    }
    // No shell: the URL reaches the browser as one argument whatever it holds.
    if (!QProcess::startDetached(program, {url}))
        QMessageBox::warning(this, messageBoxTitle(),
                             tr("Could not launch web browser '%1'.\nUse the Configure command "
                                "to choose another web browser.")
                                 .arg(path));
}

void MainWindow::openWebBrowserUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::aboutBox()
{
    AboutBox box;
    box.setModal(true);
    box.exec();
}

void MainWindow::aboutBoxUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::showHelpPage(const QString& page)
{
    // The page is given relative to the help root: "kalix_pro.zelhlp/index.xml" becomes
    // "zelhlp:/kalix_pro.zelhlp/index.xml", the home page of the help window.
    HelpWindow::showPage(QUrl(QStringLiteral("zelhlp:/") + page));
}

void MainWindow::showHelpPageUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void MainWindow::showHelpBrowser()
{
    // The word at the cursor of the sheet, else the help window as it was
    // (a new one at its start page).
    QString word;
    // Either the notebook or its edit can be missing, as in a window without a sheet; the word
    // then stays empty and the help window simply opens.
    if (Notebook* nb = notebook())
        if (SheetEdit* edit = nb->edit())
            word = edit->selectedWord();
    if (word.isEmpty())
        HelpWindow::open();
    else
        HelpWindow::showCommand(word);
}

void MainWindow::showHelpBrowserUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

// An empty name brings up the commands tab without choosing a particular command.
void MainWindow::showHelpCommands()
{
    HelpWindow::showCommand(QString());
}

void MainWindow::showHelpCommandsUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}
