// The typed properties of the grid: numbers, enumerations (one word out of a
// fixed list of plot-vocabulary tokens, edited in a combo box), flags,
// colours, free texts, token words, and the titles and expressions kept as
// the text of a child element of the object.
#ifndef KALIX_LUMO_PROPERTY_PLOTPROPERTIESIMPL_H
#define KALIX_LUMO_PROPERTY_PLOTPROPERTIESIMPL_H

#include "plotproperties.h"

#include <QColor>
#include <QPair>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class QSpinBox;

// --- text helpers ------------------------------------------------------------

// The text up to its first line feed followed by "...", or the text itself
// when it has none.
QString elideNewline(const QString& text);
// The content of node: null for no child, the data of a first child that is
// a text node; false (text untouched) for a null node or another first child.
bool getElemText(MDom::Node* node, QString& text);
// Makes text the content of node: replaces the data of its first child (a
// text node), removes that child for an empty text, or appends a new text
// node made by doc (null: the node's document). False when nothing could be
// written; refusals of the model are caught.
bool setElemText(MDom::Node* node, MDom::Document* doc, const QString& text);
// Sets coordinate index (0 to 2) of the point that attribute holds on
// element; nothing when it holds no 3D point.
void setP3Attribute(MDom::Element* element, Mut::Token attribute, int index, double value);

// --- numbers ---------------------------------------------------------------

// An integer in a spin box; an option text is written with "%d".
class IntProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    KALIX_PROPERTY_EDITOR_OVERRIDES;

    virtual void setRange(QSpinBox* spin) const;
};

class NonNegIntProperty : public IntProperty {
public:
    using IntProperty::IntProperty;
    void setRange(QSpinBox* spin) const override;
};

class PosIntProperty : public IntProperty {
public:
    using IntProperty::IntProperty;
    void setRange(QSpinBox* spin) const override;
};

// A floating-point number in a line edit with a validator. Only a text the
// validator accepts is written; an option text keeps the digits that read
// back as the same number.
class FloatProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    KALIX_PROPERTY_EDITOR_OVERRIDES;

    virtual void setValidator(QLineEdit* edit) const;
    // Writes the number of text (in the grid's unit); nothing when it is none.
    virtual void setModelData(const QString& text);
    // Between the grid's unit and the document's.
    virtual double convertToModel(double value) const { return value; }
    virtual double convertFromModel(double value) const { return value; }

    // The option text of value.
    static QByteArray optionText(double value);

protected:
    // The stored number, or an invalid QVariant.
    QVariant modelValue() const;
    void writeValue(double value);
};

class ScenePosProperty : public FloatProperty {
public:
    using FloatProperty::FloatProperty;
};

class NonNegFloatProperty : public FloatProperty {
public:
    using FloatProperty::FloatProperty;
    void setValidator(QLineEdit* edit) const override;
};

// Millimetres in the document, shown in the canvas's output unit.
class NonNegSizeProperty : public NonNegFloatProperty {
public:
    using NonNegFloatProperty::NonNegFloatProperty;
    double convertToModel(double value) const override;
    double convertFromModel(double value) const override;
    Mut::Token outputUnits() const;
};

class PosSizeProperty : public NonNegSizeProperty {
public:
    using NonNegSizeProperty::NonNegSizeProperty;
    void setValidator(QLineEdit* edit) const override;
};

class PosFloatProperty : public FloatProperty {
public:
    using FloatProperty::FloatProperty;
    void setValidator(QLineEdit* edit) const override;
};

// A number, or NaN shown and typed as an empty text.
class FloatOrNaNProperty : public FloatProperty {
public:
    using FloatProperty::FloatProperty;
    QVariant data(int role) const override;
    void setEditorData(QWidget* editor) const override;
    void setValidator(QLineEdit* edit) const override;
    void setModelData(const QString& text) override;
};

// The opening angle of arrow tips: radians from 0 to pi, with the angle
// dialog behind its button.
class TipAngleProperty : public FloatProperty {
public:
    using FloatProperty::FloatProperty;
    KALIX_PROPERTY_EDIT_OVERRIDES;
};

// --- flags, colours, texts, tokens ------------------------------------------

