/*
 * Holds the code page lookup and the default measuring and dash arithmetic that gauges and
 * canvases share.
 */
#include "tark/tark_canvas.h"

#include <algorithm>

namespace Tark {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page is undefined.
unsigned short const kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

unsigned short cp1252_to_unicode(unsigned char b)
{
    // For example 0x80 takes entry 0, 0x20AC, while 0xE9 is returned unchanged.
    if (b >= 0x80 && b <= 0x9F)
        return kCp1252High[b - 0x80];
    return b;
}

Gauge::~Gauge() {}

long Gauge::text_prefix_width(char const* text, long length, long prefix)
{
    // A prefix beyond the run is cut to its length; zero or less measures as 0.
    prefix = prefix < length ? prefix : length;
    return prefix > 0 ? long(text_extent(text, prefix).width) : 0;
}

double Canvas::dash_length(long pen_width, long dpi_x)
{
    // At 96 dpi the minimum is 120 * 96 / 1440 = 8, so pen width 1 gives 8 and pen width 2 gives
    // 10.
    return std::max(5.0 * double(pen_width), 120.0 * double(dpi_x) / 1440.0);
}

}  // namespace Tark
