// The XML elements of the style kinds: writers put only what differs from
// the defaults; readers start from exactly those defaults.
#include "style.h"

#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"

#include <QBrush>
#include <QFont>
#include <QIODevice>
#include <QTextLength>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Zel;

namespace {

// "<name id="ID" default="ITEM"
void beginElement(QIODevice& d, char const* name, QString const& id, char const* defaultItem)
{
    // Leaves the quote of the last value open. attribute() closes it before starting the next one
    // and endElement() closes the final one, so the three must be called in this order, with a
    // value written after each attribute().
    putXmlRaw(d, "<");
    putXmlRaw(d, name);
    putXmlRaw(d, " id=\"");
    putXmlCData(d, id);
    // With a null defaultItem the id is the value left open instead.
    if (defaultItem) {
        putXmlRaw(d, "\" default=\"");
        putXmlRaw(d, defaultItem);
    }
}

// The end of the previous value and the start of the next: " name="
void attribute(QIODevice& d, TokenRef name)
{
    putXmlRaw(d, "\" ");
    putXmlRaw(d, name.text());
    putXmlRaw(d, "=\"");
}

void endElement(QIODevice& d)
{
    // Closes the last value and the empty element; nothing may be added to the element afterwards.
    putXmlRaw(d, "\"/>\n");
}

void putBool(QIODevice& d, TokenRef name, bool value)
{
    attribute(d, name);
    putXmlBool(d, value);
}

void putDouble(QIODevice& d, TokenRef name, double value)
{
    attribute(d, name);
    putXmlDouble(d, value);
}

void putToken(QIODevice& d, TokenRef name, Mut::Token value)
{
    attribute(d, name);
    putXmlRaw(d, value.text());
}

void putColor(QIODevice& d, TokenRef name, QColor const& value)
{
    attribute(d, name);
    putXmlColor(d, value);
}

bool checkId(QString const& id, char const* element)
{
    // The readers call this last, so on false the format has already been filled with the defaults
    // and the accepted attributes.
    if (!id.isEmpty())
        return true;
    qWarning("notebook sheet: %s without 'id'", element);
    return false;
}

// A value of the table whose id is known; 0 for others.
int wordId(char const* value)
{
    // Lets the readers compare words as integers with the ids of the tokens they accept. An
    // unknown word matches none of them, and in most places leaves the format as it was.
    return getTokenId(value);
}

double pixels(double twips, int dpi)
{
    // Inverse of twips() in the capturing code: at 96 dpi, 180 twips give 180 * 96 / 1440 = 12
    // pixels. Multiplying first means that a huge length can overflow to infinity, hence the
    // finiteness tests in the callers.
    return twips * dpi / 1440;
}

void setBrush(QTextFormat& format, int property, char const* value)
{
    bool ok = false;
    QColor const c = colorAttrValue(value, &ok);
    // A value that does not parse leaves the property alone, so the default set at the start of
    // getXml stays in force.
    if (ok)
        format.setProperty(property, QBrush(c));
}

void setBool(QTextFormat& format, int property, char const* value)
{
    bool ok = false;
    bool const v = boolAttrValue(value, &ok);
    // As with setBrush, a bad value keeps what the format already has.
    if (ok)
        format.setProperty(property, v);
}

// Sets a length in pixels when the value is at least 0 (any value with
// negativeToo) and finite in pixels too.
void setLength(QTextFormat& format, int property, char const* value, int dpi,
               bool negativeToo = false)
{
    // The value arrives in twips and is stored in pixels: "1440" at 96 dpi becomes 96. Bad,
    // infinite or disallowed negative values leave the property unchanged.
    bool ok = false;
    double const v = doubleAttrValue(value, &ok);
    // A length near the largest double overflows in pixels.
    if (ok && std::isfinite(pixels(v, dpi)) && (negativeToo || v >= 0))
        format.setProperty(property, pixels(v, dpi));
}

// The character attributes shared by text and formula styles; false for
// other attributes.
bool applyCharAttribute(QTextCharFormat& format, Xml::Attribute const& a)
{
    bool ok = false;
    if (a.id == tok_family.id()) {
        format.setProperty(QTextFormat::FontFamily, QString::fromUtf8(a.value));
    } else if (a.id == tok_size.id()) {
        // Sizes are whole points: one that no int holds is skipped.
        double const v = doubleAttrValue(a.value, &ok);
        // Zero, negative and NaN sizes fail the test and keep the default. A fraction is stored as
        // it is: 10.5 stays 10.5 in the format and is rounded when a style captures it.
        if (ok && v > 0 && v < 2147483647.0)
            format.setProperty(QTextFormat::FontPointSize, v);
    } else if (a.id == tok_italic.id()) {
        setBool(format, QTextFormat::FontItalic, a.value);
    } else if (a.id == tok_bold.id()) {
        // The weight is a number rather than a flag, so setBool does not fit. Normal and Bold lie
        // on either side of the threshold in isBold, which makes the value survive a round trip.
        bool const v = boolAttrValue(a.value, &ok);
        if (ok)
            format.setProperty(QTextFormat::FontWeight, v ? int(QFont::Bold) : int(QFont::Normal));
    } else if (a.id == tok_color.id()) {
        setBrush(format, QTextFormat::ForegroundBrush, a.value);
    } else if (a.id == tok_bgColor.id()) {
        setBrush(format, QTextFormat::BackgroundBrush, a.value);
    } else {
        return false;
    }
    // True says that the attribute was recognized, not that its value was accepted; the caller
    // then stops looking for another meaning.
    return true;
}

// Shared defaults of text and formula styles. Each property is set or cleared explicitly, so a
// format that is used again keeps none of its old values here.
void setCharDefaults(QTextCharFormat& format, QString const& family, QColor const& color)
{
    format.setProperty(QTextFormat::FontFamily, family);
    // The same 10 is the initial size in the style classes and the size putCharAttributes leaves
    // out; the three must agree.
    format.setProperty(QTextFormat::FontPointSize, 10.0);
    format.setProperty(QTextFormat::FontItalic, false);
    // Normal weight is stored as such: a weight of 0 draws thin letters.
    format.setProperty(QTextFormat::FontWeight, int(QFont::Normal));
    format.setProperty(QTextFormat::FontUnderline, false);
    // fontUnderline() also looks at this property, so a leftover style could contradict the flag
    // just set.
    format.clearProperty(QTextFormat::TextUnderlineStyle);
    format.setProperty(QTextFormat::FontStrikeOut, false);
    format.setProperty(QTextFormat::FontOverline, false);
    format.setProperty(QTextFormat::TextVerticalAlignment, 0);
    format.setProperty(QTextFormat::ForegroundBrush, QBrush(color));
    format.setProperty(QTextFormat::FontFixedPitch, false);
    // brushColor reads the empty brush as an invalid colour, and putColors then writes no
    // background.
    format.setProperty(QTextFormat::BackgroundBrush, QBrush());
}

void putCharAttributes(QIODevice& d, QString const& family, int size, bool italic, bool bold)
{
    // Unlike the other attributes, the family is written even when it equals the default; just an
    // empty one is left out.
    if (!family.isEmpty()) {
        attribute(d, tok_family);
        putXmlCData(d, family);
    }
    // A size of 0 or less is left out because the reader accepts positive sizes only.
    if (size > 0 && size != 10) {
        attribute(d, tok_size);
        putXmlInt(d, size);
    }
    if (italic)
        putBool(d, tok_italic, true);
    if (bold)
        putBool(d, tok_bold, true);
}

void putColors(QIODevice& d, QColor const& color, QColor const& black, QColor const& bgColor)
{
    // The parameter black is the default text colour of the kind, passed in by the caller. An
    // invalid colour means that the format had none, and reads back as that default.
    if (color.isValid() && color != black)
        putColor(d, tok_color, color);
    // The default background is no colour at all, so a valid one is written whatever it is, white
    // included.
    if (bgColor.isValid())
        putColor(d, tok_bgColor, bgColor);
}

// "InFlow", "FloatLeft" or "FloatRight" into CssFloat; others ignored.
void setPosition(QTextFormat& format, char const* value)
{
    // The numbers stored are those positionToken decodes. An unknown word keeps the position
    // already set.
    int const w = wordId(value);
    if (w == tok_InFlow.id())
        format.setProperty(QTextFormat::CssFloat, 0);
    else if (w == tok_FloatLeft.id())
        format.setProperty(QTextFormat::CssFloat, 1);
    else if (w == tok_FloatRight.id())
        format.setProperty(QTextFormat::CssFloat, 2);
}

// border, margin, padding (into paddingProperty) and position, shared by
// frames and tables; false for other attributes.
bool applyFrameAttribute(QTextFormat& format, Xml::Attribute const& a, int dpi, int paddingProperty)
{
    // The padding goes to a property chosen by the caller, FramePadding for frames and
    // TableCellPadding for tables, matching what the constructor of each style reads.
    if (a.id == tok_border.id())
        setLength(format, QTextFormat::FrameBorder, a.value, dpi);
    else if (a.id == tok_margin.id())
        setLength(format, QTextFormat::FrameMargin, a.value, dpi);
    else if (a.id == tok_padding.id())
        setLength(format, paddingProperty, a.value, dpi);
    else if (a.id == tok_position.id())
        setPosition(format, a.value);
    else
        return false;
    return true;
}

void putBorderMarginPadding(QIODevice& d, double border, double margin, double padding)
{
    // The default border is 8 twips, so a border of 0 has to be written; left out, it would come
    // back as 8.
    if (border != 8)
        putDouble(d, tok_border, border);
    if (margin != 0)
        putDouble(d, tok_margin, margin);
    if (padding != 0)
        putDouble(d, tok_padding, padding);
}

// Shared by frames and tables; the values must stay in step with those that putBorderMarginPadding
// leaves out.
void setFrameDefaults(QTextFrameFormat& format, int dpi)
{
    // The 8 is in twips and the property in pixels: at 96 dpi it is stored as about 0.533, which
    // the constructors turn back into 8.
    format.setProperty(QTextFormat::FrameBorder, pixels(8, dpi));
    format.setProperty(QTextFormat::FrameMargin, 0.0);
    format.setProperty(QTextFormat::FramePadding, 0.0);
    format.setProperty(QTextFormat::CssFloat, 0);
    // Absence is what stands for no fixed width: the FrameStyle constructor then leaves width at
    // 0.
    format.clearProperty(QTextFormat::FrameWidth);
    format.setProperty(QTextFormat::BackgroundBrush, QBrush());
}

}  // namespace

