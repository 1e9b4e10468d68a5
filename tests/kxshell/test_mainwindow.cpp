// The main window, its definition-file reader and the notebook window.
#include "shell_test.h"
#include "window_test.h"

#include "application.h"
#include "uicore/command.h"
#include "uicore/fontcombos.h"
#include "mainwindow.h"
#include "notebook/notebook.h"
#include "notebookwindow.h"
#include "sheetio/zel_token.h"
#include "uiconfighandler.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QSet>
#include <QAbstractButton>
#include <QPointer>
#include <QCloseEvent>

#include <gtest/gtest.h>

#include <random>

namespace {

// Closes every modal box that opens until it is stopped; collects texts.
class BoxCloser : public QObject {
public:
    // A modal box blocks its caller in an event loop of its own. Timers still run there, so the
    // box is found and answered from inside. A BoxCloser therefore has to exist before the call
    // that opens the box.
    BoxCloser()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                // Clicks the button named by answer. A box without such a button is ended with 0,
                // so that the test cannot hang.
                if (QAbstractButton* b = box->button(QMessageBox::StandardButton(answer)))
                    b->click();
                else
                    box->done(0);
            } else if (QWidget* w = QApplication::activeModalWidget()) {
                // Other modal widgets are noted by class name and accepted. They have to be
                // QDialogs for the cast to hold.
                others.append(w->metaObject()->className());
                static_cast<QDialog*>(w)->accept();
            }
        });
        timer_.start(20);
    }
    QStringList texts;
    QStringList others;
    int answer = QMessageBox::Yes;

private:
    QTimer timer_;
};

ToolBar* bar(QWidget* w, const char* name)
{
    // Looked up by object name. The tests find the first tool bar of a definition file as
    // ToolBarA, the next as ToolBarB and so on, whatever their labels are.
    return w->findChild<ToolBar*>(name);
}

} // namespace

TEST(UIFile, ModeWordsGiveMasks)
{
    struct Case {
        const char* text;
        int mask;
        bool warns;
    } cases[] = {{"", 15, false},        {"plot text", 7, false}, {"any text", 15, false},
                 {"bogus", 15, true},    {"plot2d  animated", 10, false},
                 {"plot3d Text", 4, true}};
    // Text without a valid word gives 15, the mask of all modes. "plot3d Text" gives 4 with a
    // warning: words match with their case, and a bad one is dropped while the good one still
    // counts. Two blanks in a row do no harm.
    for (const Case& c : cases) {
        WarningCollector warnings;
        EXPECT_EQ(MainWindow::parseUIModes(c.text), c.mask) << c.text;
        EXPECT_EQ(warnings.messages.size(), c.warns ? 1 : 0) << c.text;
    }
    WarningCollector warnings;
    MainWindow::parseUIModes("bogus");
    EXPECT_EQ(warnings.messages, QStringList{"UI file: unknown mode 'bogus'"});
}

TEST(UIFile, BuildsMenusAndToolBarsByMode)
{
    TestWindow w(fixture("ui_modes.xml"));
    w.readUIFile();
    ASSERT_EQ(w.menuBar()->actions().size(), 1);
    EXPECT_EQ(w.menuBar()->actions()[0]->text(), "&File");
    ASSERT_TRUE(bar(&w, "ToolBarA") && bar(&w, "ToolBarB") && bar(&w, "ToolBarC"));
    EXPECT_EQ(bar(&w, "ToolBarA")->windowTitle(), "One");
    ASSERT_EQ(w.toolBarModes().size(), 2); // the third has every mode
    EXPECT_EQ(w.toolBarModes()[0].modes, 7);
    EXPECT_EQ(w.toolBarModes()[1].toolBar, bar(&w, "ToolBarB"));
    EXPECT_NE(w.uiFileHash(), 0u);

    QSignalSpy spy(&w, &MainWindow::uiModeChanged);
    w.show();
    w.setUIMode(8);
    // The mask 7 is 1 + 2 + 4 and shares no bit with mode 8, so the bar is hidden. Its entry for
    // switching it on and off goes too.
    EXPECT_TRUE(bar(&w, "ToolBarA")->isHidden());
    EXPECT_FALSE(bar(&w, "ToolBarA")->toggleViewAction()->isVisible());
    EXPECT_FALSE(bar(&w, "ToolBarC")->isHidden());
    w.setUIMode(1);
    w.setUIMode(1);
    EXPECT_FALSE(bar(&w, "ToolBarA")->isHidden());
    // Three calls but two signals: setting the mode that is already active does nothing.
    EXPECT_EQ(spy.count(), 2);
    // A layout is stored under the mode being left. Mode 8 was left for 1, while 1 is still active
    // and has no entry yet.
    EXPECT_TRUE(w.toolBarStates().contains(8));
    EXPECT_FALSE(w.toolBarStates().contains(1));
    // No mask has a bit in common with 0, so bars with a mode list are hidden.
    w.setUIMode(0);
    EXPECT_TRUE(bar(&w, "ToolBarB")->isHidden());
    EXPECT_EQ(spy.count(), 3);
}

