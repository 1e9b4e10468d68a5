// Seeded random byte mutations of a small older-format notebook: every
// import ends with a result code, and every successful one gives a notebook
// file whose XML members are well formed and which opens as an archive.
#include "pqn_test.h"

#include "notebookarchive.h"
#include "shell_test.h"
#include "well_formed.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Round 0 of the test converts these bytes unchanged and asserts code 0, so an edit here must
// leave a file that converts. In the line that uses \f3, the last \'82 is a Shift-JIS lead byte
// with no trail byte, while the \'82\'a0 before it is a complete pair. The \ri values 5, 1, 6, 2
// and 7 mark input and output lines, and the plain lines carry none.
QByteArray const kSeedFile =
    "\\pqn150<options><sc>C:\\a&amp;b.kx</sc><cmd>x := 1;</cmd></options>\xff"
    "{\\rtf1\\ansi\\ansicp1252\\deff0"
    "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fmodern\\fcharset0 Courier New;}"
    "{\\f2\\ftech\\fcharset2 Symbol;}{\\f3\\fswiss\\fcharset128 MS Gothic;}"
    "{\\f4\\fnil\\fcharset2 Wingdings;}{\\f5\\froman\\fcharset130 Johab;}}\r\n"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\info{\\title t}{\\author a}}\r\n"
    "\\pard\\plain\\f0\\fs24 Text line \\b bold\\b0  \\'e9\\par\r\n"
    "\\pard\\plain\\f0 second text line\\par\r\n"
    "\\pard\\ri5\\f1\\cf1 x := 1;\\par\r\n"
    "\\pard\\ri1 y := 2;\\par\r\n"
    "\\pard\\ri6\\cf2 {\\f2 D\\'44}\\par\r\n"
    "\\pard\\ri2 second output\\par\r\n"
    "\\pard\\ri2\\f3 \\'82\\'a0\\'82\\par\r\n"
    "\\pard\\f5 \\'88\\'61\\par\r\n"
    "{\\*\\unknown skip}{\\pict\\wmetafile8\\picw10 0102}\\bin3 {}\\par\r\n"
    "\\pard\\qc\\li360\\ul centred\\ulnone\\tab\\ldblquote q\\rdblquote\\strike s\\par\r\n"
    "\\pard\\ri7 z\\par}";

// Pieces that the mutations insert: RTF syntax, keywords of every kind,
// numbers at the edges and bytes of the file's own structure.
char const* const kTokens[] = {
    "{", "}", "\\", "\\'", "\\'4", "\\'zz", "\\bin", "\\bin5 ", "\\bin99999999 ", "\\*", "\\par",
    "\\pard", "\\plain", "\\f", "\\f-1", "\\f3", "\\f999", "\\fs-2147483648", "\\fs2147483647",
    "\\cf-5", "\\cf99", "\\ri5", "\\ri6", "\\ri2", "\\ri1", "\\ri7", "\\ri-1", "\\li-99999999999",
    "\\qj", "\\ansicp0", "\\ansicp932", "\\ansicp42", "\\ansicp65001", "\\ansicp-1252",
    "{\\fonttbl", "{\\colortbl;", "\\red300", "\\fcharset2", "\\fcharset-1", "\\fcharset128 ",
    "\\fcharset136", ";", "\\u945?", "\\pict", "\\sectd", "\\cols3", "\\tab", "\\\r\n", "\xff", "\x01",
    "\x00", "\x81", "\x82\xa0", "\xe9", "<", "&", "]]>", "\\pqn150", "</sc>", "<sc>", "<!DOCTYPE x>",
};

