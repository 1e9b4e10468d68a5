/*
 * Shows a QTextFrameFormat in a set of widgets and builds a format back from them. The constructor
 * creates the widgets, fills them through setFormat and connects the signals after that. setFormat
 * keeps a copy in mFormat; format() starts from this copy and overwrites the properties the pane
 * edits, so others pass through and a length that does not read leaves the stored value. Lengths
 * are converted with the horizontal resolution in both directions.
 */
#include "framestylepane.h"
#include "panehelpers.h"

#include "uicore/colorbutton.h"
#include "uicore/dialoghelpers.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

FrameStylePane::FrameStylePane(QTextFrameFormat const& format, QWidget* parent)
    : QWidget(parent),
      UnitsMixin(parent)
{
    auto* position = new QGroupBox(tr("Position"), this);
    position->setFlat(true);
    mFlowLeft = makePositionBttn(position, "32/flowLeft.png",
                                 tr("Place frame left-aligned, text will flow along its side."));
    mFlowRight = makePositionBttn(position, "32/flowRight.png",
                                  tr("Place frame right-aligned, text will flow along its side."));
    mInFlow = makePositionBttn(position, "32/frameLeft.png", tr("Place frame in text flow."));
    mFixedWidth = new QCheckBox(tr("&Width:"), position);
    mFixedWidth->setWhatsThis(
        tr("Check this if you want the frame to have a fixed width. If un-checked the frame "
           "is as wide as the surrounding paragraphs."));
    auto field = [](QWidget* parent, QValidator* v, QString const& whatsThis) {
        return lengthField(parent, v, whatsThis);
    };
    // One validator serves margin, border and padding, where 0 is a legal entry; the width gets
    // its own with a lower limit of 0.1.
    QDoubleValidator* nonNegative = makeLengthValidator(0, 10000, this);
    mWidth = field(position, makeLengthValidator(0.1, 10000, this), tr("Enter width of frame."));
    mMargin = field(this, nonNegative, tr("Enter width of margin around the frame."));
    mBorder =
        field(this, nonNegative, tr("Enter width of border around the frame, 0 hides the border."));
    mPadding =
        field(this, nonNegative, tr("Enter width of padding for contents inside the frame."));
    makeBackgroundPair(this, tr("Backgroun&d:"),
                       tr("Check this if you want the frame to have a distinct background color."),
                       tr("Select a background color for the frame."), mHasBackground, mBackground);

    // Runs before the connections, so the first fill triggers no handlers; setFormat sets the
    // enabled state of mWidth itself.
    setFormat(format);
    connect(mFixedWidth, &QCheckBox::toggled, mWidth, &QWidget::setEnabled);
    coupleBackground(mHasBackground, mBackground,
                     [this] { return storedBackground(mFormat.background()); });

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* positionBox = new QHBoxLayout(position);
    for (QWidget* w : {mFlowLeft, mFlowRight, mInFlow})
        positionBox->addWidget(w);
    positionBox->addStretch(1);
    positionBox->addWidget(mFixedWidth);
    positionBox->addWidget(mWidth);
    positionBox->addWidget(new QLabel(units.name(), position));
    positionBox->addStretch(1);
    box->addWidget(position);

    box->addWidget(makeHLine(this));

    // Margin and border fill the first grid line and padding the left half of the second, which
    // leaves row 1, column 4 free for the background pair.
    QGridLayout* grid = addLengthGrid(
        this, box, units,
        {{tr("&Margin:"), mMargin}, {tr("&Border:"), mBorder}, {tr("&Padding:"), mPadding}});
    addBackgroundCell(grid, mHasBackground, mBackground, 1, 4);
    box->addStretch(1);
}

void FrameStylePane::setFormat(QTextFrameFormat const& format)
{
    mFormat = format;
    int const dpi = resolution.width();
    // A format without CssFloat yields 0, which is InFlow, so the in-flow button is checked.
    switch (format.intProperty(QTextFormat::CssFloat)) {
    case QTextFrameFormat::FloatLeft:
        mFlowLeft->setChecked(true);
        break;
    case QTextFrameFormat::FloatRight:
        mFlowRight->setChecked(true);
        break;
    case QTextFrameFormat::InFlow:
        mInFlow->setChecked(true);
        break;
    default:
        break;
    }
    QTextLength const width = format.lengthProperty(QTextFormat::FrameWidth);
    bool const fixed =
        format.hasProperty(QTextFormat::FrameWidth) && width.type() == QTextLength::FixedLength;
    mFixedWidth->setChecked(fixed);
    // value(200) returns a fixed width as it is, 200 for a variable length and the share of 200
    // for a percentage: 50 % gives 100 px. The disabled field thus holds a start value for when
    // the box is turned on.
    mWidth->setText(units.format(units.fromPx(width.value(200), dpi)));
    // Set here as well, because toggled is not emitted when the check state stays the same.
    mWidth->setEnabled(fixed);
    auto show = [&](LineEdit* edit, int property) {
        showLength(edit, units, format.doubleProperty(property), dpi);
    };
    show(mMargin, QTextFormat::FrameMargin);
    show(mBorder, QTextFormat::FrameBorder);
    show(mPadding, QTextFormat::FramePadding);
    showBackground(mHasBackground, mBackground, format.background());
}

QTextFrameFormat FrameStylePane::format() const
{
    QTextFrameFormat f = mFormat;
    int const dpi = resolution.width();
    if (mFlowLeft->isChecked())
        f.setProperty(QTextFormat::CssFloat, int(QTextFrameFormat::FloatLeft));
    else if (mFlowRight->isChecked())
        f.setProperty(QTextFormat::CssFloat, int(QTextFrameFormat::FloatRight));
    else if (mInFlow->isChecked())
        f.setProperty(QTextFormat::CssFloat, int(QTextFrameFormat::InFlow));
    if (mFixedWidth->isChecked()) {
        bool ok = false;
        double const v = mWidth->text().toDouble(&ok);
        // An entry of 0.05 is above zero but below the validator's limit, so the width property
        // stays as it was stored.
        if (ok && v > 0 && mWidth->hasAcceptableInput())
            f.setProperty(QTextFormat::FrameWidth,
                          QTextLength(QTextLength::FixedLength, units.toPx(v, dpi)));
    } else {
        f.clearProperty(QTextFormat::FrameWidth);
    }
    takeLength(f, QTextFormat::FrameMargin, mMargin, units, dpi);
    takeLength(f, QTextFormat::FramePadding, mPadding, units, dpi);
    takeLength(f, QTextFormat::FrameBorder, mBorder, units, dpi);
    // Written with the box off too: the empty brush replaces a stored colour, and setFormat shows
    // it as no background.
    f.setProperty(QTextFormat::BackgroundBrush, backgroundBrush(mHasBackground, mBackground));
    return f;
}
