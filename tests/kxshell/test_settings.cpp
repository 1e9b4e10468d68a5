// Settings, folders, user-interface data and kernel paths.
#include "shell_test.h"

#include "application.h"
#include "uicore/dialoghelpers.h"
#include "mcode/mt_stream.h"
#include "sheetio/zel_token.h"
#include "sheet/notebooksettings.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QSettings>
#include <QSocketNotifier>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <clocale>
#include <langinfo.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The members are initialised in declaration order before the body runs, so had_ and old_
    // capture the state from before the change. The object keeps the name pointer itself, so the
    // name must outlive it; the tests pass string literals.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so had_
        // decides between putting the old value back and removing the variable.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The expected arguments can be written as a brace list mixing literals and QString values; the
// conversion to UTF-8 makes them comparable with the byte arrays the application returns.
QList<QByteArray> bytes(const QStringList& list)
{
    QList<QByteArray> out;
    for (const QString& s : list)
        out.append(s.toUtf8());
    return out;
}

} // namespace

TEST(Settings, InstallationFolderFromTheEnvironmentOrTheProgram)
{
    // This holds only while the variable does not already point to another folder.
    EXPECT_EQ(theApp()->installationDir(),
              QDir(QCoreApplication::applicationDirPath() + "/../..").absolutePath());
    ScopedEnv root("Kalix_ROOT_PATH", "/opt/k");
    // The same process has already asked for the folder once, so this also shows that a change of
    // the variable is noticed and no earlier answer is kept.
    EXPECT_EQ(theApp()->installationDir(), QStringLiteral("/opt/k"));
}

TEST(Settings, KernelArgumentsStartWithThePaths)
{
    ScopedEnv root("Kalix_ROOT_PATH", "/opt/k");
    Application* app = theApp();
    const QString user = testHome() + "/.kalixpro32";
    // Each path follows its option as a word of its own. With no kernel settings stored, the list
    // ends after the user folder.
    EXPECT_EQ(app->kernelArguments(),
              bytes({"-l", "/opt/k/share/lib", "-m", "/opt/k/linux/modules", "-h",
                     "/opt/k/share/doc/ascii", "-u", user}));
    // Blanks and the tab separate words, the quotes hold two words together, and the apostrophe
    // inside x'y is an ordinary character. The stored text therefore adds exactly three arguments
    // after the paths.
    QSettings().setValue("kernel/args", "  -v\t'two words' x'y");
    QSettings().setValue("kernel/kernel", "/usr/local/bin/kalix");
    EXPECT_EQ(app->kernelArguments(),
              bytes({"-l", "/opt/k/share/lib", "-m", "/opt/k/linux/modules", "-h",
                     "/opt/k/share/doc/ascii", "-u", user, "-v", "two words", "x'y"}));
    EXPECT_EQ(app->kernelExePath(), QStringLiteral("/usr/local/bin/kalix"));
    // With true, the stored kernel path is passed over and the one below the installation folder
    // is returned.
    EXPECT_EQ(app->kernelExePath(true), QStringLiteral("/opt/k/linux/bin/kalix"));
    EXPECT_EQ(app->kernelUserinitPath(true), user);
    // Removing the group drops both keys stored above, so later tests start from the defaults
    // again.
    QSettings().remove("kernel");
}

TEST(Child, NoUserFolder)
{
    // The body is meant only for the process that the test below starts under this name; in an
    // ordinary run of all tests it skips.
    if (!isChild("NoUserFolder"))
        GTEST_SKIP();
    WarningCollector warnings;
    // The /opt/k paths come from the environment the parent prepares. The -u option disappears
    // together with its value, so no option is left without an argument.
    EXPECT_EQ(theApp()->kernelArguments(),
              bytes({"-l", "/opt/k/share/lib", "-m", "/opt/k/linux/modules", "-h",
                     "/opt/k/share/doc/ascii"}));
    EXPECT_TRUE(warnings.messages.contains(
        QString("Can not create directory '%1/.kalixpro32'.").arg(testHome())));
}

