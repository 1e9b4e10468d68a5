// Notebook settings: the document, its reader and the user's defaults.
#include "sheet_test.h"

#include "sheetio/zel_token.h"
#include "sheet/notebooksettings.h"
#include "sheet/sheetservices.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace Zel;

namespace {

// Every settings object whose XML is compared is made at this one resolution;
// FrameStyle::setDefault takes it too, so a different value could change the written lengths.
QSize const k96(96, 96);

// Two settings objects count as equal in these tests when this gives the same bytes for both.
// QBuffer writes straight into the byte array, so nothing has to be flushed before it is returned.
QByteArray settingsXml(NotebookSettings const& s, bool userDefaults = false)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    s.putXml(buf, userDefaults);
    return out;
}

// The XML is taken by value because QBuffer needs a byte array it can point to for the whole read.
// The settings object is not reset first, so what it held before the call can matter.
bool readInto(NotebookSettings& s, QByteArray xml)
{
    QBuffer buf(&xml);
    buf.open(QIODevice::ReadOnly);
    return s.readXml(buf);
}

// The body is pasted in as it is, neither escaped nor checked, so a test can also pass broken
// markup such as "<oops".
QByteArray wrap(char const* body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><styles>") + body +
           "</styles></settings>\n";
}

// A settings object whose every entry differs from the built-in values.
NotebookSettings richSettings()
{
    NotebookSettings s(k96);
    QTextCharFormat c;
    c.setFontPointSize(12);
    for (TokenRef item : {tok_body, tok_td, tok_kxIn, tok_kxOut}) {
        // The format is kept from one pass to the next, so the weight alternates: body gets 75, td
        // 50, kxIn 75 and kxOut 50.
        c.setFontWeight(c.fontWeight() == 75 ? 50 : 75);
        s.setDefaultCharFormat(c, item);
        QTextBlockFormat b;
        // The margin comes from the item itself, so entries stored under the wrong item show up in
        // the XML wherever the ids differ.
        b.setTopMargin(item.id());
        s.setDefaultBlockFormat(b, item);
    }
    // Starts from the current default and not from an empty format, so that only the display style
    // changes and the other properties stay.
    MathFormat m = s.defaultMathFormat(tok_kxOut);
    m.setProperty(MathFormat::DisplayStyle, false);
    s.setDefaultMathFormat(m, tok_kxOut);
    QTextTableFormat t;
    t.setCellPadding(4);
    s.setDefaultTableFormat(t, tok_body);
    QTextFrameFormat f;
    f.setBorder(2);
    s.setDefaultFrameFormat(f, tok_body);
    // Borders 2 and 3 keep the plain frame's entry and the calculation's entry apart.
    f.setBorder(3);
    s.setDefaultFrameFormat(f, tok_calc);
    QTextListFormat l;
    l.setStyle(QTextListFormat::ListSquare);
    s.setDefaultListFormat(l, tok_body);
    PageStyle p;
    p.setPageSize(2);
    p.setMargin(700);
    s.setDefaultPageStyle(p, tok_body);
    return s;
}

} // namespace

TEST(NotebookSettings, BuiltInValuesAndUnknownItemKinds)
{
    NotebookSettings const s(k96);
    EXPECT_EQ(s.dpi(), k96);
    EXPECT_EQ(s.defaultCharFormat(tok_body), QTextCharFormat());
    EXPECT_EQ(s.defaultMathFormat(tok_kxOut).objectType(), 103);
    EXPECT_EQ(s.defaultMathFormat(tok_body).objectType(), 103);
    PageStyle const page = s.defaultPageStyle(tok_body);
    PageStyle const fresh;
    EXPECT_TRUE(page == &fresh);
    NotebookSettings r = richSettings();
    // Only the body has a table format here; asking for td gives an empty format, not the body's.
    EXPECT_EQ(r.defaultTableFormat(tok_td), QTextTableFormat());
    EXPECT_EQ(r.defaultCharFormat(tok_calc), QTextCharFormat());
    EXPECT_EQ(r.defaultFrameFormat(tok_td), QTextFrameFormat());
    EXPECT_EQ(r.defaultPageStyle(tok_calc).pageSize(), 0);
    EXPECT_EQ(r.defaultPageStyle(tok_body).pageSize(), 2);
    // Text formats have no entry for calc, so this call must change nothing, which the next line
    // checks on the whole XML.
    r.setDefaultCharFormat(QTextCharFormat(), tok_calc);
    EXPECT_EQ(settingsXml(r), settingsXml(richSettings()));
    // Starting at 1 x 1 makes the dpi check below prove that assignment carries the resolution
    // over too.
    NotebookSettings copy(QSize(1, 1));
    copy = r;
    EXPECT_EQ(copy.dpi(), k96);
    EXPECT_EQ(settingsXml(copy), settingsXml(r));
}

