// Seeded random sequences of window and document operations: new, open
// (good, damaged, vanished and already shown files), edit, save, close with
// each answer, open from the recent files. After every step the window list,
// the frame count, the recent files and the file each window shows must agree
// with a simple model.
#include "shell_test.h"
#include "window_test.h"

#include "../kxsheet/boxanswer.h"
#include "../kxsheet/filedialoganswer.h"

#include "application.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "notebookwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QSettings>

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <vector>

namespace {

// Drives real notebook windows through random operations and keeps a model beside them: the
// windows with their path and modified flag, and the expected recent files. In each step run()
// picks an operation, which acts on the application and changes the model by the expected rules,
// and then check() compares the two. closeAll() ends a sequence and follows the recent files
// through the settings into a new window. Helpers that answer dialogs are created before the call
// that may open one, as a modal dialog would otherwise hold up the test. The last test plays one
// fixed import without the model.
void writeNotebook(const QString& path)
{
    QWidget holder;
    Notebook* notebook = Notebook::create(&holder);
    ASSERT_TRUE(notebook->newDocument());
    notebook->edit()->insertPlainText(QFileInfo(path).baseName());
    ASSERT_TRUE(notebook->save(path));
}

// One window as the model expects it. The QPointer becomes null when the window is destroyed,
// which is how close() and check() tell a deleted window from a living one.
struct Shown {
    QPointer<NotebookWindow> window;
    QString path;  // empty while untitled
    bool modified = false;
};

class Sequence {
public:
    // Only builds the names. The test must create the three folders with their notebooks and the
    // junk file before run(); missing.kq is never created.
    Sequence(unsigned seed, const QString& dir) : rnd_(seed), dir_(dir)
    {
        for (const char* name : {"a", "b", "c"})
            good_ << dir + "/" + name + "/" + name + ".kq";
        junk_ = dir + "/junk.kq";
        missing_ = dir + "/missing.kq";
    }

    void run(int steps)
    {
        // Stops at the first failure, since the model and the windows may then disagree for good.
        // An ASSERT that fails inside an operation merely returns from that operation, so this
        // condition is what ends the run.
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            trace_ << QString::number(step) + ":";
            // pick(9) gives 0 to 8, so opening and closing have two chances in nine and the other
            // operations one; default stands for 8 alone.
            switch (pick(9)) {
            case 0: makeNew(); break;
            case 1: case 2: open(); break;
            case 3: edit(); break;
            case 4: case 5: close(); break;
            case 6: vanish(); break;
            case 7: importText(); break;
            default: openRecent(); break;
            }
            check();
        }
    }

