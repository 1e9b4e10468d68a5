/*
 * Converts a notebook with an RTF body into a zip archive of XML members. The same reader goes
 * over the body twice: the first pass collects fonts, colours and numbered text and paragraph
 * styles, the second writes a sheet that refers to those numbers, so both passes must come to the
 * same regions and spans. Control runs from convert() through writeNotebook() to ecRtfParse(),
 * which turns bytes into keywords and characters; ecPrintChar() opens regions and spans when a
 * character needs them. Braces save and restore the reader's state on a stack. Reader functions
 * return 0 or a code that ends the pass, while IOException reports failed writing.
 */
#include "pqn2kqconvert.h"

#include "sheetio/ioexception.h"
#include "sheet/notebookarchive.h"
#include "sheetio/stagedfile.h"
#include "xml/xml_parser.h"
#include "sheetio/xmlio.h"
#include "sheetio/zipentry.h"
#include "tark/qt/tark_qt_canvas.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextCodec>

#include <climits>
#include <cstring>
#include <iostream>
#include <new>
#include <utility>

namespace {

char const kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Written raw, so it is spelled out in UTF-8. It parts the lines inside one input or output block.
char const kLineSeparator[] = "\xe2\x80\xa8";  // U+2028

// The Symbol font's byte b as Unicode (0: no character): the kit's table,
// but for the older readings of two bytes that converted notebooks carry,
// the micro sign for mu and the fraction slash.
unsigned short symbolToUnicode(unsigned char b)
{
    if (b == 0x6D)
        return 0x00B5;
    if (b == 0xA4)
        return 0x2044;
    return Tark::symbol_to_unicode(2, b);
}

// Gives the IANA MIB number under which QTextCodec knows a Windows code page, or 0 if there is
// none here. Pages 1250 to 1258 lie in one run, so 1252 becomes 2252.
int codePage2Mib(int codePage)
{
    if (codePage >= 1250 && codePage <= 1258)
        return codePage + 1000;
    switch (codePage) {
    case 874:
        return 2259;
    case 936:
        return 113;
    case 932:
        return 17;
    case 949:
        return 36;
    case 950:
        return 2026;
    default:
        return 0;
    }
}

// Region kind of a paragraph from its right indent: 1 text, 2 first input
// line, 3 further input line, 4 first output line, 5 further output line.
int regionKind(int rightIndent)
{
    // The right indent serves as a marker, not as a measure. Values outside the cases, such as 0
    // and 4, count as text.
    switch (rightIndent) {
    case 5:
    case 7:
        return 2;
    case 1:
    case 3:
        return 3;
    case 6:
        return 4;
    case 2:
        return 5;
    default:
        return 1;
    }
}

// Characters below 0x20 other than tab would make the sheet unreadable.
void dropControls(QString& text)
{
    // Compacts in place: kept never passes the reading position, so no character is overwritten
    // before it has been read. Line feeds are dropped as well.
    int kept = 0;
    for (QChar const c : text)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t'))
            text[kept++] = c;
    text.truncate(kept);
}

void putEscaped(QIODevice& out, QString text)
{
    dropControls(text);
    putXmlCData(out, text);
}

void putAttr(QIODevice& out, char const* name, QByteArray const& value)
{
    // The name goes out raw and must be a valid XML name; just the value is passed through the
    // attribute writer.
    putXmlRaw(out, " ");
    putXmlRaw(out, name);
    putXmlRaw(out, "=\"");
    putXmlAttrData(out, value.constData(), value.size());
    putXmlRaw(out, "\"");
}

void putAttr(QIODevice& out, char const* name, int value)
{
    putXmlRaw(out, " ");
    putXmlRaw(out, name);
    putXmlRaw(out, "=\"");
    putXmlInt(out, value);
    putXmlRaw(out, "\"");
}

// The options block of a version 150 file: "sc" holds the start-up script,
// "cmd" the start-up commands.
class PqnOptionsHandler : public Xml::Handler {
public:
    QByteArray script, commands;

    void startElement(int, int id, std::vector<Xml::Attribute> const&) override
    {
        // Marks the parent, whose own text is then discarded in endElement().
        if (!frames.empty())
            frames.back().hasChild = true;
        frames.push_back(Frame{id, {}, false});
    }
    void endElement(int, int id) override
    {
        if (frames.empty())
            return;
        Frame const frame = frames.back();
        frames.pop_back();
        // Text counts for an element without children only: an sc element with another element
        // inside leaves the script empty. If an element occurs twice, the one that closes last
        // wins.
        QByteArray const text = frame.hasChild ? QByteArray() : frame.text;
        if (id == 1)
            script = text;
        else if (id == 2)
            commands = text;
    }
    void characterData(char const* data, unsigned int len) override
    {
        // Text is appended because a parser may deliver it in several pieces. For elements with id
        // 0 it is not kept, as nothing reads it.
        if (!frames.empty() && frames.back().id != 0)
            frames.back().text.append(data, static_cast<int>(len));
    }
    bool elementName(char const*, char const* name, int& nsid, int& id) override
    {
        nsid = 0;
        // Maps the two names of interest to 1 and 2, which endElement() tests; other elements get
        // 0 and are accepted, so they do not end the parse.
        id = std::strcmp(name, "sc") == 0 ? 1 : std::strcmp(name, "cmd") == 0 ? 2 : 0;
        return true;
    }
    bool attributeName(char const*, char const*, int& nsid, int& id) override
    {
        nsid = 0;
        id = 0;
        return true;
    }

private:
    struct Frame {
        int id;
        QByteArray text;
        bool hasChild;
    };
    std::vector<Frame> frames;
};

// Closes the source on each way out of convert(). The file must not be null, and the object must
// not be copied, or the file would be closed twice.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() { std::fclose(file); }
};

}  // namespace

// Keyword table -------------------------------------------------------------

