/*
 * Connects list values in the document with a one-line summary and a dialog. Reading goes from the
 * child element through modelExpressions to formatDisplay for the cell, or to setDialogData for
 * the dialog. After OK, dialogValue takes the texts out again; editorDataChanged caches their
 * summary, and getEditorData hands them to writeValue, which fills a new child through
 * replaceListChild. The subclasses differ in their dialog, in their summary and in how they fill
 * that child.
 */
#include "plotexprproperties.h"

#include "plotexprdialogs.h"
#include "plotlistchild.h"
#include "plotpropertiesimpl.h"
#include "plotpropertyeditors.h"
#include "dom/mdom_document.h"
#include "plot/plot_tokens.h"

#include <climits>

using namespace PlotDom;

namespace {

// A new IExpr of doc holding text; throws when the text cannot go in.
Mut::Ref<MDom::Element> newIExpr(MDom::Document* doc, const QString& text)
{
    // A missing element and a refused text end in the same exception. The write callbacks below
    // let it pass, while writeValue promises not to throw, so they rely on replaceListChild to
    // stop it.
    Mut::Ref<MDom::Element> e(doc->createElement(tok_IExpr));
    if (!e || !setElemText(e, doc, text))
        throw MDom::DomException(9);
    return e;
}

// Child i of parent gets text i, for i while both exist.
void setEntryTexts(MDom::Element* parent, MDom::Document* doc, const QStringList& texts)
{
    // Creates no children: surplus texts are dropped and surplus children keep their content. A
    // failure leaves the earlier children already changed.
    int i = 0;
    for (MDom::Node* n = parent->firstChild(); n && i < texts.size(); n = n->nextSibling(), ++i)
        if (!setElemText(n, doc, texts.at(i)))
            throw MDom::DomException(9);
}

}  // namespace

// --- ExprSeqBaseProperty -----------------------------------------------------

void ExprSeqBaseProperty::propertyChanged(MDom::Element*, Mut::Token) {}

// Reacts to a text node exactly two levels below the property child: text, its expression, the
// child, then the observed element. A null at any step means the change isn't ours. Attribute
// changes are ignored above, as the value lies in the texts.
void ExprSeqBaseProperty::textChanged(MDom::Node* text)
{
    MDom::Node* expr = text ? text->parentNode() : nullptr;
    MDom::Node* child = expr ? expr->parentNode() : nullptr;
    MDom::Element* observed = element();
    if (child && observed && isThisOption(child) && child->parentNode() == observed)
        dataChanged();
}

void ExprSeqBaseProperty::childrenChanged(MDom::Node* node)
{
    if (isListChange(this, node, 2))
        dataChanged();
}

QVariant ExprSeqBaseProperty::data(int role) const
{
    if (role != Qt::DisplayRole)
        return PlotProperty::data(role);
    // Tests for null and not for empty: formatDisplay returns a literal, which isn't null, when
    // there is nothing to summarise, so an accepted empty value also hides the old one in the
    // document.
    if (!mDisplay.isNull())
        return mDisplay;
    return formatDisplay(modelExpressions(numDisplayExpressions()));
}

// The dialog is created together with the button, one for each editor.
QWidget* ExprSeqBaseProperty::createEditor(QWidget* parent)
{
    return new PlotPropertyBttn(this, createDialog(parent), parent);
}

// The button itself has nothing to load; the values reach the dialog through setDialogData.
void ExprSeqBaseProperty::setEditorData(QWidget*) const {}

void ExprSeqBaseProperty::getEditorData(QWidget* editor)
{
    if (QDialog* dialog = acceptedDialog(editor))
        writeValue(dialogValue(dialog));
}

// Changes the cell text alone; the document is written in getEditorData. The cache holds until
// clearCachedDisplay makes it null again.
void ExprSeqBaseProperty::editorDataChanged(QWidget* editor)
{
    if (QDialog* dialog = acceptedDialog(editor))
        mDisplay = formatDisplay(dialogValue(dialog));
}

void ExprSeqBaseProperty::clearCachedDisplay()
{
    mDisplay = QString();
}