// Text.

void TextStyle::setDefault(QTextCharFormat& format)
{
    setCharDefaults(format, kText_family, kText_color);
}

void TextStyle::putXml(QIODevice& d, QString const& id, char const* defaultItem) const
{
    beginElement(d, "textStyle", id, defaultItem);
    putCharAttributes(d, family, size, italic, bold);
    // These flags default to false in setCharDefaults, so they are written just when true.
    if (underline)
        putBool(d, tok_underline, true);
    if (strikeout)
        putBool(d, tok_strikeout, true);
    if (overline)
        putBool(d, tok_overline, true);
    // tok_Baseline corresponds to the 0 stored by setCharDefaults.
    if (valign != tok_Baseline)
        putToken(d, tok_valign, valign);
    putColors(d, color, kText_color, bgColor);
    if (fixedPitch)
        putBool(d, tok_fixedPitch, true);
    endElement(d);
}

bool TextStyle::getXml(std::vector<Xml::Attribute> const& attributes, QString& id,
                       QTextCharFormat& format)
{
    // Starting from the defaults gives each missing attribute its meaning, the counterpart of
    // putXml leaving default values out. It also wipes what a reused format held before.
    setDefault(format);
    id = QString();
    // Attributes are applied in the order given, so if one occurred twice, the later valid value
    // would win. Unknown attributes are passed over without a warning.
    for (Xml::Attribute const& a : attributes) {
        if (a.id == tok_id.id()) {
            id = QString::fromUtf8(a.value);
        } else if (applyCharAttribute(format, a)) {
        } else if (a.id == tok_underline.id()) {
            bool ok = false;
            bool const v = boolAttrValue(a.value, &ok);
            if (ok) {
                format.setProperty(QTextFormat::FontUnderline, v);
                // The flag alone is not enough: an underline style in the format could override
                // it.
                format.clearProperty(QTextFormat::TextUnderlineStyle);
            }
        } else if (a.id == tok_strikeout.id()) {
            setBool(format, QTextFormat::FontStrikeOut, a.value);
        } else if (a.id == tok_overline.id()) {
            setBool(format, QTextFormat::FontOverline, a.value);
        } else if (a.id == tok_valign.id()) {
            // Here an unknown word is not skipped but stored as 0, the baseline.
            int const w = wordId(a.value);
            format.setProperty(QTextFormat::TextVerticalAlignment, w == tok_Sub.id()     ? 2
                                                                   : w == tok_Super.id() ? 1
                                                                                         : 0);
        } else if (a.id == tok_fixedPitch.id()) {
            setBool(format, QTextFormat::FontFixedPitch, a.value);
        }
    }
    return checkId(id, "textStyle");
}

