// File-name edit: typed paths, the file and folder dialogs, focus.
#include "dialogs_test.h"
#include "shell_test.h"

#include "uicore/kxfileedit.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Selects a file once the dialog has listed its folder: the dialog reads the
// folder in the background and, when done, applies the selection it started
// with, which on a busy machine undid an earlier selectFile.
void selectListed(QFileDialog* dialog, const QString& path)
{
    // The model belongs to Qt's own file dialog; a native platform dialog would offer no such
    // child to wait for.
    auto* model = dialog->findChild<QFileSystemModel*>();
    // A failed ASSERT leaves this helper only, and the caller goes on to accept the dialog.
    ASSERT_NE(model, nullptr);
    (void)QTest::qWaitFor([&] { return model->index(path).isValid() && !model->canFetchMore(model->index(QFileInfo(path).path())); },
                    5000);
    dialog->selectFile(path);
    // The name is also typed into the dialog's name field, so that the field and the list agree on
    // the file.
    if (auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit")) typed->setText(QFileInfo(path).fileName());
    // Polls until the dialog reports exactly this path, because accepting earlier could return the
    // previous selection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->selectedFiles() == QStringList{path}; }, 5000))
        << qPrintable(dialog->selectedFiles().join('|'));
}

}  // namespace

TEST(KxFileEdit, ChoosingAFileAnnouncesIt)
{
    const QString dir = makeTempDir();
    const QString a = dir + "/a.kx", b = dir + "/b.kx";
    writeFile(a, "x");
    writeFile(b, "y");
    KxFileEdit edit;
    EXPECT_EQ(edit.mode(), KxFileEdit::File);
    edit.setFileFilter("Kalix Source File (*.kx)");
    edit.setFileName(a);
    // Created after setFileName(), so that the signal from the initial path is not counted.
    QSignalSpy changes(&edit, &KxFileEdit::fileNameChanged);

    // Cancel changes nothing.
    QString caption, start;
    QStringList filters;
    // Armed before the click, because the click does not return until the modal dialog is closed.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        caption = dialog->windowTitle();
        start = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->reject();
    });
    QTest::mouseClick(edit.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(edit.fileName(), a);
    EXPECT_EQ(caption, QStringLiteral("Choose File"));
    // The dialog opens in the folder of the current file: for dir/a.kx that is dir.
    EXPECT_EQ(start, dir);
    EXPECT_TRUE(filters.contains("Kalix Source File (*.kx)")) << qPrintable(filters.join('|'));

    // The same path is announced once, a new one twice.
    auto choose = [&](QString const& path) {
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            selectListed(dialog, path);
            // QFileDialog::accept() is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(edit.chooseButton(), Qt::LeftButton);
    };
    choose(a);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), a);
    // Drops the signal of the first choice, so that the next count starts at zero.
    changes.clear();
    choose(b);
    ASSERT_EQ(changes.count(), 2);
    // Both signals already carry the new path; no listener is told the old one in between.
    EXPECT_EQ(changes.at(0).at(0).toString(), b);
    EXPECT_EQ(changes.at(1).at(0).toString(), b);
    EXPECT_EQ(edit.fileName(), b);
}

TEST(KxFileEdit, FolderModeAndTypedText)
{
    const QString dir = makeTempDir();
    QDir(dir).mkdir("sub");
    KxFileEdit edit;
    // Set by name to check that the property is declared. On an undeclared name setProperty()
    // would just add a dynamic property, and mode() would not change.
    edit.setProperty("mode", KxFileEdit::Directory);
    EXPECT_EQ(edit.mode(), KxFileEdit::Directory);
    edit.setFileName(dir);
    QString caption;
    bool foldersOnly = false;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        caption = dialog->windowTitle();
        foldersOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        // No entry is selected, so accepting yields the folder that the dialog stands in.
        dialog->setDirectory(dir + "/sub");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(edit.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Choose Folder"));
    EXPECT_TRUE(foldersOnly);
    EXPECT_EQ(edit.fileName(), dir + "/sub");

    // Typed text comes back as typed, and is announced with each change.
    QSignalSpy changes(&edit, &KxFileEdit::fileNameChanged);
    edit.lineEdit()->clear();
    QTest::keyClicks(edit.lineEdit(), " /no/such ");
    EXPECT_EQ(edit.fileName(), QStringLiteral(" /no/such "));
    EXPECT_EQ(edit.property("fileName").toString(), QStringLiteral(" /no/such "));
    // One signal comes from clear() and one from each of the ten typed characters, the two blanks
    // included: 1 + 10 = 11.
    EXPECT_EQ(changes.count(), 11);
}

TEST(KxFileEdit, TabSkipsTheButton)
{
    QWidget window;
    // Qt's default tab order follows the order in which the children are created, so the three
    // widgets are built in the order that the test walks through.
    auto* before = new QLineEdit(&window);
    auto* edit = new KxFileEdit(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(edit);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks cannot work before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(edit->lineEdit()->hasFocus());
    QTest::keyClick(edit->lineEdit(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // Going backwards the button is the nearer neighbour, so this shows that it is skipped in both
    // directions.
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_TRUE(edit->lineEdit()->hasFocus());
    // The button is as wide as the text with its blanks, measured in its own font, so the width
    // follows the font.
    EXPECT_EQ(edit->chooseButton()->width(),
              edit->chooseButton()->fontMetrics().horizontalAdvance("  ...  "));
}
