// A file written beside its target and put in its place once written whole,
// so that a failed write leaves the earlier file as it was.
#ifndef KALIX_SHEETIO_STAGEDFILE_H
#define KALIX_SHEETIO_STAGEDFILE_H

#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

class StagedFile {
public:
    // A symbolic link stands for the file it names: that file is replaced
    // and the link stays. Not a link that another user placed in a sticky
    // folder: nothing is written through it.
    explicit StagedFile(QString const& path);

    // The file that is replaced or made.
    QFileInfo const& target() const { return mTarget; }
    // False when something other than a plain file (a device, a pipe, a
    // folder) stands at the target, or the path leads through a link that
    // is not followed: it is never replaced.
    bool replaceable() const { return !mBlocked && (!mTarget.exists() || mTarget.isFile()); }
    // True when the path leads through a link that is not followed, or
    // through too many links: nothing may be written there.
    bool blocked() const { return mBlocked; }
    // Why the path is blocked, for the user; empty when there is no more
    // to say than that the file could not be written.
    QString const& refusal() const { return mRefusal; }

    // Makes and opens the temporary file in the target's folder (so that
    // one rename replaces the target); false when it cannot be made. Until
    // commit succeeds the temporary file is removed with this object.
    bool open(QString const& prefix);
    QTemporaryFile& temporary() { return mTemp; }
    QString const& temporaryPath() const { return mTempPath; }

    // Closes the temporary file and puts it in place of the target. A
    // replaced file keeps its permissions; a new one is readable by all.
    bool commit();

private:
    QFileInfo mTarget;
    bool mBlocked = false;
    QString mRefusal;
    QTemporaryFile mTemp;
    QString mTempPath;
};

#endif