namespace {

// Tells how ecTranslateKeyword() reads the index of a table entry: as the character itself, or as
// a value of Dest, Prop or Spec.
enum Kind { kwChar, kwDest, kwProp, kwSpec };
enum Prop {
    ipropFont,
    ipropFontSize,
    ipropColor,
    ipropBold,
    ipropItalic,
    ipropUnderline,
    ipropStrike,
    ipropUlNone,
    ipropPlain,
    ipropLeftInd,
    ipropRightInd,
    ipropFirstInd,
    ipropJust,
    ipropPard,
    ipropCols,
    ipropSbk,
    ipropPgnX,
    ipropPgnY,
    ipropPgnFormat,
    ipropSectd,
    ipropXaPage,
    ipropYaPage,
    ipropXaLeft,
    ipropXaRight,
    ipropYaTop,
    ipropYaBottom,
    ipropPgnStart,
    ipropFacingp,
    ipropLandscape,
    ipropPicType,
    ipropPicW,
    ipropPicH,
    ipropPicGoalW,
    ipropPicGoalH,
    ipropPicScaleX,
    ipropPicScaleY,
    ipropFontFamily,
    ipropFontCharset,
    ipropRed,
    ipropGreen,
    ipropBlue
};
enum Dest { idestPict, idestFontTbl, idestColorTbl, idestSkip };
enum Spec { ipfnBin, ipfnHex, ipfnSkipDest, ipfnPar, ipfnAnsiCp };

struct SymEntry {
    char const* keyword;
    // The value for a keyword that stands without a number: \b alone means 1, while \b0 passes 0
    // and turns bold off.
    int dflt;
    // If set, dflt is used even when a number follows, so \qc5 still gives 2.
    bool always;
    Kind kind;
    int index;
};

// Searched from the top by exact, case-sensitive comparison. Control symbols such as the
// apostrophe and the star are listed too, since the reader treats them as keywords of one
// character. A keyword that is not listed is ignored together with its number, but the text behind
// it stays.
SymEntry const rgsymRtf[] = {
    {"b", 1, false, kwProp, ipropBold},
    {"ul", 1, false, kwProp, ipropUnderline},
    {"i", 1, false, kwProp, ipropItalic},
    {"strike", 1, false, kwProp, ipropStrike},
    {"ulnone", 0, true, kwProp, ipropUlNone},
    {"f", 0, false, kwProp, ipropFont},
    {"fs", 24, false, kwProp, ipropFontSize},
    {"cf", 0, false, kwProp, ipropColor},
    {"plain", 0, false, kwProp, ipropPlain},
    {"li", 0, false, kwProp, ipropLeftInd},
    {"ri", 0, false, kwProp, ipropRightInd},
    {"fi", 0, false, kwProp, ipropFirstInd},
    {"cols", 1, false, kwProp, ipropCols},
    {"sbknone", 0, true, kwProp, ipropSbk},
    {"sbkcol", 1, true, kwProp, ipropSbk},
    {"sbkeven", 2, true, kwProp, ipropSbk},
    {"sbkodd", 3, true, kwProp, ipropSbk},
    {"sbkpage", 4, true, kwProp, ipropSbk},
    {"pgnx", 0, false, kwProp, ipropPgnX},
    {"pgny", 0, false, kwProp, ipropPgnY},
    {"pgndec", 0, true, kwProp, ipropPgnFormat},
    {"pgnucrm", 1, true, kwProp, ipropPgnFormat},
    {"pgnlcrm", 2, true, kwProp, ipropPgnFormat},
    {"pgnucltr", 3, true, kwProp, ipropPgnFormat},
    {"pgnlcltr", 4, true, kwProp, ipropPgnFormat},
    {"qc", 2, true, kwProp, ipropJust},
    {"ql", 0, true, kwProp, ipropJust},
    {"qr", 1, true, kwProp, ipropJust},
    {"qj", 3, true, kwProp, ipropJust},
    {"paperw", 12240, false, kwProp, ipropXaPage},
    {"paperh", 15480, false, kwProp, ipropYaPage},
    {"margl", 1800, false, kwProp, ipropXaLeft},
    {"margr", 1800, false, kwProp, ipropXaRight},
    {"margb", 1440, false, kwProp, ipropYaBottom},
    {"margt", 1440, false, kwProp, ipropYaTop},
    {"pgnstart", 1, true, kwProp, ipropPgnStart},
    {"facingp", 1, true, kwProp, ipropFacingp},
    {"landscape", 1, true, kwProp, ipropLandscape},
    {"fnil", 0, true, kwProp, ipropFontFamily},
    {"froman", 1, true, kwProp, ipropFontFamily},
    {"fswiss", 2, true, kwProp, ipropFontFamily},
    {"fmodern", 3, true, kwProp, ipropFontFamily},
    {"fscript", 4, true, kwProp, ipropFontFamily},
    {"fdecor", 5, true, kwProp, ipropFontFamily},
    {"ftech", 6, true, kwProp, ipropFontFamily},
    {"fbidi", 7, true, kwProp, ipropFontFamily},
    {"fcharset", 1, false, kwProp, ipropFontCharset},
    {"red", 0, false, kwProp, ipropRed},
    {"green", 0, false, kwProp, ipropGreen},
    {"blue", 0, false, kwProp, ipropBlue},
    {"wmetafile", 1, false, kwProp, ipropPicType},
    {"picw", 0, false, kwProp, ipropPicW},
    {"pich", 0, false, kwProp, ipropPicH},
    {"picwgoal", 0, false, kwProp, ipropPicGoalW},
    {"pichgoal", 0, false, kwProp, ipropPicGoalH},
    {"picscalex", 100, false, kwProp, ipropPicScaleX},
    {"picscaley", 100, false, kwProp, ipropPicScaleY},
    {"pard", 0, false, kwProp, ipropPard},
    {"sectd", 0, false, kwProp, ipropSectd},
    {"bin", 0, false, kwSpec, ipfnBin},
    {"*", 0, false, kwSpec, ipfnSkipDest},
    {"'", 0, false, kwSpec, ipfnHex},
    {"par", 0, false, kwSpec, ipfnPar},
    {"ansicp", 0, false, kwSpec, ipfnAnsiCp},
    {"tab", 0, false, kwChar, '\t'},
    {"ldblquote", 0, false, kwChar, '"'},
    {"rdblquote", 0, false, kwChar, '"'},
    {"{", 0, false, kwChar, '{'},
    {"}", 0, false, kwChar, '}'},
    {"\\", 0, false, kwChar, '\\'},
    {"pict", 0, false, kwDest, idestPict},
    {"fonttbl", 0, false, kwDest, idestFontTbl},
    {"colortbl", 0, false, kwDest, idestColorTbl},
    {"pntext", 0, false, kwDest, idestSkip},
    {"author", 0, false, kwDest, idestSkip},
    {"buptim", 0, false, kwDest, idestSkip},
    {"comment", 0, false, kwDest, idestSkip},
    {"creatim", 0, false, kwDest, idestSkip},
    {"doccomm", 0, false, kwDest, idestSkip},
    {"footer", 0, false, kwDest, idestSkip},
    {"footerf", 0, false, kwDest, idestSkip},
    {"footerl", 0, false, kwDest, idestSkip},
    {"footerr", 0, false, kwDest, idestSkip},
    {"footnote", 0, false, kwDest, idestSkip},
    {"ftncn", 0, false, kwDest, idestSkip},
    {"ftnsep", 0, false, kwDest, idestSkip},
    {"ftnsepc", 0, false, kwDest, idestSkip},
    {"header", 0, false, kwDest, idestSkip},
    {"headerf", 0, false, kwDest, idestSkip},
    {"headerl", 0, false, kwDest, idestSkip},
    {"headerr", 0, false, kwDest, idestSkip},
    {"info", 0, false, kwDest, idestSkip},
    {"keywords", 0, false, kwDest, idestSkip},
    {"operator", 0, false, kwDest, idestSkip},
    {"printim", 0, false, kwDest, idestSkip},
    {"private1", 0, false, kwDest, idestSkip},
    {"revtim", 0, false, kwDest, idestSkip},
    {"rxe", 0, false, kwDest, idestSkip},
    {"stylesheet", 0, false, kwDest, idestSkip},
    {"subject", 0, false, kwDest, idestSkip},
    {"tc", 0, false, kwDest, idestSkip},
    {"title", 0, false, kwDest, idestSkip},
    {"txe", 0, false, kwDest, idestSkip},
    {"xe", 0, false, kwDest, idestSkip},
};

constexpr int kKeywordMax = 31;  // longer keywords and numbers are cut

}  // namespace

// Properties ----------------------------------------------------------------

bool PqnToKqConvert::CHP::operator<(CHP const& o) const
{
    // Orders the keys of mTextStyles. A property left out of this comparison would let two
    // different formats share one style number, so a new one must be added here and in operator==
    // alike.
    if (font != o.font)
        return font < o.font;
    if (size != o.size)
        return size < o.size;
    if (color != o.color)
        return color < o.color;
    return flags() < o.flags();
}

bool PqnToKqConvert::CHP::operator==(CHP const& o) const
{
    return font == o.font && size == o.size && color == o.color && flags() == o.flags();
}

