/*
 * Lets the user choose an RGB colour with opacity through a triangle, four sliders and four edits
 * that show the same value. A change in one control runs its slot, which builds a whole colour on
 * top of mColor and hands it to ColorDlg::update(); that stores the colour and rewrites the
 * controls. Writing them makes them signal again, and mBusy cuts that echo off. Two smaller
 * widgets support the dialog: a strip filled with one colour, and the triangle stacked above such
 * a strip.
 */
#include "uicore/colordlg.h"

#include "uicore/colortriangle.h"
#include "uicore/dialoghelpers.h"
#include "uicore/okcancelrow.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

ColorComponentSlider::ColorComponentSlider(const QString& component, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setTracking(true);
    // The integer range stands for 0.0 to 1.0. ColorDlg converts with the same factor of 10000, so
    // the two must change together. A single step of 100 is 0.01, the last decimal the edits show,
    // and a page step is 0.1.
    setRange(0, 10000);
    setPageStep(1000);
    setSingleStep(100);
    setTickInterval(2000);
    setTickPosition(QSlider::TicksBelow);
    setWhatsThis(
        QCoreApplication::translate("ColorComponentSlider", "Choose the %1 of the desired color.")
            .arg(component));
}

ColorDisplay::ColorDisplay(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(1);
    setMidLineWidth(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSize ColorDisplay::sizeHint() const
{
    return QSize(100, 15);
}

void ColorDisplay::setColor(const QColor& c)
{
    mColor = c;
    update();
}

void ColorDisplay::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QRect contents = contentsRect();
    if (!event->rect().intersects(contents))
        return;
    QPainter painter(this);
    // The fill is kept inside the contents rectangle, so the frame painted just before stays
    // intact.
    painter.setClipRegion(event->region().intersected(contents));
    painter.fillRect(contents, QBrush(mColor));
}

QtColorTriangle::QtColorTriangle(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    mTriangle = new ColorTriangle(this);
    mDisplay = new ColorDisplay(this);
    // The triangle signals changes only, so its starting colour has to be copied by hand;
    // otherwise the strip would hold an invalid colour until the first change.
    mDisplay->setColor(mTriangle->color());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mTriangle, 3);
    layout->addWidget(mDisplay, 1);
    // Slots run in the order of connection, so the strip already shows the new colour when
    // listeners of the outer colorChanged are called.
    connect(mTriangle, &ColorTriangle::colorChanged, mDisplay, &ColorDisplay::setColor);
    connect(mTriangle, &ColorTriangle::colorChanged, this, &QtColorTriangle::colorChanged);
}

QColor QtColorTriangle::color() const
{
    return mTriangle->color();
}

int QtColorTriangle::heightForWidth(int w) const
{
    return w;
}

void QtColorTriangle::setColor(const QColor& c)
{
    mTriangle->setColor(c);
}

ColorDlg::ColorDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Select Color"));
    setWhatsThis(tr("Choose an RGB color."));

    auto* validator = new QDoubleValidator(0, 1, 2, this);
    // QString::number writes a decimal point whatever the locale, and editChanged() parses with
    // the C locale, so the validator has to accept the same form.
    validator->setLocale(QLocale::c());
    const QString components[4] = {tr("red component"), tr("green component"), tr("blue component"),
                                   tr("opacity (alpha component)")};
    for (int i = 0; i < 4; ++i) {
        mEdits[i] = new LineEdit(this);
        mEdits[i]->setWhatsThis(
            tr("Enter the %1 of the desired color, a value in the range 0-1.").arg(components[i]));
        mEdits[i]->setValidator(validator);
        mEdits[i]->setSizeHints(3, 5);
    }
    QLabel* labels[4] = {new QLabel(tr("&Red:"), this), new QLabel(tr("&Green:"), this),
                         new QLabel(tr("&Blue:"), this), new QLabel(tr("&Opacity:"), this)};
    mAlphaLabel = labels[Alpha];
    for (int i = 0; i < 4; ++i) {
        mSliders[i] = new ColorComponentSlider(components[i], this);
        labels[i]->setBuddy(mSliders[i]);
    }

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    separator->setMidLineWidth(0);
    separator->setLineWidth(1);

    mTriangle = new QtColorTriangle(this);
    mTriangle->setWhatsThis(
        tr("Choose the colors hue by dragging the point in the outer color ring. Choose the "
           "colors saturation by dragging the point in the inner triangle."));

    // Needs the triangle, sliders and edits to exist, and comes before the connections so that
    // filling them runs no slot. mColor is still invalid here, so white counts as a change and
    // gets written.
    update(QColor(Qt::white));

    for (int i = 0; i < 4; ++i) {
        connect(mEdits[i], &QLineEdit::editingFinished, this, &ColorDlg::editChanged);
        connect(mSliders[i], &QSlider::valueChanged, this, &ColorDlg::sliderChanged);
    }
    connect(mTriangle, &QtColorTriangle::colorChanged, this, &ColorDlg::triangleChanged);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top, 1);
    top->addWidget(mTriangle, 1);
    auto* grid = new QGridLayout;
    top->addLayout(grid, 0);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(labels[i], i, 0);
        grid->addWidget(mSliders[i], i, 1);
        grid->addWidget(mEdits[i], i, 2);
    }
    grid->setColumnStretch(1, 1);
    // Row 4 is empty and takes up the spare height, which keeps the four component rows together
    // at the top.
    grid->setRowStretch(4, 1);
    layout->addWidget(separator);
    layout->addLayout(makeOkCancelRow(this));
}

