// Helpers of the plot library (lib/plot.kx) for its two hot loops: the
// values of a function over a mesh, and the text of the points it writes.
// Each gives what the library's own code gives for the same input, only
// without a procedure call per point.
//
// _plotsample(f, x, xs, bounds) is the samples of a graph:
//   map(xs, t -> plot::sample1(f, x, t));
// _plotsample(f, x, xs, y, ys, bounds) the rows of a surface's mesh:
//   map(ys, t -> map(xs, h -> plot::meshpt(o, [], f, x, h, y, t))).
// _plotsample(f, x, xs, y, ys, bounds, TRUE) is [rows, errors, large] with
// those rows and, in the order of the rows, the mesh points [k, i] (row k
// of ys, column i of xs, from 1) where f cannot be computed (errors) or
// has a value beyond the doubles (large): plot::meshlost([f], x, xs, y,
// ys, rows).
// A value is traperror(float(subs(f, x = h, y = t))) made finite as
// plot::finite makes it, with bounds = [1.0e308, 1.0e-307, 0.0] the
// library's own numbers: FAIL where there is none.
//
// _plotgraph(f, x, xs, bounds) is the points of a graph without the
// samples around them:
//   map(xs, t -> (q := plot::sample1(f, x, t); if q = FAIL then q else q[2]))
// _plotgraph(f, x, xs, bounds, TRUE) is [points, errors, large] with those
// points and, ascending, the indices i (from 1) whose xs[i] is a float
// where f cannot be computed (errors) or has a value beyond the doubles
// (large): plot::lost([f], x, xs, points).
//
// _plotgrid(a, b, n, bounds) is the n points of plot::grid from a to b:
//   [finite(float(a + i*(b - a)/(n - 1))) $ i = 0..n - 1] for rational a, b,
//   [(a*(n - 1 - i) + b*i)/(n - 1) $ i = 0..n - 1] for floats a, b.
//
// _plotsteps(s, dn, up, w4) is [steps, fails, lone] for the samples s of a
// graph ([t, [t, y]], its points [t, y], or FAIL): steps holds, ascending,
// every i from 2 whose samples s[i - 1] and s[i] have values with
// |s[i][y] - s[i - 1][y]| > w4 or one of them above up or below dn, and
// possibly a few more whose difference or value lies within rounding of
// those bounds (the library checks each); fails every i with s[i] = FAIL
// beside a sample with one; lone every such i whose difference is more than
// 4 times that of each neighbouring pair with values (one at least) and more
// than w4/250, again with the few within rounding (plot::lone checks each).
//
// _plotpoints(s) is map(s, q -> if q = FAIL then FAIL else q[2] end_if).
//
// _plotsplice(s, [i1 = l1, i2 = l2, ...]) is s with the elements of each
// list l put before s[i]: what the discontinuity search makes of the
// points it found.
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
MMMTheader* MPL_eval_graph(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MPL_eval_grid(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MPL_eval_steps(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MPL_eval_points(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MPL_eval_splice(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MPL_eval_text(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);

// Appends to out the text expr2text gives the float cell x, and answers
// true, for the floats whose text is worked out here; false (out as it
// was) for the rest.
bool MPL_float_text(MMMTheader* x, std::string& out);

#endif