// Formulas.

void MathStyle::setDefault(MathFormat& format)
{
    setCharDefaults(format, kMath_family, kMath_color);
    // These defaults also stand in the member initializers of MathStyle and in the tests of
    // putXml. Changing one place alone would alter styles on saving and reading.
    format.setProperty(MathFormat::DisplayStyle, true);
    format.setProperty(MathFormat::SlantedIdents, true);
    format.setProperty(MathFormat::ScriptSizeMultiplier, 71);
    format.setProperty(MathFormat::ScriptMinSize, 8);
}

void MathStyle::putXml(QIODevice& d, QString const& id, char const* defaultItem) const
{
    beginElement(d, "mathStyle", id, defaultItem);
    putCharAttributes(d, family, size, italic, bold);
    putColors(d, color, kMath_color, bgColor);
    // Both flags default to true, so it is false that must be written; the reverse of italic and
    // bold.
    if (!displayStyle)
        putBool(d, tok_displayStyle, false);
    if (!slantedIdents)
        putBool(d, tok_slantedIdents, false);
    if (scriptSizeMultiplier != 71) {
        attribute(d, tok_scriptSizeMultiplier);
        putXmlInt(d, scriptSizeMultiplier);
    }
    if (scriptMinSize != 8) {
        attribute(d, tok_scriptMinSize);
        putXmlInt(d, scriptMinSize);
    }
    endElement(d);
}

