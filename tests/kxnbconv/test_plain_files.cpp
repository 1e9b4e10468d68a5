// The importer refuses a source that names no plain file.
#include "pqn2kqconvert.h"

#include "../kxsheet/pipe_watch.h"
#include "shell_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A pipe, directly or through a link, is refused at once by the check and by
// the conversion instead of waiting for a writer; a folder and a device are
// refused too, and no target is written.
TEST(PqnConvert, SourcesThatAreNoPlainFilesAreRefused)
{
    QString const dir = makeTempDir();
    QString const target = dir + QStringLiteral("/out.kq");
    int n = 0;
    for (bool convert : {false, true}) {
        for (bool link : {false, true}) {
            QString const pipe = dir + QStringLiteral("/pipe%1.pqn").arg(++n);
            PipeWatch watch(pipe, link);
            ASSERT_TRUE(watch.made());
            QString const& path = watch.target();
            if (convert) {
                PqnToKqConvert converter;
                EXPECT_EQ(converter.convert(path, target), 1) << path.toStdString();
            } else {
                EXPECT_FALSE(PqnToKqConvert::isPqnFile(path)) << path.toStdString();
            }
            EXPECT_FALSE(watch.opened()) << "waited for a writer: " << path.toStdString();
        }
    }
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("folder.pqn")));
    for (QString const& path : {dir + QStringLiteral("/folder.pqn"), QStringLiteral("/dev/zero")}) {
        EXPECT_FALSE(PqnToKqConvert::isPqnFile(path)) << path.toStdString();
        PqnToKqConvert converter;
        EXPECT_EQ(converter.convert(path, target), 1) << path.toStdString();
    }
    EXPECT_FALSE(QFile::exists(target));
}