TEST(UIFile, HashOfCharacterData)
{
    // Each character is added to 16 times the value so far: 97 for 'a', 97 * 16 + 98 = 1650 after
    // 'b', 1650 * 16 + 99 = 26499 after 'c'.
    EXPECT_EQ(hashUIData(0, "abc", 3), 26499u);
    // Pieces hash as the whole.
    std::mt19937 rng(4242);
    for (int round = 0; round < 200; ++round) {
        std::string text(rng() % 64, ' ');
        for (char& c : text)
            c = char(rng());
        // An empty text gets cut 0, as a remainder by its size would divide by zero.
        unsigned cut = text.empty() ? 0 : rng() % text.size();
        uint32_t whole = hashUIData(0, text.data(), unsigned(text.size()));
        // The first result is the start value for the second piece. An XML parser may deliver one
        // run of text in several parts, and the hash must not depend on where it was split.
        uint32_t split = hashUIData(hashUIData(0, text.data(), cut), text.data() + cut,
                                    unsigned(text.size() - cut));
        ASSERT_EQ(whole, split) << "seed 4242 round " << round << " cut " << cut;
        // The top four bits stay clear, so the next multiplication by 16 does not overflow 32
        // bits.
        ASSERT_EQ(whole & 0xF0000000u, 0u) << "round " << round;
    }
    // Attributes do not count, character data does.
    TestWindow a("<ui><menu text=\"A\"/>abc</ui>");
    TestWindow b("<ui><menu text=\"B\" modes=\"text\"/>abc</ui>");
    TestWindow c("<ui><menu text=\"A\"/>abd</ui>");
    a.readUIFile();
    b.readUIFile();
    c.readUIFile();
    EXPECT_EQ(a.uiFileHash(), 26499u);
    EXPECT_EQ(b.uiFileHash(), 26499u);
    EXPECT_NE(c.uiFileHash(), 26499u);
}

TEST(UIFile, ToolBarLayoutsOnlyForTheSameFile)
{
    QSettings().remove("uibarstest");
    {
        TestWindow w(fixture("ui_modes.xml"));
        w.readUIFile();
        // Leaving mode 1 stores its layout. Mode 2 is still active when the preferences are saved,
        // so saving has to add its layout itself.
        w.setUIMode(1);
        w.setUIMode(2);
        w.saveToolBarPreferences("uibarstest");
    }
    QSettings settings;
    EXPECT_TRUE(settings.contains("uibarstest/version"));
    EXPECT_TRUE(settings.contains("uibarstest/1"));
    EXPECT_TRUE(settings.contains("uibarstest/2"));
    {
        TestWindow w(fixture("ui_modes.xml"));
        w.readUIFile();
        w.readToolBarPreferences("uibarstest");
        EXPECT_EQ(w.toolBarStates().keys(), (QList<int>{1, 2}));
    }
    {
        QByteArray changed = fixture("ui_modes.xml");
        // One more blank is character data and changes the hash, though the bars stay the same.
        // The stored layouts are then taken to belong to another file and are not loaded.
        changed.replace("</ui>", " </ui>");
        TestWindow w(changed);
        w.readUIFile();
        w.readToolBarPreferences("uibarstest");
        EXPECT_TRUE(w.toolBarStates().isEmpty());
    }
    settings.remove("uibarstest");
}

