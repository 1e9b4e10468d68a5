// The program's command line, and the hand-over of a second start.
#include "shell_test.h"

#include "application.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QLocalSocket>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The two heads differ right after the program name, so a startsWith on one of them tells which
// usage text was printed.
const char kFullUsageHead[] = "Usage: kalix-pro-ui [option...] [notebook-file...]\n";
const char kShortUsageHead[] = "Usage: kalix-pro-ui [-v|-version] [-no-splash]\n";

// Environment for starts that must answer before a window system is needed: DISPLAY is gone, so
// there is no X server to connect to.
QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = childEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// Qt's offscreen platform draws into memory, so starts that get as far as the toolkit run on a
// machine without a screen.
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = childEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

TEST(CommandLine, InformationalOptionsAnswerBeforeTheToolkit)
{
    RunResult full = runProgram(KALIX_PRO_UI, {"-h"}, noDisplay());
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_TRUE(full.err.startsWith(kFullUsageHead)) << full.err.constData();
    EXPECT_TRUE(full.err.contains("\n  -v, -version          Show version information and exit\n"));
    EXPECT_TRUE(full.err.contains("\n  -bg, -background COL  Background color\n"));
    EXPECT_TRUE(full.err.endsWith("\n  -cmap                 Custom color map\n\n"));
    // The count covers the empty line at the end, so a line added to or taken from the full usage
    // text has to be matched here.
    EXPECT_EQ(full.err.count('\n'), 27);

    // Full usage beats short usage beats version.
    EXPECT_EQ(runProgram(KALIX_PRO_UI, {"-h", "-version"}, noDisplay()).err, full.err);
    RunResult brief = runProgram(KALIX_PRO_UI, {"-usage", "-v"}, noDisplay());
    EXPECT_EQ(brief.exitCode, 0);
    EXPECT_TRUE(brief.err.startsWith(kShortUsageHead));
    EXPECT_TRUE(brief.err.contains("\n        [-help-file FILE] [-h|-help] [-usage] \n"));
    EXPECT_TRUE(brief.err.endsWith("\n        [notebook-file...]\n"));
    RunResult version = runProgram(KALIX_PRO_UI, {"-version"}, noDisplay());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.err.startsWith("kalix-pro-ui ")) << version.err.constData();
}

TEST(CommandLine, BadOptionsEndTheProgram)
{
    // With needsToolkit false the error must come up without a display, before the toolkit starts.
    // Unknown options are tried with the toolkit available. In the second case "-no-splash"
    // follows "-u" and must not be taken as its argument.
    struct Case {
        QStringList args;
        bool needsToolkit;
        const char* message;
        int status;
    } cases[] = {
        {{"-u"}, false, "Argument missing for option: -u\n", 1},
        {{"-u", "-no-splash"}, false, "Argument missing for option: -u\n", 1},
        {{"-help-file"}, false, "Argument missing for option: -help-file\n", 1},
        {{"--version"}, true, "Unknown option: --version\n", 1},
        {{"-x", "-no-splash", "-y"}, true, "Unknown option: -y\n", 1},
    };
    for (const Case& c : cases) {
        RunResult r = runProgram(KALIX_PRO_UI, c.args, c.needsToolkit ? offscreen() : noDisplay());
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.exitCode, c.status);
        // The short usage has to follow directly on the message. For "-x -no-splash -y" the
        // message expected in front of it is the one for "-y", so the parse must get past "-x".
        EXPECT_TRUE(r.err.contains(QByteArray(c.message) + kShortUsageHead)) << r.err.constData();
    }
}

TEST(CommandLine, OldToolkitOptionsAreSteppedOver)
{
    // The parse reaches the user-interface data, which is missing here.
    QString missing = makeTempDir() + QStringLiteral("/nothing");
    // The list mixes options that take a value with ones that take none. "Sans" must go with "-fn"
    // and not be read as a file, while "-cmap" must not swallow the "-u" behind it. The message
    // about the data shows that "-u" still got its argument.
    RunResult r = runProgram(KALIX_PRO_UI,
                             {"-fn", "Sans", "-bg", "red", "-iconic", "-dpi", "96", "-ncols", "8",
                              "-cmap", "-u", missing},
                             offscreen());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.contains("Unknown option")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Can not find user interface data.")) << r.err.constData();
}

