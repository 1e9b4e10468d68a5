// The application services of a front-end test program without the
// application: no documents, no context help, no web browser, no font
// substitutions and no kernel. A test program derives from it and gives
// its folders, pictures and notebook settings.
#ifndef KALIX_TESTS_SUPPORT_STUB_SERVICES_H
#define KALIX_TESTS_SUPPORT_STUB_SERVICES_H

#include "uicore/appservices.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kxtest {

class StubServices : public AppServices {
public:
    void setDefaultFileDir(const QString&) override {}
    MTstream* makeMathcontentStream() override { return nullptr; }
    bool isDocumentOpen(const QString&) override { return false; }
    bool showContextHelpButtons() const override { return false; }
    void setShowContextHelpButtons(bool) override {}
    void startContextHelpMode() override {}
    QString webBrowserPath() override { return QString(); }
    bool enableOpenGL() const override { return false; }
    void setEnableOpenGL(bool) override {}
    void readFontSubstitutions(QString&, QString&, QString&) override {}
    void changeFontSubstitutions(const QString&, const QString&, const QString&) override {}
    QString kernelExePath(bool) override { return QString(); }
    QString kernelLibPath(bool) override { return QString(); }
    QString kernelModulesPath(bool) override { return QString(); }
    QString kernelUserinitPath(bool) override { return QString(); }
    QList<QByteArray> kernelArguments() override { return {}; }
    void startKernelInput(int) override {}
    void stopKernelInput(int) override {}
};

}  // namespace kxtest

#endif
