// The "About OpenGL" dialog of a 3D view's context (the display's report and
// whether GLX can be used at all are the rendering layer's, vrs_glxinfo.h);
// and whether a file is a plot file, plain (XPD) or gzip-compressed (XPZ).
#ifndef KALIX_LUMO_VIEW_PLOTFILEUTILS_H
#define KALIX_LUMO_VIEW_PLOTFILEUTILS_H

#include <QDialog>
#include <QString>

class QWidget;

class PlotGLInfoDlg : public QDialog {
    Q_OBJECT
public:
    // Filled by the caller from its current OpenGL context.
    struct Info {
        QString vendor;
        QString renderer;
        QString version;
        QString extensions;
        int lights = 0;
        int clipPlanes = 0;
        bool direct = false;
        bool glxPresent = false;
        int glxMajor = 0;
        int glxMinor = 0;
    };

    PlotGLInfoDlg(const Info& info, QWidget* parent);
};

// Whether the file is well-formed XML up to an element named "Canvas".
bool isXPDFile(const QString& fileName);
// Whether the file starts with the two gzip identification bytes.
bool isXPZFile(const QString& fileName);
// Decompresses into a new temporary file (mode 0600) that the caller owns;
// its name, or empty on any failure, which leaves no file behind.
QString uncompressXPZFile(const QString& fileName);
// The decompressed size above which uncompressXPZFile gives up.
constexpr qint64 kMaxXPDSize = qint64(256) << 20;

#endif
