// Small pieces shared by the format panes.
#ifndef KALIX_STYLES_PANES_PANEHELPERS_H
#define KALIX_STYLES_PANES_PANEHELPERS_H

#include <QString>

class QDoubleValidator;
class QFrame;
class QObject;
class QToolButton;
class QWidget;

// A checkable, auto-raised, auto-exclusive tool button with the UI pixmap.
QToolButton* makePositionBttn(QWidget* parent, char const* iconName, QString const& whatsThis);
// A length validator in the C locale with 3 decimals.
QDoubleValidator* makeLengthValidator(double bottom, double top, QObject* parent);
// The sunken horizontal line between the parts of a pane.
QFrame* makeHLine(QWidget* parent);

#endif
