// The document life cycle: names, saving through a temporary file beside the
// target, Save As and the properties dialog (Xvfb* tests show real dialogs).
#include "../kxsheet/boxanswer.h"
#include "../kxsheet/filedialoganswer.h"
#include "sheetedit_test.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/notebookarchive.h"
#include "sheet/notebooksettings.h"
#include "shell/application.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unzip.h>

namespace {

// A new notebook without editor, reaching the protected steps.
class LifeNotebook : public Notebook {
public:
    // Sets an archive first and then runs the new-document step, as an opened notebook would not.
    // The tests use archive()->settings() straight after construction, so both steps belong in the
    // constructor.
    explicit LifeNotebook(QWidget* parent = nullptr) : Notebook(parent)
    {
        setArchive(createArchive(QSize(96, 96)));
        prepareNewDocument();
    }
    using Notebook::openArchive;
};

// A new notebook with its sheet editor on a window.
class NewEditNotebook : public ArchiveNotebook {
public:
    // Relies on the base constructor having made both the editor and the archive, since edit() and
    // archive() are used at once. The editor takes the name of the archive's main sheet before the
    // new document is prepared.
    explicit NewEditNotebook(QWidget* parent) : ArchiveNotebook(parent, true)
    {
        edit()->setEntryName(archive()->mainSheet()->name());
        prepareNewDocument();
    }
};

// Returns the unpacked bytes of one member. The result is empty when the archive does not open,
// when the member is absent or when it is itself empty, so a caller that needs the member must
// check for that first.
QByteArray zipMember(QString const& path, char const* member)
{
    QByteArray bytes;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return bytes;
    // Locating makes the member the current one, which the second call then opens, so the order
    // matters. The 1 asks for a case-sensitive match of the name.
    if (unzLocateFile(zip, member, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char block[1024];
        int n;
        // The call returns the number of bytes read, 0 at the end and a negative value on an
        // error, and both of the latter end the loop. A member of 2500 bytes arrives as 1024, 1024
        // and 452.
        while ((n = unzReadCurrentFile(zip, block, sizeof block)) > 0)
            bytes.append(block, n);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bytes;
}

// The names are sorted, so tests can compare them with a fixed list whatever the order inside the
// archive. An archive that does not open gives an empty list.
QStringList zipMembers(QString const& path)
{
    QStringList names;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return names;
    // Stepping past the last entry returns a code other than UNZ_OK, which ends the loop just as
    // an error does.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK)
            names << QString::fromUtf8(name);
    }
    unzClose(zip);
    names.sort();
    return names;
}

// Every member's name and text: two saves of one sheet agree on these,
// though their time stamps may differ.
QMap<QString, QByteArray> zipContents(QString const& path)
{
    QMap<QString, QByteArray> contents;
    // Each member is read through its own opening of the archive. The temporary from toUtf8()
    // lives until the whole statement ends, so the pointer stays valid during the call.
    for (QString const& name : zipMembers(path))
        contents.insert(name, zipMember(path, name.toUtf8().constData()));
    return contents;
}

QByteArray readAll(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs action on the next modal dialog of type T once it shows, again while
// it stays open (a dialog may ignore an accept before it is ready).
template <class T>
void onDialog(std::function<void(T*)> action)
{
    // On the heap because onDialog() returns before the dialog exists. The ticks then arrive in
    // the event loop that the modal dialog runs, so call onDialog() before the call that blocks on
    // the dialog. The timer deletes itself once the dialog is finished.
    auto* timer = new QTimer;
    // The state is shared through pointers because the lambda's own captures are constant and the
    // functor may be copied. The QPointer turns null when the dialog is destroyed, so a dead
    // dialog is never touched.
    auto acted = std::make_shared<QPointer<T>>();
    auto done = std::make_shared<bool>(false);
    auto ran = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, action, acted, done, ran] {
        if (*done)
            return;
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // After the action has run, the job is over as soon as that dialog is destroyed, hidden or
        // no longer the active modal one. Without the ran flag, the null pointer before the first
        // dialog would look the same as a destroyed one.
        if (*ran && (acted->isNull() || dialog != acted->data() || !dialog->isVisible())) {
            *done = true;
            timer->stop();
            timer->deleteLater();
            return;
        }
        // The first T found is remembered and later ticks act on that one only. The action may
        // therefore run several times on the same dialog and must bear repeating.
        if (dialog && (acted->isNull() || dialog == acted->data())) {
            *acted = dialog;
            *ran = true;
            // Both marks are set before the action, since the action may close the dialog or run
            // events of its own.
            action(dialog);
        }
    });
    timer->start(50);
}

} // namespace

