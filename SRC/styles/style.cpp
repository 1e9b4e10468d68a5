// Capturing Qt formats as style values; equality and hashes.
#include "style.h"

#include "sheetio/zel_token.h"

#include <QBrush>
#include <QHash>
#include <QTextLength>

#include <climits>
#include <cmath>
#include <cstdint>

using namespace Zel;

// The constructors fall back to these families, setDefault stores families and colours in a
// format, and putXml leaves out a colour equal to its default. A changed value therefore also
// changes what elements without the attribute mean.
const QString kText_family = QStringLiteral("Generic Sans Serif");
const QColor kText_color = QColor(Qt::black);
const QString kMath_family = QStringLiteral("Generic Serif");
const QColor kMath_color = QColor(Qt::black);
// Has the value 4, which alignmentToken turns into tok_Center, the alignment TableStyle::putXml
// leaves out.
const int kTable_alignment = Qt::AlignHCenter;

namespace {

// Inverse of pixels() in the XML code. At 96 dpi, 12 pixels give 12 * 1440 / 96 = 180 twips. The
// arithmetic is in double, so fractions survive; dpi must not be zero.
double twips(double pixels, int dpi)
{
    return pixels * 1440 / dpi;
}

// The colour of a brush property that is not the empty brush; invalid
// otherwise.
QColor brushColor(QTextFormat const& format, int property)
{
    if (!format.hasProperty(property))
        return QColor();
    // An explicitly stored empty brush, as setDefault leaves behind, counts the same as a missing
    // property, so both captures compare equal.
    QBrush const brush = format.brushProperty(property);
    return brush == QBrush() ? QColor() : brush.color();
}

bool isBold(QTextFormat const& format)
{
    int weight = format.intProperty(QTextFormat::FontWeight);
    // A missing weight reads as 0 and is taken as 50, the normal weight of Qt 5. The comparison is
    // strict: 50 is not bold, while 57 and 75 are.
    if (weight == 0)
        weight = 50;
    return weight > 50;
}

// Qt 5 keeps underlining in TextUnderlineStyle when set through
// setFontUnderline; fontUnderline() reads either.
bool isUnderlined(QTextCharFormat const& format)
{
    return format.fontUnderline();
}

Mut::Token alignmentToken(QTextFormat const& format, Mut::Token absent)
{
    // The caller chooses the meaning of a missing alignment: paragraphs pass tok_Auto, tables
    // tok_Center.
    if (!format.hasProperty(QTextFormat::BlockAlignment))
        return absent;
    // The cases are the single Qt flags for right, horizontal centre and justify. The whole value
    // is compared, so a combination such as 132 (horizontal plus vertical centre) ends up as
    // tok_Left.
    switch (format.intProperty(QTextFormat::BlockAlignment)) {
    case 2:
        return tok_Right;
    case 4:
        return tok_Center;
    case 8:
        return tok_Justify;
    default:
        return tok_Left;
    }
}

Mut::Token positionToken(QTextFormat const& format)
{
    // A missing property reads as 0 and so gives tok_InFlow.
    switch (format.intProperty(QTextFormat::CssFloat)) {
    case 1:
        return tok_FloatLeft;
    case 2:
        return tok_FloatRight;
    default:
        return tok_InFlow;
    }
}

// Family, size in whole points, italic and bold, where the format has them.
void captureFace(QTextFormat const& format, QString& family, int& size, bool& italic, bool& bold)
{
    // Family and size are written just when the format has them, so the caller must set its
    // defaults before the call. Italic and bold are overwritten in any case, a missing property
    // giving false.
    if (format.hasProperty(QTextFormat::FontFamily))
        family = format.stringProperty(QTextFormat::FontFamily);
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        // A size that no int holds (or not a number) keeps the default.
        double const points = format.doubleProperty(QTextFormat::FontPointSize);
        if (points > -2147483647.0 && points < 2147483647.0)
            size = qRound(points);
    }
    italic = format.boolProperty(QTextFormat::FontItalic);
    bold = isBold(format);
}

// Border in pixels; a format without one has 8 pixels.
double borderPixels(QTextFormat const& format)
{
    return format.hasProperty(QTextFormat::FrameBorder)
               ? format.doubleProperty(QTextFormat::FrameBorder)
               : 8.0;
}