    void closeAll()
    {
        // No lets modified windows close without saving.
        BoxAnswer answer("No");
        for (Shown& s : shown_) {
            if (s.window) {
                EXPECT_TRUE(s.window->close());
            }
        }
        // Deferred deletions normally wait for the event loop. Sending them here destroys the
        // closed windows before the counts are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(theApp()->windowListSize(), 0);
        EXPECT_EQ(NotebookWindow::numFrames(), 0);

        // The last window stored the recent files; the next first window
        // reads them back.
        EXPECT_EQ(QSettings().value("ui/recentfiles").toStringList(), recent_);
        // Emptied in memory first, so that the list found after the next window opens can only
        // have come from the settings.
        theApp()->setRecentFiles(QStringList());
        QPointer<NotebookWindow> next = NotebookWindow::newNotebookFrame();
        ASSERT_TRUE(next);
        EXPECT_EQ(theApp()->recentFiles(), recent_);
        EXPECT_TRUE(next->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Reads like "0: new 1: edit 2: close(No)". A step that found nothing to act on leaves just
    // its number.
    QString trace() const { return trace_.join(' '); }

private:
    // Gives 0 to n - 1; n must be above zero, so callers rule out empty lists first. std::mt19937
    // with a plain modulo yields the same numbers with every standard library, which the standard
    // distributions do not promise.
    int pick(int n) { return int(rnd_() % unsigned(n)); }

    // The result points into shown_ and is good only until the next push_back or erase.
    Shown* anyWindow()
    {
        return shown_.empty() ? nullptr : &shown_[std::size_t(pick(int(shown_.size())))];
    }

    // The junk file exists but must be refused, so existence alone does not decide.
    bool readable(const QString& path) const { return path != junk_ && QFile::exists(path); }

    // An empty path would match the first untitled window, so callers pass the path of a file.
    Shown* showing(const QString& path)
    {
        for (Shown& s : shown_)
            if (s.path == path)
                return &s;
        return nullptr;
    }

    void addRecent(const QString& path)
    {
        // Removed before it is prepended, so a file opened again moves to the front instead of
        // being listed twice: a, b, c with c added becomes c, a, b.
        recent_.removeAll(path);
        recent_.prepend(path);
        while (recent_.size() > 6)
            recent_.removeLast();
    }

    // The folder of a notebook file goes away, or comes back with the file.
    void vanish()
    {
        const QString path = good_[pick(good_.size())];
        const QString folder = QFileInfo(path).absolutePath();
        // Taking the whole folder, not just the file, also makes saving a notebook shown from
        // there fail, which close() relies on.
        if (QFileInfo::exists(folder)) {
            trace_ << "vanish(" + QFileInfo(path).baseName() + ")";
            ASSERT_TRUE(QDir(folder).removeRecursively());
        } else {
            trace_ << "restore(" + QFileInfo(path).baseName() + ")";
            ASSERT_TRUE(QDir().mkpath(folder));
            writeNotebook(path);
        }
    }

    void makeNew()
    {
        trace_ << "new";
        NotebookWindow* w = NotebookWindow::newNotebookFrame();
        ASSERT_TRUE(w);
        shown_.push_back({w, QString(), false});
    }

    // Opens from a window, as the open command does after its dialog.
    void open()
    {
        Shown* from = anyWindow();
        // Opening needs a window to start from, so with none left the step makes one instead.
        if (!from)
            return makeNew();
        QStringList choices = good_;
        choices << junk_ << missing_;
        const QString path = choices[pick(choices.size())];
        trace_ << "open(" + QFileInfo(path).baseName() + ")";
        const bool ok0 = readable(path);
        BoxAnswer answer;
        // A file that is already shown must lead to its present window. The model's recent files
        // stay as they are, so check() also demands that their order does not change.
        if (Shown* already = showing(path)) {
            EXPECT_EQ(NotebookWindow::openNotebookFrame(path), already->window.data());
            return;
        }
        // An untitled, unmodified window takes the file itself; any other keeps its document, and
        // the file gets a new window.
        const bool reuse = from->path.isEmpty() && !from->modified;
        const bool ok = from->window->openNotebook(path);
        EXPECT_EQ(ok, ok0) << qPrintable(answer.texts.join('|'));
        if (!ok) {
            if (reuse)
                from->modified = false;  // an empty notebook again
            return;
        }
        addRecent(path);
        if (reuse) {
            from->path = path;
            from->modified = false;
        } else {
            // Looked up by path, as openNotebook() tells only whether it succeeded. After the
            // push_back, from may no longer be valid.
            NotebookWindow* w = theApp()->documentWindow(path, false);
            ASSERT_TRUE(w);
            shown_.push_back({w, path, false});
        }
    }

    // Imports a text file, or one that cannot be read: an untitled unchanged
    // window takes it, any other makes a new window for it, and a failed
    // import leaves no window behind.
    void importText()
    {
        Shown* from = anyWindow();
        if (!from)
            return;
        const bool readable = pick(2) == 0;
        const QString path = dir_ + (readable ? "/notes.txt" : "/missing.txt");
        trace_ << QString("import(%1)").arg(readable ? "notes" : "missing");
        const bool reuse = from->path.isEmpty() && !from->modified;
        BoxAnswer answer;
        EXPECT_EQ(from->window->importTextFile(path), readable) << qPrintable(answer.texts.join('|'));
        if (!readable)
            return;
        if (reuse) {
            // Imported text counts as an unsaved change: the window stays untitled, and the recent
            // files are not touched.
            from->modified = true;
            return;
        }
        // The new window has no path to look it up by, so it is found as the one listed window
        // that the model does not know.
        for (int i = 0; i < theApp()->windowListSize(); ++i) {
            NotebookWindow* w = theApp()->windowAt(i);
            bool known = false;
            for (const Shown& s : shown_)
                known = known || s.window == w;
            if (!known) {
                shown_.push_back({w, QString(), true});
                return;
            }
        }
        ADD_FAILURE() << "no window for the import";
    }

    void edit()
    {
        Shown* s = anyWindow();
        if (!s)
            return;
        trace_ << "edit";
        s->window->notebook()->edit()->insertPlainText(QStringLiteral("words "));
        // No operation saves without closing, so a window once modified stays so until it is
        // closed.
        s->modified = true;
    }

    // Closes with Cancel, No or Yes; Yes on an untitled notebook saves it
    // under a new name, or under a name in a folder that cannot be written.
    void close()
    {
        Shown* s = anyWindow();
        if (!s)
            return;
        static const char* const answers[] = {"Cancel", "No", "Yes"};
        const QString button = answers[pick(3)];
        QString target;
        bool fails = false;
        // Only Yes on a modified notebook saves; in the other cases target stays empty and fails
        // stays false.
        if (s->modified && button == "Yes") {
            if (s->path.isEmpty()) {
                // Of the four values, 0 cancels the save dialog, 1 names the pipe, and 2 and 3
                // take a new name, so half of these saves fail. Counting up saved_ keeps the new
                // names from repeating within a sequence.
                const int how = pick(4);
                fails = how < 2;
                target = how == 0   ? QString()  // the save dialog is cancelled
                         : how == 1 ? dir_ + "/pipe.kq"  // never replaced
                                    : dir_ + QString("/s%1.kq").arg(++saved_);
            } else {
                // A notebook with a path is saved there without a dialog, which fails once
                // vanish() has removed its folder.
                fails = !QFileInfo::exists(QFileInfo(s->path).absolutePath());
            }
        }
        trace_ << "close(" + button + (fails ? ",fails" : "") + ")";
        const std::size_t index = std::size_t(s - shown_.data());
        bool closed;
        {
            // With an empty target a file dialog would be rejected. That serves the cancelled save
            // and is harmless where no file dialog is expected.
            FileDialogAnswer dialog(target.isEmpty() ? [](QFileDialog* d) { d->reject(); }
                                                     : FileDialogAnswer::choose(target));
            BoxAnswer answer(button);
            closed = s->window->close();
            if (s->modified) {
                EXPECT_GE(answer.texts.size(), 1);
            }
        }
        // For example, a modified untitled notebook closed with Yes onto the pipe gives fails ==
        // true, so the window must stay open, still modified and untitled.
        const bool expected = !s->modified || button == "No" || (button == "Yes" && !fails);
        EXPECT_EQ(closed, expected);
        // Only a first save under a new name adds a recent file; saving to the present path leaves
        // target empty and the order unchanged.
        if (closed && !target.isEmpty() && !fails)
            addRecent(target);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (closed) {
            // Closing must destroy the window, not just hide it; the deferred deletion sent above
            // makes this visible through the QPointer.
            EXPECT_TRUE(shown_[index].window.isNull());
            shown_.erase(shown_.begin() + long(index));
        }
    }

    void openRecent()
    {
        Shown* from = anyWindow();
        if (!from || recent_.isEmpty())
            return;
        const QString path = recent_[pick(recent_.size())];
        trace_ << "recent(" + QFileInfo(path).baseName() + ")";
        from->window->show();
        from->window->QWidget::activateWindow();
        QApplication::setActiveWindow(from->window);
        // Where the platform does not activate the window, the step ends before the application or
        // the model has changed its documents.
        if (!from->window->isActiveWindow())
            return;
        BoxAnswer answer;
        const std::size_t before = shown_.size();
        // Called by name through the meta-object. In the same thread this runs directly, so the
        // document is open, or refused, on return.
        QMetaObject::invokeMethod(from->window, "openRecentDocument", Q_ARG(QString, path));
        if (showing(path))
            return;
        if (!readable(path)) {
            // Unlike open(), where a failed path keeps its entry, choosing a vanished file from
            // the recent files removes it from them.
            if (!QFile::exists(path))
                recent_.removeAll(path);
            if (from->path.isEmpty() && !from->modified)
                from->modified = false;
            return;
        }
        addRecent(path);
        if (from->path.isEmpty() && !from->modified) {
            from->path = path;
        } else {
            NotebookWindow* w = theApp()->documentWindow(path, false);
            ASSERT_TRUE(w);
            shown_.push_back({w, path, false});
        }
        EXPECT_LE(before, shown_.size());
    }

    void check()
    {
        Application* app = theApp();
        // The list and the frame count are compared separately, so a window that leaves one but
        // not the other is noticed.
        EXPECT_EQ(std::size_t(app->windowListSize()), shown_.size()) << qPrintable(trace());
        EXPECT_EQ(std::size_t(NotebookWindow::numFrames()), shown_.size()) << qPrintable(trace());
        for (const Shown& s : shown_) {
            ASSERT_TRUE(s.window) << qPrintable(trace());
            Notebook* notebook = s.window->notebook();
            ASSERT_TRUE(notebook && notebook->isValid()) << qPrintable(trace());
            // For an untitled window this requires an empty path.
            EXPECT_EQ(notebook->documentPath(), s.path) << qPrintable(trace());
            EXPECT_EQ(notebook->isModified(), s.modified) << qPrintable(trace());
            if (!s.path.isEmpty()) {
                EXPECT_EQ(app->documentWindow(s.path, false), s.window.data()) << qPrintable(trace());
            }
        }
        EXPECT_EQ(app->recentFiles(), recent_) << qPrintable(trace());
    }

    std::mt19937 rnd_;
    QString dir_;
    QStringList good_;
    QString junk_, missing_;
    std::vector<Shown> shown_;
    // Newest first, at most six, as addRecent() keeps it.
    QStringList recent_;
    QStringList trace_;
    int saved_ = 0;
};

} // namespace

CHILD_TEST(NotebookWindow, RandomDocumentSequences, WindowSequences)
{
    // Qt's own dialogs are widgets inside the application, which the answering helpers can find
    // and operate; native ones are not.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ASSERT_NO_FATAL_FAILURE(useShippedUIData());
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // Cleared both in the settings and in memory, so that each seed starts with the empty list
        // its model assumes.
        QSettings().remove("ui");
        theApp()->setRecentFiles(QStringList());
        const QString dir = makeTempDir();
        // A pipe under a notebook name gives close() a target on which saving must fail. It has to
        // exist before the sequence runs.
        ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/pipe.kq").constData(), 0600), 0);
        Sequence sequence(seed, dir);
        for (const char* name : {"a", "b", "c"}) {
            ASSERT_TRUE(QDir(dir).mkdir(name));
            writeNotebook(dir + "/" + name + "/" + name + ".kq");
        }
        writeFile(dir + "/junk.kq", "not a notebook");
        writeFile(dir + "/notes.txt", "imported text\n");
        sequence.run(30);
        // Set after run(), when the trace is complete, so it labels failures from closeAll();
        // check() adds the trace to its own messages.
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + sequence.trace().toStdString());
        sequence.closeAll();
        if (::testing::Test::HasFailure())
            break;
    }
    QSettings().remove("ui");
    QSettings().remove("uibars");
}