bool MathStyle::getXml(std::vector<Xml::Attribute> const& attributes, QString& id,
                       MathFormat& format)
{
    // The defaults go in first, so attributes that are missing or rejected below end up as the
    // family, size and script values of setDefault.
    setDefault(format);
    id = QString();
    for (Xml::Attribute const& a : attributes) {
        bool ok = false;
        if (a.id == tok_id.id()) {
            id = QString::fromUtf8(a.value);
        } else if (applyCharAttribute(format, a)) {
        } else if (a.id == tok_displayStyle.id()) {
            setBool(format, MathFormat::DisplayStyle, a.value);
        } else if (a.id == tok_slantedIdents.id()) {
            setBool(format, MathFormat::SlantedIdents, a.value);
        } else if (a.id == tok_scriptSizeMultiplier.id()) {
            // A percentage of 0 or less is ignored and 71 stays.
            int const v = intAttrValue(a.value, &ok);
            if (ok && v > 0)
                format.setProperty(MathFormat::ScriptSizeMultiplier, v);
        } else if (a.id == tok_scriptMinSize.id()) {
            // Read as a double, so fractions are accepted: 7.5 gives floor(8.0) = 8, while 0.4
            // would round to 0 and is ignored. The upper bound keeps the result within int.
            double const v = doubleAttrValue(a.value, &ok);
            // Taken when it rounds to a whole point of at least 1.
            if (ok && v >= 0.5 && v < 2147483647.0)
                format.setProperty(MathFormat::ScriptMinSize, int(std::floor(v + 0.5)));
        }
    }
    return checkId(id, "mathStyle");
}

