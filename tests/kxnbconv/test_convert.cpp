// Converting older-format notebooks into notebook files.
#include "pqn2kqconvert.h"

#include "notebookarchive.h"
#include "shell_test.h"
#include "well_formed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <unzip.h>

namespace {

// One archive member with its unpacked bytes; method is the zip compression method, 0 for stored.
struct Member {
    QString name;
    int method;
    QByteArray data;
};

// Returns the members in the order of the archive's directory, which the tests rely on. A file
// that is missing or is no zip gives an empty list.
std::vector<Member> readZip(QString const& path)
{
    std::vector<Member> members;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return members;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[256];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        Member m{QString::fromUtf8(name), static_cast<int>(info.compression_method), {}};
        unzOpenCurrentFile(zip);
        char buf[4096];
        int n;
        // The loop ends at 0, the end of the member, as well as at a negative error code; the data
        // read so far is kept.
        while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
            m.data.append(buf, n);
        unzCloseCurrentFile(zip);
        members.push_back(m);
    }
    unzClose(zip);
    return members;
}

// A converter whose warnings are kept.
class Converter : public PqnToKqConvert {
public:
    std::ostringstream warnings;
    // The prefix is written once per call, and the converter adds the rest of the line to the
    // returned stream.
    std::ostream& warning() override { return warnings << "Warning: "; }
};

struct Result {
    // Stays -1 unless convert() has run, a value that no test expects from it.
    int code = -1;
    QByteArray settings, sheet;
    std::vector<Member> members;
    std::string warnings;
    QString target;
};

// Runs one conversion from bytes to an archive in a temporary folder and collects what came out.
// After a failed conversion the members, settings and sheet are empty, so check code first.
Result convertBytes(QByteArray const& pqn, bool breakLines = false,
                    PqnToKqConvert::FontSubstitution mode = PqnToKqConvert::NoSubstitution)
{
    QString const dir = makeTempDir();
    QString const source = dir + QStringLiteral("/in.pqn");
    writeFile(source, pqn);
    Result r;
    r.target = dir + QStringLiteral("/out.kq");
    {
        // The converter lives just in this block: its warnings have to be copied out before it
        // goes, and it is gone before the archive is read.
        Converter c;
        c.setBreakLines(breakLines);
        c.setFontSubstitution(mode);
        r.code = c.convert(source, r.target);
        r.warnings = c.warnings.str();
    }
    r.members = readZip(r.target);
    for (Member const& m : r.members) {
        if (m.name == QLatin1String("_settings.xml"))
            r.settings = m.data;
        if (m.name == QLatin1String("_sheet0.xml"))
            r.sheet = m.data;
    }
    return r;
}

// Puts the version 140 header before the RTF. The tests with an options block use version 150
// instead, where the block stands between header and RTF and ends with a 0xFF byte.
QByteArray v140(QByteArray const& rtf)
{
    return "\\pqn140" + rtf;
}

// The body of the sheet, between its start and end tags.
QByteArray body(Result const& r)
{
    int const from = r.sheet.indexOf("<body>\n");
    int const to = r.sheet.indexOf("</body>");
    // 7 is the length of "<body>" and its line break. A sheet without the tags gives an empty
    // array.
    return from < 0 || to < 0 ? QByteArray() : r.sheet.mid(from + 7, to - from - 7);
}

// Text without tags; spans of one paragraph run together.
QByteArray runs(QByteArray xml)
{
    // Removes one tag per round, from '<' up to the next '>'. It relies on '<' in the text being
    // written as &lt;, so that a raw one always opens a tag. Entities are left as they are.
    for (int at; (at = xml.indexOf('<')) >= 0;)
        xml.remove(at, xml.indexOf('>', at) - at + 1);
    return xml;
}

