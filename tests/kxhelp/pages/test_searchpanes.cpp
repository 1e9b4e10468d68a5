// The commands, keyword and full-text panes over the fixture help index,
// shown as the help window shows them, with real timer ticks.
#include "pages_test.h"

#include "help/searchpanes.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList rows(QAbstractItemModel* model)
{
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i)
        names << model->index(i, 0).data().toString();
    return names;
}

// One run of a pane's poll: the timer's next tick, however late a loaded
// machine delivers it (the pane's slot has run when the spy hears it); a
// stopped timer is given a period and a little more.
void tick(QTimer* timer)
{
    if (!timer->isActive()) {
        QTest::qWait(HelpCommandsPane::kPollInterval + 150);
        return;
    }
    QSignalSpy ticked(timer, &QTimer::timeout);
    ticked.wait(10000);
}

struct IndexFixture {
    QString data = makeTempDir();
    std::unique_ptr<HelpIndex> index = makeFixtureIndex(data);
};

// An index over an empty data folder and no help files: every look-up
// fails. Its warnings are collected.
struct UnreadableIndex {
    UnreadableIndex()
    {
        page.setup.dataDir = makeTempDir();
        page.setup.helpFiles = [] { return QList<QFileInfo>(); };
        index = std::make_unique<HelpIndex>(page.setup);
    }
    PageSetup page;
    std::unique_ptr<HelpIndex> index;
    WarningCollector warnings;
};

} // namespace

TEST(HelpCommandsPane, SearchesWhileShownAndOpensOneOrTheWholeMatch)
{
    IndexFixture f;
    QSettings().remove(QStringLiteral("help"));
    HelpCommandsPane pane(f.index.get(), nullptr);
    EXPECT_TRUE(pane.substringBox()->isChecked());
    EXPECT_FALSE(pane.caseBox()->isChecked());
    EXPECT_FALSE(pane.similarBox()->isChecked());
    pane.substringBox()->setChecked(false);
    QSignalSpy opened(&pane, &HelpCommandsPane::showPage);

    // Hidden: no polling.
    pane.entry()->setText(QStringLiteral("sin"));
    tick(pane.timer());
    EXPECT_EQ(pane.model()->rowCount(), 0);
    EXPECT_FALSE(pane.timer()->isActive());

    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_TRUE(pane.timer()->isActive());
    EXPECT_EQ(pane.timer()->interval(), 500);
    tick(pane.timer());
    // One row is opened although it is the only one.
    EXPECT_EQ(rows(pane.model()), QStringList{"sin"});
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.last().at(0).toUrl(), f.index->commandUrl("sin"));
    EXPECT_TRUE(pane.list()->selectionModel()->isSelected(pane.model()->index(0, 0)));

    // Several rows: the one the text matches as a whole opens, under the
    // case rule of the switch.
    opened.clear();
    pane.entry()->setText(QStringLiteral("PLOT"));
    tick(pane.timer());
    EXPECT_EQ(rows(pane.model()), (QStringList{"Plot2d", "plot", "plotfunc"}));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.last().at(0).toUrl(), f.index->commandUrl("plot"));
    EXPECT_EQ(pane.list()->currentIndex().row(), 1);
    // "plo" matches no row whole: nothing opens.
    opened.clear();
    pane.entry()->setText(QStringLiteral("plo"));
    tick(pane.timer());
    EXPECT_EQ(rows(pane.model()), (QStringList{"Plot2d", "plot", "plotfunc"}));
    EXPECT_TRUE(opened.isEmpty());

    // Retyping the same text searches nothing; a switch searches again.
    pane.entry()->setText(QStringLiteral("plot"));
    tick(pane.timer());
    opened.clear();
    pane.entry()->setText(QStringLiteral("plot"));
    tick(pane.timer());
    EXPECT_TRUE(opened.isEmpty());
    pane.caseBox()->setChecked(true);
    tick(pane.timer());
    EXPECT_FALSE(opened.isEmpty());

    // Hidden, the rows go; shown again, the last search runs again.
    pane.hide();
    EXPECT_EQ(pane.model()->rowCount(), 0);
    EXPECT_FALSE(pane.timer()->isActive());
    opened.clear();
    pane.show();
    EXPECT_EQ(rows(pane.model()), (QStringList{"plot", "plotfunc"}));
    EXPECT_FALSE(opened.isEmpty());

    // Another page drops the selection, the page of the row keeps it.
    QModelIndex const current = pane.list()->currentIndex();
    ASSERT_TRUE(current.isValid());
    pane.onHelpPageChanged(current.data(Qt::UserRole).toUrl());
    EXPECT_TRUE(pane.list()->selectionModel()->hasSelection());
    pane.onHelpPageChanged(QUrl(QStringLiteral("zelhlp:/refbook.zelhlp/data.xml")));
    EXPECT_FALSE(pane.list()->selectionModel()->hasSelection());

    // The empty field lists every command, without a note.
    pane.entry()->clear();
    tick(pane.timer());
    EXPECT_EQ(pane.model()->rowCount(), 4);
    EXPECT_FALSE(pane.note()->isVisible());
}

