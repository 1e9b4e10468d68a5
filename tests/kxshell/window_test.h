// Helpers of the shell's window tests: the shipped user-interface data and
// main windows over fixture data.
#ifndef KALIX_TESTS_KXSHELL_WINDOW_TEST_H
#define KALIX_TESTS_KXSHELL_WINDOW_TEST_H

#include "mainwindow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Opens the shipped user-interface data, first clearing the stored settings
// of the given groups, and builds the command lists.
void useShippedUIData(const QStringList& clearedGroups = {});

// A main window over the user-interface data `ui`, read as the file `name`;
// the kernel, recent-file and tool-bar font commands do nothing.
class TestWindow : public MainWindow {
public:
    explicit TestWindow(const QByteArray& ui, const QString& name = QStringLiteral("/test/ui.xml"))
        : ui_(ui), name_(name)
    {
    }
    QIODevice* makeUISetupStream(QString& name) override;
    void openRecentDocument(const QString&) override {}
    void updateKernelState() override {}
    void setToolbarFontFamily() override {}
    void setToolbarFontSize() override {}

private:
    QByteArray ui_;
    QString name_;
};

// A file of the shell's test fixtures; empty when it can not be read.
QByteArray fixture(const char* name);

#endif