TEST(PqnConvert, ResultCodes)
{
    // Code 2 means that the header is cut short or absent. Code 5 covers version 151 and RTF that
    // cannot be read: a brace too many or too few, a bad hex escape, or groups nested 2000 deep
    // even though they balance.
    struct Case {
        QByteArray pqn;
        int code;
    } const cases[] = {
        {"\\pqn15", 2},
        {"", 2},
        {"\\pqn151{\\rtf1 a}", 5},
        {"\\pqn140{\\rtf1 a}}", 5},
        {"\\pqn140{\\rtf1 a", 5},
        {"\\pqn140{\\rtf1 \\'g0}", 5},
        {"\\pqn140" + QByteArray(2000, '{') + QByteArray(2000, '}'), 5},
        {"\\pqn140{\\rtf1 a}", 0},
        {"\\pqn150{\\rtf1 a}", 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(convertBytes(c.pqn).code, c.code) << c.pqn.left(20).constData();

    QString const dir = makeTempDir();
    QString const source = dir + QStringLiteral("/a.pqn");
    writeFile(source, "\\pqn140{\\rtf1 a}");
    PqnToKqConvert c;
    // Code 1 stands for files that cannot be opened or written: first a missing source, then a
    // target in a folder that does not exist.
    EXPECT_EQ(c.convert(dir + QStringLiteral("/missing.pqn"), dir + QStringLiteral("/x.kq")), 1);
    EXPECT_EQ(c.convert(source, dir + QStringLiteral("/no/such/folder/x.kq")), 1);
    QDir(dir).mkdir(QStringLiteral("ro"));
    QFile::setPermissions(dir + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner);
    // Root may write to the folder whatever its permissions say, so the check is left out where
    // the folder is still writable.
    if (!QFileInfo(dir + QStringLiteral("/ro")).isWritable()) {
        EXPECT_EQ(c.convert(source, dir + QStringLiteral("/ro/x.kq")), 1);
    }
    // The same converter object has just failed and must still be able to convert.
    EXPECT_EQ(c.convert(source, dir + QStringLiteral("/ok.kq")), 0);
}

// A conversion that fails leaves a file at the target as it was; one that
// succeeds replaces it, through a link the file the link names.
TEST(PqnConvert, TargetIsReplacedOnlyBySuccess)
{
    QString const dir = makeTempDir();
    QString const target = dir + QStringLiteral("/old.kq");
    QString const bad = dir + QStringLiteral("/bad.pqn");
    QString const good = dir + QStringLiteral("/good.pqn");
    writeFile(bad, "\\pqn140{\\rtf1 a");
    writeFile(good, "\\pqn140{\\rtf1 a}");
    // Two of the rounds fail at the header. The empty entry stands for bad.pqn, whose header is
    // fine and whose RTF breaks off, so that failure comes later, during the conversion itself.
    for (QByteArray const& head : {QByteArray("\\pqn15"), QByteArray("\\pqn999"), QByteArray()}) {
        // Written anew in each round, so that damage done by one round cannot hide in the next.
        writeFile(target, "the old notebook");
        QString const source = head.isEmpty() ? bad : dir + QStringLiteral("/head.pqn");
        if (!head.isEmpty())
            writeFile(source, head);
        PqnToKqConvert c;
        EXPECT_NE(c.convert(source, target), 0) << head.constData();
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the old notebook") << head.constData();
    }
    // No file whose name starts with "pqn" may be left in the target's folder after the failures;
    // head.pqn does not match this pattern.
    EXPECT_EQ(QDir(dir).entryList(QStringList{QStringLiteral("pqn*")}, QDir::Files), QStringList());

    QString const link = dir + QStringLiteral("/link.kq");
    ASSERT_TRUE(QFile::link(target, link));
    PqnToKqConvert c;
    EXPECT_EQ(c.convert(good, link), 0);
    // The link must survive as a link, while the file behind it now holds the four members of a
    // notebook.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readZip(target).size(), 4u);
    // A device cannot be replaced by a new file, so this is refused with the code for file errors.
    EXPECT_EQ(c.convert(good, QStringLiteral("/dev/null")), 1);
}

TEST(PqnConvert, IsPqnFile)
{
    QString const dir = makeTempDir();
    // The check looks for an exact header, in lower case and with a known version. What follows it
    // does not matter, so a bare "\pqn150" passes.
    struct Case {
        QByteArray bytes;
        bool pqn;
    } const cases[] = {
        {"\\pqn150", true}, {"\\pqn140{\\rtf1}", true}, {"\\pqn151", false},
        {"\\pqn15", false}, {"", false},               {"\\PQN150", false},
    };
    int i = 0;
    for (Case const& c : cases) {
        QString const path = dir + QStringLiteral("/f%1.pqn").arg(i++);
        writeFile(path, c.bytes);
        EXPECT_EQ(PqnToKqConvert::isPqnFile(path), c.pqn) << c.bytes.constData();
    }
    EXPECT_FALSE(PqnToKqConvert::isPqnFile(dir + QStringLiteral("/none.pqn")));
}

TEST(PqnConvert, MembersAndSettings)
{
    // 0xFF ends the options block. The script name is escaped there as in XML, so the name meant
    // is "a&b".
    Result const r = convertBytes("\\pqn150<o><sc>a&amp;b</sc><cmd>x:=1;</cmd></o>\xff{\\rtf1 a\\par}");
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.members.size(), 4u);
    QStringList names;
    for (Member const& m : r.members)
        names << m.name;
    EXPECT_EQ(names, (QStringList{"_mimetype.txt", "_content.xml", "_settings.xml", "_sheet0.xml"}));
    // The type member comes first and uncompressed, so its text can be read near the start of the
    // file without unpacking anything.
    EXPECT_EQ(r.members[0].method, 0);
    EXPECT_EQ(r.members[1].method, Z_DEFLATED);
    EXPECT_EQ(r.members[0].data, "application/x-kalix-notebook+zip\n");
    EXPECT_EQ(r.members[1].data, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n"
                                 "<sheet name=\"_sheet0.xml\" main=\"1\"/>\n</content>\n");
    EXPECT_TRUE(r.settings.contains("<startUp script=\"a&amp;b\">x:=1;</startUp>\n"));
    EXPECT_TRUE(r.settings.contains(
        "\n<textStyle id=\"Input Text\" default=\"kxIn\" family=\"Generic Monospace\" "
        "size=\"11\" color=\"#ff0000\"/>\n"));
    QList<QByteArray> lines = r.settings.split('\n');
    int const styles = lines.indexOf("<styles>");
    ASSERT_GE(styles, 0);
    // The 13 lines between the styles tags are the style definitions, with the page style as the
    // last one.
    EXPECT_EQ(lines.at(styles + 14), "</styles>");
    EXPECT_EQ(lines.at(styles + 13), "<pageStyle id=\"Page\" default=\"body\"/>");

    // The converted file opens as a notebook, without a warning.
    WarningCollector collector;
    std::unique_ptr<NotebookArchive> archive(NotebookArchive::open(r.target, QSize(96, 96)));
    ASSERT_TRUE(archive);
    // Escaped in the options block and again in the settings, the name must come back with one
    // plain ampersand.
    EXPECT_EQ(archive->settings()->startUpScript(), QStringLiteral("a&b"));
    EXPECT_TRUE(collector.messages.isEmpty()) << collector.messages.join('\n').toStdString();
}

TEST(PqnConvert, OptionsBlock)
{
    // An unclosed block and a cmd with a tag inside give no element, and of two sc entries the
    // later one wins, even when nested. The byte 0x01 stands for 0xFF, which would end the block.
    // Bytes that are not valid UTF-8 are read as code page 1252, so 0xDC becomes U+00DC and 0x80
    // the euro sign, while the valid pair C3 9C is kept.
    struct Case {
        QByteArray block;
        char const* startUp; // null: no startUp element
    } const cases[] = {
        {"<o><sc>a&amp;b</sc>", nullptr},
        {"<o><cmd>f(1)</cmd></o>", "<startUp>f(1)</startUp>"},
        {"<o><cmd><b/>x</cmd></o>", nullptr},
        {"<o><sc>s1</sc><x><sc>s2</sc></x></o>", "<startUp script=\"s2\"></startUp>"},
        {"<o><cmd>a\x01</cmd></o>", "<startUp>a\xc3\xbf</startUp>"},
        {"<o><sc>C:\\\xdc" "bung\x80.kx</sc></o>", "<startUp script=\"C:\\\xc3\x9c" "bung\xe2\x82\xac.kx\"></startUp>"},
        {"<o><cmd>\xc3\x9c</cmd></o>", "<startUp>\xc3\x9c</startUp>"},
        {"", nullptr},
    };
    for (Case const& c : cases) {
        // The end mark and a small document are added here, so a block that is not closed is still
        // followed by valid RTF.
        Result const r = convertBytes("\\pqn150" + c.block + "\xff{\\rtf1 a}");
        ASSERT_EQ(r.code, 0) << c.block.constData();
        if (c.startUp)
            EXPECT_TRUE(r.settings.contains(c.startUp)) << r.settings.constData();
        else
            EXPECT_FALSE(r.settings.contains("startUp")) << c.block.constData();
    }
}

// The script path reads back as it stood in the options block, also with
// tabs and line breaks, which an attribute would turn into blanks.
TEST(PqnConvert, ScriptPathReadsBackUnchanged)
{
    Result const r = convertBytes("\\pqn150<o><sc>/a\tb&#10;c&#13;d &amp;e.kx</sc></o>\xff{\\rtf1 a}");
    ASSERT_EQ(r.code, 0);
    // The raw tab of the input must be written as a character reference as well, not just the two
    // characters that came in as references.
    EXPECT_TRUE(r.settings.contains("script=\"/a&#9;b&#10;c&#13;d &amp;e.kx\"")) << r.settings.constData();
    std::unique_ptr<NotebookArchive> archive(NotebookArchive::open(r.target, QSize(96, 96)));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->settings()->startUpScript(), QStringLiteral("/a\tb\nc\rd &e.kx"));
}