TEST(CommandLine, UserInterfaceDataThatDoesNotOpenIsFatal)
{
    QString dir = makeTempDir();
    // The file exists but is no archive, so the start must get past the "Can not find" of the test
    // before and fail on opening.
    writeFile(dir + "/notzip.zip", "plain text");
    RunResult r = runProgram(KALIX_PRO_UI, {"-u", dir + "/notzip.zip"}, offscreen());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Can not open user interface data.")) << r.err.constData();
}

TEST(CommandLine, HelpFileThatIsNoHelpFileIsFatal)
{
    QString dir = makeTempDir();
    writeFile(dir + "/x.zelhlp", "plain text");
    QProcessEnvironment env = offscreen();
    // Home, settings and runtime folder all lie in the temporary folder, so neither the user's
    // settings nor an instance already running can change the result.
    env.insert("HOME", dir);
    env.insert("XDG_CONFIG_HOME", dir + "/.config");
    env.insert("XDG_RUNTIME_DIR", dir);
    RunResult r = runProgram(KALIX_PRO_UI, {"-no-splash", "-u", dir, "-help-file", dir + "/x.zelhlp"}, env);
    // Status 2 sets a bad help file apart from the status 1 that bad options and bad user
    // interface data give.
    EXPECT_EQ(r.exitCode, 2) << r.err.constData();
    EXPECT_TRUE(r.err.contains(("Can not open help file '" + dir + "/x.zelhlp'").toUtf8())) << r.err.constData();
}

