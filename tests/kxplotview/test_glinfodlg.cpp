// The "About OpenGL" dialog of a 3D view.
#include "view_test.h"

#include "LUMO/view/plotfileutils.h"

#include <QRegularExpression>
#include <QTextBrowser>

// Runs the dialog over all four combinations of GLX present or not and direct rendering or not,
// and reads the report back as plain text, so the checks see what a reader sees and not the markup
// behind it.
TEST(PlotGLInfoDlg, ShowsTheRecordAsText)
{
    PlotGLInfoDlg::Info info;
    // Tags and an ampersand come back literally from toPlainText only if the dialog escapes them;
    // unescaped, the b tags would act as formatting and vanish from the text.
    info.vendor = QStringLiteral("Vendor <b>bold</b> & co");
    info.renderer = QStringLiteral("llvmpipe");
    info.version = QStringLiteral("4.5");
    info.extensions = QStringLiteral("GL_ARB_one GL_ARB_two");
    info.lights = 8;
    info.clipPlanes = 6;
    for (bool glx : {false, true})
        for (bool direct : {false, true}) {
            info.glxPresent = glx;
            // Without GLX the version is 0.0, so the 1.4 pattern below has to match exactly when
            // glx is true.
            info.glxMajor = glx ? 1 : 0;
            info.glxMinor = glx ? 4 : 0;
            info.direct = direct;
            PlotGLInfoDlg dlg(info, nullptr);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About OpenGL"));
            auto* report = dlg.findChild<QTextBrowser*>(QStringLiteral("report"));
            ASSERT_TRUE(report);
            const QString text = report->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("Vendor <b>bold</b> & co"))) << qPrintable(text);
            EXPECT_EQ(text.contains(QStringLiteral("No GLX")), !glx);
            EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("GLX Version:\\s+1\\.4\n"))), glx)
                << qPrintable(text);
            EXPECT_TRUE(text.contains(QRegularExpression(direct ? QStringLiteral("Direct:\\s+Yes\n")
                                                                : QStringLiteral("Direct:\\s+No\n"))))
                << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("GL_ARB_one GL_ARB_two")));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Lights:\\s+8\n"))));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Clip Planes:\\s+6\n"))));
        }
}