TEST(PqnConvert, TextLines)
{
    // Four lines, the third of them empty. Joined, "a" and "b" form one paragraph with a space
    // after each line, and the empty line separates it from "c", which makes two. With breakLines
    // each line is a paragraph, the empty one included, which makes four.
    QByteArray const pqn = v140("{\\rtf1\\f0 a\\par b\\par \\par c\\par}");
    Result const joined = convertBytes(pqn, false);
    ASSERT_EQ(joined.code, 0);
    EXPECT_EQ(body(joined).count("<p "), 2) << body(joined).constData();
    QList<QByteArray> const paragraphs = body(joined).split('\n');
    EXPECT_EQ(runs(paragraphs.at(0)), "a b ") << body(joined).constData();
    EXPECT_EQ(runs(paragraphs.at(1)), "c");
    Result const broken = convertBytes(pqn, true);
    EXPECT_EQ(body(broken).count("<p "), 4) << body(broken).constData();

    // A line that ends in a font whose characters are dropped still gets
    // its joining space.
    Result const dropped =
        convertBytes(v140("{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset2 Wingdings;}}a{\\f1 x}\\par b\\par}"));
    ASSERT_EQ(dropped.code, 0);
    // The "x" is gone, but the space between the lines is there, so "a" and "b" do not run
    // together.
    EXPECT_EQ(runs(body(dropped)), "a b\n") << body(dropped).constData();
}

