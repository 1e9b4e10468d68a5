// Colours between two end colours: by a number, or by a model point
// projected on a direction; linear in RGB or around the HSV hue circle.
#ifndef RENDER2D_COLOR_H
#define RENDER2D_COLOR_H

#include "plot/plot_values.h"
#include "tark/tark_style.h"

#include <cstdint>

namespace Graph2d {

// A channel byte; NaN reads 0 and values outside 0..255 are clamped.
uint8_t channel(double v);

// A model rectangle: top y, left x, right x, bottom y (any bound order).
struct DoubleRect {
    double top, left, right, bottom;
};

class ColorInterpolator {
public:
    // Hue in degrees (-1 for black), saturation in [0, 1], value in [0, 255].
    struct HSVColor {
        double hue, saturation, value;
    };

    ColorInterpolator() {}
    virtual ~ColorInterpolator() = default;
    // a maps to c1, b to c2.
    ColorInterpolator(Tark::Color& c1, Tark::Color& c2, double a, double b, bool hsv);
    // The far end of r along dir maps to c1, the near end to c2.
    ColorInterpolator(Tark::Color& c1, Tark::Color& c2, DoubleRect r, PlotDom::P2 dir, bool hsv);

    virtual Tark::Color colorFor(double v);
    virtual Tark::Color colorFor(PlotDom::P2 p);
    virtual void setDirection(double dx, double dy);

    void calcValueRange(DoubleRect r, double& lo, double& hi);
    void calcRGBInterpolation(Tark::Color& c1, Tark::Color& c2, double a, double b);
    void calcHSVInterpolation(HSVColor& h1, HSVColor& h2, double a, double b);
    static HSVColor RGBtoHSV(Tark::Color& c);
    static Tark::Color HSVtoRGB(HSVColor& hsv);

private:
    // red, blue, green in RGB mode; hue, value, saturation in HSV mode.
    double mSlope[3] = {0, 0, 0};
    double mIntercept[3] = {0, 0, 0};
    bool mHsv = false;
    PlotDom::P2 mDirection{0, 0};
};

// Builds an interpolator over the integer range a to b on the heap and
// holds it; the holder never deletes it, whoever takes it does.
class StColorInterpolator {
public:
    StColorInterpolator(Tark::Color& c1, Tark::Color& c2, long a, long b, bool hsv)
        : interpolator(new ColorInterpolator(c1, c2, double(a), double(b), hsv))
    {}

    ColorInterpolator* interpolator;
};

}  // namespace Graph2d

#endif