TEST(HelpCommandsPane, SwitchesComeBackAndShowCommandOpensWithinOnePeriod)
{
    IndexFixture f;
    {
        HelpCommandsPane pane(f.index.get(), nullptr);
        pane.substringBox()->setChecked(false);
        pane.caseBox()->setChecked(true);
        pane.similarBox()->setChecked(true);
    }
    {
        HelpCommandsPane pane(f.index.get(), nullptr);
        EXPECT_FALSE(pane.substringBox()->isChecked());
        EXPECT_TRUE(pane.caseBox()->isChecked());
        EXPECT_TRUE(pane.similarBox()->isChecked());
        pane.similarBox()->setChecked(false);
        pane.show();
        QSignalSpy opened(&pane, &HelpCommandsPane::showPage);
        pane.showCommand(QStringLiteral("sin"));
        tick(pane.timer());
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last().at(0).toUrl(), f.index->commandUrl("sin"));
        pane.substringBox()->setChecked(true);
        pane.caseBox()->setChecked(false);
    }
    QSettings settings;
    EXPECT_TRUE(settings.value("help/cmdSubstr").toBool());
    EXPECT_FALSE(settings.value("help/cmdCase").toBool());
    EXPECT_FALSE(settings.value("help/cmdSimilar").toBool());
}

TEST(HelpCommandsPane, AnUnreadableIndexIsReportedOnce)
{
    UnreadableIndex broken;
    BoxAnswer answer;
    HelpCommandsPane pane(broken.index.get(), nullptr);
    pane.show();
    pane.entry()->setText(QStringLiteral("sin"));
    tick(pane.timer());
    pane.entry()->setText(QStringLiteral("plot"));
    tick(pane.timer());
    pane.hide();
    pane.show();
    EXPECT_EQ(answer.texts, QStringList{"Can not search in command index file."});
}

TEST(HelpIndexPane, TypedPrefixMakesTheFirstKeywordCurrentAndOpensIt)
{
    IndexFixture f;
    HelpIndexPane pane(f.index.get(), nullptr);
    QSignalSpy opened(&pane, &HelpIndexPane::showPage);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QStringList const all = rows(pane.model());
    ASSERT_GE(all.size(), 3) << all.join(',').toStdString();

    // Case and blanks ignored.
    pane.entry()->setText(QStringLiteral("  SIN "));
    tick(pane.timer());
    QModelIndex current = pane.list()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data().toString(), QStringLiteral("sin"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last().at(0).toUrl(), f.index->keywordUrl("sin", 0));
    // Only case or blanks changed: no new look-up.
    pane.entry()->setText(QStringLiteral("Sin  "));
    tick(pane.timer());
    EXPECT_EQ(opened.size(), 1);

    // No match and the empty field make the first keyword current.
    for (QString const& text : {QStringLiteral("zzzz"), QString()}) {
        pane.entry()->setText(QStringLiteral("sin"));
        tick(pane.timer());
        pane.entry()->setText(text);
        tick(pane.timer());
        EXPECT_EQ(pane.list()->currentIndex().row(), 0) << text.toStdString();
    }

    // Clicking the current keyword opens it again; every page change
    // clears the selection.
    pane.entry()->setText(QStringLiteral("sin"));
    tick(pane.timer());
    current = pane.list()->currentIndex();
    int const before = opened.size();
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      pane.list()->visualRect(current).center());
    EXPECT_EQ(opened.size(), before + 1);
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      pane.list()->visualRect(current).center());
    EXPECT_EQ(opened.size(), before + 1);
    pane.list()->selectionModel()->select(current, QItemSelectionModel::Select);
    pane.onHelpPageChanged(opened.last().at(0).toUrl());
    EXPECT_FALSE(pane.list()->selectionModel()->hasSelection());
}

TEST(HelpIndexPane, SeveralTopicsAskWhichOne)
{
    IndexFixture f;
    HelpIndexPane pane(f.index.get(), nullptr);
    QSignalSpy opened(&pane, &HelpIndexPane::showPage);
    pane.show();
    QStringList const topics = f.index->keywordTopics("graphics");
    ASSERT_EQ(topics.size(), 2) << topics.join(',').toStdString();

    QString title;
    answerDialog([&title](QDialog* d) {
        title = d->windowTitle();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Cancel"))
                b->click();
    });
    pane.entry()->setText(QStringLiteral("graph"));
    tick(pane.timer());
    EXPECT_EQ(title, QStringLiteral("Choose Help Topic"));
    EXPECT_TRUE(opened.isEmpty());

    // The second topic chosen and displayed.
    answerDialog([](QDialog* d) {
        QListWidget* list = d->findChild<QListWidget*>();
        list->setCurrentRow(1);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Display"))
                b->click();
    });
    // The keyword is current: clicking it asks again.
    QModelIndex const current = pane.list()->currentIndex();
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      pane.list()->visualRect(current).center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last().at(0).toUrl(), f.index->keywordUrl("graphics", 1));
}

