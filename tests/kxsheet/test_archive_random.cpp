// Seeded random notebook archives: what is written reads back the same,
// through a second save from the private copy too; damaged notebook files
// fail to open with an IOException or open and save soundly.
#include "sheet_test.h"
#include "zip_members.h"

#include "sheet/archiveentry.h"
#include "sheet/notebookarchive.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Exercises notebook archives with generated input from two fixed-seed generators, so a failing
// round repeats exactly. The first test keeps a map of what it inserted and compares it with the
// live archive, with the raw zip file and with two reopened copies. The second saves one sound
// notebook and opens 300 damaged variants of its bytes. Both draw all their choices from a single
// generator, so adding or reordering a draw changes all data after it.
QSize const k96(96, 96);

// For plots, format stays empty and is not compared; only images carry a type.
struct Expected {
    bool image = false;
    QByteArray format;
    QByteArray bytes;
};

// Bytes of the sizes around the archive's copy blocks, and others.
QByteArray randomBytes(QRandomGenerator& random)
{
    // 1023, 1024 and 1025 straddle one 1024-byte block, and 4097 is four blocks plus one byte.
    static int const sizes[] = {0, 1, 1023, 1024, 1025, 2048, 4097};
    // About one call in three takes a listed size; the others take 0 to 5999 bytes.
    int const n = random.bounded(3) == 0 ? sizes[random.bounded(int(sizeof sizes / sizeof *sizes))]
                                         : int(random.bounded(6000));
    QByteArray b(n, '\0');
    bool const text = random.bounded(2) == 0; // compressible
    for (int i = 0; i < n; ++i)
        b[i] = text ? char('a' + random.bounded(4)) : char(random.bounded(256));
    return b;
}

// The archive holds exactly the expected files with their bytes.
void checkFiles(NotebookArchive& archive, std::map<QString, Expected> const& want, std::string const& what)
{
    QString const dir = makeTempDir();
    // The count catches surplus files, which the lookups by name below would not notice.
    int files = 0;
    for (NotebookArchiveEntry* e : archive.entries())
        if (e->asImage() || e->asPlot())
            ++files;
    EXPECT_EQ(files, int(want.size())) << what;
    for (auto const& [name, w] : want) {
        NotebookArchiveEntry* e = archive.entry(name);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
        ASSERT_TRUE(e) << name.toStdString() << ' ' << what;
        NotebookArchiveFileEntry* file = w.image ? static_cast<NotebookArchiveFileEntry*>(e->asImage())
                                                 : static_cast<NotebookArchiveFileEntry*>(e->asPlot());
        ASSERT_TRUE(file) << name.toStdString() << ' ' << what;
        if (w.image) {
            EXPECT_EQ(e->asImage()->type(), w.format) << name.toStdString() << ' ' << what;
        }
        // All entries go to the same output path, so a copy must fully replace a longer one before
        // it.
        ASSERT_TRUE(file->copyToFile(&archive, dir + "/out")) << name.toStdString() << ' ' << what;
        EXPECT_EQ(readFile(dir + "/out"), w.bytes) << name.toStdString() << ' ' << what;
    }
}

} // namespace

// Each round inserts up to 11 files, removes some, leaves others out of the save, then checks the
// result after one save and after a second save made from the reopened file.
TEST(NotebookArchiveRandom, WrittenFilesReadBack)
{
    quint32 const seed = 20261216;
    QRandomGenerator random(seed);
    // The last four are not in the set of stored formats below, so images of these types are
    // expected deflated.
    char const* const formats[] = {"png", "gif", "jpeg", "tiff", "bmp", "jpg", "PNG", ""};
    QByteArray const sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet/>\n";
    for (int round = 0; round < 25; ++round) {
        std::string const what = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        std::unique_ptr<NotebookArchive> a(NotebookArchive::create(k96));
        a->mainSheet()->setWriter([&](QIODevice& d) { d.write(sheet); });
        QString const dir = makeTempDir();
        std::map<QString, Expected> want;
        int const count = int(random.bounded(12));
        for (int i = 0; i < count; ++i) {
            // The test sets up no sheet named _sheet7.xml, yet inserting a file under that owner
            // must succeed too.
            QString const owner = random.bounded(3) == 0 ? QStringLiteral("_sheet0.xml") : QStringLiteral("_sheet7.xml");
            QByteArray const bytes = randomBytes(random);
            QString const source = dir + QStringLiteral("/f%1").arg(i);
            writeFile(source, bytes);
            Expected w;
            w.bytes = bytes;
            NotebookArchiveEntry* e;
            if (random.bounded(2) == 0) {
                w.image = true;
                w.format = formats[random.bounded(int(sizeof formats / sizeof *formats))];
                e = a->insertImageFile(owner, QStringLiteral("img%1.x").arg(i), source, w.format.constData());
            } else {
                e = a->insertPlotFile(owner, QStringLiteral("plt%1.xpd").arg(i), source, random.bounded(2) == 0);
            }
            ASSERT_TRUE(e) << what;
            // The key is the name the archive gave the entry, not the one passed in; the index i
            // keeps names distinct within a round.
            want[e->name()] = w;
        }
        // Some are removed, some left out of the save.
        QSet<QString> unused;
        // The loop header has no increment because erase already returns the next position; the
        // continue in case 0 skips the ++it below.
        for (auto it = want.begin(); it != want.end();) {
            switch (random.bounded(5)) {
            case 0:
                // Must come before the erase, which destroys the key that it->first refers to.
                a->remove(it->first);
                it = want.erase(it);
                continue;
            case 1: unused.insert(it->first); break;
            }
            ++it;
        }
        std::map<QString, Expected> saved = want;
        for (QString const& name : unused)
            saved.erase(name);

        QString const first = makeTempDir() + "/first.kq";
        a->save(first, unused);
        auto const zip = readZip(first);
        // The four are the mimetype, the content list, the settings and the one sheet; with three
        // saved files the zip holds seven members.
        EXPECT_EQ(zip.size(), 4 + saved.size()) << what;
        for (auto const& [name, w] : saved) {
            auto const it = zip.find(name);
            ASSERT_NE(it, zip.end()) << name.toStdString() << ' ' << what;
            EXPECT_EQ(it->second.data, w.bytes) << name.toStdString() << ' ' << what;
            // The match is case-sensitive: "png" must be stored as method 0, while "PNG" and every
            // plot must be deflated.
            bool const stored = w.image && QSet<QByteArray>{"png", "gif", "jpeg", "tiff"}.contains(w.format);
            EXPECT_EQ(it->second.method, stored ? 0 : Z_DEFLATED) << name.toStdString() << ' ' << what;
        }
        // The archive itself keeps the left-out members.
        checkFiles(*a, want, what);

        // Opened again, and saved from the private copy once more.
        std::unique_ptr<NotebookArchive> b(NotebookArchive::open(first, k96));
        EXPECT_EQ(b->mainSheet()->name(), QStringLiteral("_sheet0.xml")) << what;
        checkFiles(*b, saved, what);
        QString const second = makeTempDir() + "/second.kq";
        b->save(second, {});
        std::unique_ptr<NotebookArchive> c(NotebookArchive::open(second, k96));
        checkFiles(*c, saved, what);
        // No writer is set on the reopened archive, so its save has to carry the sheet's bytes
        // over from the first file.
        EXPECT_EQ(readZip(second).at(QStringLiteral("_sheet0.xml")).data, sheet) << what;
    }
}