// Paragraphs.

void ParaStyle::setDefault(QTextBlockFormat& format)
{
    // Direction and alignment are cleared rather than set, because the ParaStyle constructor reads
    // their absence as tok_Auto. Storing left-to-right or left here would turn the default into an
    // explicit choice.
    format.clearProperty(QTextFormat::LayoutDirection);
    format.clearProperty(QTextFormat::BlockAlignment);
    format.setProperty(QTextFormat::BlockNonBreakableLines, false);
    format.setProperty(QTextFormat::BlockIndent, 0);
    format.setProperty(QTextFormat::BlockTopMargin, 0.0);
    format.setProperty(QTextFormat::BlockBottomMargin, 0.0);
    format.setProperty(QTextFormat::BlockLeftMargin, 0.0);
    format.setProperty(QTextFormat::BlockRightMargin, 0.0);
    format.setProperty(QTextFormat::TextIndent, 0.0);
    format.setProperty(QTextFormat::BackgroundBrush, QBrush());
}

void ParaStyle::putXml(QIODevice& d, QString const& id, char const* defaultItem) const
{
    beginElement(d, "paraStyle", id, defaultItem);
    // tok_Auto stands for a property the format does not have, so nothing is written for it.
    if (direction != tok_Auto)
        putToken(d, tok_direction, direction);
    if (alignment != tok_Auto)
        putToken(d, tok_alignment, alignment);
    // Wrapping is the default, so just its absence is recorded.
    if (!wrap)
        putBool(d, tok_wrap, false);
    if (bgColor.isValid())
        putColor(d, tok_bgColor, bgColor);
    if (indent != 0) {
        attribute(d, tok_indent);
        putXmlInt(d, indent);
    }
    if (topMargin != 0)
        putDouble(d, tok_topMargin, topMargin);
    if (leftMargin != 0)
        putDouble(d, tok_leftMargin, leftMargin);
    if (rightMargin != 0)
        putDouble(d, tok_rightMargin, rightMargin);
    if (bottomMargin != 0)
        putDouble(d, tok_bottomMargin, bottomMargin);
    // Can be negative, for a hanging first line; the reader allows that for this attribute.
    if (firstMargin != 0)
        putDouble(d, tok_firstMargin, firstMargin);
    endElement(d);
}

