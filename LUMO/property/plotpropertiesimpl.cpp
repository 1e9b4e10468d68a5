/*
 * Turns values of the plot document into grid cells and editors, and edited values back into the
 * document. A cell is filled by data(), which reads an option's text when there is one and the
 * typed attribute otherwise. An editor goes through createEditor(), setEditorData() and
 * getEditorData() in that order: loading remembers what the editor then holds, and committing
 * writes only what differs from it, so a rounded or clamped display does not alter the plot by
 * itself. Colours and values edited in dialogs also keep a display copy, shown in the cell ahead
 * of the stored value. Texts, ticks and points live in child elements rather than attributes. For
 * those, storeText() and replaceListChild() do the writing, and the document events for texts and
 * children trigger the repaint.
 */
#include "plotpropertiesimpl.h"

#include "plotlistchild.h"
#include "plotpropertiesview.h"
#include "plotpropertyeditors.h"

#include "uicore/dialoghelpers.h"

#include "dom/mdom_document.h"
#include "plot/plot_canvas.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"
#include "plot/plot_view2d.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSpinBox>

#include <climits>
#include <cstring>
#include <cmath>
#include <initializer_list>
#include <locale>
#include <sstream>
#include <vector>

using namespace PlotDom;

namespace {

// Keeps the order of the ids, which becomes the index order of token() and of the combo box items.
std::vector<Mut::Token> tokensOf(std::initializer_list<int> ids)
{
    std::vector<Mut::Token> t;
    for (int id : ids)
        t.push_back(getToken(id));
    return t;
}

// Name of a dynamic property on the combo box of an EnumProperty. The activated signal sets it to
// true, setEditorData() resets it to false, and chosenText() reads it to tell a deliberate choice
// from an item that is merely displayed.
const char activatedKey[] = "kalixEnumActivated";

// The number at the start of an option text after blanks, whatever follows
// ("4x" reads as 4); read without the locale's separators.
template <class T>
bool scanNumber(const char* text, T& value)
{
    if (!text)
        return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // Read into a local first, so that value keeps its former content when the text does not begin
    // with a number.
    T v;
    if (!(in >> v))
        return false;
    value = v;
    return true;
}

bool scanInt(const char* text, int& value)
{
    // Read in a wider type so that an overflow is noticed and refused instead of being cut to int:
    // "3000000000" is read in full, lies above INT_MAX (2147483647) and gives false.
    long long v = 0;
    if (!scanNumber(text, v) || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

QString displayNumber(double v)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3 and not as
    // 0.30000000000000004. The text can therefore be less exact than the stored number, which is
    // why editors compare with the loaded text before they write.
    return QString::number(v, 'g', 12);
}

// The validator is a child of the edit and is deleted with it. A bottom of minus infinity means no
// lower bound; a finite bottom is itself an accepted value.
QDoubleValidator* numberValidator(QLineEdit* edit, double bottom)
{
    QDoubleValidator* v = new QDoubleValidator(edit);
    v->setLocale(plotNumberLocale());
    v->setDecimals(12);
    if (!std::isinf(bottom))
        v->setBottom(bottom);
    return v;
}

QLineEdit* lineEditor(QWidget* parent)
{
    QLineEdit* edit = new QLineEdit(parent);
    edit->setFrame(false);
    return edit;
}

// The text a line edit was loaded with, and whether its text now differs.
void loadText(QLineEdit* edit)
{
    PlotProperty::setLoadedValue(edit, edit->text());
}

bool textEdited(const QLineEdit* edit)
{
    return PlotProperty::differsFromLoaded(edit, edit->text());
}

// Loads a line editor with the property's edit text as it stands.
void loadLineText(const PlotProperty* property, QWidget* editor)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    edit->setText(property->data(Qt::EditRole).toString());
    loadText(edit);
}

}  // namespace

// --- IntProperty -----------------------------------------------------------

QVariant IntProperty::data(int role) const
{
    // The display and edit roles give the same number. An option text, once present, decides
    // alone: if no int can be read from it the cell stays empty, without falling back to the
    // attribute.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (const char* opt = modelOptProperty()) {
        int v = 0;
        return scanInt(opt, v) ? QVariant(v) : QVariant();
    }
    const Mut::Variant v = modelDomProperty();
    // The variant holds a long, which is wider than int on some platforms. A value beyond the int
    // range is shown as the nearest limit, so 5000000000 appears as 2147483647.
    if (const Mut::LongVariant* l = Mut::dynamicCast<Mut::LongVariant>(&v))
        return int(qBound<long>(INT_MIN, l->val(), INT_MAX));
    return QVariant();
}

QWidget* IntProperty::createEditor(QWidget* parent)
{
    QSpinBox* spin = new QSpinBox(parent);
    spin->setFrame(false);
    setRange(spin);
    return spin;
}

void IntProperty::setRange(QSpinBox* spin) const
{
    spin->setRange(INT_MIN, INT_MAX);
}

void NonNegIntProperty::setRange(QSpinBox* spin) const
{
    // The spin box enforces the range itself: loading a stored -5 into it shows 0.
    spin->setRange(0, INT_MAX);
}

void PosIntProperty::setRange(QSpinBox* spin) const
{
    spin->setRange(1, INT_MAX);
}

void IntProperty::setEditorData(QWidget* editor) const
{
    QSpinBox* spin = qobject_cast<QSpinBox*>(editor);
    if (!spin)
        return;
    bool ok = false;
    const int v = data(Qt::EditRole).toInt(&ok);
    if (ok)
        spin->setValue(v);
    // Remembers what the box shows, not v, because the box clamps to its range. With a range from
    // 0 a stored -5 loads as 0, and 0 is remembered, so committing the untouched editor leaves -5
    // in the plot.
    setLoadedValue(spin, spin->value());
}

void IntProperty::getEditorData(QWidget* editor)
{
    QSpinBox* spin = qobject_cast<QSpinBox*>(editor);
    if (!spin || !differsFromLoaded(spin, spin->value()))
        return;
    // An option is kept as text in its child element, an attribute as a typed variant. The same
    // split returns in the other editors of this kind.
    const int v = spin->value();
    if (isOptProperty())
        setModelOptProperty(QByteArray::number(v).constData());
    else
        setModelDomProperty(Mut::LongVariant(v));
}

// --- FloatProperty ---------------------------------------------------------

QByteArray FloatProperty::optionText(double value)
{
    // A new stream takes the global C++ locale, which may write a decimal comma. The classic
    // locale keeps the text readable for scanNumber(), which reads with the same one.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    PlotDom::putXmlDouble(out, value);
    return QByteArray::fromStdString(out.str());
}

QVariant FloatProperty::modelValue() const
{
    // The number in the model's own unit, without convertFromModel(); data() applies that
    // afterwards. An invalid QVariant means that there is no readable number.
    if (const char* opt = modelOptProperty()) {
        double v = 0;
        return scanNumber(opt, v) ? QVariant(v) : QVariant();
    }
    const Mut::Variant v = modelDomProperty();
    if (const Mut::DoubleVariant* d = Mut::dynamicCast<Mut::DoubleVariant>(&v))
        return d->val();
    return QVariant();
}

QVariant FloatProperty::data(int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QVariant v = modelValue();
    return v.isValid() ? QVariant(convertFromModel(v.toDouble())) : QVariant();
}

QWidget* FloatProperty::createEditor(QWidget* parent)
{
    QLineEdit* edit = lineEditor(parent);
    setValidator(edit);
    return edit;
}

void FloatProperty::setValidator(QLineEdit* edit) const
{
    edit->setValidator(numberValidator(edit, -qInf()));
}

void NonNegFloatProperty::setValidator(QLineEdit* edit) const
{
    edit->setValidator(numberValidator(edit, 0));
}

void PosSizeProperty::setValidator(QLineEdit* edit) const
{
    // QDoubleValidator accepts its bottom value, so a small positive bottom stands in for "greater
    // than zero": 0 is not acceptable input, 0.0001 is. The check applies to the text as typed,
    // before setModelData() converts it.
    edit->setValidator(numberValidator(edit, 0.0001));
}

void PosFloatProperty::setValidator(QLineEdit* edit) const
{
    edit->setValidator(numberValidator(edit, 0.0001));
}

void FloatProperty::setEditorData(QWidget* editor) const
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    bool ok = false;
    const double v = data(Qt::EditRole).toDouble(&ok);
    // Without a readable value the edit keeps the text it has, and that text is what counts as
    // loaded.
    if (ok)
        edit->setText(displayNumber(v));
    loadText(edit);
}

