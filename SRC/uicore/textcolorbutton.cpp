#include "uicore/textcolorbutton.h"

#include "uicore/dialoghelpers.h"
#include "uicore/colorbutton.h"

#include <QAction>
#include <QPainter>

TextColorButton::TextColorButton(QAction* action, QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setText(action->iconText());
    setShortcut(action->shortcut());
    setIcon(action->icon());
    setToolTip(action->toolTip());
    setStatusTip(action->statusTip());
    connect(this, &QAbstractButton::clicked, this, &TextColorButton::chooseColor);
}

TextColorButton::~TextColorButton()
{
    delete picker_;
}

void TextColorButton::setColor(const QColor& color)
{
    if (color.isValid() && color != color_) {
        color_ = color;
        QWidget::update();
    }
}

void TextColorButton::updateState()
{
    emit update(*this);
}

void TextColorButton::changeColor(const QColor& color)
{
    if (!color.isValid() || color == color_)
        return;
    color_ = color;
    QWidget::update();
    emit colorChanged(color);
}

void TextColorButton::chooseColor()
{
    if (!picker_) {
        picker_ = new ColorPicker(false, window());
        connect(picker_, &ColorPicker::selected, this, &TextColorButton::changeColor);
        connect(picker_, &ColorPicker::hiding, this, &TextColorButton::popupHides);
    }
    picker_->setColor(color_);
    picker_->move(popupPosition(this, picker_));
    setDown(true);
    clearFocus();
    repaint();
    picker_->setFocus(Qt::OtherFocusReason);
    picker_->show();
}

void TextColorButton::popupHides()
{
    setDown(false);
    repaint();
}

void TextColorButton::focusOutEvent(QFocusEvent*)
{
    if (!isDown() && picker_ && picker_->isVisible()) {
        setDown(true);
        repaint();
    }
}

void TextColorButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!color_.isValid())
        return;
    QSize const icon = iconSize();
    int const bar = qMax(3, icon.height() / 6);
    int const left = (width() - icon.width()) / 2;
    int const bottom =
        toolButtonStyle() == Qt::ToolButtonIconOnly ? (height() + icon.height()) / 2 : height() - 3;
    QPainter painter(this);
    painter.fillRect(QRect(left, bottom - bar, icon.width(), bar),
                     isEnabled() ? color_ : color_.lighter(160));
}
