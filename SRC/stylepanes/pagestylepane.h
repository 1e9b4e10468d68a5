// The pane that edits a page style: paper size, custom width and height,
// margin and background. Lengths are shown in the user's unit and stored in
// twips.
#ifndef KALIX_STYLES_PANES_PAGESTYLEPANE_H
#define KALIX_STYLES_PANES_PAGESTYLEPANE_H

#include "stylepanes/units_mixin.h"
#include "styles/style.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class ColorButton;
class LineEdit;

class PageStylePane : public QWidget, public UnitsMixin {
    Q_OBJECT
public:
    PageStylePane(PageStyle const& style, QWidget* parent);

    // The stored style with the pane's edits written over it.
    PageStyle style() const;
    void setStyle(PageStyle const& style);

private slots:
    void onPageSizeChanged();

private:
    // Shows the row's size; the fields take input only for the custom size.
    void showRowSize(bool keepCustomTexts);

    PageStyle mStyle;
    QComboBox* mPageSize;
    LineEdit* mMargins;
    LineEdit* mWidth;
    LineEdit* mHeight;
    QCheckBox* mHasBackground;
    ColorButton* mBackground;
};

#endif
