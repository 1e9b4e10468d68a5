// Editable combo boxes for a font family and a point size.
#ifndef KALIX_SHELL_FONTCOMBOS_H
#define KALIX_SHELL_FONTCOMBOS_H

#include "uicore/command.h"

// The installed font families, optionally led by the three generic ones.
// The names of the generic families, which map to the fonts of the font
// substitution settings.
extern const QString kGenericSerifFamily;
extern const QString kGenericSansSerifFamily;
extern const QString kGenericMonospaceFamily;

class FontFamilyCombo : public ComboBox {
    Q_OBJECT
public:
    FontFamilyCombo(bool withGenericFamilies, QWidget* parent);

    QString fontFamily() const { return currentText(); }
    // Shows family as the edit text, whether or not the list holds it.
    void setFontFamily(const QString& family);
    // Fixes the width between the mean and the widest item text.
    void setMeanWidth();
};

// The standard point sizes; any whole size from 1 to 999 can be typed.
class FontSizeCombo : public ComboBox {
    Q_OBJECT
public:
    explicit FontSizeCombo(QWidget* parent);

    // The size in the edit field; 0 when it is no positive decimal integer.
    int fontSize() const;
    void setFontSize(int size);
};

#endif
