/*
 * Parses the command line, hands work to an already running instance, and takes the program from
 * construction to its event loop. The same arguments are parsed in up to three modes: a pass for
 * help and version texts before Qt exists, a quiet pass that collects files for the
 * single-instance message, and the main pass that fills the members start-up reads. run() then
 * works in a fixed order: settings, arguments, fonts, user-interface data, translation, commands,
 * windows. Messages from other instances are queued until finishStartup() sets mStarted, and are
 * then replayed through the same handler.
 */
#include "application.h"
#include "helpwindow.h"

#include "helpindex/helpindex.h"

#include "listcommands.h"
#include "uicore/dialoghelpers.h"
#include "notebookwindow.h"
#include "sidebar.h"
#include "LUMO/property/ploteditpane.h"
#include "LUMO/view/plotcamerapane.h"
#include "LUMO/view/plotviewmixin.h"
#include "sheetio/zipentry.h"
#include "sheet/notebookarchive.h"
#include "sheet/notebooksettings.h"
#include "tark/qt/tark_qt_canvas.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QSettings>
#include <QSplashScreen>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <langinfo.h>
#include <unzip.h>

#ifndef KALIX_VERSION
// Applies only when the build does not define KALIX_VERSION itself; printVersion() prints it.
#define KALIX_VERSION "0.1"
#endif

const QString kKalixOrganizationName = QStringLiteral("Quorvel");
const QString kKalixOrganizationDomain = QStringLiteral("quorvel.com");
const QString kKalixProApplication = QStringLiteral("KalixPro32");
const QString kNotebookUISetupFileName = QStringLiteral("kalix_ui.xml");
const QString kHelpUISetupFileName = QStringLiteral("help_ui.xml");
const QString kCommandBarSetupFileName = QStringLiteral("command_bar.xml");
const QString kMathContentFileName = QStringLiteral("mathcontent.xml");
const QString kUiFilesArchive = QStringLiteral("/share/bin/kalix-pro-ui_%1.zip");
const QString kTranslationFileName = QStringLiteral("kalix-pro-ui.qm");
const QString kDefaultWebBrowser = QStringLiteral("xdg-open");
const QString kDefaultSerifFont = QStringLiteral("Serif");
const QString kDefaultSansSerifFont = QStringLiteral("Sans Serif");
const QString kDefaultMonospaceFont = QStringLiteral("Monospace");
const QString kFallbackFontFile = QStringLiteral("wqy-microhei.ttc");

