// Tick marks of an axis and the texts of their labels.
#include "render2d/render2d_pane.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Indices beyond a 32-bit integer would wrap; such ticks are refused.
double const kMaxIndex = 2147483648.0;

// Refinement rounds are few (steps shrink or grow by at least two); the cap
// only guards against a rounding fault cycling.
int const kMaxRounds = 64;

// Drops the end ticks lying outside [lo, hi] by more than a quarter of the
// minor tick spacing. Finer ticks are counted from the coarser ends, which
// may lie several fine steps out: all of those go.
void trimEnds(double lo, double hi, double& first, double& last, double step, long subticks,
              int& count)
{
    double const t = step / (4 * double(std::max(subticks, 0L)) + 4);
    for (bool once = true; lo > first && std::fabs(first - lo) > t && (once || first < last);
         once = false) {
        first += step;
        --count;
    }
    for (bool once = true; last > hi && std::fabs(hi - last) > t && (once || first < last);
         once = false) {
        last -= step;
        --count;
    }
}

// Ticks by step from the given ends, trimmed to the range; false when the
// step gives none.
bool refined(double lo, double hi, double& first, double& last, double& step, int subticks,
             int& count)
{
    count = SharedTools::calcBaseTicks(first, last, step, true);
    if (step == 0)
        return false;
    trimEnds(lo, hi, first, last, step, subticks, count);
    return true;
}

}  // namespace

bool SharedTools::latticeStart(double anchor, double lo, double hi, double& first, double step)
{
    double const m = std::max(std::fabs(lo), std::fabs(hi));
    double const ulp = std::nextafter(m, std::numeric_limits<double>::infinity()) - m;
    if (!(step > ulp) || !std::isfinite(step) || !std::isfinite(anchor))
        return false;
    // The remainder is exact and spans the same lattice: a far anchor
    // loses no digits of the ticks near the range.
    double const a = std::fmod(anchor, step);
    double const k = std::ceil((lo - a) / step);
    if (!std::isfinite(k))
        return false;
    first = a + k * step;
    if (first < lo)
        first += step;
    else if (first - step >= lo)
        first -= step;
    return true;
}

int SharedTools::calcBaseTicks(double& first, double& last, double& step, bool useStep)
{
    double const d = last - first;
    if (!(d >= 0) || !std::isfinite(d)) {
        step = 0;
        return 0;
    }
    if (d == 0) {
        double const c = std::ceil(first);
        first = c - 1;
        last = (c - 1) + 1;
        step = 1;
        return 0;
    }
    double s = step;
    if (!useStep) {
        s = std::pow(10.0, std::ceil(std::log10(d / 10)));
        if (s > std::fabs(last - first) * 0.5)
            s /= 10;
    }
    // A step that is not positive, or too small to count from zero to the
    // ends in 32 bits (below one ulp of the range among others), gives none.
    if (!(s > 0) || !std::isfinite(s) || !(std::fabs(last / s) < kMaxIndex) ||
        !(std::fabs(first / s) < kMaxIndex)) {
        step = 0;
        return 0;
    }
    double L = double(int32_t(last / s)) * s;
    if (last > L)
        L += s;
    double F = L;
    int n = 0;
    do {
        F -= s;
        ++n;
    } while (F > first);
    // Snaps a rounding residue to 0; relative to the step, so that ticks of
    // tiny ranges are not taken for it.
    if (std::fabs(F) < 1e-10 * s)
        F = 0;
    first = F;
    last = L;
    step = s;
    return n + 1;
}

int SharedTools::moreTicks(double rangeLow, double rangeHigh, double, double& first, double& last,
                           double& step, int maxCount, int subticks)
{
    double f = first, l = last, s = step / 5;
    int n = 0;
    if (!refined(rangeLow, rangeHigh, f, l, s, subticks, n) || n >= maxCount) {
        f = first, l = last, s = step * 0.5;
        if (!refined(rangeLow, rangeHigh, f, l, s, subticks, n) || n > maxCount)
            return -1;
    }
    first = f, last = l, step = s;
    return n;
}

int SharedTools::lessTicks(double rangeLow, double rangeHigh, double baseStep, double& first,
                           double& last, double& step, int minCount, int subticks)
{
    double s = step >= 5 * baseStep   ? 10 * baseStep
               : step >= 2 * baseStep ? 5 * baseStep
                                      : 2 * baseStep;
    if (s == step)
        return -1;
    double f = first, l = last;
    int n = 0;
    if (!refined(rangeLow, rangeHigh, f, l, s, subticks, n) || n < minCount)
        return -1;
    first = f, last = l, step = s;
    return n;
}