bool PqnToKqConvert::ParaProp::operator<(ParaProp const& o) const
{
    // The right indent is no part of the key: it selects the kind of region and reaches the style
    // just through wrap.
    if (left != o.left)
        return left < o.left;
    if (just != o.just)
        return just < o.just;
    return wrap < o.wrap;
}

// Life cycle ----------------------------------------------------------------

PqnToKqConvert::PqnToKqConvert() = default;

PqnToKqConvert::~PqnToKqConvert()
{
    // Covers a conversion that was left by an exception which convert() does not catch.
    closeTarget();
}

std::ostream& PqnToKqConvert::error()
{
    return std::cerr << "Error: ";
}

std::ostream& PqnToKqConvert::warning()
{
    return std::cerr << "Warning: ";
}

bool PqnToKqConvert::isPqnFile(QString const& path)
{
    if (!NotebookArchive::isReadableFile(path))
        return false;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    // Exactly seven bytes without a terminator, hence memcmp() and not a string comparison below.
    char magic[7];
    std::size_t const n = std::fread(magic, 1, sizeof magic, file);
    bool const closed = std::fclose(file) == 0;
    return closed && n == sizeof magic &&
           (std::memcmp(magic, "\\pqn150", 7) == 0 || std::memcmp(magic, "\\pqn140", 7) == 0);
}

void PqnToKqConvert::closeTarget()
{
    // The open entry must be closed before the archive that contains it. Both members are cleared,
    // so a second call does nothing. The result of zipClose() is dropped here; writeNotebook()
    // closes the archive itself where the result matters.
    if (mOut) {
        mOut->close();
        mOut.reset();
    }
    if (mZip) {
        zipClose(static_cast<zipFile>(mZip), nullptr);
        mZip = nullptr;
    }
}

// Returns 0 on success, 1 if source or target cannot be opened, 2 if the source is too short or
// cannot be positioned, 3 if writing fails and 5 if the content cannot be read or memory runs out.
int PqnToKqConvert::convert(QString const& source, QString const& target)
{
    if (!NotebookArchive::isReadableFile(source))
        return 1;
    std::FILE* file = std::fopen(QFile::encodeName(source).constData(), "rb");
    if (!file)
        return 1;
    FileCloser closer{file};
    // An archive still open from an earlier call has to go before mZip is set anew below.
    closeTarget();

    // The notebook is written beside the target and put in its place only
    // when complete, so a failed conversion leaves an existing file as it
    // was. A link is followed to the file it names; what is no plain file
    // (a device, a pipe) is never replaced.
    StagedFile staged(target);
    if (!staged.replaceable() || !staged.open(QStringLiteral("pqn")))
        return 1;
    // The zip library opens the file again by its name, so the handle held by staged is given up
    // first.
    staged.temporary().close();
    mZip = zipOpen64(QFile::encodeName(staged.temporaryPath()).constData(), APPEND_STATUS_CREATE);
    if (!mZip)
        return 1;
    int rc;
    try {
        rc = writeNotebook(file);
    } catch (std::bad_alloc const&) {
        rc = 5;  // the reader's tables or texts outgrew memory
    }
    // After success this does nothing, as writeNotebook() has closed the archive. After a failure
    // it releases the file before staged goes out of scope.
    closeTarget();
    if (rc != 0)
        return rc;  // the temporary file goes with staged
    return staged.commit() ? 0 : 3;
}

void PqnToKqConvert::readOptions(QByteArray block)
{
    // Files of the older edition hold the block in the Windows code page
    // (a byte 0xFF, which UTF-8 never has, is escaped for it): a block that
    // is no UTF-8 is read as Windows-1252 rather than dropped.
    if (QString::fromUtf8(block.constData(), block.size()).toUtf8() != block) {
        // The test above is a round trip: a lone byte 0xE9 decodes to U+FFFD, which encodes as
        // three other bytes, so the block differs and is taken as no UTF-8. MIB 2252 is
        // Windows-1252.
        if (QTextCodec* codec = QTextCodec::codecForMib(2252))
            block = codec->toUnicode(block).toUtf8();
    }
    PqnOptionsHandler handler;
    Xml::Parser parser(&handler, false, nullptr);
    // Fed to the parser first; the block then follows as the rest of the same XML document.
    static char const decl[] = "<?xml version=\"1.0\"?>";
    if (parser.parse(decl, sizeof decl - 1, false) &&
        parser.parse(block.constData(), static_cast<unsigned>(block.size()), true)) {
        // Taken over only when the whole block has parsed. Otherwise both members stay empty, as
        // writeNotebook() cleared them before.
        mScript = handler.script;
        mCommands = handler.commands;
    }
}

int PqnToKqConvert::writeNotebook(std::FILE* file)
{
    char magic[7];
    // Reads the seven bytes again although isPqnFile() knows them, because the position must end
    // up behind them and convert() can be called without that test.
    if (std::fread(magic, 1, sizeof magic, file) != sizeof magic)
        return 2;
    bool const v150 = std::memcmp(magic, "\\pqn150", 7) == 0;
    if (!v150 && std::memcmp(magic, "\\pqn140", 7) != 0)
        return 5;

    mScript.clear();
    mCommands.clear();
    if (v150) {
        // A block too large for memory is dropped like one that does not
        // parse; the conversion goes on behind it.
        QByteArray block;
        bool fits = true;
        int ch;
        // The block ends at the byte 0xFF, which is consumed but not stored, and inside it 0x01
        // stands for a 0xFF. The bytes 41 01 42 FF therefore give 41 FF 42.
        while ((ch = std::getc(file)) != EOF && ch != 0xff) {
            // Reading goes on without storing, because the end mark has to be found before the RTF
            // body can start.
            if (!fits)
                continue;
            try {
                block.append(ch == 0x01 ? char(0xff) : char(ch));
            } catch (std::bad_alloc const&) {
                fits = false;
                // Releases the memory gathered so far, so that the rest of the conversion can use
                // it.
                block = QByteArray();
            }
        }
        try {
            if (fits)
                readOptions(std::move(block));
        } catch (std::bad_alloc const&) {
            // The exception may have come between the two assignments in readOptions(), so both
            // are emptied and no half result is written.
            mScript.clear();
            mCommands.clear();
        }
    }

    // Both passes start here, the second by seeking back, so the source must be seekable.
    long const start = std::ftell(file);
    if (start < 0)
        return 2;

    // This pass writes nothing. It has to finish before the sheet header, which lists each style
    // the body will refer to.
    initRtfParser(true);
    // The reader's own codes tell its errors apart, but callers of this method see a single 5 for
    // them.
    if (ecRtfParse(file) != 0)
        return 5;

    try {
        writeFixedMembers();
        auto writer = std::make_unique<ZipArchiveEntryWriter>(static_cast<zipFile>(mZip),
                                                              QStringLiteral("_sheet0.xml"));
        if (!writer->open(QIODevice::WriteOnly))
            return 3;
        // Handed over only once it is open, so closeTarget() never meets an entry that was not
        // opened.
        mOut = std::move(writer);
        writeSheetHeader();
    } catch (IOException const&) {
        return 3;
    }

    // Besides moving back, fseek() clears the end-of-file mark; without that the second pass would
    // read nothing.
    if (std::fseek(file, start, SEEK_SET) != 0)
        return 2;
    try {
        initRtfParser(false);
        if (ecRtfParse(file) != 0)
            return 5;
        // Also closes the block that the last paragraph left open, so it must come before the
        // entry is closed.
        writeSheetFooter();
    } catch (IOException const&) {
        return 3;
    }
    mOut->close();
    mOut.reset();
    // The archive's directory is written on closing, so a full disk may show up only here and the
    // result must be checked. mZip is cleared even after a failure, which keeps closeTarget() from
    // closing it again.
    int const rc = zipClose(static_cast<zipFile>(mZip), nullptr);
    mZip = nullptr;
    return rc == ZIP_OK ? 0 : 3;
}

