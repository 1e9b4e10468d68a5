// The sheet browser: text scales, links as absolute page URLs, Return in a
// calculation and the context menu.
#include "pages_test.h"

#include "uicore/command.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QUrl const kStart("zelhlp:/guide.zelhlp/index.xml");
QUrl const kCalc("zelhlp:/guide.zelhlp/calc.xml");

void storeScale(QVariant const& value)
{
    // The browser takes its scale from this setting when it is made, so the value must be stored
    // before the PageWindow is constructed.
    QSettings().setValue(QStringLiteral("help/textscale"), value);
}

// Puts the cursor into the text found on the page.
void placeCursorAt(SheetBrowser* b, QString const& text, int offset = 1)
{
    // find() returns a cursor that selects the match. Setting its position drops that selection
    // and leaves a plain cursor, by default one character into the text. The assertion ends only
    // this helper; the calling test goes on.
    QTextCursor found = b->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    found.setPosition(found.selectionStart() + offset);
    b->setTextCursor(found);
}

// The entries of the browser's context menu at the cursor.
QStringList contextMenu(SheetBrowser* b)
{
    QStringList entries;
    // The timer is set before the event is sent because it has to fire while sendEvent() is still
    // busy with the open menu: it fills a local by reference, and that local is returned straight
    // afterwards.
    QTimer::singleShot(0, [&entries] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // A separator is listed as "-" and a disabled entry gets " (off)" after its text, so one
        // string comparison checks both the label and the state.
        for (QAction* a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("-")
                                         : a->text() + (a->isEnabled() ? "" : " (off)"));
        menu->close();
    });
    // The menu is asked for at the text cursor, so a test chooses the word and the block by
    // placing the cursor beforehand.
    QPoint const at = b->cursorRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, b->viewport()->mapToGlobal(at));
    QApplication::sendEvent(b->viewport(), &event);
    return entries;
}

}  // namespace

// Scales from 60 to 300 are taken as stored, both ends included. 59, 301, -5 and text that is no
// number all fall back to 100.
TEST(SheetBrowser, StoredScales)
{
    PageSetup ps;
    struct Case {
        int stored;
        int start;
    };
    for (Case c : {Case{59, 100}, Case{301, 100}, Case{90, 90}, Case{60, 60}, Case{300, 300},
                   Case{-5, 100}}) {
        storeScale(c.stored);
        PageWindow w(ps.setup);
        EXPECT_EQ(w.browser()->textSizeScale(), c.start) << c.stored;
    }
    storeScale("junk");
    PageWindow w(ps.setup);
    EXPECT_EQ(w.browser()->textSizeScale(), 100);
}

TEST(SheetBrowser, ScaleSteps)
{
    PageSetup ps;
    struct Case {
        int from;
        char const* command;
        int to;
    };
    // A scale between two steps moves to its neighbour in the chosen direction: 90 goes down to 80
    // or up to 100, and 70 goes down to 60. At the ends, 60 and 300, the scale stays and the
    // command is off.
    Case const cases[] = {
        {90, "helpDecreaseTextSize", 80},   {90, "helpIncreaseTextSize", 100},
        {80, "helpDecreaseTextSize", 60},   {70, "helpDecreaseTextSize", 60},
        {60, "helpDecreaseTextSize", 60},   {300, "helpIncreaseTextSize", 300},
        {240, "helpIncreaseTextSize", 300}, {140, "helpNormalTextSize", 100},
        {100, "helpNormalTextSize", 100},   {100, "helpIncreaseTextSize", 120},
        {180, "helpDecreaseTextSize", 140},
    };
    for (Case const& c : cases) {
        storeScale(c.from);
        int reads = 0;
        {
            // The inner block ends the window's life before the stored setting is checked below
            // it.
            PageWindow w(ps.setup);
            ASSERT_TRUE(w.doc->openPage(kStart));
            // Connected only after the page is open, so the first load is not counted and reads
            // stays 0 unless the command changes the document.
            QObject::connect(w.browser()->document(), &QTextDocument::contentsChanged,
                             [&reads] { ++reads; });
            Command* command = w.doc->command(c.command, QString());
            ASSERT_TRUE(command);
            command->updateState();
            // Enabled exactly when it changes something.
            EXPECT_EQ(command->isEnabled(), c.from != c.to) << c.from << " " << c.command;
            command->trigger();
            EXPECT_EQ(w.browser()->textSizeScale(), c.to) << c.from << " " << c.command;
            // Each change reads the page again, at the new scale.
            EXPECT_EQ(reads > 0, c.from != c.to) << c.from << " " << c.command;
            EXPECT_EQ(w.doc->currentUrl(), kStart);
            EXPECT_EQ(w.browser()->entryName(), QString("index.xml"));
        }
        // Saved when the browser goes.
        EXPECT_EQ(QSettings().value("help/textscale").toInt(), c.to);
    }
    // The last window stored its own scale, 140, when it went. The setting outlives the test, so
    // 100 is put back for the windows of later tests.
    storeScale(100);
}

