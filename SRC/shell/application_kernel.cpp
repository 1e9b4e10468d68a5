// Kernel program, start arguments and the watches on kernel sockets.
#include "application.h"

#include "client/mt_kernel.h"

#include <QFile>
#include <QSettings>
#include <QSocketNotifier>

#include <fcntl.h>

namespace {

QString kernelPath(const char* key, bool defaultsOnly)
{
    if (defaultsOnly)
        return QString();
    return QSettings().value(QLatin1String(key)).toString();
}

}  // namespace

QList<QByteArray> splitKernelArguments(const QByteArray& text)
{
    QList<QByteArray> words;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '\'') {
            int start = ++i;
            while (i < n && text[i] != '\'') {
                // A backslash carries the next byte, but never past the end.
                if (text[i] == '\\' && i + 1 < n)
                    ++i;
                ++i;
            }
            if (i > start)
                words.append(text.mid(start, i - start));
            if (i < n)
                ++i;  // the closing apostrophe
            continue;
        }
        int start = i;
        while (i < n && text[i] != ' ' && text[i] != '\t')
            ++i;
        words.append(text.mid(start, i - start));
    }
    return words;
}

QString Application::kernelExePath(bool defaultsOnly)
{
    QString path = kernelPath("kernel/kernel", defaultsOnly);
    return path.isEmpty() ? installationDir() + QStringLiteral("/linux/bin/kalix") : path;
}

QString Application::kernelLibPath(bool defaultsOnly)
{
    QString path = kernelPath("kernel/lib", defaultsOnly);
    return path.isEmpty() ? installationDir() + QStringLiteral("/share/lib") : path;
}

QString Application::kernelModulesPath(bool defaultsOnly)
{
    QString path = kernelPath("kernel/modules", defaultsOnly);
    return path.isEmpty() ? installationDir() + QStringLiteral("/linux/modules") : path;
}

QString Application::kernelUserinitPath(bool defaultsOnly)
{
    QString path = kernelPath("kernel/userinit", defaultsOnly);
    return path.isEmpty() ? appDataDir() : path;
}

QList<QByteArray> Application::kernelArguments()
{
    QList<QByteArray> args;
    args << QByteArrayLiteral("-l") << QFile::encodeName(kernelLibPath(false));
    args << QByteArrayLiteral("-m") << QFile::encodeName(kernelModulesPath(false));
    // The terminal help staged beside the help file: help() of a client that
    // does not browse help itself reads its index there.
    args << QByteArrayLiteral("-h")
         << QFile::encodeName(installationDir() + QStringLiteral("/share/doc/ascii"));
    QString userinit = kernelUserinitPath(false);
    if (!userinit.isEmpty())
        args << QByteArrayLiteral("-u") << QFile::encodeName(userinit);
    args += splitKernelArguments(
        QSettings().value(QStringLiteral("kernel/args")).toString().toLocal8Bit());
    return args;
}

void Application::startKernelInput(int socket)
{
    for (auto& watch : mKernelNotifiers) {
        if (watch.first->socket() == socket) {
            // A watch that rests on a closed socket serves the new one of
            // the same number.
            ++watch.second;
            watch.first->setEnabled(true);
            return;
        }
    }
    auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    mKernelNotifiers.append(qMakePair(notifier, 1));
    connect(notifier, &QSocketNotifier::activated, this,
            [this](QSocketDescriptor socket) { handleKernelInput(int(socket)); });
    notifier->setEnabled(true);
}

void Application::stopKernelInput(int socket)
{
    for (int i = 0; i < mKernelNotifiers.size(); ++i) {
        auto& watch = mKernelNotifiers[i];
        if (watch.first->socket() != socket)
            continue;
        if (--watch.second > 0)
            return;
        watch.first->setEnabled(false);
        watch.first->deleteLater();
        mKernelNotifiers.removeAt(i);
        return;
    }
}

int Application::kernelInputUses(int socket) const
{
    for (const auto& watch : mKernelNotifiers)
        if (watch.first->socket() == socket)
            return watch.second;
    return 0;
}

int Application::handleKernelInput(int socket)
{
    int const result = MTudsKernel::read_input(socket);
    // A kernel that ended had its socket closed while it was read: the
    // watch rests until its notebook stops it, instead of polling a closed
    // descriptor (whose number a new kernel may get meanwhile).
    if (result <= 0 && fcntl(socket, F_GETFD) < 0)
        for (auto& watch : mKernelNotifiers)
            if (watch.first->socket() == socket)
                watch.first->setEnabled(false);
    return result;
}