TEST(PqnConvert, Regions)
{
    // The right indent tells the regions apart: \ri5 marks input and \ri6 its output. An input
    // followed by an output gives one calc element, with 1+1 in kxIn and 2 in kxOut.
    Result const calc = convertBytes(v140("{\\rtf1\\ri5 1+1\\par\\ri6 2\\par}"));
    ASSERT_EQ(calc.code, 0);
    QByteArray const b = body(calc);
    EXPECT_EQ(b.count("<calc "), 1) << b.constData();
    EXPECT_TRUE(b.startsWith("<calc style=\"_F0\">\n<kxIn style=\"_P")) << b.constData();
    for (char const* part : {"<kxLang>\n<s style=\"_T0\">1+1</s></kxLang>\n</kxIn>\n<cStep>\n",
                             "<kxOp name=\"eval\"/>\n<kxOut ", "2</s></kxOut>\n</cStep>\n</calc>\n"})
        EXPECT_TRUE(b.contains(part)) << part << "\n" << b.constData();

    Result const out = convertBytes(v140("{\\rtf1\\ri6 x\\par\\ri2 y\\par}"));
    QByteArray const o = body(out);
    // Output without an input before it still needs a complete calc, so an empty kxLang is
    // written.
    EXPECT_TRUE(o.contains("<kxLang/>\n</kxIn>\n<cStep>")) << o.constData();
    EXPECT_EQ(o.count("<kxOut "), 1);
    // The \ri2 line after the output is added to the same kxOut, parted by U+2028, the line
    // separator, and not by a new element.
    EXPECT_TRUE(runs(o).contains("x\xe2\x80\xa8y")) << o.constData();
}

