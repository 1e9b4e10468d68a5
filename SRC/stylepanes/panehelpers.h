// Small pieces shared by the format panes.
#ifndef KALIX_STYLES_PANES_PANEHELPERS_H
#define KALIX_STYLES_PANES_PANEHELPERS_H

#include "styles/unit.h"

#include <QBrush>
#include <QColor>
#include <QTextFormat>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class ColorButton;
class LineEdit;
class QCheckBox;
class QValidator;
class QDoubleValidator;
class QBoxLayout;
class QFrame;
class QGridLayout;
class QObject;
class QToolButton;
class QWidget;

// A checkable, auto-raised tool button showing the UI pixmap.
QToolButton* makeIconButton(QWidget* parent, char const* iconName, bool exclusive,
                            QString const& whatsThis);
// The same, auto-exclusive: one choice among the position buttons.
inline QToolButton* makePositionBttn(QWidget* parent, char const* iconName,
                                     QString const& whatsThis)
{
    return makeIconButton(parent, iconName, true, whatsThis);
}
// A length validator in the C locale with 3 decimals.
QDoubleValidator* makeLengthValidator(double bottom, double top, QObject* parent);
// The sunken horizontal line between the parts of a pane.
QFrame* makeHLine(QWidget* parent);

// A length field: px pixels shown in the unit; the text read back into
// pixels when it is a number of at least least.
void showLength(LineEdit* edit, Unit unit, double px, int dpi);
bool readLength(LineEdit const* edit, Unit unit, int dpi, double& px, double least = 0);
// Sets property of format to the field's length in pixels when it reads.
void takeLength(QTextFormat& format, int property, LineEdit const* edit, Unit unit, int dpi);

// An entry field of a length: validator v, the help text, and room for
// at most width characters.
LineEdit* lengthField(QWidget* parent, QValidator* v, QString const& whatsThis, int width = 8);
// A grid of length rows, each a label, the field and the unit's name, two
// to a line from columns 0 and 4 (columns 3 and 7 stretch between them),
// added to box; the caller adds its further cells.
QGridLayout* addLengthGrid(QWidget* parent, QBoxLayout* box, Unit unit,
                           std::initializer_list<std::pair<QString, LineEdit*>> rows);

// The background pair of check box and colour button: a stored empty brush
// shows as white with the box off.
QColor storedBackground(QBrush const& stored);
void showBackground(QCheckBox* has, ColorButton* button, QBrush const& stored);
QBrush backgroundBrush(QCheckBox const* has, ColorButton const* button);
// A new pair: the check box labelled text and the colour button, with
// their help texts.
void makeBackgroundPair(QWidget* parent, QString const& text, QString const& boxHelp,
                        QString const& buttonHelp, QCheckBox*& has, ColorButton*& button);
// Couples the pair: turning the box off shows the colour fallback gives,
// choosing a colour turns it on; changed, when given, runs after either.
void coupleBackground(QCheckBox* has, ColorButton* button, std::function<QColor()> fallback,
                      std::function<void()> changed = {});
// The pair side by side in three cells of grid from row, column.
void addBackgroundCell(QGridLayout* grid, QCheckBox* has, ColorButton* button, int row, int column);

#endif
