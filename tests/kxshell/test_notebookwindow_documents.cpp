// Notebook windows over their documents: new and opened notebooks, reused
// windows, files in use by another window, text import, inserted input, and
// the end of a window's kernel.
#include "shell_test.h"
#include "window_test.h"

#include "../kxsheet/boxanswer.h"
#include "../kxsheet/filedialoganswer.h"

#include "application.h"
#include "uicore/command.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "notebookwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString text(NotebookWindow* w)
{
    return w->notebook()->edit()->toPlainText();
}

// A saved notebook holding the words.
void saveNotebook(const QString& words, const QString& path)
{
    QWidget holder;
    Notebook* notebook = Notebook::create(&holder);
    ASSERT_TRUE(notebook->newDocument());
    notebook->edit()->insertPlainText(words);
    ASSERT_TRUE(notebook->save(path));
}

// Child processes of this process running the script, with their states.
QList<QPair<int, char>> childrenRunning(const QByteArray& script)
{
    QList<QPair<int, char>> found;
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat("/proc/" + pid + "/stat");
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != getpid() || !cmdline.readAll().contains(script))
            continue;
        found.append({pid.toInt(), fields[0].at(0)});
    }
    return found;
}

} // namespace

CHILD_TEST(NotebookWindow, DocumentsOpenIntoNewAndReusedWindows, WindowDocuments)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    useShippedUIData();
    QSettings().remove("ui");
    const QString dir = makeTempDir();
    const QString a = dir + "/a.kq", b = dir + "/b.kq", c = dir + "/c.kq";
    saveNotebook("alpha words", a);
    saveNotebook("beta words", b);
    saveNotebook("gamma words", c);

    // New windows are numbered notebooks with one empty input.
    QPointer<NotebookWindow> w1 = NotebookWindow::newNotebookFrame();
    QPointer<NotebookWindow> w2 = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w1 && w2);
    const int n = w1->notebook()->untitledNumber();
    EXPECT_EQ(w1->windowTitle(), QString("Notebook%1 - Kalix Pro").arg(n));
    EXPECT_EQ(w2->windowTitle(), QString("Notebook%1 - Kalix Pro").arg(n + 1));
    EXPECT_TRUE(w1->notebook()->isValid());
    EXPECT_FALSE(w1->notebook()->isModified());
    EXPECT_EQ(theApp()->windowListSize(), 2);

    // A file that cannot be read leaves the untitled window open with an
    // empty notebook: closing it would end the program when it is the last.
    const QString junk = dir + "/junk.kq";
    writeFile(junk, "not a notebook");
    {
        BoxAnswer answer;
        EXPECT_FALSE(w1->openNotebook(junk));
        EXPECT_EQ(answer.texts, QStringList{QString("Can not open '%1': Could not open file.").arg(junk)});
    }
    ASSERT_TRUE(w1);
    EXPECT_TRUE(w1->isVisible());
    EXPECT_EQ(theApp()->windowListSize(), 2);
    EXPECT_TRUE(w1->notebook()->isValid());
    EXPECT_FALSE(w1->notebook()->isModified());
    EXPECT_FALSE(w1->notebook()->isNamedDocument());
    EXPECT_TRUE(SheetEdit::calculation(w1->notebook()->edit()->textCursor()));

    // An untitled, unchanged window takes the opened file itself.
    ASSERT_TRUE(w1->openNotebook(a));
    EXPECT_EQ(theApp()->windowListSize(), 2);
    EXPECT_TRUE(text(w1).contains("alpha words"));
    EXPECT_EQ(w1->windowTitle(), QString("a - Kalix Pro"));
    EXPECT_EQ(theApp()->recentFiles().value(0), a);
    EXPECT_EQ(theApp()->documentWindow(a, false), w1.data());
    EXPECT_EQ(theApp()->documentWindow(dir + "/./a.kq", false), w1.data());
    EXPECT_EQ(theApp()->documentWindow(b, false), nullptr);

    // A file a window shows is not opened twice.
    EXPECT_EQ(NotebookWindow::openNotebookFrame(a), w1.data());
    ASSERT_TRUE(w1->openNotebook(a));
    EXPECT_EQ(theApp()->windowListSize(), 2);
    // Raised on request (without a window manager, shown is what is seen).
    w1->hide();
    EXPECT_EQ(theApp()->documentWindow(a, false), w1.data());
    EXPECT_FALSE(w1->isVisible());
    EXPECT_EQ(theApp()->documentWindow(a, true), w1.data());
    EXPECT_TRUE(w1->isVisible());

    // A named window opens another file in a new window.
    ASSERT_TRUE(w1->openNotebook(b));
    EXPECT_EQ(theApp()->windowListSize(), 3);
    QPointer<NotebookWindow> w3 = theApp()->documentWindow(b, false);
    ASSERT_TRUE(w3);
    EXPECT_NE(w3.data(), w1.data());
    EXPECT_TRUE(text(w3).contains("beta words"));

    // The open command raises a window that shows the chosen file.
    w1->hide();
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(a));
        w2->command("openDocument", "")->trigger();
        EXPECT_EQ(dialog.titles, QStringList{"Open Notebook"});
        EXPECT_EQ(dialog.filters, QStringList{"Kalix Notebooks (*.kq);;All Files (*)"});
    }
    EXPECT_EQ(theApp()->windowListSize(), 3);
    EXPECT_FALSE(w2->notebook()->isNamedDocument());
    EXPECT_TRUE(w1->isVisible());

    // Saving under a name another window shows is refused.
    {
        FileDialogAnswer dialog(FileDialogAnswer::choose(b));
        BoxAnswer answer("Yes");
        EXPECT_FALSE(w2->notebook()->saveDocumentAs());
        ASSERT_EQ(answer.texts.size(), 2) << qPrintable(answer.texts.join('|'));
        EXPECT_EQ(answer.texts[1], QString("The file %1 is already in use.\nPlease choose another one.").arg(b));
    }
    EXPECT_FALSE(w2->notebook()->isNamedDocument());

    // Reload after the file changed outside.
    saveNotebook("beta changed", b);
    w3->notebook()->reloadDocument();
    EXPECT_TRUE(text(w3).contains("beta changed"));

    // Text files: a named window imports into a new one.
    const QString notes = dir + "/notes.txt";
    writeFile(notes, "imported text\nsecond line\n");
    ASSERT_TRUE(w3->importTextFile(notes));
    EXPECT_EQ(theApp()->windowListSize(), 4);
    NotebookWindow* w4 = theApp()->activeWindow();
    for (int i = 0; i < theApp()->windowListSize(); ++i)
        if (theApp()->windowAt(i) != w1 && theApp()->windowAt(i) != w2 && theApp()->windowAt(i) != w3)
            w4 = theApp()->windowAt(i);
    ASSERT_TRUE(w4);
    EXPECT_TRUE(text(w4).startsWith("imported text\nsecond line"));
    EXPECT_TRUE(w4->notebook()->isModified());
    EXPECT_FALSE(w4->notebook()->isNamedDocument());
    EXPECT_EQ(w4->windowTitle(), QString("Notebook%1 - Kalix Pro").arg(w4->notebook()->untitledNumber()));
    EXPECT_FALSE(theApp()->recentFiles().contains(notes));

    // The untitled window imports into itself.
    ASSERT_TRUE(w2->importTextFile(notes));
    EXPECT_EQ(theApp()->windowListSize(), 4);
    EXPECT_TRUE(text(w2).startsWith("imported text"));

    // Input from elsewhere lands as a new calculation.
    EXPECT_TRUE(w4->canInsertInput());
    w4->insertInput("diff(x^2, x)");
    EXPECT_TRUE(text(w4).contains("diff(x^2, x)"));
    EXPECT_TRUE(SheetEdit::calculation(w4->notebook()->edit()->textCursor()));
    w4->notebook()->edit()->setReadOnly(true);
    EXPECT_FALSE(w4->canInsertInput());
    w4->notebook()->edit()->setReadOnly(false);

    // Saving and printing are the window's commands now.
    for (const char* name : {"saveDocument", "saveDocumentAs", "exportDocument", "documentProperties",
                             "printDocument", "setupPrinter"}) {
        Command* command = w4->command(name, "");
        ASSERT_TRUE(command) << name;
        command->updateState();
        EXPECT_TRUE(command->isEnabled()) << name;
    }
    Command* save = w1->command("saveDocument", "");
    save->updateState();
    EXPECT_FALSE(save->isEnabled()); // nothing to save

    // Closing: the modified ones are asked about.
    {
        BoxAnswer answer("No");
        for (NotebookWindow* w : {w1.data(), w2.data(), w3.data(), w4})
            EXPECT_TRUE(w->close());
        EXPECT_EQ(answer.texts.size(), 2) << qPrintable(answer.texts.join('|'));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(theApp()->windowListSize(), 0);
    EXPECT_EQ(NotebookWindow::numFrames(), 0);
    // The settings are shared with the other tests of this run.
    QSettings().remove("ui");
    QSettings().remove("uibars");
}