void FloatProperty::getEditorData(QWidget* editor)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    // An unfinished number (outside the bounds, say) is not written.
    if (edit && textEdited(edit) && edit->hasAcceptableInput())
        setModelData(edit->text());
}

void FloatProperty::setModelData(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok)
        writeValue(convertToModel(v));
}

void FloatProperty::writeValue(double value)
{
    if (isOptProperty())
        setModelOptProperty(optionText(value).constData());
    else
        setModelDomProperty(Mut::DoubleVariant(value));
}

// --- sizes -----------------------------------------------------------------

Mut::Token NonNegSizeProperty::outputUnits() const
{
    // Asked again at each conversion rather than cached, so a change of the canvas units shows at
    // the next read. With no element, no Canvas as document root, or a canvas that throws, the
    // units are id_MM.
    MDom::Element* e = element();
    MDom::Document* doc = e ? e->ownerDocument() : nullptr;
    if (Canvas* canvas = doc ? dynamic_cast<Canvas*>(doc->documentElement()) : nullptr) {
        try {
            return canvas->getOutputUnits();
        } catch (...) {}
    }
    return getToken(id_MM);
}

double NonNegSizeProperty::convertToModel(double value) const
{
    // Must stay the inverse of convertFromModel(), which asks for the same units. If the two
    // differed, loading a size and typing it again would store another size.
    return units2mm(outputUnits(), value);
}

double NonNegSizeProperty::convertFromModel(double value) const
{
    return mm2units(outputUnits(), value);
}

// --- FloatOrNaNProperty ----------------------------------------------------

QVariant FloatOrNaNProperty::data(int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QVariant v = modelValue();
    if (!v.isValid())
        return QVariant();
    const double d = v.toDouble();
    // Three results have to stay apart: an invalid QVariant means no value, a string means NaN,
    // and a double is a number. setEditorData() relies on this and clears the edit when it finds
    // the string type.
    if (std::isnan(d))
        return QString();
    return convertFromModel(d);
}

void FloatOrNaNProperty::setEditorData(QWidget* editor) const
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    const QVariant v = data(Qt::EditRole);
    if (v.type() == QVariant::String)
        edit->clear();
    else if (v.isValid())
        edit->setText(displayNumber(v.toDouble()));
    loadText(edit);
}

void FloatOrNaNProperty::setValidator(QLineEdit* edit) const
{
    edit->setValidator(new DoubleOrNaNValidator(edit));
}

void FloatOrNaNProperty::setModelData(const QString& text)
{
    const QString t = text.simplified();
    // NaN is the answer for blank text, so clearing the edit is a real input here and not an
    // unfinished one. Text that is neither blank nor a number leaves the plot alone.
    double v = NaN();
    if (!t.isEmpty()) {
        bool ok = false;
        v = t.toDouble(&ok);
        if (!ok)
            return;
    }
    // In an option NaN is stored as an empty text. scanNumber() finds no number in that, so the
    // property reads back as having no value and the cell is blank.
    if (isOptProperty() && std::isnan(v))
        setModelOptProperty("");
    else
        writeValue(v);
}

// --- TipAngleProperty ------------------------------------------------------

QWidget* TipAngleProperty::createEditor(QWidget* parent)
{
    PlotAnglePropertyEdit* edit = new PlotAnglePropertyEdit(true, 180, title(), parent);
    edit->setFrame(false);
    return edit;
}

void TipAngleProperty::setEditorData(QWidget* editor) const
{
    PlotAnglePropertyEdit* edit = qobject_cast<PlotAnglePropertyEdit*>(editor);
    if (!edit)
        return;
    bool ok = false;
    const double v = data(Qt::EditRole).toDouble(&ok);
    if (ok)
        edit->setText(displayNumber(convertFromModel(v)));
    // The inner line edit carries the remembered text, because getEditorData() asks that widget,
    // and not the composite editor around it, whether the text was edited and is acceptable.
    loadText(edit->lineEdit());
}

void TipAngleProperty::getEditorData(QWidget* editor)
{
    PlotAnglePropertyEdit* edit = qobject_cast<PlotAnglePropertyEdit*>(editor);
    if (edit && textEdited(edit->lineEdit()) && edit->lineEdit()->hasAcceptableInput())
        FloatProperty::setModelData(edit->text());
}

// --- BoolProperty ----------------------------------------------------------

bool BoolProperty::optionFlag(const char* text)
{
    // Only the first word counts, and case matters: " true x" is set, while "True", "yes" and "10"
    // are not. A null text reads as an empty one and gives false.
    std::istringstream in(text ? text : "");
    std::string word;
    in >> word;
    return word == "1" || word == "true";
}

QVariant BoolProperty::checkState() const
{
    // A valid state is Checked or Unchecked. Without a boolean value the result is invalid, so
    // data() offers no check state for the cell.
    if (const char* opt = modelOptProperty())
        return optionFlag(opt) ? Qt::Checked : Qt::Unchecked;
    const Mut::Variant v = modelDomProperty();
    if (const Mut::BoolVariant* b = Mut::dynamicCast<Mut::BoolVariant>(&v))
        return b->val() ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

QVariant BoolProperty::data(int role) const
{
    return role == Qt::CheckStateRole ? checkState() : QVariant();
}

QWidget* BoolProperty::createEditor(QWidget* parent)
{
    return new QCheckBox(parent);
}

void BoolProperty::setEditorData(QWidget* editor) const
{
    QCheckBox* box = qobject_cast<QCheckBox*>(editor);
    if (!box)
        return;
    const QVariant state = checkState();
    if (state.isValid())
        box->setChecked(state.toInt() == Qt::Checked);
    // With no stored state the box stays as it was, and that state is remembered. Nothing is
    // written until the user really toggles it.
    setLoadedValue(box, box->isChecked());
}

void BoolProperty::getEditorData(QWidget* editor)
{
    QCheckBox* box = qobject_cast<QCheckBox*>(editor);
    if (!box || !differsFromLoaded(box, box->isChecked()))
        return;
    if (isOptProperty())
        setModelOptProperty(box->isChecked() ? "1" : "0");
    else
        setModelDomProperty(Mut::BoolVariant(box->isChecked()));
}

// --- ColorProperty ---------------------------------------------------------

QColor ColorProperty::modelColor() const
{
    // Grey stands for a colour that is missing or cannot be read. It is put back after a failed
    // parse, so that nothing of a half-read text can remain in c.
    const RGBA grey(0xff888888u);
    RGBA c = grey;
    if (const char* opt = modelOptProperty()) {
        if (!c.parse(opt))
            c = grey;
    } else {
        const Mut::Variant v = modelDomProperty();
        if (const RGBAVariant* rgba = Mut::dynamicCast<RGBAVariant>(&v))
            c = rgba->val();
    }
    QColor color;
    color.setRgb(int(c.red()), int(c.green()), int(c.blue()), int(c.alpha()));
    return color;
}

QVariant ColorProperty::data(int role) const
{
    if (role != Qt::DecorationRole && role != Qt::DisplayRole)
        return QVariant();
    // A colour picked in the editor wins over the stored one until clearCachedDisplay() makes
    // mDisplay invalid again.
    const QColor c = mDisplay.isValid() ? mDisplay : modelColor();
    if (role == Qt::DisplayRole)
        return opacityText(c);
    return colorSwatch(c);
}

QWidget* ColorProperty::createEditor(QWidget* parent)
{
    return new PlotPropertyColorBttn(this, parent);
}

void ColorProperty::setEditorData(QWidget* editor) const
{
    PlotPropertyColorBttn* button = qobject_cast<PlotPropertyColorBttn*>(editor);
    if (!button)
        return;
    // The grid reloads an open editor whenever its row changes: a colour
    // picked meanwhile stays.
    const QColor c = modelColor();
    button->setColor(mDisplay.isValid() ? mDisplay : c);
    // The model's colour is remembered here even if the button shows the picked one. Say red is
    // stored and blue was picked: after a reload the button is blue and the loaded value red, so
    // getEditorData() still sees a difference and writes blue. Remembering the button's colour
    // would lose the choice.
    setLoadedValue(button, c.rgba());
}

void ColorProperty::editorDataChanged(QWidget* editor)
{
    PlotPropertyColorBttn* button = qobject_cast<PlotPropertyColorBttn*>(editor);
    if (!button)
        return;
    // Changes the cell only. The document gets the colour later, when getEditorData() commits the
    // editor.
    mDisplay = button->color();
    dataChanged();
}

void ColorProperty::getEditorData(QWidget* editor)
{
    PlotPropertyColorBttn* button = qobject_cast<PlotPropertyColorBttn*>(editor);
    if (!button || !button->isModified())
        return;
    const QColor c = button->color();
    // Set before the comparison, so the cell keeps showing the chosen colour even if it equals the
    // loaded one and nothing is written.
    mDisplay = c;
    if (!differsFromLoaded(button, c.rgba()))
        return;
    const RGBA rgba(c.rgba());
    if (isOptProperty()) {
        std::ostringstream out;
        out << rgba;
        setModelOptProperty(out.str().c_str());
    } else {
        setModelDomProperty(RGBAVariant(rgba));
    }
}

void ColorProperty::clearCachedDisplay()
{
    // An invalid colour is the mark for "nothing picked": data() and setEditorData() then go back
    // to the colour of the model.
    mDisplay = QColor();
}

// --- LineTextProperty, StringProperty, TokenProperty -----------------------

QVariant LineTextProperty::data(int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // Option texts are in the local 8-bit encoding. An attribute goes to valueText(), the reading
    // counterpart of writeText(); between them, these two hold what differs between plain strings
    // and tokens.
    if (const char* opt = modelOptProperty())
        return QString::fromLocal8Bit(opt);
    return valueText(modelDomProperty());
}

QWidget* LineTextProperty::createEditor(QWidget* parent)
{
    return lineEditor(parent);
}

void LineTextProperty::setEditorData(QWidget* editor) const
{
    loadLineText(this, editor);
}

void LineTextProperty::getEditorData(QWidget* editor)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && textEdited(edit))
        writeText(edit->text());
}

