// The content, topics and bookmarks panes over the fixture help index,
// connected as the help window connects them.
#include "pages_test.h"

#include "help/helppanes.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <random>

namespace {

QString ref(QTreeWidgetItem const* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QStringLiteral("(none)");
}

QStringList selectedRefs(QTreeWidget* tree)
{
    QStringList refs;
    for (QTreeWidgetItem* item : tree->selectedItems())
        refs << ref(item);
    return refs;
}

// A pane over the fixture help index, its tree and the pages it asked to show.
template <class Pane>
struct FixturePane {
    std::unique_ptr<HelpIndex> index = makeFixtureIndex(makeTempDir());
    Pane pane{index.get(), nullptr};
    QTreeWidget* tree = pane.tree();
    QSignalSpy opened{&pane, &Pane::showPage};
};

QTreeWidgetItem* topItem(QTreeWidget* tree, QString const& file)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (ref(tree->topLevelItem(i)) == file)
            return tree->topLevelItem(i);
    return nullptr;
}

QByteArray readFile(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(HelpContentPane, FollowsThePageShown)
{
    FixturePane<HelpContentPane> f;
    ASSERT_EQ(f.tree->topLevelItemCount(), 2);
    EXPECT_TRUE(f.tree->isHeaderHidden());
    // The first entry is selected, not current.
    EXPECT_EQ(selectedRefs(f.tree), QStringList(ref(f.tree->topLevelItem(0))));
    EXPECT_EQ(f.tree->currentItem(), nullptr);

    struct Case {
        char const* url;
        char const* selected;  // null: selection unchanged
        char const* opened;    // null: nothing opened
    };
    Case const cases[] = {
        // A page without fragment: the entry of the page.
        {"zelhlp:/refbook.zelhlp/plot.xml", "plot.xml", nullptr},
        // The file alone, with or without "/": its top entry.
        {"zelhlp:/extras.zelhlp", "extras.zelhlp", nullptr},
        {"zelhlp:/refbook.zelhlp/", "refbook.zelhlp", nullptr},
        {"zelhlp:/refbook.zelhlp/index.xml", nullptr, nullptr},
        // An anchor: that entry, else the entry of the page.
        {"zelhlp:/refbook.zelhlp/plot.xml#options", "plot.xml#options", nullptr},
        {"zelhlp:/refbook.zelhlp/plot.xml#zzz", "plot.xml", nullptr},
        // An unknown help file changes nothing.
        {"zelhlp:/nothere.zelhlp/plot.xml", "plot.xml", nullptr},
        // A page without entries clears the selection.
        {"zelhlp:/refbook.zelhlp/nothere.xml", "", nullptr},
        // An empty path clears it too.
        {"", "", nullptr},
    };
    for (Case const& c : cases) {
        f.opened.clear();
        f.pane.selectItem(QUrl(c.url));
        if (c.selected) {
            EXPECT_EQ(selectedRefs(f.tree).join(","), QString(c.selected)) << c.url;
        }
        QStringList urls;
        for (QList<QVariant> const& args : f.opened)
            urls << args.first().toUrl().toString();
        EXPECT_EQ(urls, c.opened ? QStringList(c.opened) : QStringList()) << c.url;
    }

    // Following the page shown opens nothing: the entry made current may
    // name another anchor.
    EXPECT_TRUE(f.opened.isEmpty());

    // The URL matched last changes nothing, even after the user moved on.
    f.pane.selectItem(QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    f.tree->clearSelection();
    f.pane.selectItem(QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_TRUE(f.tree->selectedItems().isEmpty());
    // A page without an entry in between: the page's entry is marked again.
    f.pane.selectItem(QUrl("zelhlp:/refbook.zelhlp/nothere.xml"));
    f.pane.selectItem(QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_EQ(selectedRefs(f.tree), QStringList("plot.xml"));
    EXPECT_EQ(f.opened.count(), 0);
}

TEST(HelpContentPane, OpensEntries)
{
    FixturePane<HelpContentPane> f;
    QTreeWidgetItem* refbook = topItem(f.tree, "refbook.zelhlp");
    ASSERT_TRUE(refbook && refbook->childCount() > 0);

    f.tree->setCurrentItem(refbook);
    ASSERT_EQ(f.opened.count(), 1);
    EXPECT_EQ(f.opened.takeFirst().first().toUrl(), QUrl("zelhlp:/refbook.zelhlp/index.xml"));
    f.tree->setCurrentItem(refbook->child(0)->child(0));
    ASSERT_EQ(f.opened.count(), 1);
    EXPECT_EQ(f.opened.takeFirst().first().toUrl(), QUrl("zelhlp:/refbook.zelhlp/plot.xml#options"));
    // A grouping entry opens nothing.
    auto* group = new QTreeWidgetItem(refbook);
    group->setText(0, "Group");
    f.tree->setCurrentItem(group);
    EXPECT_EQ(f.opened.count(), 0);
}

TEST(HelpTopicsPane, OpensAndFollows)
{
    FixturePane<HelpTopicsPane> f;
    ASSERT_GT(f.tree->topLevelItemCount(), 0);
    QTreeWidgetItem* calculus = f.tree->findItems("Calculus", Qt::MatchExactly).value(0);
    ASSERT_TRUE(calculus && calculus->childCount() == 1);

    // A grouping entry opens nothing; a topic opens its page.
    f.tree->setCurrentItem(calculus);
    EXPECT_EQ(f.opened.count(), 0);
    f.tree->setCurrentItem(calculus->child(0));
    ASSERT_EQ(f.opened.count(), 1);
    QUrl const sine = f.opened.first().first().toUrl();
    EXPECT_EQ(sine, QUrl("zelhlp:/refbook.zelhlp/func.xml#sin"));

    // Its own page keeps the selection; another page clears it and keeps
    // the current entry.
    f.pane.onHelpPageChanged(sine);
    EXPECT_EQ(f.tree->selectedItems().size(), 1);
    f.pane.onHelpPageChanged(QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_TRUE(f.tree->selectedItems().isEmpty());
    EXPECT_EQ(f.tree->currentItem(), calculus->child(0));
    EXPECT_EQ(f.opened.count(), 1);
}

TEST(HelpBookmarksPane, KeepsTheListInItsFile)
{
    auto index = makeFixtureIndex(makeTempDir());
    QString const file = index->dataPath(HelpIndex::kBookmarksFileName);
    QUrl const plot("zelhlp:/refbook.zelhlp/plot.xml");
    QUrl const sine("zelhlp:/refbook.zelhlp/func.xml#sin");
    {
        HelpBookmarksPane pane(index.get(), nullptr);
        EXPECT_EQ(pane.list()->count(), 0);
        QSignalSpy asked(&pane, QOverload<>::of(&HelpBookmarksPane::addBookmark));
        QTest::mouseClick(pane.newButton(), Qt::LeftButton);
        EXPECT_EQ(asked.count(), 1);
        EXPECT_EQ(pane.list()->count(), 0);

        // Delete without a selection writes nothing.
        QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
        EXPECT_FALSE(QFile::exists(file));

        // Every add saves the whole list; one page twice gives two entries.
        EXPECT_TRUE(pane.addBookmark("Plots", "Reference: Plotting", plot));
        EXPECT_EQ(readFile(file).count("<bookmark "), 1);
        EXPECT_TRUE(pane.addBookmark("Plots again", "Reference: Plotting", plot));
        EXPECT_TRUE(pane.addBookmark("Sine & co", "Sine", sine));
        EXPECT_EQ(readFile(file).count("<bookmark "), 3);
        EXPECT_TRUE(pane.list()->selectedItems().isEmpty());

        // Selecting an entry opens its page at once; another page shown
        // clears the selection, so the same entry opens again.
        QSignalSpy opened(&pane, &HelpBookmarksPane::showPage);
        pane.list()->setCurrentRow(2);
        ASSERT_EQ(opened.count(), 1);
        EXPECT_EQ(opened.takeFirst().first().toUrl(), sine);
        pane.onHelpPageChanged(sine);
        EXPECT_EQ(pane.list()->selectedItems().size(), 1);
        pane.onHelpPageChanged(plot);
        EXPECT_TRUE(pane.list()->selectedItems().isEmpty());
        EXPECT_EQ(pane.list()->currentRow(), 2);
        pane.list()->item(2)->setSelected(true);
        EXPECT_EQ(opened.count(), 1);

        // Deleting the selected entry saves and opens nothing.
        opened.clear();
        pane.list()->setCurrentRow(0);
        opened.clear();
        QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
        EXPECT_EQ(pane.list()->count(), 2);
        EXPECT_EQ(readFile(file).count("<bookmark "), 2);
        EXPECT_EQ(opened.count(), 0);
        EXPECT_TRUE(pane.list()->selectedItems().isEmpty());
    }
    // The saved list comes back with titles, topics and pages.
    HelpBookmarksPane again(index.get(), nullptr);
    ASSERT_EQ(again.list()->count(), 2);
    EXPECT_EQ(again.list()->item(0)->text(), QString("Plots again"));
    EXPECT_EQ(again.list()->item(1)->text(), QString("Sine & co"));
    EXPECT_EQ(again.list()->item(1)->toolTip(), QString("Sine"));
    EXPECT_EQ(again.list()->item(1)->data(Qt::UserRole).toUrl(), sine);

    // A failed save keeps the entry on screen and answers false.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    WarningCollector warnings;
    EXPECT_FALSE(again.addBookmark("Lost", "", plot));
    EXPECT_EQ(again.list()->count(), 3);
    EXPECT_EQ(warnings.messages.size(), 1);
}

TEST(HelpBookmarksPane, RandomListsComeBackAsSaved)
{
    auto index = makeFixtureIndex(makeTempDir());
    // Letters, XML specials, quotes and text beyond Latin-1.
    QString const pool = QStringLiteral("aZ09 &<>\"'#%/;=?_-.:\u00e4\u00df\u20ac\u4e2d");
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        auto text = [&](int max) {
            QString s;
            int const n = int(random() % unsigned(max + 1));
            for (int i = 0; i < n; ++i)
                s += pool.at(int(random() % unsigned(pool.size())));
            return s;
        };
        QFile::remove(index->dataPath(HelpIndex::kBookmarksFileName));
        struct Mark {
            QString title, topic;
            QUrl url;
        };
        QList<Mark> marks;
        {
            HelpBookmarksPane pane(index.get(), nullptr);
            int const count = int(random() % 8);
            for (int i = 0; i < count; ++i) {
                Mark m{text(12), text(12), QUrl(HelpIndex::kUrlPrefix + "refbook.zelhlp/" + text(6) + ".xml#" + text(4))};
                marks << m;
                ASSERT_TRUE(pane.addBookmark(m.title, m.topic, m.url)) << "seed " << seed;
            }
            if (!marks.isEmpty() && random() % 2) {
                int const gone = int(random() % unsigned(marks.size()));
                pane.list()->setCurrentRow(gone);
                QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
                marks.removeAt(gone);
            }
        }
        HelpBookmarksPane again(index.get(), nullptr);
        ASSERT_EQ(again.list()->count(), marks.size()) << "seed " << seed;
        for (int i = 0; i < marks.size(); ++i) {
            QListWidgetItem* item = again.list()->item(i);
            EXPECT_EQ(item->text(), marks[i].title) << "seed " << seed;
            EXPECT_EQ(item->toolTip(), marks[i].topic) << "seed " << seed;
            EXPECT_EQ(item->data(Qt::UserRole).toUrl(), marks[i].url) << "seed " << seed << " " << marks[i].url.toString().toStdString();
        }
    }
}
