// Helpers of the plot library (lib/plot.kx) for its two hot loops: the
// values of a function over a mesh, and the text of the points it writes.
// Each gives what the library's own code gives for the same input, only
// without a procedure call per point.
//
// _plotsample(f, x, xs, bounds) is the samples of a graph:
//   map(xs, t -> plot::sample1(f, x, t));
// _plotsample(f, x, xs, y, ys, bounds) the rows of a surface's mesh:
//   map(ys, t -> map(xs, h -> plot::meshpt(o, [], f, x, h, y, t))).
// A value is traperror(float(subs(f, x = h, y = t))) made finite as
// plot::finite makes it, with bounds = [1.0e308, 1.0e-307, 0.0] the
// library's own numbers: FAIL where there is none.
//
// _plottext(points, pt) is _concat(op(map(points, pt))) for the library's
// point writer pt, "" for no points: points of two or three floats are
// written here, every other point by pt.
#ifndef KALIX_KERNEL_MAIN_MPL_PLOT_H
#define KALIX_KERNEL_MAIN_MPL_PLOT_H

#include <cstdint>
#include <string>

#include "store/mmm_memory.h"

MMMTheader* MPL_eval_sample(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MPL_eval_text(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);

// Appends to out the text expr2text gives the float cell x, and answers
// true, for the floats whose text is worked out here; false (out as it
// was) for the rest.
bool MPL_float_text(MMMTheader* x, std::string& out);

#endif
