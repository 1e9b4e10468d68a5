// Help index tests: a private home, warnings caught, help files made in a
// temporary folder.
#ifndef KALIX_TESTS_KXHELP_HELP_TEST_H
#define KALIX_TESTS_KXHELP_HELP_TEST_H

#include "helpindex/helpindex.h"

#include "../support/warning_collector.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>


// A new empty folder below the private home.
QString makeTempDir();
// The packed fixture help files.
QString fixtureHelpFile(QString const& name);

// Members of a help file made by a test; the mimetype, content list and
// settings are added.
struct HelpSpec {
    QString version = QStringLiteral("1");
    bool hasVersion = true;
    // Page member names; each becomes a sheet member.
    QStringList pages = {QStringLiteral("index.xml")};
    QByteArray helpContent;
    QByteArray searchIndex;
    QByteArray topics;
};
// Writes the help file as a zip at path.
void writeHelpFile(QString const& path, HelpSpec const& spec);

// A help index over a data folder and a list of help files; clears the
// versions stamp first.
std::unique_ptr<HelpIndex> makeIndex(QString const& dataDir, QList<QFileInfo> const& files);

// The bytes of one record, read straight from an index database.
QByteArray dbRecord(QString const& basePath, QByteArray const& key);

// A test suite sharing one index over the help file name, written from a
// spec into a new folder when the suite starts (see useIndex).
template <class Suite>
class SharedIndexSuite : public ::testing::Test {
protected:
    static void useIndex(HelpSpec const& spec, QString const& name)
    {
        sDir = new QString(makeTempDir());
        writeHelpFile(*sDir + "/" + name, spec);
        sIndex = makeIndex(*sDir, {QFileInfo(*sDir + "/" + name)}).release();
    }
    static void TearDownTestSuite()
    {
        delete sIndex;
        delete sDir;
    }

    static inline QString* sDir = nullptr;
    static inline HelpIndex* sIndex = nullptr;
};

#endif