// Fixed members -------------------------------------------------------------

void PqnToKqConvert::writeFixedMembers()
{
    // The type comes first and uncompressed, so it can be read as plain bytes near the start of
    // the archive.
    ZipArchiveEntryWriter out(static_cast<zipFile>(mZip), QStringLiteral("_mimetype.txt"));
    out.setCompress(false);
    if (!out.open(QIODevice::WriteOnly))
        throw IOException(IOException::WriteFailed);
    putXmlRaw(out, "application/x-kalix-notebook+zip\n");
    out.close();

    // The same writer serves the next member, which is possible because the previous entry has
    // been closed. Compression stays on for the settings as well.
    out.setFileName(QStringLiteral("_content.xml"));
    out.setCompress(true);
    if (!out.open(QIODevice::WriteOnly))
        throw IOException(IOException::WriteFailed);
    putXmlRaw(out, kDeclaration);
    putXmlRaw(out, "<content>\n<sheet name=\"_sheet0.xml\" main=\"1\"/>\n</content>\n");
    out.close();

    out.setFileName(QStringLiteral("_settings.xml"));
    if (!out.open(QIODevice::WriteOnly))
        throw IOException(IOException::WriteFailed);
    putXmlRaw(out, kDeclaration);
    putXmlRaw(out, "<settings>\n");
    // The element is left out when both texts are empty. The script goes into an attribute and the
    // commands into the element's text, so either may be present alone.
    if (!mScript.isEmpty() || !mCommands.isEmpty()) {
        if (!mScript.isEmpty()) {
            putXmlRaw(out, "<startUp");
            putAttr(out, "script", mScript);
            putXmlRaw(out, ">");
        } else {
            putXmlRaw(out, "<startUp>");
        }
        putXmlCData(out, mCommands.constData(), mCommands.size());
        putXmlRaw(out, "</startUp>\n");
    }
    putXmlRaw(out,
              "<styles>\n"
              "<textStyle id=\"Text\" default=\"body\" family=\"Generic Serif\" size=\"11\"/>\n"
              "<textStyle id=\"Table Cell Text\" default=\"td\" family=\"Generic Serif\" "
              "size=\"9\"/>\n"
              "<textStyle id=\"Input Text\" default=\"kxIn\" family=\"Generic Monospace\" "
              "size=\"11\" color=\"#ff0000\"/>\n"
              "<textStyle id=\"Output Text\" default=\"kxOut\" family=\"Generic Monospace\" "
              "size=\"11\" color=\"#5500ff\"/>\n"
              "<mathStyle id=\"Math\" default=\"kxOut\" family=\"Generic Serif\" size=\"11\" "
              "color=\"#5500ff\"/>\n"
              "<paraStyle id=\"Paragraph\" default=\"body\"/>\n"
              "<paraStyle id=\"Table Cell Paragraph\" default=\"td\"/>\n"
              "<paraStyle id=\"Input Paragraph\" default=\"kxIn\"/>\n"
              "<paraStyle id=\"Output Paragraph\" default=\"kxOut\" wrap=\"0\"/>\n"
              "<tableStyle id=\"Table\" default=\"body\" border=\"17\" padding=\"116\"/>\n"
              "<frameStyle id=\"Frame\" default=\"body\" border=\"17\" padding=\"116\"/>\n"
              "<frameStyle id=\"Calculation\" default=\"calc\" border=\"17\" padding=\"116\"/>\n"
              "<pageStyle id=\"Page\" default=\"body\"/>\n"
              "</styles>\n"
              "</settings>\n");
    out.close();
}

void PqnToKqConvert::writeSheetHeader()
{
    QIODevice& out = *mOut;
    putXmlRaw(out, kDeclaration);
    putXmlRaw(out, "<sheet>\n<styles>\n");
    static char const* const kBool[] = {"0", "1"};
    // The map yields the styles in sort order, not by number. That does no harm, since the body
    // refers to them by id.
    for (auto const& [chp, number] : mTextStyles) {
        putXmlRaw(out, "<textStyle");
        putAttr(out, "id", "_T" + QByteArray::number(number));
        // A font number without an entry in the font table leaves the family out of the style.
        auto const font = mFonts.find(chp.font);
        if (font != mFonts.end())
            putAttr(out, "family", font->second.name);
        // RTF counts font sizes in half points: 24 becomes 12, and 21 is cut to 10.
        putAttr(out, "size", chp.size / 2);
        putAttr(out, "italic", kBool[chp.italic]);
        putAttr(out, "bold", kBool[chp.bold]);
        putAttr(out, "underline", kBool[chp.underline]);
        putAttr(out, "strikeout", kBool[chp.strike]);
        // An index outside the colour table, negative ones included, gives black.
        unsigned const rgb = chp.color >= 0 && static_cast<std::size_t>(chp.color) < mColors.size()
                                 ? mColors[static_cast<std::size_t>(chp.color)]
                                 : 0u;
        // Room for the hash, six digits and the terminator; the mask below keeps the number at six
        // digits. A pure red is written as #ff0000.
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06x", rgb & 0xffffffu);
        putAttr(out, "color", colour);
        putXmlRaw(out, "/>\n");
    }
    static char const* const kAlign[] = {"Left", "Right", "Center", "Justify"};
    for (auto const& [para, number] : mParaStyles) {
        putXmlRaw(out, "<paraStyle");
        putAttr(out, "id", "_P" + QByteArray::number(number));
        // The order of kAlign matches the values that the table gives to ql, qr, qc and qj. The
        // mask keeps any other value inside the array.
        putAttr(out, "alignment", kAlign[para.just & 3]);
        putAttr(out, "wrap", kBool[para.wrap]);
        putAttr(out, "leftMargin", para.left);
        putXmlRaw(out, "/>\n");
    }
    // _F0 is the frame style that openInput() names for its calc elements.
    putXmlRaw(out, "<frameStyle id=\"_F0\" border=\"17\" padding=\"116\"/>\n</styles>\n<body>\n");
}

void PqnToKqConvert::writeSheetFooter()
{
    // True, because an input without output still has its calc element open at the end.
    flushBlock(true);
    putXmlRaw(*mOut, "</body>\n</sheet>\n");
}

// Fonts, colours and code pages ---------------------------------------------

int PqnToKqConvert::codePageOfCharset(int charset) const
{
    // Translates the charset number of an RTF font into a Windows code page. Unlisted numbers fall
    // back to the page of the document.
    switch (charset) {
    case 0:
        return 1252;
    case 238:
        return 1250;
    case 204:
        return 1251;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 163:
        return 1258;
    case 222:
        return 874;
    case 128:
        return 932;
    case 134:
        return 936;
    case 129:
        return 949;
    case 136:
        return 950;
    case 130:
        // codePage2Mib() has no number for 1361, so setCodec() warns and turns to the document's
        // page for such fonts.
        return 1361;
    case 2:
        // 42 stands for the Symbol font, which toUtf8() decodes by table instead of a codec.
        return 42;
    case -1:
        // fontEntry() sets -1 for symbol fonts it cannot decode. The resulting page 0 makes
        // toUtf8() and putCData() drop their characters.
        return 0;
    default:
        return mDocCodePage;
    }
}

int PqnToKqConvert::spanCodePage() const
{
    auto const font = mFonts.find(mChp.font);
    return font == mFonts.end() ? mDocCodePage : codePageOfCharset(font->second.charset);
}

