#include "stagedfile.h"

#include <QFile>

#include <cstdio>

StagedFile::StagedFile(QString const& path) : mTarget(path)
{
    if (mTarget.isSymLink()) {
        QString const real = mTarget.canonicalFilePath();
        mTarget = QFileInfo(real.isEmpty() ? mTarget.symLinkTarget() : real);
    }
    mTemp.setAutoRemove(true);
}

bool StagedFile::open(QString const& prefix)
{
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
