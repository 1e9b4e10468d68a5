// About box.
#include "shell_test.h"

#include "aboutbox.h"
#include "widget_services.h"

#include <QLabel>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

// The tests build an about box, find its child widgets by object name or type and compare what
// they display. The pages are addressed by tab index: 0 version, 1 contributions, 2 OpenGL. The
// help button and the folder of the contributions page come from a services object shared between
// tests, which has to be set before the box that depends on it is built.
TEST(AboutBox, VersionPageAndTabs)
{
    AboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Kalix"));
    auto* version = box.findChild<QLabel*>("version");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(),
              QStringLiteral("<h4>Kalix&nbsp;Pro&nbsp;3.2.0&nbsp;(14.10.05-09:25)</h4>"));
    EXPECT_EQ(version->textFormat(), Qt::RichText);
    auto* tabs = box.findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Version"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Contributions"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("OpenGL"));
    // Without a report: the heading and an empty block.
    auto* openGL = qobject_cast<QTextBrowser*>(tabs->widget(2));
    ASSERT_TRUE(openGL);
    // An empty pre block can still leave line breaks in the plain text, hence the trimming.
    EXPECT_EQ(openGL->toPlainText().trimmed(), QStringLiteral("About your OpenGL installation:"));
}

TEST(AboutBox, ReportIsEscaped)
{
    // The last byte, 0xe9, is Latin-1 and must come out as one e with an acute accent.
    const QString html = openGLReportHtml("name of display: :0\n<script>a & b</script>\xe9");
    EXPECT_EQ(html, QStringLiteral("<p><b>About your OpenGL installation:</b></p>\n<pre>\n"
                                   "name of display: :0\n&lt;script&gt;a &amp; b&lt;/script&gt;"
                                   "\u00e9</pre>"));
    QTextBrowser browser;
    browser.setHtml(html);
    // Reading the page back gives the original characters, so the browser took the tag as text and
    // not as markup.
    EXPECT_TRUE(browser.toPlainText().contains("<script>a & b</script>\u00e9"));
}

TEST(AboutBox, HelpButtonFollowsTheSetting)
{
    kxtest::WidgetServices& services = kxtest::widgetServices();
    services.helpButtons = false;
    {
        AboutBox box;
        // Without this, isVisible would be false for every child and the check below would prove
        // nothing.
        box.show();
        EXPECT_FALSE(box.findChild<QToolButton*>()->isVisible());
    }
    services.helpButtons = true;
    AboutBox box;
    box.show();
    EXPECT_TRUE(box.findChild<QToolButton*>()->isVisible());
}

TEST(AboutBox, ContributionsAreLatin1)
{
    kxtest::WidgetServices& services = kxtest::widgetServices();
    services.uiFolder = makeTempDir();
    writeFile(services.uiFolder + "/contributions.html", "<p>Caf\xe9 M\xfcller</p>");
    AboutBox box;
    // The box is already built, so the page must have been read in its constructor. Clearing the
    // folder also keeps it from later tests.
    services.uiFolder.clear();
    auto* tabs = box.findChild<QTabWidget*>();
    auto* contributions = qobject_cast<QTextBrowser*>(tabs->widget(1));
    ASSERT_TRUE(contributions);
    // Read as UTF-8, the lone bytes 0xe9 and 0xfc would be invalid and turn into replacement
    // characters.
    EXPECT_EQ(contributions->toPlainText(), QStringLiteral("Caf\u00e9 M\u00fcller"));
}

// On a display with GLX the page holds the report of every screen.
TEST(AboutBoxOpenGL, ListsTheDisplaysReport)
{
    AboutBox box;
    auto* tabs = box.findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    auto* openGL = qobject_cast<QTextBrowser*>(tabs->widget(2));
    ASSERT_TRUE(openGL);
    const QString text = openGL->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("About your OpenGL installation:\nname of display: ")))
        << qPrintable(text.left(200));
    // The leading line feed ties the match to the start of a report line.
    EXPECT_TRUE(text.contains(QStringLiteral("\ndirect rendering: "))) << qPrintable(text.left(400));
    EXPECT_TRUE(text.contains(QStringLiteral("OpenGL renderer string: ")));
}
