// What the application's X display offers of OpenGL: whether GLX can be
// used at all, and the plain-text report of every screen and visual that
// the about box shows.
#pragma once

#include <QByteArray>

class QWidget;

// The display, the GLX and OpenGL strings of every screen and the table of
// its visuals; empty without an X display.
QByteArray getGLXInfo();
// Whether an RGB visual with GLX exists on the widget's (null: the
// desktop's) screen of the application's X display.
bool haveGLX(QWidget* widget);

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
