// The application's wait cursor for as long as the guard lives, restored on
// every way out of the scope.
#ifndef KALIX_UICORE_WAITCURSOR_H
#define KALIX_UICORE_WAITCURSOR_H

#include <QApplication>

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(WaitCursor const&) = delete;
    WaitCursor& operator=(WaitCursor const&) = delete;
};

#endif