bool ParaStyle::getXml(std::vector<Xml::Attribute> const& attributes, QSize const& resolution,
                       QString& id, QTextBlockFormat& format)
{
    setDefault(format);
    id = QString();
    // h and v are resolutions in dots per inch, across and down. The margins below must use the
    // same one as the constructor, or a round trip would scale them wherever the two differ.
    int const h = resolution.width();
    int const v = resolution.height();
    for (Xml::Attribute const& a : attributes) {
        bool ok = false;
        if (a.id == tok_id.id()) {
            id = QString::fromUtf8(a.value);
        } else if (a.id == tok_direction.id()) {
            int const w = wordId(a.value);
            // Auto removes the property instead of storing a value, which also undoes an earlier
            // direction in the same element.
            if (w == tok_Auto.id())
                format.clearProperty(QTextFormat::LayoutDirection);
            else if (w == tok_LTR.id())
                format.setProperty(QTextFormat::LayoutDirection, int(Qt::LeftToRight));
            else if (w == tok_RTL.id())
                format.setProperty(QTextFormat::LayoutDirection, int(Qt::RightToLeft));
        } else if (a.id == tok_alignment.id()) {
            // 1, 2, 4 and 8 are Qt's left, right, horizontal centre and justify flags, the values
            // alignmentToken decodes. An unknown word changes nothing.
            int const w = wordId(a.value);
            if (w == tok_Auto.id())
                format.clearProperty(QTextFormat::BlockAlignment);
            else if (w == tok_Left.id())
                format.setProperty(QTextFormat::BlockAlignment, 1);
            else if (w == tok_Right.id())
                format.setProperty(QTextFormat::BlockAlignment, 2);
            else if (w == tok_Center.id())
                format.setProperty(QTextFormat::BlockAlignment, 4);
            else if (w == tok_Justify.id())
                format.setProperty(QTextFormat::BlockAlignment, 8);
        } else if (a.id == tok_wrap.id()) {
            bool const wrap = boolAttrValue(a.value, &ok);
            // The attribute says wrap but Qt stores non-breakable lines, so the value is inverted
            // here and once more in the constructor.
            if (ok)
                format.setProperty(QTextFormat::BlockNonBreakableLines, !wrap);
        } else if (a.id == tok_bgColor.id()) {
            setBrush(format, QTextFormat::BackgroundBrush, a.value);
        } else if (a.id == tok_indent.id()) {
            // A negative indent is ignored and leaves the level at 0.
            int const n = intAttrValue(a.value, &ok);
            if (ok && n >= 0)
                format.setProperty(QTextFormat::BlockIndent, n);
        } else if (a.id == tok_topMargin.id()) {
            setLength(format, QTextFormat::BlockTopMargin, a.value, v);
        } else if (a.id == tok_leftMargin.id()) {
            setLength(format, QTextFormat::BlockLeftMargin, a.value, h);
        } else if (a.id == tok_rightMargin.id()) {
            setLength(format, QTextFormat::BlockRightMargin, a.value, h);
        } else if (a.id == tok_bottomMargin.id()) {
            setLength(format, QTextFormat::BlockBottomMargin, a.value, v);
        } else if (a.id == tok_firstMargin.id()) {
            // The first line may hang to the left of the paragraph: -360 twips at 96 dpi become
            // -24 pixels. The four margins above reject negative values.
            setLength(format, QTextFormat::TextIndent, a.value, h, true);
        }
    }
    return checkId(id, "paraStyle");
}

// Frames.

void FrameStyle::setDefault(QTextFrameFormat& format, QSize const& resolution)
{
    // The horizontal resolution serves all sides, as in the FrameStyle constructor.
    setFrameDefaults(format, resolution.width());
}

void FrameStyle::putXml(QIODevice& d, QString const& id, char const* defaultItem) const
{
    beginElement(d, "frameStyle", id, defaultItem);
    putBorderMarginPadding(d, border, margin, padding);
    if (position != tok_InFlow)
        putToken(d, tok_position, position);
    // 0 means no fixed width and is expressed by leaving the attribute out.
    if (width > 0)
        putDouble(d, tok_width, width);
    if (bgColor.isValid())
        putColor(d, tok_bgColor, bgColor);
    endElement(d);
}

