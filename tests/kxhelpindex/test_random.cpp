// Seeded random word hits through a real build, and random record bytes
// under every look-up.
#include "help_test.h"

#include <QDir>
#include <QMap>
#include <QSettings>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Feeds random data to a HelpIndex. This test writes two help files of random word hits, builds an
// index and expects every hit back, packed as page, file and count. The other two first build an
// index from a fixture file so that its stamp is stored, then put random records or damaged copies
// of the databases into new folders and run look-ups there. They construct HelpIndex directly,
// because makeIndex would remove the stamp. Seeds are new on each run and appear in the failure
// messages.
TEST(RandomHits, PackedPageIdsAndCountsReadBack)
{
    unsigned const seed = std::random_device{}();
    std::mt19937 rng(seed);
    QString const dir = makeTempDir();
    std::set<QByteArray> words;
    while (words.size() < 40) {
        QByteArray w;
        int const n = 3 + int(rng() % 6);
        for (int i = 0; i < n; ++i)
            w.append(char('a' + rng() % 26));
        words.insert(w);
    }
    std::map<QByteArray, std::vector<uint32_t>> expected;
    QList<QFileInfo> files;
    for (int f = 0; f < 2; ++f) {
        QByteArray index = "<index>";
        for (QByteArray const& w : words) {
            if (rng() % 3 == 0)
                continue;
            index += "<w n=\"" + w + "\">";
            int const pairs = 1 + int(rng() % 6);
            for (int p = 0; p < pairs; ++p) {
                uint32_t const page = rng() % 65536;
                uint32_t const count = rng() % 600;
                index += QByteArray::number(page) + ":" + QByteArray::number(count) + " ";
                expected[w].push_back(page | uint32_t(f) << 16 | std::min<uint32_t>(count, 255) << 24);
            }
            index += "</w>";
        }
        HelpSpec spec;
        spec.helpContent = "<help/>";
        spec.searchIndex = index + "</index>";
        QString const path = dir + QString("/r%1.zelhlp").arg(f);
        writeHelpFile(path, spec);
        files.append(QFileInfo(path));
    }
    auto index = makeIndex(dir, files);
    for (QByteArray const& w : words) {
        std::vector<uint32_t> hits;
        ASSERT_TRUE(index->searchWordPositions(w.constData(), hits));
        EXPECT_EQ(hits, expected[w]) << "seed " << seed << ", word " << w.constData();
    }
}

// Gives 0 to maxLength bytes, both ends included. Draws 0, 1 and 2 out of eight yield a zero byte,
// a one byte and a newline, so these turn up far more often than an even spread would give.
QByteArray randomBytes(std::mt19937& rng, int maxLength)
{
    QByteArray b;
    int const n = int(rng() % uint32_t(maxLength + 1));
    for (int i = 0; i < n; ++i) {
        uint32_t const r = rng() % 8;
        b.append(r == 0 ? '\0' : r == 1 ? '\x01' : r == 2 ? '\n' : char(rng() % 256));
    }
    return b;
}