TEST(NotebookLife, NamesOfNamedAndUntitledNotebooks)
{
    struct Case {
        char const* path;
        char const* shortName;
    };
    LifeNotebook notebook;
    // The cases show that a dot in a folder name does not count, that a name without a suffix
    // stays whole, and that only the last suffix goes: report.final.kq gives report.final.
    for (Case c : {Case{"/home/u/my.notes/result.kq", "result"}, Case{"/home/u/data/README", "README"},
                   Case{"/home/u/report.final.kq", "report.final"}}) {
        notebook.setDocumentPath(QString::fromUtf8(c.path));
        EXPECT_EQ(notebook.shortName(), QString::fromUtf8(c.shortName)) << c.path;
    }
    // Created after the loop, so it counts only the signal for the emptied path.
    QSignalSpy named(&notebook, &Notebook::documentNameChanged);
    notebook.setDocumentPath(QString());
    EXPECT_EQ(named.count(), 1); // an emptied path is announced too

    // Untitled numbers count up and are never given again.
    auto* first = new LifeNotebook;
    // Later numbers are compared with this one and not with fixed values, since other notebooks in
    // the same process take numbers too.
    int const n = first->untitledNumber();
    EXPECT_GT(n, 0);
    EXPECT_EQ(first->shortName(), QStringLiteral("Notebook%1").arg(n));
    LifeNotebook second;
    EXPECT_EQ(second.untitledNumber(), n + 1);
    // Deleted before the third is made: if n were free again, the third would get it instead of n
    // + 2.
    delete first;
    LifeNotebook third;
    EXPECT_EQ(third.untitledNumber(), n + 2);
}