namespace {

// Set by the constructor and cleared by the destructor, so theApp() returns null outside the
// application's lifetime.
Application* gApp = nullptr;

struct Option {
    const char* name;
    char shortName;  // 0: none
    bool argument;
};

// These values are indexes into kOptions, so both lists must keep the same order. findOption()
// returns the table index, and parseArgs() compares it directly with these names.
enum { OptVersion, OptNoSplash, OptUiFile, OptMakeHelpIndex, OptHelpFile, OptHelp, OptUsage };

// A new option needs an entry here, one at the same position in the enum above, a case in
// parseArgs(), and its text in kUsageLines and printShortUsage(), which are not derived from this
// table.
const Option kOptions[] = {
    {"version", 'v', false},       {"no-splash", 0, false}, {"ui-file", 'u', true},
    {"make-help-index", 0, false}, {"help-file", 0, true},  {"help", 'h', false},
    {"usage", 0, false},
};

// X11 options of the usage text that Qt 5 no longer removes itself; the
// parse steps over them (and their argument) instead of refusing them.
struct ToolkitOption {
    const char* name;
    bool argument;
};
const ToolkitOption kOldToolkitOptions[] = {
    {"fn", true},    {"font", true},       {"bg", true},  {"background", true},
    {"fg", true},    {"foreground", true}, {"btn", true}, {"button", true},
    {"im", true},    {"inputstyle", true}, {"dpi", true}, {"iconic", false},
    {"ncols", true}, {"cmap", false},
};

int findOption(const char* arg)
{
    // Returns an index into kOptions, or -1 for a word without a leading '-' as well as for an
    // option that is not in the table.
    if (arg[0] != '-')
        return -1;
    const char* text = arg + 1;
    for (int i = 0; i < int(sizeof kOptions / sizeof kOptions[0]); ++i) {
        const Option& o = kOptions[i];
        // The test of shortName comes first for the options that have none: for a lone "-",
        // text[0] is 0 and would equal their 0, and text[1] would then be read past the end of the
        // string. The test of text[1] keeps "-version" from matching as 'v' plus leftover letters.
        if (o.shortName && text[0] == o.shortName && text[1] == 0)
            return i;
        if (std::strcmp(text, o.name) == 0)
            return i;
    }
    return -1;
}

const ToolkitOption* findToolkitOption(const char* arg)
{
    // Looks up the option without its leading '-'; null means the word is not one of these old
    // toolkit options.
    if (arg[0] != '-')
        return nullptr;
    for (const ToolkitOption& o : kOldToolkitOptions)
        if (std::strcmp(arg + 1, o.name) == 0)
            return &o;
    return nullptr;
}

const char* const kUsageLines[][2] = {
    {"-v, -version", "Show version information and exit"},
    {"-no-splash", "Hide splash screen"},
    {"-u, -ui-file PATH", "Specify user interface ZIP file or folder"},
    {"-make-help-index", "Enforce re-creation of help index"},
    {"-help-file FILE", "Open given *.zelhlp help file"},
    {"-h, -help", "Show this help message"},
    {"-usage", "Display brief usage message"},
    {"-style NAME", "Style to use"},
    {"-session NAME", "Restore session"},
    {"-reverse", "Reverse layout"},
    {"-display NAME", "X11 display to use"},
    {"-dpi DPI", "Resolution of the display in dots per inch"},
    {"-fn, -font FONT", "Application font"},
    {"-bg, -background COL", "Background color"},
    {"-btn, -button BTTN", "Button"},
    {"-fg, -foreground COL", "Foreground color"},
    {"-name NAME", "Applications name"},
    {"-title TITLE", "Applications title"},
    {"-geometry GEOM", "Main window geometry"},
    {"-im NAME", "Input manager"},
    {"-iconic", "Start with iconic window"},
    {"-ncols NCOLS", "Number of colors"},
    {"-visual VIS", "Visual"},
    {"-inputstyle/ NAME", "XIM input style"},
    {"-cmap", "Custom color map"},
};

void printUsage()
{
    std::fputs("Usage: kalix-pro-ui [option...] [notebook-file...]\n", stderr);
    // The left column is padded to 22 characters: "-h, -help" has 9, so 13 blanks follow before
    // its description. An entry of 22 or more would run into its description.
    for (const auto& line : kUsageLines)
        std::fprintf(stderr, "  %-22s%s\n", line[0], line[1]);
    std::fputs("\n", stderr);
}

void printShortUsage()
{
    static const char* const lines[] = {
        "[-u|-ui-file PATH] [-make-help-index]",
        "[-help-file FILE] [-h|-help] [-usage] ",
        "[-style NAME] [-session NAME] [-reverse]",
        "[-display NAME] [-dpi DPI] [-fn|-font FONT] [-bg|-background COL]",
        "[-btn|-button BTTN] [-fg|-foreground COL] [-name NAME] [-title TITLE]",
        "[-geometry GEOM] [-im NAME] [-iconic] [-ncols NCOLS] [-visual VIS]",
        "[-inputstyle/ NAME] [-cmap]",
        "[notebook-file...]",
    };
    std::fputs("Usage: kalix-pro-ui [-v|-version] [-no-splash]\n", stderr);
    for (const char* line : lines)
        std::fprintf(stderr, "        %s\n", line);
}

void printVersion()
{
    std::fprintf(stderr,
                 "kalix-pro-ui %s\n"
                 "Notebook front end of the Kalix computer algebra system.\n"
                 "Built with Qt %s.\n",
                 KALIX_VERSION, QT_VERSION_STR);
}

// Numbers read and write with a decimal point; text is UTF-8.
void setProcessLocale()
{
    // Must run after the QApplication base is constructed, because on Unix Qt adopts the user's
    // locale there and would undo this. In a locale with a decimal comma, the C functions would
    // otherwise read "1.5" as 1.
    std::setlocale(LC_NUMERIC, "C");
    const char* codeset = nl_langinfo(CODESET);
    // Systems spell the codeset and the locale name differently, hence two spellings of each.
    // setlocale() returns null for a locale that is not installed, and only then is the second
    // name tried. A user locale that is already UTF-8 is kept.
    if (!codeset || (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0)) {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
            std::setlocale(LC_CTYPE, "C.utf8");
    }
}

}  // namespace

Application* theApp()
{
    return gApp;
}

