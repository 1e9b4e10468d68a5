#include "tark/tark_canvas.h"

#include <algorithm>

namespace Tark {

Gauge::~Gauge() {}

double Canvas::dash_length(long pen_width, long dpi_x)
{
    return std::max(5.0 * double(pen_width), 120.0 * double(dpi_x) / 1440.0);
}

} // namespace Tark
