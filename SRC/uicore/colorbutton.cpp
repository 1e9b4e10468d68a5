/*
 * Lets the user pick a colour from a popup grid and shows the choice as a swatch on a button. A
 * click makes the popup on first use, hands it the button's colour and shows it; a pick ends in
 * ColorPicker::select(), whose signal reaches changeColor() before the hiding signal releases the
 * button. Custom colours live in two static lists, one for pickers with opacity and one for those
 * without. A picker copies its list into its items when given a colour or shown, copies them back
 * when it hides, and saves the list when destroyed.
 */
#include "uicore/colorbutton.h"

#include "uicore/colordlg.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSettings>
#include <QToolButton>

namespace {

const QRgb kStdColors[ColorPicker::kStdColorCount] = {
    0xff000000, 0xff993300, 0xff4e4e2e, 0xff006200, 0xff003366, 0xff000080, 0xff333399, 0xff333333,
    0xff800000, 0xffff6600, 0xff808000, 0xff008000, 0xff008080, 0xff0000ff, 0xff666699, 0xff808080,
    0xffff0000, 0xffff9900, 0xff99cc00, 0xff339966, 0xff33cccc, 0xff3366ff, 0xff800080, 0xff969696,
    0xffff00ff, 0xffffcc00, 0xffffff00, 0xff00ff00, 0xff00ffff, 0xff00ccff, 0xff993366, 0xffc0c0c0,
    0xffff99cc, 0xffffcc99, 0xffffff99, 0xffccffcc, 0xffccffff, 0xff99ccff, 0xffcc99ff, 0xffffffff,
};

constexpr int kColumns = 8;
// 56 - 40 leaves 16 custom colours, two rows of eight below the five standard rows.
constexpr int kMaxCustomColors = ColorPicker::kMaxItems - ColorPicker::kStdColorCount;

// Separate keys keep translucent colours out of the list that pickers without opacity read.
QString settingsKey(bool alphaEnabled)
{
    return alphaEnabled ? QStringLiteral("ui/colorsalpha") : QStringLiteral("ui/colors");
}

}  // namespace

QList<QColor> ColorPicker::gCustomColors;
QList<QColor> ColorPicker::gCustomColorsAlpha;

ColorPickerGridItem::ColorPickerGridItem(const QColor& color, QWidget* parent)
    : QFrame(parent),
      mColor(color)
{
    setFixedSize(24, 21);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background of such a widget, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive with no button pressed, which lets the focus frame follow the
    // pointer.
    setMouseTracking(true);
}

void ColorPickerGridItem::setSelected(bool on)
{
    mSelected = on;
    update();
}

void ColorPickerGridItem::setColor(const QColor& color)
{
    mColor = color;
    update();
}

void ColorPickerGridItem::mousePressEvent(QMouseEvent*)
{
    setFocus();
    update();
}

void ColorPickerGridItem::mouseMoveEvent(QMouseEvent*)
{
    setFocus();
    update();
}

// Marks itself first; the picker's itemSelected() then clears the mark on the other items.
void ColorPickerGridItem::mouseReleaseEvent(QMouseEvent*)
{
    mSelected = true;
    update();
    emit selected();
}

// Draws nested frames. At width 24 the focus frame spans columns 0 to 23, the grey selection frame
// 1 to 22, the black border 3 to 20 and the colour 4 to 19, so selection and focus can show
// together.
void ColorPickerGridItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    QPen pen(Qt::gray, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    if (mSelected)
        painter.drawRect(1, 1, w - 3, h - 3);
    pen.setColor(Qt::black);
    painter.setPen(pen);
    painter.drawRect(3, 3, w - 7, h - 7);
    painter.fillRect(4, 4, w - 8, h - 8, QBrush(mColor));
    if (hasFocus())
        painter.drawRect(0, 0, w - 1, h - 1);
}

