// The pane that edits the four formula settings of a formula format; its
// character properties pass through unchanged.
#ifndef KALIX_STYLES_PANES_MATHSTYLEPANE_H
#define KALIX_STYLES_PANES_MATHSTYLEPANE_H

#include "styles/style.h"

#include <QWidget>

class QCheckBox;
class FontSizeCombo;
class LineEdit;

class MathStylePane : public QWidget {
    Q_OBJECT
public:
    MathStylePane(MathFormat const& format, QWidget* parent);

    // The stored format with the formula settings written over it.
    MathFormat format() const;
    void setFormat(MathFormat const& format);

private:
    MathFormat mFormat;
    QCheckBox* mDisplayStyle;
    QCheckBox* mSlanted;
    LineEdit* mMultiplier;
    FontSizeCombo* mMinSize;
};

#endif
