// The help document: page URLs, the history with scroll positions, page
// titles and its own commands.
#include "pages_test.h"

#include "uicore/command.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

QUrl const kStart("zelhlp:/guide.zelhlp/index.xml");
QUrl const kLinks("zelhlp:/guide.zelhlp/links.xml");
QUrl const kCalc("zelhlp:/guide.zelhlp/calc.xml");

// Counts the readings of a page into the browser.
struct LoadCounter {
    explicit LoadCounter(SheetBrowser* browser)
    {
        QObject::connect(browser->document(), &QTextDocument::contentsChanged, [this] { ++count; });
    }
    int count = 0;
};

int vertical(SheetBrowser* browser)
{
    return browser->verticalScrollBar()->value();
}

} // namespace

TEST(HelpDocument, PageUrls)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    struct Case {
        char const* url;
        char const* page;
    };
    // A file alone, with or without the trailing "/", and a path without
    // the leading "/".
    Case const opened[] = {
        {"zelhlp:/guide.zelhlp", "index.xml"},
        {"zelhlp:/refbook.zelhlp/plot.xml", "plot.xml"},
        {"zelhlp:/guide.zelhlp/", "index.xml"},
        {"zelhlp:guide.zelhlp/links.xml", "links.xml"},
    };
    for (Case const& c : opened) {
        QSignalSpy changed(w.doc.data(), &HelpDocument::helpPageChanged);
        ASSERT_TRUE(w.doc->openHelpPage(QUrl(c.url))) << c.url << " " << w.boxes().join(" ").toStdString();
        EXPECT_EQ(w.browser()->entryName(), QString(c.page)) << c.url;
        EXPECT_EQ(w.doc->currentUrl(), QUrl(c.url));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.first().first().toUrl(), QUrl(c.url));
    }
    EXPECT_TRUE(w.doc->documentPath().endsWith("/guide.zelhlp"));
    EXPECT_EQ(w.boxes(), QStringList());

    Case const refused[] = {
        {"zelhlp:/", "Invalid URL path: 'zelhlp:/'"},
        {"zelhlp:", "Invalid URL path: 'zelhlp:'"},
        {"zelhlp://index.xml", "Invalid URL path: 'zelhlp://index.xml'"},
        {"http://host/a b", "Unknown URL scheme: 'http://host/a%20b'"},
        {"zelhlp:/nothere.zelhlp/index.xml", "No such help file: 'nothere.zelhlp'"},
        // Never a path outside the installed help files.
        {"zelhlp:/../guide.zelhlp/index.xml", "No such help file: '../guide.zelhlp'"},
        {"zelhlp:/x/guide.zelhlp/index.xml", "No such help file: 'x/guide.zelhlp'"},
    };
    for (Case const& c : refused) {
        WarningCollector warnings;
        QSignalSpy changed(w.doc.data(), &HelpDocument::helpPageChanged);
        EXPECT_FALSE(w.doc->openHelpPage(QUrl(c.url))) << c.url;
        EXPECT_EQ(warnings.messages, QStringList(c.page)) << c.url;
        // The page area says so in place of the page.
        ASSERT_EQ(changed.count(), 1) << c.url;
        EXPECT_EQ(changed.first().first().toUrl(), QUrl());
        EXPECT_EQ(w.doc->currentUrl(), QUrl()) << c.url;
        EXPECT_EQ(w.browser()->entryName(), QString());
        EXPECT_EQ(w.browser()->toPlainText(), w.doc->lastError()) << c.url;
        EXPECT_FALSE(w.doc->lastError().isEmpty()) << c.url;
    }
}

