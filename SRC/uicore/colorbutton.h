// A push button showing a colour swatch, and the popup grid of standard and
// custom colours it opens.
#ifndef KALIX_DIALOGS_COLORBUTTON_H
#define KALIX_DIALOGS_COLORBUTTON_H

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QPushButton>

class QGridLayout;
class QToolButton;

class ColorPickerGridItem : public QFrame {
    Q_OBJECT
public:
    ColorPickerGridItem(const QColor& color, QWidget* parent);

    QColor color() const { return mColor; }
    bool isSelected() const { return mSelected; }
    void setSelected(bool on);

public slots:
    void setColor(const QColor& color);

signals:
    void selected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mColor;
    bool mSelected = false;
};

class ColorPicker : public QFrame {
    Q_OBJECT
public:
    static constexpr int kStdColorCount = 40;
    static constexpr int kMaxItems = 56;

    ColorPicker(bool alphaEnabled, QWidget* parent);
    ~ColorPicker() override;

    // Makes c current, adding it as a custom colour when no item shows it.
    void setColor(const QColor& c);
    QColor color() const { return mColor; }
    ColorPickerGridItem* find(const QColor& c) const;
    // Selects and focuses the item of c, adding a custom item when needed.
    void insertColor(const QColor& c);

    int itemCount() const { return mItems.size(); }
    ColorPickerGridItem* item(int i) const { return mItems.at(i); }
    bool isAlphaEnabled() const { return mAlphaEnabled; }

signals:
    // An invalid colour when the user pressed Escape.
    void selected(const QColor& c);
    void hiding();

protected slots:
    void select(const QColor& c);
    void moreColorsClicked();
    void alpha25Clicked();
    void alpha50Clicked();
    void itemSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QList<QColor>& customColors() const;
    void appendItem(const QColor& c);
    // Custom items take the colours of the shared list of this kind.
    void syncCustomItems();
    // The shared list of this kind takes the colours of the custom items.
    void storeCustomItems();
    void alphaClicked(double alpha);

    QList<ColorPickerGridItem*> mItems;
    QGridLayout* mGrid;
    QToolButton* mMoreButton;
    QToolButton* mAlpha50Button;
    QToolButton* mAlpha25Button;
    bool mAlphaEnabled;
    QColor mColor;

    static QList<QColor> gCustomColors;
    static QList<QColor> gCustomColorsAlpha;
};

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);
    ColorButton(const QColor& color, QWidget* parent = nullptr);
    ~ColorButton() override;

    QColor color() const { return mColor; }
    bool isAlphaEnabled() const { return mAlphaEnabled; }
    // Taken when the popup is first made.
    void setAlphaEnabled(bool on) { mAlphaEnabled = on; }
    ColorPicker* popup() const { return mPopup; }

public slots:
    void setColor(const QColor& color);

signals:
    void colorChanged(const QColor& color);

protected slots:
    void chooseColor();
    void popupHides();
    void changeColor(const QColor& color);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void renewSwatch();

    QColor mColor;
    bool mAlphaEnabled = false;
    QPointer<ColorPicker> mPopup;
};

#endif
