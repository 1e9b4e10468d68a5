// The about dialog: version, contributions, the display's OpenGL set-up.
#ifndef KALIX_DIALOGS_ABOUTBOX_H
#define KALIX_DIALOGS_ABOUTBOX_H

#include <QByteArray>
#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

// The OpenGL page: a heading and the Latin-1 report, escaped, preformatted.
QString openGLReportHtml(const QByteArray& report);

#endif