TEST(HelpDocument, HistoryOfPagesAndAnchors)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    SheetBrowser* b = w.browser();
    QSignalSpy names(w.doc.data(), &Notebook::documentNameChanged);

    ASSERT_TRUE(w.doc->openPage(kStart));
    EXPECT_TRUE(w.doc->backList().isEmpty()) << "the first page records nothing";
    ASSERT_GT(b->verticalScrollBar()->maximum(), 200);
    b->setScrollPosition(QPoint(0, 120));

    ASSERT_TRUE(w.doc->openPage(kLinks));
    ASSERT_EQ(w.doc->backList().size(), 1);
    EXPECT_EQ(w.doc->backList().last(), HelpDocument::HistoryEntry(kStart, QPoint(0, 120)));
    ASSERT_GT(b->verticalScrollBar()->maximum(), 100);
    b->setScrollPosition(QPoint(0, 70));

    // Back: the first page where it was left; forward: the second page
    // where it was when back was used.
    w.doc->goHelpBack();
    EXPECT_EQ(w.doc->currentUrl(), kStart);
    EXPECT_EQ(vertical(b), 120);
    EXPECT_TRUE(w.doc->backList().isEmpty());
    ASSERT_EQ(w.doc->forwardList().size(), 1);
    b->setScrollPosition(QPoint(0, 40));
    w.doc->goHelpForward();
    EXPECT_EQ(w.doc->currentUrl(), kLinks);
    EXPECT_EQ(vertical(b), 70);
    EXPECT_TRUE(w.doc->forwardList().isEmpty());
    EXPECT_EQ(w.doc->backList().last(), HelpDocument::HistoryEntry(kStart, QPoint(0, 40)));
    w.doc->goHelpBack();
    ASSERT_EQ(w.doc->forwardList().size(), 1);

    // An anchor on the page shown: one back entry, nothing read, the
    // forward list gone.
    LoadCounter loads(b);
    int const namesBefore = names.count();
    QUrl const end("zelhlp:/guide.zelhlp/index.xml#end");
    ASSERT_TRUE(w.doc->openPage(end));
    EXPECT_EQ(loads.count, 0);
    EXPECT_EQ(names.count(), namesBefore);
    EXPECT_TRUE(w.doc->forwardList().isEmpty());
    ASSERT_EQ(w.doc->backList().size(), 1);
    EXPECT_EQ(w.doc->backList().last(), HelpDocument::HistoryEntry(kStart, QPoint(0, 40)));
    int const atEnd = vertical(b);
    EXPECT_GT(atEnd, 40);
    // The same URL again records nothing.
    ASSERT_TRUE(w.doc->openPage(end));
    EXPECT_EQ(w.doc->backList().size(), 1);
    // A missing anchor still counts as a move and leaves the view.
    QUrl const nowhere("zelhlp:/guide.zelhlp/index.xml#nowhere");
    ASSERT_TRUE(w.doc->openPage(nowhere));
    EXPECT_EQ(w.doc->backList().size(), 2);
    EXPECT_EQ(w.doc->currentUrl(), nowhere);
    EXPECT_EQ(vertical(b), atEnd);
    // The page without anchor: a move, the view stays.
    ASSERT_TRUE(w.doc->openPage(kStart));
    EXPECT_EQ(w.doc->backList().size(), 3);
    EXPECT_EQ(vertical(b), atEnd);
    EXPECT_EQ(loads.count, 0);

    // Back after the anchor jumps reads nothing and restores the views.
    w.doc->goHelpBack();
    w.doc->goHelpBack();
    EXPECT_EQ(w.doc->currentUrl(), end);
    w.doc->goHelpBack();
    EXPECT_EQ(w.doc->currentUrl(), kStart);
    EXPECT_EQ(vertical(b), 40);
    EXPECT_EQ(loads.count, 0);
    EXPECT_EQ(w.doc->forwardList().size(), 3);

    // A failed request takes the page's place: the forward list goes, the
    // page left is one back.
    {
        WarningCollector warnings;
        EXPECT_FALSE(w.doc->openPage(QUrl("zelhlp:/nothere.zelhlp/index.xml")));
    }
    EXPECT_TRUE(w.doc->forwardList().isEmpty());
    ASSERT_EQ(w.doc->backList().size(), 1);
    EXPECT_EQ(w.doc->backList().last().first, kStart);
    EXPECT_EQ(w.doc->currentUrl(), QUrl());
    EXPECT_FALSE(w.doc->openPage(QUrl()));
}

