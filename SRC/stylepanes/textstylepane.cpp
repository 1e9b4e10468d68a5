/*
 * Edits one QTextCharFormat and shows a sample of it. setFormat stores a copy, fills the widgets
 * and draws the sample. A user's change runs through preview(), which lets format() lay the widget
 * values over the stored copy and passes the result to previewFormat. None of this writes to
 * mFormat, which stays as the last setFormat left it, so properties without a widget survive.
 * mDefaultBackground stands in wherever the format has no background of its own.
 */
#include "textstylepane.h"
#include "panehelpers.h"

#include "uicore/colorbutton.h"
#include "uicore/fontcombos.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Adds a short tool tip to the button, next to the longer help text that makeIconButton receives.
QToolButton* makeEffectsBttn(QWidget* parent, char const* iconName, QString const& toolTip,
                             QString const& whatsThis)
{
    QToolButton* button = makeIconButton(parent, iconName, false, whatsThis);
    button->setToolTip(toolTip);
    return button;
}

// Text colour for a format without a foreground brush. The colour button and the preview both use
// it, so they agree.
QColor const kBlack(0, 0, 0, 255);

}  // namespace

TextStylePane::TextStylePane(QTextCharFormat const& format, QColor const& defaultBackground,
                             QWidget* parent)
    : QWidget(parent),
      mDefaultBackground(defaultBackground.isValid() ? defaultBackground : QColor(Qt::white))
{
    mFamily = new FontFamilyCombo(true, this);
    mSize = new FontSizeCombo(this);
    auto* fontLabel = new QLabel(tr("&Font"), this);
    fontLabel->setBuddy(mFamily);
    auto* sizeLabel = new QLabel(tr("&Size"), this);
    sizeLabel->setBuddy(mSize);

    auto* effects = new QGroupBox(tr("Effects"), this);
    effects->setFlat(true);
    mBold = makeEffectsBttn(effects, "32/textBold.png", tr("Bold"), tr("Format text boldface."));
    mItalic =
        makeEffectsBttn(effects, "32/textItalic.png", tr("Italic"), tr("Format text italic."));
    mUnderline =
        makeEffectsBttn(effects, "32/textUnderline.png", tr("Underline"), tr("Underline text."));
    mStrikeOut =
        makeEffectsBttn(effects, "32/textStrikeOut.png", tr("Strike Out"), tr("Strike out text."));
    mOverline =
        makeEffectsBttn(effects, "32/textOverline.png", tr("Overline"), tr("Overline text."));
    mSubscript = makeEffectsBttn(effects, "32/textSub.png", tr("Subscript"),
                                 tr("Format text as subscript."));
    mSuperscript = makeEffectsBttn(effects, "32/textSuper.png", tr("Superscript"),
                                   tr("Format text as superscript."));
    // Sets the order on screen and is also the list of buttons connected to preview(); a new
    // effect button has to be entered here to get both.
    QToolButton* const buttons[] = {mBold,     mItalic,    mUnderline,  mStrikeOut,
                                    mOverline, mSubscript, mSuperscript};

    mColor = new ColorButton(this);
    mColor->setToolTip(tr("Text Color"));
    mColor->setWhatsThis(tr("Choose text color."));
    auto* colorLabel = new QLabel(tr("&Color:"), this);
    colorLabel->setBuddy(mColor);
    makeBackgroundPair(this, tr("&Background:"),
                       tr("Check this if you want the text to have a distinct background color."),
                       tr("Choose a background color for the text."), mHasBackground, mBackground);

    mPreview = new QLineEdit(this);
    mPreview->setToolTip(tr("Preview"));
    mPreview->setWhatsThis(tr("Preview character format."));
    mPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mPreview->setAlignment(Qt::AlignHCenter);
    mPreview->setMinimumHeight(30);
    QPalette palette = mPreview->palette();
    // Gives the field its background before any format is shown; previewFormat later replaces this
    // same role.
    palette.setBrush(QPalette::Active, QPalette::Base, QBrush(mDefaultBackground));
    mPreview->setPalette(palette);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->addWidget(fontLabel, 0, 0);
    grid->addWidget(sizeLabel, 0, 2);
    grid->addWidget(mFamily, 1, 0);
    grid->addWidget(mSize, 1, 2);
    // Family and size share the width 5 to 1, and the empty column 1 keeps a gap of 12 pixels
    // between them.
    grid->setColumnStretch(0, 5);
    grid->setColumnMinimumWidth(1, 12);
    grid->setColumnStretch(2, 1);
    box->addLayout(grid);
    auto* effectsBox = new QHBoxLayout(effects);
    for (QToolButton* b : buttons)
        effectsBox->addWidget(b);
    effectsBox->addStretch(1);
    box->addWidget(effects);
    auto* colors = new QHBoxLayout;
    colors->addWidget(colorLabel);
    colors->addWidget(mColor);
    colors->addSpacing(20);
    colors->addStretch(1);
    colors->addWidget(mHasBackground);
    colors->addWidget(mBackground);
    box->addLayout(colors);
    box->addWidget(mPreview, 1);

    // Called before the connections below are made, so filling the widgets cannot trigger
    // preview(); setFormat draws the sample itself.
    setFormat(format);
    // Raises the minimum height from the 30 set above to 60 pixels.
    mPreview->setMinimumHeight(mPreview->minimumHeight() + 30);

    // The two combos have different types, so the braced list needs the casts to their common base
    // ComboBox.
    for (ComboBox* combo : {static_cast<ComboBox*>(mFamily), static_cast<ComboBox*>(mSize)}) {
        // textActivated reports choices made by the user and not setEditText, so loading a format
        // does not come through here. Typed text arrives by editingFinished, on Enter or loss of
        // focus, and not at each keystroke.
        connect(combo, &QComboBox::textActivated, this, &TextStylePane::preview);
        // lineEdit() is null for a combo that is not editable.
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this, &TextStylePane::preview);
    }
    for (QToolButton* b : buttons)
        connect(b, &QToolButton::clicked, this, &TextStylePane::preview);
    connect(mColor, &ColorButton::colorChanged, this, &TextStylePane::preview);
    connect(mSubscript, &QToolButton::clicked, this, &TextStylePane::updateAlignmentState);
    connect(mSuperscript, &QToolButton::clicked, this, &TextStylePane::updateAlignmentState);
    coupleBackground(
        mHasBackground, mBackground, [this] { return mDefaultBackground; }, [this] { preview(); });
}