// Applies one to four random edits to its own copy of the data. An edit can leave the bytes as
// they were, for example a change aimed at the end position, so a result may equal the input.
QByteArray mutate(QByteArray data, QRandomGenerator& random)
{
    int const steps = int(random.bounded(1, 5));
    for (int s = 0; s < steps; ++s) {
        // The position runs from 0 to size() inclusive, so the insertions can also append at the
        // very end.
        int const at = data.isEmpty() ? 0 : int(random.bounded(data.size() + 1));
        switch (random.bounded(6)) {
        case 0: // one byte changed
            // At the end position there is no byte to change.
            if (at < data.size())
                data[at] = char(random.bounded(256));
            break;
        case 1: { // a token inserted
            char const* token = kTokens[random.bounded(int(sizeof kTokens / sizeof *kTokens))];
            // The "\x00" token has a strlen of 0. Giving it length 1 inserts the NUL byte itself,
            // where the plain length would insert nothing.
            data.insert(at, QByteArray(token, *token ? int(std::strlen(token)) : 1));
            break;
        }
        case 2: // a run removed
            data.remove(at, int(random.bounded(1, 40)));
            break;
        case 3: { // a run repeated
            int const len = int(random.bounded(1, 60));
            // mid() copies the run before insert() shifts the data, and it stops at the end: with
            // 10 bytes, position 8 and length 5, two bytes are repeated.
            data.insert(at, data.mid(at, len));
            break;
        }
        case 4: // cut short
            // Only one pick in four really cuts, which makes a cut about one step in 24 instead of
            // one in six.
            if (random.bounded(4) == 0)
                data.truncate(at);
            break;
        default: // deep groups
            data.insert(at, QByteArray(int(random.bounded(1, 1200)), random.bounded(2) ? '{' : '}'));
            break;
        }
    }
    return data;
}

// Makes any input readable on one line of a failure message. The backslash is escaped too, as
// \x5c, so a backslash in the result always starts an escape.
std::string printable(QByteArray const& bytes)
{
    std::ostringstream out;
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xe9 is negative and would index before the digit
        // string. As unsigned, it gives 14 and 9, hence "\xe9".
        unsigned char const u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && u != '\\')
            out << c;
        else
            out << "\\x" << "0123456789abcdef"[u >> 4] << "0123456789abcdef"[u & 15];
    }
    return out.str();
}

} // namespace

TEST(PqnImportMutations, EveryImportEndsSoundly)
{
    ConversionRun run(20261216);
    int converted = 0;
    for (int round = 0; round < 400; ++round) {
        // Each mutation starts again from the seed file, so damage does not build up over the
        // rounds.
        QByteArray const input = round == 0 ? kSeedFile : mutate(kSeedFile, run.random);
        QString const target = run.dir + QStringLiteral("/out%1.kq").arg(round);
        writeFile(run.source, input);
        int code;
        {
            // The inner block destroys the converter before the checks look at the target.
            QuietConverter c;
            c.setBreakLines(run.random.bounded(2) == 0);
            c.setFontSubstitution(PqnToKqConvert::FontSubstitution(run.random.bounded(3)));
            code = c.convert(run.source, target);
        }
        std::string const what = "seed " + std::to_string(run.seed) + " round " + std::to_string(round)
                                 + " input " + printable(input);
        if (round == 0) {
            ASSERT_EQ(code, 0) << what;
        }
        if (code != 0) {
            // A refused input must give one of these two codes and leave no target file behind.
            EXPECT_TRUE(code == 2 || code == 5) << "code " << code << ' ' << what;
            EXPECT_FALSE(QFileInfo::exists(target)) << what;
            continue;
        }
        ++converted;
        std::map<std::string, QByteArray> members;
        ASSERT_TRUE(zipMembers(target, members)) << what;
        // Counted before the lookups below, because members[xml] adds an empty entry for a name
        // that is not there.
        ASSERT_EQ(members.size(), 4u) << what;
        for (char const* xml : {"_content.xml", "_settings.xml", "_sheet0.xml"})
            EXPECT_TRUE(wellFormed(members[xml])) << xml << ' ' << printable(members[xml]) << ' ' << what;
        try {
            // An IOException becomes a failure that names the input, and the remaining rounds
            // still run.
            std::unique_ptr<NotebookArchive> archive(NotebookArchive::open(target, QSize(96, 96)));
            EXPECT_EQ(archive->mainSheet()->name(), QStringLiteral("_sheet0.xml")) << what;
        } catch (IOException const& e) {
            ADD_FAILURE() << "open failed with " << e.code() << ' ' << what;
        }
        QFile::remove(target);
    }
    // The mutations must leave enough files that convert.
    EXPECT_GT(converted, 100);
}