// A flag shown as a check indicator; an option text is "1" or "0".
class BoolProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    KALIX_PROPERTY_EDITOR_OVERRIDES;

    // Whether an option text reads as set: its first word is "1" or "true".
    static bool optionFlag(const char* text);

private:
    // The stored flag as a check state, or an invalid QVariant.
    QVariant checkState() const;
};

// A colour with opacity: a framed swatch and the opacity in percent. While
// the colour popup runs, the row shows the colour picked last.
class ColorProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    KALIX_PROPERTY_EDITOR_OVERRIDES;
    void editorDataChanged(QWidget* editor) override;
    void clearCachedDisplay() override;

    // The document's colour; opaque grey when none can be read.
    QColor modelColor() const;

private:
    QColor mDisplay;
};

// A text in a line edit: an option text as it stands, else the text of the
// document's value.
class LineTextProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    KALIX_PROPERTY_EDITOR_OVERRIDES;

protected:
    // The text of the document's value; invalid when it holds none.
    virtual QVariant valueText(const Mut::Variant& value) const = 0;
    // Writes an edited text.
    virtual void writeText(const QString& text) = 0;
};

// Free text, written as typed.
class StringProperty : public LineTextProperty {
public:
    using LineTextProperty::LineTextProperty;

protected:
    QVariant valueText(const Mut::Variant& value) const override;
    void writeText(const QString& text) override;
};

// One word that must name an existing token.
class TokenProperty : public LineTextProperty {
public:
    using LineTextProperty::LineTextProperty;

    QWidget* createEditor(QWidget* parent) override;

protected:
    QVariant valueText(const Mut::Variant& value) const override;
    void writeText(const QString& text) override;
};

// --- texts and expressions kept as element content ------------------------

// The content of the property child, edited in a line with a multi-line
// dialog behind its button; the display shows the first line only.
class TextElementBaseProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    KALIX_PROPERTY_EDITOR_OVERRIDES;
    void propertyChanged(MDom::Element* element, Mut::Token attribute) override;
    void textChanged(MDom::Node* node) override;
    void childrenChanged(MDom::Node* node) override;

    // The stored text; null when there is none or it cannot be read.
    QString modelText() const;

protected:
    // Whether text can be stored: an unreadable child takes only an empty
    // text, and the stored text again changes nothing.
    bool isNewText(const QString& text) const;
    // Writes text into the property child (created and appended when
    // missing) as one undo step; also runs whenever the text went in,
    // in the same step, with the child. Refusals of the model are caught.
    typedef std::function<void(MDom::Element* element, MDom::Element* child)> AlsoWrite;
    bool storeText(const QString& text, const AlsoWrite& also = AlsoWrite());
    // The text of a multi-line editor; false when there is none or it is
    // still the one it was loaded with.
    static bool editedText(QWidget* editor, QString& text);
};

class TitleProperty : public TextElementBaseProperty {
public:
    using TextElementBaseProperty::TextElementBaseProperty;
};

// The title of a text object, copied into the text primitives of its
// computed images as well.
class TextObjTitleProperty : public TitleProperty {
public:
    using TitleProperty::TitleProperty;
    void getEditorData(QWidget* editor) override;
    static void setTextPrimitives(MDom::Element* object, const QString& text);
};

// An expression the kernel evaluates when the plot is recalculated. While
// the grid cannot evaluate, a property whose change the plot can show at
// once takes numbers only, and writes them straight into the image.
class ExpressionProperty : public TextElementBaseProperty {
public:
    using PlotProperty::canEvaluate;
    using TextElementBaseProperty::TextElementBaseProperty;

    void getEditorData(QWidget* editor) override;
    void setModelExpression(const QString& text);

    // Writes a typed number where the computed image keeps it.
    virtual void changeValue(MDom::Element* child, double value);
    // Whether a change can be shown without the kernel (it must then be a
    // number).
    virtual bool canEvaluate();
    // Runs after every stored change, in its undo step.
    virtual void onModelChange();

    // Whether the whole of text, blanks around allowed, is one number.
    static bool readNumber(const QString& text, double& value);
};

