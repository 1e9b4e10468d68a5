/*
 * Backs an image with a 32-bit QImage and hands out read-only addresses into its pixels.
 */
#include "mqt_image.h"

MQtImage::MQtImage(int width, int height, int dpi)
    : VRS::Image(4, 1),
      image_(width, height, QImage::Format_RGB32),
      dpi_(dpi) {}

const unsigned char* MQtImage::lineComponents(int y) const { return image_.constScanLine(y); }

const unsigned char* MQtImage::pixelComponents(int x, int y, int layer) const {
    // With 4 layers of one byte, x 3 and layer 2 give offset 14.
    return lineComponents(y) + (x * numberOfLayers() + layer) * dataType();
}

MQtImage* MImageBridge::getImage(int width, int height, int dpi) {
    return new MQtImage(width, height, dpi);
}
