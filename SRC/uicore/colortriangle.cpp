/*
 * Shows a colour as a hue on a ring and as a saturation and value inside a triangle, and lets
 * mouse and keyboard change them. Input alters mHue, mSaturation or mValue, and takeHsv() turns
 * these into mColor and signals a change; setColor() goes the other way. The three numbers are
 * kept beside mColor because a grey has no hue and black has no saturation to recover. Painting
 * and picking share corners(), so a marker lies where a click would choose its colour.
 */
#include "uicore/colortriangle.h"

#include <QConicalGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Weights of a triangle's three corners, which add up to 1. A point is inside or on the edge when
// none is negative.
struct Bary {
    double a, b, c;
};

// Divides by d, twice the signed area of the triangle. A triangle without area would divide by
// zero, so its whole weight goes to p2. With corners (1,0), (0,1), (0,0) the point (0.25,0.25)
// gives 0.25, 0.25 and 0.5.
Bary barycentric(const QPointF& p, const QPointF& p0, const QPointF& p1, const QPointF& p2)
{
    const double d = (p1.y() - p2.y()) * (p0.x() - p2.x()) + (p2.x() - p1.x()) * (p0.y() - p2.y());
    if (d == 0)
        return {0, 0, 1};
    const double a =
        ((p1.y() - p2.y()) * (p.x() - p2.x()) + (p2.x() - p1.x()) * (p.y() - p2.y())) / d;
    const double b =
        ((p2.y() - p0.y()) * (p.x() - p2.x()) + (p0.x() - p2.x()) * (p.y() - p2.y())) / d;
    return {a, b, 1 - a - b};
}

// Projects p onto the line through u and v and clamps the position t to 0..1, so a point beyond an
// end yields that end. A segment of no length yields u.
QPointF closestOnSegment(const QPointF& p, const QPointF& u, const QPointF& v)
{
    const QPointF d = v - u;
    const double len2 = QPointF::dotProduct(d, d);
    double t = len2 > 0 ? QPointF::dotProduct(p - u, d) / len2 : 0;
    t = qBound(0.0, t, 1.0);
    return u + t * d;
}

double distance2(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return QPointF::dotProduct(d, d);
}

// The sine is negated because y grows downwards on screen, so angles run counterclockwise: 90
// degrees at radius 10 around (50,50) is (50,40).
QPointF onCircle(const QPointF& center, double radius, double degrees)
{
    const double rad = degrees * kPi / 180;
    return center + QPointF(radius * std::cos(rad), -radius * std::sin(rad));
}

}  // namespace

ColorTriangle::ColorTriangle(QWidget* parent) : QWidget(parent), mColor(Qt::white)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize ColorTriangle::sizeHint() const
{
    return QSize(150, 150);
}

QSize ColorTriangle::minimumSizeHint() const
{
    return QSize(60, 60);
}

void ColorTriangle::setColor(const QColor& c)
{
    if (!c.isValid() || c == mColor)
        return;
    mColor = c;
    const QColor hsv = c.toHsv();
    // Qt reports a hue of -1 for greys. Keeping the old hue then stops the triangle from jumping
    // to another angle.
    if (hsv.hsvHueF() >= 0)
        mHue = hsv.hsvHueF() * 360;
    mValue = hsv.valueF();
    // Black converts to saturation 0, which says nothing about the choice made before, so the old
    // saturation stays.
    if (mValue > 0)
        mSaturation = hsv.hsvSaturationF();
    update();
    emit colorChanged(c);
}

QPointF ColorTriangle::center() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

// One pixel is left free at the edge for the outline. A widget of 150 by 150 gets an outer radius
// of 74, a ring about 12.3 wide and triangle corners about 59.7 from the centre.
double ColorTriangle::outerRadius() const
{
    return qMax(4.0, qMin(width(), height()) / 2.0 - 1);
}

