// The display's OpenGL report: its pieces, the whole report on a real X
// server with Mesa, and what it gives on a server without GLX and on a
// platform without X.
#include "vrs/vrs_glxinfo.h"

#include <QRegularExpression>
#include <QWidget>
#include <QX11Info>

#include <gtest/gtest.h>

#include <string>

TEST(GLXReport, ExtensionListsWrapAt79ColumnsAndEndWithoutComma)
{
    const std::string a(20, 'a'), b(20, 'b'), c(20, 'c'), d(20, 'd');
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"", ""},
        {"GLX_one", "    GLX_one\n"},
        {"x y z", "    x, y, z\n"},
        {"x y ", "    x, y\n"},  // a trailing blank ends the list
        {a + " " + b + " " + c + " " + d, "    " + a + ", " + b + ", " + c + ", \n    " + d + "\n"},
    };
    for (const Case& t : cases)
        EXPECT_EQ(GLXReport::extensionList(t.in.c_str()).toStdString(), t.out) << t.in;
    EXPECT_TRUE(GLXReport::extensionList(nullptr).isEmpty());

    // A long real list: every line fits, the names come back in order.
    std::string names, joined;
    for (int i = 0; i < 60; ++i) {
        const std::string n = "GL_EXT_name_" + std::string(size_t(i % 17), 'x') + std::to_string(i);
        names += (i ? " " : "") + n;
        joined += n;
    }
    const QList<QByteArray> lines = GLXReport::extensionList(names.c_str()).split('\n');
    std::string back;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.startsWith("    ")) << line.constData();
        EXPECT_LE(line.size(), 79 + 2) << line.constData();
        back += QByteArray(line).replace(", ", "").trimmed().toStdString();
    }
    EXPECT_EQ(back, joined);
}

TEST(GLXReport, DisplayNamesLoseTheScreenAndPiecesAreCut)
{
    EXPECT_EQ(GLXReport::displayName("host:0.1"), QByteArray("host:0"));
    EXPECT_EQ(GLXReport::displayName("my.host:10.0"), QByteArray("my.host:10"));
    EXPECT_EQ(GLXReport::displayName(":99"), QByteArray(":99"));
    EXPECT_EQ(GLXReport::displayName("host.without.colon"), QByteArray("host.without.colon"));

    const std::string renderer(300, 'r');
    const QByteArray line = GLXReport::piece("OpenGL renderer string: %s\n", renderer.c_str());
    EXPECT_EQ(line.size(), 127);
    EXPECT_TRUE(line.startsWith("OpenGL renderer string: rrr"));
    EXPECT_EQ(GLXReport::piece("%d %s", 7, "short"), QByteArray("7 short"));
}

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

// Runs only in the GLX-less server of kxvrs_noglx.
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

// Runs only on the offscreen platform of kxvrs_nox: no X display, no GLX.
TEST(NoXDisplay, NoGLXAndNoReport)
{
    QWidget w;
    EXPECT_FALSE(haveGLX(&w));
    EXPECT_FALSE(haveGLX(nullptr));
    EXPECT_TRUE(getGLXInfo().isEmpty());
}
