// Helpers of the sheet's tests, which run in a private home and temporary
// folder.
#include "sheet_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Empty until rememberHome() copies HOME into it, so main() calls that before a test asks for a
// folder.
QString gHome;
}

QString testHome()
{
    return gHome;
}

QString makeTempDir()
{
    // mkdtemp() fills in the six X in place, so the name must be a writable buffer, which
    // afterwards holds the real path.
    QByteArray name = QFile::encodeName(gHome + QStringLiteral("/dirXXXXXX"));
    if (!mkdtemp(name.data()))
        std::abort();
    return QFile::decodeName(name);
}

void writeFile(QString const& path, QByteArray const& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        std::abort();
}

QByteArray readFile(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isChild()
{
    return qEnvironmentVariableIsSet("KXSHEET_CHILD");
}

// The child inherits HOME and so shares the parent's folders. Its output is checked besides the
// exit code because a filter that matches no test also exits with 0.
bool passesInChild(char const* test)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KXSHEET_CHILD"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    if (!process.waitForFinished(60000))
        return false;
    QByteArray const out = process.readAllStandardOutput();
    return process.exitCode() == 0 && out.contains("[  PASSED  ] 1 test.");
}

void rememberHome()
{
    gHome = QFile::decodeName(qgetenv("HOME"));
}
