// The notebook object: its archive and its validity.
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheetio/ioexception.h"
#include "sheet/notebookarchive.h"
#include "shell/application.h"
#include "frontend_main.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Reaches the archive operations that the life cycle uses.
class ArchiveNotebook : public Notebook {
public:
    // The constructor is public so that the tests can build the object directly, while the using
    // lines below make the archive operations callable from them.
    explicit ArchiveNotebook(QWidget* parent) : Notebook(parent) {}
    using Notebook::createArchive;
    using Notebook::openArchive;
    using Notebook::setArchive;
};

} // namespace

TEST(Notebook, StartsWithoutArchiveWithItsEditor)
{
    QWidget window;
    Notebook* notebook = Notebook::create(&window);
    EXPECT_EQ(notebook->parent(), &window);
    EXPECT_FALSE(notebook->isValid());
    EXPECT_EQ(notebook->archive(), nullptr);
    ASSERT_NE(notebook->edit(), nullptr);
    EXPECT_EQ(notebook->edit()->notebook(), notebook);
    EXPECT_FALSE(notebook->isNamedDocument());
}

TEST(Notebook, OwnsTheArchiveItIsGiven)
{
    QPointer<ArchiveNotebook> notebook;
    {
        QWidget window;
        // The window becomes the parent and deletes the notebook at the end of the block. The
        // QPointer outside the block then reads null.
        notebook = new ArchiveNotebook(&window);
        NotebookArchive* archive = notebook->createArchive(QSize(96, 96));
        // The path is copied now because the archive object is gone by the time the folder is
        // checked again.
        QString const scrap = archive->scrapDir().absolutePath();
        notebook->setArchive(archive);
        EXPECT_TRUE(notebook->isValid());
        EXPECT_EQ(notebook->archive(), archive);
        EXPECT_NE(archive->mainSheet(), nullptr);
        EXPECT_TRUE(QDir(scrap).exists());

        // A replaced archive is deleted with its scrap folder.
        notebook->setArchive(notebook->createArchive(QSize(96, 96)));
        EXPECT_FALSE(QDir(scrap).exists());
        // The second archive was created while the first still existed, so their addresses differ.
        // The old pointer is only compared here, not followed.
        EXPECT_NE(notebook->archive(), archive);
    }
    EXPECT_TRUE(notebook.isNull()); // gone with its window
}

TEST(Notebook, OpeningAFileThatIsNoNotebookThrows)
{
    // It has no parent because it lives on the stack, where the scope deletes it.
    ArchiveNotebook notebook(nullptr);
    QString const path = QDir::tempPath() + QStringLiteral("/not-a-notebook.kq");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    // Closing flushes the text to disk, so openArchive meets the ten bytes and not an empty file.
    file.close();
    EXPECT_THROW(notebook.openArchive(path, QSize(96, 96)), IOException);
    EXPECT_FALSE(notebook.isValid());
}

namespace kxtest {
FrontendMain const kFrontendMain = {"kxnotebook", nullptr, nullptr, nullptr, nullptr};
} // namespace kxtest
