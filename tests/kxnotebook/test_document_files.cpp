// Opening and importing files that do not fit in memory or are no plain
// files, through the notebook with the real sheet editor on a window.
#include "../kxsheet/boxanswer.h"
#include "../kxsheet/memory_limit.h"
#include "../kxsheet/pipe_watch.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheetio/ioexception.h"
#include "shell/application.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Window {
    std::unique_ptr<QWidget> widget{new QWidget};
    QPointer<Notebook> notebook = Notebook::create(widget.get());
};

// The scrap folders and private copies of open notebooks.
QStringList scraps()
{
    QDir::Filters const all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    return QDir(theApp()->scrapDir()).entryList({"pqn*"}, all) + QDir(QDir::tempPath()).entryList({"kxnb*"}, all);
}

// A notebook whose main sheet has a title of `mib` MiB.
bool writeLongSheetNotebook(QString const& path, unsigned mib)
{
    return writeSheetNotebook(path, "<?xml version=\"1.0\"?>\n<sheet><title>", mib, 'a', "</title></sheet>\n");
}

// Runs op with the address space held to 128 MiB; fails when the limit
// cannot be set or op succeeds.
::testing::AssertionResult refusedIn128MiB(std::function<bool()> const& op)
{
    AddressSpaceLimit limit(128u << 20);
    if (!limit.isSet())
        return ::testing::AssertionFailure() << "the address space limit is not set";
    if (op())
        return ::testing::AssertionFailure() << "it succeeded";
    return ::testing::AssertionSuccess();
}

} // namespace

// A sheet larger than memory allows: the open fails with the read error in
// a box instead of ending the program, and closing the notebook leaves no
// scrap folder or private copy behind.
TEST(NotebookDocumentFiles, SheetLargerThanMemoryAllowsFailsTheOpen)
{
#ifdef KALIX_NO_MEMORY_LIMIT
    GTEST_SKIP() << "needs a limit on the address space";
#endif
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("long.kq"));
    ASSERT_TRUE(writeLongSheetNotebook(path, 256));
    QStringList const before = scraps();
    {
        Window w;
        ASSERT_TRUE(w.notebook->newDocument());
        BoxAnswer answer;
        EXPECT_TRUE(refusedIn128MiB([&] { return w.notebook->openDocument(path); }));
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not open '%1': %2")
                                                 .arg(path, IOException(IOException::ReadFailed).message())});
        EXPECT_FALSE(w.notebook->isModified());
        EXPECT_TRUE(w.notebook->edit()->entryName().isEmpty());
    }
    EXPECT_EQ(scraps(), before);
}

// A text path that names a pipe or a folder, directly or through a link, is
// refused at once with the open error, and the shown notebook stays.
TEST(NotebookDocumentFiles, ImportRefusesWhatIsNoPlainFile)
{
    QTemporaryDir dir;
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    NotebookArchive* archive = w.notebook->archive();
    int n = 0;
    for (bool link : {false, true}) {
        QString const pipe = dir.filePath(QStringLiteral("pipe%1.txt").arg(++n));
        PipeWatch watch(pipe, link);
        ASSERT_TRUE(watch.made());
        QString const& path = watch.target();
        BoxAnswer answer;
        EXPECT_FALSE(w.notebook->importTextFile(path)) << path.toStdString();
        EXPECT_FALSE(watch.opened()) << "waited for a writer: " << path.toStdString();
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not open '%1'.").arg(path)});
    }
    QString const folder = dir.filePath(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    BoxAnswer answer;
    EXPECT_FALSE(w.notebook->importTextFile(folder));
    EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not open '%1'.").arg(folder)});
    EXPECT_EQ(w.notebook->archive(), archive);
}

// A text file larger than memory allows: the import fails with the open
// error in a box instead of ending the program, and the shown notebook stays.
TEST(NotebookDocumentFiles, ImportOfTextLargerThanMemoryAllowsFails)
{
#ifdef KALIX_NO_MEMORY_LIMIT
    GTEST_SKIP() << "needs a limit on the address space";
#endif
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("long.txt"));
    {
        QFile file(path); // a hole of 256 MiB: no room on disk
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(256) << 20));
    }
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    NotebookArchive* archive = w.notebook->archive();
    BoxAnswer answer;
    EXPECT_TRUE(refusedIn128MiB([&] { return w.notebook->importTextFile(path); }));
    EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not open '%1'.").arg(path)});
    EXPECT_EQ(w.notebook->archive(), archive);
}