TEST(UIFile, XmlErrorShowsOneBoxAndKeepsWhatWasBuilt)
{
    // The menu element is never closed, so the error comes after the tool bar has been made.
    TestWindow w("<ui><toolbar label=\"X\"/><menu text=\"M\"></ui>");
    {
        BoxCloser closer;
        WarningCollector warnings;
        w.readUIFile();
        EXPECT_EQ(closer.texts, QStringList{"Can not read from '/test/ui.xml'."});
    }
    // After an error the hash is 0, and with that value saving writes nothing. A half-read file
    // cannot replace the layouts of a good one.
    EXPECT_EQ(w.uiFileHash(), 0u);
    EXPECT_TRUE(bar(&w, "ToolBarA"));
    QSettings().remove("uibarsbad");
    w.saveToolBarPreferences("uibarsbad");
    EXPECT_FALSE(QSettings().contains("uibarsbad/version"));
}

TEST(UIFile, MisplacedElementsWarn)
{
    TestWindow w("<ui><button cmd=\"exitApp\"/><menuitem cmd=\"exitApp\"/><menu/>"
                  "<toolbar/><cmd name=\"nosuch\"/><frobnicate><menu text=\"Q\"/></frobnicate>"
                  "<sheet/></ui>");
    WarningCollector warnings;
    w.readUIFile();
    // The warnings come in the order of the elements. None is given for the menu inside the
    // unknown element, and no menu "Q" appears: the unknown element is skipped with all it
    // contains.
    EXPECT_EQ(warnings.messages,
              (QStringList{"UI file: button outside of toolbar", "UI file: menuitem outside of menu",
                           "UI file: menu without text attribute",
                           "UI file: toolbar without label attribute",
                           "UI file: unknown command 'nosuch'", "unknown element 'frobnicate'",
                           "UI file: illegal element 'sheet'"}));
    EXPECT_TRUE(w.menuBar()->actions().isEmpty());
}

TEST(UIFile, MisplacedMenuButtonClosesNoMenu)
{
    // The menu button comes before any tool bar but a tool bar starts
    // inside it: its end must not close the open menu around it.
    TestWindow w("<ui><menu text=\"File\"><menubutton text=\"B\"><toolbar label=\"T\"/>"
                 "</menubutton><menuitem cmd=\"exitApp\"/></menu></ui>");
    WarningCollector warnings;
    w.readUIFile();
    // Had the File menu been closed too early, the item after it would add a second warning,
    // "menuitem outside of menu".
    EXPECT_EQ(warnings.messages, QStringList{"UI file: menubutton outside of toolbar"});
    ASSERT_EQ(w.menuBar()->actions().size(), 1);
    QMenu* file = w.menuBar()->actions()[0]->menu();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->actions().contains(w.command("exitApp", "")));
}

TEST(UIFile, CommandTextsIconTextAndHelp)
{
    // The button names printDocument before the cmd element describes it. Both reach the same
    // command, so the order in the file does not matter.
    TestWindow w("<ui><toolbar label=\"T\"><button cmd=\"printDocument\"/></toolbar>"
                 "<cmd name=\"printDocument\" text=\"&amp;Print\" accel=\"Ctrl+P\""
                 " statustip=\"Prints\"/>"
                 "<cmd name=\"aboutBox\" text=\"&amp;About\" icontext=\"Info\" tooltip=\"T\">"
                 "<help> line\n two </help></cmd>"
                 "<cmd name=\"exitApp\" tooltip=\"Leave\" statustip=\"Quits\"/></ui>");
    w.readUIFile();
    Command* print = w.command("printDocument", "");
    // The accelerator is joined to the text by a tab, which Qt's menus use to set off the shortcut
    // column.
    EXPECT_EQ(print->text(), "&Print\tCtrl+P");
    // Without an icontext attribute, the icon text is the text without its '&'.
    EXPECT_EQ(print->iconText(), "Print");
    EXPECT_EQ(print->whatsThis(), "Prints");
    EXPECT_TRUE(bar(&w, "ToolBarA")->actions().contains(print));
    Command* about = w.command("aboutBox", "");
    EXPECT_EQ(about->iconText(), "Info");
    // The help element gives the "What's this" text with its blanks and line break kept. Without
    // one, the status tip is used, not the tooltip.
    EXPECT_EQ(about->whatsThis(), " line\n two ");
    EXPECT_EQ(w.command("exitApp", "")->whatsThis(), "Quits");
}