// Random damage to a saved notebook: open throws an IOException or gives an
// archive whose members load or fail cleanly and which saves or throws an
// IOException; nothing is written outside the scrap folder.
TEST(NotebookArchiveRandom, DamagedFilesFailCleanly)
{
    quint32 const seed = 20261217;
    QRandomGenerator random(seed);
    std::unique_ptr<NotebookArchive> a(NotebookArchive::create(k96));
    a->mainSheet()->setWriter([](QIODevice& d) { d.write("<?xml version=\"1.0\"?>\n<sheet/>\n"); });
    QString const dir = makeTempDir();
    for (int i = 0; i < 3; ++i) {
        // The images get 5, 705 and 1405 bytes, the plots 3, 903 and 1803.
        writeFile(dir + "/f", patternBytes(700 * i + 5, unsigned(i + 1)));
        ASSERT_TRUE(a->insertImageFile("_sheet0.xml", QStringLiteral("img%1.png").arg(i), dir + "/f", "png"));
        writeFile(dir + "/f", QByteArray(900 * i + 3, 'p'));
        ASSERT_TRUE(a->insertPlotFile("_sheet0.xml", QStringLiteral("plt%1.xpd").arg(i), dir + "/f", false));
    }
    QString const good = dir + "/good.kq";
    a->save(good, {});
    QByteArray const original = readFile(good);

    WarningCatcher quiet;
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = original;
        // One to five steps. Even five removals of 29 bytes take only 145, far less than the zip's
        // headers alone, so the buffer never becomes empty and the modulo below stays valid.
        int const steps = int(random.bounded(1, 6));
        for (int s = 0; s < steps; ++s) {
            int const at = int(random.bounded(bytes.size()));
            switch (random.bounded(4)) {
            case 0: bytes[at] = char(random.bounded(256)); break;
            // The modulo wraps, so damage at the last byte also hits the first.
            case 1: bytes[at] = char(0xff); bytes[(at + 1) % bytes.size()] = char(0xff); break;
            // Removing or inserting shifts all later bytes, so offsets recorded in the zip no
            // longer match; a removal reaching past the end is cut short there.
            case 2: bytes.remove(at, int(random.bounded(1, 30))); break;
            default: bytes.insert(at, QByteArray(int(random.bounded(1, 30)), char(random.bounded(256)))); break;
            }
        }
        std::string const what = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        QString const work = makeTempDir();
        QString const path = work + "/damaged.kq";
        writeFile(path, bytes);
        std::unique_ptr<NotebookArchive> b;
        try {
            b.reset(NotebookArchive::open(path, k96));
        } catch (IOException const& e) {
            // Any other exception type is not caught here and fails the test.
            EXPECT_GE(e.code(), 1) << what;
            EXPECT_LE(e.code(), 7) << what;
            continue;
        }
        ++opened;
        for (NotebookArchiveEntry* e : b->entries()) {
            // The results are ignored, since damaged members may fail to load; an exception
            // escaping from these calls still fails the test.
            if (NotebookArchiveImageEntry* image = e->asImage())
                image->loadImage(b.get());
            if (NotebookArchiveFileEntry* file = e->asImage() ? static_cast<NotebookArchiveFileEntry*>(e->asImage())
                                                               : e->asPlot())
                file->copyToFile(b.get(), work + "/copy");
        }
        try {
            b->save(work + "/saved.kq", {});
        } catch (IOException const& e) {
            // Saving may report only these two codes, a narrower range than opening.
            EXPECT_TRUE(e.code() == 2 || e.code() == 3) << e.code() << ' ' << what;
        }
        // Destroys the archive first, so the listing shows what remains after its cleanup.
        b.reset();
        QStringList const left = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (QString const& f : left)
            EXPECT_TRUE(f == "damaged.kq" || f == "copy" || f == "saved.kq") << f.toStdString() << ' ' << what;
    }
    // Guards against an empty pass: if nearly all variants were refused at opening, the loading
    // and saving above would hardly run.
    EXPECT_GT(opened, 10);
}