CHILD_TEST(NotebookWindow, ClosingTheWindowEndsItsKernel, WindowKernel)
{
    useShippedUIData();
    const QString dir = makeTempDir();
    qputenv("KX_FAKE_LOG", QFile::encodeName(dir + "/kernel.log"));
    QSettings().setValue("kernel/kernel", QString(KALIX_FIXTURES) + "/fakekernel.py");
    QPointer<NotebookWindow> w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kernelLabel()->text(), "Not Connected");

    Command* start = w->command("startKernel", "");
    ASSERT_TRUE(start);
    start->trigger();
    Notebook* notebook = w->notebook();
    ASSERT_TRUE(notebook->hasKernel());
    uint64_t memory = 0, time = 0;
    ASSERT_TRUE(waitUntil([&] { return notebook->kernelState(memory, time) == Notebook::KernelReady; }));
    EXPECT_TRUE(w->kernelLabel()->text().startsWith(" Mem ")) << qPrintable(w->kernelLabel()->text());
    const auto running = childrenRunning("fakekernel.py");
    ASSERT_EQ(running.size(), 1);
    const int pid = running.first().first;

    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // The kernel leaves: gone, or ended and waiting to be collected.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& child : childrenRunning("fakekernel.py"))
            if (child.first == pid && child.second != 'Z')
                return false;
        return true;
    }));
    QSettings().remove("kernel/kernel");
    QSettings().remove("ui");
    QSettings().remove("uibars");
}