QColor ColorDlg::getColor(const QColor& initial, bool alphaEnabled, QWidget* parent)
{
    ColorDlg dialog(parent);
    // update() ignores an invalid initial colour, and the dialog then opens on white.
    dialog.setColor(initial);
    dialog.setAlphaEnabled(alphaEnabled);
    if (dialog.exec() != QDialog::Accepted)
        return QColor();
    return dialog.color();
}

// Cancel is recognised by the invalid colour from getColor(). With alphaEnabled false an accepted
// word comes back opaque: 0x80ff0000 accepted unchanged gives 0xffff0000.
QRgb ColorDlg::getRgba(const QRgb& rgba, bool alphaEnabled, bool* ok, QWidget* parent)
{
    QColor color = getColor(QColor::fromRgba(rgba), alphaEnabled, parent);
    if (ok)
        *ok = color.isValid();
    return color.isValid() ? color.rgba() : rgba;
}

void ColorDlg::setColor(const QColor& c)
{
    // QColor equality also compares the colour model, so converting to RGB first lets update()
    // recognise the same colour given as HSV.
    update(c.toRgb());
}

QColor ColorDlg::color() const
{
    QColor c = mColor;
    if (!isAlphaEnabled())
        c.setAlphaF(1.0);
    return c;
}

bool ColorDlg::isAlphaEnabled() const
{
    // Asks about the slider relative to the dialog, so the answer does not change when the dialog
    // itself is disabled.
    return mSliders[Alpha]->isEnabledTo(this);
}

// Leaves the alpha in mColor alone; color() hides it while opacity is off. It can be shown again
// later unless the triangle has changed the colour meanwhile, which stores full opacity.
void ColorDlg::setAlphaEnabled(bool on)
{
    mSliders[Alpha]->setEnabled(on);
    mEdits[Alpha]->setEnabled(on);
    mAlphaLabel->setVisible(on);
    mSliders[Alpha]->setVisible(on);
    mEdits[Alpha]->setVisible(on);
}

void ColorDlg::update(const QColor& c)
{
    // The setters below emit signals that lead back here through the slots. Without this check a
    // half-written set of controls would be read back as a new colour.
    if (mBusy)
        return;
    if (c == mColor || !c.isValid())
        return;
    mBusy = true;
    mColor = c;
    // The triangle and its strip show the colour without opacity; triangleChanged() puts the alpha
    // back from mColor.
    QColor opaque = c;
    opaque.setAlphaF(1.0);
    mTriangle->setColor(opaque);
    const double values[4] = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    for (int i = 0; i < 4; ++i) {
        // Adding 0.5 before truncation rounds to the nearest step. A red of 128/255 is about
        // 0.50196, so the slider goes to 5020 while the edit shows 0.50.
        mSliders[i]->setValue(int(std::trunc(values[i] * 10000 + 0.5)));
        mEdits[i]->setText(QString::number(values[i], 'f', 2));
    }
    mBusy = false;
}

void ColorDlg::triangleChanged()
{
    QColor c = mTriangle->color().toRgb();
    c.setAlphaF(isAlphaEnabled() ? mColor.alphaF() : 1.0);
    update(c);
}

void ColorDlg::sliderChanged()
{
    // Starting from mColor keeps the stored alpha when opacity is off. The colour sliders are read
    // together, whichever of them moved, so the other components are also taken in steps of
    // 1/10000.
    QColor c = mColor;
    c.setRedF(mSliders[Red]->value() / 10000.0);
    c.setGreenF(mSliders[Green]->value() / 10000.0);
    c.setBlueF(mSliders[Blue]->value() / 10000.0);
    if (isAlphaEnabled())
        c.setAlphaF(mSliders[Alpha]->value() / 10000.0);
    update(c);
}

void ColorDlg::editChanged()
{
    QColor c = mColor;
    const double current[4] = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    // Leaving out the last index skips opacity, which relies on Alpha being the last value of
    // Component.
    const int count = isAlphaEnabled() ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        // An edit that still shows its component as written is left alone,
        // so that leaving it does not round the colour to two decimals.
        if (mEdits[i]->text() == QString::number(current[i], 'f', 2))
            continue;
        bool ok = false;
        double v = QLocale::c().toDouble(mEdits[i]->text(), &ok);
        // Text that is not a number leaves its component as it was, and the remaining edits are
        // still read.
        if (!ok)
            continue;
        v = qBound(0.0, v, 1.0);
        switch (i) {
        case Red:
            c.setRedF(v);
            break;
        case Green:
            c.setGreenF(v);
            break;
        case Blue:
            c.setBlueF(v);
            break;
        default:
            c.setAlphaF(v);
            break;
        }
    }
    update(c);
}