TEST(PqnConvert, StylesAndFonts)
{
    // \fs counts half points, so 21 gives 21 / 2 = 10 after rounding down. The colour table has
    // entries 0 to 2; \cf5 lies outside and falls back to black, while \cf1 is the red entry.
    Result const r = convertBytes(v140("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}"
                                       "{\\colortbl;\\red255;\\red1;}\\fs21\\cf5 a\\cf1\\b b}"));
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.sheet.contains("<textStyle id=\"_T0\" family=\"Arial\" size=\"10\" italic=\"0\" "
                                 "bold=\"0\" underline=\"0\" strikeout=\"0\" color=\"#000000\"/>"))
        << r.sheet.constData();
    EXPECT_TRUE(r.sheet.contains("size=\"10\" italic=\"0\" bold=\"1\" underline=\"0\" "
                                 "strikeout=\"0\" color=\"#ff0000\"/>"));
    EXPECT_TRUE(r.sheet.contains("<paraStyle id=\"_P0\" alignment=\"Left\" wrap=\"1\" "
                                 "leftMargin=\"0\"/>"));

    Result const symbol = convertBytes(
        v140("{\\rtf1{\\fonttbl{\\f3\\froman\\fcharset2 Symbol;}}\\f3 D\\'b7}"));
    ASSERT_EQ(symbol.code, 0);
    // The Symbol font is mapped to Unicode: "D" becomes U+0394, the Greek capital delta, and 0xB7
    // the bullet U+2022.
    EXPECT_EQ(body(symbol).count("\xce\x94"), 1) << body(symbol).constData();
    EXPECT_FALSE(body(symbol).contains(">D"));
    EXPECT_TRUE(body(symbol).contains("\xce\x94\xe2\x80\xa2"));
    // Mu and 0xA4 keep the micro sign and the fraction slash.
    Result const kept =
        convertBytes(v140("{\\rtf1{\\fonttbl{\\f3\\froman\\fcharset2 Symbol;}}\\f3 m\\'a4}"));
    ASSERT_EQ(kept.code, 0);
    EXPECT_TRUE(body(kept).contains("\xc2\xb5\xe2\x81\x84")) << body(kept).constData();

    Result const fake = convertBytes(
        v140("{\\rtf1{\\fonttbl{\\f3\\froman\\fcharset2 Wingdings;}}\\f3 D}"));
    // A symbol font without a mapping cannot be turned into text. Its characters are dropped with
    // a warning, for the plain letters would be wrong.
    EXPECT_NE(fake.warnings.find("unknown symbol font 'Wingdings'"), std::string::npos);
    EXPECT_FALSE(body(fake).contains("D"));
}