void remove(QStringList& list, const QString& s)
{
    int i = list.indexOf(s);
    if (i >= 0)
        list.removeAt(i);
}

void Application::handlePreQtArgs(int argc, char** argv)
{
    // The result is discarded; the call matters for its side effect of printing a requested text
    // and exiting.
    CommandLineArgs scratch;
    parseArgs(PreQtParse, argc, argv, scratch);
}

void Application::parseArgs(int mode, int argc, char** argv, CommandLineArgs& args)
{
    // Works in two passes. The first handles the options and refuses unknown ones; the second
    // collects files. No file is looked up, and no message box shown, until the whole option list
    // has been accepted.
    args.clear();
    bool version = false, help = false, usage = false;
    const char* unknown = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-')
            continue;
        int k = findOption(arg);
        if (k < 0) {
            // Before Qt has run, its own options are still in argv, so an unrecognised word is
            // noted here but not refused. In the later modes what is left must be ours or one of
            // the old toolkit options.
            if (mode != PreQtParse) {
                if (const ToolkitOption* t = findToolkitOption(arg)) {
                    // An old toolkit option that is the last word is accepted without its
                    // argument, unlike our own options.
                    if (t->argument && i + 1 < argc)
                        ++i;
                    continue;
                }
            }
            // Only the last unknown option is remembered, so that is the one named in the error.
            unknown = arg;
            continue;
        }
        const Option& o = kOptions[k];
        if (o.argument) {
            // A following word that starts with '-' counts as a missing argument: "-u -v" ends the
            // program with status 1 instead of taking "-v" as a path. This holds in every mode.
            if (i + 1 >= argc || argv[i + 1][0] == '-') {
                std::fprintf(stderr, "Argument missing for option: %s\n", arg);
                printShortUsage();
                std::exit(1);
            }
            // Steps over the value so that the loop does not examine it again. The stored pointer
            // refers into argv and is not a copy.
            const char* value = argv[++i];
            if (k == OptUiFile)
                args.uiFile = value;
            else
                args.helpFile = value;
            continue;
        }
        switch (k) {
        case OptVersion:
            version = true;
            break;
        case OptNoSplash:
            args.noSplash = 1;
            break;
        case OptMakeHelpIndex:
            args.makeHelpIndex = 1;
            break;
        case OptHelp:
            help = true;
            break;
        case OptUsage:
            usage = true;
            break;
        }
    }
    // Printing is left until all words are read, so the order of the options does not matter: "-v
    // -h" prints the help, since help goes before usage and usage before version. In the other
    // modes these three flags have no effect.
    if (mode == PreQtParse) {
        if (help) {
            printUsage();
            std::exit(0);
        }
        if (usage) {
            printShortUsage();
            std::exit(0);
        }
        if (version) {
            printVersion();
            std::exit(0);
        }
        return;
    }
    if (unknown) {
        std::fprintf(stderr, "Unknown option: %s\n", unknown);
        printShortUsage();
        std::exit(1);
    }
    // Must step over option arguments exactly as the first pass does. For "-u /tmp/ui a" the first
    // pass stores "/tmp/ui"; this one skips it and takes only "a" as a file. No bounds check is
    // needed for the skips, as passing argc just ends the loop.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-') {
            int k = findOption(arg);
            if (k >= 0) {
                if (kOptions[k].argument)
                    ++i;
            } else if (const ToolkitOption* t = findToolkitOption(arg)) {
                if (t->argument)
                    ++i;
            }
            continue;
        }
        QFileInfo info(QFile::decodeName(arg));
        if (info.exists()) {
            // Made absolute because the path may be sent to another instance, whose working
            // directory can differ.
            args.files.append(info.absoluteFilePath());
            continue;
        }
        QString message = QCoreApplication::translate("Application", "File '%1' not found.")
                              .arg(info.absoluteFilePath());
        qWarning("%s", qPrintable(message));
        // A missing file is skipped and does not stop the start. The warning is written in both
        // modes that get here, but only the main parse shows a box, so the user is not told twice.
        if (mode == MainParse)
            QMessageBox::information(nullptr, messageBoxTitle(), message, QMessageBox::Ok);
    }
}

