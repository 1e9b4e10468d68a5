// Plots that do not fit in memory.
#include "memory_limit.h"
#include "sheet_test.h"

#include "plot/plot_document.h"
#include "sheet/archiveentry.h"
#include "sheet/notebookarchive.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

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
