// The pane that edits one paragraph format: indention, spacing, alignment,
// word wrap, background and writing direction. Lengths are shown in the
// user's unit and stored in pixels.
#ifndef KALIX_STYLES_PANES_PARASTYLEPANE_H
#define KALIX_STYLES_PANES_PARASTYLEPANE_H

#include "stylepanes/units_mixin.h"

#include <QTextBlockFormat>
#include <QWidget>

class QCheckBox;
class QComboBox;
class ColorButton;
class LineEdit;

class ParaStylePane : public QWidget, public UnitsMixin {
    Q_OBJECT
public:
    ParaStylePane(QTextBlockFormat const& format, QWidget* parent);

    // The stored format with the pane's edits written over it.
    QTextBlockFormat format() const;
    void setFormat(QTextBlockFormat const& format);

private:
    QTextBlockFormat mFormat;
    LineEdit* mLeft;
    LineEdit* mRight;
    LineEdit* mTop;
    LineEdit* mBottom;
    LineEdit* mFirst;
    QCheckBox* mWordWrap;
    QComboBox* mAlignment;
    QComboBox* mDirection;
    QCheckBox* mHasBackground;
    ColorButton* mBackground;
};

#endif