void Application::installServices(bool on)
{
    // The interface is deduced from the static type of the pointer, so the casts below choose
    // which install() and uninstall() are called. Passing plain this would deduce Application
    // instead.
    auto slot = [on](auto* self) {
        using Interface = std::remove_pointer_t<decltype(self)>;
        if (on)
            Interface::install(self);
        else
            Interface::uninstall(self);
    };
    slot(static_cast<UiData*>(this));
    slot(static_cast<ContextHelp*>(this));
    slot(static_cast<FileDialogFolder*>(this));
    slot(static_cast<SheetServices*>(this));
    slot(static_cast<PaneServices*>(this));
    slot(static_cast<PlotViewServices*>(this));
    slot(static_cast<NotebookServices*>(this));
}

// The object browser and the camera pane of the plot modes in the side bar.
static void installPlotPanes()
{
    // Hands the side bar a table of callbacks, so that the pane and view classes are named here.
    // Each callback that takes a pane checks its type and does nothing for any other widget.
    SideBarPlotPanes panes;
    panes.makeEditPane = [](QWidget* parent) -> QWidget* { return new PlotEditPane(parent); };
    panes.makeCameraPane = [](QWidget* parent) -> QWidget* { return new PlotCameraPane(parent); };
    panes.viewDocument = [](QWidget* view, bool* is3d) -> PlotDom::PlotDocument* {
        // A cross-cast from the widget to the mixin, which gives null for a view that is not a
        // plot. In that case *is3d is left as it was, so callers must go by the returned document.
        auto* plot = dynamic_cast<PlotViewMixin*>(view);
        if (!plot)
            return nullptr;
        if (is3d)
            *is3d = plot->is3DPlot();
        return plot->domDocument();
    };
    panes.setDocument = [](QWidget* pane, PlotDom::PlotDocument* document) {
        if (auto* edit = qobject_cast<PlotEditPane*>(pane))
            edit->setDocument(document);
    };
    panes.setView = [](QWidget* pane, QWidget* view3d) {
        if (auto* camera = qobject_cast<PlotCameraPane*>(pane))
            camera->setView(view3d);
    };
    panes.hideDefaults = [](QWidget* pane) {
        if (auto* edit = qobject_cast<PlotEditPane*>(pane))
            edit->viewPlotHideDefaults();
    };
    panes.hideDefaultsUpdate = [](QWidget* pane, Command& command) {
        if (auto* edit = qobject_cast<PlotEditPane*>(pane))
            edit->viewPlotHideDefaultsUpdate(command);
    };
    SideBar::setPlotPanes(panes);
}

// mArgc is a reference to the caller's argc, not a copy. Qt removes the options it understands
// from argc and argv, and the later parses must see the shortened list; the caller's variable must
// therefore outlive this object.
Application::Application(int& argc, char** argv)
    : QtSingleApplication(instanceId(QStringLiteral("kalix-pro-ui"), argc, argv), argc, argv),
      mArgc(argc),
      mArgv(argv)
{
    gApp = this;
    installServices(true);
    installPlotPanes();
    // Closing a message box during start-up must not end the program. run() connects
    // lastWindowClosed to quit once the first windows are up.
    setQuitOnLastWindowClosed(false);
    setProcessLocale();
}

Application::~Application()
{
    // The services go first, so that the libraries can no longer reach this object through them
    // while its members are being torn down.
    installServices(false);
    delete mDefaultNotebookSettings;
    mDefaultNotebookSettings = nullptr;
    if (mUiZip)
        unzClose(mUiZip);
    mUiZip = nullptr;
    // The test matters: QDir takes an empty path as the current directory, which would then be the
    // one removed.
    if (!mScrapDir.isEmpty())
        removeDir(QDir(mScrapDir));
    if (gApp == this)
        gApp = nullptr;
}

bool Application::isSecondInstance()
{
    CommandLineArgs args;
    parseArgs(InstanceParse, mArgc, mArgv, args);
    // The message is the application name followed by one path per line. With the single file
    // /tmp/a it is "KalixPro32\n/tmp/a". handleOtherAppsArgs() drops the first line, so the name
    // has to stay there even when no files follow.
    QString message = kKalixProApplication;
    for (const QString& file : args.files)
        message += QLatin1Char('\n') + file;
    // True means another instance took the message within 5000 ms, and this process has nothing
    // more to open.
    if (sendMessage(message, 5000))
        return true;
    initialize(false);
    return false;
}

