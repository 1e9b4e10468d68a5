// Recent files, the window list and their commands.
#include "shell_test.h"

#include "application.h"
#include "listcommands.h"
#include "notebookwindow.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

// The list keeps window pointers without looking at the windows.
NotebookWindow* fakeWindow(int i)
{
    // Only the addresses count: each element gives a distinct pointer that is not null. i must
    // stay below 32, and the result must never be dereferenced.
    static char places[32];
    return reinterpret_cast<NotebookWindow*>(&places[i]);
}

// Takes the place of a notebook window as the target of the list commands, recording what its
// slots receive. Q_OBJECT in a source file needs the moc include at the end.
class Receiver : public QObject {
    Q_OBJECT
public slots:
    void activateWindow(NotebookWindow* window) { activated = window; }
    void openRecentDocument(const QString& path) { opened << path; }

public:
    NotebookWindow* activated = nullptr;
    QStringList opened;
};

// The tests share one application object, so TearDown() empties both lists to keep windows and
// files from reaching the next test.
class WindowList : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = theApp();
        app->createListCommands();
    }
    void TearDown() override
    {
        while (app->windowListSize() > 0)
            app->removeWindow(app->windowAt(0));
        app->setRecentFiles(QStringList());
    }
    Application* app = nullptr;
};

} // namespace

TEST_F(WindowList, RecentFilesKeepTheSixNewest)
{
    // Seven files for six places: f1, the oldest, drops out.
    for (int i = 1; i <= 7; ++i)
        app->addRecentFile(QString("/d/f%1.kq").arg(i));
    EXPECT_EQ(app->recentFiles(), QStringList({"/d/f7.kq", "/d/f6.kq", "/d/f5.kq", "/d/f4.kq",
                                               "/d/f3.kq", "/d/f2.kq"}));
    // From f7 f6 f5 f4 f3 f2, adding f5 again moves it to the front and gives f5 f7 f6 f4 f3 f2,
    // still six.
    app->addRecentFile("/d/f5.kq");
    EXPECT_EQ(app->recentFiles().mid(0, 4),
              QStringList({"/d/f5.kq", "/d/f7.kq", "/d/f6.kq", "/d/f4.kq"}));
    EXPECT_EQ(app->recentFiles().size(), 6);
    app->removeRecentFile("/d/f7.kq");
    // A path that is not listed changes nothing, so the two calls together take the size from 6 to
    // 5.
    app->removeRecentFile("/d/none.kq");
    EXPECT_EQ(app->recentFiles().size(), 5);

    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QString("/t/%1.kq").arg(i);
    // A list set as a whole keeps its order and loses its tail, here entries 6 to 9.
    app->setRecentFiles(ten);
    EXPECT_EQ(app->recentFiles(), ten.mid(0, 6));
}

TEST_F(WindowList, RecentFileCommandsShowTheirEntries)
{
    // Only the file name is shown, not the folder. Its ampersand is doubled because Qt takes a
    // single one as the mnemonic marker, like the one before the number.
    app->setRecentFiles({"/a&b/R&D.kq"});
    EXPECT_EQ(app->recentFileCommand(0)->text(), QStringLiteral("&1 R&&D.kq"));
    app->setRecentFiles({"/a/one.kq", "/b/two.kq"});
    EXPECT_EQ(app->recentFileCommand(0)->text(), QStringLiteral("&1 one.kq"));
    EXPECT_EQ(app->recentFileCommand(1)->text(), QStringLiteral("&2 two.kq"));
    EXPECT_TRUE(app->recentFileCommand(1)->isVisible());
    // Commands without an entry are hidden, not removed.
    for (int i = 2; i < 6; ++i)
        EXPECT_FALSE(app->recentFileCommand(i)->isVisible()) << i;

    QMenu menu;
    Receiver receiver;
    app->createRecentFileItems(&menu, &receiver);
    app->recentFileCommand(1)->trigger();
    app->recentFileCommand(4)->trigger();  // no entry: nothing
    EXPECT_EQ(receiver.opened, QStringList("/b/two.kq"));
    app->recentFileCommand(1)->updateState();
    EXPECT_TRUE(app->recentFileCommand(1)->isEnabled());
}

