/*
 * Shows a tool button with a colour bar and opens a colour picker on a click. A colour picked by
 * the user passes through changeColor, which announces it, while setColor stores one without a
 * signal, so a listener can set the button from the document without an echo. The button is held
 * down from chooseColor until the picker reports that it hides.
 */
#include "uicore/textcolorbutton.h"

#include "uicore/dialoghelpers.h"
#include "uicore/colorbutton.h"

#include <QAction>
#include <QPainter>

TextColorButton::TextColorButton(QAction* action, QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setText(action->iconText());
    // Must follow setText, which replaces the shortcut with the one from the text's mnemonic.
    setShortcut(action->shortcut());
    setIcon(action->icon());
    setToolTip(action->toolTip());
    setStatusTip(action->statusTip());
    connect(this, &QAbstractButton::clicked, this, &TextColorButton::chooseColor);
}

TextColorButton::~TextColorButton()
{
    delete mPicker;
}

void TextColorButton::setColor(const QColor& color)
{
    if (color.isValid() && color != mColor) {
        mColor = color;
        // Qualified because the signal named update hides the QWidget method.
        QWidget::update();
    }
}

// Passes the button itself, so a listener can answer with setColor.
void TextColorButton::updateState()
{
    emit update(*this);
}

void TextColorButton::changeColor(const QColor& color)
{
    if (!color.isValid() || color == mColor)
        return;
    mColor = color;
    QWidget::update();
    emit colorChanged(color);
}

void TextColorButton::chooseColor()
{
    // Created at the first click and reused; until then picker() gives null.
    if (!mPicker) {
        mPicker = new ColorPicker(false, window());
        connect(mPicker, &ColorPicker::selected, this, &TextColorButton::changeColor);
        connect(mPicker, &ColorPicker::hiding, this, &TextColorButton::popupHides);
    }
    mPicker->setColor(mColor);
    mPicker->move(popupPosition(this, mPicker));
    setDown(true);
    clearFocus();
    repaint();
    mPicker->setFocus(Qt::OtherFocusReason);
    mPicker->show();
}

void TextColorButton::popupHides()
{
    setDown(false);
    repaint();
}

void TextColorButton::focusOutEvent(QFocusEvent*)
{
    if (!isDown() && mPicker && mPicker->isVisible()) {
        setDown(true);
        repaint();
    }
}

void TextColorButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!mColor.isValid())
        return;
    QSize const icon = iconSize();
    // At least 3 pixels: icon height 16 gives 3, height 24 gives 4. In an icon-only button 30
    // high, a 24-pixel icon ends at 27, so the bar fills 23 to 27, over the icon's lowest part.
    int const bar = qMax(3, icon.height() / 6);
    int const left = (width() - icon.width()) / 2;
    int const bottom =
        toolButtonStyle() == Qt::ToolButtonIconOnly ? (height() + icon.height()) / 2 : height() - 3;
    QPainter painter(this);
    painter.fillRect(QRect(left, bottom - bar, icon.width(), bar),
                     isEnabled() ? mColor : mColor.lighter(160));
}