void Application::handleOtherAppsArgs(const QString& message)
{
    // A message that arrives while start-up waits in a message box needs the
    // user-interface data that start-up has yet to open: it waits too.
    if (!mStarted) {
        mPendingMessages.append(message);
        return;
    }
    QStringList lines = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    NotebookWindow* window = nullptr;
    // Every file is opened, but only the result for the last one is kept, so that is the window
    // raised below. If it failed to open, nothing is raised. A message without files asks for a
    // new notebook.
    for (const QString& file : lines)
        window = NotebookWindow::openNotebookFrame(file);
    if (lines.isEmpty())
        window = NotebookWindow::newNotebookFrame();
    if (window) {
        window->show();
        window->raise();
        window->QWidget::activateWindow();
    }
}

QStringList Application::parseMainArgs()
{
    CommandLineArgs args;
    parseArgs(MainParse, mArgc, mArgv, args);
    // Options only switch things on or set paths here; absent ones leave the values that run() has
    // read from the settings.
    if (args.uiFile)
        mUiDataPath = QFile::decodeName(args.uiFile);
    if (args.noSplash)
        mHideSplash = true;
    if (args.makeHelpIndex)
        mMakeHelpIndex = true;
    if (args.helpFile) {
        mHelpFile = QFileInfo(QFile::decodeName(args.helpFile)).absoluteFilePath();
        QString version;
        const QString problem = HelpIndex::helpFileProblem(mHelpFile);
        // Two checks: the first may give a specific reason, while the second only succeeds or
        // fails and so gets the general text. Either failure ends the program with status 2,
        // distinct from the 1 used for a malformed command line.
        if (!problem.isEmpty() || !HelpArchive::getHelpContentVersion(mHelpFile, version)) {
            qWarning(
                "Can not open help file '%s': %s.", qPrintable(mHelpFile),
                qPrintable(problem.isEmpty() ? QStringLiteral("not a valid help file") : problem));
            std::exit(2);
        }
        // A help file given on the command line implies rebuilding the index, which in turn
        // suppresses the splash screen in run().
        mMakeHelpIndex = true;
    }
    return args.files;
}

bool Application::registerFallbackFont()
{
    // Known to the font configuration, it is among the fonts the toolkit
    // searches for a character that the chosen font lacks.
    return QFontDatabase::addApplicationFont(installationDir() + QStringLiteral("/share/fonts/") +
                                             kFallbackFontFile) >= 0;
}

void Application::initTranslator()
{
    // Relies on openUIData() having run: the translation comes from the open archive, or from the
    // folder when the data is not an archive. Without a translation file the texts stay
    // untranslated, and that is not an error.
    if (mUiZip) {
        ZipArchiveEntryReader member(mUiZip, kTranslationFileName);
        if (member.open(QIODevice::ReadOnly))
            mTranslation = member.readAll();
    } else if (!mUiDataPath.isEmpty()) {
        QFile file(mUiDataPath + QLatin1Char('/') + kTranslationFileName);
        if (file.open(QIODevice::ReadOnly))
            mTranslation = file.readAll();
    }
    if (mTranslation.isEmpty())
        return;
    auto* translator = new QTranslator(this);
    // QTranslator does not copy data loaded this way. The bytes are kept in mTranslation for that
    // reason, and must not be changed while the translator is installed.
    if (translator->load(reinterpret_cast<const uchar*>(mTranslation.constData()),
                         mTranslation.size()))
        installTranslator(translator);
    else
        delete translator;
}

void Application::createListCommands()
{
    // The commands are created together, so the first one stands for all of them. A second call
    // would otherwise replace pointers whose commands may already be in menus.
    if (mRecentFileCmds[0])
        return;
    for (int i = 0; i < kRecentFiles; ++i)
        mRecentFileCmds[i] = new OpenRecentFileCmd(i, this);
    for (int i = 0; i < kWindowCommands; ++i)
        mWindowCmds[i] = new ActivateWindowCmd(i, this);
}

bool Application::openStartWindows(const QStringList& files)
{
    // -make-help-index rebuilds the index files; a help file of -help-file
    // shows its start page in the help window, above the notebooks.
    if (mMakeHelpIndex)
        HelpWindow::createIndexFiles(!mHelpFile.isEmpty());
    bool opened = false;
    // The call stands left of || on purpose. With "opened || ..." the first success would
    // short-circuit the rest, and of three files only one would be opened.
    for (const QString& file : files)
        opened = NotebookWindow::openNotebookFrame(file) != nullptr || opened;
    // A start whose files all failed gets a new notebook like one without
    // files, rather than ending over a file it could not read.
    if (!opened)
        opened = NotebookWindow::newNotebookFrame() != nullptr;
    // Only the file name goes into the address, not its folder: /tmp/a.zelhlp becomes
    // "zelhlp:/a.zelhlp/index.xml".
    if (!mHelpFile.isEmpty())
        HelpWindow::showPage(QUrl(QStringLiteral("zelhlp:/") + QFileInfo(mHelpFile).fileName() +
                                  QStringLiteral("/index.xml")));
    return opened;
}

