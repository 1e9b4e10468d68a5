// The typed properties of the grid. Enumerations: one word out of a fixed
// list of plot-vocabulary tokens, edited in a combo box.
#ifndef KALIX_LUMO_PLOTPROPERTIESIMPL_H
#define KALIX_LUMO_PLOTPROPERTIESIMPL_H

#include "plotproperties.h"

#include <QStringList>

class QComboBox;

class EnumProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    QVariant data(int role) const override;
    QWidget* createEditor(QWidget* parent) override;
    void setEditorData(QWidget* editor) const override;
    void getEditorData(QWidget* editor) override;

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

#define KALIX_ENUM_PROPERTY(Class)                    \
    class Class : public EnumProperty {               \
    public:                                           \
        using EnumProperty::EnumProperty;             \
        int size() const override;                    \
        Mut::Token token(int index) const override;   \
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

#endif
