/*
 * Shows a QTextBlockFormat and builds one back from the widgets. The two choice tables tie the
 * rows of the combo boxes to Qt values, with -1 in row 0 for a property that is not set. setFormat
 * keeps a copy in mFormat and fills the widgets; format() starts from that copy, so properties the
 * pane does not edit pass through. Left, right and first-line lengths use the horizontal
 * resolution, top and bottom the vertical one, and both directions must agree on this.
 */
#include "parastylepane.h"
#include "panehelpers.h"

#include "uicore/colorbutton.h"
#include "uicore/dialoghelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// One row of a combo box: the source text, translated when the box is filled, and the value it
// stands for. A null name ends a table; the value cannot mark the end, because 0 is also
// Qt::LeftToRight.
struct Choice {
    char const* name;
    int value;
};

// The position in the table is the row in the combo box, and format() indexes the table with
// currentIndex(). A new entry belongs before the terminator and after row 0, which rowOf skips.
Choice const gAlignment[] = {{QT_TRANSLATE_NOOP("ParaStylePane", "Automatic"), -1},
                             {QT_TRANSLATE_NOOP("ParaStylePane", "Justify"), Qt::AlignJustify},
                             {QT_TRANSLATE_NOOP("ParaStylePane", "Left"), Qt::AlignLeft},
                             {QT_TRANSLATE_NOOP("ParaStylePane", "Center"), Qt::AlignHCenter},
                             {QT_TRANSLATE_NOOP("ParaStylePane", "Right"), Qt::AlignRight},
                             {nullptr, 0}};

// Automatic is -1 rather than 0 because Qt::LeftToRight is 0 and has to stay a value that can be
// stored.
Choice const gDirection[] = {{QT_TRANSLATE_NOOP("ParaStylePane", "Automatic"), -1},
                             {QT_TRANSLATE_NOOP("ParaStylePane", "Left To Right"), Qt::LeftToRight},
                             {QT_TRANSLATE_NOOP("ParaStylePane", "Right To Left"), Qt::RightToLeft},
                             {nullptr, 0}};

// Adds the rows in table order, which keeps combo index and array index equal. The names are
// translated in the ParaStylePane context they are marked with, so the texts follow the
// translation loaded at this time.
void fill(QComboBox* combo, Choice const* choices)
{
    for (Choice const* c = choices; c->name; ++c)
        combo->addItem(ParaStylePane::tr(c->name));
}

// The first row from row 1 on with the value; -1 when none.
int rowOf(Choice const* choices, int value)
{
    for (int row = 1; choices[row].name; ++row)
        if (choices[row].value == value)
            return row;
    return -1;
}

}  // namespace

ParaStylePane::ParaStylePane(QTextBlockFormat const& format, QWidget* parent)
    : QWidget(parent),
      UnitsMixin(parent)
{
    QDoubleValidator* nonNegative = makeLengthValidator(0, 1000, this);
    auto field = [this](QValidator* v, QString const& whatsThis) {
        return lengthField(this, v, whatsThis);
    };
    mLeft = field(nonNegative, tr("Enter width of left margin before paragraph."));
    // The first line may be indented by a negative amount, to start left of the rest of the
    // paragraph, so this field has its own validator; the other four share one that begins at 0.
    mFirst = field(makeLengthValidator(-1000, 1000, this),
                   tr("Enter width of additional indention before paragraphs first line."));
    mRight = field(nonNegative, tr("Enter width of right margin behind paragraph."));
    mTop = field(nonNegative, tr("Enter height of top margin above paragraph."));
    mBottom = field(nonNegative, tr("Enter height of bottom margin below paragraph."));
    mAlignment = new QComboBox(this);
    mAlignment->setWhatsThis(tr("Select horizontal alignment of paragraphs text."));
    fill(mAlignment, gAlignment);
    mWordWrap = new QCheckBox(tr("&Word wrap"), this);
    mWordWrap->setWhatsThis(tr("Check this to enable word-wrapping of paragraphs text."));
    makeBackgroundPair(
        this, tr("Backgroun&d:"),
        tr("Check this if you want the paragraph to have a distinct background color."),
        tr("Select the background color of the paragraph."), mHasBackground, mBackground);
    mDirection = new QComboBox(this);
    mDirection->setWhatsThis(tr("Select the writing direction of the paragraphs text."));
    fill(mDirection, gDirection);

    // Needs both combo boxes filled, since it selects rows in them, and comes before the coupling
    // so that the first fill triggers no handlers.
    setFormat(format);
    coupleBackground(mHasBackground, mBackground,
                     [this] { return storedBackground(mFormat.background()); });

    // Builds a flat group box with a line of label, field and unit name for each entry. The grid
    // is returned with the box so that the caller can still adjust it.
    auto group = [&](QString const& title,
                     std::initializer_list<std::pair<QString, LineEdit*>> rows) {
        auto* box = new QGroupBox(title, this);
        box->setFlat(true);
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (auto const& r : rows) {
            auto* label = new QLabel(r.first, box);
            label->setBuddy(r.second);
            grid->addWidget(label, row, 0);
            grid->addWidget(r.second, row, 1);
            grid->addWidget(new QLabel(units.name(), box), row, 2);
            ++row;
        }
        grid->setColumnStretch(3, 1);
        return std::make_pair(box, grid);
    };
    QGroupBox* indention =
        group(tr("Indention"),
              {{tr("&Left:"), mLeft}, {tr("&First:"), mFirst}, {tr("&Right:"), mRight}})
            .first;
    auto spacing = group(tr("Spacing"), {{tr("&Top:"), mTop}, {tr("&Bottom:"), mBottom}});
    // Spacing has two lines where indention has three; the stretch in the free row 2 keeps its
    // fields at the top.
    spacing.second->setRowStretch(2, 1);

    QFrame* line = makeHLine(this);

    auto* alignmentLabel = new QLabel(tr("&Alignment:"), this);
    alignmentLabel->setBuddy(mAlignment);
    auto* directionLabel = new QLabel(tr("&Direction:"), this);
    directionLabel->setBuddy(mDirection);
    auto row = [](std::initializer_list<QWidget*> widgets, int stretch) {
        auto* box = new QHBoxLayout;
        for (QWidget* w : widgets)
            box->addWidget(w);
        box->addStretch(stretch);
        return box;
    };

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(indention, 0, 0);
    grid->addWidget(spacing.first, 0, 1);
    grid->addWidget(line, 1, 0, 1, 2);
    grid->addLayout(row({alignmentLabel, mAlignment}, 1), 2, 0);
    grid->addLayout(row({mHasBackground, mBackground}, 1), 2, 1);
    auto* wrapRow = new QHBoxLayout;
    wrapRow->addWidget(mWordWrap);
    wrapRow->addSpacing(1);
    grid->addLayout(wrapRow, 3, 0);
    grid->addLayout(row({directionLabel, mDirection}, 1), 3, 1);
    grid->setRowStretch(4, 1);
}

