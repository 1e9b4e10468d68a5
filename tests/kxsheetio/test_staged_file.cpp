// Writes staged beside their target through symbolic links made by a real
// second user: a link another user placed in a sticky folder (as /tmp) is
// never written through, the user's own links and those of the folder's
// owner are followed. The links are planted by a child process that has
// become "nobody"; without root to become it the tests skip.
#include "stagedfile.h"

#include "../support/second_user.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fileText(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

bool writeFile(QString const& path, QByteArray const& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Writes text to path as a save does; false when the file was not put in
// place.
bool stagedWrite(QString const& path, QByteArray const& text, QString* refusal = nullptr)
{
    StagedFile staged(path);
    if (refusal)
        *refusal = staged.refusal();
    if (!staged.replaceable() || !staged.open(QStringLiteral("kxtest")))
        return false;
    staged.temporary().write(text);
    return staged.commit();
}

// A folder of its own under the temporary folder, with mode and owner.
QString folder(mode_t mode, uid_t owner)
{
    char name[] = "/tmp/kxstagedXXXXXX";
    if (!mkdtemp(name) || chown(name, owner, gid_t(-1)) != 0 || chmod(name, mode) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

class SecondUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!canActAsNobody())
            GTEST_SKIP() << "needs root to act as the user nobody";
        mUid = getpwnam("nobody")->pw_uid;
    }
    void TearDown() override
    {
        for (QString const& f : mFolders)
            if (!f.isEmpty()) // QDir("") is the current folder
                QDir(f).removeRecursively();
    }

    QString made(mode_t mode, uid_t owner)
    {
        QString const f = folder(mode, owner);
        mFolders << f;
        return f;
    }

    bool plant(QString const& target, QString const& link)
    {
        return linkAsNobody(QFile::encodeName(target).toStdString(), QFile::encodeName(link).toStdString());
    }

    uid_t mUid = 0;
    QStringList mFolders;
};

}  // namespace

// The user keeps a thesis in a private folder; the links stand in a shared
// folder. Who placed the link and who owns the folder decide whether a save
// to the link's name writes the thesis.
TEST_F(SecondUser, ALinkAnotherUserPlacedInAStickyFolderIsNotWrittenThrough)
{
    QString const own = made(0700, 0);
    QString const thesis = own + "/thesis.kq";
    struct Case {
        char const* name;
        bool nobodyOwnsFolder;
        bool nobodyPlants;
        char const* linkTo;  // relative to the private folder
        char const* saveAs;  // relative to the shared folder; the link is "report.kq" or "dir"
        bool written;
    } const cases[] = {
        {"the user's own link", false, false, "thesis.kq", "report.kq", true},
        {"another user's link", false, true, "thesis.kq", "report.kq", false},
        {"another user's dangling link", false, true, "new.kq", "report.kq", false},
        {"another user's link to a folder", false, true, "", "dir/thesis.kq", false},
        {"the folder owner's link", true, true, "thesis.kq", "report.kq", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(thesis, "thesis"));
        QFile::remove(own + "/new.kq");
        QString const shared = made(01777, c.nobodyOwnsFolder ? mUid : 0);
        ASSERT_FALSE(shared.isEmpty());
        QString const saveAs = shared + "/" + c.saveAs;
        QString const link = shared + (QString(c.saveAs).startsWith("dir/") ? "/dir" : "/report.kq");
        QString const target = own + "/" + c.linkTo;
        if (c.nobodyPlants)
            ASSERT_TRUE(plant(target, link));
        else
            ASSERT_TRUE(QFile::link(target, link));

        QString refusal;
        bool const put = stagedWrite(saveAs, "notebook", &refusal);
        EXPECT_EQ(put, c.written);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        if (c.written) {
            EXPECT_EQ(fileText(thesis), "notebook");
            EXPECT_TRUE(refusal.isEmpty());
        } else {
            EXPECT_EQ(fileText(thesis), "thesis");
            EXPECT_FALSE(QFileInfo::exists(own + "/new.kq"));
            EXPECT_EQ(refusal.toStdString(),
                      QStringLiteral("'%1' leads through a symbolic link that another user placed "
                                     "in a shared folder; it is not followed.")
                          .arg(saveAs)
                          .toStdString());
            // Nothing was left beside the target either.
            EXPECT_EQ(QDir(own).entryList(QDir::Files).size(), 1);
            EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::System).size(),
                      QString(c.saveAs).startsWith("dir/") ? 0 : 1);
        }
    }
}

// The user's own links lead where the system's would: relative ones, chains,
// ".." after a link to a folder; a loop of links is not written through.
TEST(StagedFile, OwnLinksLeadWhereTheSystemFollowsThem)
{
    QString const dir = folder(0700, geteuid());
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_TRUE(QDir(dir).mkpath("real/deep"));
    ASSERT_TRUE(writeFile(dir + "/real/t.kq", "old"));
    struct Link {
        char const* name;
        char const* to;
    } const links[] = {
        {"rel.kq", "real/deep/../t.kq"}, {"chain.kq", "rel.kq"}, {"deep", "real/deep"},
        {"loop1.kq", "loop2.kq"},        {"loop2.kq", "loop1.kq"},
    };
    for (Link const& l : links)
        ASSERT_EQ(symlink(l.to, QFile::encodeName(dir + "/" + l.name).constData()), 0) << l.name;
    struct Case {
        char const* path;
        bool written;
    } const cases[] = {
        {"rel.kq", true}, {"chain.kq", true}, {"deep/../t.kq", true}, {"loop1.kq", false}};
    for (Case const& c : cases) {
        ASSERT_TRUE(writeFile(dir + "/real/t.kq", "old"));
        QString const path = dir + "/" + c.path;
        EXPECT_EQ(stagedWrite(path, c.path), c.written) << c.path;
        EXPECT_EQ(fileText(dir + "/real/t.kq"), c.written ? QByteArray(c.path) : "old") << c.path;
    }
    // "deep/.." is the folder "real", where the link leads, not dir.
    EXPECT_FALSE(QFileInfo::exists(dir + "/t.kq"));
    if (!dir.isEmpty()) // QDir("") is the current folder
        QDir(dir).removeRecursively();
}
