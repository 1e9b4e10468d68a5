// Older-format notebooks whose parts do not fit in memory.
#include "pqn2kqconvert.h"

#include "../kxsheet/memory_limit.h"
#include "notebookarchive.h"
#include "shell_test.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes `head`, then `mib` MiB of the byte `fill` (a hole for 0), then
// `tail`.
bool writeLong(QString const& path, QByteArray const& head, unsigned mib, char fill, QByteArray const& tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    if (fill == 0) {
        if (!file.seek(head.size() + (qint64(mib) << 20)))
            return false;
    } else {
        QByteArray const block(1 << 20, fill);
        for (unsigned i = 0; i < mib; ++i)
            if (file.write(block) != block.size())
                return false;
    }
    return file.write(tail) == tail.size();
}

int convertLimited(QString const& source, QString const& target)
{
    PqnToKqConvert converter;
    AddressSpaceLimit limit(64u << 20);
    return limit.isSet() ? converter.convert(source, target) : -1;
}

} // namespace

// An options block larger than memory allows is dropped like one that does
// not parse, and the notebook behind it converts; a font name larger than
// memory allows fails the conversion (5) instead of ending the program, and
// no target is written.
TEST(PqnConvert, PartsLargerThanMemoryAllowsFailCleanly)
{
#ifdef KALIX_NO_MEMORY_LIMIT
    GTEST_SKIP() << "needs a limit on the address space";
#endif
    QString const dir = makeTempDir();
    QString const options = dir + QStringLiteral("/options.pqn");
    ASSERT_TRUE(writeLong(options, "\\pqn150<options>", 96, 0, "</options>\xff{\\rtf1 kept words\\par}"));
    QString const target = dir + QStringLiteral("/options.kq");
    EXPECT_EQ(convertLimited(options, target), 0);
    QFile::remove(options);
    std::unique_ptr<NotebookArchive> a(NotebookArchive::open(target, QSize(96, 96)));
    EXPECT_TRUE(a->settings()->startUpScript().isEmpty());

    QString const font = dir + QStringLiteral("/font.pqn");
    ASSERT_TRUE(writeLong(font, "\\pqn140{\\rtf1{\\fonttbl{\\f0 ", 96, 'a', ";}}text\\par}"));
    QString const none = dir + QStringLiteral("/font.kq");
    EXPECT_EQ(convertLimited(font, none), 5);
    QFile::remove(font);
    EXPECT_FALSE(QFile::exists(none));
}