TEST_F(WindowList, WindowCommandsNumberTheFirstTen)
{
    // One window more than the sixteen commands, so the last is listed and has a name but no
    // command.
    for (int i = 0; i < 17; ++i)
        app->addWindow(fakeWindow(i), QString("nb%1").arg(i));
    EXPECT_EQ(app->windowListSize(), 17);
    EXPECT_EQ(app->windowCommand(0)->text(), QStringLiteral("&1 nb0"));
    EXPECT_EQ(app->windowCommand(9)->text(), QStringLiteral("&10 nb9"));
    EXPECT_EQ(app->windowCommand(10)->text(), QStringLiteral("nb10"));
    EXPECT_TRUE(app->windowCommand(15)->isVisible());
    EXPECT_EQ(app->windowNameAt(16), QStringLiteral("nb16"));

    // An ampersand of a name is shown, not taken for the mnemonic marker.
    app->changeWindowName(fakeWindow(10), "R&D");
    EXPECT_EQ(app->windowCommand(10)->text(), QStringLiteral("R&&D"));
    app->changeWindowName(fakeWindow(9), "renamed");
    EXPECT_EQ(app->windowCommand(9)->text(), QStringLiteral("&10 renamed"));
    app->addWindow(fakeWindow(9), "again");  // listed once, renamed
    EXPECT_EQ(app->windowListSize(), 17);
    EXPECT_EQ(app->windowNameAt(9), QStringLiteral("again"));

    // Taken from the end, so the first two keep their places and the third command loses its
    // window.
    while (app->windowListSize() > 2)
        app->removeWindow(app->windowAt(app->windowListSize() - 1));
    EXPECT_TRUE(app->windowCommand(1)->isVisible());
    EXPECT_FALSE(app->windowCommand(2)->isVisible());
}

TEST_F(WindowList, ActiveWindow)
{
    EXPECT_EQ(app->activeWindow(), nullptr);
    app->addWindow(fakeWindow(0), "a");
    EXPECT_EQ(app->activeWindow(), fakeWindow(0));  // the only one becomes active
    app->addWindow(fakeWindow(1), "b");
    // The active window goes and one is left, which becomes active without a call to
    // setActiveWindow().
    app->removeWindow(fakeWindow(0));
    EXPECT_EQ(app->activeWindow(), fakeWindow(1));
    app->addWindow(fakeWindow(2), "c");
    app->setActiveWindow(nullptr);
    EXPECT_EQ(app->activeWindow(), nullptr);  // two listed, none active

    app->setActiveWindow(fakeWindow(2));
    // The list now holds windows 1 and 2, so command 0 stands for window 1 and command 1 for
    // window 2, the active and therefore checked one.
    app->windowCommand(0)->updateState();
    app->windowCommand(1)->updateState();
    EXPECT_TRUE(app->windowCommand(0)->isEnabled());
    EXPECT_FALSE(app->windowCommand(0)->isChecked());
    EXPECT_TRUE(app->windowCommand(1)->isChecked());

    QMenu menu;
    Receiver receiver;
    app->createWindowListItems(&menu, &receiver);
    app->windowCommand(1)->trigger();
    EXPECT_EQ(receiver.activated, fakeWindow(2));

    app->removeWindow(fakeWindow(2));
    EXPECT_EQ(app->activeWindow(), fakeWindow(1));  // one left again
}

TEST_F(WindowList, MenusHoldTheCommandsInOrder)
{
    QMenu menu;
    Receiver receiver;
    app->createRecentFileItems(&menu, &receiver);
    app->createWindowListItems(&menu, &receiver);
    // Six recent file commands and sixteen window commands, present even while no entry uses them.
    ASSERT_EQ(menu.actions().size(), 22);
    EXPECT_EQ(menu.actions().at(5), app->recentFileCommand(5));
    EXPECT_EQ(menu.actions().at(6), app->windowCommand(0));
    app->addWindow(fakeWindow(0), "a");
    app->setActiveWindow(fakeWindow(0));
    // Clears the mark by hand to make it wrong, so the last check shows that the menu brings its
    // commands up to date when it is about to open.
    app->windowCommand(0)->setChecked(false);
    emit menu.aboutToShow();
    EXPECT_TRUE(app->windowCommand(0)->isChecked());
}

#include "test_windows.moc"