TEST(SheetBrowser, LinksAreAbsolutePageUrls)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    // Without a page there is nothing to resolve links against, and the base is an empty URL.
    EXPECT_EQ(w.browser()->pageBaseUrl(), QUrl());
    ASSERT_TRUE(w.doc->openPage(kStart));
    SheetBrowser* b = w.browser();
    EXPECT_EQ(b->pageBaseUrl(), kStart);
    struct Case {
        char const* link;
        char const* url;
    };
    // Links resolve like relative URLs against the page. For "../x.zelhlp/p.xml" the index.xml is
    // dropped, ".." leaves the guide.zelhlp folder, and x.zelhlp/p.xml is added. A link with its
    // own scheme stays as it is.
    Case const cases[] = {
        {"#end", "zelhlp:/guide.zelhlp/index.xml#end"},
        {"links.xml", "zelhlp:/guide.zelhlp/links.xml"},
        {"links.xml#here", "zelhlp:/guide.zelhlp/links.xml#here"},
        {"zelhlp:/refbook.zelhlp/plot.xml#options", "zelhlp:/refbook.zelhlp/plot.xml#options"},
        {"../x.zelhlp/p.xml", "zelhlp:/x.zelhlp/p.xml"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(b->linkUrl(c.link), QUrl(c.url)) << c.link;
}

TEST(SheetBrowser, ReturnInACalculationCopiesItsInput)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    ASSERT_TRUE(w.doc->openPage(kCalc));
    SheetBrowser* b = w.browser();
    // Kept to show at the end that none of the keys edited the page.
    QString const page = b->toPlainText();
    b->setFocus();

    placeCursorAt(b, "plotfunc");
    Command* copy = w.doc->command("editCopyInputToNotebook", QString());
    copy->updateState();
    EXPECT_TRUE(copy->isEnabled());
    QTest::keyClick(b, Qt::Key_Return);
    // The whole input arrives although the cursor stands just one character into its first word.
    EXPECT_EQ(ps.inserted, QStringList("plotfunc(sin(x), x = 0..PI)"));
    QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
    // From here on the count must stay at 2: each later key press in this test is expected to
    // insert nothing.
    EXPECT_EQ(ps.inserted.size(), 2);
    // Shift+Return goes past the sheet editor: nothing copied, nothing
    // evaluated, the page unchanged.
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(b, Qt::Key_Return, m);
    EXPECT_EQ(ps.inserted.size(), 2);
    EXPECT_EQ(b->toPlainText(), page);
    EXPECT_EQ(w.doc->evalState(), Notebook::EvalIdle);
    // Had one of the keys evaluated the input, a kernel would have been needed for it.
    EXPECT_FALSE(w.doc->hasKernel());

    // Without a window that takes input the command is off.
    ps.canInsert = false;
    // The command does not notice the changed flag by itself; updateState() asks canInsertInput
    // again.
    copy->updateState();
    EXPECT_FALSE(copy->isEnabled());
    ps.canInsert = true;

    // An input of blanks only inserts nothing; outside a calculation
    // Return copies nothing.
    placeCursorAt(b, "Only blanks");
    // Blanks cannot be searched for reliably, so the cursor goes to the sentence before the input
    // and then one block down into it. The command is on there, since this is a calculation, yet
    // Return adds nothing to inserted.
    QTextCursor c = b->textCursor();
    c.movePosition(QTextCursor::NextBlock);
    b->setTextCursor(c);
    copy->updateState();
    EXPECT_TRUE(copy->isEnabled());
    QTest::keyClick(b, Qt::Key_Return);
    placeCursorAt(b, "Press Return");
    copy->updateState();
    EXPECT_FALSE(copy->isEnabled());
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(ps.inserted.size(), 2);
    EXPECT_EQ(b->toPlainText(), page);
    EXPECT_EQ(w.boxes(), QStringList());
}

