// Plots that do not fit in memory, and paths that name no plain file.
#include "memory_limit.h"
#include "pipe_watch.h"
#include "sheet_test.h"

#include "plot/plot_document.h"
#include "sheet/archiveentry.h"
#include "sheet/notebookarchive.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A notebook whose plot member holds a header text of `mib` MiB.
QString notebookWithLongPlot(unsigned mib)
{
    QString const path = makeTempDir() + "/plot.kq";
    zipFile z = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return QString();
    bool const ok =
        addLongMember(z, "_mimetype.txt", "application/x-kalix-notebook+zip\n", 0, 0, {})
        && addLongMember(z, "_content.xml",
                         "<?xml version=\"1.0\"?>\n<content><sheet name=\"_sheet0.xml\" main=\"1\"/>"
                         "<plot name=\"_sheet0/plt1.xpd\"/></content>\n",
                         0, 0, {})
        && addLongMember(z, "_settings.xml", "<settings/>", 0, 0, {})
        && addLongMember(z, "_sheet0.xml", "<sheet/>", 0, 0, {})
        && addLongMember(z, "_sheet0/plt1.xpd", "<?xml version=\"1.0\"?>\n<Canvas><Header>", mib, 'a',
                         "</Header></Canvas>\n");
    return zipClose(z, nullptr) == ZIP_OK && ok ? path : QString();
}

} // namespace

// A plot larger than memory allows: loading answers false instead of
// letting the allocation failure end the program, and the archive stays
// usable.
TEST(NotebookArchiveMemory, PlotLargerThanMemoryAllowsLoadsAsFalse)
{
#ifdef KALIX_NO_MEMORY_LIMIT
    GTEST_SKIP() << "needs a limit on the address space";
#endif
    QString const path = notebookWithLongPlot(256);
    ASSERT_FALSE(path.isEmpty());
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(path, QSize(96, 96)));
    NotebookArchivePlotEntry* plot = a->entry("_sheet0/plt1.xpd")->asPlot();
    ASSERT_TRUE(plot);
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    bool loaded = true;
    {
        AddressSpaceLimit limit(64u << 20);
        ASSERT_TRUE(limit.isSet());
        loaded = plot->loadPlot(a.get(), doc);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(a->mainSheet()->name(), "_sheet0.xml");
}

// Paths that name a pipe, a device or a folder, directly or through a
// link: the checks of notebook and help files answer false at once instead
// of waiting for a writer or reading without end.
TEST(NotebookArchiveMemory, FileChecksRefuseWhatIsNoPlainFile)
{
    QString const dir = makeTempDir();
    std::vector<std::pair<char const*, std::function<bool(QString const&)>>> const checks = {
        {"isReadableFile", [](QString const& p) { return NotebookArchive::isReadableFile(p); }},
        {"isArchive", [](QString const& p) { return NotebookArchive::isArchive(p); }},
        {"getHelpContentVersion", [](QString const& p) {
             QString version = "unchanged";
             return HelpArchive::getHelpContentVersion(p, version) || version != "unchanged";
         }}};
    ASSERT_TRUE(QFile::link("/dev/zero", dir + "/zero.kq"));
    ASSERT_TRUE(QDir(dir).mkdir("folder.kq"));
    int n = 0;
    for (auto const& check : checks) {
        for (bool link : {false, true}) {
            QString const pipe = dir + QStringLiteral("/pipe%1.kq").arg(++n);
            PipeWatch watch(pipe, link);
            ASSERT_TRUE(watch.made());
            QString const& path = watch.target();
            EXPECT_FALSE(check.second(path)) << check.first << " " << path.toStdString();
            EXPECT_FALSE(watch.opened()) << check.first << " waited for a writer: " << path.toStdString();
        }
        for (QString const& path : {dir + "/zero.kq", QStringLiteral("/dev/zero"), dir + "/folder.kq"})
            EXPECT_FALSE(check.second(path)) << check.first << " " << path.toStdString();
    }

    // A plain file, also through a link, is still read.
    std::unique_ptr<NotebookArchive> made(NotebookArchive::create(QSize(96, 96)));
    made->mainSheet()->setWriter([](QIODevice& d) { d.write("<?xml version=\"1.0\"?>\n<sheet/>\n"); });
    made->save(dir + "/plain.kq", {});
    ASSERT_TRUE(QFile::link(dir + "/plain.kq", dir + "/plain-link.kq"));
    for (QString const& path : {dir + "/plain.kq", dir + "/plain-link.kq"}) {
        EXPECT_TRUE(NotebookArchive::isReadableFile(path)) << path.toStdString();
        EXPECT_TRUE(NotebookArchive::isArchive(path)) << path.toStdString();
    }
}
