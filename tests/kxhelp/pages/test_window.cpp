// A user in a real front end: a help page in a window beside the contents,
// a link clicked, back to the old place, a word found with the find bar,
// and Return in a calculation of the page putting its input into a real
// notebook window. What the user sees is rendered to pictures.
#include "pages_test.h"

#include "help/findbar.h"
#include "help/helppanes.h"
#include "notebook/sheetedit.h"
#include "sheet/sheetcalculations.h"
#include "shell/application.h"
#include "uicore/command.h"
#include "shell/notebookwindow.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Where the pictures of the run go, for a person to look at.
QString renderPath(QString const& name)
{
    QDir().mkpath(QStringLiteral(KXHELP_RENDER_DIR));
    return QStringLiteral(KXHELP_RENDER_DIR) + QLatin1Char('/') + name;
}

// Share of pixels darker than mid grey: text on a light page.
// The point on screen of a text of the page, offset characters into it;
// scrolled into view first.
QPoint textPoint(SheetBrowser* b, QString const& text, int offset = 2)
{
    QTextCursor found = b->document()->find(text);
    if (found.isNull())
        return QPoint(-1, -1);
    QTextCursor at(b->document());
    at.setPosition(found.selectionStart() + offset);
    QRect rect = b->cursorRect(at);
    if (rect.top() < 20 || rect.bottom() > b->viewport()->height() - 20) {
        b->verticalScrollBar()->setValue(b->verticalScrollBar()->value() + rect.top() - b->viewport()->height() / 2);
        rect = b->cursorRect(at);
    }
    return QPoint(rect.right() + 1, rect.center().y());
}

} // namespace

TEST(HelpPagesInTheFrontEnd, UserPath)
{
    installAppHelpFiles();
    ASSERT_EQ(theApp()->helpFiles().size(), 3);

    NotebookWindow* notebook = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(notebook);
    notebook->resize(520, 360);
    notebook->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notebook));
    SheetEdit* sheet = notebook->notebook()->edit();
    ASSERT_TRUE(sheet);

    // The help window's wiring, with the application's services.
    HelpIndexSetup setup;
    setup.dataDir = makeTempDir();
    setup.helpFiles = [] { return theApp()->helpFiles(); };
    setup.messageBoxTitle = QStringLiteral("Kalix");
    setup.uiPixmap = [](QString const& name) { return theApp()->uiPixmap(name); };
    setup.helpFilePath = [](QString const& name) { return theApp()->helpFilePath(name); };
    setup.canInsertInput = [] {
        NotebookWindow* w = theApp()->activeWindow();
        return w && w->canInsertInput();
    };
    setup.insertInput = [](QString const& text) {
        NotebookWindow* w = theApp()->activeWindow();
        if (w)
            w->insertInput(text);
        return w != nullptr;
    };
    QSettings().remove("help/versions");
    HelpIndex index(setup);

    QWidget window;
    window.setWindowTitle("Kalix Help");
    auto* frame = new QWidget(&window);
    HelpDocument* doc = HelpDocument::create(frame, setup);
    SheetBrowser* b = doc->browser();
    auto* bar = new FindBar(frame, setup.uiPixmap);
    QObject::connect(bar, &FindBar::findText, doc, [doc](QString const& text, bool matchCase, bool backward) {
        doc->findText(text, matchCase, false, backward);
    });
    auto* centre = new QVBoxLayout(frame);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    centre->addWidget(b, 1);
    centre->addWidget(bar, 0);
    auto* contents = new HelpContentPane(&index, nullptr);
    QObject::connect(contents, &HelpContentPane::showPage, doc, &HelpDocument::openPage);
    QObject::connect(doc, &HelpDocument::helpPageChanged, contents, &HelpContentPane::selectItem);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(contents, 0);
    row->addWidget(frame, 1);
    contents->setFixedWidth(170);
    window.resize(720, 420);
    ASSERT_TRUE(doc->newDocument());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The start page is shown.
    ASSERT_TRUE(doc->openPage(QUrl("zelhlp:/guide.zelhlp/index.xml")));
    EXPECT_EQ(doc->currentTopic(), QString("Guide: Start"));
    QCoreApplication::processEvents();
    QImage const start = window.grab().toImage();
    ASSERT_TRUE(start.save(renderPath("help-start.png")));
    EXPECT_GT(inkShare(start), 0.01);

    // A link halfway down is clicked: the linked page shows.
    QPoint const link = textPoint(b, "calculation page");
    ASSERT_GE(link.y(), 0);
    QPoint const oldPlace = b->scrollPosition();
    ASSERT_GT(oldPlace.y(), 0);
    QTest::mouseMove(b->viewport(), link);
    EXPECT_EQ(b->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(b->viewport(), Qt::LeftButton, Qt::NoModifier, link);
    EXPECT_EQ(doc->currentUrl(), QUrl("zelhlp:/guide.zelhlp/calc.xml"));
    EXPECT_TRUE(b->toPlainText().contains("Press Return"));
    // The contents mark the entry of that page.
    ASSERT_EQ(contents->tree()->selectedItems().size(), 1);
    EXPECT_EQ(contents->tree()->selectedItems().first()->data(0, Qt::UserRole).toString(),
              QStringLiteral("calc.xml"));

    // Back: the first page at its old place.
    Command* back = doc->command("goHelpBack", QString());
    ASSERT_TRUE(back);
    back->updateState();
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_EQ(doc->currentUrl(), QUrl("zelhlp:/guide.zelhlp/index.xml"));
    EXPECT_EQ(b->scrollPosition(), oldPlace);

    // A word found with the find bar.
    bar->entry()->clear();
    bar->entry()->setFocus();
    QTest::keyClicks(bar->entry(), "paragraph 35");
    QTest::keyClick(bar->entry(), Qt::Key_Return);
    EXPECT_EQ(b->textCursor().selectedText(), QString("Paragraph 35"));
    QCoreApplication::processEvents();
    QImage const found = window.grab().toImage();
    ASSERT_TRUE(found.save(renderPath("help-found.png")));

    // Return in the calculation of the linked page: its input goes into
    // the notebook window, unevaluated.
    Command* forward = doc->command("goHelpForward", QString());
    forward->trigger();
    ASSERT_EQ(doc->currentUrl(), QUrl("zelhlp:/guide.zelhlp/calc.xml"));
    QPoint const input = textPoint(b, "plotfunc", 3);
    ASSERT_GE(input.y(), 0);
    QTest::mouseClick(b->viewport(), Qt::LeftButton, Qt::NoModifier, input);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
    QTextCursor inserted = sheet->document()->find("plotfunc(sin(x), x = 0..PI)");
    ASSERT_FALSE(inserted.isNull()) << sheet->toPlainText().toStdString();
    QTextFrame* calculation = SheetEdit::calculation(inserted);
    ASSERT_TRUE(calculation);
    EXPECT_EQ(SheetCalculations::input(calculation), QString("plotfunc(sin(x), x = 0..PI)"));
    EXPECT_FALSE(notebook->notebook()->hasKernel());
    EXPECT_EQ(notebook->notebook()->evalState(), Notebook::EvalIdle);
    QCoreApplication::processEvents();
    QImage const copied = notebook->grab().toImage();
    ASSERT_TRUE(copied.save(renderPath("notebook-input.png")));
    EXPECT_GT(inkShare(copied), 0.005);

    notebook->notebook()->setModified(false);
    notebook->close();
    delete contents;
    QSettings().remove("help");
}