TEST(SheetBrowser, ContextMenu)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    ASSERT_TRUE(w.doc->openPage(kCalc));
    SheetBrowser* b = w.browser();

    // The cursor stands inside the word, two characters in, and the help entry must still name all
    // of it.
    placeCursorAt(b, "plotfunc", 2);
    QStringList entries = contextMenu(b);
    // Fatal, because the lines below index the list directly.
    ASSERT_GE(entries.size(), 3) << entries.join(", ").toStdString();
    EXPECT_EQ(entries[0], QString("&Help about 'plotfunc'"));
    EXPECT_EQ(entries[1], QString("-"));
    EXPECT_EQ(entries.last(), QString("Copy &Input To Notebook"));

    // No word: no help entry; outside a calculation the copy is off.
    placeCursorAt(b, "Only blanks");
    // One block down and one character to the right puts the cursor among the blanks of the input,
    // with no word on either side.
    QTextCursor c = b->textCursor();
    c.movePosition(QTextCursor::NextBlock);
    c.movePosition(QTextCursor::Right);
    b->setTextCursor(c);
    ps.canInsert = false;
    // ps.canInsert was switched off just before the menu is built, so the copy entry is still
    // listed but disabled.
    entries = contextMenu(b);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_FALSE(entries[0].startsWith("&Help about")) << entries.join(", ").toStdString();
    EXPECT_FALSE(entries.join(",").contains("Help about"));
    EXPECT_EQ(entries.last(), QString("Copy &Input To Notebook (off)"));
}

namespace {

void sendMouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // The event goes straight to the viewport and is handled before sendEvent() returns, so
    // results can be checked without waiting. The buttons argument is what is held after the
    // event: the left button for a press or a drag, none for a release.
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

QPoint pointOf(SheetBrowser* b, QString const& text, int offset)
{
    QTextCursor found = b->document()->find(text);
    QTextCursor at(b->document());
    at.setPosition(found.selectionStart() + offset);
    // cursorRect() gives the caret at the offset. One pixel to its right and halfway down the line
    // is a point on the character that follows, so offset 2 aims at the third character.
    QRect const r = b->cursorRect(at);
    return QPoint(r.right() + 1, r.center().y());
}

}  // namespace