TEST(NotebookSettings, DocumentLayout)
{
    NotebookSettings s(k96);
    // The whole text is compared, so the order of the elements, their ids and the attributes
    // written for untouched entries are all fixed here. A change to the writer's layout has to be
    // repeated in this string.
    EXPECT_EQ(settingsXml(s).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n<styles>\n"
              "<textStyle id=\"Text\" default=\"body\" family=\"Generic Sans Serif\"/>\n"
              "<textStyle id=\"Table Cell Text\" default=\"td\" family=\"Generic Sans Serif\"/>\n"
              "<textStyle id=\"Input Text\" default=\"kxIn\" family=\"Generic Sans Serif\"/>\n"
              "<textStyle id=\"Output Text\" default=\"kxOut\" family=\"Generic Sans Serif\"/>\n"
              "<mathStyle id=\"Math\" default=\"kxOut\" family=\"Generic Serif\"/>\n"
              "<paraStyle id=\"Paragraph\" default=\"body\"/>\n"
              "<paraStyle id=\"Table Cell Paragraph\" default=\"td\"/>\n"
              "<paraStyle id=\"Input Paragraph\" default=\"kxIn\"/>\n"
              "<paraStyle id=\"Output Paragraph\" default=\"kxOut\"/>\n"
              "<tableStyle id=\"Table\" default=\"body\" border=\"15\" spacing=\"30\"/>\n"
              "<frameStyle id=\"Frame\" default=\"body\" border=\"120\"/>\n"
              "<frameStyle id=\"Calculation\" default=\"calc\" border=\"120\"/>\n"
              "<listStyle id=\"List\" default=\"body\"/>\n"
              "<pageStyle id=\"Page\" default=\"body\"/>\n"
              "</styles>\n</settings>\n");
    s.setDocumentTitle(QStringLiteral("T"));
    s.setStartUpCommand(QStringLiteral("x:=1"));
    EXPECT_TRUE(settingsXml(s).contains("<settings>\n<title>T</title>\n<startUp>x:=1</startUp>\n<styles>\n"));
    // The script joins the command in the same element as an attribute; without a script, as
    // above, the attribute is left out.
    s.setStartUpScript(QStringLiteral("/a b"));
    EXPECT_TRUE(settingsXml(s).contains("<startUp script=\"/a b\">x:=1</startUp>\n"));
    EXPECT_FALSE(settingsXml(s, true).contains("title"));
    EXPECT_FALSE(settingsXml(s, true).contains("startUp"));
}

TEST(NotebookSettings, OneElementChangesOneEntry)
{
    NotebookSettings s(k96);
    EXPECT_TRUE(readInto(s, wrap("<frameStyle id=\"x\" default=\"calc\"/>")));
    NotebookSettings expected(k96);
    QTextFrameFormat f;
    // An element with no attributes beyond id and default does not leave the entry alone: it sets
    // the format that FrameStyle::setDefault makes from an empty one.
    FrameStyle::setDefault(f, k96);
    expected.setDefaultFrameFormat(f, tok_calc);
    EXPECT_EQ(settingsXml(s), settingsXml(expected));
    EXPECT_EQ(s.defaultFrameFormat(tok_calc), f);
    EXPECT_EQ(s.defaultFrameFormat(tok_body), QTextFrameFormat());
}

// A rejected style element does not fail the read: it is skipped, with a warning if its id is
// missing or empty or its default is not known for that element. One with an id but a missing or
// empty default is skipped silently.
TEST(NotebookSettings, StyleElementsThatAreIgnored)
{
    struct {
        char const* xml;
        QStringList warnings;
    } const cases[] = {
        {"<textStyle id=\"x\" default=\"calc\" size=\"30\"/>",
         {"Notebook settings: unknown default 'calc' for textStyle."}},
        {"<pageStyle id=\"x\" default=\"td\"/>", {"Notebook settings: unknown default 'td' for pageStyle."}},
        {"<textStyle default=\"body\" size=\"30\"/>", {"notebook sheet: textStyle without 'id'"}},
        {"<paraStyle id=\"\" default=\"body\" indent=\"3\"/>", {"notebook sheet: paraStyle without 'id'"}},
        {"<textStyle id=\"x\" size=\"30\"/><textStyle id=\"x\" default=\"\"/>", {}},
        {"<frameStyle id=\"x\" default=\"nosuch\"/>", {"Notebook settings: unknown default 'nosuch' for frameStyle."}},
    };
    for (auto const& c : cases) {
        NotebookSettings s(k96);
        // Made anew for each case and before the read, so the list holds this case's warnings
        // alone.
        WarningCatcher w;
        EXPECT_TRUE(readInto(s, wrap(c.xml)));
        EXPECT_EQ(w.messages, c.warnings) << c.xml;
        EXPECT_EQ(settingsXml(s), settingsXml(NotebookSettings(k96))) << c.xml;
    }
}

