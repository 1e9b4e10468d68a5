/*
 * Fills two editable combo boxes, one with the installed font families and one with the standard
 * point sizes. In both, the edit text is the value: the getters read it and the setters write it,
 * whether or not the list holds such an item. Typed text is never added to the list.
 */
#include "uicore/fontcombos.h"

#include <QFontDatabase>
#include <QIntValidator>

const QString kGenericSerifFamily = QStringLiteral("Generic Serif");
const QString kGenericSansSerifFamily = QStringLiteral("Generic Sans Serif");
const QString kGenericMonospaceFamily = QStringLiteral("Generic Monospace");

FontFamilyCombo::FontFamilyCombo(bool withGenericFamilies, QWidget* parent) : ComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setWhatsThis(tr("Select a font family."));
    QStringList families = QFontDatabase().families();
    if (withGenericFamilies) {
        const QString generic[3] = {kGenericSerifFamily, kGenericSansSerifFamily,
                                    kGenericMonospaceFamily};
        // An installed family with a generic name would otherwise be listed twice.
        for (const QString& name : generic)
            families.removeAll(name);
        // Prepending from last to first leaves them in array order at indexes 0 to 2, which the
        // font loop below relies on.
        for (int i = 2; i >= 0; --i)
            families.prepend(generic[i]);
    }
    addItems(families);
    if (withGenericFamilies) {
        QFont font = itemData(0, Qt::FontRole).value<QFont>();
        font.setStyle(font.style() == QFont::StyleNormal ? QFont::StyleItalic : QFont::StyleNormal);
        for (int i = 0; i < 3; ++i)
            setItemData(i, font, Qt::FontRole);
    }
    setEditText(families.value(0));
}

void FontFamilyCombo::setFontFamily(const QString& family)
{
    setEditText(family);
}

// Measures the items present now, so call it after filling. Widths 60, 90 and 150 have mean 100
// and give 100 + 50 * 0.6667, cut to 133.
void FontFamilyCombo::setMeanWidth()
{
    const int n = count();
    if (n == 0)
        return;
    QFontMetrics metrics(font());
    long long sum = 0;
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        int w = metrics.horizontalAdvance(itemText(i));
        sum += w;
        widest = qMax(widest, w);
    }
    double mean = double(sum) / n;
    setFixedWidth(int(mean + (widest - mean) * 0.6667));
}

FontSizeCombo::FontSizeCombo(QWidget* parent) : ComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    auto* validator = new QIntValidator(1, 999, this);
    // Keeps typing to the plain digits that toInt in fontSize can read.
    validator->setLocale(QLocale::c());
    setValidator(validator);
    setWhatsThis(tr("Select fonts point size."));
    for (int size : QFontDatabase::standardSizes())
        addItem(QString::number(size));
}

int FontSizeCombo::fontSize() const
{
    bool ok = false;
    int size = currentText().toInt(&ok, 10);
    return ok && size > 0 ? size : 0;
}

void FontSizeCombo::setFontSize(int size)
{
    setEditText(QString::number(size));
}