TEST(NotebookLife, SaveWritesTheMembersAndReplacesTheTargetWhole)
{
    QTemporaryDir dir;
    LifeNotebook notebook;
    QString const path = dir.filePath(QStringLiteral("new.kq"));
    ASSERT_TRUE(notebook.save(path));
    // Without an editor a new sheet has nothing to write.
    QStringList const members = zipMembers(path);
    for (char const* name : {"_content.xml", "_mimetype.txt", "_settings.xml"})
        EXPECT_TRUE(members.contains(QLatin1String(name))) << name;
    // Temporary files are commonly created for their owner alone, so this checks that a new target
    // does not end up with such narrow permissions.
    EXPECT_TRUE(QFileInfo(path).permission(QFile::ReadOther));

    // Saving again replaces the file and leaves no temporary file behind.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The target now allows only its owner to read and write. This save must take those
    // permissions over, not give the file those of a new one.
    ASSERT_TRUE(notebook.save(path));
    // Hidden entries are listed as well, so a leftover temporary file whose name begins with a dot
    // would also show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"new.kq"});
    EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther)); // kept
    EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);

    // A target that a rename cannot replace stays as it was.
    QString const blocked = dir.filePath(QStringLiteral("blocked.kq"));
    // A directory stands at the target path, and rename() cannot put a regular file over a
    // directory. The file copied into it shows afterwards that its contents were left alone.
    QDir(dir.path()).mkdir(QStringLiteral("blocked.kq"));
    QFile::copy(path, blocked + QStringLiteral("/inside"));
    {
        BoxAnswer answer;
        EXPECT_FALSE(notebook.save(blocked));
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Could not save to original file.")});
    }
    EXPECT_EQ(readAll(blocked + QStringLiteral("/inside")), readAll(path));
    // The filter leaves out directories, so blocked.kq is not listed, and a temporary file left by
    // the failed save would be.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"new.kq"});

    // Through a symbolic link the file it names is written and the link
    // stays; a link to a file not yet there makes that file.
    QString const real = dir.filePath(QStringLiteral("real.kq"));
    QString const link = dir.filePath(QStringLiteral("link.kq"));
    ASSERT_TRUE(QFile::copy(path, real));
    ASSERT_TRUE(QFile::link(real, link));
    // The copy started out equal to new.kq, so the comparison below would hold even if nothing
    // were written. Cutting it to 10 bytes makes it depend on the save.
    QFile::resize(real, 10);
    ASSERT_TRUE(notebook.save(link));
    // A rename onto the link's own path would have put a regular file in its place.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(zipContents(real), zipContents(path));
    QString const dangling = dir.filePath(QStringLiteral("dangling.kq"));
    QString const later = dir.filePath(QStringLiteral("later.kq"));
    ASSERT_TRUE(QFile::link(later, dangling));
    ASSERT_TRUE(notebook.save(dangling));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(zipContents(later), zipContents(path));

    // Something other than a file at the path is never replaced.
    QString const fifo = dir.filePath(QStringLiteral("fifo.kq"));
    // rename() would replace a FIFO without complaint, so unlike the directory above, the refusal
    // has to come from looking at what the target is.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        BoxAnswer answer;
        EXPECT_FALSE(notebook.save(fifo));
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Could not save to original file.")});
    }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // No folder for the temporary file: nothing is written.
    BoxAnswer answer;
    // The temporary file goes beside the target, so a missing folder fails at that earlier step,
    // with a different message from a failed replacement.
    EXPECT_FALSE(notebook.save(dir.filePath(QStringLiteral("missing/x.kq"))));
    EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not create temporary files.")});
}

TEST(NotebookLife, SaveWritesTheShownSheetAndItReadsBack)
{
    QTemporaryDir dir;
    QWidget window;
    // Owned by the window through its parent, so it is not deleted here.
    auto* notebook = new NewEditNotebook(&window);
    QString const path = dir.filePath(QStringLiteral("sheet.kq"));
    ASSERT_TRUE(notebook->save(path));
    // Compared with the notebook without an editor, the member for the sheet is added.
    EXPECT_EQ(zipMembers(path),
              (QStringList{"_content.xml", "_mimetype.txt", "_settings.xml", "_sheet0.xml"}));

    notebook->edit()->moveCursor(QTextCursor::End);
    notebook->edit()->insertPlainText(QStringLiteral("typed before the save"));
    ASSERT_TRUE(notebook->save(path));
    // A successful save clears the modified mark that the insertion set.
    EXPECT_FALSE(notebook->edit()->isModified());

    QByteArray sheet = zipMember(path, "_sheet0.xml");
    ASSERT_FALSE(sheet.isEmpty());
    QWidget other;
    // A second notebook in its own window, so the text found below can only have come from the
    // saved bytes.
    auto* fresh = new NewEditNotebook(&other);
    // The buffer works directly on sheet, which must outlive it.
    QBuffer buffer(&sheet);
    buffer.open(QIODevice::ReadOnly);
    fresh->edit()->readXml(buffer);
    EXPECT_TRUE(fresh->edit()->toPlainText().contains(QStringLiteral("typed before the save")))
        << fresh->edit()->toPlainText().toStdString();
}

TEST(NotebookLife, PrinterTakesPageSizeAndTitle)
{
    LifeNotebook notebook;
    QPrinter printer;
    notebook.setupPrinter(&printer);
    // With no title set, the short name serves as the name of the print job; the title takes its
    // place below.
    EXPECT_EQ(printer.docName(), notebook.shortName());
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    notebook.archive()->settings()->setDocumentTitle(QStringLiteral("Results"));
    notebook.setupPrinter(&printer);
    EXPECT_EQ(printer.docName(), QStringLiteral("Results"));
    // A null printer must be accepted; the check is simply that the call returns.
    notebook.setupPrinter(nullptr);
}