TEST(CommandLine, StartShowsANotebookAndASecondStartExits)
{
    QString dir = makeTempDir();
    QProcessEnvironment env = offscreen();
    env.insert("HOME", dir);
    env.insert("XDG_CONFIG_HOME", dir + "/.config");
    env.insert("XDG_RUNTIME_DIR", dir + "/run");
    ASSERT_TRUE(QDir().mkpath(dir + "/run"));
    // The runtime folder is cut down to its owner, as the XDG rules ask of it. Both starts get the
    // same environment, which is how the second finds the socket of the first.
    QFile::setPermissions(dir + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString ui = QString(KALIX_UI_DATA);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(KALIX_PRO_UI, {"-no-splash", "-u", ui});
    ASSERT_TRUE(first.waitForStarted());
    // The first start listens once its window is up.
    bool listening = false;
    // Waits up to 500 times 20 ms, that is ten seconds. QDir::System is what makes entryList show
    // sockets.
    for (int i = 0; i < 500 && !listening; ++i) {
        QTest::qWait(20);
        listening = !QDir(dir + "/run/kalix").entryList(QDir::System | QDir::Files).isEmpty();
        // A first start that has ended also stops the wait. The state check after the loop tells
        // that case from a real socket and prints what the program wrote.
        listening = listening || first.state() != QProcess::Running;
    }
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().constData();
    RunResult r = runProgram(KALIX_PRO_UI, {"-no-splash", "-u", ui}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The first start would go on running with its window, so it is killed, and waited for before
    // its QProcess goes out of scope.
    first.kill();
    first.waitForFinished();
}

TEST(CommandLine, SecondStartHandsItsFilesOver)
{
    Application* app = theApp();
    // Here the test process itself is the first start: it listens, and the spy records what the
    // second start sends.
    ASSERT_TRUE(app->initialize(false));
    QString dir = makeTempDir();
    writeFile(dir + "/a.kq", "a");
    writeFile(dir + "/b.kq", "b");
    QSignalSpy spy(app, &QtSingleApplication::messageReceived);

    QProcess second;
    second.setProcessEnvironment(offscreen());
    // The names are given relative to this folder, but the message must carry full paths, since
    // the receiver has a working directory of its own.
    second.setWorkingDirectory(dir);
    second.start(KALIX_PRO_UI, {"a.kq", "b.kq", "m.kq"});
    ASSERT_TRUE(spy.wait(20000));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    QByteArray err = second.readAllStandardError();
    // Each parse warns about a missing file, as MissingFileWarnsInBothParsesAndShowsOneBox checks.
    // A single warning therefore means the second start left before its main parse.
    EXPECT_EQ(err.count("File '" + QFile::encodeName(dir) + "/m.kq' not found."), 1)
        << err.constData();
    ASSERT_EQ(spy.count(), 1);
    // The message is the name line and then one path per line, with no newline at the end. The
    // missing m.kq is left out.
    EXPECT_EQ(spy.at(0).at(0).toString(), "KalixPro32\n" + dir + "/a.kq\n" + dir + "/b.kq");

    // Without files the message is the name line alone.
    spy.clear();
    // An empty working directory makes the child inherit the one of the test process.
    second.setWorkingDirectory(QString());
    second.start(KALIX_PRO_UI, QStringList());
    ASSERT_TRUE(spy.wait(20000));
    second.waitForFinished(20000);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(spy.at(0).at(0).toString(), "KalixPro32");
}

TEST(CommandLine, MessagesAreLengthPrefixedAndAcknowledged)
{
    Application* app = theApp();
    ASSERT_TRUE(app->initialize(false));
    QSignalSpy spy(app, &QtSingleApplication::messageReceived);
    // Sends a four-byte big-endian length and then the text. The length is a parameter of its own
    // so that it can disagree with the text. The socket is handed back to the caller because
    // destroying it would close the connection before an answer could be read.
    auto send = [&](quint32 length, const QByteArray& text) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(app->serverPath());
        EXPECT_TRUE(socket->waitForConnected(2000));
        uchar head[4];
        qToBigEndian(length, head);
        socket->write(reinterpret_cast<const char*>(head), 4);
        socket->write(text);
        socket->flush();
        return socket;
    };
    // A length beyond the limit closes the connection unanswered.
    auto big = send(QtSingleApplication::kMaxMessageBytes + 1, "x");
    // The server lives in this same process, so waiting must run the event loop; qWait does, and a
    // plain sleep would leave the connection unserved. The limit is two seconds.
    for (int i = 0; i < 100 && big->state() == QLocalSocket::ConnectedState; ++i)
        QTest::qWait(20);
    EXPECT_NE(big->state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(big->bytesAvailable(), 0);
    EXPECT_EQ(spy.count(), 0);

    // The length counts UTF-8 bytes, not characters: this text has 20 characters, but the umlaut
    // takes two bytes, so 21 is sent.
    QByteArray text = QStringLiteral("KalixPro32\n/tmp/\u00e4.kq").toUtf8();
    auto good = send(quint32(text.size()), text);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("KalixPro32\n/tmp/\u00e4.kq"));
    for (int i = 0; i < 50 && good->bytesAvailable() == 0; ++i)
        QTest::qWait(20);
    // The acknowledgement is a single byte of value 1. The explicit length compares that byte and
    // nothing more.
    EXPECT_EQ(good->readAll(), QByteArray("\1", 1));
}

TEST(CommandLine, MissingFileWarnsInBothParsesAndShowsOneBox)
{
    QString dir = makeTempDir();
    QByteArray missing = QFile::encodeName(dir) + "/m.kq";
    // parseArgs takes a writable argv as main gets it, so the strings are kept in arrays that
    // outlive both calls.
    QByteArray args[] = {"kalix-pro-ui", missing};
    char* argv[] = {args[0].data(), args[1].data(), nullptr};
    const QString text = "File '" + dir + "/m.kq' not found.";

    int boxes = 0;
    QString title, shown;
    int buttons = 0;
    QTimer poll;
    // A modal box holds up parseArgs in an event loop of its own, and this timer fires inside that
    // loop. It notes what the box shows and then clicks Ok; without the click the main parse would
    // not return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++boxes;
        title = box->windowTitle();
        shown = box->text();
        buttons = box->buttons().size();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);

    WarningCollector warnings;
    CommandLineArgs quiet, main;
    Application::parseArgs(Application::InstanceParse, 2, argv, quiet);
    // The instance parse warns but must stay without a box, since the same file is reported to the
    // user in the main parse.
    EXPECT_EQ(boxes, 0);
    Application::parseArgs(Application::MainParse, 2, argv, main);
    EXPECT_EQ(warnings.messages.count(text), 2);
    EXPECT_TRUE(quiet.files.isEmpty());
    EXPECT_TRUE(main.files.isEmpty());
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(title, QStringLiteral("Kalix"));
    EXPECT_EQ(shown, text);
    EXPECT_EQ(buttons, 1);
}