void PqnToKqConvert::warnNoMib(int codePage)
{
    // One warning for each page in a conversion. The set is cleared for the first pass only, so
    // the second does not repeat the messages.
    if (mWarnedPages.contains(codePage))
        return;
    mWarnedPages.insert(codePage);
    warning() << "no MIB for codepage " << codePage << ".\n";
}

// Makes mCodec fit the page as well as possible and tells whether there is a codec to use. True
// does not promise the requested page: the codec may belong to the document's page, to
// Windows-1252 or to the page used before.
bool PqnToKqConvert::setCodec(int codePage)
{
    if (codePage == mCodecPage && mCodec)
        return true;
    // Page 0 means that characters are dropped, so the codec is cleared and no fallback is tried.
    if (codePage == 0) {
        mCodec = nullptr;
        mCodecPage = 0;
        return false;
    }
    int mib = codePage2Mib(codePage);
    if (!mib) {
        warnNoMib(codePage);
        // Without a MIB number the page of the document takes over, and Windows-1252 if that one
        // has none either.
        codePage = mDocCodePage;
        mib = codePage2Mib(codePage);
        if (!mib) {
            codePage = 1252;
            mib = 2252;
        }
    }
    // Different pages can end at the same MIB number through the fallback above; the codec already
    // loaded is then kept.
    if (mCodec && mCodec->mibEnum() == mib)
        return true;
    if (QTextCodec* codec = QTextCodec::codecForMib(mib)) {
        mCodec = codec;
        mCodecPage = codePage;
        return true;
    }
    if (!mWarnedMibs.contains(mib)) {
        mWarnedMibs.insert(mib);
        warning() << "no codec for MIB " << mib << ".\n";
    }
    // Qt was built without the wanted codec. One loaded earlier is kept rather than replaced by a
    // guess.
    if (mCodec)
        return true;
    int const docMib = codePage2Mib(mDocCodePage);
    if (QTextCodec* codec = docMib ? QTextCodec::codecForMib(docMib) : nullptr) {
        mCodec = codec;
        mCodecPage = mDocCodePage;
    } else {
        mCodec = QTextCodec::codecForMib(2252);
        mCodecPage = 1252;
    }
    return mCodec != nullptr;
}

bool PqnToKqConvert::isLeadByte(unsigned char byte, int codePage)
{
    // These pages need no test: 1250 to 1258 use one byte for a character, and 42 and 0 have no
    // codec.
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 42 || codePage == 0)
        return false;
    if (!setCodec(codePage) || !mCodec)
        return false;
    std::unique_ptr<QTextDecoder> decoder(mCodec->makeDecoder());
    char const c = static_cast<char>(byte);
    // A decoder that gets the first half of a two-byte character returns nothing and waits for
    // more. On page 932 the byte 0x82 gives an empty string and is a lead byte, while 0x41 gives
    // A. The decoder is made anew for each test, so no half character is carried over.
    return decoder->toUnicode(&c, 1).isEmpty();
}

QByteArray PqnToKqConvert::toUtf8(QByteArray const& bytes, int codePage)
{
    if (codePage == 0)
        return {};
    if (codePage == 42) {
        QString text;
        for (char c : bytes) {
            unsigned char const b = static_cast<unsigned char>(c);
            // Bytes that the table maps to 0 have no character and are left out.
            if (unsigned short const u = symbolToUnicode(b))
                text.append(QChar(u));
        }
        return text.toUtf8();
    }
    if (setCodec(codePage) && mCodec)
        return mCodec->toUnicode(bytes).toUtf8();
    // Reached when no codec could be found; the caller then gets the bytes unconverted.
    return bytes;
}

// A two-byte character must arrive here in one call, because each call is decoded on its own.
void PqnToKqConvert::putCData(char const* bytes, int length, int codePage)
{
    if (codePage == 0 || length <= 0)
        return;
    QByteArray const raw(bytes, length);
    // Without a codec the bytes are not run through a QString. They get the same filter against
    // control characters that dropControls() applies.
    if (codePage != 42 && !(setCodec(codePage) && mCodec)) {
        QByteArray kept;
        for (char c : raw)
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                kept.append(c);
        putXmlCData(*mOut, kept.constData(), kept.size());
        return;
    }
    putEscaped(*mOut, QString::fromUtf8(toUtf8(raw, codePage)));
}

void PqnToKqConvert::fontEntry(FontFace face)
{
    // Charset 2 marks a symbol font, but the only table at hand is that for Symbol itself.
    // Characters of other symbol fonts would come out as wrong signs, so they are dropped by way
    // of charset -1.
    if (face.charset == 2 && face.name != "Symbol") {
        warning() << "unknown symbol font '" << face.name.constData()
                  << "', characters will be ignored.\n";
        face.charset = -1;
    }
    // Control characters would make the sheet's style attribute unreadable.
    QByteArray const utf8 = toUtf8(face.name, mDocCodePage);
    QString name = QString::fromUtf8(utf8.constData(), utf8.size());
    dropControls(name);
    face.name = name.toUtf8();
    // Runs on the converted name, since that is compared with the installed families in UTF-8.
    substituteFont(face);
    // emplace() keeps an existing entry, so the first font with a given number stays and a later
    // one is ignored.
    mFonts.emplace(face.number, face);
}

void PqnToKqConvert::substituteFont(FontFace& face)
{
    if (mFontSubstitution == NoSubstitution || face.charset == -1)
        return;
    // Families 1 to 3 come from froman, fswiss and fmodern and have a generic counterpart. Others
    // keep their own name, except Symbol, which is replaced by the serif face whatever its family.
    if (face.charset != 2 && (face.family < 1 || face.family > 3)) {
        warning() << "can not substitute font '" << face.name.constData() << "'.\n";
        return;
    }
    QByteArray const generic = face.charset == 2 || face.family == 1 ? "Generic Serif"
                               : face.family == 2                    ? "Generic Sans Serif"
                                                                     : "Generic Monospace";
    if (mFontSubstitution == SubstituteAll) {
        face.name = generic;
        return;
    }
    // The list of installed families is read once, when the first font needs it.
    if (!mFamiliesKnown) {
        mFamiliesKnown = true;
        // QFontDatabase needs a running QGuiApplication. Without one the set stays empty, and each
        // font that gets this far is replaced by its generic name.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            for (QString family : QFontDatabase().families()) {
                // Qt adds the foundry in brackets where a family comes from several, as in "Name
                // [Foundry]"; the notebook has just "Name".
                int const cut = family.indexOf(QLatin1String(" ["));
                if (cut > 0)
                    family.truncate(cut);
                mInstalledFamilies.insert(family.toUtf8());
            }
        }
    }
    if (!mInstalledFamilies.contains(face.name))
        face.name = generic;
}

void PqnToKqConvert::colorEntry()
{
    // Packs the parts as 0xRRGGBB: red 255, green 128 and blue 0 give 0xff8000. The position in
    // mColors is the number that \cf refers to.
    mColors.push_back(((mColorDef.red & 0xffu) << 16) | ((mColorDef.green & 0xffu) << 8) |
                      (mColorDef.blue & 0xffu));
}

// Writer --------------------------------------------------------------------

QByteArray PqnToKqConvert::paraStyleId(bool wrap) const
{
    // The key has to be built as in nextRegion(), with wrap true for text only, or the lookup
    // misses the entry of the first pass and falls back to 0.
    auto const it = mParaStyles.find(ParaProp{mPap.left, mPap.just, wrap});
    return "_P" + QByteArray::number(it == mParaStyles.end() ? 0 : it->second);
}