// A number also goes to the child's Val; anything goes in.
class ValExpressionProperty : public ExpressionProperty {
public:
    using ExpressionProperty::ExpressionProperty;
    void changeValue(MDom::Element* child, double value) override;
    bool canEvaluate() override { return true; }
};

// An option expression; the numbers of bounds, positions, focal points,
// targets, angles and intensities go to the primitives of the 3D images.
class ExprProperty : public ExpressionProperty {
public:
    using ExpressionProperty::ExpressionProperty;
    void changeValue(MDom::Element* child, double value) override;
    bool canEvaluate() override;

    // Whether opt is one of the options whose numbers reach the image.
    static bool isImageOption(Mut::Token opt);
};

class AngleExprProperty : public ExprProperty {
public:
    using ExprProperty::ExprProperty;
    KALIX_PROPERTY_EDIT_OVERRIDES;
    // Upper bound in whole degrees, 0 for none.
    virtual int maxAngle() const { return 0; }
};

class ViewingAngleExprProperty : public AngleExprProperty {
public:
    using AngleExprProperty::AngleExprProperty;
    int maxAngle() const override { return 180; }
};

class SpotAngleExprProperty : public AngleExprProperty {
public:
    using AngleExprProperty::AngleExprProperty;
    int maxAngle() const override { return 90; }
};

// A light's intensity: a number must lie between 0 and 1.
class IntensityExprProperty : public ExprProperty {
public:
    using ExprProperty::ExprProperty;
    void getEditorData(QWidget* editor) override;
    void changeValue(MDom::Element* child, double value) override;
};

// A bound of a coordinate system's viewing box: a stored value switches
// that bound from automatic to explicit.
class ViewingBoxProperty : public ExpressionProperty {
public:
    using ExpressionProperty::ExpressionProperty;
    void changeValue(MDom::Element*, double) override {}
    bool canEvaluate() override { return PlotProperty::canEvaluate(); }
    void onModelChange() override;
    // The bound's bit of AutoViewingBox, 0 for another Dom.
    uint32_t autoPartFlag() const;
};

// --- enumerations ------------------------------------------------------------

class EnumProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    KALIX_PROPERTY_EDITOR_OVERRIDES;

    virtual void addItems(QComboBox* combo) const;
    virtual int size() const = 0;
    virtual Mut::Token token(int index) const = 0;

protected:
    // The stored word: the option text or the token's text; empty when none.
    QString currentText() const;
    // The combo box's word when the user chose another one than it was
    // loaded with, else an empty string.
    static QString chosenText(QWidget* editor);
};

#define KALIX_ENUM_PROPERTY(Class)                  \
    class Class : public EnumProperty {             \
    public:                                         \
        using EnumProperty::EnumProperty;           \
        int size() const override;                  \
        Mut::Token token(int index) const override; \
    }

KALIX_ENUM_PROPERTY(HorAlignmentProperty);
KALIX_ENUM_PROPERTY(AxisTitleAlignmentProperty);
KALIX_ENUM_PROPERTY(LineStyleProperty);
KALIX_ENUM_PROPERTY(PointStyleProperty);
KALIX_ENUM_PROPERTY(PointStyle3dProperty);
KALIX_ENUM_PROPERTY(ShadingProperty);
KALIX_ENUM_PROPERTY(ArrowLengthProperty);
KALIX_ENUM_PROPERTY(AxesProperty);
KALIX_ENUM_PROPERTY(CoordinateType2dProperty);
KALIX_ENUM_PROPERTY(TitleOrientationProperty);
KALIX_ENUM_PROPERTY(TicksLabelStyleProperty);
KALIX_ENUM_PROPERTY(LegendPlacementProperty);
KALIX_ENUM_PROPERTY(BackgroundStyleProperty);
KALIX_ENUM_PROPERTY(OutputUnitsProperty);
KALIX_ENUM_PROPERTY(TipStyleProperty);
KALIX_ENUM_PROPERTY(FillStyleProperty);
KALIX_ENUM_PROPERTY(FillPatternProperty);
KALIX_ENUM_PROPERTY(VertAlignmentProperty);
KALIX_ENUM_PROPERTY(LightingProperty);
KALIX_ENUM_PROPERTY(ScalingProperty);
KALIX_ENUM_PROPERTY(TicksNumberProperty);
KALIX_ENUM_PROPERTY(AnimationStyleProperty);
KALIX_ENUM_PROPERTY(ExtensionProperty);