ColorPicker::ColorPicker(bool alphaEnabled, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      mAlphaEnabled(alphaEnabled)
{
    setFrameStyle(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);

    mGrid = new QGridLayout;
    mGrid->setSpacing(0);
    // The standard colours go in first, so indexes below kStdColorCount are theirs and custom
    // items follow. Other methods rely on this order.
    for (QRgb rgba : kStdColors)
        appendItem(QColor::fromRgba(rgba));

    auto makeButton = [this](const QString& text, const QString& whatsThis) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setAutoRaise(true);
        button->setWhatsThis(whatsThis);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return button;
    };
    mMoreButton = makeButton(tr("&More..."), tr("Click to choose an arbitrary color."));
    mAlpha50Button = makeButton(
        tr("&50% Opacity"), tr("Click to change the opacity of the current color to 0.5 (50%)."));
    mAlpha25Button = makeButton(
        tr("&25% Opacity"), tr("Click to change the opacity of the current color to 0.25 (25%)."));
    mAlpha50Button->setVisible(mAlphaEnabled);
    mAlpha25Button->setVisible(mAlphaEnabled);
    connect(mMoreButton, &QToolButton::clicked, this, &ColorPicker::moreColorsClicked);
    connect(mAlpha50Button, &QToolButton::clicked, this, &ColorPicker::alpha50Clicked);
    connect(mAlpha25Button, &QToolButton::clicked, this, &ColorPicker::alpha25Clicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addLayout(mGrid);
    layout->addWidget(mMoreButton);
    layout->addWidget(mAlpha50Button);
    layout->addWidget(mAlpha25Button);

    QList<QColor>& list = customColors();
    // The list is shared, so the settings are read only while it is empty; a later picker of the
    // same kind finds the colours already there. Stored words that are not numbers are skipped.
    if (list.isEmpty()) {
        const QVariant stored = QSettings().value(settingsKey(mAlphaEnabled));
        // A list of one element reads back as a plain text.
        const QVariantList words =
            stored.type() == QVariant::String ? QVariantList{stored} : stored.toList();
        for (const QVariant& word : words) {
            bool ok = false;
            const uint rgba = word.toUInt(&ok);
            // Popups without opacity hand out opaque colours only, also
            // from a list edited by hand.
            if (ok)
                list.append(QColor::fromRgba(mAlphaEnabled ? rgba : rgba | 0xff000000u));
        }
    }
}

ColorPicker::~ColorPicker()
{
    QVariantList words;
    for (const QColor& c : customColors())
        words.append(uint(c.rgba()));
    QSettings().setValue(settingsKey(mAlphaEnabled), words);
}

QList<QColor>& ColorPicker::customColors() const
{
    return mAlphaEnabled ? gCustomColorsAlpha : gCustomColors;
}

// The item count before appending gives the cell: item 41 goes to row 41 / 8 = 5, column 41 % 8 =
// 1.
void ColorPicker::appendItem(const QColor& c)
{
    auto* item = new ColorPickerGridItem(c, this);
    connect(item, &ColorPickerGridItem::selected, this, &ColorPicker::itemSelected);
    const int n = mItems.size();
    mGrid->addWidget(item, n / kColumns, n % kColumns);
    mItems.append(item);
}

// Recolours the custom items that exist, then appends items for the rest of the list. Trimming to
// 16 first keeps the grid within kMaxItems.
void ColorPicker::syncCustomItems()
{
    QList<QColor>& list = customColors();
    while (list.size() > kMaxCustomColors)
        list.removeLast();
    int j = 0;
    for (; j < list.size() && kStdColorCount + j < mItems.size(); ++j)
        mItems[kStdColorCount + j]->setColor(list.at(j));
    for (; j < list.size(); ++j)
        appendItem(list.at(j));
}

void ColorPicker::storeCustomItems()
{
    QList<QColor>& list = customColors();
    list.clear();
    for (int i = kStdColorCount; i < mItems.size(); ++i)
        list.append(mItems.at(i)->color());
}

void ColorPicker::setColor(const QColor& c)
{
    // Comparing QColor values also compares their colour model, so an HSV colour would match no
    // grid item without this conversion.
    QColor rgb = c.toRgb();
    if (!mAlphaEnabled && rgb.isValid())
        rgb.setAlphaF(1.0);
    // The custom items take the shared list before and give it back after
    // the colour is added, so that showing the popup does not overwrite it.
    syncCustomItems();
    insertColor(rgb);
    storeCustomItems();
    // Set last, because insertColor() uses the old mColor to find the item it must deselect.
    mColor = rgb;
}

ColorPickerGridItem* ColorPicker::find(const QColor& c) const
{
    for (ColorPickerGridItem* item : mItems)
        if (item->color() == c)
            return item;
    return nullptr;
}

// Needs mColor to still hold the previous colour. An invalid colour changes nothing, and one
// already in the grid is selected where it stands, so no duplicate is added.
void ColorPicker::insertColor(const QColor& c)
{
    if (!c.isValid())
        return;
    ColorPickerGridItem* item = find(c);
    ColorPickerGridItem* current = find(mColor);
    if (item) {
        if (current && current != item)
            current->setSelected(false);
        item->setFocus();
        item->setSelected(true);
        return;
    }
    if (current)
        current->setSelected(false);
    if (mItems.size() < kMaxItems) {
        appendItem(c);
        item = mItems.last();
    } else {
        // The grid is full, so items 40 to 54 each take the colour of their right-hand or next-row
        // neighbour and item 55 takes the new one. The oldest custom colour, in item 40, drops
        // out. The standard items are not touched.
        for (int i = kStdColorCount; i < kMaxItems - 1; ++i)
            mItems[i]->setColor(mItems[i + 1]->color());
        item = mItems[kMaxItems - 1];
        item->setColor(c);
    }
    item->setFocus();
    item->setSelected(true);
    update();
}

// Signals only a real change but hides in either case, so picking the current colour again just
// closes the popup.
void ColorPicker::select(const QColor& c)
{
    if (c != mColor) {
        mColor = c;
        emit selected(c);
    }
    hide();
}

void ColorPicker::moreColorsClicked()
{
    const QColor c = ColorDlg::getColor(mColor, mAlphaEnabled, this);
    // Without a valid colour the popup stays open with its selection unchanged.
    if (!c.isValid())
        return;
    // Inserted before select() replaces mColor, since insertColor() looks up the old current item.
    insertColor(c);
    select(c);
}

// Keeps the red, green and blue of the current colour and replaces its opacity; the result becomes
// a custom colour if the grid lacks it.
void ColorPicker::alphaClicked(double alpha)
{
    QColor c = mColor;
    c.setAlphaF(alpha);
    insertColor(c);
    select(c);
}

void ColorPicker::alpha25Clicked()
{
    alphaClicked(0.25);
}

void ColorPicker::alpha50Clicked()
{
    alphaClicked(0.5);
}

void ColorPicker::itemSelected()
{
    // Null when no grid item sent the signal; then all marks are cleared and no colour is chosen.
    auto* sender = qobject_cast<ColorPickerGridItem*>(QObject::sender());
    for (ColorPickerGridItem* item : mItems)
        if (item != sender)
            item->setSelected(false);
    if (sender)
        select(sender->color());
}

void ColorPicker::keyPressEvent(QKeyEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    // Gives -1 when the focus is not on a grid item.
    const int k = mItems.indexOf(qobject_cast<ColorPickerGridItem*>(focus));
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (k >= 0) {
            const QColor c = mItems.at(k)->color();
            insertColor(c);
            select(c);
        } else if (focus == mMoreButton) {
            moreColorsClicked();
        } else if (focus == mAlpha50Button) {
            alpha50Clicked();
        } else if (focus == mAlpha25Button) {
            alpha25Clicked();
        } else {
            hide();
        }
        return;
    case Qt::Key_Escape:
        // The invalid colour tells listeners that nothing was chosen; ColorButton::changeColor()
        // ignores it. The next setColor() replaces the invalid mColor.
        select(QColor());
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (k < 0)
            break;
        // Item 10 is row 1, column 2, so Down leads to 2 * 8 + 2 = 18 and Left to 9.
        int row = k / kColumns, column = k % kColumns;
        switch (event->key()) {
        case Qt::Key_Left:
            --column;
            break;
        case Qt::Key_Right:
            ++column;
            break;
        case Qt::Key_Up:
            --row;
            break;
        default:
            ++row;
            break;
        }
        const int target = row * kColumns + column;
        // The column is tested by itself because the index alone would wrap: Right from item 7
        // gives 8, a valid index in the next row. The size test covers a last row that is only
        // partly filled.
        if (column < 0 || column >= kColumns || row < 0 || target >= mItems.size())
            break;
        mItems.at(target)->setFocus();
        return;
    }
    default:
        break;
    }
    QFrame::keyPressEvent(event);
}