double ColorTriangle::innerRadius() const
{
    const double outer = outerRadius();
    return outer - qMax(6.0, outer / 6);
}

void ColorTriangle::corners(QPointF& hue, QPointF& white, QPointF& black) const
{
    // In a tiny widget innerRadius() can be negative (an outer radius of 4 gives -2), so the
    // triangle keeps a radius of at least 1.
    const double radius = qMax(1.0, innerRadius() - 2);
    // The triangle turns with the hue: its pure corner points at the hue marker on the ring.
    hue = onCircle(center(), radius, mHue);
    white = onCircle(center(), radius, mHue + 120);
    black = onCircle(center(), radius, mHue + 240);
}

void ColorTriangle::takeHsv()
{
    // The remainder maps a hue of exactly 360 back to 0.
    QColor c = QColor::fromHsvF(std::fmod(mHue, 360.0) / 360, mSaturation, mValue).toRgb();
    c.setAlphaF(mColor.alphaF());
    // Repaints even when the colour stays equal: turning the hue of a grey moves the marker and
    // the triangle but changes no colour, so nothing is signalled.
    update();
    if (c == mColor)
        return;
    mColor = c;
    emit colorChanged(c);
}

// Uses the direction from the centre and ignores the distance, so a drag may leave the ring. A
// point straight below the centre gives -90 degrees, which becomes 270.
void ColorTriangle::pickHue(const QPointF& p)
{
    const QPointF d = p - center();
    double degrees = std::atan2(-d.y(), d.x()) * 180 / kPi;
    if (degrees < 0)
        degrees += 360;
    mHue = degrees;
    takeHsv();
}

void ColorTriangle::pickSaturationValue(const QPointF& p)
{
    QPointF h, w, b;
    corners(h, w, b);
    Bary bary = barycentric(p, h, w, b);
    if (bary.a < 0 || bary.b < 0 || bary.c < 0) {
        // Outside: take the nearest point of the triangle's edges.
        const QPointF candidates[3] = {closestOnSegment(p, h, w), closestOnSegment(p, w, b),
                                       closestOnSegment(p, b, h)};
        QPointF best = candidates[0];
        for (const QPointF& q : candidates)
            if (distance2(p, q) < distance2(p, best))
                best = q;
        bary = barycentric(best, h, w, b);
    }
    // The colour is the weighted mix of pure hue, white and black, so value is the share that is
    // not black and saturation is the hue's part of that share. Weights 0.3, 0.3 and 0.4 give
    // value 0.6 and saturation 0.5. The bounds absorb rounding at the edges; at the black corner
    // the old saturation stays, as there is nothing to divide by.
    mValue = qBound(0.0, bary.a + bary.b, 1.0);
    if (mValue > 0)
        mSaturation = qBound(0.0, bary.a / mValue, 1.0);
    takeHsv();
}

void ColorTriangle::renderTriangle()
{
    // The image depends on size and hue only, so moving the saturation or value marker reuses it.
    if (mTriangle.size() == size() && mTriangleHue == mHue)
        return;
    mTriangle = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    mTriangle.fill(Qt::transparent);
    mTriangleHue = mHue;
    QPointF h, w, b;
    corners(h, w, b);
    const QColor pure = QColor::fromHsvF(std::fmod(mHue, 360.0) / 360, 1, 1).toRgb();
    const double hr = pure.redF(), hg = pure.greenF(), hb = pure.blueF();
    const int left = qMax(0, int(std::floor(qMin(h.x(), qMin(w.x(), b.x())))));
    const int right = qMin(width() - 1, int(std::ceil(qMax(h.x(), qMax(w.x(), b.x())))));
    const int top = qMax(0, int(std::floor(qMin(h.y(), qMin(w.y(), b.y())))));
    const int bottom = qMin(height() - 1, int(std::ceil(qMax(h.y(), qMax(w.y(), b.y())))));
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(mTriangle.scanLine(y));
        for (int x = left; x <= right; ++x) {
            // Samples the centre of the pixel. Pixels outside the triangle stay transparent.
            const Bary p = barycentric(QPointF(x + 0.5, y + 0.5), h, w, b);
            if (p.a < 0 || p.b < 0 || p.c < 0)
                continue;
            auto channel = [&](double hue) {
                // Black adds nothing to a channel, so the hue and white weights are enough.
                return qBound(0, int((p.a * hue + p.b) * 255 + 0.5), 255);
            };
            line[x] = qRgb(channel(hr), channel(hg), channel(hb));
        }
    }
}

void ColorTriangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = center();
    const double outer = outerRadius(), inner = innerRadius();

    QConicalGradient ring(c, 0);
    // The thirteenth stop repeats the first hue, which closes the ring without a seam. The
    // gradient runs counterclockwise from the right, like onCircle().
    for (int i = 0; i <= 12; ++i)
        ring.setColorAt(i / 12.0, QColor::fromHsvF((i % 12) / 12.0, 1, 1));
    // Under the path's default odd-even fill the inner ellipse cuts a hole, leaving a ring.
    QPainterPath path;
    path.addEllipse(c, outer, outer);
    path.addEllipse(c, inner, inner);
    painter.fillPath(path, ring);

    renderTriangle();
    painter.drawImage(0, 0, mTriangle);

    // Markers: the hue on the ring, the saturation and value in the triangle.
    const double mark = qMax(3.0, (outer - inner) / 2 - 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawEllipse(onCircle(c, (outer + inner) / 2, mHue), mark, mark);
    QPointF h, w, b;
    corners(h, w, b);
    // Reverses pickSaturationValue(): saturation 0.5 and value 0.6 give back the weights 0.3, 0.3
    // and 0.4.
    const double a = mSaturation * mValue, bw = mValue * (1 - mSaturation), bk = 1 - mValue;
    const QPointF sv = a * h + bw * w + bk * b;
    painter.setPen(QPen(mValue < 0.6 ? Qt::white : Qt::black, 1.5));
    painter.drawEllipse(sv, 4, 4);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawEllipse(c, outer, outer);
    }
}

void ColorTriangle::resizeEvent(QResizeEvent*)
{
    // No hue is negative, so this forces renderTriangle() to draw again.
    mTriangleHue = -1;
}

void ColorTriangle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF p = event->localPos();
    const double d = std::sqrt(distance2(p, center()));
    if (d > outerRadius() + 2) {
        mDrag = None;
        return;
    }
    // The place of the press decides what the drag changes until release, even if the pointer
    // crosses the ring's inner edge. The press itself already picks a colour.
    mDrag = d >= innerRadius() ? Hue : Triangle;
    mouseMoveEvent(event);
}

void ColorTriangle::mouseMoveEvent(QMouseEvent* event)
{
    if (mDrag == Hue)
        pickHue(event->localPos());
    else if (mDrag == Triangle)
        pickSaturationValue(event->localPos());
}

void ColorTriangle::mouseReleaseEvent(QMouseEvent* event)
{
    mouseMoveEvent(event);
    mDrag = None;
}

void ColorTriangle::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        mHue = std::fmod(mHue + 1, 360.0);
        break;
    case Qt::Key_Right:
        // Adding 359 steps back one degree without going negative: 0 becomes 359, and 10 becomes
        // 9.
        mHue = std::fmod(mHue + 359, 360.0);
        break;
    case Qt::Key_Up:
        mValue = qMin(1.0, mValue + 0.01);
        break;
    case Qt::Key_Down:
        mValue = qMax(0.0, mValue - 0.01);
        break;
    case Qt::Key_PageUp:
        mSaturation = qMin(1.0, mSaturation + 0.01);
        break;
    case Qt::Key_PageDown:
        mSaturation = qMax(0.0, mSaturation - 0.01);
        break;
    default:
        // The base class ignores the event, so keys such as Escape travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    takeHsv();
}
