// The notebook window around its sheet editor: the editor as content, the
// tool-bar font and colour controls and the commands the notebook answers.
#include "shell_test.h"
#include "window_test.h"

#include "../kxsheet/boxanswer.h"

#include "application.h"
#include "uicore/command.h"
#include "uicore/fontcombos.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "notebookwindow.h"
#include "uicore/textcolorbutton.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the window's deferred state update.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void enterText(QComboBox* combo, const QString& text)
{
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
}

} // namespace

CHILD_TEST(NotebookWindow, EditorIsTheContent, EditorWindow)
{
    useShippedUIData();
    QSettings().remove("ui");
    QSettings().remove("uibars");
    WarningCollector warnings;
    NotebookWindow* w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    SheetEdit* edit = w->notebook()->edit();
    ASSERT_TRUE(edit);
    EXPECT_EQ(w->centralWidget(), edit);
    // Every command of the shipped file is found, the colour button too.
    EXPECT_TRUE(warnings.messages.isEmpty()) << qPrintable(warnings.messages.join('\n'));
    ASSERT_TRUE(w->familyCombo() && w->sizeCombo() && w->colorButton());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_FALSE(edit->isModified());

    // Typed text lands in the document and marks it changed.
    edit->setFocus();
    QTest::keyClicks(edit, "Hello notebook");
    EXPECT_TRUE(edit->toPlainText().contains("Hello notebook"));
    EXPECT_TRUE(edit->isModified());
    settle();

    // The combos set family and size of the selection.
    edit->selectAll();
    const QString family = w->familyCombo()->itemText(w->familyCombo()->count() - 1);
    enterText(w->familyCombo(), family);
    EXPECT_EQ(edit->currentCharFormat().fontFamily(), family);
    edit->selectAll();
    enterText(w->sizeCombo(), "17");
    EXPECT_EQ(edit->currentCharFormat().fontPointSize(), 17.0);
    EXPECT_EQ(w->focusWidget(), edit);
    for (const char* bad : {"0", "abc"}) {
        edit->selectAll();
        enterText(w->sizeCombo(), bad);
        EXPECT_EQ(edit->currentCharFormat().fontPointSize(), 17.0) << bad;
    }

    // The colour button colours the selection.
    edit->selectAll();
    ASSERT_TRUE(QMetaObject::invokeMethod(w->colorButton(), "changeColor",
                                          Q_ARG(QColor, QColor(Qt::red))));
    EXPECT_EQ(edit->textColor(), QColor(Qt::red));
    EXPECT_EQ(edit->currentCharFormat().foreground().color(), QColor(Qt::red));

    // The controls follow the format at the cursor.
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    QTextCharFormat plain;
    plain.setFontFamily(w->familyCombo()->itemText(0));
    plain.setFontPointSize(9);
    plain.setForeground(QColor(Qt::blue));
    edit->setCurrentCharFormat(plain);
    w->updateCommandStates();
    settle();
    EXPECT_EQ(w->familyCombo()->currentText(), edit->currentFont().family());
    EXPECT_EQ(w->sizeCombo()->currentText(), "9");
    EXPECT_EQ(w->colorButton()->color(), QColor(Qt::blue));

    // Commands of the editor and the notebook come through the window.
    Command* bold = w->command("textBold", "");
    ASSERT_TRUE(bold);
    EXPECT_EQ(w->command("textBold", ""), bold);
    EXPECT_TRUE(bold->isCheckable());
    edit->selectAll();
    bold->updateState();
    EXPECT_TRUE(bold->isEnabled());
    bold->trigger();
    EXPECT_EQ(edit->currentCharFormat().fontWeight(), QFont::Bold);
    Command* undo = w->command("editUndo", "");
    ASSERT_TRUE(undo);
    undo->updateState();
    EXPECT_TRUE(undo->isEnabled());
    Command* colour = w->command("textColor", "");
    ASSERT_TRUE(colour);
    colour->updateState();
    EXPECT_TRUE(colour->isEnabled());
    edit->setReadOnly(true);
    colour->updateState();
    EXPECT_FALSE(colour->isEnabled());
    edit->setReadOnly(false);
    Command* centre = w->command("paraAlignCenter", "");
    ASSERT_TRUE(centre);
    centre->trigger();
    centre->updateState();
    EXPECT_TRUE(centre->isChecked());
    EXPECT_EQ(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // The editor draws its text: the sheet is not blank.
    edit->clearFocus();
    QImage image = edit->viewport()->grab().toImage();
    int dark = 0, light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            (qGray(image.pixel(x, y)) < 128 ? dark : light)++;
    EXPECT_GT(dark, 20);
    EXPECT_GT(light, dark);

    // Closing a modified notebook asks first: Cancel keeps the window, Yes
    // with a failing save keeps it, No closes it unsaved.
    QPointer<NotebookWindow> guard(w);
    QPointer<SheetEdit> editGuard(edit);
    {
        BoxAnswer answer("Cancel");
        EXPECT_FALSE(w->close());
        EXPECT_EQ(answer.texts, QStringList{"The Notebook has been modified.\nSave changes?"});
        EXPECT_EQ(answer.defaults, QStringList{"Yes"});
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(guard && editGuard);
    EXPECT_TRUE(edit->isModified());
    QTemporaryDir dir;
    const QString blocked = dir.filePath("missing/kept.kq");
    w->notebook()->setDocumentPath(blocked);
    {
        BoxAnswer answer("Yes");
        EXPECT_FALSE(w->close());
        ASSERT_EQ(answer.texts.size(), 2) << qPrintable(answer.texts.join('|'));
        EXPECT_EQ(answer.texts[0], "The Notebook has been modified.\nSave changes to " + blocked + "?");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(guard && editGuard);
    EXPECT_TRUE(edit->isModified());
    EXPECT_FALSE(QFileInfo::exists(blocked));
    {
        BoxAnswer answer("No");
        EXPECT_TRUE(w->close());
        EXPECT_EQ(answer.texts.size(), 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(editGuard.isNull());
    EXPECT_FALSE(QFileInfo::exists(blocked));
}

// Insert Table as a user meets it: typing starts in the first field shown,
// the columns, and replaces its number; Tab goes on to the rows; Return with
// a 0 in a field leaves the dialog open instead of ending it with no table.
CHILD_TEST(NotebookWindow, InsertTableTakesTheTypedSize, TableTyped)
{
    useShippedUIData({"ui", "uibars"});
    NotebookWindow* w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->QWidget::activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    SheetEdit* edit = w->notebook()->edit();
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    Command* insert = w->command("insertTable", "");
    ASSERT_TRUE(insert);

    QStringList focused;
    bool openAfterZero = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        drive.stop();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog)) {
            dialog->reject();
            return;
        }
        auto typed = [](const char* keys) {
            QTest::keyClicks(QApplication::focusWidget(), keys);
        };
        auto labelOfFocus = [dialog] {
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->buddy() && label->buddy() == QApplication::focusWidget())
                    return label->text();
            return QString();
        };
        focused << labelOfFocus();
        typed("0");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        openAfterZero = dialog->isVisible();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        typed("3");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focused << labelOfFocus();
        typed("4");
        dialog->grab().save(QString(KXSHELL_SHOT_DIR) + "/insert-table.png");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    drive.start(50);
    insert->trigger();
    drive.stop();
    EXPECT_EQ(focused.join(" | ").toStdString(), "Number of &columns: | Number of &rows:");
    EXPECT_TRUE(openAfterZero);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame))
            table = t;
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(table->rows(), 4);
    w->notebook()->setModified(false);
    w->close();
}