TEST(MainWindow, DeferredUpdatePostsOneEvent)
{
    TestWindow w("<ui><toolbar label=\"T\"><button cmd=\"exitApp\"/></toolbar></ui>");
    w.readUIFile();
    w.show();
    int updates = 0;
    QObject::connect(bar(&w, "ToolBarA"), &ToolBar::updateControls, [&] { ++updates; });
    // Handles what reading and showing have posted; the counter is then reset so that only the
    // calls below count.
    QCoreApplication::sendPostedEvents();
    updates = 0;
    w.updateCommandStates();
    w.updateCommandStates();
    // Delivers only this kind of event and only to this window. The two requests were merged, so
    // the bar updates once.
    QCoreApplication::sendPostedEvents(&w, kUpdateCommandStatesEvent);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(w.command("exitApp", "")->isEnabled());
}

namespace {
class RefusingWindow : public TestWindow {
public:
    RefusingWindow(bool refuse, int* closed) : TestWindow("<ui/>"), refuse_(refuse), closed_(closed)
    {
    }
    void closeEvent(QCloseEvent* e) override
    {
        // Ignoring the event makes close() fail, which is how a window refuses to go.
        if (refuse_) {
            e->ignore();
            return;
        }
        ++*closed_;
        e->accept();
    }
    bool refuse_;
    // Points to a counter of the test, shared by the three windows, which has to outlive them.
    int* closed_;
};
} // namespace

TEST(MainWindow, ExitStopsAtTheFirstRefusedClose)
{
    int closed = 0;
    RefusingWindow a(false, &closed), b(true, &closed), c(false, &closed);
    a.show();
    b.show();
    c.show();
    a.exitApp();
    EXPECT_TRUE(b.isVisible());
    // The order in which the windows are closed is left open. Each willing window is either
    // counted as closed or still visible, so the sum is 2 in any order.
    EXPECT_EQ(closed + int(a.isVisible()) + int(c.isVisible()), 2);
    b.refuse_ = false;
    a.exitApp();
    EXPECT_FALSE(a.isVisible() || b.isVisible() || c.isVisible());
}

