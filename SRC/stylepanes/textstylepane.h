// The pane that edits one character format: family, size, seven effects,
// text colour and an optional background, with a one-line preview.
#ifndef KALIX_STYLES_PANES_TEXTSTYLEPANE_H
#define KALIX_STYLES_PANES_TEXTSTYLEPANE_H

#include <QColor>
#include <QTextCharFormat>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolButton;
class ColorButton;
class FontFamilyCombo;
class FontSizeCombo;

class TextStylePane : public QWidget {
    Q_OBJECT
public:
    // An invalid defaultBackground means opaque white.
    TextStylePane(QTextCharFormat const& format, QColor const& defaultBackground, QWidget* parent);

    // The stored format with the pane's edits written over it.
    QTextCharFormat format() const;
    void setFormat(QTextCharFormat const& format);
    void previewFormat(QTextCharFormat const& format);

private slots:
    void preview();
    void updateAlignmentState(bool on);

private:
    QTextCharFormat mFormat;
    QColor mDefaultBackground;
    FontFamilyCombo* mFamily;
    FontSizeCombo* mSize;
    QToolButton* mBold;
    QToolButton* mItalic;
    QToolButton* mUnderline;
    QToolButton* mStrikeOut;
    QToolButton* mOverline;
    QToolButton* mSubscript;
    QToolButton* mSuperscript;
    ColorButton* mColor;
    QCheckBox* mHasBackground;
    ColorButton* mBackground;
    QLineEdit* mPreview;
};

#endif