// Importing an older notebook over a notebook that another window shows
// must not leave two windows on one file.
CHILD_TEST(NotebookWindow, ImportOverAShownNotebook, ImportOverShown)
{
    ASSERT_NO_FATAL_FAILURE(useShippedUIData());
    const QString dir = makeTempDir();
    const QString shownPath = dir + "/x.kq";
    writeNotebook(shownPath);
    // Has the same base name as the shown x.kq, so the import runs into that notebook.
    writeFile(dir + "/x.pqn", "\\pqn140{\\rtf1 a}");
    QPointer<NotebookWindow> shown = NotebookWindow::openNotebookFrame(shownPath);
    QPointer<NotebookWindow> untitled = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(shown && untitled);

    // Yes to the question, OK in the options dialog.
    QTimer answer;
    // The import waits inside modal dialogs, and the timer keeps firing in their event loops,
    // answering whichever is in front. A box without a Yes button is ended with done(0), or it
    // would block the test.
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->done(0);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->accept();
    });
    answer.start(20);
    untitled->importOldNotebook(dir + "/x.pqn");
    answer.stop();

    int showing = 0;
    for (int i = 0; i < theApp()->windowListSize(); ++i) {
        Notebook* notebook = theApp()->windowAt(i)->notebook();
        showing += notebook && notebook->documentPath() == shownPath;
    }
    // Just one window may have the path, and it must be the one that had it before; the untitled
    // window must survive without taking the name.
    EXPECT_EQ(showing, 1);
    EXPECT_EQ(theApp()->documentWindow(shownPath, false), shown.data());
    ASSERT_TRUE(untitled);
    EXPECT_FALSE(untitled->notebook()->isNamedDocument());
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSettings().remove("ui");
    QSettings().remove("uibars");
}