TEST(MainWindow, WebBrowserGetsTheUrlAsOneArgument)
{
    TestWindow w("<ui/>");
    QSettings().setValue("ui/webbrowser", "/usr/bin/netscape-missing");
    {
        BoxCloser closer;
        w.openWebBrowser("http://x/");
        EXPECT_EQ(closer.texts,
                  QStringList{"No web browser found at '/usr/bin/netscape-missing'.\nUse the "
                              "Configure command to choose another web browser."});
    }
    QString dir = makeTempDir();
    QString browser = dir + "/browser";
    // The script writes the number of its arguments and the first of them to a file beside it,
    // named like itself with ".out" added.
    writeFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.out\"\n");
    QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings().setValue("ui/webbrowser", browser);
    // The quote and the semicolon would end a string in a shell command and start the touch. The
    // URL has to arrive whole as one argument, so the file "pwned" must not appear.
    const QString url = "http://x/a'b;touch " + dir + "/pwned";
    w.openWebBrowser(url);
    QFile out(browser + ".out");
    // The browser runs as a process of its own, so its output is awaited, for 4 seconds at most.
    // The file exists before it is filled, hence the short extra wait.
    for (int i = 0; i < 200 && !out.exists(); ++i)
        QTest::qWait(20);
    QTest::qWait(50);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), "1\n" + url + "\n");
    EXPECT_FALSE(QFile::exists(dir + "/pwned"));
    out.close();
    // Removed so that the next wait is for the file of the second run.
    out.remove();

    // A bare name, as the default is, is found on the PATH.
    const QByteArray path = qgetenv("PATH");
    // The directory is put in front and the old path kept, as the script needs its own tools.
    qputenv("PATH", QFile::encodeName(dir) + ":" + path);
    QSettings().setValue("ui/webbrowser", "browser");
    w.openWebBrowser(url);
    for (int i = 0; i < 200 && !out.exists(); ++i)
        QTest::qWait(20);
    QTest::qWait(50);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), "1\n" + url + "\n");
    QSettings().setValue("ui/webbrowser", "no-such-browser");
    {
        BoxCloser closer;
        w.openWebBrowser("http://x/");
        EXPECT_EQ(closer.texts,
                  QStringList{"No web browser found at 'no-such-browser'.\nUse the "
                              "Configure command to choose another web browser."});
    }
    // The environment belongs to the whole process, so later tests would see the changed path.
    qputenv("PATH", path);
    QSettings().remove("ui/webbrowser");
}

TEST(NotebookWindow, KernelStateTexts)
{
    EXPECT_EQ(NotebookWindow::kernelStateText(0, 0, 0), "Not Connected");
    EXPECT_EQ(NotebookWindow::kernelStateText(1, 0, 0), "Starting Up...");
    EXPECT_EQ(NotebookWindow::kernelStateText(2, 10485760, 2500), " Mem 10240, T 2 s ");
    EXPECT_EQ(NotebookWindow::kernelStateText(3, 1023, 999), " Mem 0, T 0 s ");
    EXPECT_EQ(NotebookWindow::kernelStateText(7, 1, 1), "");
}

// A fresh application: the shipped user-interface data stay open.
CHILD_TEST(NotebookWindow, NewWindowFromNoSettings, NewNotebookWindow)
{
    useShippedUIData();
    // With no stored values the window has to come up with the built-in position, size and mode
    // checked below.
    QSettings().remove("ui");
    QSettings().remove("uibars");
    const int before = NotebookWindow::numFrames();
    WarningCollector warnings;
    NotebookWindow* w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isValid());
    EXPECT_EQ(w->pos(), QPoint(50, 50));
    EXPECT_EQ(w->size(), QSize(750, 500));
    EXPECT_EQ(w->uiMode(), 1);
    EXPECT_TRUE(w->bigIcons());
    EXPECT_FALSE(w->iconLabels());
    EXPECT_TRUE(w->windowTitle().endsWith(" - Kalix Pro"));
    EXPECT_EQ(w->kernelLabel()->text(), "Not Connected");
    EXPECT_TRUE(bar(w, "ToolBarA") && bar(w, "ToolBarB"));
    EXPECT_TRUE(w->familyCombo() && w->sizeCombo());
    EXPECT_EQ(w->familyCombo()->itemText(0), kGenericSerifFamily);
    EXPECT_TRUE(warnings.messages.isEmpty()) << qPrintable(warnings.messages.join('\n'));
    // The plot menu shows only while a plot is open.
    QStringList titles;
    for (QAction* menu : w->menuBar()->actions())
        if (menu->isVisible())
            titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Insert", "F&ormat", "Ev&aluation",
                               "&Tools", "&Window", "&Help"}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QImage image = w->grab().toImage();
    QSet<QRgb> colours;
    // Every fourth pixel in both directions is enough: a window that was never painted would show
    // hardly more than one colour.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    EXPECT_EQ(NotebookWindow::numFrames(), before + 1);

    // A second family combo, an unknown command and a missing colour command.
    {
        WarningCollector more;
        // The second combo gives true, so the element counts as handled, and only a warning tells
        // that it was ignored.
        EXPECT_TRUE(w->createComboBox("textFamily", bar(w, "ToolBarB")));
        EXPECT_EQ(w->command("nosuch", ""), nullptr);
        std::vector<Xml::Attribute> attrs{{0, Zel::tok_name.id(), "nosuch"}};
        EXPECT_EQ(w->createCommand(attrs), nullptr);
        // command() warns once. createCommand() looks the name up the same way, which repeats that
        // warning, and then adds its own with the "UI file" prefix.
        EXPECT_EQ(more.messages,
                  (QStringList{"UI file: second textFamily combo ignored",
                               "Unknown command: 'nosuch'", "Unknown command: 'nosuch'",
                               "UI file: unknown command 'nosuch'"}));
    }
    QPointer<NotebookWindow> guard(w);
    w->close();
    // Closing only schedules the deletion. No event loop runs here, so the pending deletions are
    // carried out by hand before the pointer and the count are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(NotebookWindow::numFrames(), before);
    // The last window stores the preferences.
    if (before == 0) {
        EXPECT_EQ(QSettings().value("ui/width").toInt(), 750);
        EXPECT_TRUE(QSettings().contains("uibars/version"));
    }
}