void SharedTools::calcTicks(double& first, double& last, double& step, Mut::Token density,
                            double lengthMm, double labelSizeMm, bool trimEnds, long subticks)
{
    using namespace PlotDom;
    // Short axes, negative lengths (the 3D axes pass -1) and NaN have none.
    if (!(lengthMm > 3)) {
        step = 0;
        return;
    }
    double const rangeLow = first, rangeHigh = last;
    double const h = labelSizeMm > lengthMm / 500 ? std::floor(lengthMm / labelSizeMm) : 500;

    int const dense = density == tok_Low ? 0 : density == tok_High ? 2 : 1;
    static int const bands[3][3][2] = {
        {{2, 0}, {2, 2}, {4, 2}}, {{3, 1}, {5, 2}, {7, 3}}, {{4, 2}, {7, 4}, {11, 6}}};
    int l, m;
    if (lengthMm <= 60) {
        int const band = lengthMm <= 10 ? 0 : lengthMm <= 30 ? 1 : 2;
        l = bands[band][dense][0];
        m = bands[band][dense][1];
    } else {
        // Capped well above 500 so that a huge length cannot overflow.
        int const L = int(std::min(lengthMm / 6 + 1, 1e6));
        int const M = int(std::min(lengthMm / 15, 1e6));
        l = dense == 0 ? L / 2 : dense == 2 ? 2 * L : L;
        m = dense == 0 ? M / 2 : dense == 2 ? 2 * M : M;
    }
    l = int(std::min(double(std::min(l, 500)), h));
    if (l <= 0) {
        step = 0;
        return;
    }

    int n = calcBaseTicks(first, last, step, false);
    double const b = step;
    if (trimEnds)
        ::trimEnds(rangeLow, rangeHigh, first, last, b, subticks, n);
    if (!(first < last)) {
        step = 0;
        return;
    }
    if (step == 0)
        return;
    int const sub = int(std::max(0L, std::min(subticks, 1000000L)));
    if (n < m && n <= l) {
        for (int round = 0; round < kMaxRounds; ++round) {
            int const r = moreTicks(rangeLow, rangeHigh, b, first, last, step, l, sub);
            if (r == -1 || r >= m)
                break;
        }
    } else if (n > l) {
        if (l == 2) {
            step = std::fabs(last - first);
            return;
        }
        int prev = n;
        for (int round = 0; round < kMaxRounds; ++round) {
            int const r = lessTicks(rangeLow, rangeHigh, b, first, last, step, m, sub);
            if (r == -1 || r == prev || r <= l)
                break;
            prev = r;
        }
    }
}

void SharedTools::getTickPrecision(double low, double high, char* format, double step)
{
    std::strcpy(format, "%0.5g");
    if (std::isnan(step)) {
        double const g = std::floor(std::log10(std::fabs(high - low)));
        if (g > 2) {
            std::strcpy(format, "%0.5d");
            return;
        }
        // A NaN or vanishing range gets the most digits.
        double const p = std::isnan(g) ? 9 : std::min(3 - g, 9.0);
        std::snprintf(format, 7, "%%0.%df", int(p) % 10);
        return;
    }
    if (step <= 0 || std::log10(std::fabs(step)) >= 0 ||
        std::fabs(std::log10(std::fabs(step))) < 1e-10)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%0.10g", step);
    int p = 0;
    if (char const* dot = std::strchr(text, '.'))
        p = int(std::strlen(dot + 1));
    else if (char const* e = std::strchr(text, 'e'))
        p = std::abs(std::atoi(e + 1));
    p = std::min(p, 9);
    if (p > 4 && std::fabs(low) < 1 && std::fabs(high) < 1) {
        // As many digits as tell neighbouring ticks apart: one decimal for
        // ticks near 0, more far from it (0.45862 by 2e-5 is 4.5862e-1).
        double const top = std::floor(std::log10(std::max(std::fabs(low), std::fabs(high))));
        double const q = top - std::floor(std::log10(std::fabs(step)));
        int const digits = std::isfinite(q) ? int(std::min(std::max(q, 1.0), 9.0)) : 1;
        std::snprintf(format, 7, "%%0.%de", digits);
    } else {
        std::snprintf(format, 7, "%%0.%df", p % 10);
    }
}

void SharedTools::formatTickLabel(char* label)
{
    char* e = std::strstr(label, "e+");
    if (!e)
        e = std::strstr(label, "e-");
    if (!e || std::strlen(e) != 5 || e[2] != '0')
        return;
    if (e[3] == '0') {
        e[2] = e[4];
        e[3] = '\0';
    } else {
        e[2] = e[3];
        e[3] = e[4];
        e[4] = '\0';
    }
}

void SharedTools::formatTickNumber(double value, char* buffer, unsigned size, char const* format)
{
    if (!buffer || size == 0)
        return;
    int written;
    std::size_t const len = std::strlen(format);
    if (len && (format[len - 1] == 'd' || format[len - 1] == 'i')) {
        // An integer conversion never gets a double: the value is rounded.
        double r = std::round(value);
        if (r == 0)
            r = 0;
        written = std::snprintf(buffer, size, "%.0f", r);
    } else {
        written = std::snprintf(buffer, size, format, value);
    }
    if (written < 0)
        buffer[0] = '\0';
    buffer[size - 1] = '\0';
    char* e = std::strchr(buffer, 'e');
    if (!e)
        e = std::strchr(buffer, 'E');
    if (!e || (e[1] != '+' && e[1] != '-'))
        return;
    char* digits = e + 2;
    char* p = digits;
    while (p[0] == '0' && p[1] >= '0' && p[1] <= '9')
        ++p;
    if (p != digits)
        std::memmove(digits, p, std::strlen(p) + 1);
}