TEST(PqnConvert, FontSubstitution)
{
    QByteArray const fonts = v140("{\\rtf1{\\fonttbl{\\f0\\fswiss DejaVu Sans;}"
                                  "{\\f1\\fswiss No Such Font Here;}{\\f2\\fscript Brush;}}"
                                  "\\f0 a\\f1 b\\f2 c}");
    // A precondition of the counts below: DejaVu Sans has to be installed, as the example of a
    // font that is present.
    ASSERT_TRUE(QFontDatabase().families().contains(QStringLiteral("DejaVu Sans")));
    Result const all = convertBytes(fonts, false, PqnToKqConvert::SubstituteAll);
    ASSERT_EQ(all.code, 0);
    // Both \fswiss fonts turn into the generic sans serif family, installed or not. The \fscript
    // font has no generic counterpart, so it keeps its name and causes a warning.
    EXPECT_EQ(all.sheet.count("family=\"Generic Sans Serif\""), 2) << all.sheet.constData();
    EXPECT_TRUE(all.sheet.contains("family=\"Brush\""));
    EXPECT_NE(all.warnings.find("can not substitute font 'Brush'.\n"), std::string::npos);

    Result const missing = convertBytes(fonts, false, PqnToKqConvert::SubstituteMissing);
    EXPECT_TRUE(missing.sheet.contains("family=\"DejaVu Sans\""));
    // In this mode DejaVu Sans stays, so just the font that is not installed is replaced.
    EXPECT_EQ(missing.sheet.count("family=\"Generic Sans Serif\""), 1);
    EXPECT_TRUE(missing.sheet.contains("family=\"Brush\""));

    Result const none = convertBytes(fonts);
    // The default mode writes font names as they are, even when no such font exists.
    EXPECT_TRUE(none.sheet.contains("family=\"No Such Font Here\""));
}

TEST(PqnConvert, TextIsEscapedAndCleaned)
{
    Result const r = convertBytes(v140("{\\rtf1 <a&'\"\\'01\\'1f\\tab\\'e9>\\par}"));
    ASSERT_EQ(r.code, 0);
    // The control characters 0x01 and 0x1F are dropped, since XML 1.0 does not allow them even as
    // references. The tab is allowed and stays, and 0xE9 is written as UTF-8.
    EXPECT_TRUE(body(r).contains("&lt;a&amp;&apos;&quot;\t\xc3\xa9&gt;")) << body(r).constData();
    EXPECT_TRUE(wellFormed(r.sheet));
    for (Member const& m : r.members) {
        if (m.name.endsWith(QLatin1String(".xml"))) {
            EXPECT_TRUE(wellFormed(m.data)) << m.name.toStdString();
        }
    }
    WarningCollector collector;
    // Well-formed XML is not enough: the notebook reader must accept the archive too, and without
    // a warning.
    std::unique_ptr<NotebookArchive> archive(NotebookArchive::open(r.target, QSize(96, 96)));
    EXPECT_TRUE(archive);
    EXPECT_TRUE(collector.messages.isEmpty());
}

TEST(PqnConvert, FontNamesLoseControlCharacters)
{
    // Names go into an attribute of the sheet, so the bytes 0x01, 0x00 and 0x1F must vanish from
    // them as they do from text. What remains of the name is "Arial".
    Result const r = convertBytes(v140("{\\rtf1{\\fonttbl{\\f1\\fswiss \\'01A\\'00r\\'1fial;}}\\f1 a}"));
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.sheet.contains("family=\"Arial\"")) << r.sheet.constData();
    EXPECT_TRUE(wellFormed(r.sheet));
}

