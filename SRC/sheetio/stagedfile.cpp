#include "stagedfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the system counts links on one path before it gives up.
constexpr int kMaxLinks = 40;

QByteArray encoded(QString const& path)
{
    return QFile::encodeName(path);
}

QString joined(QString const& folder, QString const& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace

StagedFile::StagedFile(QString const& path) : mTarget(path)
{
    mTemp.setAutoRemove(true);
    // Every link on the way is followed here, so that the file is written
    // and renamed in the folder that really holds it. A link that another
    // user made in a sticky folder (as /tmp, where anyone may make one) is
    // not: it may lead to any file of this user. The user's own links, and
    // those of the folder's owner, are followed.
    QString resolved = QStringLiteral("/");
    // ".." is taken where the links lead, as the system takes it: the path
    // is not cleaned first.
    QStringList pending =
        (path.startsWith(QLatin1Char('/')) ? path : joined(QDir::currentPath(), path))
            .split(QLatin1Char('/'));
    int links = 0;
    while (!pending.isEmpty()) {
        QString const name = pending.takeFirst();
        if (name.isEmpty() || name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            resolved = QFileInfo(resolved).path();
            continue;
        }
        QString const next = joined(resolved, name);
        struct stat link {};
        if (lstat(encoded(next).constData(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            resolved = next;  // what does not exist yet is made there
            continue;
        }
        struct stat folder {};
        if (++links > kMaxLinks || stat(encoded(resolved).constData(), &folder) != 0) {
            mTarget = QFileInfo(path);
            mBlocked = true;
            return;
        }
        if ((folder.st_mode & S_ISVTX) && link.st_uid != geteuid() &&
            link.st_uid != folder.st_uid) {
            mTarget = QFileInfo(path);
            mBlocked = true;
            mRefusal = QCoreApplication::translate(
                           "StagedFile",
                           "'%1' leads through a symbolic link that another user placed in a "
                           "shared folder; it is not followed.")
                           .arg(path);
            return;
        }
        QByteArray target(4096, '\0');
        ssize_t const n = readlink(encoded(next).constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size()) {
            mTarget = QFileInfo(path);
            mBlocked = true;
            return;
        }
        target.truncate(int(n));
        QString const text = QFile::decodeName(target);
        if (text.startsWith(QLatin1Char('/')))
            resolved = QStringLiteral("/");
        pending = text.split(QLatin1Char('/')) + pending;
    }
    mTarget = QFileInfo(resolved);
}

bool StagedFile::open(QString const& prefix)
{
    if (mBlocked)
        return false;
    mTemp.setFileTemplate(mTarget.absolutePath() + QLatin1Char('/') + prefix +
                          QStringLiteral("XXXXXX"));
    if (!mTemp.open())
        return false;
    mTempPath = mTemp.fileName();
    return true;
}

bool StagedFile::commit()
{
    if (mTempPath.isEmpty())
        return false;
    mTemp.close();
    QFile::setPermissions(
        mTempPath, mTarget.exists()
                       ? QFile::permissions(mTarget.absoluteFilePath())
                       : QFile::permissions(mTempPath) | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(mTempPath).constData(),
                    QFile::encodeName(mTarget.absoluteFilePath()).constData()) != 0)
        return false;  // the temporary file goes with this object
    mTemp.setAutoRemove(false);
    return true;
}