QByteArray PqnToKqConvert::textStyleId(CHP const& chp) const
{
    auto const it = mTextStyles.find(chp);
    return "_T" + QByteArray::number(it == mTextStyles.end() ? 0 : it->second);
}

void PqnToKqConvert::flushSpan()
{
    if (!mSpanOpen)
        return;
    putXmlRaw(*mOut, "</s>");
    mSpanOpen = false;
    // Between spans the page of the document applies. A lead byte still waiting for its partner is
    // given up.
    mSpanCodePage = mDocCodePage;
    mLeadByte = -1;
    // Makes the next character open a new span, even if its format is the same.
    mChpChanged = true;
}

// Closes the open block, if there is one. closeCalc matters for input only: false leaves the calc
// element open for the output that follows, while an output block always ends its calc.
void PqnToKqConvert::flushBlock(bool closeCalc)
{
    if (mBlock == NoBlock)
        return;
    // The span lies inside the block, so its end tag has to be written first.
    flushSpan();
    QIODevice& out = *mOut;
    switch (mBlock) {
    case TextBlock:
        putXmlRaw(out, "</p>\n");
        break;
    case InputBlock:
        putXmlRaw(out, "</kxLang>\n</kxIn>\n");
        if (closeCalc)
            putXmlRaw(out, "</calc>\n");
        break;
    case OutputBlock:
        putXmlRaw(out, "</kxOut>\n</cStep>\n</calc>\n");
        break;
    case NoBlock:
        break;
    }
    mBlock = NoBlock;
}

void PqnToKqConvert::openText()
{
    QIODevice& out = *mOut;
    putXmlRaw(out, "<p");
    putAttr(out, "style", paraStyleId(true));
    putXmlRaw(out, " textStyle=\"_T0\">");
    mBlock = TextBlock;
}

// Opens a calc element with its input. With empty set the input is complete at once and mBlock is
// left alone, as there is nothing for flushBlock() to close; the output that must follow closes
// the calc.
void PqnToKqConvert::openInput(bool empty)
{
    QIODevice& out = *mOut;
    putXmlRaw(out, "<calc style=\"_F0\">\n<kxIn");
    putAttr(out, "style", paraStyleId(false));
    putXmlRaw(out, " textStyle=\"_T0\">\n");
    if (empty) {
        putXmlRaw(out, "<kxLang/>\n</kxIn>\n");
    } else {
        putXmlRaw(out, "<kxLang>\n");
        mBlock = InputBlock;
    }
}

// Needs an open calc whose input has been ended, as openInput(true) or flushBlock(false) leaves
// it.
void PqnToKqConvert::openOutput()
{
    QIODevice& out = *mOut;
    putXmlRaw(out, "<cStep>\n<kxOp name=\"eval\"/>\n<kxOut");
    putAttr(out, "style", paraStyleId(false));
    putXmlRaw(out, " textStyle=\"_T0\">");
    mBlock = OutputBlock;
}

void PqnToKqConvert::putLineSeparator()
{
    // Text has to lie in a span, so a separator gets one of its own when none is open.
    if (mSpanOpen) {
        putXmlRaw(*mOut, kLineSeparator);
    } else {
        putXmlRaw(*mOut, "<s style=\"_T0\">");
        putXmlRaw(*mOut, kLineSeparator);
        putXmlRaw(*mOut, "</s>");
    }
}

// Decides the region of a paragraph when its first character or its end arrives, because the
// indents that determine it are known only then. mKind is 0 until that is done.
void PqnToKqConvert::nextRegion()
{
    if (mKind != 0)
        return;
    mChpChanged = true;
    int const k = regionKind(mPap.right);
    if (mFirstPass) {
        mKind = k;
        // The first pass just records the style. Numbers follow the order of appearance, starting
        // from 0.
        ParaProp const key{mPap.left, mPap.just, k == 1};
        if (!mParaStyles.count(key)) {
            int const number = static_cast<int>(mParaStyles.size());
            mParaStyles.emplace(key, number);
        }
        mSpanOpen = false;
        return;
    }
    int const p = mPrevKind;
    switch (k) {
    case 1:
        // Text lines are joined into one paragraph until a blank line comes. With mBreakLines off,
        // the lines "ab", "cd", an empty one and "ef" give two paragraphs, "ab cd " and "ef": the
        // empty line still adds its space, then makes "ef" start anew.
        if (p == 1 && !mPrevBlank && !mBreakLines) {
            // The space joins the lines: a span of a font whose characters
            // are dropped (code page 0) must not swallow it.
            char const space = ' ';
            putCData(&space, 1, mSpanCodePage != 0 ? mSpanCodePage : mDocCodePage);
        } else {
            if (p != 0)
                flushBlock(true);
            openText();
        }
        mKind = 1;
        break;
    case 2:
        if (p != 0)
            flushBlock(true);
        openInput(false);
        mKind = 2;
        break;
    case 3:
        // A further input line continues the block before it. Without one it is treated as a first
        // line and gets kind 2, so the next line finds an input to continue.
        if (p == 2 || p == 3) {
            putLineSeparator();
            mKind = 3;
        } else {
            if (p != 0)
                flushBlock(true);
            openInput(false);
            mKind = 2;
        }
        break;
    case 4:
    case 5:
        // Only a further line joins the output before it; a first output line always opens a new
        // one.
        if (k == 5 && (p == 4 || p == 5)) {
            putLineSeparator();
            mKind = 5;
            break;
        }
        // Output directly behind input shares its calc. Output after anything else gets a calc
        // with an empty input. Paragraphs of the kinds 2, 3, 4 and 5 in a row thus form a single
        // calc with two input and two output lines.
        if (p == 2 || p == 3) {
            flushBlock(false);
        } else {
            if (p != 0)
                flushBlock(true);
            openInput(true);
        }
        openOutput();
        mKind = 4;
        break;
    }
}

void PqnToKqConvert::putSpan()
{
    if (mFirstPass) {
        // The first format met gets the number 0, and _T0 is also what the blocks name as their
        // default text style.
        if (!mTextStyles.count(mChp)) {
            int const number = static_cast<int>(mTextStyles.size());
            mTextStyles.emplace(mChp, number);
        }
    } else {
        flushSpan();
        putXmlRaw(*mOut, "<s");
        putAttr(*mOut, "style", textStyleId(mChp));
        putXmlRaw(*mOut, ">");
    }
    mSpanOpen = true;
    mChpChanged = false;
    mLeadByte = -1;
    // Set in both passes, so that lead bytes are recognized alike and the passes stay in step.
    mSpanCodePage = spanCodePage();
}

void PqnToKqConvert::ecPrintChar(int ch)
{
    // The region must be settled before the span, since opening a region asks for a new span.
    if (mKind == 0)
        nextRegion();
    if (mChpChanged)
        putSpan();
    // A zero opens region and span like any character but adds no text.
    if (ch == 0)
        return;
    // The second byte is taken without a test, as its value alone may look like an ordinary
    // character. On page 932, 0x82 is held back, and the following 0xA0 completes the pair, which
    // is then written as one character.
    if (mLeadByte >= 0) {
        if (!mFirstPass) {
            char const pair[2] = {static_cast<char>(mLeadByte), static_cast<char>(ch)};
            putCData(pair, 2, mSpanCodePage);
        }
        mLeadByte = -1;
    } else if (isLeadByte(static_cast<unsigned char>(ch), mSpanCodePage)) {
        mLeadByte = ch;
    } else {
        // Blanks and tabs alone leave the line blank, which ends a run of joined text lines.
        if (ch != ' ' && ch != '\t')
            mBlank = false;
        if (!mFirstPass) {
            char const c = static_cast<char>(ch);
            putCData(&c, 1, mSpanCodePage);
        }
    }
}