TEST(NotebookLife, XvfbSaveAsCompletesChecksAndNamesTheFile)
{
    // The toolkit's own dialog, whatever the desktop offers.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    QWidget window;
    window.show();
    auto* notebook = new LifeNotebook(&window);
    // Counts over the whole test; the total is checked at the end.
    QSignalSpy named(notebook, &Notebook::documentNameChanged);

    // The dialog, its filter, and "report" stored as report.kq.
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(dir.filePath(QStringLiteral("report"))));
        ASSERT_TRUE(notebook->saveDocumentAs());
        EXPECT_EQ(dialog.titles, QStringList{QStringLiteral("Save Notebook")});
        EXPECT_EQ(dialog.filters, QStringList{QStringLiteral("Kalix Notebooks (*.kq);;All Files (*)")});
        EXPECT_EQ(dialog.saving, QList<bool>{true});
    }
    EXPECT_EQ(notebook->documentPath(), dir.filePath(QStringLiteral("report.kq")));
    EXPECT_TRUE(QFile::exists(notebook->documentPath()));
    EXPECT_EQ(notebook->shortName(), QStringLiteral("report"));
    EXPECT_EQ(named.count(), 1);
    EXPECT_EQ(theApp()->defaultFileDir(), dir.path());

    // A name with a dot stays as typed.
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(dir.filePath(QStringLiteral("report.b"))));
        ASSERT_TRUE(notebook->saveDocumentAs());
    }
    EXPECT_EQ(notebook->documentPath(), dir.filePath(QStringLiteral("report.b")));

    // An existing file is overwritten only when the user agrees.
    QByteArray const before = readAll(dir.filePath(QStringLiteral("report.kq")));
    // The notebook is at report.b here, so report.kq is a different file that already exists. "No"
    // comes first, while the bytes in before still describe the file; "Yes" then moves the
    // notebook to it.
    for (char const* answerText : {"No", "Yes"}) {
        FileDialogAnswer dialog(FileDialogAnswer::choose(dir.filePath(QStringLiteral("report"))));
        BoxAnswer answer(QString::fromLatin1(answerText));
        bool const saved = notebook->saveDocumentAs();
        ASSERT_EQ(answer.texts.size(), 1);
        EXPECT_EQ(answer.texts[0], QStringLiteral("The file %1 already exists.\nDo you want to overwrite it?")
                                       .arg(dir.filePath(QStringLiteral("report.kq"))));
        EXPECT_EQ(answer.defaults[0], QStringLiteral("Yes"));
        EXPECT_EQ(saved, answerText[0] == 'Y');
        if (!saved) {
            EXPECT_EQ(readAll(dir.filePath(QStringLiteral("report.kq"))), before);
            EXPECT_EQ(notebook->documentPath(), dir.filePath(QStringLiteral("report.b")));
        }
    }
    EXPECT_EQ(notebook->documentPath(), dir.filePath(QStringLiteral("report.kq")));
    EXPECT_TRUE(zipMembers(notebook->documentPath()).contains(QStringLiteral("_content.xml")));

    // The notebook's own file is in use.
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(dir.filePath(QStringLiteral("report.kq"))));
        BoxAnswer inUse(QStringLiteral("Yes"));
        EXPECT_FALSE(notebook->saveDocumentAs());
        // The message is looked for in the second box. value(1) gives an empty string if there was
        // only one, so the test fails there instead of reading past the list.
        EXPECT_EQ(inUse.texts.value(1), QStringLiteral("The file %1 is already in use.\nPlease choose another one.")
                                            .arg(dir.filePath(QStringLiteral("report.kq"))));
    }

    // Cancelling the dialog saves nothing.
    {
        FileDialogAnswer dialog([](QFileDialog* d) { d->reject(); });
        EXPECT_FALSE(notebook->saveDocumentAs());
        EXPECT_EQ(dialog.titles.size(), 1);
    }
    // The three are the moves to report.kq, to report.b and back to report.kq. The refused, in-use
    // and cancelled attempts announce nothing.
    EXPECT_EQ(named.count(), 3);
}