// A page read anew shows its top, or its anchor; the scroll position of
// the page left stays with that page.
TEST(HelpDocument, ANewPageOpensAtItsTopOrItsAnchor)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    SheetBrowser* b = w.browser();
    ASSERT_TRUE(w.doc->openPage(kStart));
    struct Case {
        char const* url;
        bool top;
    };
    // Each from a long page scrolled to its end.
    Case const cases[] = {
        {"zelhlp:/guide.zelhlp/links.xml", true},            // same help file
        {"zelhlp:/chapter.zelhlp/long.xml", true},           // another help file
        {"zelhlp:/guide.zelhlp/index.xml#end", false},       // at its anchor
        {"zelhlp:/guide.zelhlp/links.xml#nowhere", true},    // a missing anchor
        {"zelhlp:/chapter.zelhlp/long.xml#end", false},
        {"zelhlp:/guide.zelhlp/index.xml", true},
    };
    for (Case const& c : cases) {
        b->setScrollPosition(QPoint(0, b->verticalScrollBar()->maximum()));
        ASSERT_GT(vertical(b), 100) << "before " << c.url;
        ASSERT_TRUE(w.doc->openPage(QUrl(c.url))) << c.url;
        QTest::qWait(0);
        if (c.top)
            EXPECT_EQ(vertical(b), 0) << c.url;
        else
            EXPECT_EQ(vertical(b), b->verticalScrollBar()->maximum()) << c.url;
    }
    // Back: where the page was left.
    QPoint const left = w.doc->backList().last().second;
    w.doc->goHelpBack();
    EXPECT_EQ(b->scrollPosition(), left);
}

TEST(HelpDocument, LinksOfTheFirstPageOfAFileResolveInIt)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    ASSERT_TRUE(w.doc->openPage(kStart));
    EXPECT_EQ(w.browser()->pageBaseUrl(), kStart);
    ASSERT_TRUE(w.doc->openPage(QUrl("zelhlp:/refbook.zelhlp/plot.xml")));
    EXPECT_EQ(w.browser()->pageBaseUrl(), QUrl("zelhlp:/refbook.zelhlp/plot.xml"));
    EXPECT_EQ(w.browser()->linkUrl("#options"), QUrl("zelhlp:/refbook.zelhlp/plot.xml#options"));
}

TEST(HelpDocument, Titles)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    EXPECT_EQ(w.doc->currentTopic(), QString());
    struct Case {
        char const* url;
        char const* topic;
    };
    Case const cases[] = {
        {"zelhlp:/guide.zelhlp/index.xml", "Guide: Start"},
        {"zelhlp:/guide.zelhlp/links.xml", "Guide"},          // page without title
        {"zelhlp:/refbook.zelhlp/plot.xml", "Plotting"},      // file without title
        {"zelhlp:/refbook.zelhlp/index.xml", ""},
        {"zelhlp:/guide.zelhlp/calc.xml#x", "Guide: Calculations"},
    };
    for (Case const& c : cases) {
        ASSERT_TRUE(w.doc->openPage(QUrl(c.url))) << c.url;
        EXPECT_EQ(w.doc->currentTopic(), QString(c.topic)) << c.url;
    }
}

TEST(HelpDocument, Commands)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    Command* back = w.doc->command("goHelpBack", QString());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objectName(), QString("goHelpBack"));
    EXPECT_EQ(w.doc->command("goHelpBack", QString()), back);
    EXPECT_EQ(w.doc->command("noSuchCommand", QString()), nullptr);
    Command* forward = w.doc->command("goHelpForward", QString());
    Command* larger = w.doc->command("helpIncreaseTextSize", QString());
    Command* copy = w.doc->command("editCopyInputToNotebook", QString());
    ASSERT_TRUE(forward && larger && copy);

    ASSERT_TRUE(w.doc->openPage(kStart));
    back->updateState();
    EXPECT_FALSE(back->isEnabled());
    ASSERT_TRUE(w.doc->openPage(kLinks));
    back->updateState();
    forward->updateState();
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->trigger();
    EXPECT_EQ(w.doc->currentUrl(), kStart);
    forward->updateState();
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_FALSE(back->isCheckable());

    larger->updateState();
    EXPECT_EQ(larger->isEnabled(), w.browser()->canIncreaseTextSize());
    copy->updateState();
    EXPECT_FALSE(copy->isEnabled()) << "the cursor is in no calculation";
}