void PqnToKqConvert::onParagraphEnd()
{
    // An empty paragraph has had no character yet, so its region is opened here; without that,
    // blank lines would vanish from the sheet.
    if (mKind == 0)
        nextRegion();
    mPrevKind = mKind;
    mPrevBlank = mBlank;
    // The next paragraph is left undecided, as \pard and \ri may still change its indents.
    mKind = 0;
    mBlank = true;
}

// RTF reader ----------------------------------------------------------------

void PqnToKqConvert::initRtfParser(bool firstPass)
{
    // Both passes begin from the same reader state; a value carried over from the first would make
    // the second find styles that were never recorded.
    mFirstPass = firstPass;
    mDepth = 0;
    mSkipUnknown = false;
    mBinCount = 0;
    mLastNumber = 0;
    mRds = rdsNorm;
    mRis = risNorm;
    mHexFirst = true;
    mHexValue = 0;
    mChp = CHP();
    mPap = PAP();
    mSep = SEP();
    mDop = DOP();
    mPic = PIC();
    mFontDef = FontDef();
    mColorDef = ColorDef();
    mStack.clear();
    mDocCodePage = 1252;
    mSpanCodePage = 1252;
    mLeadByte = -1;

    mKind = mPrevKind = 0;
    mBlank = mPrevBlank = true;
    mBlock = NoBlock;
    mSpanOpen = false;
    mChpChanged = true;

    // The tables survive into the second pass, which looks up fonts, colours and style numbers in
    // them.
    if (firstPass) {
        mWarnedPages.clear();
        mWarnedMibs.clear();
        mFontName.clear();
        mColors.clear();
        mFonts.clear();
        mTextStyles.clear();
        mParaStyles.clear();
    }
}

int PqnToKqConvert::ecRtfParse(std::FILE* file)
{
    int ch;
    while ((ch = std::getc(file)) != EOF) {
        int ec = 0;
        // Tested before all else, because binary data may contain braces, backslashes and line
        // ends that must not be read as RTF.
        if (mRis == risBin) {
            ec = ecParseChar(ch);
        } else if (ch == '\r' || ch == '\n') {
            // Raw line ends have no meaning in RTF; paragraphs end with \par.
            continue;
        } else if (ch == '\\') {
            ec = ecParseRtfKeyword(file);
        } else if (ch == '{') {
            ec = ecPushRtfState();
        } else if (ch == '}') {
            ec = ecPopRtfState();
        } else if (mRis == risHex) {
            // The two digits behind \' arrive one at a time. For \'e9 the first leaves 14 in
            // mHexValue, and the second gives 14 * 16 + 9 = 233. Anything but a hex digit ends the
            // pass with 4.
            int digit;
            if (ch >= '0' && ch <= '9')
                digit = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                digit = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F')
                digit = ch - 'A' + 10;
            else
                return 4;
            if (mHexFirst) {
                mHexValue = digit;
                mHexFirst = false;
            } else {
                // The state returns to normal before the character is passed on, so the next byte
                // is read as ordinary text.
                mRis = risNorm;
                mHexFirst = true;
                ec = ecParseChar(mHexValue * 16 + digit);
            }
        } else if (mRis == risNorm) {
            ec = ecParseChar(ch);
        } else {
            return 6;
        }
        if (ec)
            return ec;
    }
    // The file ended inside a group, so it is cut short.
    return mDepth > 0 ? 3 : 0;
}

int PqnToKqConvert::ecParseRtfKeyword(std::FILE* file)
{
    int ch = std::getc(file);
    if (ch == EOF)
        return 7;
    char keyword[kKeywordMax + 1];
    // A control symbol is a single character that is no letter. It takes no number, and a blank
    // behind it is text, so nothing more is read.
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) {
        keyword[0] = static_cast<char>(ch);
        keyword[1] = 0;
        return ecTranslateKeyword(keyword, 0, false);
    }
    int n = 0;
    while ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
        // Letters beyond the limit are read but not stored; otherwise they would appear as text.
        if (n < kKeywordMax)
            keyword[n++] = static_cast<char>(ch);
        ch = std::getc(file);
    }
    keyword[n] = 0;
    bool negative = false;
    if (ch == '-') {
        negative = true;
        ch = std::getc(file);
        if (ch == EOF)
            return 7;
    }
    bool hasParam = false;
    long long value = 0;
    int digits = 0;
    while (ch >= '0' && ch <= '9') {
        hasParam = true;
        // Growth stops once the value exceeds INT_MAX, so the long long cannot overflow however
        // many digits follow. The result is then cut to INT_MAX.
        if (digits++ < kKeywordMax && value <= INT_MAX)
            value = value * 10 + (ch - '0');
        ch = std::getc(file);
    }
    if (value > INT_MAX)
        value = INT_MAX;
    // Kept for \bin and \ansicp, whose handler gets no parameter. It holds the digits without the
    // sign.
    if (hasParam)
        mLastNumber = static_cast<long>(value);
    // One blank behind a keyword belongs to it and is swallowed. Any other character goes back to
    // be read as usual: \li-360\b gives li with -360, and the backslash then starts the next
    // keyword.
    if (ch != ' ' && ch != EOF)
        std::ungetc(ch, file);
    int const param = static_cast<int>(negative ? -value : value);
    return ecTranslateKeyword(keyword, param, hasParam);
}

int PqnToKqConvert::ecTranslateKeyword(char const* keyword, int param, bool hasParam)
{
    SymEntry const* sym = nullptr;
    for (SymEntry const& entry : rgsymRtf)
        if (std::strcmp(entry.keyword, keyword) == 0) {
            sym = &entry;
            break;
        }
    // The star applies to the very next keyword, so the flag is taken and cleared at once. In a
    // group that starts with \* and an unlisted keyword, the rest is skipped until the closing
    // brace restores the destination.
    bool const skipUnknown = mSkipUnknown;
    mSkipUnknown = false;
    if (!sym) {
        if (skipUnknown)
            mRds = rdsSkip;
        return 0;
    }
    switch (sym->kind) {
    case kwChar:
        return ecParseChar(sym->index);
    case kwDest:
        return ecChangeDest(sym->index);
    case kwProp:
        // The number from the file counts only if there is one and the entry does not insist on
        // its default.
        return ecApplyPropChange(sym->index, sym->always || !hasParam ? sym->dflt : param);
    case kwSpec:
        return ecParseSpecialKeyword(sym->index);
    }
    return 5;
}

