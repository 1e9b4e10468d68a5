// What the plot views need to know of the display's OpenGL: whether GLX can
// be used at all, the plain-text report of every screen and visual, and
// the "About OpenGL" dialog of a 3D view's context; and whether a file is a
// plot file, plain (XPD) or gzip-compressed (XPZ).
#ifndef KALIX_LUMO_PLOTFILEUTILS_H
#define KALIX_LUMO_PLOTFILEUTILS_H

#include <QByteArray>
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

// The display, the GLX and OpenGL strings of every screen and the table of
// its visuals; empty without an X display.
QByteArray getGLXInfo();
// Whether an RGB visual with GLX exists on the widget's (null: the
// desktop's) screen of the application's X display.
bool haveGLX(QWidget* widget);

// Whether the file is well-formed XML up to an element named "Canvas".
bool isXPDFile(const QString& fileName);
// Whether the file starts with the two gzip identification bytes.
bool isXPZFile(const QString& fileName);
// Decompresses into a new temporary file (mode 0600) that the caller owns;
// its name, or empty on any failure, which leaves no file behind.
QString uncompressXPZFile(const QString& fileName);
// The decompressed size above which uncompressXPZFile gives up.
constexpr qint64 kMaxXPDSize = qint64(256) << 20;

// The pieces of the report, open to the tests.
namespace GLXReport {
// One printf piece as the report writes it: cut at 127 characters.
QByteArray piece(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// A blank-separated name list as comma-separated lines within 79 columns.
QByteArray extensionList(const char* extensions);
// The display name without the screen number after its last ":".
QByteArray displayName(const char* name);
}  // namespace GLXReport

#endif