QVariant StringProperty::valueText(const Mut::Variant& value) const
{
    if (const Mut::FixedStringVariant* s = Mut::dynamicCast<Mut::FixedStringVariant>(&value)) {
        const char* text = s->val().text();
        // A null string in the variant is a value and shows as an empty text, unlike a variant of
        // another type, which gives an invalid result.
        return QString::fromLocal8Bit(text ? text : "");
    }
    return QVariant();
}

void StringProperty::writeText(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    if (isOptProperty())
        setModelOptProperty(bytes.constData());
    else
        setModelDomProperty(Mut::FixedStringVariant(Mut::FixedStringBase<char>(bytes.constData())));
}

QWidget* TokenProperty::createEditor(QWidget* parent)
{
    QLineEdit* edit = lineEditor(parent);
    edit->setValidator(new PlotTokenValidator(edit));
    return edit;
}

QVariant TokenProperty::valueText(const Mut::Variant& value) const
{
    if (const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&value))
        return QString::fromUtf8(t->val().text());
    return QVariant();
}

void TokenProperty::writeText(const QString& text)
{
    // Blanks around the word are dropped before the lookup, so " Solid " finds the token Solid.
    const QString word = text.simplified();
    if (isOptProperty()) {
        // The option stores the text of the token that was found, not the typed one, and a word
        // without a token writes nothing. The lookup uses the local 8-bit form here and UTF-8 for
        // an attribute below.
        const Mut::Token t = Mut::Token::find(word.toLocal8Bit().constData());
        if (!t.isNull())
            setModelOptProperty(t.text());
        return;
    }
    // A word no token has yet is not written.
    const Mut::Token t = Mut::Token::find(word.toUtf8().constData());
    if (!t.isNull())
        setModelDomProperty(Mut::TokenVariant(t));
}

