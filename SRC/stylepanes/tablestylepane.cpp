/*
 * Shows a QTextTableFormat in widgets and reads it back. setFormat keeps a copy of the whole
 * format and fills the widgets from it. format() starts from that copy and overwrites just the
 * properties edited here, so others, such as column widths, pass through unchanged. Both
 * directions use the unit and horizontal resolution from UnitsMixin and must go on using the same
 * pair. The five position buttons each stand for a combination of two properties, float and
 * alignment.
 */
#include "tablestylepane.h"
#include "panehelpers.h"

#include "uicore/colorbutton.h"
#include "uicore/dialoghelpers.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TableStylePane::TableStylePane(QTextTableFormat const& format, QWidget* parent)
    : QWidget(parent),
      UnitsMixin(parent)
{
    auto* position = new QGroupBox(tr("Position"), this);
    position->setFlat(true);
    mFlowLeft = makePositionBttn(position, "32/flowLeft.png",
                                 tr("Place table left-aligned, text will flow along its side."));
    mFlowRight = makePositionBttn(position, "32/flowRight.png",
                                  tr("Place table right-aligned, text will flow along its side."));
    mLeft = makePositionBttn(position, "32/frameLeft.png",
                             tr("Place table left-aligned in text flow."));
    mCenter =
        makePositionBttn(position, "32/frameCenter.png", tr("Place table centered in text flow."));
    mRight = makePositionBttn(position, "32/frameRight.png",
                              tr("Place table right-aligned in text flow."));
    // One validator, owned by the pane, serves all four length fields.
    QDoubleValidator* validator = makeLengthValidator(0, 10000, this);
    auto field = [&](QString const& whatsThis) { return lengthField(this, validator, whatsThis); };
    mMargin = field(tr("Enter width of margin around the table."));
    mBorder = field(tr("Enter width of table borders, 0 hides the borders."));
    mPadding = field(tr("Enter width of padding for contents inside the table cells."));
    mSpacing = field(tr("Enter width of spacing between table cells."));
    // mHasBackground and mBackground are output arguments: the helper sets both pointers, which
    // the code below relies on.
    makeBackgroundPair(this, tr("Backgroun&d:"),
                       tr("Check this if you want the table to have a distinct background color."),
                       tr("Select a background color for the table."), mHasBackground, mBackground);

    // setFormat writes through the widget pointers, so it can run only after all the widgets have
    // been created.
    setFormat(format);
    // The lambda reads mFormat when it is called, so it follows later calls of setFormat instead
    // of keeping the colour from construction.
    coupleBackground(mHasBackground, mBackground,
                     [this] { return storedBackground(mFormat.background()); });

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* positionBox = new QHBoxLayout(position);
    for (QWidget* w : {mFlowLeft, mFlowRight, mLeft, mCenter, mRight})
        positionBox->addWidget(w);
    positionBox->addStretch(1);
    box->addWidget(position);
    box->addWidget(makeHLine(this));

    QGridLayout* grid = addLengthGrid(this, box, units,
                                      {{tr("&Margin:"), mMargin},
                                       {tr("&Border:"), mBorder},
                                       {tr("&Padding:"), mPadding},
                                       {tr("&Spacing:"), mSpacing}});
    addBackgroundCell(grid, mHasBackground, mBackground, 2, 0);
    box->addStretch(1);
}

void TableStylePane::setFormat(QTextTableFormat const& format)
{
    mFormat = format;
    int const dpi = resolution.width();
    int const floating = format.intProperty(QTextFormat::CssFloat);
    int const alignment = format.intProperty(QTextFormat::BlockAlignment);
    // Float is tested before alignment because a floating table carries an alignment too: format()
    // stores AlignHCenter with FloatLeft, and testing alignment first would select mCenter.
    // Alignment is tested by bit, so vertical flags do not disturb it: AlignHCenter with
    // AlignVCenter is 0x84, and 0x84 & 0x4 still selects mCenter.
    if (floating == QTextFrameFormat::FloatLeft)
        mFlowLeft->setChecked(true);
    else if (floating == QTextFrameFormat::FloatRight)
        mFlowRight->setChecked(true);
    else if (alignment & Qt::AlignLeft)
        mLeft->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        mCenter->setChecked(true);
    else if (alignment & Qt::AlignRight)
        mRight->setChecked(true);
    auto show = [&](LineEdit* edit, int property) {
        // A property missing from the format reads as 0.0, so it is shown as a zero length.
        showLength(edit, units, format.doubleProperty(property), dpi);
    };
    show(mMargin, QTextFormat::FrameMargin);
    show(mBorder, QTextFormat::FrameBorder);
    show(mPadding, QTextFormat::TableCellPadding);
    show(mSpacing, QTextFormat::TableCellSpacing);
    showBackground(mHasBackground, mBackground, format.background());
}

QTextTableFormat TableStylePane::format() const
{
    QTextTableFormat f = mFormat;
    int const dpi = resolution.width();
    // The reverse of the mapping in setFormat. For the two floating rows the alignment is only a
    // filler, since setFormat looks at the float first.
    struct {
        QToolButton* button;
        int floating;
        int alignment;
    } const positions[] = {{mFlowLeft, QTextFrameFormat::FloatLeft, Qt::AlignHCenter},
                           {mFlowRight, QTextFrameFormat::FloatRight, Qt::AlignHCenter},
                           {mLeft, QTextFrameFormat::InFlow, Qt::AlignLeft},
                           {mCenter, QTextFrameFormat::InFlow, Qt::AlignHCenter},
                           {mRight, QTextFrameFormat::InFlow, Qt::AlignRight}};
    // The first checked button decides. If none is checked, both properties keep the values stored
    // in mFormat.
    for (auto const& p : positions) {
        if (p.button->isChecked()) {
            f.setProperty(QTextFormat::CssFloat, p.floating);
            f.setProperty(QTextFormat::BlockAlignment, p.alignment);
            break;
        }
    }
    takeLength(f, QTextFormat::FrameMargin, mMargin, units, dpi);
    takeLength(f, QTextFormat::FrameBorder, mBorder, units, dpi);
    takeLength(f, QTextFormat::TableCellPadding, mPadding, units, dpi);
    takeLength(f, QTextFormat::TableCellSpacing, mSpacing, units, dpi);
    // Written whether or not the box is checked, so that clearing the box also replaces a
    // background held in mFormat.
    f.setProperty(QTextFormat::BackgroundBrush, backgroundBrush(mHasBackground, mBackground));
    return f;
}
