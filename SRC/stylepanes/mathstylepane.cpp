/*
 * Edits four formula settings of a MathFormat. setFormat keeps the format in mFormat and shows the
 * settings, with a default where one is absent; format() copies mFormat and writes the shown
 * values over it. A setting that was absent can thus come back as an explicit property.
 */
#include "mathstylepane.h"

#include "uicore/dialoghelpers.h"
#include "uicore/fontcombos.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>

namespace {

// In percent, like the multiplier field; shown when the format has no value of its own.
int const kDefaultMultiplier = 71;
int const kDefaultMinSize = 8;

}  // namespace

MathStylePane::MathStylePane(MathFormat const& format, QWidget* parent) : QWidget(parent)
{
    mDisplayStyle = new QCheckBox(tr("&Display style"), this);
    mDisplayStyle->setWhatsThis(
        tr("Check this to lay out formulas in display instead of inline style."));
    mSlanted = new QCheckBox(tr("&Slant identifiers"), this);
    mSlanted->setWhatsThis(
        tr("Check this to format single-character identifiers in formulas slanted."));
    mMultiplier = new LineEdit(this);
    mMultiplier->setSizeHints(2, 3);
    auto* validator = new QIntValidator(1, 999, this);
    // toInt in format() reads numbers as the C locale writes them, so the validator has to accept
    // the same form.
    validator->setLocale(QLocale::c());
    mMultiplier->setValidator(validator);
    mMultiplier->setWhatsThis(
        tr("Enter the percentage used for scaling the font size of sub- and superscripts."));
    mMinSize = new FontSizeCombo(this);
    mMinSize->setWhatsThis(tr("Choose the minimal font size of sub- and superscripts."));

    setFormat(format);

    auto* minLabel = new QLabel(tr("&Minimal script size:"), this);
    minLabel->setBuddy(mMinSize);
    auto* multiplierLabel = new QLabel(tr("Script si&ze multiplier:"), this);
    multiplierLabel->setBuddy(mMultiplier);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(mDisplayStyle, 0, 0);
    grid->addWidget(mSlanted, 0, 2);
    auto* minRow = new QHBoxLayout;
    minRow->addWidget(minLabel);
    minRow->addWidget(mMinSize);
    minRow->addWidget(new QLabel(tr("pt"), this));
    minRow->addStretch(1);
    grid->addLayout(minRow, 1, 0);
    auto* multiplierRow = new QHBoxLayout;
    multiplierRow->addWidget(multiplierLabel);
    multiplierRow->addWidget(mMultiplier);
    multiplierRow->addWidget(new QLabel(tr("%"), this));
    multiplierRow->addStretch(1);
    grid->addLayout(multiplierRow, 1, 2);
    // Column 1 is the gap between the two halves; it shares spare width with column 3, and row 2
    // takes the spare height.
    grid->setColumnMinimumWidth(1, 20);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
}

void MathStylePane::setFormat(MathFormat const& format)
{
    mFormat = format;
    // hasProperty tells a stored false from an absent setting: without DisplayStyle the box is
    // checked, with a stored false it is not.
    auto boolOr = [&](int property, bool fallback) {
        return format.hasProperty(property) ? format.boolProperty(property) : fallback;
    };
    auto intOr = [&](int property, int fallback) {
        return format.hasProperty(property) ? format.intProperty(property) : fallback;
    };
    mDisplayStyle->setChecked(boolOr(MathFormat::DisplayStyle, true));
    mSlanted->setChecked(boolOr(MathFormat::SlantedIdents, true));
    mMinSize->setFontSize(intOr(MathFormat::ScriptMinSize, kDefaultMinSize));
    mMultiplier->setText(
        QString::number(intOr(MathFormat::ScriptSizeMultiplier, kDefaultMultiplier)));
}

MathFormat MathStylePane::format() const
{
    MathFormat result = mFormat;
    result.setProperty(MathFormat::DisplayStyle, mDisplayStyle->isChecked());
    result.setProperty(MathFormat::SlantedIdents, mSlanted->isChecked());
    int const minSize = mMinSize->fontSize();
    // A size that is not positive is not written; the value in mFormat stays.
    if (minSize > 0)
        result.setProperty(MathFormat::ScriptMinSize, minSize);
    bool ok = false;
    int const multiplier = mMultiplier->text().toInt(&ok, 10);
    // The validator lets an empty text or a 0 stand while typing. The empty text fails toInt and 0
    // fails the second test, so both keep the stored multiplier.
    if (ok && multiplier > 0)
        result.setProperty(MathFormat::ScriptSizeMultiplier, multiplier);
    return result;
}