#undef KALIX_ENUM_PROPERTY

// Leaving Functional also needs a recalculation: the colours came from the
// kernel.
class ColorTypeProperty : public EnumProperty {
public:
    using EnumProperty::EnumProperty;
    bool recalc() const override;
    int size() const override;
    Mut::Token token(int index) const override;
};

// The canvas's layout: scene positions change with it, in the same undo step.
class LayoutProperty : public EnumProperty {
public:
    using EnumProperty::EnumProperty;
    void getEditorData(QWidget* editor) override;
    int size() const override;
    Mut::Token token(int index) const override;
};

// The words of the catalogue entry's Enum text.
class ExplicitEnumProperty : public EnumProperty {
public:
    using EnumProperty::EnumProperty;
    void addItems(QComboBox* combo) const override;
    int size() const override { return 0; }
    Mut::Token token(int) const override { return Mut::Token(); }

    // The blank-separated words of info's Enum text.
    static QStringList words(const PlotDom::PropInfo* info);
};

// --- fonts, ticks, points and colour lists, edited in dialogs ---------------

namespace PlotDom {
class FontStyle;
}

// A font: "Family, 11pt" in the cell, the font dialog behind the button.
class FontProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;
    KALIX_PROPERTY_DIALOG_OVERRIDES;
    void clearCachedDisplay() override { mDisplay = QString(); }

    // The stored font; the default font when none can be read.
    PlotDom::FontStyle modelFont() const;
    static QString formatDisplay(const PlotDom::FontStyle& font);

private:
    QString mDisplay;
};

// Explicit tick marks: (position, label) pairs kept as TickPos children.
class TicksProperty : public PlotProperty {
public:
    typedef QPair<QString, QString> Tick;

    using PlotProperty::PlotProperty;
    KALIX_PROPERTY_DIALOG_OVERRIDES;
    void clearCachedDisplay() override { mDisplay = QString(); }
    KALIX_PROPERTY_CHILDREN_OVERRIDES;

    // The first n stored ticks.
    QList<Tick> modelTicks(int n) const;
    static QString formatDisplay(const Tick& tick);

private:
    QString mDisplay;
};

// A list of 2D points with optional colours, kept as Point2d children.
class Points2dProperty : public PlotProperty {
public:
    // Texts as stored; empty for a value not given.
    struct Point {
        QString x, y, red, green, blue, alpha;
    };

    using PlotProperty::PlotProperty;
    KALIX_PROPERTY_DIALOG_OVERRIDES;
    void clearCachedDisplay() override { mDisplay = QString(); }
    KALIX_PROPERTY_CHILDREN_OVERRIDES;

    void getPointData(MDom::Node* point, Point& p) const;
    QList<Point> modelPoints(int n) const;
    static QString formatDisplay(const Point& p);

protected:
    virtual Mut::Token pointTag() const;
    // Writes the points as one undo step; each entry gives the texts of a
    // point's children in order (coordinates first).
    void storePoints(const QList<QStringList>& points);

    QString mDisplay;
};

class Points3dProperty : public Points2dProperty {
public:
    struct Point {
        QString x, y, z, red, green, blue, alpha;
    };

    using Points2dProperty::Points2dProperty;
    KALIX_PROPERTY_DIALOG_OVERRIDES;

    void getPointData(MDom::Node* point, Point& p) const;
    QList<Point> modelPoints(int n) const;
    static QString formatDisplay(const Point& p);

protected:
    Mut::Token pointTag() const override;
};

// Constant colours kept as RGBA texts in the Val of the property child.
class ColorListProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;
    KALIX_PROPERTY_DIALOG_OVERRIDES;
    void clearCachedDisplay() override;

    // The first n stored colours.
    QList<QColor> modelColors(int n) const;
    // The colours of a text of RGBA words; what precedes the first "#" is
    // skipped, the first word that does not read ends the list.
    static QList<QColor> parseColors(const char* text, int n);
    static QByteArray formatColors(const QList<QColor>& colors);

private:
    QColor mDisplay;
    int mShowDisplay = 0;
};

#endif
