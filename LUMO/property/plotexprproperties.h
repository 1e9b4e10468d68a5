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

class ExprSeqProperty : public ExprSeqBaseProperty {
public:
    using ExprSeqBaseProperty::ExprSeqBaseProperty;
    QDialog* createDialog(QWidget* parent) const override;
    QString formatDisplay(const QStringList& expressions) const override;
    int numDisplayExpressions() const override { return 2; }
    void setDialogData(QDialog* dialog) const override;

protected:
    QStringList dialogValue(QDialog* dialog) const override;
    void writeValue(const QStringList& value) override;
};

// Four texts, row by row.
class Matrix2dProperty : public ExprSeqBaseProperty {
public:
    using ExprSeqBaseProperty::ExprSeqBaseProperty;
    QDialog* createDialog(QWidget* parent) const override;
    QString formatDisplay(const QStringList& expressions) const override;
    int numDisplayExpressions() const override { return 4; }
    void setDialogData(QDialog* dialog) const override;

protected:
    QStringList dialogValue(QDialog* dialog) const override;
    void writeValue(const QStringList& value) override;
};

// Nine texts, row by row; the summary shows the first row.
class Matrix3dProperty : public Matrix2dProperty {
public:
    using Matrix2dProperty::Matrix2dProperty;
    QDialog* createDialog(QWidget* parent) const override;
    QString formatDisplay(const QStringList& expressions) const override;
    int numDisplayExpressions() const override { return 3; }
    void setDialogData(QDialog* dialog) const override;
};

// One procedure text, or the red, green, blue and opacity texts.
class ColorFuncProperty : public ExprSeqBaseProperty {
public:
    using ExprSeqBaseProperty::ExprSeqBaseProperty;
    QDialog* createDialog(QWidget* parent) const override;
    QString formatDisplay(const QStringList& expressions) const override;
    int numDisplayExpressions() const override { return 2; }
    void setDialogData(QDialog* dialog) const override;

protected:
    QStringList dialogValue(QDialog* dialog) const override;
    void writeValue(const QStringList& value) override;
};

// Six texts: u, v, w, then x, y, z.
class TextOrientationProperty : public ExprSeqBaseProperty {
public:
    using ExprSeqBaseProperty::ExprSeqBaseProperty;
    QDialog* createDialog(QWidget* parent) const override;
    QString formatDisplay(const QStringList& expressions) const override;
    int numDisplayExpressions() const override { return 6; }
    void setDialogData(QDialog* dialog) const override;

protected:
    QStringList dialogValue(QDialog* dialog) const override;
    void writeValue(const QStringList& value) override;
};

#endif