TEST(NotebookSettings, TextsRoundTripEscapedAndInUtf8)
{
    NotebookSettings s = richSettings();
    s.setDocumentTitle(QString::fromUtf8("a<b & \"c\" 'd' \xc3\xa9\xe2\x88\x9e"));
    // An XML parser turns raw tabs and line ends in an attribute into spaces, so the script path
    // survives only if they are written as character references.
    s.setStartUpScript(QString::fromUtf8("/home/\xc3\xbc/&<init>\t\r\n.kx"));
    s.setStartUpCommand(QString::fromUtf8("print(\"<&>\"):\n\xce\xb1:=2"));
    QByteArray const xml = settingsXml(s);
    EXPECT_TRUE(xml.contains("<title>a&lt;b &amp; &quot;c&quot; &apos;d&apos; \xc3\xa9\xe2\x88\x9e</title>"));
    NotebookSettings back(k96);
    ASSERT_TRUE(readInto(back, xml));
    EXPECT_EQ(back.documentTitle(), s.documentTitle());
    EXPECT_EQ(back.startUpScript(), s.startUpScript());
    EXPECT_EQ(back.startUpCommand(), s.startUpCommand());
    // Writing again gives the same bytes, which covers the styles of richSettings as well as the
    // three texts.
    EXPECT_EQ(settingsXml(back), xml);
}

// Texts typed or pasted into the settings may hold characters XML cannot
// carry; they are left out, so that the notebook still opens after saving.
TEST(NotebookSettings, TextsWithControlCharactersStayReadable)
{
    NotebookSettings s = richSettings();
    // The literal is split after \x01 because the compiler would otherwise read the following b as
    // another hex digit. The two control characters, U+FFFE and the lone surrogate all go, leaving
    // "abc".
    s.setDocumentTitle(QString::fromUtf8("a\x01" "b\x1b") + QChar(0xfffe) + QChar(0xd800) + QStringLiteral("c"));
    s.setStartUpScript(QStringLiteral("/tmp/\x02x.kx"));
    // XML 1.0 forbids \x0b but allows \x7f, so only the first is dropped.
    s.setStartUpCommand(QStringLiteral("x:=1;\x0b\x7f"));
    NotebookSettings back(k96);
    ASSERT_TRUE(readInto(back, settingsXml(s)));
    EXPECT_EQ(back.documentTitle(), QStringLiteral("abc"));
    EXPECT_EQ(back.startUpScript(), QStringLiteral("/tmp/x.kx"));
    EXPECT_EQ(back.startUpCommand(), QStringLiteral("x:=1;\x7f"));
}

TEST(NotebookSettings, StartUpElementForms)
{
    NotebookSettings s(k96);
    s.setStartUpScript(QStringLiteral("old"));
    s.setStartUpCommand(QStringLiteral("old"));
    // A startUp element replaces both values: without a script attribute the old script is
    // cleared, and below an element with no text clears the command.
    ASSERT_TRUE(readInto(s, "<settings><startUp>cmd</startUp></settings>"));
    EXPECT_EQ(s.startUpScript(), "");
    EXPECT_EQ(s.startUpCommand(), "cmd");
    ASSERT_TRUE(readInto(s, "<settings><startUp script=\"s.kx\"/><title>x</title></settings>"));
    EXPECT_EQ(s.startUpScript(), "s.kx");
    EXPECT_EQ(s.startUpCommand(), "");
    EXPECT_EQ(s.documentTitle(), "x");
}

TEST(NotebookSettings, MalformedDocumentsFail)
{
    NotebookSettings s(k96);
    EXPECT_FALSE(readInto(s, "<settings><title>x</settings>"));
    EXPECT_FALSE(readInto(s, ""));
    QByteArray xml = wrap("<oops");
    QBuffer buf(&xml);
    buf.open(QIODevice::ReadOnly);
    try {
        // parseSettings reports a malformed document by throwing an IOException, where readXml
        // above returns false.
        NotebookSettingsHandler::parseSettings(s, buf);
        FAIL() << "no exception";
    } catch (IOException const& e) {
        EXPECT_EQ(e.code(), 5);
    }
}

TEST(NotebookSettings, UserDefaultsFileHoldsStylesOnly)
{
    NotebookSettings s = richSettings();
    s.setDocumentTitle(QStringLiteral("Title"));
    s.setStartUpCommand(QStringLiteral("cmd"));
    ASSERT_TRUE(s.saveUserSettings());
    QString const path = SheetServices::provider()->appDataDir() + QStringLiteral("/notebook_settings.xml");
    QByteArray const file = readFile(path);
    // These checks are EXPECTs, so a mismatch still lets the test reach the removal of the file at
    // the end.
    EXPECT_EQ(file, settingsXml(s, true));
    EXPECT_FALSE(file.contains("Title"));
    EXPECT_FALSE(file.contains("startUp"));
    QFile::remove(path);
}

TEST(NotebookSettings, ShippedDefaultsReadCleanly)
{
    QFile file(QStringLiteral(KALIX_SOURCE_DIR "/share/ui/notebook_settings.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray const text = file.readAll();
    NotebookSettings s(k96);
    WarningCatcher w;
    ASSERT_TRUE(readInto(s, text));
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('\n').toStdString();
    // The shipped file must be byte for byte what the writer produces for user defaults at 96 dpi,
    // so a change to the writer's output means updating that file too.
    EXPECT_EQ(settingsXml(s, true), text);
}
