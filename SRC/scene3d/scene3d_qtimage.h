// A rendering-layer image backed by a Qt image: the 2D annotations of a 3D
// plot are painted into it and laid over the 3D picture.
#pragma once

#include "vrs/vrs_gl.h"

#include <QImage>

#include <vector>

namespace PlotDom {
class PlotDocument;
}

// Four bytes a pixel; rows as set (OpenGL order after convertToGLFormat).
class MQtImage : public VRS::Image {
public:
    MQtImage(int width, int height, int dpi);
    const char* className() const override { return "MQtImage"; }
    // Replaces the pixels (Qt's shared copy).
    void setImage(const QImage& image) { mImage = image; }
    const QImage& image() const { return mImage; }
    int resolution() const { return mDpi; }
    int width() const override { return mImage.width(); }
    int height() const override { return mImage.height(); }
    const unsigned char* pixelComponents(int x, int y, int layer) const override;
    const unsigned char* lineComponents(int y) const override;

private:
    QImage mImage;
    int mDpi;
};

namespace MImageBridge {
// A new image for annotations of the given size and resolution.
MQtImage* getImage(int width, int height, int dpi);
// Paints the 2D parts of the document (canvas, headers, footers, legends,
// scene backgrounds) into image, an image from getImage, in GL row order
// (bottom row first) and appends the clear and scene rectangles to layout.
// False, leaving the image, when it is null, a size is 0 or nothing is drawn.
bool renderAnnotation(VRS::Image* image, PlotDom::PlotDocument* document, long canvasWidth,
                      long canvasHeight, long visibleWidth, long visibleHeight, long visibleX,
                      long visibleY, bool fitToViewport, bool printing, std::vector<long>& layout);
}  // namespace MImageBridge