// Generates the token table of one enum class together with its size() and token(). The table is a
// static local, built at the first call and then kept, so getToken() is not run while the
// program's static objects are still being set up. token() does not check its index: callers stay
// within 0 to size() - 1.
#define KALIX_ENUM_TOKENS(Class, ...)                                          \
    static const std::vector<Mut::Token>& Class##Tokens()                      \
    {                                                                          \
        static const std::vector<Mut::Token> tokens = tokensOf({__VA_ARGS__}); \
        return tokens;                                                         \
    }                                                                          \
    int Class::size() const                                                    \
    {                                                                          \
        return int(Class##Tokens().size());                                    \
    }                                                                          \
    Mut::Token Class::token(int index) const                                   \
    {                                                                          \
        return Class##Tokens()[size_t(index)];                                 \
    }

// The order of the ids is the order in the combo box. Here size() is 3 and token(1) is the token
// of id_Center; inserting an id moves the items after it, but stored values are unaffected because
// they are written as tokens or texts, not as indexes.
KALIX_ENUM_TOKENS(HorAlignmentProperty, id_Left, id_Center, id_Right)
KALIX_ENUM_TOKENS(AxisTitleAlignmentProperty, id_Begin, id_Center, id_End)
KALIX_ENUM_TOKENS(LineStyleProperty, id_Solid, id_Dashed, id_Dotted)
KALIX_ENUM_TOKENS(PointStyleProperty, id_Squares, id_FilledSquares, id_Circles, id_FilledCircles,
                  id_Diamonds, id_FilledDiamonds, id_Crosses, id_XCrosses, id_Stars)
KALIX_ENUM_TOKENS(PointStyle3dProperty, id_FilledSquares, id_FilledCircles)
KALIX_ENUM_TOKENS(ShadingProperty, id_Flat, id_Smooth)
KALIX_ENUM_TOKENS(ArrowLengthProperty, id_Fixed, id_Proportional, id_Logarithmic)
KALIX_ENUM_TOKENS(AxesProperty, id_Boxed, id_Frame, id_Origin, id_Automatic, id_None)
KALIX_ENUM_TOKENS(CoordinateType2dProperty, id_LinLin, id_LogLog, id_LinLog, id_LogLin)
KALIX_ENUM_TOKENS(TitleOrientationProperty, id_Horizontal, id_Vertical)
KALIX_ENUM_TOKENS(TicksLabelStyleProperty, id_Horizontal, id_Vertical, id_Diagonal, id_Shifted)
KALIX_ENUM_TOKENS(LegendPlacementProperty, id_Top, id_Bottom)
KALIX_ENUM_TOKENS(BackgroundStyleProperty, id_Flat, id_LeftRight, id_TopBottom, id_Pyramid)
KALIX_ENUM_TOKENS(OutputUnitsProperty, id_MM, id_In, id_Pt)
KALIX_ENUM_TOKENS(TipStyleProperty, id_Filled, id_Open, id_Closed)
KALIX_ENUM_TOKENS(FillStyleProperty, id_Winding, id_EvenOdd)
KALIX_ENUM_TOKENS(FillPatternProperty, id_Solid, id_HorizontalLines, id_VerticalLines,
                  id_DiagonalLines, id_FDiagonalLines, id_CrossedLines, id_XCrossedLines)
KALIX_ENUM_TOKENS(VertAlignmentProperty, id_Top, id_BaseLine, id_Center, id_Bottom)
KALIX_ENUM_TOKENS(LightingProperty, id_None, id_Automatic, id_Explicit)
KALIX_ENUM_TOKENS(ScalingProperty, id_Constrained, id_Unconstrained, id_Automatic)
KALIX_ENUM_TOKENS(TicksNumberProperty, id_None, id_Low, id_Normal, id_High)
KALIX_ENUM_TOKENS(AnimationStyleProperty, id_RunOnce, id_Loop, id_BackAndForth)
KALIX_ENUM_TOKENS(ExtensionProperty, id_Finite, id_Infinite, id_SemiInfinite)
KALIX_ENUM_TOKENS(ColorTypeProperty, id_Flat, id_Monochrome, id_Dichromatic, id_Rainbow,
                  id_Functional)
KALIX_ENUM_TOKENS(LayoutProperty, id_Tabular, id_Horizontal, id_Vertical, id_Absolute, id_Relative)

#undef KALIX_ENUM_TOKENS

// --- text helpers ------------------------------------------------------------

QString elideNewline(const QString& text)
{
    // "a\nb" becomes "a...", a text that starts with a newline becomes "...", and a text on one
    // line is returned unchanged.
    const int lf = text.indexOf(QLatin1Char('\n'));
    return lf < 0 ? text : text.left(lf) + QStringLiteral("...");
}

bool getElemText(MDom::Node* node, QString& text)
{
    // False means that the content cannot be given as text: no node, or a first child that is not
    // a text node. In both cases text keeps its old content. A node without children is a success
    // with an empty text. Children after the first are not looked at.
    if (!node)
        return false;
    MDom::Node* first = node->firstChild();
    if (!first) {
        text = QString();
        return true;
    }
    MDom::Text* t = first->asText();
    if (!t)
        return false;
    text = QString::fromLocal8Bit(t->data() ? t->data() : "");
    return true;
}

// Makes text the content of node by changing, removing or creating its first child. It does not
// throw: an exception of the model becomes false, so a caller that depends on the write has to
// test the result. doc may be null, in which case the node's owner document creates the text node.
bool setElemText(MDom::Node* node, MDom::Document* doc, const QString& text)
{
    if (!node)
        return false;
    const QByteArray bytes = text.toLocal8Bit();
    try {
        if (MDom::Node* first = node->firstChild()) {
            // An empty text is stored as no child at all, not as an empty text node. This removes
            // the first child whatever its kind is, while a non-empty text refuses to replace a
            // child that is not text.
            if (text.isEmpty()) {
                node->removeChild(first);
                return true;
            }
            MDom::Text* t = first->asText();
            if (!t)
                return false;
            t->setData(bytes.constData());
            return true;
        }
        if (text.isEmpty())
            return true;
        if (!doc)
            doc = node->ownerDocument();
        if (!doc)
            return false;
        const Mut::Ref<MDom::Text> t(doc->createTextNode(bytes.constData()));
        node->appendChild(t);
        return true;
    } catch (...) {
        return false;
    }
}

void setP3Attribute(MDom::Element* element, Mut::Token attribute, int index, double value)
{
    if (!element || !element->hasAttribute(attribute))
        return;
    const Mut::Variant v = element->getAttribute(attribute);
    const P3Variant* p = Mut::dynamicCast<P3Variant>(&v);
    if (!p)
        return;
    // The attribute holds the whole point, so one coordinate is changed in a copy and the copy is
    // written back: index 1 and value 9 turn (1, 2, 3) into (1, 9, 3). An index outside 0 to 2
    // writes the point back as it was.
    P3 point = p->val();
    if (index == 0)
        point.x = value;
    else if (index == 1)
        point.y = value;
    else if (index == 2)
        point.z = value;
    element->setAttribute(attribute, P3Variant(point));
}

// --- TextElementBaseProperty -------------------------------------------------

QString TextElementBaseProperty::modelText() const
{
    QString text;
    // Content that is not text reads as empty too, so an empty result does not prove that the
    // child is empty.
    if (!element() || !getElemText(findPropertyChild(), text))
        return QString();
    return text;
}

QVariant TextElementBaseProperty::data(int role) const
{
    if (role == Qt::EditRole)
        return modelText();
    if (role == Qt::DisplayRole)
        return elideNewline(modelText());
    return PlotProperty::data(role);
}

QWidget* TextElementBaseProperty::createEditor(QWidget* parent)
{
    PlotMultiLineEdit* edit = new PlotMultiLineEdit(title(), parent);
    edit->setFrame(false);
    return edit;
}

void TextElementBaseProperty::setEditorData(QWidget* editor) const
{
    PlotMultiLineEdit* edit = qobject_cast<PlotMultiLineEdit*>(editor);
    if (!edit)
        return;
    edit->setText(modelText());
    loadText(edit->lineEdit());
}

bool TextElementBaseProperty::editedText(QWidget* editor, QString& text)
{
    PlotMultiLineEdit* edit = qobject_cast<PlotMultiLineEdit*>(editor);
    // An editor committed untouched writes nothing: its text may stand for
    // content it cannot show.
    if (!edit || !textEdited(edit->lineEdit()))
        return false;
    text = edit->text();
    return true;
}

void TextElementBaseProperty::getEditorData(QWidget* editor)
{
    QString text;
    if (editedText(editor, text))
        storeText(text);
}

bool TextElementBaseProperty::isNewText(const QString& text) const
{
    // Decides whether storeText() has anything to do, so that committing the same text again
    // creates no undo step.
    MDom::Element* child = findPropertyChild();
    if (text.isEmpty())
        // Clearing what is there; an empty child stays as it is.
        return child && child->firstChild();
    QString stored;
    // Without a child a non-empty text is new. With one, it is new only if the stored content can
    // be read as text and differs; content that is not text is therefore left alone instead of
    // being overwritten.
    return !child || (getElemText(child, stored) && stored != text);
}

// Stores text in the property's child element as one undo step, creating the child if it is
// missing, and then runs also in the same step. The result is false when nothing was written.
// Since the property may be gone once writeModel() returns, nothing of this object may be touched
// after that call.
bool TextElementBaseProperty::storeText(const QString& text, const AlsoWrite& also)
{
    MDom::Element* e = element();
    MDom::Document* doc = e ? e->ownerDocument() : nullptr;
    if (!doc || !isNewText(text))
        return false;
    // The reference keeps the element alive for the whole write. attached remembers whether it was
    // in the document at the start, because child is also set for a newly created one.
    Mut::Ref<MDom::Element> child(findPropertyChild());
    const bool attached = child;
    if (!attached) {
        // Filled while it is still outside the document.
        try {
            child = createElement(doc);
        } catch (...) {
            child = nullptr;
        }
        // A new child enters the document complete, in a single insertion. If it cannot be created
        // or filled, the function ends here, before any undo step has begun.
        if (!child || !setElemText(child, doc, text))
            return false;
    }
    return writeModel([&](MDom::Element* object) {
        // The exception is how the write reports a refusal: writeModel() catches it, repaints the
        // cell with the stored text and returns false. Merely returning would count as a write
        // that went through.
        if (attached && !setElemText(child, nullptr, text))
            throw MDom::DomException(7);
        if (!attached)
            object->appendChild(child);
        if (also) {
            // The text is in: what follows cannot take it back.
            try {
                also(object, child);
            } catch (...) {}
        }
    });
}

// Deliberately empty: the value is the text of a child element, so attribute changes do not
// concern this cell.
void TextElementBaseProperty::propertyChanged(MDom::Element*, Mut::Token) {}

void TextElementBaseProperty::textChanged(MDom::Node* node)
{
    // The changed node is the text itself, its parent has to be this property's child element, and
    // the grandparent the observed object. Texts deeper in the tree, such as those inside images,
    // are passed over.
    MDom::Node* parent = node ? node->parentNode() : nullptr;
    MDom::Element* observed = element();
    if (parent && observed && parent->parentNode() == observed && isThisOption(parent))
        dataChanged();
}

void TextElementBaseProperty::childrenChanged(MDom::Node* node)
{
    MDom::Element* observed = element();
    if (!node || !observed)
        return;
    // A change at the observed object may have added or removed the property's child. A change at
    // that child may have added or removed its text node, which is how setElemText() fills or
    // clears it.
    if (node == observed || (node->parentNode() == observed && isThisOption(node)))
        dataChanged();
}

// --- TextObjTitleProperty ----------------------------------------------------

void TextObjTitleProperty::setTextPrimitives(MDom::Element* object, const QString& text)
{
    // Copies the text into the images stored below the object, into Text2d nodes of an Img2d and
    // Text3d nodes of an Img3d. A primitive that refuses the text is passed over and the others
    // are still updated.
    if (!object)
        return;
    for (MDom::Node* img = object->firstChild(); img; img = img->nextSibling()) {
        Mut::Token primitive;
        if (img->nodeName() == tok_Img2d)
            primitive = tok_Text2d;
        else if (img->nodeName() == tok_Img3d)
            primitive = tok_Text3d;
        else
            continue;
        for (MDom::Node* n = img->firstChild(); n; n = n->nextSibling())
            if (n->nodeName() == primitive)
                setElemText(n, object->ownerDocument(), text);
    }
}

void TextObjTitleProperty::getEditorData(QWidget* editor)
{
    QString text;
    // The images are updated as part of the same write as the title, so one undo takes both back.
    // The lambda may hold text by reference because storeText() has finished with it on return.
    if (editedText(editor, text))
        storeText(text, [&text](MDom::Element* object, MDom::Element*) {
            setTextPrimitives(object, text);
        });
}

// --- ExpressionProperty ------------------------------------------------------

bool ExpressionProperty::readNumber(const QString& text, double& value)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::istringstream in(bytes.toStdString());
    in.imbue(std::locale::classic());
    double v = 0;
    if (!(in >> v))
        return false;
    // "2*x" or "5abc" are expressions that only begin with a number.
    in >> std::ws;
    // The end of the text is tested, not the state of the stream: for "5" the number itself
    // already reaches the end, and skipping blanks there can set the fail bit. Thus " 5 " and
    // "1e3" are numbers, "5abc" is not.
    if (!in.eof())
        return false;
    value = v;
    return true;
}

void ExpressionProperty::getEditorData(QWidget* editor)
{
    QString text;
    if (editedText(editor, text))
        setModelExpression(text);
}

bool ExpressionProperty::canEvaluate()
{
    if (PlotProperty::canEvaluate())
        return true;
    // The title positions count as well, since changeValue() can put their number straight into
    // the images.
    const Mut::Token dom = propInfo()->getDom();
    return dom == tok_TitlePositionX || dom == tok_TitlePositionY || dom == tok_TitlePositionZ;
}