// A request that fails says why in the page area, for links of the page as
// for the panes' requests, and Back and Forward step over it to the pages
// around it.
TEST(HelpDocument, AFailedPageSaysWhyAndKeepsTheHistory)
{
    PageSetup ps;
    // Nothing of a help file that the index skipped is shown.
    ps.setup.helpFileSkipped = [](QString const& path) {
        return path == fixtureHelpFile("refbook") ? QStringLiteral("_help_topics.xml: more than 50000 topics")
                                                  : QString();
    };
    PageWindow w(ps.setup);
    SheetBrowser* b = w.browser();
    ASSERT_TRUE(w.doc->openPage(kStart));
    ASSERT_TRUE(w.doc->openPage(kLinks));
    struct Case {
        char const* url;
        char const* says;
    };
    Case const cases[] = {
        {"zelhlp:/guide.zelhlp/missing.xml", "The help file %1 has no page missing.xml."},
        {"zelhlp:/absent.zelhlp/index.xml", "The help file absent.zelhlp is not installed."},
        {"http://example.org/page", "The link http://example.org/page does not lead to a help page."},
        {"zelhlp:/refbook.zelhlp/index.xml", "Help file '%2' skipped: _help_topics.xml: more than 50000 topics"},
    };
    QString const guide = QDir::toNativeSeparators(fixtureHelpFile("guide"));
    QString const refbook = QDir::toNativeSeparators(fixtureHelpFile("refbook"));
    for (Case const& c : cases) {
        QSignalSpy changed(w.doc.data(), &HelpDocument::helpPageChanged);
        {
            WarningCollector warnings;
            // As a link of the page: the browser asks the document.
            emit b->anchorClicked(QUrl(c.url));
        }
        QString const says = QString(c.says).replace("%2", refbook).arg(guide);
        EXPECT_EQ(b->toPlainText(), says) << c.url;
        // Drawn where the page was.
        QTest::qWait(0);
        EXPECT_GT(inkShare(b->viewport()->grab().toImage()), 0.005) << c.url;
        EXPECT_EQ(w.doc->lastError(), says);
        EXPECT_TRUE(w.boxes().isEmpty());
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.first().first().toUrl(), QUrl());
        EXPECT_EQ(w.doc->currentUrl(), QUrl());
        EXPECT_EQ(w.doc->currentTopic(), QString());
        // Back: the page before the failure, not the one before that.
        ASSERT_FALSE(w.doc->backList().isEmpty());
        EXPECT_EQ(w.doc->backList().last().first, kLinks) << c.url;
        w.doc->goHelpBack();
        EXPECT_EQ(w.doc->currentUrl(), kLinks) << c.url;
        EXPECT_TRUE(w.doc->forwardList().isEmpty()) << "the failure is no page to go forward to";
    }
    ASSERT_EQ(w.doc->backList().size(), 1);
    EXPECT_EQ(w.doc->backList().last().first, kStart);

    // The help file is still there for the next request.
    ASSERT_TRUE(w.doc->openPage(kCalc));
    EXPECT_EQ(w.doc->currentTopic(), QString("Guide: Calculations"));
    EXPECT_EQ(w.doc->backList().last().first, kLinks);
}

// A page of the history that fails is dropped: the page left is kept on
// the other side and the next step goes on past the failed one.
TEST(HelpDocument, AHistoryPageThatFailsIsDropped)
{
    PageSetup ps;
    QString const dir = makeTempDir();
    QString const copy = dir + "/chapter.zelhlp";
    ASSERT_TRUE(QFile::copy(fixtureHelpFile("chapter"), copy));
    HelpIndexSetup setup = ps.setup;
    auto const original = setup.helpFilePath;
    setup.helpFilePath = [original, copy](QString const& name) {
        if (name != "chapter.zelhlp")
            return original(name);
        return QFile::exists(copy) ? copy : QString();
    };
    PageWindow w(setup);
    ASSERT_TRUE(w.doc->openPage(kStart));
    ASSERT_TRUE(w.doc->openPage(QUrl("zelhlp:/chapter.zelhlp/abs.xml")));
    ASSERT_TRUE(w.doc->openPage(kLinks));
    ASSERT_TRUE(QFile::remove(copy));
    {
        WarningCollector warnings;
        w.doc->goHelpBack();
    }
    EXPECT_EQ(w.browser()->toPlainText(), "The help file chapter.zelhlp is not installed.");
    EXPECT_EQ(w.doc->currentUrl(), QUrl());
    ASSERT_EQ(w.doc->forwardList().size(), 1);
    EXPECT_EQ(w.doc->forwardList().last().first, kLinks);
    w.doc->goHelpBack();
    EXPECT_EQ(w.doc->currentUrl(), kStart);
    EXPECT_TRUE(w.doc->backList().isEmpty());
    w.doc->goHelpForward();
    EXPECT_EQ(w.doc->currentUrl(), kLinks);
}
