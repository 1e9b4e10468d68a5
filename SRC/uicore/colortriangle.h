// A hue ring around a saturation and value triangle.
#ifndef KALIX_DIALOGS_COLORTRIANGLE_H
#define KALIX_DIALOGS_COLORTRIANGLE_H

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

class ColorTriangle : public QWidget {
    Q_OBJECT
public:
    explicit ColorTriangle(QWidget* parent = nullptr);

    QColor color() const { return mColor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Shows c and emits colorChanged when it differs from the colour shown.
    void setColor(const QColor& c);

signals:
    void colorChanged(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Drag { None, Hue, Triangle };

    QPointF center() const;
    double outerRadius() const;
    double innerRadius() const;
    // Corners of the triangle: the pure hue, white, black.
    void corners(QPointF& hue, QPointF& white, QPointF& black) const;
    void pickHue(const QPointF& p);
    void pickSaturationValue(const QPointF& p);
    // Makes the colour from hue, saturation and value, keeps its alpha and
    // announces a change.
    void takeHsv();
    void renderTriangle();

    QColor mColor;
    double mHue = 0;         // degrees, kept for greys
    double mSaturation = 0;  // kept for black
    double mValue = 1;
    Drag mDrag = None;
    QImage mTriangle;
    double mTriangleHue = -1;
};

#endif
