/*
 * Builds the About dialog in its constructor: tabs for the version, the contributions read from
 * the application's data and the OpenGL report, with a button row below. The widgets end up owned
 * by the dialog through Qt's parent links, while the contributions stream is held by a unique_ptr.
 */
#include "aboutbox.h"

#include "uicore/uiservices.h"
#include "uicore/dialoghelpers.h"
#include "vrs/vrs_glxinfo.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>

#include <memory>

namespace {

const int kVersionMajor = 3;
const int kVersionMinor = 2;
const int kVersionRelease = 0;
const char kBuildStamp[] = "14.10.05-09:25";

QTextBrowser* makeBrowser(QWidget* parent)
{
    auto* browser = new QTextBrowser(parent);
    browser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return browser;
}

}  // namespace

QString openGLReportHtml(const QByteArray& report)
{
    // Escaping keeps a less-than sign in the report from being read as a tag, and the pre element
    // keeps its line breaks. Only the heading is translated, with the AboutBox context named
    // because a free function has no tr().
    return QCoreApplication::translate("AboutBox",
                                       "<p><b>About your OpenGL installation:</b></p>\n<pre>\n") +
           QString::fromLatin1(report).toHtmlEscaped() + QLatin1String("</pre>");
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About Kalix"));
    setWhatsThis(tr("This message box displays version informations about Kalix Pro"));
    auto* tabs = new QTabWidget(this);

    // Created without a parent; addTab() below hands the page to the tab widget, which then
    // deletes it.
    auto* versionPage = new QWidget;
    auto* versionLayout = new QHBoxLayout(versionPage);
    auto* iconColumn = new QVBoxLayout;
    auto* icon = new QLabel(versionPage);
    icon->setPixmap(UiData::pixmap(QStringLiteral("kalixIconBig.png")));
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    versionLayout->addLayout(iconColumn);
    auto* version = new QLabel(versionPage);
    version->setTextFormat(Qt::RichText);
    version->setObjectName(QStringLiteral("version"));
    version->setText(tr("<h4>Kalix&nbsp;Pro&nbsp;%1.%2.%3&nbsp;(%4)</h4>")
                         .arg(QString::number(kVersionMajor))
                         .arg(QString::number(kVersionMinor))
                         .arg(QString::number(kVersionRelease))
                         .arg(QLatin1String(kBuildStamp)));
    versionLayout->addWidget(version, 1);
    tabs->addTab(versionPage, tr("Version"));

    QTextBrowser* contributions = makeBrowser(tabs);
    std::unique_ptr<QIODevice> device(UiData::stream(QStringLiteral("contributions.html")));
    // Without a stream the page stays empty, and the tab is still added.
    if (device)
        contributions->setHtml(QString::fromLatin1(device->readAll()));
    tabs->addTab(contributions, tr("Contributions"));

    QTextBrowser* openGL = makeBrowser(tabs);
    openGL->setHtml(openGLReportHtml(getGLXInfo()));
    tabs->addTab(openGL, tr("OpenGL"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(createHelpOkRow(this));
}
