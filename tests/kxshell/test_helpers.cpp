// Helpers shared by the dialogs.
#include "shell_test.h"

#include "application.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopWidget>
#include <QDialog>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextCursor>
#include <QTextTable>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(Helpers, ReallyIntersects)
{
    // The overlap has to be large enough in both directions at once: 0.5 does not count yet, 0.6
    // does.
    struct Case {
        QRectF a, b;
        bool result;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false},     // shared edge
        {{0, 0, 10, 10}, {9.5, 9.5, 5, 5}, false},    // 0.5 each way
        {{0, 0, 10, 10}, {9.4, 9.4, 5, 5}, true},     // 0.6 each way
        {{0, 0, 10, 10}, {9.4, 0, 5, 0.5}, false},    // 0.6 one way only
        {{0, 0, 0, 0}, {-5, -5, 10, 10}, false},      // null
        {{0, 0, 0, 10}, {-5, 0, 10, 10}, false},      // zero width: no overlap
        {{10, 10, -10, -10}, {9.4, 9.4, 5, 5}, true}, // normalised first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reallyIntersects(c.a, c.b), c.result);
        // Swapped arguments must give the same answer.
        EXPECT_EQ(reallyIntersects(c.b, c.a), c.result);
    }
}

TEST(Helpers, PopupPositionStaysOnTheDesktop)
{
    QWidget* desktop = QApplication::desktop();
    const int W = desktop->width(), H = desktop->height();
    // Without a frame from the window manager, the global position of the widget's corner is that
    // of the window.
    QWidget anchor(nullptr, Qt::FramelessWindowHint);
    QWidget popup(nullptr, Qt::Popup);

    anchor.setGeometry(100, 100, 40, 20);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    QPoint top = anchor.mapToGlobal(QPoint(0, 0));
    popup.resize(0, 0);
    // The anchor is 20 high, so its last pixel row is at top + 19, and the pop-up starts on that
    // row. An empty pop-up gets the same place.
    EXPECT_EQ(popupPosition(&anchor, &popup), QPoint(top.x(), top.y() + 19));
    popup.resize(50, 30);
    EXPECT_EQ(popupPosition(&anchor, &popup), QPoint(top.x(), top.y() + 19));

    anchor.move(W - 20, H - 25);  // too wide on the right, too tall below
    // Gives the window system time to carry out the move before the position is read again.
    QTest::qWait(50);
    top = anchor.mapToGlobal(QPoint(0, 0));
    // Starting at W - 20, a width of 50 would end at W + 30, so the pop-up shifts left to W - 50.
    // Below, it would reach H - 25 + 19 + 30 = H + 24, so it goes above the anchor, its own height
    // of 30 higher up.
    EXPECT_EQ(popupPosition(&anchor, &popup), QPoint(W - 50, top.y() - 30));

    popup.resize(50, H);  // fits neither below nor above
    // Above the anchor the top edge would be negative; it is held at 0.
    EXPECT_EQ(popupPosition(&anchor, &popup).y(), 0);
}

TEST(Helpers, RealBackground)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText("plain");
    // White is the fallback when neither the characters nor a frame around them set a background.
    EXPECT_EQ(realBackground(cursor), QColor(Qt::white));

    QTextCharFormat yellow;
    yellow.setBackground(Qt::yellow);
    cursor.insertText("x", yellow);
    EXPECT_EQ(realBackground(cursor), QColor(Qt::yellow));

    QTextFrameFormat frame;
    frame.setBackground(Qt::green);
    QTextCursor outer = cursor;
    outer.insertFrame(frame);
    QTextTableFormat table;
    table.setBackground(Qt::blue);
    QTextTable* t = outer.insertTable(1, 1, table);
    QTextCursor cell = t->cellAt(0, 0).firstCursorPosition();
    // Clears the character format, so that the colour has to come from the table.
    cell.setCharFormat(QTextCharFormat());
    EXPECT_EQ(realBackground(cell), QColor(Qt::blue));
    // With the table's own background gone, the search goes on to the frame around it. The inner
    // one wins as long as it has a colour.
    t->setFormat(QTextTableFormat());
    EXPECT_EQ(realBackground(cell), QColor(Qt::green));
}