QTextCharFormat TextStylePane::format() const
{
    QTextCharFormat f = mFormat;
    f.setProperty(QTextFormat::FontFamily, mFamily->currentText());
    int const size = mSize->fontSize();
    // A size of 0 or less is not written, so the point size in mFormat stays.
    if (size > 0)
        f.setProperty(QTextFormat::FontPointSize, double(size));
    // The button knows two weights only, so any other stored weight comes back as Bold or Normal:
    // DemiBold lies below Bold, leaves the button off and is returned as Normal.
    f.setProperty(QTextFormat::FontWeight,
                  mBold->isChecked() ? int(QFont::Bold) : int(QFont::Normal));
    f.setProperty(QTextFormat::FontItalic, mItalic->isChecked());
    f.setProperty(QTextFormat::FontUnderline, mUnderline->isChecked());
    // Underlining set through the toolkit is kept as an underline style,
    // which outranks FontUnderline: one that disagrees with the button goes.
    if (f.hasProperty(QTextFormat::TextUnderlineStyle) &&
        f.fontUnderline() != mUnderline->isChecked())
        f.clearProperty(QTextFormat::TextUnderlineStyle);
    f.setProperty(QTextFormat::FontStrikeOut, mStrikeOut->isChecked());
    f.setProperty(QTextFormat::FontOverline, mOverline->isChecked());
    // Subscript wins if both buttons are checked. With neither, AlignNormal is written explicitly,
    // which replaces an alignment held in mFormat.
    int const alignment = mSubscript->isChecked()     ? QTextCharFormat::AlignSubScript
                          : mSuperscript->isChecked() ? QTextCharFormat::AlignSuperScript
                                                      : QTextCharFormat::AlignNormal;
    f.setProperty(QTextFormat::TextVerticalAlignment, alignment);
    f.setProperty(QTextFormat::ForegroundBrush, QBrush(mColor->color(), Qt::SolidPattern));
    // An unchecked box writes an empty brush instead of skipping the property; otherwise the old
    // background in mFormat would remain. setFormat reads that brush as "no background", since it
    // equals QBrush().
    f.setProperty(QTextFormat::BackgroundBrush, mHasBackground->isChecked()
                                                    ? QBrush(mBackground->color(), Qt::SolidPattern)
                                                    : QBrush(Qt::NoBrush));
    return f;
}