// Hook called inside the write, after the text and the number are stored. ViewingBoxProperty uses
// it for the changes that have to follow, which then belong to the same undo step.
void ExpressionProperty::onModelChange() {}

// Stores an expression, and for a plain number also the value the plot draws with. For example "3"
// is stored as text and handed to changeValue(), while "2*x" is stored as text alone, or refused
// if the model cannot evaluate and this property asks for a number.
void ExpressionProperty::setModelExpression(const QString& text)
{
    if (!element())
        return;
    PlotPropertiesModel* m = model();
    const bool modelEvaluates = m && m->canEvaluate();
    double number = 0;
    const bool isNumber = !text.isEmpty() && readNumber(text, number);
    // Without the kernel a change the plot shows at once must be a number.
    if (!isNumber && !modelEvaluates && canEvaluate()) {
        // The refused input is dropped by repainting the cell from the stored text. An empty input
        // without a child matches what is stored, so there is nothing to repaint.
        if (!text.isEmpty() || findPropertyChild())
            dataChanged();
        return;
    }
    storeText(text, [this, isNumber, number](MDom::Element*, MDom::Element* child) {
        // The inner catch keeps onModelChange() running when the number cannot be stored. Without
        // it the exception would leave the lambda at once and the follow-up changes would be
        // missing.
        if (isNumber) {
            try {
                changeValue(child, number);
            } catch (...) {}
        }
        onModelChange();
    });
}

void ExpressionProperty::changeValue(MDom::Element* child, double value)
{
    MDom::Element* e = element();
    if (!child || !e)
        return;
    // The tag of the child is also the name of the image attribute: a TitlePositionX child with
    // 0.5 sets TitlePositionX to 0.5 on the Img2d and Img3d children of the object. Other tags are
    // ignored.
    const Mut::Token tag = child->nodeName();
    if (tag != tok_TitlePositionX && tag != tok_TitlePositionY && tag != tok_TitlePositionZ)
        return;
    for (MDom::Node* n = e->firstChild(); n; n = n->nextSibling())
        if ((n->nodeName() == tok_Img2d || n->nodeName() == tok_Img3d) && n->asElement())
            n->asElement()->setAttribute(tag, Mut::DoubleVariant(value));
}

// --- ValExpressionProperty ---------------------------------------------------

void ValExpressionProperty::changeValue(MDom::Element* child, double value)
{
    // An element without a Val attribute is not given one here.
    if (child && child->hasAttribute(tok_Val))
        child->setAttribute(tok_Val, Mut::DoubleVariant(value));
}

// --- ExprProperty ------------------------------------------------------------

namespace {

// Where the number of an option goes in an image primitive: the attribute,
// and the coordinate of a point (-1: the attribute is the number).
struct ImageTarget {
    int option;
    int attribute;
    int index;
};

// Several options can share one attribute: PositionX, PositionY and PositionZ each set one
// coordinate of the point in Position, so a PositionY of 5 changes its y alone. A new row makes
// canEvaluate(), changeValue() and isImageOption() handle the option without further code.
const ImageTarget imageTargets[] = {
    {id_ViewingAngle, id_ViewingAngle, -1},
    {id_LightIntensity, id_LightIntensity, -1},
    {id_SpotAngle, id_SpotAngle, -1},
    {id_XMax, id_XMax, -1},
    {id_YMax, id_YMax, -1},
    {id_ZMax, id_ZMax, -1},
    {id_XMin, id_XMin, -1},
    {id_YMin, id_YMin, -1},
    {id_ZMin, id_ZMin, -1},
    {id_PositionX, id_Position, 0},
    {id_PositionY, id_Position, 1},
    {id_PositionZ, id_Position, 2},
    {id_FocalPointX, id_FocalPoint, 0},
    {id_FocalPointY, id_FocalPoint, 1},
    {id_FocalPointZ, id_FocalPoint, 2},
    {id_TargetX, id_Target, 0},
    {id_TargetY, id_Target, 1},
    {id_TargetZ, id_Target, 2},
};

const ImageTarget* imageTarget(Mut::Token opt)
{
    // The table holds plain ids, which are turned into tokens at each lookup. A null result says
    // that the option's number has no place in the images.
    for (const ImageTarget& t : imageTargets)
        if (getToken(t.option) == opt)
            return &t;
    return nullptr;
}

// Whether a primitive of a 3D image of object carries the target's attribute.
bool imageHolds(MDom::Element* object, const ImageTarget& target)
{
    const Mut::Token attribute = getToken(target.attribute);
    for (MDom::Node* img = object ? object->firstChild() : nullptr; img; img = img->nextSibling()) {
        if (img->nodeName() != tok_Img3d)
            continue;
        for (MDom::Node* n = img->firstChild(); n; n = n->nextSibling())
            if (MDom::Element* x = n->asElement())
                if (x->hasAttribute(attribute))
                    return true;
    }
    return false;
}

}  // namespace

bool ExprProperty::isImageOption(Mut::Token opt)
{
    return imageTarget(opt) != nullptr;
}

bool ExprProperty::canEvaluate()
{
    if (PlotProperty::canEvaluate())
        return true;
    // Only a number the images keep shows without the kernel; a function's
    // range, say, is resampled there and takes any expression.
    const ImageTarget* target = imageTarget(propInfo()->getOpt());
    // The same option can go either way. XMax asks for a number if some primitive in an Img3d of
    // the object carries an XMax attribute; if none does, setModelExpression() accepts an
    // expression even without the kernel.
    return propInfo()->getDom() == tok_Expr && target && imageHolds(element(), *target);
}

void ExprProperty::changeValue(MDom::Element* child, double value)
{
    MDom::Element* e = element();
    const ImageTarget* target = imageTarget(propInfo()->getOpt());
    // Options without a target are ignored, so the stored text alone is changed for them.
    if (!child || !e || child->nodeName() != tok_Expr || !target)
        return;
    const Mut::Token attribute = getToken(target->attribute);
    for (MDom::Node* img = e->firstChild(); img; img = img->nextSibling()) {
        if (img->nodeName() != tok_Img3d)
            continue;
        for (MDom::Node* n = img->firstChild(); n; n = n->nextSibling()) {
            MDom::Element* x = n->asElement();
            if (!x || !x->hasAttribute(attribute))
                continue;
            // A negative index marks an attribute that is the number itself; otherwise the number
            // replaces one coordinate of the point stored there. Primitives lacking the attribute
            // are skipped above and are not given it.
            if (target->index < 0)
                x->setAttribute(attribute, Mut::DoubleVariant(value));
            else
                setP3Attribute(x, attribute, target->index, value);
        }
    }
}

// --- angles and intensities --------------------------------------------------

QWidget* AngleExprProperty::createEditor(QWidget* parent)
{
    PlotAnglePropertyEdit* edit = new PlotAnglePropertyEdit(false, maxAngle(), title(), parent);
    edit->setFrame(false);
    return edit;
}

void AngleExprProperty::setEditorData(QWidget* editor) const
{
    // An editor of another class turns into null through the cast, and the base class ignores a
    // null editor.
    ExprProperty::setEditorData(qobject_cast<PlotAnglePropertyEdit*>(editor));
}

void AngleExprProperty::getEditorData(QWidget* editor)
{
    QString text;
    if (qobject_cast<PlotAnglePropertyEdit*>(editor) && editedText(editor, text))
        setModelExpression(text);
}

void IntensityExprProperty::getEditorData(QWidget* editor)
{
    QString text;
    if (!editedText(editor, text))
        return;
    double v = 0;
    // Only a plain number can be checked here. "1.5" is refused with a message, while "3*a" does
    // not read as a number and goes on to setModelExpression().
    if (readNumber(text, v) && (v < 0 || v > 1)) {
        // The grid keeps its tree, and so the editor that parents the box,
        // while the box runs.
        QPointer<PlotPropertiesModel> m = model();
        // Must be paired with endModalEdit() after the box. The pointer is guarded because the
        // message box runs its own event loop, during which the model may be destroyed; it is then
        // null and the second call is left out.
        if (m)
            m->beginModalEdit();
        QMessageBox::warning(editor, messageBoxTitle(),
                             QCoreApplication::translate(
                                 "IntensityExprProperty",
                                 "The properties value must be in the range between 0 and 1."),
                             QMessageBox::Ok);
        if (m)
            m->endModalEdit();
        return;
    }
    setModelExpression(text);
}

void IntensityExprProperty::changeValue(MDom::Element* child, double value)
{
    // Limits what reaches the images to 0 to 1. The editor has already refused such numbers, but
    // this function itself sets no condition on its caller.
    if (value < 0)
        value = 0;
    else if (value > 1)
        value = 1;
    ExprProperty::changeValue(child, value);
}

