// The tool-bar button that picks the colour of the selected text.
#ifndef KALIX_SHELL_TEXTCOLORBUTTON_H
#define KALIX_SHELL_TEXTCOLORBUTTON_H

#include <QColor>
#include <QToolButton>

class ColorPicker;
class QAction;

// Looks like the entry of its action but pops up a colour picker; the
// action itself is never triggered.
class TextColorButton : public QToolButton {
    Q_OBJECT
public:
    TextColorButton(QAction* action, QWidget* parent);
    ~TextColorButton() override;

    QColor color() const { return mColor; }
    ColorPicker* picker() const { return mPicker; }

signals:
    void colorChanged(const QColor& color);
    void update(TextColorButton& button);

public slots:
    // Takes a valid colour silently.
    void setColor(const QColor& color);
    void updateState();

protected slots:
    void changeColor(const QColor& color);
    void chooseColor();
    void popupHides();

protected:
    // Keeps the button pressed while its picker is open.
    void focusOutEvent(QFocusEvent* event) override;
    // The icon with a bar of the current colour under it.
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mColor;
    ColorPicker* mPicker = nullptr;
};

#endif
