// The OpenGL report's pieces, the "About OpenGL" dialog and what both give
// on a platform without X.
#include "lumo_test.h"

#include "LUMO/plotfileutils.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTextBrowser>

#include <string>

// Feeds fixed strings to the report's text helpers and hand-filled records to the dialog, so the
// expected output does not depend on the machine's OpenGL. The last test asks for the real report,
// which must be empty here. The tests share no state and can run in any order.
TEST(GLXReport, ExtensionListsWrapAt79ColumnsAndEndWithoutComma)
{
    // Three names take 4 + 3 * (20 + 2) = 70 characters with indent and separators; a fourth would
    // make 90, so it wraps, and the full line keeps its trailing comma and blank.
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
    // The run of x goes from 0 to 16 and starts again, so names differ in length and the line
    // breaks fall at changing places.
    for (int i = 0; i < 60; ++i) {
        const std::string n = "GL_EXT_name_" + std::string(size_t(i % 17), 'x') + std::to_string(i);
        names += (i ? " " : "") + n;
        joined += n;
    }
    const QList<QByteArray> lines = GLXReport::extensionList(names.c_str()).split('\n');
    std::string back;
    for (const QByteArray& line : lines) {
        // The text ends in a newline, so the split leaves an empty last piece.
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.startsWith("    ")) << line.constData();
        // The 2 allows for the comma and blank that stay at the end of a wrapped line.
        EXPECT_LE(line.size(), 79 + 2) << line.constData();
        // The names hold no commas or blanks, so taking out separators and indent gives back
        // exactly the joined names. The copy is needed because replace changes its object.
        back += QByteArray(line).replace(", ", "").trimmed().toStdString();
    }
    EXPECT_EQ(back, joined);
}

TEST(GLXReport, DisplayNamesLoseTheScreenAndPiecesAreCut)
{
    // Just a dot after the colon starts the screen part: the dot in "my.host" stays and the one in
    // "10.0" is cut.
    EXPECT_EQ(GLXReport::displayName("host:0.1"), QByteArray("host:0"));
    EXPECT_EQ(GLXReport::displayName("my.host:10.0"), QByteArray("my.host:10"));
    EXPECT_EQ(GLXReport::displayName(":99"), QByteArray(":99"));
    EXPECT_EQ(GLXReport::displayName("host.without.colon"), QByteArray("host.without.colon"));

    const std::string renderer(300, 'r');
    // The label's 24 characters, 300 letters and a newline would make 325; a piece holds at most
    // 127.
    const QByteArray line = GLXReport::piece("OpenGL renderer string: %s\n", renderer.c_str());
    EXPECT_EQ(line.size(), 127);
    EXPECT_TRUE(line.startsWith("OpenGL renderer string: rrr"));
    EXPECT_EQ(GLXReport::piece("%d %s", 7, "short"), QByteArray("7 short"));
}

TEST(PlotGLInfoDlg, ShowsTheRecordAsText)
{
    PlotGLInfoDlg::Info info;
    // Markup in a driver's string must appear as typed; if the browser took it for HTML, the tags
    // would be gone from the plain text.
    info.vendor = QStringLiteral("Vendor <b>bold</b> & co");
    info.renderer = QStringLiteral("llvmpipe");
    info.version = QStringLiteral("4.5");
    info.extensions = QStringLiteral("GL_ARB_one GL_ARB_two");
    info.lights = 8;
    info.clipPlanes = 6;
    for (bool glx : {false, true})
        for (bool direct : {false, true}) {
            info.glxPresent = glx;
            info.glxMajor = glx ? 1 : 0;
            info.glxMinor = glx ? 4 : 0;
            info.direct = direct;
            PlotGLInfoDlg dlg(info, nullptr);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About OpenGL"));
            auto* report = dlg.findChild<QTextBrowser*>(QStringLiteral("report"));
            ASSERT_TRUE(report);
            const QString text = report->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("Vendor <b>bold</b> & co"))) << qPrintable(text);
            // Comparing with the flag checks both directions: the notice must be there without GLX
            // and absent with it.
            EXPECT_EQ(text.contains(QStringLiteral("No GLX")), !glx);
            EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("GLX Version:\\s+1\\.4\n"))), glx)
                << qPrintable(text);
            // The Direct row is expected in all four combinations, also when GLX is missing.
            EXPECT_TRUE(text.contains(QRegularExpression(direct ? QStringLiteral("Direct:\\s+Yes\n")
                                                                : QStringLiteral("Direct:\\s+No\n"))))
                << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("GL_ARB_one GL_ARB_two")));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Lights:\\s+8\n"))));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Clip Planes:\\s+6\n"))));
        }
}

// The tests' own platform is offscreen: no X display, no GLX.
TEST(GLXReport, NothingWithoutAnXDisplay)
{
    QWidget w;
    EXPECT_FALSE(haveGLX(&w));
    EXPECT_FALSE(haveGLX(nullptr));
    EXPECT_TRUE(getGLXInfo().isEmpty());
}
