// Helpers of the shell's tests; the Child suite runs only in child processes
// of its parent tests.
#include "shell_test.h"

#include "frontend_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Empty until noteHome() has run. makeTempDir() builds its paths on it.
QString gHome;

} // namespace

QString testHome()
{
    return gHome;
}

QString makeTempDir()
{
    // mkdtemp() replaces the six X in place, so it needs a writable buffer in the file system's
    // encoding.
    QByteArray name = QFile::encodeName(gHome + QStringLiteral("/tmpXXXXXX"));
    if (!mkdtemp(name.data()))
        std::abort();
    return QFile::decodeName(name);
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(data);
}

RunResult runProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    RunResult result;
    // A program that fails to start or runs beyond 60 seconds gives the default result: exit code
    // -1 and no output. The wait after kill() lets it end before the QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // The exit code means something only after a normal exit, so a crash is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = process.readAllStandardError();
    result.out = process.readAllStandardOutput();
    return result;
}

RunResult runChild(const QString& test, const QProcessEnvironment& env)
{
    QProcessEnvironment e = env;
    // The variable lets isChild() recognise the test in the new process, and the filter below
    // selects that same test.
    e.insert(QStringLiteral("KXSHELL_CHILD"), test);
    RunResult r = runProgram(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--gtest_filter=Child.") + test}, e);
    // A child that skipped or ran nothing proves nothing.
    if (!r.out.contains("[  PASSED  ] 1 test.") || r.out.contains("[  SKIPPED ]"))
        r.exitCode = -2;
    return r;
}

bool isChild(const char* test)
{
    return qgetenv("KXSHELL_CHILD") == test;
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropped so that a child does not inherit these settings from the calling environment.
    // runChild() sets KXSHELL_CHILD again for the test it starts.
    env.remove(QStringLiteral("KXSHELL_CHILD"));
    env.remove(QStringLiteral("Kalix_ROOT_PATH"));
    return env;
}

void expectChildPasses(const char* test)
{
    RunResult r = runChild(QString::fromLatin1(test), childEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
}


namespace {

void noteHome()
{
    gHome = QFile::decodeName(qgetenv("HOME"));
}

} // namespace

namespace kxtest {
FrontendMain const kFrontendMain = {"kxshell", "KXSHELL_CHILD", "Child", noteHome, nullptr};
} // namespace kxtest
