// Helpers of the notebook archive tests.
#ifndef KALIX_TESTS_SHEET_TEST_H
#define KALIX_TESTS_SHEET_TEST_H

#include "../kxsheetio/sheetio_test.h"

#include <QString>

// The private home (and temporary folder) of the run, as HOME names it
// when rememberHome() is called.
QString testHome();
void rememberHome();
// A new empty folder below it.
QString makeTempDir();
void writeFile(QString const& path, QByteArray const& data);
QByteArray readFile(QString const& path);
// Runs one test of this program again in a fresh process: true when it
// passed there.
bool passesInChild(char const* test);
bool isChild();

#endif