void Application::finishStartup()
{
    // Set before the replay, since handleOtherAppsArgs() would otherwise put each message straight
    // back into the queue. The swap empties the member first, so the loop runs over a list that
    // nothing else changes.
    mStarted = true;
    QStringList pending;
    pending.swap(mPendingMessages);
    for (const QString& message : pending)
        handleOtherAppsArgs(message);
}

int Application::run()
{
    // Connected before anything that can show a message box, so that a message arriving meanwhile
    // reaches the queue.
    connect(this, &QtSingleApplication::messageReceived, this, &Application::handleOtherAppsArgs);
    // These names decide where a default-constructed QSettings reads and writes, so they must be
    // set before the first one is made below.
    setOrganizationName(kKalixOrganizationName);
    setOrganizationDomain(kKalixOrganizationDomain);
    setApplicationName(kKalixProApplication);
    {
        QSettings settings;
        mEnableOpenGL = settings.value(QStringLiteral("plot/enablegl"), true).toBool();
        mShowContextHelpButtons = settings.value(QStringLiteral("ui/helpbuttons"), true).toBool();
        mHideSplash = settings.value(QStringLiteral("ui/hidesplash"), false).toBool();
    }
    // Comes after the settings are read so that -no-splash can override the stored value.
    QStringList files = parseMainArgs();

    QString substitutes[3];
    readFontSubstitutions(substitutes[0], substitutes[1], substitutes[2]);
    // The order serif, sans serif, monospace must match the arguments of readFontSubstitutions()
    // above, as the loop pairs the two arrays by index.
    const QString* generic[3] = {&kGenericSerifFamily, &kGenericSansSerifFamily,
                                 &kGenericMonospaceFamily};
    for (int i = 0; i < 3; ++i) {
        if (substitutes[i].isEmpty())
            continue;
        // insertSubstitution() appends to the family's list, so an earlier entry would keep
        // precedence if it were not removed first. An empty setting leaves the existing
        // substitutions alone.
        QFont::removeSubstitutions(*generic[i]);
        QFont::insertSubstitution(*generic[i], substitutes[i]);
    }
    // Formulas are laid out in the math fonts: they must be known before the
    // first window opens.
    if (!Tark::register_math_fonts(installationDir() + QStringLiteral("/share/fonts")))
        qWarning("The math fonts were not found in %s/share/fonts: formulas will lack glyphs.",
                 qPrintable(installationDir()));
    if (!registerFallbackFont())
        qWarning(
            "The font %s was not found in %s/share/fonts: Chinese, Japanese and Korean "
            "text will show boxes.",
            qPrintable(kFallbackFontFile), qPrintable(installationDir()));

    // Translation, splash picture and windows all draw on this data, so failure ends the start.
    // The missing fonts above only cause warnings.
    if (!openUIData())
        return 1;
    initTranslator();

    if (!files.isEmpty() || mMakeHelpIndex)
        mHideSplash = true;
    QSplashScreen* splash = nullptr;
    if (!mHideSplash) {
        QPixmap picture = uiPixmap(QStringLiteral("splash.png"));
        // A missing picture just means no splash screen; splash stays null, and the later uses
        // allow for that.
        if (!picture.isNull()) {
            splash = new QSplashScreen(picture, Qt::WindowStaysOnTopHint);
            splash->show();
        }
    }

    createListCommands();

    if (!openStartWindows(files)) {
        // Nothing was opened or made: a start without a window is a failure.
        delete splash;
        return 1;
    }
    // Connected only now that a window exists; earlier, closing a start-up message box could have
    // asked the application to quit.
    connect(this, &QGuiApplication::lastWindowClosed, this, &QCoreApplication::quit);
    if (splash)
        splash->deleteLater();
    // Last step before the event loop: the windows and commands that queued messages rely on are
    // in place by now.
    finishStartup();
    return exec();
}
