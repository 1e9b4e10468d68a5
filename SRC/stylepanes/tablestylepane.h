// The pane that edits one table format: position, margin, border, cell
// padding and spacing, and background. Lengths are shown in the user's unit
// and stored in pixels.
#ifndef KALIX_STYLES_PANES_TABLESTYLEPANE_H
#define KALIX_STYLES_PANES_TABLESTYLEPANE_H

#include "stylepanes/units_mixin.h"

#include <QTextTableFormat>
#include <QWidget>

class QCheckBox;
class QToolButton;
class ColorButton;
class LineEdit;

class TableStylePane : public QWidget, public UnitsMixin {
    Q_OBJECT
public:
    TableStylePane(QTextTableFormat const& format, QWidget* parent);

    // The stored format with the pane's edits written over it.
    QTextTableFormat format() const;
    void setFormat(QTextTableFormat const& format);

private:
    QTextTableFormat mFormat;
    QToolButton* mFlowLeft;
    QToolButton* mFlowRight;
    QToolButton* mLeft;
    QToolButton* mCenter;
    QToolButton* mRight;
    LineEdit* mMargin;
    LineEdit* mBorder;
    LineEdit* mPadding;
    LineEdit* mSpacing;
    QCheckBox* mHasBackground;
    ColorButton* mBackground;
};

#endif
