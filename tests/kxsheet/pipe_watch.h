// A named pipe that notes whether anyone opened it for reading: a reader
// that came gets an empty pipe at once, so code that waits for a writer
// fails a test instead of hanging it.
#ifndef KALIX_TESTS_PIPE_WATCH_H
#define KALIX_TESTS_PIPE_WATCH_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PipeWatch {
public:
    // Makes the pipe at path; with viaLink also a symbolic link to it at
    // path + ".link", which target() then names.
    explicit PipeWatch(QString const& path, bool viaLink = false)
        : mPath(QFile::encodeName(path)), mTarget(viaLink ? path + QStringLiteral(".link") : path)
    {
        mMade = ::mkfifo(mPath.constData(), 0600) == 0 && (!viaLink || QFile::link(path, mTarget));
        if (!mMade)
            return;
        mThread = std::thread([this] {
            int const fd = ::open(mPath.constData(), O_WRONLY); // waits for a reader
            if (fd >= 0) {
                if (!mClosing)
                    mOpened = true;
                ::close(fd);
            }
        });
    }
    ~PipeWatch() { finish(); }
    PipeWatch(PipeWatch const&) = delete;
    PipeWatch& operator=(PipeWatch const&) = delete;

    bool made() const { return mMade; }
    // The name to open: the pipe or the link to it.
    QString const& target() const { return mTarget; }
    // Whether a reader came; ends the watch.
    bool opened()
    {
        finish();
        return mOpened;
    }

private:
    void finish()
    {
        if (!mThread.joinable())
            return;
        mClosing = true;
        int const fd = ::open(mPath.constData(), O_RDONLY | O_NONBLOCK);
        mThread.join();
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray mPath;
    QString mTarget;
    bool mMade = false;
    std::atomic<bool> mClosing{false};
    std::atomic<bool> mOpened{false};
    std::thread mThread;
};

#endif
