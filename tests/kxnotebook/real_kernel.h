// Helpers of the notebook tests that run the real kernel.
#ifndef KALIX_TESTS_KXNOTEBOOK_REAL_KERNEL_H
#define KALIX_TESTS_KXNOTEBOOK_REAL_KERNEL_H

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>

#include <signal.h>

constexpr int kKernelTimeoutMs = 60000;

// Runs the event loop until done() holds or ms have passed; answers done().
inline bool waitUntil(std::function<bool()> const& done, int ms = kKernelTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The pids of the processes this process started that still exist.
inline QList<QByteArray> childPids()
{
    QList<QByteArray> pids;
    for (QString const& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (QByteArray const& pid : children.readAll().split(' '))
            if (!pid.trimmed().isEmpty())
                pids << pid.trimmed();
    }
    return pids;
}

// Kills the kernels this process started; answers how many.
inline int killKernels()
{
    int killed = 0;
    for (QByteArray const& pid : childPids()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid)));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("kalix") &&
            ::kill(pid_t(pid.toInt()), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

#endif
