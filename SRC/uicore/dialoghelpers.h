// Helpers that the dialogs and widgets of the whole front end share.
#ifndef KALIX_SHELL_DIALOGHELPERS_H
#define KALIX_SHELL_DIALOGHELPERS_H

#include <QColor>
#include <QDir>
#include <QLineEdit>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTextEdit>

class QDialog;
class QHBoxLayout;
class QPaintDevice;
class QPushButton;
class QTextCursor;
class QToolButton;

// Title of every message box.
QString messageBoxTitle();
// Resolution used with twips: the vertical resolution twice (the desktop's
// for a null device).
QSize deviceResolution(QPaintDevice* device);
// Context help buttons, shown only while ui/helpbuttons is on.
QToolButton* createContextHelpButton(QDialog* dialog);
QPushButton* createContextHelpPushButton(QDialog* dialog);
// The bottom row of a dialog that only informs: context help on the left,
// a default OK button that accepts on the right.
QHBoxLayout* createHelpOkRow(QDialog* dialog);
// Top-left corner for a pop-up shown under anchor, kept on the desktop.
QPoint popupPosition(QWidget* anchor, QWidget* popup);
// Background colour in effect at the cursor: character, block, then the
// frames outwards; white when none sets one.
QColor realBackground(const QTextCursor& cursor);
// Intersection that needs more than half a unit of overlap each way.
bool reallyIntersects(const QRectF& a, const QRectF& b);
// Deletes the folder with everything in it; links are removed, never
// followed.
void removeDir(QDir dir);
bool isReadWritableDir(const QDir& dir);

// A line edit whose size hints are counted in characters.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);
    void setSizeHints(int minimumChars, int preferredChars);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    int mMinimumWidth = 0;
    int mPreferredWidth = 0;
};

// A text edit that takes and gives plain text only.
class PlainTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit PlainTextEdit(QWidget* parent = nullptr);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

#endif