TEST(CommandLine, ParseRecordsOptionsAndExistingFiles)
{
    QString dir = makeTempDir();
    writeFile(dir + "/n.kq", "n");
    QByteArray file = QFile::encodeName(dir) + "/n.kq";
    QByteArray args[] = {"kalix-pro-ui", "-no-splash", "-ui-file", "/ui", "-make-help-index",
                         file, "-help-file", "h.zelhlp", file};
    // Nine arguments fill ten slots; the zeroed last one is the null pointer that ends an argv.
    char* argv[10] = {};
    for (int i = 0; i < 9; ++i)
        argv[i] = args[i].data();
    CommandLineArgs a;
    Application::parseArgs(Application::MainParse, 9, argv, a);
    EXPECT_EQ(a.noSplash, 1);
    EXPECT_EQ(a.makeHelpIndex, 1);
    EXPECT_STREQ(a.uiFile, "/ui");
    EXPECT_STREQ(a.helpFile, "h.zelhlp");
    // The file is named twice and stays in the list twice, in order. The values "/ui" and
    // "h.zelhlp" belong to their options and must not turn up as files.
    EXPECT_EQ(a.files, QStringList({dir + "/n.kq", dir + "/n.kq"}));
}

TEST(Child, StaleSocket)
{
    // The body is meant for a child process that SocketFolderMustBePrivate starts with a runtime
    // folder of its own; in an ordinary run the test is skipped.
    if (!isChild("StaleSocket"))
        GTEST_SKIP();
    Application* app = theApp();
    // A socket file that nobody listens on any more.
    QByteArray path = QFile::encodeName(app->serverPath());
    ASSERT_FALSE(path.isEmpty());
    // Binding creates the socket file, and closing the descriptor does not remove it. As listen is
    // never called, a later connect finds the file but is refused.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.constData());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    // Sending must fail because nobody answers. Starting to listen must succeed all the same,
    // which means the dead file has to go first: a bind to an existing path fails.
    EXPECT_FALSE(app->sendMessage("KalixPro32", 1000));
    EXPECT_TRUE(app->initialize(false));
}

TEST(Child, OpenSocketFolder)
{
    if (!isChild("OpenSocketFolder"))
        GTEST_SKIP();
    Application* app = theApp();
    // An empty path is the sign that the folder was turned down. Sending and listening must then
    // both fail, not use the folder anyway.
    EXPECT_TRUE(app->serverPath().isEmpty());
    EXPECT_FALSE(app->sendMessage("KalixPro32", 1000));
    EXPECT_FALSE(app->initialize(false));
}

TEST(CommandLine, SocketFolderMustBePrivate)
{
    QString run = makeTempDir();
    QProcessEnvironment env = childEnvironment();
    env.insert("XDG_RUNTIME_DIR", run);
    RunResult r = runChild("StaleSocket", env);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    // Qt writes permissions as hexadecimal digits for owner, user, group and others, so 0x0077
    // picks the bits of group and others. The test did not make this folder; it came into being in
    // the child.
    EXPECT_EQ(QFileInfo(run + "/kalix").permissions() & 0x0077, 0);

    // A folder others can enter is not used.
    QString open = makeTempDir();
    QDir().mkdir(open + "/kalix");
    QFile::setPermissions(open + "/kalix", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadOther | QFile::ExeOther);
    env.insert("XDG_RUNTIME_DIR", open);
    r = runChild("OpenSocketFolder", env);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
}