// A fresh application: the shipped user-interface data stay open.
CHILD_TEST(NotebookWindow, FailedOpenLeavesTheCount, FailedOpen)
{
    useShippedUIData();
    const int before = NotebookWindow::numFrames();
    BoxCloser closer;
    // The box about the missing file is answered by the closer; without it this call would not
    // return.
    EXPECT_EQ(NotebookWindow::openNotebookFrame(makeTempDir() + "/missing.kq"), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The frame made for the attempt has to be gone again, or the application would count a window
    // that nobody sees.
    EXPECT_EQ(NotebookWindow::numFrames(), before);
    EXPECT_EQ(closer.texts.size(), 1);
}

CHILD_TEST(NotebookWindow, StartWithUnreadableFilesShowsANewNotebook, StartWindows)
{
    useShippedUIData();
    QString dir = makeTempDir();
    writeFile(dir + "/bad.kq", "no notebook");
    BoxCloser closer;
    // Start-up succeeds although the only file cannot be read: one box reports it, and an untitled
    // notebook is shown in place of the file.
    ASSERT_TRUE(theApp()->openStartWindows({dir + "/bad.kq"}));
    ASSERT_EQ(theApp()->windowListSize(), 1);
    NotebookWindow* w = theApp()->windowAt(0);
    EXPECT_TRUE(w->isValid());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->notebook()->isNamedDocument());
    EXPECT_EQ(closer.texts.size(), 1);
}

CHILD_TEST(NotebookWindow, MessagesWaitForTheEndOfStartUp, MessagesDuringStartUp)
{
    // A second start while start-up shows a message box, before the
    // user-interface data are open: no window without menus is made.
    Application* app = theApp();
    WarningCollector warnings;
    // The message names only the program and no file, which asks for a new notebook. Before the
    // end of start-up it is merely kept.
    app->handleOtherAppsArgs("KalixPro32");
    EXPECT_EQ(NotebookWindow::numFrames(), 0);
    EXPECT_EQ(app->windowListSize(), 0);
    useShippedUIData();
    // Now the kept message is handled, and its window finds the user-interface data open and gets
    // its menus.
    app->finishStartup();
    ASSERT_EQ(app->windowListSize(), 1);
    EXPECT_FALSE(app->windowAt(0)->menuBar()->actions().isEmpty());
    EXPECT_TRUE(warnings.messages.isEmpty()) << qPrintable(warnings.messages.join('\n'));
    // From now on a message is handled at once.
    app->handleOtherAppsArgs("KalixPro32");
    EXPECT_EQ(app->windowListSize(), 2);
}

