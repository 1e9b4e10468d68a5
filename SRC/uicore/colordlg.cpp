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
    color_ = c;
    update();
}

void ColorDisplay::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QRect contents = contentsRect();
    if (!event->rect().intersects(contents))
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region().intersected(contents));
    painter.fillRect(contents, QBrush(color_));
}

QtColorTriangle::QtColorTriangle(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    triangle_ = new ColorTriangle(this);
    display_ = new ColorDisplay(this);
    display_->setColor(triangle_->color());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(triangle_, 3);
    layout->addWidget(display_, 1);
    connect(triangle_, &ColorTriangle::colorChanged, display_, &ColorDisplay::setColor);
    connect(triangle_, &ColorTriangle::colorChanged, this, &QtColorTriangle::colorChanged);
}

QColor QtColorTriangle::color() const
{
    return triangle_->color();
}

int QtColorTriangle::heightForWidth(int w) const
{
    return w;
}

void QtColorTriangle::setColor(const QColor& c)
{
    triangle_->setColor(c);
}

ColorDlg::ColorDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Select Color"));
    setWhatsThis(tr("Choose an RGB color."));

    auto* validator = new QDoubleValidator(0, 1, 2, this);
    validator->setLocale(QLocale::c());
    const QString components[4] = {tr("red component"), tr("green component"), tr("blue component"),
                                   tr("opacity (alpha component)")};
    for (int i = 0; i < 4; ++i) {
        edits_[i] = new LineEdit(this);
        edits_[i]->setWhatsThis(
            tr("Enter the %1 of the desired color, a value in the range 0-1.").arg(components[i]));
        edits_[i]->setValidator(validator);
        edits_[i]->setSizeHints(3, 5);
    }
    QLabel* labels[4] = {new QLabel(tr("&Red:"), this), new QLabel(tr("&Green:"), this),
                         new QLabel(tr("&Blue:"), this), new QLabel(tr("&Opacity:"), this)};
    alphaLabel_ = labels[Alpha];
    for (int i = 0; i < 4; ++i) {
        sliders_[i] = new ColorComponentSlider(components[i], this);
        labels[i]->setBuddy(sliders_[i]);
    }

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    separator->setMidLineWidth(0);
    separator->setLineWidth(1);

    triangle_ = new QtColorTriangle(this);
    triangle_->setWhatsThis(
        tr("Choose the colors hue by dragging the point in the outer color ring. Choose the "
           "colors saturation by dragging the point in the inner triangle."));

    update(QColor(Qt::white));

    for (int i = 0; i < 4; ++i) {
        connect(edits_[i], &QLineEdit::editingFinished, this, &ColorDlg::editChanged);
        connect(sliders_[i], &QSlider::valueChanged, this, &ColorDlg::sliderChanged);
    }
    connect(triangle_, &QtColorTriangle::colorChanged, this, &ColorDlg::triangleChanged);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top, 1);
    top->addWidget(triangle_, 1);
    auto* grid = new QGridLayout;
    top->addLayout(grid, 0);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(labels[i], i, 0);
        grid->addWidget(sliders_[i], i, 1);
        grid->addWidget(edits_[i], i, 2);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    layout->addWidget(separator);
    layout->addLayout(makeOkCancelRow(this));
}

QColor ColorDlg::getColor(const QColor& initial, bool alphaEnabled, QWidget* parent)
{
    ColorDlg dialog(parent);
    dialog.setColor(initial);
    dialog.setAlphaEnabled(alphaEnabled);
    if (dialog.exec() != QDialog::Accepted)
        return QColor();
    return dialog.color();
}

QRgb ColorDlg::getRgba(const QRgb& rgba, bool alphaEnabled, bool* ok, QWidget* parent)
{
    QColor color = getColor(QColor::fromRgba(rgba), alphaEnabled, parent);
    if (ok)
        *ok = color.isValid();
    return color.isValid() ? color.rgba() : rgba;
}

void ColorDlg::setColor(const QColor& c)
{
    update(c.toRgb());
}

QColor ColorDlg::color() const
{
    QColor c = color_;
    if (!isAlphaEnabled())
        c.setAlphaF(1.0);
    return c;
}

bool ColorDlg::isAlphaEnabled() const
{
    return sliders_[Alpha]->isEnabledTo(this);
}

void ColorDlg::setAlphaEnabled(bool on)
{
    sliders_[Alpha]->setEnabled(on);
    edits_[Alpha]->setEnabled(on);
    alphaLabel_->setVisible(on);
    sliders_[Alpha]->setVisible(on);
    edits_[Alpha]->setVisible(on);
}

void ColorDlg::update(const QColor& c)
{
    if (busy_)
        return;
    if (c == color_ || !c.isValid())
        return;
    busy_ = true;
    color_ = c;
    QColor opaque = c;
    opaque.setAlphaF(1.0);
    triangle_->setColor(opaque);
    const double values[4] = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    for (int i = 0; i < 4; ++i) {
        sliders_[i]->setValue(int(std::trunc(values[i] * 10000 + 0.5)));
        edits_[i]->setText(QString::number(values[i], 'f', 2));
    }
    busy_ = false;
}

void ColorDlg::triangleChanged()
{
    QColor c = triangle_->color().toRgb();
    c.setAlphaF(isAlphaEnabled() ? color_.alphaF() : 1.0);
    update(c);
}

void ColorDlg::sliderChanged()
{
    QColor c = color_;
    c.setRedF(sliders_[Red]->value() / 10000.0);
    c.setGreenF(sliders_[Green]->value() / 10000.0);
    c.setBlueF(sliders_[Blue]->value() / 10000.0);
    if (isAlphaEnabled())
        c.setAlphaF(sliders_[Alpha]->value() / 10000.0);
    update(c);
}

void ColorDlg::editChanged()
{
    QColor c = color_;
    const double current[4] = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    const int count = isAlphaEnabled() ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        // An edit that still shows its component as written is left alone,
        // so that leaving it does not round the colour to two decimals.
        if (edits_[i]->text() == QString::number(current[i], 'f', 2))
            continue;
        bool ok = false;
        double v = QLocale::c().toDouble(edits_[i]->text(), &ok);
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