QStringList ExprSeqBaseProperty::modelExpressions(int n) const
{
    QStringList texts;
    MDom::Element* child = element() ? findPropertyChild() : nullptr;
    if (!child)
        return texts;
    // i counts children and not texts, so an unreadable child uses up one of the n. With n = 4 and
    // one such child three texts come back, and a 2D matrix then shows no summary.
    int i = 0;
    for (MDom::Node* c = child->firstChild(); c && i < n; c = c->nextSibling(), ++i) {
        QString text;
        if (getElemText(c, text))
            texts << text;
    }
    return texts;
}

// --- ExprSeqProperty ---------------------------------------------------------

QDialog* ExprSeqProperty::createDialog(QWidget* parent) const
{
    const char* opt = propInfo()->getOpt().text();
    return new ExprSeqPropertyDlg(QString::fromUtf8(opt ? opt : ""), parent);
}

// Two expressions are read for the cell just to tell one from several: x alone gives "[x]", while
// x, y, z arrive as x, y and give "[x,...". The accepted dialog value comes in full and gives the
// same result.
QString ExprSeqProperty::formatDisplay(const QStringList& l) const
{
    if (l.isEmpty())
        return QStringLiteral("");
    if (l.size() == 1)
        return elideNewline("[" + l.at(0) + "]");
    return elideNewline("[" + l.at(0) + ",...");
}

void ExprSeqProperty::setDialogData(QDialog* dialog) const
{
    // The dialog needs the whole sequence, not the two expressions of the summary, hence INT_MAX.
    if (ExprSeqPropertyDlg* dlg = qobject_cast<ExprSeqPropertyDlg*>(dialog))
        if (element())
            dlg->setExpressions(modelExpressions(INT_MAX));
}

QStringList ExprSeqProperty::dialogValue(QDialog* dialog) const
{
    ExprSeqPropertyDlg* dlg = qobject_cast<ExprSeqPropertyDlg*>(dialog);
    return dlg ? dlg->expressions() : QStringList();
}

void ExprSeqProperty::writeValue(const QStringList& value)
{
    // The length is free, so one new IExpr is appended for each text, in list order; the
    // fixed-size properties fill entries that are already there.
    replaceListChild(this, value.isEmpty(), [&](MDom::Document* doc, MDom::Element* child) {
        for (const QString& text : value)
            child->appendChild(newIExpr(doc, text));
    });
}

// --- Matrix2dProperty, Matrix3dProperty --------------------------------------

QDialog* Matrix2dProperty::createDialog(QWidget* parent) const
{
    return new Matrix2dPropertyDlg(parent);
}

QString Matrix2dProperty::formatDisplay(const QStringList& l) const
{
    if (l.size() != 4)
        return QStringLiteral("");
    return elideNewline("[[" + l.at(0) + "," + l.at(1) + "],[" + l.at(2) + "," + l.at(3) + "]]");
}

void Matrix2dProperty::setDialogData(QDialog* dialog) const
{
    // setMatrix expects a text for each editor, so a short or missing child is padded with null
    // texts.
    if (MatrixPropertyDlg* dlg = qobject_cast<MatrixPropertyDlg*>(dialog))
        dlg->setMatrix(padded(modelExpressions(4), 4));
}

// Casts to the common base dialog, so Matrix3dProperty inherits this and writeValue unchanged for
// its nine texts.
QStringList Matrix2dProperty::dialogValue(QDialog* dialog) const
{
    MatrixPropertyDlg* dlg = qobject_cast<MatrixPropertyDlg*>(dialog);
    return dlg ? dlg->matrix() : QStringList();
}

void Matrix2dProperty::writeValue(const QStringList& value)
{
    // The new child comes with its empty entries; the texts fill as many
    // as both have.
    replaceListChild(this, false, [&](MDom::Document* doc, MDom::Element* child) {
        setEntryTexts(child, doc, value);
    });
}

QDialog* Matrix3dProperty::createDialog(QWidget* parent) const
{
    return new Matrix3dPropertyDlg(parent);
}

QString Matrix3dProperty::formatDisplay(const QStringList& l) const
{
    // Tests for fewer than three, not for a fixed size: the document delivers three texts for the
    // cell, but an accepted dialog delivers all nine.
    if (l.size() < 3)
        return QStringLiteral("");
    return elideNewline("[[" + l.at(0) + "," + l.at(1) + "," + l.at(2) + "],...]");
}