void TextStylePane::setFormat(QTextCharFormat const& format)
{
    mFormat = format;
    mFamily->setEditText(format.stringProperty(QTextFormat::FontFamily));
    // Rounds to whole points with halves going up: 10.5 gives 11 and 11.4 gives 11. A missing size
    // reads as 0.0 and gives 0.
    mSize->setFontSize(int(std::floor(format.doubleProperty(QTextFormat::FontPointSize) + 0.5)));
    // A missing weight reads as 0 and counts as Normal.
    int weight = format.intProperty(QTextFormat::FontWeight);
    if (weight == 0)
        weight = QFont::Normal;
    mBold->setChecked(weight >= QFont::Bold);
    mItalic->setChecked(format.boolProperty(QTextFormat::FontItalic));
    // fontUnderline() also sees an underline stored as an underline style, which reading the
    // FontUnderline property alone would miss.
    mUnderline->setChecked(format.fontUnderline());
    mStrikeOut->setChecked(format.boolProperty(QTextFormat::FontStrikeOut));
    mOverline->setChecked(format.boolProperty(QTextFormat::FontOverline));
    int const alignment = format.intProperty(QTextFormat::TextVerticalAlignment);
    mSubscript->setChecked(alignment == QTextCharFormat::AlignSubScript);
    mSuperscript->setChecked(alignment == QTextCharFormat::AlignSuperScript);
    QBrush const foreground = format.foreground();
    mColor->setColor(foreground == QBrush() ? kBlack : foreground.color());
    QBrush const background = format.background();
    bool const has = background != QBrush();
    mHasBackground->setChecked(has);
    // Without a background the button still gets the default colour, so it shows a sensible colour
    // while the box is unchecked.
    mBackground->setColor(has ? background.color() : mDefaultBackground);
    previewFormat(format);
}

// Draws the given format without touching mFormat or the editing widgets, so it may be called with
// a format other than the one being edited.
void TextStylePane::previewFormat(QTextCharFormat const& format)
{
    mPreview->setFont(format.font());
    QBrush const foreground = format.foreground();
    QBrush const background = format.background();
    // Starts from the current palette and changes two roles of the active group; the other roles
    // and groups keep their colours.
    QPalette palette = mPreview->palette();
    palette.setBrush(
        QPalette::Active, QPalette::Text,
        QBrush(foreground != QBrush() ? foreground.color() : kBlack, Qt::SolidPattern));
    palette.setBrush(
        QPalette::Active, QPalette::Base,
        QBrush(background != QBrush() ? background.color() : mDefaultBackground, Qt::SolidPattern));
    mPreview->setPalette(palette);
    // The sample text is the family name itself, so each call replaces what the field contained,
    // and an empty family leaves it blank.
    mPreview->setText(format.stringProperty(QTextFormat::FontFamily));
}

void TextStylePane::preview()
{
    previewFormat(format());
}

// Keeps subscript and superscript from being on together. Switching one off needs no action, as
// both off means normal text. The slot depends on sender(), so a direct call changes nothing.
// setChecked does not emit clicked, so the slot does not trigger itself.
void TextStylePane::updateAlignmentState(bool on)
{
    if (!on)
        return;
    if (sender() == mSubscript)
        mSuperscript->setChecked(false);
    else if (sender() == mSuperscript)
        mSubscript->setChecked(false);
}