TEST(Settings, NoUserInitArgumentsWithoutAUsableUserFolder)
{
    // The user folder's name is taken by a file.
    QString home = makeTempDir();
    // A directory cannot be created under a name that a plain file holds, whatever the user's
    // permissions, so the failure is certain even for root.
    writeFile(home + "/.kalixpro32", "x");
    QProcessEnvironment env = childEnvironment();
    env.insert("HOME", home);
    env.insert("Kalix_ROOT_PATH", "/opt/k");
    RunResult r = runChild("NoUserFolder", env);
    // A failed expectation in the child shows here as a nonzero exit code, and the child's error
    // output is attached to explain it.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

TEST(Settings, KernelArgumentWords)
{
    // A quote opens only at the start of a word, and its closing partner ends the word: 'a'b gives
    // a and b, while x'y stays whole. A backslash keeps the next quote from closing and itself
    // stays in the word. An unclosed quote runs to the end of the text, and empty quoted words are
    // dropped. The last two cases end in a backslash inside an open quote, where no character
    // follows to be escaped.
    struct Case {
        QByteArray text;
        QList<QByteArray> words;
    } cases[] = {
        {"", {}},
        {"  word\t'quoted word'", {"word", "quoted word"}},
        {"'never closed", {"never closed"}},
        {"'it\\'s' next", {"it\\'s", "next"}},
        {"'a'b", {"a", "b"}},
        {"x'y 'z'", {"x'y", "z"}},
        {"'' \t ''", {}},
        {"'ends in \\", {"ends in \\"}},
        {"'\\", {"\\"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitKernelArguments(c.text), c.words) << c.text.constData();
}

TEST(Settings, KernelInputWatchesCountTheirUses)
{
    int fds[2];
    // A socket pair gives real descriptors that a notifier can watch, without needing a kernel
    // process.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Application* app = theApp();
    app->startKernelInput(fds[0]);
    app->startKernelInput(fds[0]);
    // Two starts on one descriptor are counted, so the watch must survive the first stop and end
    // with the second.
    EXPECT_EQ(app->kernelInputUses(fds[0]), 2);
    app->stopKernelInput(fds[0]);
    EXPECT_EQ(app->kernelInputUses(fds[0]), 1);
    app->stopKernelInput(fds[1]);  // not watched: ignored
    app->stopKernelInput(fds[0]);
    EXPECT_EQ(app->kernelInputUses(fds[0]), 0);
    QEventLoop loop;  // deferred deletion needs a running loop
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    // The search comes before the descriptors are closed: a closed number can be given out again,
    // and a notifier for a new descriptor could then be mistaken for the old one.
    for (QSocketNotifier* n : app->findChildren<QSocketNotifier*>())
        EXPECT_NE(n->socket(), fds[0]);
    close(fds[0]);
    close(fds[1]);
}

TEST(Settings, PackageFoldersInstallationFirstInReverseOrder)
{
    QString install = makeTempDir();
    // The installation folder is empty at first, so the packages found are just the ones created
    // below.
    ScopedEnv root("Kalix_ROOT_PATH", QFile::encodeName(install));
    QString user = theApp()->appDataDir();
    // With an empty folder name, the paths below would become /packages at the root of the file
    // system, and the end of the test removes that folder recursively.
    ASSERT_FALSE(user.isEmpty());
    QDir().mkpath(user + "/packages/a");
    QDir().mkpath(user + "/packages/B");
    QDir().mkpath(user + "/packages/.hidden");
    writeFile(user + "/packages/file", "not a folder");
    QDir().mkpath(install + "/packages/c");
    // The hidden folder and the plain file are left out. The order ignores case before it is
    // reversed: a, B becomes B, a, whereas comparing character codes would have put B first and
    // ended with a, B.
    EXPECT_EQ(theApp()->packageDirs(),
              QStringList({install + "/packages/c", user + "/packages/B", user + "/packages/a"}));
    QSettings().setValue("kernel/packages", QStringList({"/p/x", "/p/y"}));
    // A stored list replaces the search completely and is returned in its own order, even though
    // the test has not created these folders.
    EXPECT_EQ(theApp()->packageDirs(), QStringList({"/p/x", "/p/y"}));
    QSettings().remove("kernel/packages");
    // The user's data folder is shared with other tests, unlike the temporary installation folder,
    // so the packages must be cleared away by hand.
    QDir(user + "/packages").removeRecursively();
}

TEST(Settings, HelpFilesPreferTheLanguageFolder)
{
    QString docs = makeTempDir();
    writeFile(docs + "/de/a.zelhlp", "de");
    writeFile(docs + "/en/a.zelhlp", "en");
    writeFile(docs + "/en/b.zelhlp", "en");
    writeFile(docs + "/en/notes.txt", "other");
    // The second folder does not exist; it must add nothing and must not disturb the search in the
    // first.
    QSettings().setValue("help/path", QStringList({docs, docs + "/missing"}));
    QSettings().setValue("help/lang", "de");
    Application* app = theApp();
    // The file a.zelhlp exists in both languages but counts once, b.zelhlp comes from the English
    // folder because the German one lacks it, and notes.txt is not a help file: two in all.
    EXPECT_EQ(app->helpFiles().size(), 2);
    EXPECT_EQ(app->helpFilePath("a.zelhlp"), docs + "/de/a.zelhlp");
    EXPECT_EQ(app->helpFilePath("b.zelhlp"), docs + "/en/b.zelhlp");
    EXPECT_TRUE(app->helpFilePath("notes.txt").isEmpty());
    QSettings().remove("help");
}

TEST(Settings, SimplePreferences)
{
    Application* app = theApp();
    // The web browser: the desktop's opener by default, the user's own
    // choice when set, the default again for the old default's missing path.
    EXPECT_EQ(app->webBrowserPath(), QStringLiteral("xdg-open"));
    QSettings().setValue("ui/webbrowser", "/opt/browser/bin/mine");
    EXPECT_EQ(app->webBrowserPath(), QStringLiteral("/opt/browser/bin/mine"));
    QSettings().setValue("ui/webbrowser", "/usr/bin/netscape");
    EXPECT_EQ(app->webBrowserPath(), QStringLiteral("xdg-open"));
    QSettings().remove("ui/webbrowser");
    EXPECT_EQ(app->defaultFileDir(), QDir::homePath());
    app->setDefaultFileDir("/some/folder/file.kq");
    // The setter is given a file's path and keeps only its folder.
    EXPECT_EQ(app->defaultFileDir(), QStringLiteral("/some/folder"));
    app->setDefaultFileDir(QString());
    // An empty path leaves the remembered folder as it was.
    EXPECT_EQ(app->defaultFileDir(), QStringLiteral("/some/folder"));

    // A setter with the current value writes nothing.
    app->setEnableOpenGL(true);
    // The key is still missing after the call, so OpenGL must already count as enabled when
    // nothing is stored. Were the key left over from an earlier test, this would fail.
    EXPECT_FALSE(QSettings().contains("plot/enablegl"));
    app->setEnableOpenGL(false);
    EXPECT_FALSE(QSettings().value("plot/enablegl").toBool());
    EXPECT_FALSE(app->enableOpenGL());
    app->setEnableOpenGL(true);

    // The defaults are names of the font configuration ("Monospace"): they
    // read as the families it gives for them, a fixed-pitch one for
    // monospace (DejaVu, which the install script brings, on Debian).
    QString serif, sans, mono;
    app->readFontSubstitutions(serif, sans, mono);
    EXPECT_EQ(QStringList({serif, sans, mono}),
              QStringList({"DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono"}));
    EXPECT_TRUE(QFontDatabase().isFixedPitch(mono));
    // Storing the family names that were just read must give the same three back.
    app->changeFontSubstitutions("DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono");
    app->readFontSubstitutions(serif, sans, mono);
    EXPECT_EQ(QStringList({serif, sans, mono}),
              QStringList({"DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono"}));
    // This drops everything the test stored, including the default folder and the fonts, which
    // have no removal of their own above.
    QSettings().clear();
}

TEST(Settings, UnitsTakeTheSettingWithMillimetresForUnsetOrUnknown)
{
    QSettings settings;
    settings.remove(QStringLiteral("ui/units"));
    // The change is written out before the application is asked, here and for each case below.
    settings.sync();
    EXPECT_EQ(theApp()->units(), Unit(Unit::mm));

    // The numbers 0 to 3 choose px, pt, mm and in; 7 and -1 lie outside and fall back to
    // millimetres. The text "in" is no number: a plain conversion would give 0, which means px, so
    // expecting mm shows that a failed conversion is told apart from a stored 0.
    struct {
        QVariant stored;
        Unit expected;
    } const cases[] = {{0, Unit::px}, {1, Unit::pt}, {2, Unit::mm}, {3, Unit::in},
                       {7, Unit::mm}, {-1, Unit::mm}, {QStringLiteral("in"), Unit::mm}};
    for (auto const& c : cases) {
        settings.setValue(QStringLiteral("ui/units"), c.stored);
        settings.sync();
        EXPECT_EQ(theApp()->units(), c.expected) << c.stored.toString().toStdString();
    }
    settings.remove(QStringLiteral("ui/units"));
}

TEST(Settings, ScrapFolderIsPrivateAndCached)
{
    const QString& scrap = theApp()->scrapDir();
    ASSERT_FALSE(scrap.isEmpty());
    EXPECT_TRUE(QFileInfo(scrap).fileName().startsWith("kxsc"));
    EXPECT_EQ(QFileInfo(scrap).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    // Comparing addresses, not texts, shows that both calls return a reference to the same stored
    // string.
    EXPECT_EQ(&theApp()->scrapDir(), &scrap);
}

TEST(Child, LocaleArchive)
{
    if (!isChild("LocaleArchive"))
        GTEST_SKIP();
    Application* app = theApp();
    bool opened = app->openUIData();
    printf("UIDATA %d %s\n", int(opened), qPrintable(app->uiDataPath()));
    // The parent tests search the child's error output for this line: 1 or 0 for whether the data
    // opened, then the path.
    fprintf(stderr, "UIDATA %d %s\n", int(opened), qPrintable(app->uiDataPath()));
}

TEST(Settings, UserInterfaceArchiveFollowsTheLocale)
{
    QString install = makeTempDir();
    QString bin = install + "/share/bin/";
    QDir().mkpath(bin);
    // The English archive is copied under the German name, since only the choice of file name
    // matters here, not the language of the contents.
    QFile::copy(QFileInfo(KALIX_PRO_UI).absolutePath() + "/../../share/bin/kalix-pro-ui_en.zip",
                bin + "kalix-pro-ui_de.zip");
    QProcessEnvironment env = childEnvironment();
    env.insert("Kalix_ROOT_PATH", install);
    env.insert("LANG", "de_DE.UTF-8");
    // LC_ALL outranks LANG and the single locale categories, so the result does not depend on what
    // the calling environment sets.
    env.insert("LC_ALL", "de_DE.UTF-8");
    RunResult r = runChild("LocaleArchive", env);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("UIDATA 1 " + QFile::encodeName(bin) + "kalix-pro-ui_de.zip"))
        << r.err.constData();

    // Without it the English one is taken, and its absence is fatal.
    QFile::remove(bin + "kalix-pro-ui_de.zip");
    r = runChild("LocaleArchive", env);
    // The path reported with the 0 is that of the English archive, the last one tried, although
    // this installation has none.
    EXPECT_TRUE(r.err.contains("UIDATA 0 " + QFile::encodeName(bin) + "kalix-pro-ui_en.zip"))
        << r.err.constData();
    EXPECT_TRUE(r.err.contains("Can not open user interface data.")) << r.err.constData();

    // A ui/uifile setting naming a missing path is ignored.
    QFile::copy(QFileInfo(KALIX_PRO_UI).absolutePath() + "/../../share/bin/kalix-pro-ui_en.zip",
                bin + "kalix-pro-ui_de_DE.zip");
    QString home = makeTempDir();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    // On Unix, QSettings looks for its files below XDG_CONFIG_HOME, so this file is the child's
    // own and the settings of the test process stay untouched.
    writeFile(home + "/.config/Quorvel/KalixPro32.conf", "[ui]\nuifile=/no/such/ui\n");
    r = runChild("LocaleArchive", env);
    // The archive named only for the language was removed above, so this also shows that the name
    // with the country is tried.
    EXPECT_TRUE(r.err.contains("UIDATA 1 " + QFile::encodeName(bin) + "kalix-pro-ui_de_DE.zip"))
        << r.err.constData();
}

namespace {

// Elements nested n deep: open and close repeated around a leaf.
QByteArray nested(const QByteArray& root, const QByteArray& open, const QByteArray& close, int n)
{
    // The repeated text may hold several tags, as long as close ends them in reverse order. The
    // root adds one level of its own to those counted by n.
    return "<" + root + ">" + open.repeated(n) + close.repeated(n) + "</" + root + ">";
}

} // namespace

TEST(Settings, DefinitionFilesNestedWithoutEndAreRefused)
{
    QString install = makeTempDir();
    QDir().mkpath(install + "/share/bin");
    const QString shipped = install + "/share/bin/kalix-pro-ui_en.zip";
    QFile::copy(QFileInfo(KALIX_PRO_UI).absolutePath() + "/../../share/bin/kalix-pro-ui_en.zip",
                shipped);
    QString home = makeTempDir();
    QProcessEnvironment env = childEnvironment();
    env.insert("Kalix_ROOT_PATH", install);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    // The C locale leads to the English archive, the only one copied into this installation.
    env.insert("LC_ALL", "C");
    struct Case {
        const char* file;
        QByteArray text;
        // Whether the message is expected and the shipped archive must be used in place of the
        // folder.
        bool refused;
    };
    // The limit counts the root: 255 menus inside ui make 256 levels and pass, while 256 unknown
    // elements make 257 and are refused, so elements without a meaning to the reader count too.
    // The first case opens two elements per repetition, 100001 levels with the root.
    const Case cases[] = {
        {"kalix_ui.xml", nested("ui", "<menubar><menu text='m'>", "</menu></menubar>", 50000), true},
        {"kalix_ui.xml", nested("ui", "<menu text='m'>", "</menu>", 255), false},
        {"kalix_ui.xml", nested("ui", "<unknown>", "</unknown>", 256), true},
        {"help_ui.xml", nested("ui", "<menu text='m'>", "</menu>", 100000), true},
        {"command_bar.xml", nested("cmdbar", "<palette text='p'>", "</palette>", 100000), true},
    };
    for (const Case& c : cases) {
        QString ui = makeTempDir();
        writeFile(ui + "/" + c.file, c.text);
        // The settings file is rewritten on each round, so the child finds the folder holding just
        // this case's file.
        writeFile(home + "/.config/Quorvel/KalixPro32.conf", "[ui]\nuifile=" + ui.toUtf8() + "\n");
        RunResult r = runChild("LocaleArchive", env);
        const QByteArray message = "Can not use '" + QFile::encodeName(ui) + "/" + c.file +
                                   "': elements nested deeper than 256 levels";
        // Comparing with the flag checks both directions: the message must appear for a refused
        // file and must be absent for an accepted one.
        EXPECT_EQ(r.err.contains(message), c.refused) << c.file << r.err.constData();
        const QByteArray used = "UIDATA 1 " + QFile::encodeName(c.refused ? shipped : ui);
        EXPECT_TRUE(r.err.contains(used)) << c.file << r.err.constData();
    }

    // Without the installation's own data to fall back to, the start ends
    // with the message.
    QFile::remove(shipped);
    RunResult r = runChild("LocaleArchive", env);
    EXPECT_TRUE(r.err.contains("UIDATA 0 ")) << r.err.constData();
    // The settings file still names the folder of the last case, which is why the message speaks
    // of command_bar.xml.
    EXPECT_TRUE(r.err.contains("/command_bar.xml': elements nested deeper than 256 levels"))
        << r.err.constData();
    EXPECT_TRUE(r.err.contains("Can not open user interface data.")) << r.err.constData();
}

TEST(Settings, UserInterfaceFolderMembers)
{
    // The test application reads a folder of its own.
    QString ui = makeTempDir();
    writeFile(ui + "/kalix_ui.xml", "<ui/>");
    writeFile(ui + "/broken.png", "not a picture");
    QFile::copy(QString(KALIX_FIXTURES) + "/../../share/ui/splash.png", ui + "/splash.png");
    QSettings().setValue("ui/uifile", ui);
    Application* app = theApp();
    ASSERT_TRUE(app->openUIData());
    // The setting is needed only while the data is opened. It is removed at once so that later
    // tests do not see it, and the opened path stays in use.
    QSettings().remove("ui/uifile");
    EXPECT_EQ(app->uiDataPath(), ui);

    EXPECT_FALSE(app->uiPixmap("splash.png").isNull());
    // The collector starts after the good picture has loaded, so the exact comparison below sees
    // only the warning for the broken one.
    WarningCollector warnings;
    EXPECT_TRUE(app->uiPixmap("broken.png").isNull());
    EXPECT_EQ(warnings.messages, QStringList("Can not load UI pixmap '" + ui + "/broken.png'."));

    QString path;
    // The caller owns the returned device, and path receives the name of the file behind it.
    std::unique_ptr<QIODevice> setup(app->makeNotebookUISetupStream(path));
    ASSERT_TRUE(setup);
    EXPECT_EQ(path, ui + "/kalix_ui.xml");
    EXPECT_EQ(setup->readAll(), QByteArray("<ui/>"));
    warnings.messages.clear();
    // The folder has no command_bar.xml, so a null stream and a single warning are expected.
    EXPECT_EQ(app->makeCommandBarSetupStream(), nullptr);
    EXPECT_EQ(warnings.messages, QStringList("Can not open UI file 'command_bar.xml'."));

    // The file is created after the data was opened, so members of a folder are looked up when
    // they are asked for, not listed beforehand.
    writeFile(ui + "/mathcontent.xml", "<m/>");
    std::unique_ptr<MTstream> math(app->makeMathcontentStream());
    ASSERT_TRUE(math);
    char buf[8];
    unsigned got = 0;
    // The buffer is larger than the four bytes of the file: a short read still returns 0, and the
    // count arrives in got.
    EXPECT_EQ(math->read(buf, sizeof buf, got), 0);
    EXPECT_EQ(QByteArray(buf, int(got)), QByteArray("<m/>"));
}

TEST(Child, ProcessLocale)
{
    if (!isChild("ProcessLocale"))
        GTEST_SKIP();
    // A null locale only queries the current setting and changes nothing.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    EXPECT_STREQ(localeconv()->decimal_point, ".");
}

TEST(Settings, NumbersUseADecimalPointAndTextIsUtf8)
{
    // Each locale tests a different half: German would bring a decimal comma, and C does not by
    // itself promise UTF-8 text. The child must meet the same expectations under both.
    for (const char* locale : {"de_DE.UTF-8", "C"}) {
        QProcessEnvironment env = childEnvironment();
        env.insert("LC_ALL", locale);
        RunResult r = runChild("ProcessLocale", env);
        EXPECT_EQ(r.exitCode, 0) << locale << r.err.constData();
    }
}

TEST(Child, ZipMembers)
{
    if (!isChild("ZipMembers"))
        GTEST_SKIP();
    Application* app = theApp();
    // The parent hands over the path of the archive it has packed through this variable.
    QString zip = QFile::decodeName(qgetenv("KXSHELL_UI"));
    QSettings().setValue("ui/uifile", zip);
    ASSERT_TRUE(app->openUIData());
    EXPECT_EQ(app->uiDataPath(), zip);

    WarningCollector warnings;
    EXPECT_FALSE(app->uiPixmap("16/contextHelp.png").isNull());
    EXPECT_TRUE(app->uiPixmap("x.png").isNull());
    EXPECT_TRUE(app->uiPixmap("broken.png").isNull());
    // A missing member and one that is not a picture give different messages, in the order of the
    // requests.
    EXPECT_EQ(warnings.messages, QStringList({"Can not open UI pixmap 'x.png'.",
                                              "Can not load UI pixmap 'broken.png'."}));

    // A storing device holds the whole member: other members open meanwhile.
    QString path;
    std::unique_ptr<QIODevice> setup(app->makeNotebookUISetupStream(path));
    ASSERT_TRUE(setup);
    EXPECT_EQ(path, zip + "/kalix_ui.xml");
    // The setup stream is still open and unread here; reading another member in between must not
    // disturb what it returns afterwards.
    EXPECT_FALSE(app->uiPixmap("16/contextHelp.png").isNull());
    EXPECT_EQ(setup->readAll(), QByteArray("<ui/>\n"));

    std::unique_ptr<QIODevice> settings(app->makeNotebookSettingsStream());
    ASSERT_TRUE(settings);
    // Unlike the setup stream, this device can only be read forwards, and it is released before
    // the next members are requested.
    EXPECT_TRUE(settings->isSequential());
    EXPECT_EQ(settings->readAll(), QByteArray("<settings/>\n"));
    settings.reset();

    warnings.messages.clear();
    EXPECT_EQ(app->makeCommandBarSetupStream(), nullptr);
    EXPECT_EQ(app->makeUIStream("none.xml"), nullptr);
    EXPECT_EQ(warnings.messages, QStringList({"Can not open UI file 'command_bar.xml'.",
                                              "Can not open UI file 'none.xml'."}));

    std::unique_ptr<MTstream> math(app->makeMathcontentStream());
    ASSERT_TRUE(math);
    char buf[32];
    unsigned got = 0;
    math->read(buf, sizeof buf, got);
    EXPECT_EQ(QByteArray(buf, int(got)), QByteArray("<math/>\n"));
    math.reset();

    app->initTranslator();
    // The translated title shows that the translation packed into the archive was found and
    // installed.
    EXPECT_EQ(messageBoxTitle(), QStringLiteral("Kalix (de)"));
}

TEST(Settings, UserInterfaceZipMembers)
{
    // The child's expectations depend on this set of files: x.png, none.xml and command_bar.xml
    // are left out on purpose to its checks, and broken.png is present but is no picture.
    QString ui = makeTempDir();
    writeFile(ui + "/kalix_ui.xml", "<ui/>\n");
    writeFile(ui + "/notebook_settings.xml", "<settings/>\n");
    writeFile(ui + "/mathcontent.xml", "<math/>\n");
    writeFile(ui + "/broken.png", "not a picture");
    QDir().mkpath(ui + "/16");
    ASSERT_TRUE(QFile::copy(QString(KALIX_FIXTURES) + "/../../share/ui/16/contextHelp.png",
                            ui + "/16/contextHelp.png"));
    ASSERT_TRUE(QFile::copy(KXSHELL_QM, ui + "/kalix-pro-ui.qm"));
    // The archive goes into a folder of its own, so it does not become part of the folder being
    // packed.
    QString zip = makeTempDir() + "/ui.zip";
    RunResult pack = runProgram(KXPACKZIP, {zip, ui}, childEnvironment());
    ASSERT_EQ(pack.exitCode, 0) << pack.err.constData();

    QString home = makeTempDir();
    QProcessEnvironment env = childEnvironment();
    // The child stores the archive's path in its settings, so it gets a home and a configuration
    // folder of its own.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("KXSHELL_UI", zip);
    RunResult r = runChild("ZipMembers", env);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
}

// The notebook defaults come from the user's file, once, until reloaded.
TEST(Settings, NotebookDefaultsComeFromTheUserFileUntilReloaded)
{
    // Settings are compared by the XML they write, which covers their contents without needing a
    // comparison operator.
    auto xml = [](NotebookSettings const& s) {
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        s.putXml(buf, true);
        return out;
    };
    NotebookSettings user(QSize(96, 96));
    QTextCharFormat body;
    // The size must differ from the one used without a user file, or the last comparison could not
    // tell the two apart.
    body.setFontPointSize(17);
    user.setDefaultCharFormat(body, Zel::tok_body);
    ASSERT_TRUE(user.saveUserSettings());
    QString const path = theApp()->appDataDir() + QStringLiteral("/notebook_settings.xml");
    ASSERT_TRUE(QFile::exists(path));

    // An earlier test may already have caused the defaults to be loaded; without this call the
    // file just saved might not be read.
    theApp()->reloadDefaultNotebookSettings();
    NotebookSettings* defaults = theApp()->defaultNotebookSettings();
    EXPECT_EQ(xml(*defaults), xml(user));
    EXPECT_EQ(theApp()->defaultNotebookSettings(), defaults);
    QFile::remove(path);
    // The file is gone, yet the values remain, so they come from memory and not from a new
    // reading.
    EXPECT_EQ(xml(*theApp()->defaultNotebookSettings()), xml(user));

    theApp()->reloadDefaultNotebookSettings();
    EXPECT_NE(xml(*theApp()->defaultNotebookSettings()), xml(user));
    // Nothing from this test should stay behind in the defaults that later tests ask for.
    theApp()->reloadDefaultNotebookSettings();
}

namespace {

// The contrast ratio of two colours as the web accessibility guidelines
// define it: (L1 + 0.05) / (L2 + 0.05) of their relative luminances.
double contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            // Undoes the sRGB encoding of one channel between 0 and 1: a straight line for dark
            // values and a power curve above, because luminance adds up only in linear light.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    double la = luminance(a), lb = luminance(b);
    // The lighter colour must be on top of the fraction, so the order of the arguments does not
    // matter and the result is at least 1.
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

} // namespace

TEST(Settings, ShippedTextColoursReadWellOnThePage)
{
    // The helper is checked on known values first. The weights sum to 1, so white has luminance 1
    // and black 0, and 1.05 / 0.05 gives 21. The grey has a luminance of about 0.184, and 1.05 /
    // 0.234 gives about 4.48, just under the limit used below.
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast(QColor("#777777"), Qt::white), 4.48, 0.01);

    // Inputs, results and error messages (which take the output style) keep
    // at least 4.5:1 against the white page, and against a calculation's own
    // background where it has one.
    QFile file(QString(KALIX_UI_DATA) + "/notebook_settings.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    NotebookSettings settings(QSize(96, 96));
    ASSERT_TRUE(settings.readXml(file));
    QList<QColor> pages{Qt::white};
    const QBrush calc = settings.defaultFrameFormat(Zel::tok_calc).background();
    // A brush without a style means that no background is set; its colour would then say nothing
    // about the page, so only white is tested.
    if (calc.style() != Qt::NoBrush)
        pages << calc.color();
    const struct {
        const char* what;
        QTextCharFormat format;
    } texts[] = {
        {"text", settings.defaultCharFormat(Zel::tok_body)},
        {"input", settings.defaultCharFormat(Zel::tok_kxIn)},
        {"output", settings.defaultCharFormat(Zel::tok_kxOut)},
        {"formula", QTextCharFormat(settings.defaultMathFormat(Zel::tok_kxOut))},
    };
    for (const auto& t : texts) {
        const QBrush ink = t.format.foreground();
        // A format without a foreground of its own is taken to be drawn in black.
        const QColor colour = ink.style() == Qt::NoBrush ? QColor(Qt::black) : ink.color();
        for (const QColor& page : pages)
            EXPECT_GE(contrast(colour, page), 4.5)
                << t.what << " " << colour.name().toStdString() << " on "
                << page.name().toStdString();
    }
}
