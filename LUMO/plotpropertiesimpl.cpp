/*
 * Edits a plot property as one word out of a list shown in a combo box. createEditor fills the box
 * through the virtual addItems, setEditorData selects the stored word and records what the box
 * then shows, and getEditorData writes a word back only if chosenText accepts it as the user's
 * choice. Loading must come before reading back, because the recorded text and the activated flag
 * decide whether anything is written. A value is either option text or a token in the document,
 * and both reading and writing branch on that.
 */
#include "plotpropertiesimpl.h"

#include "plotpropertiesview.h"

#include "plot/plot_canvas.h"
#include "plot/plot_tokens.h"

#include <QComboBox>

#include <initializer_list>
#include <vector>

using namespace PlotDom;

namespace {

std::vector<Mut::Token> tokensOf(std::initializer_list<int> ids)
{
    std::vector<Mut::Token> t;
    for (int id : ids)
        t.push_back(getToken(id));
    return t;
}

// A dynamic property on the combo box itself, so the flag lives as long as the editor and the
// const setEditorData can still reset it.
const char activatedKey[] = "kalixEnumActivated";

}  // namespace

// Each list is a function-local static, so getToken first runs when a list is needed and not
// during program start. token() does not check its index: callers must stay within 0 to size() -
// 1, which for the two shading words means 0 or 1.
#define KALIX_ENUM_TOKENS(Class, ...)                                                \
    static const std::vector<Mut::Token>& Class##Tokens()                            \
    {                                                                                \
        static const std::vector<Mut::Token> tokens = tokensOf({__VA_ARGS__});       \
        return tokens;                                                               \
    }                                                                                \
    int Class::size() const { return int(Class##Tokens().size()); }                  \
    Mut::Token Class::token(int index) const { return Class##Tokens()[size_t(index)]; }

// The order sets only how the items appear; values are matched by their text, not by index.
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
KALIX_ENUM_TOKENS(LayoutProperty, id_Tabular, id_Horizontal, id_Vertical, id_Absolute,
                  id_Relative)

#undef KALIX_ENUM_TOKENS

// --- EnumProperty ----------------------------------------------------------

QString EnumProperty::currentText() const
{
    // Option text wins; the document is consulted only when there is none. Options use the local
    // 8-bit encoding, tokens UTF-8, and getEditorData converts back the same way.
    if (const char* opt = modelOptProperty())
        return QString::fromLocal8Bit(opt);
    const Mut::Variant v = modelDomProperty();
    if (const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v))
        return QString::fromUtf8(t->val().text());
    return QString();
}

// Same lookup as currentText, except that a missing value gives an invalid QVariant, which stays
// distinct from an option holding an empty string.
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
    for (int i = 0; i < size(); ++i)
        combo->addItem(QString::fromUtf8(token(i).text()));
}

void EnumProperty::setEditorData(QWidget* editor) const
{
    QComboBox* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    // addItem stores its text under the edit role, so this finds the whole word with exact case.
    // An unlisted word gives -1, and a freshly filled box keeps showing its first item.
    const int i = combo->findData(currentText(), Qt::EditRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        combo->setCurrentIndex(i);
    // The baseline is the shown text, not the stored one. If the model holds a word outside Left,
    // Center, Right, the box shows Left and records Left: closing it untouched writes nothing,
    // while picking Left sets the flag and is written.
    combo->setProperty(activatedKey, false);
    setLoadedValue(combo, combo->currentText());
}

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
    // Picking the stored word again must not cause a write.
    if (text.isEmpty() || text == currentText())
        return;
    if (isOptProperty()) {
        setModelOptProperty(text.toLocal8Bit().constData());
        return;
    }
    const Mut::Token t = Mut::Token::find(text.toUtf8().constData());
    // A word without a token leaves the model as it was.
    if (!t.isNull())
        setModelDomProperty(Mut::TokenVariant(t));
}

// --- ColorTypeProperty -----------------------------------------------------

bool ColorTypeProperty::recalc() const
{
    if (EnumProperty::recalc())
        return true;
    if (isOptProperty())
        return false;
    const Mut::Variant v = modelDomProperty();
    const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
    // This reads the model at the time of the call, so leaving Functional is noticed only while
    // Functional is still stored.
    return t && t->val() == getToken(id_Functional);
}

// --- LayoutProperty --------------------------------------------------------

void LayoutProperty::getEditorData(QWidget* editor)
{
    if (isOptProperty()) {
        EnumProperty::getEditorData(editor);
        return;
    }
    const QString text = chosenText(editor);
    if (text.isEmpty())
        return;
    const Mut::Token layout = Mut::Token::find(text.toUtf8().constData());
    // The cast gives null for any other element, and then nothing is written.
    Canvas* canvas = dynamic_cast<Canvas*>(element());
    if (layout.isNull() || !canvas || canvas->getLayout() == layout)
        return;
    writeModel([layout](MDom::Element* e) { static_cast<Canvas*>(e)->setLayout(layout); });
}

// --- ExplicitEnumProperty --------------------------------------------------

QStringList ExplicitEnumProperty::words(const PropInfo* info)
{
    // A null info or null text ends as an empty list, and repeated blanks add no empty words.
    const char* text = info ? info->getEnum().text() : nullptr;
    return QString::fromLocal8Bit(text ? text : "")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts, Qt::CaseSensitive);
}

void ExplicitEnumProperty::addItems(QComboBox* combo) const
{
    // size() is 0 in this class, so the inherited loop would add nothing.
    combo->insertItems(combo->count(), words(propInfo()));
}