template <class T>
T const* same(Style const* other)
{
    // The cast gives null both for a null pointer and for a style of another kind. The operators
    // test the result first, which makes both cases unequal.
    return dynamic_cast<T const*>(other);
}

uint flag(bool on, int bit)
{
    // Gives each boolean of a style its own bit, so that two different flags being set do not
    // cancel each other in the XOR.
    return on ? 1u << bit : 0u;
}

}  // namespace

uint styleHash(double x)
{
    // NaN must go first: it fails both range tests below and would reach the cast to int, which is
    // undefined for it.
    if (std::isnan(x))
        return 0;
    // Clamping keeps the cast below within the range of int. Truncation is coarse, as 10.2 and
    // 10.7 both hash to 10; operator== tells such styles apart.
    if (x >= double(INT_MAX))
        return uint(INT_MAX);
    if (x <= double(INT_MIN))
        return uint(INT_MIN);
    return uint(int(x));
}

uint styleHash(QColor const& c)
{
    if (!c.isValid())
        return 0;
    // Packs the channels as ARGB, 8 bits each: opaque red gives 0xFFFF0000.
    return uint(c.alpha()) << 24 | uint(c.red()) << 16 | uint(c.green()) << 8 | uint(c.blue());
}

uint styleHash(Mut::Token t)
{
    // Hashes the address of the text, not its letters. Equal tokens must therefore share one text
    // pointer, and the result may differ between runs, so it is no value to store.
    auto const p = reinterpret_cast<quintptr>(t.text());
    // Folds the upper half of a 64-bit address into the lower. Widening to quint64 keeps the shift
    // by 32 defined where pointers have 32 bits.
    return uint(p ^ (quint64(p) >> 32));
}

bool operator==(Mut::Ref<Style> const& a, Mut::Ref<Style> const& b)
{
    // Compares the styles behind the references, not the pointers. Two null references are equal;
    // a null on the right alone is rejected by the style's own operator.
    if (a.get())
        return *a.get() == b.get();
    return b.get() == nullptr;
}

uint qHash(Mut::Ref<Style> const& r, uint seed)
{
    // The reference must hold a style here, although operator== above also accepts null ones.
    return r->hash() ^ seed;
}

// Text.

TextStyle::TextStyle(QTextCharFormat const& format) : family(kText_family), valign(tok_Baseline)
{
    // The family from the initializer list and the size of 10 from the class stay in place if the
    // format lacks these properties.
    captureFace(format, family, size, italic, bold);
    underline = isUnderlined(format);
    strikeout = format.boolProperty(QTextFormat::FontStrikeOut);
    overline = format.boolProperty(QTextFormat::FontOverline);
    if (format.hasProperty(QTextFormat::TextVerticalAlignment)) {
        int const v = format.intProperty(QTextFormat::TextVerticalAlignment);
        // 1 and 2 are Qt's superscript and subscript; other vertical alignments are captured as
        // baseline.
        valign = v == 1 ? tok_Super : v == 2 ? tok_Sub : tok_Baseline;
    }
    color = brushColor(format, QTextFormat::ForegroundBrush);
    bgColor = brushColor(format, QTextFormat::BackgroundBrush);
    fixedPitch = format.boolProperty(QTextFormat::FontFixedPitch);
}

bool TextStyle::operator==(Style const* other) const
{
    auto const* o = same<TextStyle>(other);
    return o && family == o->family && size == o->size && italic == o->italic && bold == o->bold &&
           underline == o->underline && strikeout == o->strikeout && overline == o->overline &&
           valign == o->valign && color == o->color && bgColor == o->bgColor &&
           fixedPitch == o->fixedPitch;
}

// Each field hashed here also takes part in operator==, so equal styles have equal hashes. Keep
// that when adding a field: one that is hashed but not compared would break lookup in a QHash.
uint TextStyle::hash() const
{
    return (::qHash(family) ^ uint(size) ^ styleHash(color) ^ styleHash(bgColor) ^
            styleHash(valign)) ^
           flag(italic, 21) ^ flag(bold, 22) ^ flag(underline, 23) ^ flag(strikeout, 24) ^
           flag(overline, 25) ^ flag(fixedPitch, 26);
}

