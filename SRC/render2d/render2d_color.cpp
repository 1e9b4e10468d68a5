/*
 * Turns a number, or a point projected on a direction, into a colour by three straight lines, one
 * per channel, each kept as a slope and an intercept. The constructors fit the lines once, in RGB
 * or HSV, and colorFor then only evaluates them. Input beyond the two ends is extrapolated, and
 * channel limits the resulting bytes. The fitting and the evaluation must agree on the channel
 * order, which puts blue before green and value before saturation.
 */
#include "render2d/render2d_color.h"

#include "plot/plot_hsv.h"

#include <algorithm>
#include <cmath>

namespace Graph2d {

// A channel byte; NaN reads 0 and values outside 0..255 are clamped.
uint8_t channel(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : uint8_t(v);
}

namespace {

void linear(double& slope, double& intercept, double c1, double c2, double a, double b)
{
    // Callers handle a equal to b beforehand, as the division below needs distinct ends. For c1 =
    // 0, c2 = 255, a = 0, b = 10 the slope is 25.5 and the intercept 0.
    if (c1 == c2) {
        slope = 0;
        intercept = c1;
    } else {
        slope = (c2 - c1) / (b - a);
        intercept = c1 - a * slope;
    }
}

}  // namespace

ColorInterpolator::ColorInterpolator(Tark::Color& c1, Tark::Color& c2, double a, double b, bool hsv)
    : mHsv(hsv)
{
    if (hsv) {
        HSVColor h1 = RGBtoHSV(c1), h2 = RGBtoHSV(c2);
        calcHSVInterpolation(h1, h2, a, b);
    } else {
        calcRGBInterpolation(c1, c2, a, b);
    }
}

ColorInterpolator::ColorInterpolator(Tark::Color& c1, Tark::Color& c2, DoubleRect r,
                                     PlotDom::P2 dir, bool hsv)
    : mHsv(hsv),
      mDirection(dir)
{
    double lo, hi;
    calcValueRange(r, lo, hi);
    if (hsv) {
        HSVColor h1 = RGBtoHSV(c1), h2 = RGBtoHSV(c2);
        calcHSVInterpolation(h1, h2, hi, lo);
    } else {
        calcRGBInterpolation(c1, c2, hi, lo);
    }
}

void ColorInterpolator::setDirection(double dx, double dy)
{
    mDirection = PlotDom::P2{dx, dy};
}

void ColorInterpolator::calcValueRange(DoubleRect r, double& lo, double& hi)
{
    // A linear projection takes its extremes at corners, so four values are enough whatever the
    // bound order. NaN means no corner has been seen yet.
    lo = hi = PlotDom::kModelNaN;
    double const corners[4][2] = {
        {r.left, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.right, r.top}};
    for (auto const& c : corners) {
        double const v = c[0] * mDirection.x + c[1] * mDirection.y;
        if (std::isnan(lo) || lo > v)
            lo = v;
        if (std::isnan(hi) || v > hi)
            hi = v;
    }
}

void ColorInterpolator::calcRGBInterpolation(Tark::Color& c1, Tark::Color& c2, double a, double b)
{
    double const from[3] = {double(c1.red), double(c1.blue), double(c1.green)};
    double const to[3] = {double(c2.red), double(c2.blue), double(c2.green)};
    for (int i = 0; i < 3; ++i) {
        if (a == b) {
            mSlope[i] = 0;
            mIntercept[i] = from[i];
        } else {
            linear(mSlope[i], mIntercept[i], from[i], to[i], a, b);
        }
    }
}

void ColorInterpolator::calcHSVInterpolation(HSVColor& h1, HSVColor& h2, double a, double b)
{
    if (a == b) {
        mSlope[0] = mSlope[1] = mSlope[2] = 0;
        mIntercept[0] = h1.hue, mIntercept[1] = h1.value, mIntercept[2] = h1.saturation;
        return;
    }
    double hue1 = h1.hue, hue2 = h2.hue;
    // The hue takes the longer way round the circle. Hues 10 and 50 differ by less than 180, so
    // the first becomes 370 and the hue runs from 370 down to 50; colorFor folds 370 back to 10.
    // Hues at least 180 apart are joined directly.
    if (std::fabs(hue1 - hue2) < 180) {
        if (hue1 > hue2)
            hue2 += 360;
        else
            hue1 += 360;
    }
    mSlope[0] = (hue2 - hue1) / (b - a);
    mIntercept[0] = hue1 - a * mSlope[0];
    linear(mSlope[1], mIntercept[1], h1.value, h2.value, a, b);
    linear(mSlope[2], mIntercept[2], h1.saturation, h2.saturation, a, b);
}

Tark::Color ColorInterpolator::colorFor(double v)
{
    double const c0 = mSlope[0] * v + mIntercept[0];
    double const c1 = mSlope[1] * v + mIntercept[1];
    double const c2 = mSlope[2] * v + mIntercept[2];
    if (mHsv) {
        HSVColor h{c0 >= 360 ? c0 - 360 : c0, c2, c1};
        return HSVtoRGB(h);
    }
    return Tark::Color(channel(std::trunc(c0)), channel(std::trunc(c2)), channel(std::trunc(c1)));
}

Tark::Color ColorInterpolator::colorFor(PlotDom::P2 p)
{
    return colorFor(p.x * mDirection.x + p.y * mDirection.y);
}

ColorInterpolator::HSVColor ColorInterpolator::RGBtoHSV(Tark::Color& c)
{
    double const r = c.red, g = c.green, b = c.blue;
    double const mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double const delta = mx - mn;
    HSVColor h{0, 0, mx};
    if (mx == 0) {
        h.hue = -1;
        return h;
    }
    h.saturation = delta / mx;
    // A grey has no hue: take 0 rather than dividing 0 by 0.
    if (delta == 0)
        return h;
    // The largest channel picks the third of the circle. Red 255, green 0, blue 128 gives
    // -128/255, about -30 degrees, which the last step turns into 330.
    if (r == mx)
        h.hue = (g - b) / delta;
    else if (g == mx)
        h.hue = 2 + (b - r) / delta;
    else
        h.hue = 4 + (r - g) / delta;
    h.hue *= 60;
    if (h.hue < 0)
        h.hue += 360;
    return h;
}

Tark::Color ColorInterpolator::HSVtoRGB(HSVColor& hsv)
{
    double const s = hsv.saturation;
    if (s == 0) {
        uint8_t const v = channel(std::trunc(hsv.value));
        return Tark::Color(v, v, v);
    }
    double const h = hsv.hue / 60;
    double const fl = std::floor(h);
    // Converting a non-finite or huge double to int is undefined, so such a hue falls back to
    // sextant 0.
    int const i = std::isfinite(fl) && std::fabs(fl) < 1e6 ? int(fl) : 0;
    double const f = h - fl;
    double r, g, b;
    PlotDom::hsvSextantToRgb(i, hsv.value / 255, s, f, r, g, b);
    return Tark::Color(channel(std::trunc(r * 255)), channel(std::trunc(g * 255)),
                       channel(std::trunc(b * 255)));
}

}  // namespace Graph2d
