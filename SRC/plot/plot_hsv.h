#ifndef SRC_PLOT_PLOT_HSV_H
#define SRC_PLOT_PLOT_HSV_H

namespace PlotDom {

// The red, green and blue parts (0..v) of the colour of value v and
// saturation s whose hue lies in sextant i of the colour circle, at
// fraction f of it; a sextant outside 0..4 counts as the last one.
inline void hsvSextantToRgb(int i, double v, double s, double f, double& r, double& g, double& b)
{
    double const p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
}

}  // namespace PlotDom

#endif