// --- ViewingBoxProperty ------------------------------------------------------

uint32_t ViewingBoxProperty::autoPartFlag() const
{
    // One bit for each of the six sides of the box, chosen by the Dom token of the property. A
    // property that is none of them gets 0, which changes nothing when onModelChange() masks with
    // it.
    const Mut::Token dom = propInfo()->getDom();
    const struct {
        int id;
        uint32_t flag;
    } parts[] = {{id_ViewingBoxXMin, 1}, {id_ViewingBoxXMax, 2},  {id_ViewingBoxYMin, 4},
                 {id_ViewingBoxYMax, 8}, {id_ViewingBoxZMin, 16}, {id_ViewingBoxZMax, 32}};
    for (const auto& p : parts)
        if (getToken(p.id) == dom)
            return p.flag;
    return 0;
}

void ViewingBoxProperty::onModelChange()
{
    MDom::Element* e = element();
    if (!e || (e->nodeName() != tok_CoordinateSystem2d && e->nodeName() != tok_CoordinateSystem3d))
        return;
    CoordinateSystemStyleGetter* styles = dynamic_cast<CoordinateSystemStyleGetter*>(e);
    if (!styles)
        return;
    // Takes this side out of the automatic ones and leaves the other five as they are: with 63
    // stored and the flag 4 of ViewingBoxYMin, 63 & ~4 gives 59.
    const long bits = styles->getAutoViewingBox() & ~long(autoPartFlag());
    e->setAttribute(tok_AutoViewingBox, Mut::LongVariant(bits));
    // A box given by hand is what the view shows next: a zoom of the
    // scene would hide it.
    MDom::Node* scene = e->parentNode();
    if (View2d::zoomsSystem(e))
        if (MDom::Node* zoom = scene->findChild(tok_View2d))
            scene->removeChild(zoom);
}

// --- EnumProperty ----------------------------------------------------------

QString EnumProperty::currentText() const
{
    // The stored word, or a null string if there is none. The editor functions compare with this;
    // data() repeats the lookup because it needs an invalid QVariant for a missing value.
    if (const char* opt = modelOptProperty())
        return QString::fromLocal8Bit(opt);
    const Mut::Variant v = modelDomProperty();
    if (const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v))
        return QString::fromUtf8(t->val().text());
    return QString();
}

QVariant EnumProperty::data(int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (const char* opt = modelOptProperty())
        return QString::fromLocal8Bit(opt);
    const Mut::Variant v = modelDomProperty();
    if (const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v))
        return QString::fromUtf8(t->val().text());
    return QVariant();
}

QWidget* EnumProperty::createEditor(QWidget* parent)
{
    QComboBox* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFrame(false);
    addItems(combo);
    // A choice of the user counts even when it is the item shown for a
    // value that is not in the list.
    QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo,
                     [combo] { combo->setProperty(activatedKey, true); });
    return combo;
}

void EnumProperty::addItems(QComboBox* combo) const
{
    // Items are added in token() order, and their text is the token's text. That text is what
    // setEditorData() searches for and getEditorData() turns back into a token.
    for (int i = 0; i < size(); ++i)
        combo->addItem(QString::fromUtf8(token(i).text()));
}

void EnumProperty::setEditorData(QWidget* editor) const
{
    QComboBox* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const int i =
        combo->findData(currentText(), Qt::EditRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The match is exact, including case. For a word that is not in the list the combo keeps its
    // current item, so what it shows need not be the stored value.
    if (i >= 0)
        combo->setCurrentIndex(i);
    combo->setProperty(activatedKey, false);
    setLoadedValue(combo, combo->currentText());
}

// The text to be committed, or a null string when the user chose nothing. Suppose an unlisted word
// is stored and the combo shows its first item, Left, which is then remembered as loaded. Left
// alone, the editor yields nothing; if the user picks Left on purpose, the text still equals the
// loaded one, but the activated mark lets it through.
QString EnumProperty::chosenText(QWidget* editor)
{
    QComboBox* combo = qobject_cast<QComboBox*>(editor);
    if (!combo || combo->currentIndex() < 0)
        return QString();
    const QString text = combo->currentText();
    if (!differsFromLoaded(combo, text) && !combo->property(activatedKey).toBool())
        return QString();
    return text;
}

void EnumProperty::getEditorData(QWidget* editor)
{
    const QString text = chosenText(editor);
    // Choosing the value that is already stored writes nothing and so leaves no empty undo step.
    if (text.isEmpty() || text == currentText())
        return;
    if (isOptProperty()) {
        setModelOptProperty(text.toLocal8Bit().constData());
        return;
    }
    const Mut::Token t = Mut::Token::find(text.toUtf8().constData());
    if (!t.isNull())
        setModelDomProperty(Mut::TokenVariant(t));
}

// --- ColorTypeProperty -----------------------------------------------------

bool ColorTypeProperty::recalc() const
{
    // writeModel() asks this before it writes, so the value tested is the one about to be
    // replaced: a change away from Functional needs the recalculation. For an option the base
    // class decides alone.
    if (EnumProperty::recalc())
        return true;
    if (isOptProperty())
        return false;
    const Mut::Variant v = modelDomProperty();
    const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
    return t && t->val() == getToken(id_Functional);
}

// --- LayoutProperty --------------------------------------------------------

void LayoutProperty::getEditorData(QWidget* editor)
{
    // As an option the layout is an ordinary text. On a canvas it goes through setLayout() instead
    // of a plain attribute write.
    if (isOptProperty()) {
        EnumProperty::getEditorData(editor);
        return;
    }
    const QString text = chosenText(editor);
    if (text.isEmpty())
        return;
    const Mut::Token layout = Mut::Token::find(text.toUtf8().constData());
    Canvas* canvas = dynamic_cast<Canvas*>(element());
    if (layout.isNull() || !canvas || canvas->getLayout() == layout)
        return;
    // The static cast relies on the dynamic cast above: writeModel() passes the observed element,
    // the same one that element() returned there. The token is captured by value.
    writeModel([layout](MDom::Element* e) { static_cast<Canvas*>(e)->setLayout(layout); });
}

// --- ExplicitEnumProperty --------------------------------------------------

QStringList ExplicitEnumProperty::words(const PropInfo* info)
{
    // The items come from the description of the property, as words separated by blanks. Repeated
    // blanks give no empty items, so "On  Off" yields two. A null info or text gives an empty
    // list.
    const char* text = info ? info->getEnum().text() : nullptr;
    return QString::fromLocal8Bit(text ? text : "")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts, Qt::CaseSensitive);
}

void ExplicitEnumProperty::addItems(QComboBox* combo) const
{
    combo->insertItems(combo->count(), words(propInfo()));
}

// --- fonts, ticks, points and colour lists ------------------------------------

namespace {

// A text element of an entry (tag) of the list child changed.
bool isEntryText(const PlotProperty* p, MDom::Node* text, Mut::Token entry)
{
    // Expects the text exactly three levels below the list child: text, its parent, the entry, the
    // list, and above that the observed object. For ticks this covers both the position and the
    // title of a TickPos.
    MDom::Node* parent = text ? text->parentNode() : nullptr;
    MDom::Node* entryNode = parent ? parent->parentNode() : nullptr;
    MDom::Node* list = entryNode ? entryNode->parentNode() : nullptr;
    MDom::Element* observed = p->element();
    return list && observed && entryNode->nodeName() == entry && p->isThisOption(list) &&
           list->parentNode() == observed;
}

}  // namespace

// FontProperty

PlotDom::FontStyle FontProperty::modelFont() const
{
    if (isOptProperty()) {
        FontStyle font;
        const char* text = modelOptProperty();
        // The option is stored in the local 8-bit encoding but parsed as UTF-8, and
        // getEditorData() converts the other way. After a failed parse a fresh FontStyle replaces
        // whatever was read up to then.
        if (text && !font.parse(QString::fromLocal8Bit(text).toUtf8().constData()))
            font = FontStyle();
        return font;
    }
    const Mut::Variant v = modelDomProperty();
    if (const FontStyleVariant* f = Mut::dynamicCast<FontStyleVariant>(&v))
        return f->val();
    return FontStyle();
}

QString FontProperty::formatDisplay(const FontStyle& font)
{
    // A font of family Sans and size 12 shows as "Sans, 12pt" when the pattern is not translated.
    return QCoreApplication::translate("FontProperty", "%1, %2pt")
        .arg(QString::fromLocal8Bit(font.family.text() ? font.family.text() : ""))
        .arg(font.size);
}

QVariant FontProperty::data(int role) const
{
    if (role != Qt::DisplayRole)
        return PlotProperty::data(role);
    return mDisplay.isNull() ? formatDisplay(modelFont()) : mDisplay;
}