TEST(NotebookLife, XvfbExportWritesPlainText)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    QWidget window;
    window.show();
    auto* notebook = new NewEditNotebook(&window);
    notebook->edit()->moveCursor(QTextCursor::End);
    notebook->edit()->insertPlainText(QStringLiteral("exported line"));
    QString const path = dir.filePath(QStringLiteral("out"));
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(path));
        notebook->exportDocument();
        EXPECT_EQ(dialog.titles, QStringList{QStringLiteral("Export Notebook")});
        EXPECT_EQ(dialog.filters, QStringList{QStringLiteral(
                                      "Plain Text Files (*.txt);;HTML Files (*.html *.htm);;All Files (*)")});
    }
    // A name without a suffix gets that of the chosen filter; a suffix of
    // its own decides the form.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(readAll(path + ".txt").contains("exported line")) << readAll(path + ".txt").constData();
    EXPECT_EQ(theApp()->defaultFileDir(), dir.path());
    {
        // choose() returns the action itself, so it is called here on the dialog after the filter
        // has been switched to HTML. The name page has no suffix and so becomes page.html.
        FileDialogAnswer dialog([&](QFileDialog* d) {
            d->selectNameFilter(QStringLiteral("HTML Files (*.html *.htm)"));
            FileDialogAnswer::choose(dir.filePath(QStringLiteral("page")))(d);
        });
        notebook->exportDocument();
    }
    EXPECT_TRUE(readAll(dir.filePath("page.html")).contains("<html")) << readAll(dir.filePath("page.html")).constData();
    EXPECT_TRUE(readAll(dir.filePath("page.html")).contains("exported line"));
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(dir.filePath(QStringLiteral("notes.htm"))));
        notebook->exportDocument();
    }
    EXPECT_TRUE(readAll(dir.filePath("notes.htm")).contains("<html"));
    // The suffix .htm already settles the form, so no second suffix may be added.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("notes.htm.txt")));
}

TEST(NotebookLife, XvfbPropertiesTitleIsStoredAndSaved)
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    auto* notebook = new LifeNotebook(&window);
    // Set up before documentProperties(), which does not return until the dialog is closed.
    onDialog<QDialog>([](QDialog* d) {
        EXPECT_EQ(d->metaObject()->className(), QByteArray("NotebookPropertiesDlg"));
        QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_FALSE(edits.isEmpty());
        edits.first()->setText(QStringLiteral("Quarterly figures"));
        static_cast<QDialog*>(d)->accept();
    });
    notebook->documentProperties();
    EXPECT_EQ(notebook->archive()->settings()->documentTitle(), QStringLiteral("Quarterly figures"));

    QPrinter printer;
    notebook->setupPrinter(&printer);
    EXPECT_EQ(printer.docName(), QStringLiteral("Quarterly figures"));

    QString const path = dir.filePath(QStringLiteral("titled.kq"));
    ASSERT_TRUE(notebook->save(path));
    // The caller owns the archive that openArchive() returns. Reading the title from the file
    // again shows that it was stored there and not just kept in memory.
    std::unique_ptr<NotebookArchive> reopened(notebook->openArchive(path, QSize(96, 96)));
    EXPECT_EQ(reopened->settings()->documentTitle(), QStringLiteral("Quarterly figures"));

    // A rejected dialog changes nothing.
    onDialog<QDialog>([](QDialog* d) {
        // The text is changed before the rejection, so the title may reach the settings only when
        // the dialog is accepted.
        d->findChildren<QLineEdit*>().first()->setText(QStringLiteral("other"));
        d->reject();
    });
    notebook->documentProperties();
    EXPECT_EQ(notebook->archive()->settings()->documentTitle(), QStringLiteral("Quarterly figures"));
}