int PqnToKqConvert::ecApplyPropChange(int prop, int value)
{
    // Formats inside a skipped group must not reach the text; only the brace that ends the group
    // leaves this state.
    if (mRds == rdsSkip)
        return 0;
    switch (prop) {
    case ipropLeftInd:
        mPap.left = value;
        break;
    case ipropRightInd:
        mPap.right = value;
        break;
    case ipropFirstInd:
        mPap.first = value;
        break;
    case ipropJust:
        mPap.just = value & 0xff;
        break;
    case ipropCols:
        mSep.cols = value;
        break;
    case ipropSbk:
        mSep.sbk = value;
        break;
    case ipropPgnX:
        mSep.pgnX = value;
        break;
    case ipropPgnY:
        mSep.pgnY = value;
        break;
    case ipropPgnFormat:
        mSep.pgnFormat = value;
        break;
    case ipropXaPage:
        mDop.width = value;
        break;
    case ipropYaPage:
        mDop.height = value;
        break;
    case ipropXaLeft:
        mDop.left = value;
        break;
    case ipropXaRight:
        mDop.right = value;
        break;
    case ipropYaTop:
        mDop.top = value;
        break;
    case ipropYaBottom:
        mDop.bottom = value;
        break;
    case ipropPgnStart:
        mDop.pgnStart = value;
        break;
    case ipropFacingp:
        mDop.facing = value;
        break;
    case ipropLandscape:
        mDop.landscape = value;
        break;
    case ipropPicType:
        mPic.type = value;
        break;
    case ipropPicW:
        mPic.w = value;
        break;
    case ipropPicH:
        mPic.h = value;
        break;
    case ipropPicGoalW:
        mPic.goalW = value;
        break;
    case ipropPicGoalH:
        mPic.goalH = value;
        break;
    case ipropPicScaleX:
        mPic.scaleX = value;
        break;
    case ipropPicScaleY:
        mPic.scaleY = value;
        break;
    case ipropFontFamily:
        mFontDef.family = value;
        break;
    case ipropFontCharset:
        mFontDef.charset = value;
        break;
    case ipropRed:
        mColorDef.red = value;
        break;
    case ipropGreen:
        mColorDef.green = value;
        break;
    case ipropBlue:
        mColorDef.blue = value;
        break;
    default:
        // What remains either changes the character format or depends on the destination.
        return ecParseSpecialProperty(prop, value);
    }
    return 0;
}

int PqnToKqConvert::ecParseSpecialProperty(int prop, int value)
{
    switch (prop) {
    case ipropFont:
        // In the text \f selects a font; in the font table it gives the number of the entry being
        // defined.
        if (mRds == rdsNorm) {
            mChp.font = value;
            characterPropertiesChanged();
        } else if (mRds == rdsFontTbl) {
            mFontDef.number = value;
        }
        return 0;
    case ipropFontSize:
        mChp.size = value;
        break;
    case ipropColor:
        mChp.color = value;
        break;
    case ipropBold:
        mChp.bold = value != 0;
        break;
    case ipropItalic:
        mChp.italic = value != 0;
        break;
    case ipropUnderline:
        mChp.underline = value != 0;
        break;
    case ipropStrike:
        mChp.strike = value != 0;
        break;
    case ipropUlNone:
        mChp.underline = false;
        break;
    case ipropPlain:
        mChp = CHP();
        break;
    case ipropPard:
        mPap = PAP();
        // Returns early, as does \sectd, because the character format is not touched.
        return 0;
    case ipropSectd:
        mSep = SEP();
        return 0;
    default:
        return 5;
    }
    // Reached by the cases that changed mChp; the others have returned.
    characterPropertiesChanged();
    return 0;
}

int PqnToKqConvert::ecChangeDest(int dest)
{
    // A destination inside a skipped group is skipped too; switching here would bring hidden text
    // back.
    if (mRds == rdsSkip)
        return 0;
    switch (dest) {
    case idestPict:
        mRds = rdsPict;
        break;
    case idestFontTbl:
        mRds = rdsFontTbl;
        break;
    case idestColorTbl:
        mRds = rdsColorTbl;
        break;
    default:
        mRds = rdsSkip;
        break;
    }
    return 0;
}

int PqnToKqConvert::ecParseSpecialKeyword(int action)
{
    // \bin is obeyed even in a skipped group. Its bytes have to be counted off, or a brace among
    // them would upset the nesting.
    if (mRds == rdsSkip && action != ipfnBin)
        return 0;
    switch (action) {
    case ipfnBin:
        mRis = risBin;
        mBinCount = mLastNumber;
        return 0;
    case ipfnHex:
        // The digits are read by ecRtfParse(), which delivers the finished character through
        // ecParseChar().
        mRis = risHex;
        return 0;
    case ipfnSkipDest:
        mSkipUnknown = true;
        return 0;
    case ipfnPar:
        onParagraphEnd();
        return 0;
    case ipfnAnsiCp:
        // Code page 0 drops characters (fonts of charset -1); as the page of
        // the document it would silently empty the notebook, so it is taken
        // as a page without decoder.
        if (mLastNumber == 0) {
            warnNoMib(0);
            return 0;
        }
        // The current span changes along with the document; the page of later spans is found
        // through their font.
        mDocCodePage = mSpanCodePage = static_cast<int>(mLastNumber);
        return 0;
    default:
        return 5;
    }
}

int PqnToKqConvert::ecPushRtfState()
{
    // Bounds the stack for files with endless opening braces; the code 2 ends the pass.
    if (mDepth >= kMaxDepth)
        return 2;
    mStack.push_back(Saved{mChp, mPap, mSep, mDop, mRds, mRis, mPic, mFontDef});
    ++mDepth;
    // A group starts in the normal reading state; the former one returns with the closing brace.
    mRis = risNorm;
    return 0;
}

int PqnToKqConvert::ecPopRtfState()
{
    // A closing brace without a partner ends the pass.
    if (mStack.empty())
        return 1;
    Saved const& saved = mStack.back();
    // Runs before the restore, while mRds still names the destination that is ending. Groups
    // nested inside a destination have the same value saved and do not trigger it.
    if (mRds != saved.rds)
        ecEndGroupAction(mRds);
    characterPropertiesChanged();
    mChp = saved.chp;
    mPap = saved.pap;
    mSep = saved.sep;
    mDop = saved.dop;
    mRds = saved.rds;
    mRis = saved.ris;
    mPic = saved.pic;
    mFontDef = saved.font;
    // saved refers to the top of the stack, so it must not be used after this.
    mStack.pop_back();
    --mDepth;
    return 0;
}

void PqnToKqConvert::ecEndGroupAction(RDS rds)
{
    // A table that ends without a single entry gets one, so that colour number 0 is defined.
    if (rds == rdsColorTbl && mFirstPass && mColors.empty())
        mColors.push_back(0xffffffu);
}

int PqnToKqConvert::ecParseChar(int ch)
{
    // Each byte of binary data counts down. After \bin3 the count goes to 2, 1 and 0, and the
    // third byte, still passed on below, switches back to normal reading.
    if (mRis == risBin && --mBinCount <= 0)
        mRis = risNorm;
    switch (mRds) {
    case rdsNorm:
        ecPrintChar(ch);
        break;
    case rdsFontTbl:
        // The tables are filled in the first pass only. Reading the colours again would append
        // each a second time.
        if (mFirstPass)
            ecFonttblChar(ch);
        break;
    case rdsColorTbl:
        if (mFirstPass)
            ecColortblChar(ch);
        break;
    // Characters of pictures and skipped groups are dropped here.
    default:
        break;
    }
    return 0;
}

void PqnToKqConvert::ecFonttblChar(int ch)
{
    // The name arrives character by character and is complete at the semicolon; number, family and
    // charset have come before it as keywords.
    if (ch != ';') {
        mFontName.append(static_cast<char>(ch));
        return;
    }
    // Leading blanks are cut, as the name is compared with "Symbol" and with installed families. A
    // name that is empty afterwards makes no entry.
    int lead = 0;
    while (lead < mFontName.size() && mFontName[lead] == ' ')
        ++lead;
    QByteArray const name = mFontName.mid(lead);
    mFontName.clear();
    if (!name.isEmpty())
        fontEntry(FontFace{mFontDef.number, mFontDef.family, mFontDef.charset, name});
}

void PqnToKqConvert::ecColortblChar(int ch)
{
    // The colour parts come as keywords into mColorDef, so only the semicolon counts:
    // \red255\green0\blue0; adds one entry, 0xff0000.
    if (ch == ';')
        colorEntry();
}