TEST(HelpIndexPane, AnUnreadableKeywordFileIsReportedOnce)
{
    UnreadableIndex broken;
    BoxAnswer answer;
    HelpIndexPane pane(broken.index.get(), nullptr);
    pane.show();
    for (QString const& text : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}) {
        pane.entry()->setText(text);
        tick(pane.timer());
    }
    EXPECT_EQ(answer.texts, QStringList{"Can not search in keyword index file."});
}

TEST(HelpSearchPane, RowsInCountOrderAndANewSearchOpensNothing)
{
    IndexFixture f;
    QSettings().remove(QStringLiteral("help/srchEngl"));
    HelpSearchPane pane(f.index.get(), nullptr);
    QSignalSpy opened(&pane, &HelpSearchPane::showPage);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_TRUE(pane.englishBox()->isChecked());
    EXPECT_EQ(pane.englishBox()->isVisible(), QLocale().language() == QLocale::German);

    pane.entry()->setText(QStringLiteral("plotting"));
    QTest::keyClick(pane.entry(), Qt::Key_Return);
    QStringList const found = rows(pane.model());
    ASSERT_EQ(found.size(), 3) << found.join(',').toStdString();
    // Counts 9 (extras), 5 (plot page), 1 (functions page).
    EXPECT_EQ(pane.model()->index(0, 0).data(Qt::UserRole).toUrl().toString(),
              QStringLiteral("zelhlp:/extras.zelhlp/plot2d.xml"));
    EXPECT_EQ(pane.model()->index(1, 0).data(Qt::UserRole).toUrl().toString(),
              QStringLiteral("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_TRUE(opened.isEmpty());

    // An opened row stays selected while its page shows.
    pane.list()->setCurrentIndex(pane.model()->index(1, 0));
    ASSERT_EQ(opened.size(), 1);
    QUrl const page = opened.last().at(0).toUrl();
    pane.onHelpPageChanged(page);
    EXPECT_TRUE(pane.list()->selectionModel()->isSelected(pane.model()->index(1, 0)));
    pane.onHelpPageChanged(QUrl(QStringLiteral("zelhlp:/refbook.zelhlp/data.xml")));
    EXPECT_FALSE(pane.list()->selectionModel()->hasSelection());

    // A new search replaces the list; words found nowhere give none.
    pane.entry()->setText(QStringLiteral("sine"));
    pane.searchButton()->click();
    EXPECT_EQ(pane.model()->rowCount(), 1);
    pane.entry()->setText(QStringLiteral("nowhere"));
    pane.searchButton()->click();
    EXPECT_EQ(pane.model()->rowCount(), 0);
    EXPECT_EQ(opened.size(), 1);
}

TEST(HelpSearchPane, AnUnclosedBraceIsNoFailureButAnUnreadableIndexIsReportedOnce)
{
    IndexFixture f;
    BoxAnswer answer;
    HelpSearchPane pane(f.index.get(), nullptr);
    pane.show();
    for (QString const& query : {QStringLiteral("(plot"), QStringLiteral("(plot | sine")}) {
        pane.entry()->setText(query);
        pane.searchButton()->click();
        EXPECT_EQ(pane.model()->rowCount(), 0) << query.toStdString();
    }
    // The pane still searches.
    pane.entry()->setText(QStringLiteral("(plot | sine)"));
    pane.searchButton()->click();
    EXPECT_EQ(pane.model()->rowCount(), 3);
    EXPECT_TRUE(answer.texts.isEmpty());

    UnreadableIndex broken;
    HelpSearchPane failing(broken.index.get(), nullptr);
    for (int i = 0; i < 3; ++i) {
        failing.entry()->setText(QStringLiteral("plot"));
        failing.searchButton()->click();
    }
    EXPECT_EQ(answer.texts, QStringList{"Can not search in text index file."});
}

// A query of words too common to search says so instead of "no page".
TEST(HelpSearchPane, CommonWordsAreNamedAsTooCommon)
{
    IndexFixture f;
    QSettings().remove(QStringLiteral("help/srchEngl"));
    HelpSearchPane pane(f.index.get(), nullptr);
    pane.show();
    struct Case {
        char const* query;
        char const* note;
    };
    Case const cases[] = {
        {"the", "<b>the</b> is too common a word to search for."},
        {"The", "<b>The</b> is too common a word to search for."},
        {"the and of the", "<b>the</b>, <b>and</b>, <b>of</b> are too common to search for."},
        {"the nowhere", "No help page contains <b>the nowhere</b>. Left out as too common: <b>the</b>."},
        {"nowhere", "No help page contains <b>nowhere</b>."},
    };
    for (Case const& c : cases) {
        pane.search(QString::fromUtf8(c.query));
        EXPECT_EQ(pane.model()->rowCount(), 0) << c.query;
        EXPECT_TRUE(pane.note()->isVisible()) << c.query;
        EXPECT_EQ(pane.note()->text(), QString::fromUtf8(c.note)) << c.query;
    }
    // A common word beside a word found: the pages, no note.
    pane.search(QStringLiteral("the plotting"));
    EXPECT_EQ(pane.model()->rowCount(), 3);
    EXPECT_FALSE(pane.note()->isVisible());
}