TEST(Helpers, PlainTextEditTakesAndGivesPlainText)
{
    PlainTextEdit edit;
    edit.show();
    auto* rich = new QMimeData;
    rich->setHtml("<b>bold</b> <i>it</i>");
    rich->setText("bold it");
    // The clipboard takes ownership of the data, so rich is not deleted here.
    QApplication::clipboard()->setMimeData(rich);
    edit.paste();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("bold it"));
    QTextCursor cursor(edit.document());
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    EXPECT_FALSE(cursor.charFormat().font().bold());
    edit.setTextCursor(cursor);
    edit.copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), QStringLiteral("bold"));
    // Copying offers no HTML either, so the text stays plain wherever it is pasted.
    EXPECT_FALSE(copied->hasHtml());

    edit.setReadOnly(true);
    QApplication::clipboard()->setText("more");
    edit.paste();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("bold it"));
}

TEST(Helpers, LineEditHintsCountCharacters)
{
    LineEdit edit;
    int c = edit.fontMetrics().boundingRect("X").width();
    EXPECT_EQ(edit.minimumSizeHint().width(), c * 2);
    // The unit is the width of an "X". A new edit asks for at least 2 of them and prefers 16 and a
    // half.
    EXPECT_EQ(edit.sizeHint().width(), c * 16 + c / 2);
    edit.setSizeHints(3, 7);
    // One character is added to each number: 3 gives 4, and 7 gives 8 and a half.
    EXPECT_EQ(edit.minimumSizeHint().width(), c * 4);
    EXPECT_EQ(edit.sizeHint().width(), c * 8 + c / 2);
    EXPECT_EQ(edit.sizeHint().height(), QLineEdit().sizeHint().height());
}

TEST(Helpers, DeviceResolutionIsTheVerticalOneTwice)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.setDotsPerMeterX(3937);  // 100 dpi
    image.setDotsPerMeterY(7874);  // 200 dpi
    // 7874 dots per metre times 0.0254 is 199.9996, rounded to 200. This vertical value fills both
    // fields and the horizontal 100 is left out.
    EXPECT_EQ(deviceResolution(&image), QSize(200, 200));
    int desktop = QApplication::desktop()->logicalDpiY();
    // Without a device the desktop's vertical resolution is used.
    EXPECT_EQ(deviceResolution(nullptr), QSize(desktop, desktop));
}

TEST(Helpers, ContextHelpButtonsFollowTheSetting)
{
    Application* app = theApp();
    QDialog dialog;
    app->setShowContextHelpButtons(true);
    QToolButton* tool = createContextHelpButton(&dialog);
    QPushButton* push = createContextHelpPushButton(&dialog);
    // The dialog is never shown, so isVisible() would be false for both buttons. isHidden() tells
    // whether a button itself was hidden.
    EXPECT_FALSE(tool->isHidden());
    EXPECT_EQ(tool->toolTip(), QStringLiteral("Context Help"));
    EXPECT_EQ(push->whatsThis(), QStringLiteral("Switch to context help mode"));
    EXPECT_EQ(push->text(), QStringLiteral("Help"));
    EXPECT_EQ(messageBoxTitle(), QStringLiteral("Kalix"));

    app->setShowContextHelpButtons(false);
    QToolButton* hidden = createContextHelpButton(&dialog);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(tool->isHidden());  // made before: unchanged
    // The application object outlives this test, so the setting is put back and the stored group
    // removed.
    app->setShowContextHelpButtons(true);
    QSettings().remove("ui");
}

TEST(Helpers, RemoveDirRemovesLinksNotTheirTargets)
{
    QString outside = makeTempDir();
    writeFile(outside + "/keep.txt", "keep");
    QString dir = makeTempDir();
    writeFile(dir + "/.hidden", "h");
    writeFile(dir + "/sub/.deep/file", "f");
    // A removal that followed this link would delete keep.txt outside the directory.
    ASSERT_EQ(symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(dir + "/sub/link").constData()),
              0);
    // QFileInfo::exists() follows links and says false for this one. A removal that relied on it
    // would leave the link behind, and the directory could not be removed.
    ASSERT_EQ(symlink("/nonexistent", QFile::encodeName(dir + "/broken").constData()), 0);
    removeDir(QDir(dir));
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
}

TEST(Helpers, ReadWritableDir)
{
    QString dir = makeTempDir();
    EXPECT_TRUE(isReadWritableDir(QDir(dir)));
    // Testing for write access must not leave a file behind.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_FALSE(isReadWritableDir(QDir(dir + "/missing")));
    writeFile(dir + "/file", "x");
    EXPECT_FALSE(isReadWritableDir(QDir(dir + "/file")));
}