// Whatever the RTF holds, a conversion that succeeds writes well-formed XML.
TEST(PqnConvert, RandomRtfGivesWellFormedSheets)
{
    // The pieces mix groups, regions, styles, undefined fonts and colours, stray lead bytes,
    // binary data and characters that XML must escape.
    static char const* const pieces[] = {
        "{", "}", "\\par ", "\\ri5 ", "\\ri6 ", "\\ri2 ", "\\ri3 ", "\\ri0 ", "\\b ",
        "\\f1 ", "\\f2 ", "\\'e9", "\\'82", "\\'01", "\\'ff", "\\bin2 ", "a", "<", "&",
        "\"", " ", "\\tab ", "{\\*\\x ", "\\plain ", "\\cf9 ", "\\fs7 ", "\\qc ", "\n",
    };
    // The first brace after the header stays open here and is closed by the "}" added to each
    // input below.
    QByteArray const head = "\\pqn140{{\\fonttbl{\\f1\\froman\\fcharset2 Symbol;}"
                            "{\\f2\\fnil\\fcharset128 Mincho;}}{\\colortbl;\\red9;}";
    // A fixed seed makes the run repeatable with the same C library, so a failing round can be run
    // again.
    std::srand(4711);
    int converted = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray rtf;
        int const n = std::rand() % 60;
        for (int i = 0; i < n; ++i)
            rtf += pieces[std::rand() % (sizeof pieces / sizeof *pieces)];
        Result const r = convertBytes(head + rtf + "}");
        // Many inputs have unbalanced braces and are rightly refused; there is no sheet to check
        // then.
        if (r.code != 0)
            continue;
        ++converted;
        ASSERT_TRUE(wellFormed(r.sheet)) << "input: " << rtf.constData() << "\nsheet: "
                                         << r.sheet.constData();
    }
    // Guards the test itself: if nearly every input were refused, the loop would pass without
    // having checked much.
    EXPECT_GT(converted, 20);
}

TEST(PqnConvert, DocumentCodePageZeroKeepsTheText)
{
    Result const r = convertBytes(v140("{\\rtf1\\ansicp0 a\\'e9\\par}"));
    ASSERT_EQ(r.code, 0);
    // Code page 0 has no decoder of its own, yet 0xE9 must still arrive as U+00E9 and not be lost.
    // The warning below is the one trace of the problem.
    EXPECT_EQ(runs(body(r)), "a\xc3\xa9\n") << body(r).constData();
    EXPECT_NE(r.warnings.find("no MIB for codepage 0.\n"), std::string::npos);
}

// A code page without decoder is named once, not at every character.
TEST(PqnConvert, MissingDecoderWarnsOnce)
{
    // The first input lacks a decoder for the whole document, the second for one font. Both hold
    // several characters, and the first also two lines, so a warning per character or line would
    // show in the count.
    for (QByteArray const& rtf : {QByteArray("{\\rtf1\\ansicp65001 hello\\par world}"),
                                 QByteArray("{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset130 Johab;}}\\f1 hello}")}) {
        Result const r = convertBytes(v140(rtf));
        ASSERT_EQ(r.code, 0);
        // A warning ends with a line break, so one break means one warning.
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), '\n'), 1) << r.warnings;
        EXPECT_TRUE(runs(body(r)).contains("hello")) << body(r).constData();
    }
}

TEST(PqnConvert, DoubleByteCodePage)
{
    // "\x82\xa0" is HIRAGANA LETTER A in code page 932.
    Result const r = convertBytes(
        v140("{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset128 Mincho;}}\\f1 \\'82\\'a0x}"));
    ASSERT_EQ(r.code, 0);
    // The two escaped bytes must be collected and decoded together, giving U+3042. The "x" after
    // them is a single byte again and must not be swallowed by the pair.
    EXPECT_TRUE(body(r).contains("\xe3\x81\x82x")) << body(r).constData();
}

} // namespace