// A fresh application: the shipped user-interface data stay open.
CHILD_TEST(NotebookWindow, FailedConversionLeavesNoTemporaryFile, FailedConversion)
{
    useShippedUIData();
    NotebookWindow* w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    QString dir = makeTempDir();
    // Not an older-edition notebook inside: the converter refuses it.
    writeFile(dir + "/old.kq", "garbage");
    {
        BoxCloser closer;
        EXPECT_FALSE(w->importOldNotebook(dir + "/old.kq"));
        // The first box asks whether the existing file may be replaced, as source and result are
        // the same. The second reports the failure.
        ASSERT_EQ(closer.texts.size(), 2) << qPrintable(closer.others.join('|'));
        EXPECT_EQ(closer.texts[1], "The conversion of the Notebook failed.");
        EXPECT_EQ(closer.others, QStringList{"PqnImportDlg"});
    }
    // A temporary file left by the failed conversion would show up in this list. The original
    // keeps its content as well.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"old.kq"});
    QFile kept(dir + "/old.kq");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("garbage"));
    {
        // Declining the question converts nothing.
        BoxCloser closer;
        closer.answer = QMessageBox::No;
        // The result of x.pqn would be x.kq, which now exists, so the question is asked. The test
        // never creates x.pqn, and as no second box complains, the answer No ends the import
        // before the source matters.
        writeFile(dir + "/x.kq", "old");
        EXPECT_FALSE(w->importOldNotebook(dir + "/x.pqn"));
        EXPECT_EQ(closer.texts.size(), 1);
        EXPECT_TRUE(closer.texts[0].contains(dir + "/x.kq"));
    }
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CHILD_TEST(NotebookWindow, ImportsOlderNotebooks, ImportOld)
{
    useShippedUIData();
    const QByteArray old = "\\pqn140{\\rtf1 a}";
    QString dir = makeTempDir();
    writeFile(dir + "/x.pqn", old);
    NotebookWindow* w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    {
        BoxCloser closer;
        EXPECT_TRUE(w->importOldNotebook(dir + "/x.pqn"));
        // No x.kq exists yet, so nothing has to be asked.
        EXPECT_TRUE(closer.texts.isEmpty()) << qPrintable(closer.texts.join('|'));
    }
    // The untitled window was reused for the result.
    EXPECT_EQ(w->notebook()->documentPath(), dir + "/x.kq");
    EXPECT_EQ(w->windowTitle(), "x - Kalix Pro");

    // In place: the old file is replaced and no temporary file is left.
    writeFile(dir + "/y.kq", old);
    {
        BoxCloser closer;
        EXPECT_TRUE(w->importOldNotebook(dir + "/y.kq"));
        // The one box is the question about replacing the file; the conversion itself reports
        // nothing.
        EXPECT_EQ(closer.texts.size(), 1);
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{"x.kq", "x.pqn", "y.kq"}));
    QFile y(dir + "/y.kq");
    ASSERT_TRUE(y.open(QIODevice::ReadOnly));
    EXPECT_NE(y.readAll(), old);

    // The replaced file keeps its permissions; a link keeps standing and
    // the file it names is converted.
    QString other = makeTempDir();
    writeFile(other + "/z.kq", old);
    const QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                     | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(other + "/z.kq", perms));
    ASSERT_TRUE(QFile::link(other + "/z.kq", dir + "/link.kq"));
    {
        BoxCloser closer;
        // The import is given the link, yet it has to write to the file behind it. Putting the
        // result in the link's place would leave the real file unconverted.
        EXPECT_TRUE(w->importOldNotebook(dir + "/link.kq"));
    }
    EXPECT_TRUE(QFileInfo(dir + "/link.kq").isSymLink());
    // QFile also reports the rights of the current user, in bits that perms does not set. The mask
    // leaves those out and keeps 0x6044, the read and write bits of the owner and the read bits of
    // group and others.
    EXPECT_EQ(QFile::permissions(other + "/z.kq") & 0x7077, perms);  // owner, group, other
    QFile z(other + "/z.kq");
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    EXPECT_NE(z.readAll(), old);
    // Checked in the directory of the real file, so a temporary file beside it would be noticed.
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{"z.kq"});
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