bool FrameStyle::getXml(std::vector<Xml::Attribute> const& attributes, QSize const& resolution,
                        QString& id, QTextFrameFormat& format)
{
    int const dpi = resolution.width();
    setFrameDefaults(format, dpi);
    id = QString();
    for (Xml::Attribute const& a : attributes) {
        bool ok = false;
        if (a.id == tok_id.id()) {
            id = QString::fromUtf8(a.value);
        } else if (applyFrameAttribute(format, a, dpi, QTextFormat::FramePadding)) {
        } else if (a.id == tok_width.id()) {
            double const w = doubleAttrValue(a.value, &ok);
            // Zero, negative and NaN widths are ignored, so FrameWidth stays absent. A width of
            // 2880 twips at 96 dpi becomes a fixed length of 192 pixels, the one length type the
            // constructor captures.
            if (ok && w > 0 && std::isfinite(pixels(w, dpi)))
                format.setProperty(QTextFormat::FrameWidth,
                                   QTextLength(QTextLength::FixedLength, pixels(w, dpi)));
        } else if (a.id == tok_bgColor.id()) {
            setBrush(format, QTextFormat::BackgroundBrush, a.value);
        }
    }
    return checkId(id, "frameStyle");
}

// Tables.

void TableStyle::setDefault(QTextTableFormat& format, QSize const& resolution)
{
    // The border, margin, position and background come from the frame defaults; what follows is
    // particular to tables.
    setFrameDefaults(format, resolution.width());
    format.setProperty(QTextFormat::BlockAlignment, kTable_alignment);
    // Cell padding is a property separate from the FramePadding set by the frame defaults, and the
    // one TableStyle reads.
    format.setProperty(QTextFormat::TableCellPadding, 0.0);
    format.setProperty(QTextFormat::TableCellSpacing, 0.0);
}

void TableStyle::putXml(QIODevice& d, QString const& id, char const* defaultItem) const
{
    beginElement(d, "tableStyle", id, defaultItem);
    // The padding passed here is that of the cells, written under the same attribute name as a
    // frame's.
    putBorderMarginPadding(d, border, margin, padding);
    if (spacing != 0)
        putDouble(d, tok_spacing, spacing);
    if (position != tok_InFlow)
        putToken(d, tok_position, position);
    if (alignment != tok_Center)
        putToken(d, tok_alignment, alignment);
    if (bgColor.isValid())
        putColor(d, tok_bgColor, bgColor);
    endElement(d);
}

bool TableStyle::getXml(std::vector<Xml::Attribute> const& attributes, QSize const& resolution,
                        QString& id, QTextTableFormat& format)
{
    int const dpi = resolution.width();
    // Sets centred alignment too, so a table without the attribute is centred, where a paragraph
    // without it is tok_Auto.
    setDefault(format, resolution);
    id = QString();
    for (Xml::Attribute const& a : attributes) {
        if (a.id == tok_id.id()) {
            id = QString::fromUtf8(a.value);
        } else if (applyFrameAttribute(format, a, dpi, QTextFormat::TableCellPadding)) {
        } else if (a.id == tok_spacing.id()) {
            setLength(format, QTextFormat::TableCellSpacing, a.value, dpi);
        } else if (a.id == tok_alignment.id()) {
            // Just left, right and centre are taken for tables; other words keep the alignment
            // already set.
            int const w = wordId(a.value);
            if (w == tok_Left.id())
                format.setProperty(QTextFormat::BlockAlignment, 1);
            else if (w == tok_Right.id())
                format.setProperty(QTextFormat::BlockAlignment, 2);
            else if (w == tok_Center.id())
                format.setProperty(QTextFormat::BlockAlignment, 4);
        } else if (a.id == tok_bgColor.id()) {
            setBrush(format, QTextFormat::BackgroundBrush, a.value);
        }
    }
    return checkId(id, "tableStyle");
}

// Pages.

void PageStyle::setDefault(PageStyle& style)
{
    // The same four numbers stand in the constructor and in the tests of putXml, and must be
    // changed together. In twips they make an A4 page, 210 by 297 mm, with margins of about 20 mm.
    style.setMargin(1134);
    style.setWidth(11906);
    style.setHeight(16838);
    style.setPageSize(0);
    style.setBackground(QColor());
}