// Formulas.

MathStyle::MathStyle(MathFormat const& format) : family(kMath_family)
{
    captureFace(format, family, size, italic, bold);
    color = brushColor(format, QTextFormat::ForegroundBrush);
    bgColor = brushColor(format, QTextFormat::BackgroundBrush);
    // The four properties of formulas are tested for presence, because their defaults are not the
    // false or 0 that Qt returns for a missing property.
    if (format.hasProperty(MathFormat::DisplayStyle))
        displayStyle = format.boolProperty(MathFormat::DisplayStyle);
    if (format.hasProperty(MathFormat::SlantedIdents))
        slantedIdents = format.boolProperty(MathFormat::SlantedIdents);
    if (format.hasProperty(MathFormat::ScriptSizeMultiplier))
        scriptSizeMultiplier = format.intProperty(MathFormat::ScriptSizeMultiplier);
    if (format.hasProperty(MathFormat::ScriptMinSize))
        scriptMinSize = format.intProperty(MathFormat::ScriptMinSize);
}

bool MathStyle::operator==(Style const* other) const
{
    auto const* o = same<MathStyle>(other);
    return o && family == o->family && size == o->size && italic == o->italic && bold == o->bold &&
           color == o->color && bgColor == o->bgColor && displayStyle == o->displayStyle &&
           slantedIdents == o->slantedIdents && scriptSizeMultiplier == o->scriptSizeMultiplier &&
           scriptMinSize == o->scriptMinSize;
}

uint MathStyle::hash() const
{
    return (::qHash(family) ^ uint(size) ^ styleHash(color) ^ styleHash(bgColor) ^
            uint(scriptSizeMultiplier) ^ uint(scriptMinSize)) ^
           flag(italic, 21) ^ flag(bold, 22) ^ flag(displayStyle, 23) ^ flag(slantedIdents, 24);
}

// Paragraphs.

ParaStyle::ParaStyle(QTextBlockFormat const& format, QSize const& resolution)
    : direction(tok_Auto),
      alignment(alignmentToken(format, tok_Auto))
{
    // A missing direction stays tok_Auto. 1 is Qt::RightToLeft, and other stored values become
    // tok_LTR.
    if (format.hasProperty(QTextFormat::LayoutDirection))
        direction = format.intProperty(QTextFormat::LayoutDirection) == 1 ? tok_RTL : tok_LTR;
    // Qt stores the opposite flag, so a missing property gives wrap = true.
    wrap = !format.boolProperty(QTextFormat::BlockNonBreakableLines);
    bgColor = brushColor(format, QTextFormat::BackgroundBrush);
    indent = format.intProperty(QTextFormat::BlockIndent);
    // Vertical margins use the vertical resolution, the others the horizontal one. With 96 by 120
    // dpi, 10 pixels are 120 twips at the top but 150 at the left.
    topMargin = twips(format.doubleProperty(QTextFormat::BlockTopMargin), resolution.height());
    rightMargin = twips(format.doubleProperty(QTextFormat::BlockRightMargin), resolution.width());
    leftMargin = twips(format.doubleProperty(QTextFormat::BlockLeftMargin), resolution.width());
    bottomMargin =
        twips(format.doubleProperty(QTextFormat::BlockBottomMargin), resolution.height());
    firstMargin = twips(format.doubleProperty(QTextFormat::TextIndent), resolution.width());
}

// Lengths are compared exactly, so margins differing by a fraction of a twip make two styles, even
// if their hashes agree.
bool ParaStyle::operator==(Style const* other) const
{
    auto const* o = same<ParaStyle>(other);
    return o && direction == o->direction && alignment == o->alignment && wrap == o->wrap &&
           bgColor == o->bgColor && indent == o->indent && topMargin == o->topMargin &&
           rightMargin == o->rightMargin && leftMargin == o->leftMargin &&
           bottomMargin == o->bottomMargin && firstMargin == o->firstMargin;
}

uint ParaStyle::hash() const
{
    return (styleHash(direction) ^ styleHash(alignment) ^ styleHash(bgColor) ^ uint(indent) ^
            styleHash(topMargin) ^ styleHash(rightMargin) ^ styleHash(leftMargin) ^
            styleHash(bottomMargin) ^ styleHash(firstMargin)) ^
           flag(wrap, 20);
}