TEST(NotebookWindow, ChineseJapaneseAndKoreanTextShowsGlyphs)
{
    // Fonts as on a system that has none for these scripts: only the
    // installation's fallback font can supply their characters.
    QString dir = makeTempDir();
    writeFile(dir + "/fonts.conf",
              "<?xml version='1.0'?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
              "<cachedir>" + QFile::encodeName(dir) + "/cache</cachedir></fontconfig>\n");
    QProcessEnvironment env = childEnvironment();
    env.insert("FONTCONFIG_FILE", dir + "/fonts.conf");
    env.insert("Kalix_ROOT_PATH", QFileInfo(KALIX_PRO_UI).absolutePath() + "/../..");
    RunResult r = runChild("CjkText", env);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
}

TEST(Child, CjkText)
{
    if (!isChild("CjkText"))
        GTEST_SKIP();
    useShippedUIData();
    ASSERT_TRUE(theApp()->registerFallbackFont());
    NotebookWindow* w = NotebookWindow::newNotebookFrame();
    ASSERT_TRUE(w);
    w->resize(700, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    SheetEdit* edit = w->notebook()->edit();
    // The text paragraph above the first calculation.
    edit->moveCursor(QTextCursor::Start);
    const QString cjk = QStringLiteral("中文한국かな");
    edit->insertPlainText("Kalix " + cjk);
    const QFont font = edit->textCursor().charFormat().font();
    EXPECT_EQ(font.family(), "Generic Sans Serif");
    settle();
    ASSERT_TRUE(w->grab().toImage().save(QString(KXSHELL_SHOT_DIR) + "/notebook-cjk.png"));

    // Each character drawn alone in the paragraph's font: a box would look
    // the same for all of them and hold little ink.
    auto draw = [&font](QChar c) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QString(c));
        return image;
    };
    QList<QImage> glyphs;
    for (QChar c : cjk) {
        const QImage image = draw(c);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(ink, 12) << "U+" << QString::number(c.unicode(), 16).toStdString();
        for (const QImage& other : glyphs)
            EXPECT_NE(image, other) << "U+" << QString::number(c.unicode(), 16).toStdString()
                                    << " looks like another character: a box";
        glyphs.append(image);
    }
    edit->document()->setModified(false);
    w->close();
}