TEST(SheetBrowser, LinkPointerAndClicks)
{
    PageSetup ps;
    PageWindow w(ps.setup);
    ASSERT_TRUE(w.doc->openPage(kStart));
    SheetBrowser* b = w.browser();
    QWidget* view = b->viewport();
    QSignalSpy hovered(b, &SheetBrowser::highlighted);
    QSignalSpy clicked(b, &SheetBrowser::anchorClicked);
    // The comma is part of the search text so that the match is this word in the sentence; offset
    // 2 lies well inside the link.
    QPoint const link = pointOf(b, "links,", 2);
    QPoint const plain = pointOf(b, "Welcome", 2);

    sendMouse(view, QEvent::MouseMove, link, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    sendMouse(view, QEvent::MouseMove, plain, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
    // One signal for entering the link, with its URL, and one for leaving it, with an empty URL.
    ASSERT_EQ(hovered.count(), 2);
    EXPECT_EQ(hovered[0].first().toUrl(), QUrl("zelhlp:/guide.zelhlp/links.xml"));
    EXPECT_EQ(hovered[1].first().toUrl(), QUrl());

    // A selection dragged onto a link opens nothing.
    sendMouse(view, QEvent::MouseButtonPress, plain, Qt::LeftButton);
    // The left button is held during this move, which makes it a drag that selects from the plain
    // text to the link.
    sendMouse(view, QEvent::MouseMove, link, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, link, Qt::NoButton);
    EXPECT_TRUE(b->textCursor().hasSelection());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(w.doc->currentUrl(), kStart);

    // A click on the link opens its page.
    b->setTextCursor(QTextCursor(b->document()));
    // The cursor was reset just before this because the drag left a selection, and a release on a
    // link with text selected opens nothing.
    sendMouse(view, QEvent::MouseButtonPress, link, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, link, Qt::NoButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().first().toUrl(), QUrl("zelhlp:/guide.zelhlp/links.xml"));
    EXPECT_EQ(w.doc->currentUrl(), QUrl("zelhlp:/guide.zelhlp/links.xml"));
    // Only the start page is behind; the drag added no entry.
    EXPECT_EQ(w.doc->backList().size(), 1);
}

// A text size change reads the page again; its links still lead to their
// pages, relative to the page's own help file.
TEST(SheetBrowser, LinksOpenTheirPagesAfterEveryTextSizeChange)
{
    PageSetup ps;
    // Starting at 120 makes each of the three commands change something: 120 to 140, back to 120,
    // then to 100. A command that changed nothing would not read the page again.
    storeScale(120);
    PageWindow w(ps.setup);
    for (char const* command :
         {"helpIncreaseTextSize", "helpDecreaseTextSize", "helpNormalTextSize"}) {
        SCOPED_TRACE(command);
        // The click at the end of each round leaves for links.xml, so the start page is opened
        // anew.
        ASSERT_TRUE(w.doc->openPage(kStart));
        w.doc->command(command, QString())->trigger();
        SheetBrowser* b = w.browser();
        EXPECT_EQ(b->pageBaseUrl(), kStart);
        b->setTextCursor(QTextCursor(b->document()));
        // Looked up after the command, since the new text size moves the words.
        QPoint const link = pointOf(b, "links,", 2);
        sendMouse(b->viewport(), QEvent::MouseButtonPress, link, Qt::LeftButton);
        sendMouse(b->viewport(), QEvent::MouseButtonRelease, link, Qt::NoButton);
        EXPECT_EQ(w.doc->currentUrl(), QUrl("zelhlp:/guide.zelhlp/links.xml"))
            << w.doc->lastError().toStdString();
    }
    EXPECT_EQ(w.browser()->textSizeScale(), 100);
}

namespace {

// The point size the text found on the page is drawn in.
double pointSizeOf(SheetBrowser* b, QString const& text)
{
    QTextCursor found = b->document()->find(text);
    if (found.isNull())
        return -1;
    // charFormat() describes the character before the cursor, so the cursor has to stand after the
    // first character of the text, not in front of it.
    found.setPosition(found.selectionStart() + 1);
    // A run of text may set no size of its own; resolving against the document's default font
    // fills in what is missing.
    return found.charFormat().font().resolve(b->document()->defaultFont()).pointSizeF();
}

}  // namespace

TEST(SheetBrowser, TextSizeCommandsScaleEveryText)
{
    PageSetup ps;
    storeScale(100);
    PageWindow w(ps.setup, QSize(500, 200));
    ASSERT_TRUE(w.doc->openPage(QUrl("zelhlp:/guide.zelhlp/styled.xml")))
        << w.doc->lastError().toStdString();
    QStringList const texts = {"Heading", "Body text", "a styled link", "a plain link",
                               "then plain"};
    auto sizes = [&] {
        QList<double> s;
        for (QString const& t : texts)
            s << pointSizeOf(w.browser(), t);
        return s;
    };
    QList<double> const normal = sizes();
    w.window->show();
    // Looked at: KXHELP_RENDER_DIR keeps the page at both sizes.
    QString const renderDir = qEnvironmentVariable("KXHELP_RENDER_DIR");
    if (!renderDir.isEmpty())
        w.browser()->viewport()->grab().save(QDir(renderDir).filePath("scale-100.png"));
    // Two steps up, 100 to 120 to 140, which gives the factor 1.4 checked below: a 10 point text
    // must come out at 14 points.
    w.doc->command("helpIncreaseTextSize", QString())->trigger();
    w.doc->command("helpIncreaseTextSize", QString())->trigger();
    QList<double> const larger = sizes();
    if (!renderDir.isEmpty())
        w.browser()->viewport()->grab().save(QDir(renderDir).filePath("scale-140.png"));
    w.doc->command("helpNormalTextSize", QString())->trigger();
    // Exact equality is meant: going up and back must not leave rounding behind in the sizes.
    EXPECT_EQ(sizes(), normal);
    // Every link looks like one: its own look kept, else the link colour.
    struct Link {
        char const* text;
        QColor colour;
    };
    // The page is back at scale 100 here, so these looks are checked after three rereads. The
    // styled link keeps the colour of its own, the plain one takes the palette's.
    for (Link l : {Link{"a styled link", QColor("#1a4fb4")},
                   Link{"a plain link", w.browser()->palette().link().color()}}) {
        QTextCursor found = w.browser()->document()->find(l.text);
        ASSERT_FALSE(found.isNull()) << l.text;
        found.setPosition(found.selectionStart() + 1);
        EXPECT_TRUE(found.charFormat().fontUnderline()) << l.text;
        EXPECT_EQ(found.charFormat().foreground().color(), l.colour) << l.text;
    }
    for (int i = 0; i < texts.size(); ++i) {
        // pointSizeOf() gives -1 for a text that is not on the page, so a missing text fails here.
        EXPECT_GT(normal[i], 0) << texts[i].toStdString();
        EXPECT_NEAR(larger[i], normal[i] * 1.4, 0.01) << texts[i].toStdString();
    }
}

namespace {

QUrl const kChapter("zelhlp:/chapter.zelhlp/index.xml");

bool linkColoured(QRgb c)
{
    // Black, white and grey have equal channels and never pass. The colour #1a4fb4 has red 26,
    // green 79 and blue 180, and passes with margins of 154 and 101.
    return qBlue(c) > qRed(c) + 80 && qBlue(c) > qGreen(c) + 40;
}

// The first run of columns between top and bottom drawn in the link colour
// (its underline joins the letters); {-1, -1} when there is none.
QPair<int, int> drawnLink(QImage const& image, int top, int bottom)
{
    QPair<int, int> run(-1, -1);
    for (int x = 0; x < image.width(); ++x) {
        bool any = false;
        // The rows are clamped to the image, since a line may reach past the visible part, and the
        // scan of a column stops at its first link pixel.
        for (int y = qMax(0, top); y <= qMin(bottom, image.height() - 1) && !any; ++y)
            any = linkColoured(image.pixel(x, y));
        if (any && run.first < 0)
            run.first = x;
        // The end moves along with each coloured column; the first column without colour after the
        // start closes the run, so a second link on the line is not joined to it.
        if (any)
            run.second = x;
        else if (run.first >= 0)
            break;
    }
    return run;
}

}  // namespace

// A link of a bulleted list reacts where it is drawn, at every text size:
// the drawing is found in the rendered page, not in the layout.
TEST(SheetBrowser, ListLinksReactWhereTheyAreDrawn)
{
    PageSetup ps;
    // The table of scales ends with a zero, which stops the loop.
    for (int const* scale = SheetBrowser::kTextSizeScales; *scale; ++scale) {
        storeScale(*scale);
        PageWindow w(ps.setup, QSize(600, 400));
        ASSERT_TRUE(w.doc->openPage(kChapter)) << w.doc->lastError().toStdString();
        SheetBrowser* b = w.browser();
        QWidget* view = b->viewport();
        // Lets pending layout and paint events run before positions are read and the page is
        // grabbed.
        QTest::qWait(0);
        QTextCursor found = b->document()->find(QStringLiteral("abs"));
        ASSERT_FALSE(found.isNull());
        ASSERT_TRUE(found.block().textList()) << "the link is a list item";
        // Only the top and bottom of this rectangle are used to find the link; its left and right
        // edge come from the pixels, so an error in the layout's horizontal position cannot hide
        // itself.
        QRect const line = b->cursorRect(found);
        QImage const image = view->grab().toImage();
        QPair<int, int> const link = drawnLink(image, line.top(), line.bottom());
        ASSERT_GE(link.first, 0) << "scale " << *scale;
        if (*scale == 100 && QDir().mkpath(QStringLiteral(KXHELP_RENDER_DIR)))
            image.save(QStringLiteral(KXHELP_RENDER_DIR "/list-links.png"));
        int const y = line.center().y();

        // The pointer and a click after the drawn link: plain text.
        // (a move goes through the display server: wait until it arrives)
        QPoint const after(link.second + 8, y);
        QTest::mouseMove(view, after);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->cursor().shape() == Qt::IBeamCursor; }, 5000))
            << "scale " << *scale;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, after);
        EXPECT_EQ(w.doc->currentUrl(), kChapter) << "scale " << *scale;

        // On the drawn link: the hand, and the click opens its page.
        QPoint const on((link.first + link.second) / 2, y);
        // The middle of the drawn run: columns 40 to 64 would give 52.
        QTest::mouseMove(view, on);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->cursor().shape() == Qt::PointingHandCursor; }, 5000))
            << "scale " << *scale;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, on);
        EXPECT_EQ(w.doc->currentUrl(), QUrl("zelhlp:/chapter.zelhlp/abs.xml")) << "scale " << *scale;
    }
    // Each window stores its scale when it goes, so the last scale of the table would otherwise
    // stay for later tests.
    storeScale(100);
}