TEST(CommandLine, InstanceIsKeyedByDisplayAndSettingsHome)
{
    // The id of a start with the given arguments and environment; the
    // variables are put back afterwards.
    struct Start {
        QByteArrayList args;
        QByteArray display;
        QByteArray home;
        QByteArray config;  // empty: below the home
        QByteArray platform;
    };
    // An empty value removes the variable for the call, so an unset XDG_CONFIG_HOME falls back to
    // the folder below the home. The variables have to be set before instanceId runs, since it
    // gets nothing but the arguments.
    auto idOf = [](const Start& s) {
        const char* names[] = {"DISPLAY", "HOME", "XDG_CONFIG_HOME", "QT_QPA_PLATFORM"};
        const QByteArray values[] = {s.display, s.home, s.config, s.platform};
        QByteArray saved[4];
        for (int i = 0; i < 4; ++i) {
            saved[i] = qgetenv(names[i]);
            if (values[i].isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], values[i]);
        }
        // The copy gives argv writable strings. The list must not change after the pointers are
        // taken.
        QByteArrayList args = QByteArrayList{"kalix-pro-ui"} + s.args;
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        const QString id = QtSingleApplication::instanceId("kalix-pro-ui", int(argv.size()),
                                                           argv.data());
        for (int i = 0; i < 4; ++i)
            qputenv(names[i], saved[i]);
        return id;
    };
    const Start first{{}, ":1", "/home/a", {}, {}};
    const QString base = idOf(first);
    EXPECT_TRUE(base.startsWith("kalix-pro-ui-")) << qPrintable(base);
    // The same start must give the same id each time, or a second start could not find the first.
    EXPECT_EQ(base, idOf(first));
    struct Case {
        const char* what;
        Start start;
        bool shared;
    };
    // Each start differs from the first in one thing.
    const QByteArray home = "/home/a";
    // Different spellings of one thing must share the id: ":1", ":1.0" and "unix:1" are one
    // display, and "/home/a/.config" is where the settings of "/home/a" lie anyway. A display or
    // platform on the command line counts before the environment, so "-display :2" parts from the
    // first although DISPLAY is still ":1".
    const Case cases[] = {
        {"the display with its screen", {{}, ":1.0", home, {}, {}}, true},
        {"the local display spelled out", {{}, "unix:1", home, {}, {}}, true},
        {"files on the command line", {{"-no-splash", "a.kq"}, ":1", home, {}, {}}, true},
        {"its configuration folder named", {{}, ":1", home, "/home/a/.config", {}}, true},
        {"another display", {{}, ":2", home, {}, {}}, false},
        {"another display on the command line", {{"-display", ":2"}, ":1", home, {}, {}}, false},
        {"another display with two dashes", {{"--display", ":2"}, ":1", home, {}, {}}, false},
        {"another home", {{}, ":1", "/home/b", {}, {}}, false},
        {"another configuration folder", {{}, ":1", home, "/etc/kx", {}}, false},
        {"another window system", {{"-platform", "offscreen"}, ":1", home, {}, {}}, false},
        {"another window system by the environment", {{}, ":1", home, {}, "offscreen"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idOf(c.start) == base, c.shared) << c.what;
}

TEST(CommandLine, DefinitionFileNestedWithoutEndEndsAStartWithoutOtherData)
{
    // 100,000 nested menus, and no installation data to fall back to.
    QString ui = makeTempDir();
    // The file is well formed, with every menu closed, so its depth is the one thing to object to.
    // Following all 100,000 levels by recursion could use up the stack; the reader must stop at
    // 256 and say so.
    writeFile(ui + "/kalix_ui.xml", "<ui>" + QByteArray("<menu text='m'>").repeated(100000) +
                                        QByteArray("</menu>").repeated(100000) + "</ui>");
    QProcessEnvironment env = offscreen();
    env.insert("Kalix_ROOT_PATH", makeTempDir());
    RunResult r = runProgram(KALIX_PRO_UI, {"-no-splash", "-u", ui}, env);
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Can not use '" + QFile::encodeName(ui) +
                               "/kalix_ui.xml': elements nested deeper than 256 levels"))
        << r.err.constData();
}
