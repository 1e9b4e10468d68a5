/*
 * Builds the OpenGL report as one HTML table from the values the caller put in Info, and shows it
 * read-only above the row of buttons. Nothing here asks OpenGL itself, so the constructor needs no
 * current context.
 */
#include "plotfileutils.h"

#include "uicore/dialoghelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

PlotGLInfoDlg::PlotGLInfoDlg(const Info& info, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About OpenGL"));
    setWhatsThis(tr("This dialog informs you about your OpenGL installation."));

    // A finished table row, put in as %5 without escaping since it holds only numbers and fixed
    // text; 1 and 4 show as 1.4. The report below fills all eight places with one arg() call, so a
    // %1 inside a driver string stays as it is.
    const QString glx =
        info.glxPresent ? tr("<tr><td><b>GLX Version:</b></td><td>%1.%2</td></tr>\n")
                              .arg(QString::number(info.glxMajor), QString::number(info.glxMinor))
                        : tr("<tr><td><b>No GLX</b></td><td></td></tr>\n");
    // The strings come from the driver: shown as text, never as markup.
    const QString html =
        tr("<table>\n<tr><td><b>Vendor:</b></td><td>%1</td></tr>\n"
           "<tr><td><b>Renderer:</b></td><td>%2</td></tr>\n"
           "<tr><td><b>Version:</b></td><td>%3</td></tr>\n"
           "<tr><td><b>Direct:</b></td><td>%4</td></tr>\n%5"
           "<tr><td><b>Lights:</b></td><td>%6</td></tr>\n"
           "<tr><td><b>Clip Planes:</b></td><td>%7</td></tr>\n</table><br/>\n"
           "<b>Extensions:</b> %8\n")
            .arg(info.vendor.toHtmlEscaped(), info.renderer.toHtmlEscaped(),
                 info.version.toHtmlEscaped(), info.direct ? tr("Yes") : tr("No"), glx,
                 QString::number(info.lights), QString::number(info.clipPlanes),
                 info.extensions.toHtmlEscaped());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("About your OpenGL installation:"), this));
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("report"));
    text->setReadOnly(true);
    text->setHtml(html);
    // Stretch 1 lets the report take the extra height.
    layout->addWidget(text, 1);
    layout->addLayout(createHelpOkRow(this));
}
