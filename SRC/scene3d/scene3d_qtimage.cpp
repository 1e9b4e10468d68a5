/*
 * Paints a plot document's 2D parts into a pixmap and keeps the result as a Qt image whose bytes
 * can be read by row or by pixel. A new image has its size but unset pixels, so its contents mean
 * something only after renderAnnotation has returned true for it.
 */
#include "scene3d/scene3d_qtimage.h"

#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "render2d/render2d_scene.h"

#include <QGLWidget>
#include <QPixmap>

MQtImage::MQtImage(int width, int height, int dpi)
    : VRS::Image(4, 1),
      mImage(width, height, QImage::Format_RGB32),
      mDpi(dpi)
{}

const unsigned char* MQtImage::lineComponents(int y) const
{
    return mImage.constScanLine(y);
}

const unsigned char* MQtImage::pixelComponents(int x, int y, int layer) const
{
    // Pixel 3, layer 2 lies (3 * 4 + 2) * 1 = 14 bytes into its row. Neither x, y nor layer is
    // checked here.
    return lineComponents(y) + (x * numberOfLayers() + layer) * dataType();
}

MQtImage* MImageBridge::getImage(int width, int height, int dpi)
{
    return new MQtImage(width, height, dpi);
}

bool MImageBridge::renderAnnotation(VRS::Image* image, PlotDom::PlotDocument* document,
                                    long canvasWidth, long canvasHeight, long visibleWidth,
                                    long visibleHeight, long visibleX, long visibleY,
                                    bool fitToViewport, bool printing, std::vector<long>& layout)
{
    // A null image and an image of another class both give null here, so one test covers them.
    auto* qimage = dynamic_cast<MQtImage*>(image);
    if (!qimage || qimage->width() <= 0 || qimage->height() <= 0)
        return false;
    if (canvasWidth == 0 || canvasHeight == 0 || visibleWidth == 0 || visibleHeight == 0)
        return false;
    QPixmap pixmap(qimage->width(), qimage->height());
    // The canvas's size in pixels may round a pixel short of the picture's:
    // that edge shows the canvas's colour, not what the pixmap held.
    if (auto* canvas =
            dynamic_cast<PlotDom::Canvas*>(document ? document->documentElement() : nullptr)) {
        const PlotDom::RGBA c = canvas->getBackgroundColor();
        pixmap.fill(QColor(int(c.red()), int(c.green()), int(c.blue())));
    }
    if (!Graph2d::renderSceneAnnotations(document, canvasWidth, canvasHeight, visibleWidth,
                                         visibleHeight, visibleX, visibleY, fitToViewport, &pixmap,
                                         qimage->resolution(), printing, layout))
        return false;
    // Reached only after drawing has succeeded, so each failure above keeps the old pixels. The
    // conversion reorders the bytes to RGBA as well as flipping the rows.
    qimage->setImage(QGLWidget::convertToGLFormat(pixmap.toImage()));
    return true;
}
