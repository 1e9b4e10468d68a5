// Save As onto a link in a shared sticky folder, as the user meets it: the
// file dialog names the link, the user agrees to overwrite, and a link that
// another user (a real one: "nobody") placed there is not written through;
// the user's own link still is. Without root to act as nobody it skips.
#include "../boxanswer.h"
#include "../filedialoganswer.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "../../support/second_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

QByteArray contents(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SaveThroughLinks, SaveAsOntoAnotherUsersLinkInASharedFolderIsRefused)
{
    if (!canActAsNobody())
        GTEST_SKIP() << "needs root to act as the user nobody";
    char privateName[] = "/tmp/kxownXXXXXX";
    char sharedName[] = "/tmp/kxsharedXXXXXX";
    ASSERT_TRUE(mkdtemp(privateName) && mkdtemp(sharedName));
    QString const own = QString::fromLocal8Bit(privateName);
    QString const shared = QString::fromLocal8Bit(sharedName);
    ASSERT_EQ(chmod(sharedName, 01777), 0);
    QString const thesis = own + "/thesis.kq";
    {
        QFile file(thesis);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the thesis");
    }
    QString const report = shared + "/report.kq";
    QString const mine = shared + "/mine.kq";
    ASSERT_TRUE(linkAsNobody(thesis.toStdString(), report.toStdString()));
    ASSERT_TRUE(QFile::link(thesis, mine));

    std::unique_ptr<QWidget> window(new QWidget);
    Notebook* notebook = Notebook::create(window.get());
    window->show();
    ASSERT_TRUE(notebook->newDocument());
    QTextCursor cursor(notebook->edit()->document());
    cursor.insertText(QStringLiteral("new notebook"));
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(report));
        BoxAnswer answer;  // Yes to overwriting, then OK
        EXPECT_FALSE(notebook->saveDocumentAs());
        ASSERT_EQ(answer.texts.size(), 2);
        EXPECT_EQ(answer.texts[0].toStdString(),
                  QStringLiteral("The file %1 already exists.\nDo you want to overwrite it?").arg(report).toStdString());
        EXPECT_EQ(answer.texts[1].toStdString(),
                  QStringLiteral("'%1' leads through a symbolic link that another user placed in a shared folder; "
                                 "it is not followed.")
                      .arg(report)
                      .toStdString());
    }
    EXPECT_EQ(contents(thesis), "the thesis");
    EXPECT_TRUE(QFileInfo(report).isSymLink());
    EXPECT_TRUE(notebook->isModified());
    EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::System).size(), 2);

    // The user's own link there leads to the thesis as it always did.
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(mine));
        BoxAnswer answer;
        EXPECT_TRUE(notebook->saveDocumentAs());
        EXPECT_EQ(answer.texts.size(), 1);
    }
    EXPECT_TRUE(contents(thesis).startsWith("PK"));
    EXPECT_TRUE(QFileInfo(mine).isSymLink());
    notebook->setModified(false);
    if (!own.isEmpty()) // QDir("") is the current folder
        QDir(own).removeRecursively();
    if (!shared.isEmpty()) // QDir("") is the current folder
        QDir(shared).removeRecursively();
}