// Frames.

FrameStyle::FrameStyle(QTextFrameFormat const& format, QSize const& resolution)
    : position(positionToken(format))
{
    int const dpi = resolution.width();
    border = twips(borderPixels(format), dpi);
    margin = twips(format.doubleProperty(QTextFormat::FrameMargin), dpi);
    padding = twips(format.doubleProperty(QTextFormat::FramePadding), dpi);
    if (format.hasProperty(QTextFormat::FrameWidth)) {
        QTextLength const length = format.lengthProperty(QTextFormat::FrameWidth);
        // Percentage and variable widths are not captured: width stays 0, meaning no fixed width.
        if (length.type() == QTextLength::FixedLength)
            width = twips(length.rawValue(), dpi);
    }
    bgColor = brushColor(format, QTextFormat::BackgroundBrush);
}

bool FrameStyle::operator==(Style const* other) const
{
    auto const* o = same<FrameStyle>(other);
    return o && border == o->border && margin == o->margin && padding == o->padding &&
           position == o->position && width == o->width && bgColor == o->bgColor;
}

uint FrameStyle::hash() const
{
    return styleHash(border) ^ styleHash(margin) ^ styleHash(padding) ^ styleHash(position) ^
           styleHash(width) ^ styleHash(bgColor);
}

// Tables.

TableStyle::TableStyle(QTextTableFormat const& format, QSize const& resolution)
    : position(positionToken(format)),
      alignment(alignmentToken(format, tok_Center))
{
    int const dpi = resolution.width();
    border = twips(borderPixels(format), dpi);
    margin = twips(format.doubleProperty(QTextFormat::FrameMargin), dpi);
    // For a table, padding is that of the cells, not FramePadding; TableStyle::getXml writes the
    // same property.
    padding = twips(format.doubleProperty(QTextFormat::TableCellPadding), dpi);
    spacing = twips(format.doubleProperty(QTextFormat::TableCellSpacing), dpi);
    bgColor = brushColor(format, QTextFormat::BackgroundBrush);
}

bool TableStyle::operator==(Style const* other) const
{
    auto const* o = same<TableStyle>(other);
    return o && border == o->border && margin == o->margin && padding == o->padding &&
           spacing == o->spacing && position == o->position && alignment == o->alignment &&
           bgColor == o->bgColor;
}

uint TableStyle::hash() const
{
    return styleHash(border) ^ styleHash(margin) ^ styleHash(padding) ^ styleHash(spacing) ^
           styleHash(position) ^ styleHash(alignment) ^ styleHash(bgColor);
}

// Pages.

PageStyle::PageStyle() : mMargin(1134), mWidth(11906), mHeight(16838), mPageSize(0) {}

bool PageStyle::operator==(Style const* other) const
{
    auto const* o = same<PageStyle>(other);
    return o && mMargin == o->mMargin && mWidth == o->mWidth && mHeight == o->mHeight &&
           mPageSize == o->mPageSize && mBackground == o->mBackground;
}

// The setters change this value, so a page style must not be modified while it serves as a key in
// a hash container.
uint PageStyle::hash() const
{
    return styleHash(mMargin) ^ styleHash(mWidth) ^ styleHash(mHeight) ^ uint(mPageSize) ^
           styleHash(mBackground);
}

// Lists.

ListStyle::ListStyle(QTextListFormat const& format) : label(tok_Disc)
{
    // The numbers are Qt's list styles. A missing property (0), the disc itself (-1) and styles
    // without a case, such as the roman numerals, keep tok_Disc.
    switch (format.intProperty(QTextFormat::ListStyle)) {
    case -2:
        label = tok_Circle;
        break;
    case -3:
        label = tok_Square;
        break;
    case -4:
        label = tok_Decimal;
        break;
    case -5:
        label = tok_LowerAlpha;
        break;
    case -6:
        label = tok_UpperAlpha;
        break;
    default:
        break;
    }
}

bool ListStyle::operator==(Style const* other) const
{
    auto const* o = same<ListStyle>(other);
    return o && label == o->label;
}

uint ListStyle::hash() const
{
    return styleHash(label);
}
