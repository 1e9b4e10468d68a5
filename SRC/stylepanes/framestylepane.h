// The pane that edits one frame format: position, optional fixed width,
// margin, border, padding and background. Lengths are shown in the user's
// unit and stored in pixels.
#ifndef KALIX_STYLES_PANES_FRAMESTYLEPANE_H
#define KALIX_STYLES_PANES_FRAMESTYLEPANE_H

#include "stylepanes/units_mixin.h"

#include <QTextFrameFormat>
#include <QWidget>

class QCheckBox;
class QToolButton;
class ColorButton;
class LineEdit;

class FrameStylePane : public QWidget, public UnitsMixin {
    Q_OBJECT
public:
    FrameStylePane(QTextFrameFormat const& format, QWidget* parent);

    // The stored format with the pane's edits written over it.
    QTextFrameFormat format() const;
    void setFormat(QTextFrameFormat const& format);

private:
    QTextFrameFormat mFormat;
    QToolButton* mFlowLeft;
    QToolButton* mFlowRight;
    QToolButton* mInFlow;
    QCheckBox* mFixedWidth;
    LineEdit* mWidth;
    LineEdit* mMargin;
    LineEdit* mBorder;
    LineEdit* mPadding;
    QCheckBox* mHasBackground;
    ColorButton* mBackground;
};

#endif