void Matrix3dProperty::setDialogData(QDialog* dialog) const
{
    if (MatrixPropertyDlg* dlg = qobject_cast<MatrixPropertyDlg*>(dialog))
        dlg->setMatrix(padded(modelExpressions(9), 9));
}

// --- ColorFuncProperty -------------------------------------------------------

QDialog* ColorFuncProperty::createDialog(QWidget* parent) const
{
    return new ColorFuncPropertyDlg(parent);
}

QString ColorFuncProperty::formatDisplay(const QStringList& l) const
{
    if (l.isEmpty())
        return QStringLiteral("");
    // The number of texts tells the two kinds apart: one is a procedure and is shown without
    // brackets, more are colour components.
    if (l.size() == 1)
        return elideNewline(l.at(0));
    return elideNewline("[" + l.at(0) + ",...");
}

void ColorFuncProperty::setDialogData(QDialog* dialog) const
{
    ColorFuncPropertyDlg* dlg = qobject_cast<ColorFuncPropertyDlg*>(dialog);
    if (!dlg)
        return;
    // An empty value is stored as one empty entry, which comes back as a single null text.
    // setProcedure ignores it, so a new dialog stays in RGBA mode with empty editors, just as it
    // does without any entry.
    const QStringList l = modelExpressions(4);
    if (l.isEmpty()) {
        dlg->setRgba({});
        dlg->setProcedure(QString());
    } else if (l.size() == 1) {
        // A single expression is a procedure.
        dlg->setProcedure(l.at(0));
    } else {
        dlg->setRgba(padded(l, 4));
    }
}

QStringList ColorFuncProperty::dialogValue(QDialog* dialog) const
{
    ColorFuncPropertyDlg* dlg = qobject_cast<ColorFuncPropertyDlg*>(dialog);
    if (!dlg)
        return QStringList();
    // The length of the result carries the mode to writeValue: four texts for components, one for
    // a procedure, none if nothing was entered.
    if (dlg->useRgba())
        return dlg->rgba();
    return dlg->procedure().isEmpty() ? QStringList() : QStringList(dlg->procedure());
}

void ColorFuncProperty::writeValue(const QStringList& value)
{
    // The new child holds one empty entry: an empty value keeps just that.
    replaceListChild(this, value.isEmpty(), [&](MDom::Document* doc, MDom::Element* child) {
        if (value.isEmpty())
            return;
        // The first text goes into the entry the new child already has; the others need new ones.
        // For r, g, b, a this fills one and appends three, while a procedure appends nothing.
        setEntryTexts(child, doc, value.mid(0, 1));
        for (int i = 1; i < value.size() && i < 4; ++i)
            child->appendChild(newIExpr(doc, value.at(i)));
    });
}

// --- TextOrientationProperty -------------------------------------------------

QDialog* TextOrientationProperty::createDialog(QWidget* parent) const
{
    return new TextOrientationPropertyDlg(parent);
}

QString TextOrientationProperty::formatDisplay(const QStringList& l) const
{
    // Both sources deliver six texts for a full orientation, so any other number means an
    // incomplete value and gives no summary.
    if (l.size() != 6)
        return QStringLiteral("");
    return elideNewline("[[" + l.at(0) + "," + l.at(1) + "," + l.at(2) + "],[" + l.at(3) + "," +
                        l.at(4) + "," + l.at(5) + "]]");
}

void TextOrientationProperty::setDialogData(QDialog* dialog) const
{
    TextOrientationPropertyDlg* dlg = qobject_cast<TextOrientationPropertyDlg*>(dialog);
    if (!dlg)
        return;
    const QStringList l = modelExpressions(6);
    // An empty list is passed on as it is and a partial one is filled up to six, so texts that are
    // missing at the end show as empty editors.
    dlg->setTextOrientation(l.isEmpty() ? l : padded(l, 6));
}

QStringList TextOrientationProperty::dialogValue(QDialog* dialog) const
{
    TextOrientationPropertyDlg* dlg = qobject_cast<TextOrientationPropertyDlg*>(dialog);
    return dlg ? dlg->textOrientation() : QStringList();
}

void TextOrientationProperty::writeValue(const QStringList& value)
{
    // Depends on the new child bringing its entries along, since setEntryTexts adds none.
    replaceListChild(this, value.isEmpty(), [&](MDom::Document* doc, MDom::Element* child) {
        setEntryTexts(child, doc, value.mid(0, 6));
    });
}
