// The import options dialog, shown for real.
#include "pqnimportdlg.h"

#include "dialogs_test.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Runs one dialog object twice, first accepted and then cancelled, and reads the ticks back
// through its getters after each run.
TEST(PqnImportDlg, ShowsAndReadsTicksBack)
{
    PqnImportDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Import a .pqn Notebook"));
    EXPECT_TRUE(dlg.isModal());
    auto* breakLines = childWithText<QCheckBox>(&dlg, "&Break Lines");
    auto* substitute = childWithText<QCheckBox>(&dlg, "&Substitute all Fonts");
    auto* ok = childWithText<QPushButton>(&dlg, "OK");
    ASSERT_TRUE(breakLines && substitute && ok && childWithText<QPushButton>(&dlg, "Cancel"));
    EXPECT_FALSE(breakLines->isChecked());
    EXPECT_FALSE(substitute->isChecked());
    EXPECT_TRUE(ok->isDefault());

    // This has to be set up before exec(), which does not return until the dialog closes; the
    // clicks happen while it is open.
    whenModal<PqnImportDlg>([](PqnImportDlg* shown) {
        QTest::mouseClick(childWithText<QCheckBox>(shown, "&Substitute all Fonts"), Qt::LeftButton);
        QTest::mouseClick(childWithText<QPushButton>(shown, "OK"), Qt::LeftButton);
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_FALSE(dlg.breakLines());
    EXPECT_TRUE(dlg.substituteAllFonts());

    whenModal<PqnImportDlg>([](PqnImportDlg* shown) {
        QTest::mouseClick(childWithText<QCheckBox>(shown, "&Break Lines"), Qt::LeftButton);
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    // The tick made before Escape is still reported, so the getters alone do not tell whether the
    // user accepted; the result of exec() does.
    EXPECT_TRUE(dlg.breakLines());
}