void ColorPicker::showEvent(QShowEvent* event)
{
    // Another picker of this kind may have changed the shared list since this one last read it.
    syncCustomItems();
    // Falls back to the first standard item, so the arrow keys have a starting point even when
    // nothing is selected.
    ColorPickerGridItem* focus = mItems.first();
    for (ColorPickerGridItem* item : mItems) {
        if (item->isSelected()) {
            focus = item;
            break;
        }
    }
    focus->setFocus();
    QFrame::showEvent(event);
}

// Stores the custom colours before listeners hear of the hiding, and clears the marks so that the
// next setColor() starts from an unselected grid.
void ColorPicker::hideEvent(QHideEvent* event)
{
    storeCustomItems();
    for (ColorPickerGridItem* item : mItems)
        item->setSelected(false);
    activateWindow();
    setFocus();
    emit hiding();
    QFrame::hideEvent(event);
}

ColorButton::ColorButton(QWidget* parent) : ColorButton(QColor(255, 255, 255, 255), parent) {}

ColorButton::ColorButton(const QColor& color, QWidget* parent)
    : QPushButton(parent),
      mColor(color.isValid() ? color : QColor(255, 255, 255, 255))
{
    connect(this, &QPushButton::clicked, this, &ColorButton::chooseColor);
    renewSwatch();
}

