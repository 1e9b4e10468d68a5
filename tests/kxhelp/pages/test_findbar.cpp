// The find bar: what it asks for, in which direction, and what it keeps.
#include "pages_test.h"

#include "help/findbar.h"
#include "shell/application.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// (text, match case, backward) of each request.
QStringList requests(QSignalSpy const& spy)
{
    QStringList out;
    // The three-argument arg() fills all places in one pass, so a "%2" inside the searched text
    // would stay as it is.
    for (QList<QVariant> const& args : spy)
        out << QStringLiteral("%1 %2 %3").arg(args[0].toString(), args[1].toBool() ? "case" : "any",
                                             args[2].toBool() ? "back" : "fwd");
    return out;
}

// Removing the group name also removes the keys below it, here findbar/text and findbar/matchCase,
// so a bar created afterwards starts with an empty entry and the box unchecked.
void clearPreferences()
{
    QSettings().remove(QStringLiteral("findbar"));
}

} // namespace

TEST(FindBar, RequestsAndDirections)
{
    clearPreferences();
    QWidget window;
    FindBar bar(&window, [](QString const& name) { return theApp()->uiPixmap(name); });
    // The bar is a child of this window and counts as visible only while the window is shown;
    // otherwise the isVisible() check after closing would pass without the click.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(&bar, &FindBar::findText);

    // Nothing to search: the buttons are off and Return asks nothing.
    EXPECT_FALSE(bar.canSearch());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    QTest::keyClick(bar.entry(), Qt::Key_Return);
    bar.findAgain();
    // Covers both the Return key and findAgain() on an empty entry.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(bar.nextButton()->icon().isNull());

    QTest::keyClicks(bar.entry(), "Guide");
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    EXPECT_TRUE(bar.previousButton()->isEnabled());
    QTest::keyClick(bar.entry(), Qt::Key_Return);
    QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
    QTest::keyClick(bar.entry(), Qt::Key_Return);
    bar.findAgain();
    bar.matchCaseBox()->setChecked(true);
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    QTest::keyClick(bar.entry(), Qt::Key_Return);
    // Six actions give six requests, and ticking the box sends none. Return and findAgain() repeat
    // the direction of the button clicked last: after Previous both go back, after Next Return
    // goes forward. Before any click, Return goes forward.
    EXPECT_EQ(requests(spy), (QStringList{"Guide any fwd", "Guide any back", "Guide any back", "Guide any back",
                                          "Guide case fwd", "Guide case fwd"}));

    // Closing hides the bar and keeps its text.
    QTest::mouseClick(bar.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.entry()->text(), QString("Guide"));
    bar.entry()->clear();
    EXPECT_FALSE(bar.nextButton()->isEnabled());
}

TEST(FindBar, TextAndCaseComeBack)
{
    clearPreferences();
    {
        FindBar bar(nullptr);
        EXPECT_EQ(bar.entry()->text(), QString());
        EXPECT_FALSE(bar.matchCaseBox()->isChecked());
        bar.entry()->setText("Paragraph 3");
        bar.matchCaseBox()->setChecked(true);
        bar.savePreferences();
    }
    // Writes pending changes to disk before the file is opened by its name below.
    QSettings().sync();
    // As a new program run reads them: from the settings file.
    QSettings file(QSettings().fileName(), QSettings::IniFormat);
    EXPECT_EQ(file.value("findbar/text").toString(), QString("Paragraph 3"));
    EXPECT_TRUE(file.value("findbar/matchCase").toBool());
    FindBar again(nullptr);
    EXPECT_EQ(again.entry()->text(), QString("Paragraph 3"));
    EXPECT_TRUE(again.matchCaseBox()->isChecked());
    // Text restored from the settings enables the buttons just as typed text does.
    EXPECT_TRUE(again.nextButton()->isEnabled());
    // The EXPECT checks don't leave the test early, so this cleanup also runs after a mismatch and
    // later tests don't find the saved text.
    clearPreferences();
}
