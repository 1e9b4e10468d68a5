// The OpenGL report on a real X server with Mesa, and on one started
// without GLX.
#include "lumo_test.h"

#include "LUMO/plotfileutils.h"

#include <QRegularExpression>
#include <QX11Info>

TEST(XvfbGLXReport, MesaDisplayHasGLXAndAFullReport)
{
    QWidget w;
    EXPECT_TRUE(haveGLX(&w));
    EXPECT_TRUE(haveGLX(nullptr));
    const QByteArray report = getGLXInfo();
    const QString text = QString::fromLatin1(report);
    const QByteArray display = qgetenv("DISPLAY");
    EXPECT_TRUE(report.startsWith("name of display: " + display + "\n")) << report.left(200).constData();
    EXPECT_TRUE(report.contains("display: " + GLXReport::displayName(display.constData()) + "  screen: 0\n"));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\ndirect rendering: (Yes|No)\n"))));
    for (const char* line : {"server glx vendor string: ", "client glx extensions:\n",
                             "OpenGL renderer string: ", "OpenGL extensions:\n    ", "glu version: "})
        EXPECT_TRUE(report.contains(line)) << line;
    // One blank line, then the visual table with at least one GL visual row.
    EXPECT_TRUE(report.contains("\n\n   visual  x  bf lv rg d st colorbuffer"));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\n0x[0-9a-f]+ (24|32) tc  \\d +\\d+ +\\d+ r  [y.]  [y.]  8  8  8 "))))
        << report.right(600).constData();
    EXPECT_FALSE(report.contains("Error:"));
}

// Runs only in the GLX-less server of test_kxlumo_noglx.
TEST(NoGlx, DisplayWithoutGLX)
{
    ASSERT_TRUE(QX11Info::isPlatformX11());
    QWidget w;
    EXPECT_FALSE(haveGLX(&w));
    const QByteArray report = getGLXInfo();
    EXPECT_TRUE(report.startsWith("name of display: "));
    EXPECT_TRUE(report.contains("Error: couldn't find RGB GLX visual\n\n   visual  x"));
    // Every visual's queries fail: zeros after its depth and class.
    EXPECT_TRUE(report.contains(QByteArray(" 24 tc  1  0  0 c  .  .  0  0  0  0  0  0  0  0  0  0  0  0 0 None\n")))
        << report.constData();
}