TEST(RandomRecords, LookUpsNeverReadPastARecord)
{
    unsigned const seed = std::random_device{}();
    std::mt19937 rng(seed);
    QList<QFileInfo> const files{QFileInfo(fixtureHelpFile("refbook"))};
    QString const built = makeTempDir();
    // Builds the index once and lets it go; what matters for the rounds below is the stamp it
    // leaves in the settings.
    ASSERT_TRUE(makeIndex(built, files)->initHelpFiles());
    // Lengths 5 and 4 take in the closing zero byte of "plot" and "sin", as the word records use
    // it. The last key is "plot" without that byte.
    QByteArray const keys[] = {QByteArray("plot", 5), QByteArray("sin", 4), QByteArray("plot", 4)};
    // Page ids as four bytes, highest first: ids 1 and 2, the ones looked up further down.
    QByteArray const pageKeys[] = {QByteArray("\0\0\0\1", 4), QByteArray("\0\0\0\2", 4)};
    for (int round = 0; round < 40; ++round) {
        QString const dir = makeTempDir();
        for (char const* base : {"command_index", "help_index_data", "search_index", "page_index"}) {
            IndexDb db;
            ASSERT_TRUE(db.openCreate(dir + "/" + base));
            for (QByteArray const& k : keys)
                db.replace(k, randomBytes(rng, 24));
            for (QByteArray const& k : pageKeys)
                db.replace(k, randomBytes(rng, 24));
            db.replace(randomBytes(rng, 8), randomBytes(rng, 24));
        }
        QFile keysFile(dir + "/help_index_keys.txt");
        ASSERT_TRUE(keysFile.open(QIODevice::WriteOnly));
        keysFile.write(randomBytes(rng, 700));
        // Closing writes out the buffered bytes before the index reads the file.
        keysFile.close();

        // The stamp of the built index stays, so these files are read as they are.
        HelpIndexSetup setup;
        setup.dataDir = dir;
        setup.helpFiles = [files] { return files; };
        HelpIndex index(setup);
        WarningCollector quiet;
        QStringList names;
        // Damaged records may spoil the names but must not make the search itself fail.
        EXPECT_TRUE(index.searchCommands("p", true, false, true, names));
        for (QString const& name : {QString("plot"), QString("sin")}) {
            QUrl const url = index.commandUrl(name);
            // Whatever the record holds, the answer is either no URL or a valid one of the help
            // scheme.
            EXPECT_TRUE(url.isEmpty() || (url.isValid() && url.toString().startsWith("zelhlp:/")))
                << url.toString().toStdString();
            // The results of these calls are not looked at, as random bytes have no right answer;
            // the calls only have to come back.
            index.commandInfo(name);
            index.keywordTopics(name);
            index.keywordUrl(name, 0);
            index.keywordUrl(name, 3);
        }
        // The key file has at most 700 bytes, which cannot hold 1000 lines, so this asks past the
        // end.
        EXPECT_LE(index.keywords(0, 1000).size(), index.numKeywords());
        index.searchKeyword("p");
        for (uint32_t const id : {1u, 2u}) {
            index.pageTitle(id);
            index.pageUrl(id);
        }
        std::vector<uint32_t> hits;
        EXPECT_TRUE(index.searchWordPositions("plot", hits));
        // A hit takes four bytes, so the number of hits is bounded by the record: 24 bytes give at
        // most 6 hits and 23 bytes at most 5.
        EXPECT_LE(hits.size() * 4, size_t(dbRecord(dir + "/search_index", QByteArray("plot", 5)).size()));
        std::vector<uint32_t> pages;
        index.searchText("plot | sin -(plot sin)", true, pages);
        // Leaving here skips the removal below, so the files of the failed round stay on disk for
        // study.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ", round " << round << ": files kept in " << dir.toStdString();
            return;
        }
        QDir(dir).removeRecursively();
    }
}

TEST(RandomRecords, CutOrGarbledDatabaseFilesAreRefusedOrReadSafely)
{
    unsigned const seed = std::random_device{}();
    std::mt19937 rng(seed);
    QList<QFileInfo> const files{QFileInfo(fixtureHelpFile("refbook"))};
    QString const built = makeTempDir();
    ASSERT_TRUE(makeIndex(built, files)->initHelpFiles());
    QStringList const names{"command_index.db", "help_index_data.db", "search_index.db", "page_index.db"};
    QMap<QString, QByteArray> originals;
    for (QString const& name : names) {
        QFile f(built + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        originals[name] = f.readAll();
    }
    for (int round = 0; round < 30; ++round) {
        QString const dir = makeTempDir();
        // The key list is copied whole; only the databases are damaged.
        ASSERT_TRUE(QFile::copy(built + "/help_index_keys.txt", dir + "/help_index_keys.txt"));
        for (QString const& name : names) {
            QByteArray data = originals[name];
            // About half of the copies are cut, to any length from nothing up to the full size.
            if (rng() % 2)
                data.truncate(int(rng() % uint32_t(data.size() + 1)));
            // Overwrites up to three bytes at random places. An emptied file is skipped, since the
            // remainder by its size would divide by zero.
            for (int flips = int(rng() % 4); flips > 0 && !data.isEmpty(); --flips)
                data[int(rng() % uint32_t(data.size()))] = char(rng() % 256);
            QFile f(dir + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        HelpIndexSetup setup;
        setup.dataDir = dir;
        setup.helpFiles = [files] { return files; };
        HelpIndex index(setup);
        WarningCollector quiet;
        QStringList found;
        // Return values are left unchecked: a damaged database may be refused or may still answer,
        // and either is fine as long as the calls return.
        index.searchCommands("plot", true, false, true, found);
        index.commandUrl("plot");
        index.keywordTopics("graphics");
        index.pageTitle(1);
        std::vector<uint32_t> pages;
        index.searchText("plotting functions | sine", true, pages);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ", round " << round << ": files kept in " << dir.toStdString();
            return;
        }
        QDir(dir).removeRecursively();
    }
}

}  // namespace
