#ifndef SRC_PLOT_PLOT_HSV_H
#define SRC_PLOT_PLOT_HSV_H

namespace PlotDom {

// The red, green and blue parts (0..v) of the colour of value v and
// saturation s whose hue lies in sextant i of the colour circle, at
// fraction f of it; a sextant outside 0..4 counts as the last one.
inline void hsvSextantToRgb(int i, double v, double s, double f, double& r, double& g, double& b)
{
    double const part[4] = {v, v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))};  // v p q t
    // The parts that make red, green and blue, by sextant.
    static unsigned char const pick[6][3] = {{0, 3, 1}, {2, 0, 1}, {1, 0, 3},
                                             {1, 2, 0}, {3, 1, 0}, {0, 1, 2}};
    unsigned char const* k = pick[i >= 0 && i < 5 ? i : 5];
    r = part[k[0]], g = part[k[1]], b = part[k[2]];
}

}  // namespace PlotDom

#endif
