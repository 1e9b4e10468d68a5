// A view of a sheet as those who change the sheet see it: the cursor the
// user works with, showing where a change went, and the view's own way of
// starting a calculation. The editor is one; a sheet that no view shows has
// none, and a change then leaves no cursor behind.
#ifndef KALIX_SHEET_SHEETVIEW_H
#define KALIX_SHEET_SHEETVIEW_H

#include <QTextCursor>

class SheetView {
public:
    virtual QTextCursor viewCursor() const = 0;
    // Moves the user's cursor there and scrolls it into sight.
    virtual void showCursor(QTextCursor const& cursor) = 0;
    // Whether the user may change the sheet here.
    virtual bool viewReadOnly() const = 0;
    // A new empty calculation at cursor, made as the view's own command
    // makes it, also while the view is read-only; the cursor ends in its
    // input. False leaves it to the caller.
    virtual bool insertCalculationAt(QTextCursor& cursor)
    {
        (void)cursor;
        return false;
    }

protected:
    ~SheetView() = default;
};

#endif