// The popup's parent is the window, not this button, so the button has to delete it.
ColorButton::~ColorButton()
{
    // The popup may already have gone with the window; an open one hides
    // as it goes and must not call back into this half-destroyed button.
    if (mPopup) {
        mPopup->disconnect(this);
        delete mPopup;
    }
}

void ColorButton::renewSwatch()
{
    const int side = fontMetrics().height();
    QPixmap swatch(side, side);
    swatch.fill(mColor);
    setIcon(QIcon(swatch));
    setIconSize(QSize(side, side));
}

// Changes the colour without a signal, for callers in code; changeColor() is the path for the
// user's choice.
void ColorButton::setColor(const QColor& color)
{
    if (!color.isValid() || color == mColor)
        return;
    mColor = color;
    renewSwatch();
    update();
}

void ColorButton::changeColor(const QColor& color)
{
    if (!color.isValid() || color == mColor)
        return;
    // The colour is set before the signal, so a slot that asks color() gets the new value.
    setColor(color);
    emit colorChanged(color);
}

void ColorButton::chooseColor()
{
    // The popup is kept for later clicks. The pointer becomes null by itself if the window
    // destroys the popup, and a new one is then made.
    if (!mPopup) {
        mPopup = new ColorPicker(mAlphaEnabled, window());
        connect(mPopup, &ColorPicker::selected, this, &ColorButton::changeColor);
        connect(mPopup, &ColorPicker::hiding, this, &ColorButton::popupHides);
    }
    // Must come before sizing and placing: a new custom colour can add a row, as the 41st item
    // starts the sixth, and the position is worked out from the popup.
    mPopup->setColor(mColor);
    mPopup->adjustSize();
    mPopup->move(popupPosition(this, mPopup));
    setDown(true);
    clearFocus();
    repaint();
    mPopup->setFocus();
    mPopup->show();
}

// Undoes what chooseColor() did to the button: releases it and takes back the focus.
void ColorButton::popupHides()
{
    setDown(false);
    repaint();
    activateWindow();
    setFocus();
}

void ColorButton::focusOutEvent(QFocusEvent* event)
{
    // While its popup is visible the button has to look pressed, so a focus loss that finds it
    // released presses it again and bypasses the base class.
    if (!isDown() && mPopup && mPopup->isVisible()) {
        setDown(true);
        repaint();
        return;
    }
    QPushButton::focusOutEvent(event);
}
