// The properties whose value is a short list of expressions kept as the
// IExpr children of a child element: a sequence, a 2D or 3D matrix, a
// colour function and the orientation of a 3D text. The cell shows a
// one-line summary; the value is edited in a dialog behind "...".
#ifndef KALIX_LUMO_PROPERTY_PLOTEXPRPROPERTIES_H
#define KALIX_LUMO_PROPERTY_PLOTEXPRPROPERTIES_H

#include "plotproperties.h"

#include <QString>
#include <QStringList>

class QDialog;

class ExprSeqBaseProperty : public PlotProperty {
public:
    using PlotProperty::PlotProperty;

    void propertyChanged(MDom::Element* element, Mut::Token attribute) override;
    void textChanged(MDom::Node* text) override;
    void childrenChanged(MDom::Node* node) override;
    QVariant data(int role) const override;
    QWidget* createEditor(QWidget* parent) override;
    void setEditorData(QWidget* editor) const override;
    // Writes the accepted dialog value as one undo step.
    void getEditorData(QWidget* editor) override;
    // Shows the accepted dialog value until the grid stores it.
    void editorDataChanged(QWidget* editor) override;
    void clearCachedDisplay() override;

    virtual QDialog* createDialog(QWidget* parent) const = 0;
    virtual QString formatDisplay(const QStringList& expressions) const = 0;
    virtual int numDisplayExpressions() const = 0;

    // The texts of the first n children of the property child; an
    // unreadable child is skipped, an IExpr without text gives a null text.
    QStringList modelExpressions(int n) const;

protected:
    // The value the accepted dialog holds.
    virtual QStringList dialogValue(QDialog* dialog) const = 0;
    // Writes value into the document; never throws.
    virtual void writeValue(const QStringList& value) = 0;

private:
    QString mDisplay;
};

// What a list property of n expressions shows and edits: its dialog, the
// summary of its first n expressions, and the dialog's filling.
#define KALIX_EXPR_SEQ_DISPLAY(n)                                         \
    QDialog* createDialog(QWidget* parent) const override;                \
    QString formatDisplay(const QStringList& expressions) const override; \
    int numDisplayExpressions() const override                            \
    {                                                                     \
        return n;                                                         \
    }                                                                     \
    void setDialogData(QDialog* dialog) const override

// A list property with its own dialog value and write.
#define KALIX_EXPR_SEQ_PROPERTY(Class, n)                        \
    class Class : public ExprSeqBaseProperty {                   \
    public:                                                      \
        using ExprSeqBaseProperty::ExprSeqBaseProperty;          \
        KALIX_EXPR_SEQ_DISPLAY(n);                               \
                                                                 \
    protected:                                                   \
        QStringList dialogValue(QDialog* dialog) const override; \
        void writeValue(const QStringList& value) override;      \
    }

KALIX_EXPR_SEQ_PROPERTY(ExprSeqProperty, 2);

// Four texts, row by row.
KALIX_EXPR_SEQ_PROPERTY(Matrix2dProperty, 4);

// Nine texts, row by row; the summary shows the first row.
class Matrix3dProperty : public Matrix2dProperty {
public:
    using Matrix2dProperty::Matrix2dProperty;
    KALIX_EXPR_SEQ_DISPLAY(3);
};

// One procedure text, or the red, green, blue and opacity texts.
KALIX_EXPR_SEQ_PROPERTY(ColorFuncProperty, 2);

// Six texts: u, v, w, then x, y, z.
KALIX_EXPR_SEQ_PROPERTY(TextOrientationProperty, 6);

#endif