void ParaStylePane::setFormat(QTextBlockFormat const& format)
{
    // Stored before the widgets change: once the pair is coupled, toggling the background box
    // below reads the fallback colour from mFormat.
    mFormat = format;
    int const h = resolution.width();
    int const v = resolution.height();
    // A property that is absent reads as 0 and is shown as a zero length.
    auto show = [&](LineEdit* edit, int property, int dpi) {
        edit->setText(units.format(units.fromPx(format.doubleProperty(property), dpi)));
    };
    show(mLeft, QTextFormat::BlockLeftMargin, h);
    show(mFirst, QTextFormat::TextIndent, h);
    show(mRight, QTextFormat::BlockRightMargin, h);
    show(mTop, QTextFormat::BlockTopMargin, v);
    show(mBottom, QTextFormat::BlockBottomMargin, v);

    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        // The alignment may carry vertical flags too, which the table does not list. The mask
        // removes them: AlignLeft with AlignVCenter is 129, and 129 & 31 gives 1, which is the row
        // Left.
        int const row = rowOf(
            gAlignment, format.intProperty(QTextFormat::BlockAlignment) & Qt::AlignHorizontal_Mask);
        if (row >= 0)
            mAlignment->setCurrentIndex(row);
    } else {
        mAlignment->setCurrentIndex(0);
    }
    // The property has the opposite sense of the box: lines that must not break mean no wrapping.
    // Without the property the box is checked.
    mWordWrap->setChecked(!format.boolProperty(QTextFormat::BlockNonBreakableLines));

    showBackground(mHasBackground, mBackground, format.background());

    // Presence has to be tested first, because an absent direction would read as 0, the same as
    // Qt::LeftToRight.
    if (format.hasProperty(QTextFormat::LayoutDirection)) {
        int const row = rowOf(gDirection, format.intProperty(QTextFormat::LayoutDirection));
        if (row >= 0)
            mDirection->setCurrentIndex(row);
    } else {
        mDirection->setCurrentIndex(0);
    }
}

QTextBlockFormat ParaStylePane::format() const
{
    QTextBlockFormat f = mFormat;
    int const h = resolution.width();
    int const v = resolution.height();
    // Writes a length when its text is a number the validator accepts, otherwise the stored
    // property stays. signedValue lets negative numbers through: -5 is taken for the first line
    // but would be refused for a margin.
    auto take = [&](LineEdit* edit, int property, int dpi, bool signedValue) {
        bool ok = false;
        double const value = edit->text().toDouble(&ok);
        if (ok && (signedValue || value >= 0) && edit->hasAcceptableInput())
            f.setProperty(property, units.toPx(value, dpi));
    };
    take(mLeft, QTextFormat::BlockLeftMargin, h, false);
    take(mFirst, QTextFormat::TextIndent, h, true);
    take(mRight, QTextFormat::BlockRightMargin, h, false);
    take(mTop, QTextFormat::BlockTopMargin, v, false);
    take(mBottom, QTextFormat::BlockBottomMargin, v, false);

    int const alignment = gAlignment[mAlignment->currentIndex()].value;
    // Row 0 yields -1, and the property is removed instead of stored, so that setFormat finds it
    // absent and shows Automatic again.
    if (alignment < 0)
        f.clearProperty(QTextFormat::BlockAlignment);
    else
        f.setProperty(QTextFormat::BlockAlignment, alignment);
    f.setProperty(QTextFormat::BlockNonBreakableLines, !mWordWrap->isChecked());
    // An unchecked box stores an empty brush, which replaces an earlier colour.
    f.setProperty(QTextFormat::BackgroundBrush, backgroundBrush(mHasBackground, mBackground));
    int const direction = gDirection[mDirection->currentIndex()].value;
    // The test is for below zero, not for zero, since 0 is Left To Right and must be stored.
    if (direction < 0)
        f.clearProperty(QTextFormat::LayoutDirection);
    else
        f.setProperty(QTextFormat::LayoutDirection, direction);
    return f;
}