CHILD_TEST(NotebookWindow, CancelledQuitClosesNoWindow, QuitCancelled)
{
    useShippedUIData();
    // Unchanged windows and one changed one, in whatever order the
    // application lists them.
    QList<QPointer<NotebookWindow>> windows;
    for (int i = 0; i < 4; ++i) {
        windows << NotebookWindow::newNotebookFrame();
        ASSERT_TRUE(windows.last());
    }
    windows[2]->notebook()->edit()->insertPlainText("unsaved");
    ASSERT_TRUE(windows[2]->notebook()->isModified());
    {
        BoxAnswer cancel("Cancel");
        windows[0]->exitApp();
        EXPECT_EQ(cancel.texts, QStringList{"The Notebook has been modified.\nSave changes?"});
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(windows[i]) << i;
        EXPECT_TRUE(windows[i]->isVisible()) << i;
        EXPECT_TRUE(windows[i]->notebook() && windows[i]->notebook()->isValid()) << i;
    }
    EXPECT_EQ(NotebookWindow::numFrames(), 4);
    EXPECT_TRUE(windows[2]->notebook()->isModified());

    // A close of its own later asks again; a quit given up on is no promise.
    {
        BoxAnswer cancel("Cancel");
        EXPECT_FALSE(windows[2]->close());
        EXPECT_EQ(cancel.texts.size(), 1);
    }

    // Changes given up: every window closes, with the one question.
    {
        BoxAnswer discard("No");
        windows[1]->exitApp();
        EXPECT_EQ(discard.texts.size(), 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(NotebookWindow::numFrames(), 0);
    QSettings().remove("ui");
    QSettings().remove("uibars");
}