void PageStyle::putXml(QIODevice& d, QString const& id, char const* defaultItem) const
{
    beginElement(d, "pageStyle", id, defaultItem);
    if (mMargin != 1134)
        putDouble(d, tok_margin, mMargin);
    if (mWidth != 11906)
        putDouble(d, tok_width, mWidth);
    if (mHeight != 16838)
        putDouble(d, tok_height, mHeight);
    // The code is written independently of width and height, so a named paper does not replace the
    // dimensions, nor do they imply a name.
    if (mPageSize != 0)
        putToken(d, tok_pageSize, pageSizeToken(mPageSize));
    if (mBackground.isValid())
        putColor(d, tok_bgColor, mBackground);
    endElement(d);
}

bool PageStyle::getXml(std::vector<Xml::Attribute> const& attributes, QString& id, PageStyle& style)
{
    // The setters are used on the caller's style, which loses its former values even if the id
    // then turns out to be missing.
    setDefault(style);
    id = QString();
    for (Xml::Attribute const& a : attributes) {
        bool ok = false;
        if (a.id == tok_id.id()) {
            id = QString::fromUtf8(a.value);
        } else if (a.id == tok_margin.id() || a.id == tok_width.id() || a.id == tok_height.id()) {
            double v = doubleAttrValue(a.value, &ok);
            // The negated comparison catches NaN as well as negative numbers. continue skips this
            // attribute alone, and the default stays.
            if (!ok || !(v >= 0) || !std::isfinite(v))
                continue;
            // Twips; a page of 100 inches is more than any printer takes
            // and keeps every pixel count of the layout within int.
            constexpr double kMaxPageTwips = 144000;
            // Larger values are cut, not rejected: 200000 twips become 144000, which is 100 inches
            // of 1440.
            v = std::min(v, kMaxPageTwips);
            if (a.id == tok_margin.id())
                style.setMargin(v);
            else if (a.id == tok_width.id())
                style.setWidth(v);
            else
                style.setHeight(v);
        } else if (a.id == tok_pageSize.id()) {
            // An unknown word leaves the code at its default. A known one sets the code alone; the
            // dimensions come from their own attributes.
            int const code = pageSizeOfText(a.value, &ok);
            if (ok)
                style.setPageSize(code);
        } else if (a.id == tok_bgColor.id()) {
            QColor const c = colorAttrValue(a.value, &ok);
            if (ok)
                style.setBackground(c);
        }
    }
    return checkId(id, "pageStyle");
}

// Lists.

void ListStyle::setDefault(QTextListFormat& format)
{
    // -1 is Qt's disc, the label that putXml leaves out.
    format.setProperty(QTextFormat::ListStyle, -1);
}

void ListStyle::putXml(QIODevice& d, QString const& id, char const* defaultItem) const
{
    beginElement(d, "listStyle", id, defaultItem);
    if (label != tok_Disc)
        putToken(d, tok_label, label);
    endElement(d);
}

bool ListStyle::getXml(std::vector<Xml::Attribute> const& attributes, QString& id,
                       QTextListFormat& format)
{
    setDefault(format);
    id = QString();
    // The order matters: entry i stands for Qt's list style -1 - i. tok_LowerAlpha at index 4
    // gives -5, the value the ListStyle constructor turns back into tok_LowerAlpha.
    static TokenRef const labels[] = {tok_Disc,    tok_Circle,     tok_Square,
                                      tok_Decimal, tok_LowerAlpha, tok_UpperAlpha};
    for (Xml::Attribute const& a : attributes) {
        if (a.id == tok_id.id()) {
            id = QString::fromUtf8(a.value);
        } else if (a.id == tok_label.id()) {
            // A word matching none of the six labels leaves the disc, or an earlier valid label,
            // in place.
            int const w = wordId(a.value);
            for (int i = 0; i < 6; ++i)
                if (w == labels[i].id())
                    format.setProperty(QTextFormat::ListStyle, -1 - i);
        }
    }
    return checkId(id, "listStyle");
}