QWidget* FontProperty::createEditor(QWidget* parent)
{
    return new PlotPropertyBttn(this, new FontPropertyDlg(parent), parent);
}

void FontProperty::setDialogData(QDialog* dialog) const
{
    if (FontPropertyDlg* dlg = qobject_cast<FontPropertyDlg*>(dialog))
        dlg->setFontStyle(modelFont());
}

void FontProperty::editorDataChanged(QWidget* editor)
{
    // Shows the accepted font in the cell at once, though the document still has the old one until
    // getEditorData() runs.
    if (FontPropertyDlg* dlg = acceptedDialog<FontPropertyDlg>(editor)) {
        mDisplay = formatDisplay(dlg->fontStyle());
        dataChanged();
    }
}

void FontProperty::getEditorData(QWidget* editor)
{
    FontPropertyDlg* dlg = acceptedDialog<FontPropertyDlg>(editor);
    if (!dlg)
        return;
    const FontStyle font = dlg->fontStyle();
    if (isOptProperty()) {
        std::ostringstream out;
        out << font;
        setModelOptProperty(QString::fromUtf8(out.str().c_str()).toLocal8Bit().constData());
    } else {
        setModelDomProperty(FontStyleVariant(font));
    }
}

// TicksProperty

QList<TicksProperty::Tick> TicksProperty::modelTicks(int n) const
{
    // Reads at most n entries, so the cell can ask for the first tick without walking a long list.
    // The first child of an entry is the position and the second the title; a missing one leaves
    // an empty string in the pair.
    QList<Tick> ticks;
    MDom::Element* list = findPropertyChild();
    for (MDom::Node* t = list ? list->firstChild() : nullptr; t && ticks.size() < n;
         t = t->nextSibling()) {
        Tick tick;
        MDom::Node* position = t->firstChild();
        getElemText(position, tick.first);
        getElemText(position ? position->nextSibling() : nullptr, tick.second);
        ticks << tick;
    }
    return ticks;
}

QString TicksProperty::formatDisplay(const Tick& tick)
{
    // A tick at 0.5 with the title "half" shows as "[[0.5,half]...", and without a title as
    // "[[0.5]...". The dots are there however many ticks follow.
    QString text = QStringLiteral("[[") + tick.first;
    if (!tick.second.isEmpty())
        text += QLatin1Char(',') + tick.second;
    return elideNewline(text + QStringLiteral("]..."));
}

QVariant TicksProperty::data(int role) const
{
    if (role != Qt::DisplayRole)
        return PlotProperty::data(role);
    if (!mDisplay.isNull())
        return mDisplay;
    const QList<Tick> first = modelTicks(1);
    return first.isEmpty() ? QVariant() : QVariant(formatDisplay(first.first()));
}

QWidget* TicksProperty::createEditor(QWidget* parent)
{
    return new PlotPropertyBttn(this, new TicksPropertyDlg(canEvaluate(), parent), parent);
}

void TicksProperty::setDialogData(QDialog* dialog) const
{
    if (TicksPropertyDlg* dlg = qobject_cast<TicksPropertyDlg*>(dialog))
        dlg->setTicks(modelTicks(INT_MAX));
}

void TicksProperty::editorDataChanged(QWidget* editor)
{
    if (TicksPropertyDlg* dlg = acceptedDialog<TicksPropertyDlg>(editor)) {
        const QList<Tick> ticks = dlg->ticks();
        // The empty literal is not a null string, and data() tests isNull(). After an accepted
        // empty list the cell is thus blank, whereas a null string would bring back the first
        // stored tick.
        mDisplay = ticks.isEmpty() ? QStringLiteral("") : formatDisplay(ticks.first());
        dataChanged();
    }
}

void TicksProperty::getEditorData(QWidget* editor)
{
    TicksPropertyDlg* dlg = acceptedDialog<TicksPropertyDlg>(editor);
    if (!dlg)
        return;
    const QList<Tick> ticks = dlg->ticks();
    replaceListChild(this, ticks.isEmpty(), [&ticks](MDom::Document* doc, MDom::Element* list) {
        for (const Tick& tick : ticks) {
            const Mut::Ref<MDom::Element> pos(doc->createElement(tok_TickPos));
            // A newly created TickPos has to come with its first child, which takes the position.
            // If it does not, the exception gives up the write rather than storing a tick without
            // a position.
            MDom::Element* expr = pos->firstChild() ? pos->firstChild()->asElement() : nullptr;
            if (!expr)
                throw MDom::DomException(9);
            setElemText(expr, doc, tick.first);
            // "0.5*pi" begins with a number but is none: only a whole
            // number goes to Val.
            double value = 0;
            if (ExpressionProperty::readNumber(tick.first, value))
                expr->setAttribute(tok_Val, Mut::DoubleVariant(value));
            // The title element exists only for a tick that has a title; modelTicks() reads its
            // absence as an empty one.
            if (!tick.second.isEmpty()) {
                const Mut::Ref<MDom::Element> title(doc->createElement(tok_Title));
                setElemText(title.get(), doc, tick.second);
                pos->appendChild(title.get());
            }
            list->appendChild(pos.get());
        }
    });
}

void TicksProperty::textChanged(MDom::Node* node)
{
    if (isEntryText(this, node, tok_TickPos))
        dataChanged();
}

void TicksProperty::childrenChanged(MDom::Node* node)
{
    if (isListChange(this, node, 3))
        dataChanged();
}

// Points2dProperty, Points3dProperty

namespace {

// The texts of the point element's children, in order.
QStringList childTexts(MDom::Node* point, int max)
{
    QStringList texts;
    for (MDom::Node* c = point ? point->firstChild() : nullptr; c && texts.size() < max;
         c = c->nextSibling()) {
        QString text;
        // A child that cannot be read as text still adds an empty string, so that the texts after
        // it keep their places as coordinates or colour parts.
        getElemText(c, text);
        texts << text;
    }
    return texts;
}

template <class Prop>
QList<typename Prop::Point> readPoints(const Prop* p, int n)
{
    QList<typename Prop::Point> points;
    MDom::Element* list = p->findPropertyChild();
    for (MDom::Node* c = list ? list->firstChild() : nullptr; c && points.size() < n;
         c = c->nextSibling()) {
        typename Prop::Point point;
        p->getPointData(c, point);
        points << point;
    }
    return points;
}

// "[[[x,y" or "[[[x,y,z", then the colour, then "]...".
QString formatPoint(const QStringList& t, int dim)
{
    // t holds the dim coordinates, then red, green, blue and opacity, so it needs dim + 4 entries.
    // In 2D the texts 1, 2, 0, 0, 1 and an empty opacity give "[[[1,2],[0,0,1]]...", and without a
    // colour "[[[1,2]]...". An empty red means that there is no colour.
    QString text = dim == 2 ? QStringLiteral("[[[%1,%2]") : QStringLiteral("[[[%1,%2,%3]");
    for (int i = 0; i < dim; ++i)
        text = text.arg(t.at(i));
    const QString &red = t.at(dim), &alpha = t.at(dim + 3);
    if (red.isEmpty())
        return elideNewline(text + QStringLiteral("]..."));
    QString colour =
        alpha.isEmpty() ? QStringLiteral(",[%1,%2,%3]]...") : QStringLiteral(",[%1,%2,%3,%4]]...");
    colour = colour.arg(red).arg(t.at(dim + 1)).arg(t.at(dim + 2));
    if (!alpha.isEmpty())
        colour = colour.arg(alpha);
    return elideNewline(text + colour);
}

template <class P>
QList<QStringList> textsOf(const QList<P>& points)
{
    QList<QStringList> texts;
    for (const P& p : points)
        texts << pointTexts(p);
    return texts;
}

// The display of a point list: the cached one, else its first stored point.
template <class Prop>
QVariant pointsData(const Prop* self, const QString& cached, int role)
{
    // The qualified call reaches the base class directly. A plain data() would come back here,
    // since the data() of both point classes is this function.
    if (role != Qt::DisplayRole)
        return self->PlotProperty::data(role);
    if (!cached.isNull())
        return cached;
    // Reads a single point, as the cell shows no more than that.
    const auto first = self->modelPoints(1);
    return first.isEmpty() ? QStringLiteral("[]") : Prop::formatDisplay(first.first());
}

// Fills a point dialog of type Dlg with every stored point.
template <class Dlg, class Prop>
void loadPointsDialog(const Prop* self, QDialog* dialog)
{
    if (Dlg* dlg = qobject_cast<Dlg*>(dialog))
        dlg->setPoints(self->modelPoints(INT_MAX));
}

// Puts the first point of an accepted dialog into display; false when the
// editor holds no accepted dialog.
template <class Dlg, class Prop>
bool acceptedPointsDisplay(QWidget* editor, QString& display)
{
    // display is left untouched when there is no accepted dialog, so a caller may pass its cached
    // text and keep it.
    Dlg* dlg = acceptedDialog<Dlg>(editor);
    if (!dlg)
        return false;
    const auto points = dlg->points();
    display = points.isEmpty() ? QStringLiteral("[]") : Prop::formatDisplay(points.first());
    return true;
}

}  // namespace

Mut::Token Points2dProperty::pointTag() const
{
    return tok_Point2d;
}

Mut::Token Points3dProperty::pointTag() const
{
    return tok_Point3d;
}

void Points2dProperty::getPointData(MDom::Node* point, Point& p) const
{
    // Two coordinates and up to four colour parts; the 3D version reads seven texts for its three
    // coordinates.
    setPointTexts(p, childTexts(point, 6));
}

void Points3dProperty::getPointData(MDom::Node* point, Point& p) const
{
    setPointTexts(p, childTexts(point, 7));
}

QList<Points2dProperty::Point> Points2dProperty::modelPoints(int n) const
{
    return readPoints(this, n);
}

QList<Points3dProperty::Point> Points3dProperty::modelPoints(int n) const
{
    return readPoints(this, n);
}

QString Points2dProperty::formatDisplay(const Point& p)
{
    return formatPoint(pointTexts(p), 2);
}

QString Points3dProperty::formatDisplay(const Point& p)
{
    return formatPoint(pointTexts(p), 3);
}

QVariant Points2dProperty::data(int role) const
{
    return pointsData(this, mDisplay, role);
}

QVariant Points3dProperty::data(int role) const
{
    return pointsData(this, mDisplay, role);
}

QWidget* Points2dProperty::createEditor(QWidget* parent)
{
    return new PlotPropertyBttn(this, new Points2dPropertyDlg(parent), parent);
}

QWidget* Points3dProperty::createEditor(QWidget* parent)
{
    return new PlotPropertyBttn(this, new Points3dPropertyDlg(parent), parent);
}

void Points2dProperty::setDialogData(QDialog* dialog) const
{
    loadPointsDialog<Points2dPropertyDlg>(this, dialog);
}

void Points3dProperty::setDialogData(QDialog* dialog) const
{
    loadPointsDialog<Points3dPropertyDlg>(this, dialog);
}

void Points2dProperty::editorDataChanged(QWidget* editor)
{
    if (acceptedPointsDisplay<Points2dPropertyDlg, Points2dProperty>(editor, mDisplay))
        dataChanged();
}

void Points3dProperty::editorDataChanged(QWidget* editor)
{
    if (acceptedPointsDisplay<Points3dPropertyDlg, Points3dProperty>(editor, mDisplay))
        dataChanged();
}

void Points2dProperty::getEditorData(QWidget* editor)
{
    if (Points2dPropertyDlg* dlg = acceptedDialog<Points2dPropertyDlg>(editor))
        storePoints(textsOf(dlg->points()));
}

void Points3dProperty::getEditorData(QWidget* editor)
{
    if (Points3dPropertyDlg* dlg = acceptedDialog<Points3dPropertyDlg>(editor))
        storePoints(textsOf(dlg->points()));
}

void Points2dProperty::storePoints(const QList<QStringList>& points)
{
    // The tag settles the dimension, which is why one function stores the points of both classes.
    // Each list in points must have dim + 4 entries.
    const Mut::Token tag = pointTag();
    const int dim = tag == tok_Point3d ? 3 : 2;
    replaceListChild(this, points.isEmpty(), [&](MDom::Document* doc, MDom::Element* list) {
        for (const QStringList& t : points) {
            const Mut::Ref<MDom::Element> point(doc->createElement(tag));
            MDom::Node* c = point->firstChild();
            // A new point element is expected to come with one child for each coordinate, and
            // these are filled in place. With fewer children the exception abandons the write.
            for (int i = 0; i < dim; ++i, c = c ? c->nextSibling() : nullptr) {
                if (!c)
                    throw MDom::DomException(9);
                setElemText(c, doc, t.at(i));
            }
            // An opacity without colour is not kept.
            const int last = t.at(dim).isEmpty()       ? dim
                             : t.at(dim + 3).isEmpty() ? dim + 3
                                                       : dim + 4;
            // Colour parts, unlike coordinates, are created as they are needed. With dim 2, last
            // is 2 without a colour and nothing is added, 5 for a colour without opacity, which
            // adds three elements, and 6 with opacity, which adds four.
            for (int i = dim; i < last; ++i) {
                const Mut::Ref<MDom::Element> component(doc->createElement(tok_IExpr));
                setElemText(component.get(), doc, t.at(i));
                point->appendChild(component.get());
            }
            list->appendChild(point.get());
        }
    });
}

void Points2dProperty::textChanged(MDom::Node* node)
{
    if (isEntryText(this, node, pointTag()))
        dataChanged();
}

void Points2dProperty::childrenChanged(MDom::Node* node)
{
    if (isListChange(this, node, 3))
        dataChanged();
}

// ColorListProperty

QList<QColor> ColorListProperty::parseColors(const char* text, int n)
{
    QList<QColor> colors;
    // Each colour starts at a '#', and whatever lies between two colours is skipped. Reading stops
    // at the first one that does not parse, so the colours before it are kept and those after it
    // are lost.
    const char* at = text ? std::strchr(text, '#') : nullptr;
    while (at && colors.size() < n) {
        RGBA c;
        if (!c.parse(at))
            break;
        colors << QColor::fromRgba(c);
        at = std::strchr(at + 1, '#');
    }
    return colors;
}

QByteArray ColorListProperty::formatColors(const QList<QColor>& colors)
{
    std::ostringstream out;
    // Each colour is followed by a blank, the last one too, which parseColors() skips. An empty
    // list gives an empty text.
    for (const QColor& c : colors)
        out << RGBA(c.rgba()) << ' ';
    return QByteArray::fromStdString(out.str());
}

QList<QColor> ColorListProperty::modelColors(int n) const
{
    // Read where a write goes, with or without Opt: the Val of the child.
    MDom::Element* child = findPropertyChild();
    // Checked first, so that a child without Val counts as an empty list. An exception while
    // reading ends the same way.
    if (!child || n <= 0 || !child->hasAttribute(tok_Val))
        return QList<QColor>();
    try {
        const Mut::Variant v = child->getAttribute(tok_Val);
        if (const Mut::FixedStringVariant* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v))
            return parseColors(s->val().text(), n);
    } catch (...) {}
    return QList<QColor>();
}

QVariant ColorListProperty::data(int role) const
{
    if (role == Qt::DisplayRole)
        return QStringLiteral("...");
    if (role != Qt::DecorationRole)
        return PlotProperty::data(role);
    QColor c = mDisplay;
    // The flag is needed beside the colour: after an accepted empty list mDisplay is invalid, and
    // without the flag that would look like "nothing cached" and show the first stored colour
    // again.
    if (!mShowDisplay) {
        const QList<QColor> first = modelColors(1);
        c = first.isEmpty() ? QColor() : first.first();
    }
    if (!c.isValid())
        return PlotProperty::data(role);
    return colorSwatch(c);
}

QWidget* ColorListProperty::createEditor(QWidget* parent)
{
    return new PlotPropertyBttn(this, new ColorListPropertyDlg(parent), parent);
}

void ColorListProperty::setDialogData(QDialog* dialog) const
{
    if (ColorListPropertyDlg* dlg = qobject_cast<ColorListPropertyDlg*>(dialog))
        dlg->setColors(modelColors(INT_MAX));
}

void ColorListProperty::editorDataChanged(QWidget* editor)
{
    if (ColorListPropertyDlg* dlg = acceptedDialog<ColorListPropertyDlg>(editor)) {
        const QList<QColor> colors = dlg->colors();
        // Set for an empty list too, in which case the cell shows no swatch until
        // clearCachedDisplay() is called.
        mShowDisplay = 1;
        mDisplay = colors.isEmpty() ? QColor() : colors.first();
        dataChanged();
    }
}

void ColorListProperty::getEditorData(QWidget* editor)
{
    if (ColorListPropertyDlg* dlg = acceptedDialog<ColorListPropertyDlg>(editor))
        setModelOptProperty(formatColors(dlg->colors()).constData());
}

void ColorListProperty::clearCachedDisplay()
{
    // Both are reset together, so the next repaint reads the first colour from the document again.
    mShowDisplay = 0;
    mDisplay = QColor();
}
