// The plot library of the system library in a terminal session: read at
// its first use, defaults on the type domains, and its errors.
#include <expat.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kalix_session.h"
#include "xml/xml_parser.h"

namespace {

TEST(LangPlotLibrary, ReadAtFirstUseWithDefaultsAndErrors) {
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        // a default set before anything else of plot reads the library
        {"plot::Function2d::XMesh := 7:", ""},
        {"plot::Function2d::XMesh;", "7"},
        {"plot::foo;", "FAIL"},
        {"o := plot::Function2d(sin(x), x = 0..1): domtype(o);", "plot::Function2d"},
        {"nops(text2list(plot::document(o), [\"<P2>\"])) div 2;", "7"},
        {"plot::Function2d::XMesh := 0: plot::document(o);",
         "Error: plot::Function2d: wrong value for option XMesh: 0 (an integer > 0 expected) [plot::fail]"},
        {"plot::Function2d::XMesh := 121:", ""},
        // a style names its type and option until a default is given
        {"plot::Curve2d::LineWidth;", "new(plot::StyleRef, \"Curve2d\", LineWidth)"},
        {"plot::Function2d(sin(x), x = 0..1, XMesh = 2, XMesh = 3);",
         "Error: plot::Function2d: option XMesh given twice [plot::fail]"},
        {"plot::Function2d(sin(x), x = 0..1, Title = 3);",
         "Error: plot::Function2d: wrong value for option Title: 3 (a string expected) [plot::fail]"},
        {"plot::Function2d(sin(x), x = 0..1, LineStyle = Wavy);",
         "Error: plot::Function2d: wrong value for option LineStyle: Wavy (one of Dashed, Dotted, Solid "
         "expected) [plot::fail]"},
        {"plot::Function2d(sin(x), x = 0..1, LineColor = [2, 0, 0]);",
         "Error: plot::Function2d: wrong value for option LineColor: [2, 0, 0] ([r, g, b] or [r, g, b, a], "
         "each from 0 to 1 expected) [plot::fail]"},
        {"plot::Function2d(sin(x), x = a..1);",
         "Error: plot::Function2d: the range of x must be real and finite [plot::fail]"},
        {"plot::Function3d(x*y, x = 0..1);",
         "Error: plot::Function3d: wrong arguments: x*y, x = 0..1 [plot::fail]"},
        {"plot::Point2d(1, 2, plot::Point2d(1, 2));",
         "Error: plot::Point2d: takes no plot objects [plot::fail]"},
        {"plot::Point2d(1, 2, plot::Point2d::PointSize = 2);",
         "Error: plot::Point2d: takes no object styles [plot::fail]"},
        {"plot(LineWidth = 2);", "Error: plot: nothing to plot [plot::canvas]"},
        // an empty list of functions is no function
        {"plot([]);", "Error: plot: nothing to plot [plot::canvas]"},
    });
}

// Reading a style, or giving one that is refused, leaves every later plot
// as it was.
TEST(LangPlotLibrary, AReadOrARefusedStyleLeavesLaterPlotsAlone) {
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        {"d0 := plot::document(plot::Function2d(x, x = 0..1, XMesh = 2), plot::Point2d(1, 2)):", ""},
        {"plot::Function2d::Name;", "FAIL"},
        {"bool(plot::document(plot::Function2d(x, x = 0..1, XMesh = 2), plot::Point2d(1, 2)) = d0);", "TRUE"},
        {"plot(plot::Point2d(1, 2), plot::Point2d::Name = \"n\");",
         "Error: plot: wrong arguments: FAIL = \"n\" [plot::fail]"},
        {"plot(plot::Point2d(1, 2), plot::Point2d::Title = \"t\");",
         "Error: plot: no style sets Title [plot::fail]"},
        {"plot(plot::Point2d(1, 2), plot::Scene2d::Name = \"s\");",
         "Error: plot: wrong arguments: FAIL = \"s\" [plot::fail]"},
        // names that are no option, however written
        {"slot(plot::Point2d, x + 1), slot(plot::Point2d, \"a b\"), slot(plot::Point2d, \"a+\");",
         "FAIL, FAIL, FAIL"},
        {"bool(plot::document(plot::Function2d(x, x = 0..1, XMesh = 2), plot::Point2d(1, 2)) = d0);", "TRUE"},
        // a default given by assignment still counts
        {"plot::Point2d::PointSize := 3: strmatch(plot::document(plot::Point2d(1, 2)), "
         "\"ObjStyle Type=\\\"Point2d\\\"[^>]*PointSize=\\\"3.0\\\"\");",
         "TRUE"},
    });
}

// Every type read with options it takes, some it does not, Name and a name
// no type has, in a random order; each read is also given as a style.
// After each pair a small plot of that type must be what it was before;
// a pair that changes it is listed.
TEST(LangPlotLibrary, NoReadOfAnyTypesOptionChangesItsPlots) {
    kxlang::expectNoneBad(
        {{"TEXTWIDTH := 200: PRETTYPRINT := FALSE: bad := []:", ""},
         kxlang::kRandomDefinition,
         {"ex := table(\"Function2d\" = plot::Function2d(x, x = 0..1, XMesh = 2), "
          "\"Curve2d\" = plot::Curve2d([u, u], u = 0..1, UMesh = 2), \"Point2d\" = plot::Point2d(1, 2), "
          "\"Line2d\" = plot::Line2d([0, 0], [1, 1]), \"Polygon2d\" = plot::Polygon2d([[0, 0], [1, 1]]), "
          "\"Group2d\" = plot::Group2d(plot::Point2d(0, 0)), "
          "\"Function3d\" = plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = 2, YMesh = 2), "
          "\"Surface\" = plot::Surface([u, v, u], u = 0..1, v = 0..1, UMesh = 2, VMesh = 2), "
          "\"Curve3d\" = plot::Curve3d([u, u, u], u = 0..1, UMesh = 2), \"Point3d\" = plot::Point3d(1, 2, 3), "
          "\"Polygon3d\" = plot::Polygon3d([[0, 0, 0], [1, 1, 1]]), "
          "\"Group3d\" = plot::Group3d(plot::Point3d(0, 0, 0)), "
          "\"CoordinateSystem2d\" = plot::CoordinateSystem2d(plot::Point2d(1, 2)), "
          "\"CoordinateSystem3d\" = plot::CoordinateSystem3d(plot::Point3d(1, 2, 3)), "
          "\"Scene2d\" = plot::Scene2d(plot::Point2d(1, 2)), \"Scene3d\" = plot::Scene3d(plot::Point3d(1, 2, 3)), "
          "\"Canvas\" = plot::Canvas(plot::Scene2d(plot::Point2d(1, 2)))):",
          ""},
         {"tns := select(map([op(plot::types)], e -> op(e, 1)), t -> bool(t <> \"Default\")): "
          "[nops(tns), nops(select(tns, t -> contains(ex, t)))];",
          "[17, 17]"},
         {"base := table(): for tn in tns do base[tn] := plot::document(ex[tn]) end_for:", ""},
         {"all := [op({op(map([op(plot::types)], e -> op(map([op(op(e, 2)[4])], q -> expr2text(op(q, 1))))))})]:",
          ""}},
        2047,
        {"for tn in tns do "
         "own := map([op(plot::types[tn][4])], q -> expr2text(op(q, 1))); "
         "names := [op(map([$1..16], i -> own[1 + rnd(nops(own))])), "
         "op(map([$1..4], i -> all[1 + rnd(nops(all))])), \"Name\", \"Foo\"]; "
         "while nops(names) > 0 do "
         "i := 1 + rnd(nops(names)); opt := names[i]; names := [op(names, 1..i - 1), op(names, i + 1..nops(names))]; "
         "slot(slot(plot, tn), opt); "
         "e := traperror(plot::document(ex[tn], slot(slot(plot, tn), opt) = 1)); "
         "if e <> 0 and e <> 1028 then bad := append(bad, [tn, opt, e]) end_if; "
         "if traperror((d := plot::document(ex[tn]))) <> 0 then bad := append(bad, [tn, opt, \"error\"]) "
         "elif d <> base[tn] then bad := append(bad, [tn, opt, \"changed\"]) end_if "
         "end_while end_for:"});
}

TEST(LangPlotLibrary, ALibraryPathWithoutItIsAnError) {
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        {"LIBPATH := \"/nonexistent/\":", ""},
        {"plot(plot::Point2d(1, 2));",
         "Error: the plot library \"plot.kx\" is in no folder of LIBPATH [plot::make_slot]"},
    });
}

// Helpers typed into the session: the number of times s stands in the
// document d, the y values of its 2D points and the positions of its
// asymptotes.
const std::vector<kxlang::Case> kDocHelpers{
    {"TEXTWIDTH := 200:", ""},
    {"count := (d, s) -> nops(select(text2list(d, [s]), t -> bool(t = s))):", ""},
    {"ys := proc(d) local l; begin l := text2list(d, [\"<P2>\", \"</P2>\"]); "
     "map(select([$1..nops(l) - 1], i -> bool(l[i] = \"<P2>\")), "
     "i -> text2expr(text2list(l[i + 1], [\" \"])[3])) end_proc:",
     ""},
    {"asy := proc(d) local l; begin l := text2list(d, [\"<VerticalAsymptote Position=\\\"\", \"\\\"\"]); "
     "map(select([$1..nops(l) - 1], i -> bool(l[i] = \"<VerticalAsymptote Position=\\\"\")), "
     "i -> text2expr(l[i + 1])) end_proc:",
     ""},
};

// and the y values of each line of the document, and the set of how many
// distinct values the lines have
const std::vector<kxlang::Case> kRunHelpers{
    {"runs := d -> map(text2list(d, [\"<Poly2d\"])[2..-1], ys):", ""},
    {"flat := d -> {op(map(select(runs(d), r -> nops(r) > 0), r -> nops({op(r)})))}:", ""},
};

std::vector<kxlang::Case> withHelpers(std::vector<kxlang::Case> cases) {
    cases.insert(cases.begin(), kDocHelpers.begin(), kDocHelpers.end());
    return cases;
}

TEST(LangPlotLibrary, TheEverydayCallGraphsFunctionsInDistinctColours) {
    kxlang::expectAll(withHelpers({
        {"d := plot::document(sin(x), x = 0..2*PI):", ""},
        {"[count(d, \"<Obj2d Type=\\\"Function2d\\\"\"), count(d, \"<Poly2d\"), count(d, \"<P2>\")];", "[1, 1, 121]"},
        // three functions: the first keeps the standard red, the others
        // take the next colours of the palette; a point keeps its own
        {"d := plot::document(sin(x), [cos(x), x^2], x = 0..2*PI, plot::Point2d(1, 1)):", ""},
        {"[count(d, \"<Obj2d Type=\\\"Function2d\\\"\"), count(d, \"<Obj2d Type=\\\"Function2d\\\">\"), "
         "count(d, \"LineColor=\\\"#0059d9\\\"\"), count(d, \"LineColor=\\\"#009933\\\"\"), "
         "count(d, \"<Obj2d Type=\\\"Point2d\\\">\")];",
         "[3, 1, 1, 1, 1]"},
        // a colour of the user's own takes no colour of the palette
        {"d := plot::document(plot::Function2d(x, x = 0..1, LineColor = [0, 0, 1]), x^2, x^3, x = 0..1):", ""},
        {"[count(d, \"LineColor=\\\"#0000ff\\\"\"), count(d, \"<Obj2d Type=\\\"Function2d\\\">\"), "
         "count(d, \"LineColor=\\\"#0059d9\\\"\")];",
         "[1, 1, 1]"},
        {"d := plot::document(x*y, x^2 - y^2, x = 0..1, y = -1..1):", ""},
        {"[count(d, \"<Obj3d Type=\\\"Function3d\\\"\"), count(d, \"FillColor=\\\"#0059d9\\\"\")];", "[2, 1]"},
        {"plot(sin(x));", "Error: plot: sin(x) needs a range, as in plot(sin(x), x = a..b) [plot::canvas]"},
        {"plot(sin(x), x = 0..1, y = 0..1, z = 0..1);",
         "Error: plot: one range for a graph, two for a surface: x = 0..1, y = 0..1, z = 0..1 [plot::canvas]"},
        {"plot(\"sin\", x = 0..1);", "Error: plot: not a plot object or a function: \"sin\" [plot::canvas]"},
    }));
}

TEST(LangPlotLibrary, EmptyPlotsAndBadObjectsSayWhy) {
    kxlang::expectAll(withHelpers({
        {"plot(plot::Function2d(x + y, x = 0..1));",
         "Error: plot::Function2d: the function x + y has a free variable y besides x [plot::fail]"},
        {"plot(plot::Function3d(a*x + b, x = 0..1, y = 0..1));",
         "Error: plot::Function3d: the function b + a*x has free variables a, b besides x, y [plot::fail]"},
        {"plot(plot::Curve2d([u, atan(u)], u = 0..1));",
         "Error: plot::Curve2d: the function atan(u) gives atan(1/2) at u = 1/2, not a number [plot::fail]"},
        {"plot::document(plot::Function2d(sqrt(x), x = -2..-1)):",
         "Warning: plot::Function2d: nothing to draw: sqrt(x) has no real value on x = -2..-1 [plot::unseen]"},
        {"plot::document(plot::Function2d(exp(exp(x)), x = 100..200)):",
         "Warning: plot::Function2d: nothing to draw: exp(exp(x)) cannot be computed (Exponent of a real "
         "number is too large) on x = 100..200 [plot::unseen]"},
        // the coordinate that has a value is not blamed
        {"plot::document(plot::Curve2d([u, sqrt(-1 - u^2)], u = 0..1)):",
         "Warning: plot::Curve2d: nothing to draw: u, sqrt(- 1.0*u^2 - 1.0) has no real value on u = 0..1 "
         "[plot::unseen]"},
        // a graph that loses many of its points says why and where
        {"plot::document(plot::Function2d(exp(x), x = 0..1000)):",
         "Warning: plot::Function2d: exp(x) has no value that a double holds at 35 of the 121 points of x = "
         "0..1000, from x = 716.6666667 to x = 1000.0; the graph leaves them out [plot::gaps]"},
        {"plot::document(plot::Function2d(sin(x), x = -1e300..1e300)):",
         "Warning: plot::Function2d: sin(x) cannot be computed (Loss of precision) at 120 of the 121 points "
         "of x = -1.0e300..1.0e300, from x = -1.0e300 to x = 1.0e300; the graph leaves them out "
         "[plot::gaps]"},
        // but not for a pole on the mesh, nor for values that are not real
        {"plot::document(plot::Function2d(1/x, x = -1..1)):", ""},
        {"plot::document(plot::Function2d(sqrt(x), x = -1..1)):", ""},
        {"plot(plot::Implicit2d(x^2 + y^2 - 1, x = -1..1, y = -1..1));",
         "Error: plot::Implicit2d: there is no such plot type"},
        {"plot(FAIL);", "Error: plot: an argument is FAIL, not a plot object or a function [plot::canvas]"},
        // a variable has one range; the animation parameter is another variable
        {"plot::Surface([u, v, 1], u = 0..1, u = 0..1);", "Error: plot::Surface: two ranges of u [plot::fail]"},
        {"plot::Function2d(sin(x), x = 0..1, x = 0..2);", "Error: plot::Function2d: two ranges of x [plot::fail]"},
        {"plot::Curve3d([u, u, a], u = 0..1, a = 0..1, a = 1..2);",
         "Error: plot::Curve3d: two ranges of a [plot::fail]"},
        {"plot(x*y, x = 0..1, x = 0..1);", "Error: plot: two ranges of x [plot::fail]"},
        {"plot::foo;", "FAIL"},
        // a huge mesh is refused before anything is sampled, and the error
        // is the one lasterror gives, not an older one
        {"traperror(1/z): 1/0;", "Error: Division by zero"},
        {"plot(plot::Function2d(sin(x), x = 0..1, XMesh = 10^9));",
         "Error: plot::Function2d: the mesh asks for 1000000000 points, more than the 1000000 an object may "
         "have [plot::fail]"},
        {"lasterror();",
         "Error: plot::Function2d: the mesh asks for 1000000000 points, more than the 1000000 an object may "
         "have [plot::fail]"},
        {"plot(plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = 2000, YMesh = 1000));",
         "Error: plot::Function3d: the mesh asks for 2000000 points, more than the 1000000 an object may "
         "have [plot::fail]"},
    }));
}

// Points lost to errors or to values beyond the doubles are told, however
// few, on the mesh and with AdaptiveMesh alike; values that are not real
// and lone points such as a pole on the mesh are not.
TEST(LangPlotLibrary, LostPointsAreToldOnEverySamplingRoad) {
    const std::string exp1000 =
        "Warning: plot::Function2d: exp(x) has no value that a double holds at 35 of the 121 points of x = "
        "0..1000, from x = 716.6666667 to x = 1000.0; the graph leaves them out [plot::gaps]";
    kxlang::expectAll({
        {"TEXTWIDTH := 200:", ""},
        {"plot::document(plot::Function2d(exp(x), x = 0..1000)):", exp1000},
        {"plot::document(plot::Function2d(exp(x), x = 0..1000, AdaptiveMesh = 2)):", exp1000},
        {"plot::document(plot::Function2d(exp(x), x = 0..740)):",
         "Warning: plot::Function2d: exp(x) has no value that a double holds at 5 of the 121 points of x = "
         "0..740, from x = 715.3333333 to x = 740.0; the graph leaves them out [plot::gaps]"},
        {"plot::document(plot::Curve2d([u, exp(u)], u = 0..1000, AdaptiveMesh = 1)):",
         "Warning: plot::Curve2d: exp(u) has no value that a double holds at 35 of the 121 points of u = "
         "0..1000, from u = 716.6666667 to u = 1000.0; the curve leaves them out [plot::gaps]"},
        // the values that are not real and the singularity at 0 are not
        // counted with the values beyond the doubles
        {"plot::document(ln(x) + exp(x), x = -1..1000):",
         "Warning: plot::Function2d: exp(x) + ln(x) has no value that a double holds at 35 of the 121 points "
         "of x = -1..1000, from x = 716.3833333 to x = 1000.0; the graph leaves them out [plot::gaps]"},
        {"plot::document(ln(x), x = -1..1):", ""},
        {"plot::document(plot::Function2d(ln(x), x = -1..1, AdaptiveMesh = 2)):", ""},
        {"plot::document(plot::Curve2d([u, 1/u], u = -1..1)):", ""},
    });
}

// Surfaces and 3D curves tell their lost points by the same rule: a cause
// is told when it takes a whole cell of the mesh, on the kernel's road and
// the library's (with a colour function) alike; a pole on the mesh, a line
// of them or a crossing of two, and values that are not real, are not.
TEST(LangPlotLibrary, SurfacesAndSpaceCurvesTellTheirLostPoints) {
    const std::string exp3 =
        "has no value that a double holds at 34 of the 625 points of x = 0..1000, y = 0..1, from x = 750.0, y = "
        "0.75 to x = 1000.0, y = 1.0; the surface leaves them out [plot::gaps]";
    kxlang::expectAll({
        {"TEXTWIDTH := 400:", ""},
        {"plot::document(plot::Function3d(exp(x*y), x = 0..1000, y = 0..1)):",
         "Warning: plot::Function3d: exp(x*y) " + exp3},
        {"plot::document(plot::Function3d(exp(x*y), x = 0..1000, y = 0..1, FillColorFunction = [0, 0, 1])):",
         "Warning: plot::Function3d: exp(x*y) " + exp3},
        {"plot::document(plot::Surface([x, y, exp(x*y)], x = 0..1000, y = 0..1)):",
         "Warning: plot::Surface: exp(x*y) " + exp3},
        {"plot::document(plot::Function3d(y + sin(x), x = -1e300..1e300, y = 0..1)):",
         "Warning: plot::Function3d: y + sin(x) cannot be computed (Loss of precision) at 600 of the 625 points "
         "of x = -1.0e300..1.0e300, y = 0..1, from x = -1.0e300, y = 0.0 to x = 1.0e300, y = 1.0; the surface "
         "leaves them out [plot::gaps]"},
        {"plot::document(plot::Curve3d([u, u, exp(u)], u = 0..1000)):",
         "Warning: plot::Curve3d: exp(u) has no value that a double holds at 35 of the 121 points of u = 0..1000, "
         "from u = 716.6666667 to u = 1000.0; the curve leaves them out [plot::gaps]"},
        {"plot::document(1/(x^2 + y^2), sqrt(x*y), 1/(x - y), 1/(x*y), x = -1..1, y = -1..1):", ""},
        // a line of errors beside values that are not real
        {"plot::document(plot::Surface([u, v, 1/u + ln(-v)], u = -1..1, v = -1..1/2)):", ""},
    });
}

// A staircase is cut at every jump, however small against its range, and
// keeps its last value; steep but continuous pieces stay whole.
TEST(LangPlotLibrary, StaircasesAreCutAtEveryJump) {
    std::vector<kxlang::Case> cases = withHelpers(kRunHelpers);
    for (kxlang::Case c : std::vector<kxlang::Case>{
             {"d := plot::document(floor(x), x = -3..3): [count(d, \"<Poly2d\"), flat(d), min(op(ys(d))), "
              "max(op(ys(d)))];",
              "[7, {1}, -3.0, 3.0]"},
             {"d := plot::document(3*ceil(x/2), x = -5..5): [count(d, \"<Poly2d\"), flat(d)];", "[6, {1}]"},
             // jumps on a slope
             {"d := plot::document(round(x)/2 + x, x = -3..3): [count(d, \"<Poly2d\"), "
              "count(d, \"<VerticalAsymptote\")];",
              "[7, 0]"},
             {"d := plot::document(tanh(50*x), x = -3..3): [count(d, \"<Poly2d\"), "
              "count(d, \"<VerticalAsymptote\")];",
              "[1, 0]"},
             {"d := plot::document(x^(1/3), x = 0..1): count(d, \"<Poly2d\");", "1"},
         })
        cases.push_back(c);
    kxlang::expectAll(cases);
}

// Where the function stops having real values between two mesh points, or
// at a singularity that is no pole, the line runs on to within a two
// thousandth of the range of that edge; beyond it nothing is drawn. So it
// does with AdaptiveMesh and without the search of discontinuities.
TEST(LangPlotLibrary, TheLineRunsToTheEdgeOfItsRealValues) {
    kxlang::expectAll(withHelpers({
        {"xs := proc(d) local l; begin l := text2list(d, [\"<P2>\", \"</P2>\"]); "
         "map(select([$1..nops(l) - 1], i -> bool(l[i] = \"<P2>\")), "
         "i -> text2expr(text2list(l[i + 1], [\" \"])[1])) end_proc:",
         ""},
        {"edge := (d, e) -> [count(d, \"<Poly2d\"), bool(min(op(xs(d))) >= float(e)), "
         "bool(min(op(xs(d))) <= e + 1/1000)]:",
         ""},
        {"edge(plot::document(ln(x), x = -1..1), 0);", "[1, TRUE, TRUE]"},
        {"edge(plot::document(sqrt(x - 1/200), x = -1..1), 1/200);", "[1, TRUE, TRUE]"},
        {"edge(plot::document(plot::Function2d(sqrt(x - 1/200), x = -1..1, XMesh = 4001)), 1/200);",
         "[1, TRUE, TRUE]"},
        {"roads := [[AdaptiveMesh = 2], [AdaptiveMesh = 3]]:", ""},
        {"map(roads, r -> edge(plot::document(plot::Function2d(ln(x), x = -1..1, op(r))), 0));",
         "[[1, TRUE, TRUE], [1, TRUE, TRUE]]"},
        {"map(roads, r -> edge(plot::document(plot::Function2d(sqrt(x - 1/200), x = -1..1, op(r))), 1/200));",
         "[[1, TRUE, TRUE], [1, TRUE, TRUE]]"},
        // without the search of discontinuities the graph keeps its mesh
        {"edge(plot::document(plot::Function2d(ln(x), x = -1..1, DiscontinuitySearch = FALSE)), 0);",
         "[1, TRUE, FALSE]"},
        // both edges of a stretch with values
        {"d := plot::document(sqrt(1/4 - x^2), x = -1..1): [count(d, \"<Poly2d\"), "
         "bool(min(op(xs(d))) < -1/2 + 1/1000), bool(max(op(xs(d))) > 1/2 - 1/1000), "
         "bool(min(op(ys(d))) < 0.05)];",
         "[1, TRUE, TRUE, TRUE]"},
    }));
}

TEST(LangPlotLibrary, PolesCutTheGraphGiveAsymptotesAndKeepTheBulkInView) {
    kxlang::expectAll(withHelpers({
        // tan: three pieces, asymptotes at both poles, and the line leads up
        // to them without far values
        {"d := plot::document(tan(x), x = -PI..PI):", ""},
        {"[count(d, \"<Poly2d\"), count(d, \"<VerticalAsymptote Position=\\\"-1.570796327\\\">\"), "
         "count(d, \"<VerticalAsymptote Position=\\\"1.570796327\\\">\")];",
         "[3, 1, 1]"},
        {"y := ys(d): [bool(max(op(map(y, abs))) < 100), bool(max(op(y)) > 15), bool(min(op(y)) < -15)];",
         "[TRUE, TRUE, TRUE]"},
        // the line is kept within round bounds, where an axis ends, so that
        // the branches reach the frame
        {"[min(op(y)), max(op(y))];", "[-20.0, 20.0]"},
        {"y := ys(plot::document(1/sin(x), x = -PI..PI)): [min(op(y)), max(op(y))];", "[-20.0, 20.0]"},
        {"y := ys(plot::document(1/x, x = -1..1)): [min(op(y)), max(op(y))];", "[-30.0, 30.0]"},
        // a pole on a mesh point, one between mesh points, and a jump
        {"d := plot::document(plot::Function2d(1/x^2, x = -1..1)): [count(d, \"<Poly2d\"), "
         "count(d, \"<VerticalAsymptote Position=\\\"0.0\\\">\")];",
         "[2, 1]"},
        {"d := plot::document(plot::Function2d(1/(x - 1/3), x = 0..1, XMesh = 10)): [count(d, \"<Poly2d\"), "
         "count(d, \"<VerticalAsymptote\")];",
         "[2, 1]"},
        {"d := plot::document(plot::Function2d(floor(x), x = 0..5/2)): [count(d, \"<Poly2d\"), "
         "count(d, \"<VerticalAsymptote\")];",
         "[3, 0]"},
        // steep is not a pole
        {"d := plot::document(plot::Function2d(arctan(1000*x), x = -1..1)): [count(d, \"<Poly2d\"), "
         "count(d, \"<VerticalAsymptote\")];",
         "[1, 0]"},
        {"d := plot::document(plot::Function2d(tan(x), x = -PI..PI, DiscontinuitySearch = FALSE)): "
         "[count(d, \"<Poly2d\"), count(d, \"<VerticalAsymptote\")];",
         "[1, 0]"},
        // with AdaptiveMesh a pole on the mesh is found as without; without
        // the search the line keeps to the mesh
        {"d := plot::document(plot::Function2d(1/x, x = -1..1, AdaptiveMesh = 2)): [count(d, \"<Poly2d\"), "
         "count(d, \"<VerticalAsymptote Position=\\\"0.0\\\">\")];",
         "[2, 1]"},
        {"d := plot::document(plot::Function2d(1/x, x = -1..1, DiscontinuitySearch = FALSE)): "
         "[count(d, \"<Poly2d\"), count(d, \"<VerticalAsymptote\"), max(op(map(ys(d), abs)))];",
         "[2, 0, 60.0]"},
        // a pole of even order between two mesh points
        {"d := plot::document(1/x^2, x = -3/10..1): [count(d, \"<Poly2d\"), map(asy(d), p -> bool(abs(p) < 10^(-9)))];",
         "[2, [TRUE]]"},
        // values that are all alike but at a pole
        {"y := ys(plot::document(1 + 1/(1000*x)^40, x = -1..1)): [min(op(y)), max(op(y))];", "[1.0, 2.0]"},
    }));
}

// Growth beyond the doubles towards a finite value is no pole: exp(x) on
// 0..712 runs on to where its values end (at ln(10^308)) without an
// asymptote, on the mesh and with AdaptiveMesh, and so does a narrow bump
// beyond the doubles between two mesh points; a pole that outgrows the
// doubles between them keeps its asymptote.
TEST(LangPlotLibrary, FastGrowthToAFiniteValueIsNoPole) {
    kxlang::expectAll(withHelpers({
        {"xs := proc(d) local l; begin l := text2list(d, [\"<P2>\", \"</P2>\"]); "
         "map(select([$1..nops(l) - 1], i -> bool(l[i] = \"<P2>\")), "
         "i -> text2expr(text2list(l[i + 1], [\" \"])[1])) end_proc:",
         ""},
        {"ends := d -> [count(d, \"<Poly2d\"), count(d, \"<VerticalAsymptote\"), "
         "bool(abs(max(op(xs(d))) - 709.1962086) < 712/1000)]:",
         ""},
        {"ends(plot::document(exp(x), x = 0..712));", "[1, 0, TRUE]"},
        {"ends(plot::document(plot::Function2d(exp(x), x = 0..712, AdaptiveMesh = 2)));", "[1, 0, TRUE]"},
        {"d := plot::document(exp(800 - 10^7*(x - 1/2 - 1/240)^2), x = 0..1): "
         "[count(d, \"<Poly2d\"), count(d, \"<VerticalAsymptote\")];",
         "[2, 0]"},
        {"d := plot::document(1/(x - 1/2 - 1/240)^40, x = 0..1): [count(d, \"<Poly2d\"), "
         "count(d, \"<VerticalAsymptote\")];",
         "[2, 1]"},
    }));
}

// Random members of families with poles and without: exp(k*x) up to and
// beyond the doubles, x^n, 1/(x - c) with c inside, at the ends or just
// outside, and tan(k*x), on random ranges and meshes, plain, with
// AdaptiveMesh or without the search: an asymptote stands at each pole in
// the range and nowhere else (none without the search), and a graph of
// exp runs on to where its values end.
TEST(LangPlotLibrary, AsymptotesStandAtPolesAlone) {
    kxlang::expectNoneBad(
        withHelpers({{"bad := []:", ""},
                     kxlang::kRandomDefinition,
                     {"xs := proc(d) local l; begin l := text2list(d, [\"<P2>\", \"</P2>\"]); "
                      "map(select([$1..nops(l) - 1], i -> bool(l[i] = \"<P2>\")), "
                      "i -> text2expr(text2list(l[i + 1], [\" \"])[1])) end_proc:",
                      ""},
                     // the warnings of lost points are told in their own tests
                     {"plot::Function2d: plot::gaps := proc() begin null() end_proc:", ""}}),
        2026,
        {"for it from 1 to 40 do fam := rnd(4); road := rnd(3); n := 41 + rnd(120); "
         "a := (rnd(41) - 20)/10; b := a + (1 + rnd(30))/10; edge := FAIL; "
         "if fam = 0 then k := (1 + rnd(8))/(1 + rnd(3))*(-1)^rnd(2); e := 700 + rnd(40)/2; "
         "[a, b] := sort([e/k, (e - 20 - rnd(500))/k]); f := exp(k*x); cs := []; "
         "edge := (if e <= 709.1962086 then e/k else 709.1962086/k end_if) "
         "elif fam = 1 then m := [-6, -5, -4, -3, -2, -1, 1, 2, 3][1 + rnd(9)]; f := x^m; "
         "cs := (if m < 0 and a <= 0 and b >= 0 then [0] else [] end_if) "
         "elif fam = 2 then c := [a, b, a + (b - a)*rnd(1001)/1000, b + (b - a)*(1 + rnd(9))/1000][1 + rnd(4)]; "
         "f := 1/(x - c); cs := (if c <= b then [c] else [] end_if) "
         "else k := [1, 2, 3, 1/2][1 + rnd(4)]; f := tan(k*x); "
         "cs := select([((j + 1/2)*PI/k) $ j = -8..7], c -> bool(float(c) >= a) and bool(float(c) <= b)) end_if; "
         "d := plot::document(plot::Function2d(f, x = a..b, XMesh = n, "
         "op([[], [AdaptiveMesh = 2], [DiscontinuitySearch = FALSE]][road + 1]))); "
         "p := asy(d); if road = 2 then cs := []; edge := FAIL end_if; ok := bool(nops(p) = nops(cs)); "
         "if ok then ok := _and(TRUE, op(map([$1..nops(p)], i -> bool(abs(p[i] - float(cs[i])) <= (b - a)/10^6)))) "
         "end_if; "
         "if edge <> FAIL then q := xs(d); q := (if edge > 0 then max(op(q)) else min(op(q)) end_if); "
         "ok := ok and bool(abs(q - edge) <= (b - a)/1000) end_if; "
         "if not ok then bad := append(bad, [f, a, b, n, road, p]) end_if end_for:"});
}

// Random poles a/(x - c) + b: every point lies on the graph (or on the
// edge of the band the line is kept in), one asymptote stands at c, and no
// piece of the line crosses it.
TEST(LangPlotLibrary, RandomPolesAreFoundAndNeverCrossed) {
    kxlang::expectNoneBad(
        withHelpers({{"bad := []:", ""}, kxlang::kRandomDefinition,
                     {"across := (r, c) -> bool(min(op(r)) < c) and bool(max(op(r)) > c):", ""},
                     {"xs := proc(d) local l; begin l := text2list(d, [\"<P2>\", \"</P2>\"]); "
                      "map(select([$1..nops(l) - 1], i -> bool(l[i] = \"<P2>\")), "
                      "i -> text2expr(text2list(l[i + 1], [\" \"])[1])) end_proc:",
                      ""}}),
        126,
        {"for k from 1 to 12 do "
         "a := (rnd(19) - 9)/2; if a = 0 then a := 1 end_if; b := rnd(7) - 3; c := (rnd(1999) - 999)/1000; "
         "n := 5 + rnd(60); f := a/(x - c) + b; "
         "d := plot::document(plot::Function2d(f, x = -1..1, XMesh = n)); "
         "p := xs(d); q := ys(d); l := text2list(d, [\"<Poly2d\", \"</Poly2d>\"]); "
         "on := _and(op(map([$1..nops(p)], i -> bool(abs(q[i] - float(subs(f, x = p[i]))) <= "
         "10^(-6)*(1 + abs(q[i]))) or bool(q[i] = max(op(q))) or bool(q[i] = min(op(q)))))); "
         "one := bool(count(d, \"<VerticalAsymptote\") = 1); "
         "cross := _or(FALSE, op(map(select([$1..nops(l) - 2], i -> bool(l[i] = \"<Poly2d\")), "
         "i -> across(xs(l[i + 1]), c)))); "
         "if not on or not one or cross then bad := append(bad, [a, b, c, n, on, one, cross]) end_if "
         "end_for:"});
}

TEST(LangPlotLibrary, ASurfaceKeepsEveryCellWithValuesAtItsCorners) {
    kxlang::expectAll(withHelpers({
        // the row and the column through 0 have no values: four blocks of
        // two by two points remain instead of nothing
        {"d := plot::document(plot::Function3d(1/(x*y), x = -1..1, y = -1..1, XMesh = 5, YMesh = 5)):", ""},
        {"[count(d, \"<Mesh3d UMesh=\\\"2\\\" VMesh=\\\"2\\\">\"), count(d, \"<Mesh3d\"), count(d, \"<P3>\")];",
         "[4, 4, 16]"},
        // one hole: the rows around it are cut, the rest stays one block
        {"d := plot::document(plot::Function3d(1/(x^2 + y^2), x = -1..1, y = -1..1, XMesh = 5, YMesh = 5)):", ""},
        {"[count(d, \"<Mesh3d UMesh=\\\"5\\\" VMesh=\\\"2\\\">\"), count(d, \"<Mesh3d UMesh=\\\"2\\\" VMesh=\\\"3\\\">\"), "
         "count(d, \"<Mesh3d\")];",
         "[2, 2, 4]"},
        {"d := plot::document(plot::Function3d(x*y, x = -1..1, y = -1..1, XMesh = 5, YMesh = 4)):", ""},
        {"[count(d, \"<Mesh3d UMesh=\\\"5\\\" VMesh=\\\"4\\\">\"), count(d, \"<Mesh3d\")];", "[1, 1]"},
    }));
}

// The kernel's helpers of the plot library give what the library's own
// code gives: the text of points as plot::pt writes them, at random
// precisions, with trailing zeroes kept or not, and the samples of graphs
// and surfaces as plot::sample1 and plot::meshpt take them, where values
// are missing, complex, beyond the doubles or raise errors (also where
// x = h alone raises one, as the surface sampler keeps subs(f, x = h) for
// a column).
TEST(LangPlotLibrary, TheKernelHelpersGiveTheLibrarysOwnResults) {
    const std::string points =
        "for it from 1 to 800 do d := 1 + rnd(30); DIGITS := d; "
        "u := float((rnd(10^(1 + rnd(d + 3))) + 1)/(1 + rnd(7)))*10.0^(rnd(90) - 45)*(-1)^rnd(2); "
        "ps := [[u, -u, float(rnd(1000))/8], [u, 10.0^(rnd(40) - 20)], [u, 1, \"#ff0000\"]]; "
        "if _plottext(ps, plot::pt) <> _concat(op(map(ps, plot::pt))) then "
        "bad := append(bad, [d, u]) end_if; DIGITS := 10 end_for:";
    kxlang::expectNoneBad({{"PRETTYPRINT := FALSE:", ""},
                           kxlang::kRandomDefinition,
                           {"s := 7: bad := []:", ""},
                           {"_plottext([], plot::pt);", "\"\""}},
                          {points, "_pref(TrailingZeroes = TRUE):", points,
                           "_pref(TrailingZeroes = FALSE):"});
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""},
         {"fs := [sin(x)*cos(y), 1/(x*y), sqrt(x - y), ln(x*y), exp(x*y)*10^300, "
          "exp(-1/x^2)/10^300, x + y*I, a*x, abs(x)^y, 1/(x - 1/2), sin(y)/x, gamma(x)*y, 10^308*x*y, "
          "(x + 1)*(y - x)]:",
          ""},
         {"xs := [-1.0, -0.5, 0.0, 1.0e-320, 0.5, 1.0, 3.0, FAIL]: ys := [-2.0, 0.0, 0.75, FAIL]:", ""},
         {"b := [1.0e308, 1.0e-307, 0.0]: bad := []:", ""}},
        {"for f in fs do "
         "if _plotsample(f, x, xs, b) <> map(xs, t -> plot::sample1(f, x, t)) then "
         "bad := append(bad, [f]) end_if; "
         "if _plotgraph(f, x, xs, b) <> map(xs, t -> (q := plot::sample1(f, x, t); "
         "if q = FAIL then q else q[2] end_if)) then "
         "bad := append(bad, [f, Points]) end_if; "
         "g := subs(f, y = 1000); p := _plotgraph(g, x, xs, b); "
         "if _plotgraph(g, x, xs, b, TRUE) <> [p, op(plot::lost([g], x, xs, p))] then "
         "bad := append(bad, [f, Lost]) end_if; "
         "r := _plotsample(f, x, xs, y, ys, b); "
         "if r <> map(ys, t -> map(xs, h -> plot::meshpt(o, [], f, x, h, y, t))) then "
         "bad := append(bad, [f, y]) end_if; "
         "if _plotsample(f, x, xs, y, ys, b, TRUE) <> [r, op(plot::meshlost([f], x, xs, y, ys, r))] then "
         "bad := append(bad, [f, y, Lost]) end_if end_for:"});
    kxlang::expectAll({
        {"_plotsample(x, x, [1.0], y, [1.0]);", "Error: Wrong number of arguments [_plotsample]"},
        {"_plotsample(x, 2, [1.0], [1.0e308, 1.0e-307, 0.0]);", "Error: Illegal argument [_plotsample]"},
        {"_plotsample(x, x, [1.0], y, [1.0], [1.0e308, 1.0e-307, 0.0], 1);", "Error: Illegal argument [_plotsample]"},
        {"_plotsample(1/(x*y), x, [0.0, 1.0], y, [1.0], [1.0e308, 1.0e-307, 0.0], TRUE);",
         "[[[FAIL, [1.0, 1.0, 1.0]]], [[1, 1]], []]"},
        {"_plotgraph(x, x, 1.0, [1.0e308, 1.0e-307, 0.0]);", "Error: Illegal argument [_plotgraph]"},
        {"_plotgraph(x, x, [1.0]);", "Error: Wrong number of arguments [_plotgraph]"},
        {"_plotgraph(x, x, [1.0], [1.0e308, 1.0e-307, 0.0], 1);", "Error: Illegal argument [_plotgraph]"},
        {"_plotgraph(1/x, x, [-1.0, 0.0, 800.0, FAIL], [1.0e308, 1.0e-307, 0.0], FALSE);",
         "[[-1.0, -1.0], FAIL, [800.0, 0.00125], FAIL]"},
        {"_plottext(3, plot::pt);", "Error: Illegal argument [_plottext]"},
    });
}

// The grid, the steps a discontinuity search looks at (from samples or
// from points), the points it puts in and the points of a graph, from the
// kernel, against the library's own interpreted forms, on
// random ends (integers, rationals, floats at several precisions, ends
// beyond the doubles) and random samples whose steps and values sit on
// and next to the bounds.
TEST(LangPlotLibrary, TheGridAndStepHelpersGiveTheLibrarysOwnResults) {
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""},
         kxlang::kRandomDefinition,
         {"s := 11: bad := []: b := plot::bounds:", ""},
         {"gq := proc(a, b, n) local i; begin [plot::finite(float(a + i*(b - a)/(n - 1))) $ i = "
          "0..n - 1] "
          "end_proc: gf := proc(a, b, n) local i; begin [(a*(n - 1 - i) + b*i)/(n - 1) $ i = 0..n "
          "- 1] "
          "end_proc:",
          ""},
         {"pick := k -> [rnd(2001) - 1000, (rnd(2001) - 1000)/(1 + rnd(60)), 10^(300 + "
          "rnd(20))*(-1)^k, "
          "float(rnd(10^6) - 5*10^5)*10.0^(rnd(40) - 20)][1 + rnd(4)]:",
          ""}},
        {"for it from 1 to 300 do DIGITS := 5 + rnd(26); n := 2 + rnd(40); a := pick(0); c := "
         "pick(1); "
         "if domtype(a) = DOM_FLOAT or domtype(c) = DOM_FLOAT then a := float(a); c := float(c); "
         "if plot::finite(a) <> FAIL and plot::finite(c) <> FAIL and _plotgrid(a, c, n, b) <> "
         "gf(a, c, n) then "
         "bad := append(bad, [DIGITS, a, c, n]) end_if "
         "elif _plotgrid(a, c, n, b) <> gq(a, c, n) then bad := append(bad, [DIGITS, a, c, n]) "
         "end_if; "
         "DIGITS := 10 end_for:"});
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""},
         kxlang::kRandomDefinition,
         {"s := 12: bad := []:", ""},
         {"beside := proc(s, i) begin if s[i] <> FAIL then return(FALSE) end_if; "
          "if i > 1 then if s[i - 1] <> FAIL then return(TRUE) end_if end_if; "
          "if i < nops(s) then if s[i + 1] <> FAIL then return(TRUE) end_if end_if; FALSE "
          "end_proc:",
          ""}},
        {"for it from 1 to 300 do lo := float(rnd(2001) - 1000)/(1 + rnd(9)); w := float(1 + "
         "rnd(100))/(1 + rnd(9)); "
         "hi := lo + w; y := lo; ys := []; "
         "for k from 1 to 3 + rnd(30) do "
         "y := [lo, hi, lo - w, hi + w, (lo - w)*(1 - 10.0^-9), (hi + w)*(1 + 10.0^-9), y + w/4, y "
         "- w/4, "
         "y + w/4*(1 + 10.0^-9), y - w/4*(1 - 10.0^-9), float(rnd(10^4))/100 - 50, "
         // flat runs and the smallest lone steps
         "y, y, y + w/1000*(1 + 10.0^-9), y - w/1000*(1 - 10.0^-9)][1 + rnd(15)]; "
         "ys := append(ys, if rnd(5) = 0 then FAIL else y end_if) end_for; "
         "sm := [if ys[k] = FAIL then FAIL else [float(k), [float(k), ys[k]]] end_if $ k = "
         "1..nops(ys)]; "
         "st := _plotsteps(sm, lo - w, hi + w, w/4); "
         "if _plotsteps(_plotpoints(sm), lo - w, hi + w, w/4) <> st or select(st[1], i -> plot::suspect(sm[i - 1], sm[i], lo, hi, w)) <> "
         "select([$2..nops(sm)], i -> plot::suspect(sm[i - 1], sm[i], lo, hi, w)) or "
         "st[2] <> select([$1..nops(sm)], i -> beside(sm, i)) or "
         "select(st[3], i -> plot::lone(sm, i, w)) <> select([$2..nops(sm)], i -> plot::lone(sm, i, w)) or "
         "_plotpoints(sm) <> map(sm, q -> if q = FAIL then FAIL else q[2] end_if) then "
         "bad := append(bad, [lo, w, ys]) end_if; "
         "r := table(); for k from 1 to nops(sm) do if rnd(3) = 0 then r[k] := [FAIL, k/2][1..rnd(3)] end_if end_for; "
         "if _plotsplice(sm, [op(r)]) <> "
         "[op(map([$1..nops(sm)], i -> (if contains(r, i) then op(r[i]) else null() end_if, sm[i])))] then "
         "bad := append(bad, [ys, r]) end_if end_for:"});
    kxlang::expectAll({
        {"_plotgrid(0, 1, 1, plot::bounds);", "Error: Illegal argument [_plotgrid]"},
        {"_plotgrid(0, 1.0, 3, plot::bounds);", "Error: Illegal argument [_plotgrid]"},
        {"_plotgrid(0, 1, 3);", "Error: Wrong number of arguments [_plotgrid]"},
        {"_plotsteps(3, 0.0, 1.0, 0.5);", "Error: Illegal argument [_plotsteps]"},
        {"_plotsteps([], 0, 1.0, 0.5);", "Error: Illegal argument [_plotsteps]"},
        {"_plotpoints([3]);", "Error: Illegal argument [_plotpoints]"},
        {"_plotsplice([1.0], [2 = [3]]);", "Error: Illegal argument [_plotsplice]"},
        {"_plotsplice([1.0], [1 = 3]);", "Error: Illegal argument [_plotsplice]"},
        {"_plotsteps([], 0.0, 1.0, 0.5), _plotpoints([]);", "[[], [], []], []"},
    });
}

// Options of plot(f, x = a..b, ...) go to what takes them: the graphs,
// the canvas, the coordinate system or the scene; a wrong one is blamed on
// plot, with the nearest name or the values it takes.
TEST(LangPlotLibrary, ShortFormOptionsGoWhereTheyBelong) {
    kxlang::expectAll(withHelpers({
        {"d := plot::document(sin(x), x = 0..1, Axes = Origin, GridVisible = TRUE, Title = \"My sine\", "
         "LineWidth = 1, Width = 80, LegendVisible = TRUE):",
         ""},
        {"[count(d, \"<CoordinateSystem2d XGridVisible=\\\"1\\\" YGridVisible=\\\"1\\\" "
         "Axes=\\\"Origin\\\">\"), count(d, \"<Scene2d LegendVisible=\\\"1\\\">\"), "
         "count(d, \"<Canvas Consistent=\\\"1\\\" Width=\\\"80.0\\\">\"), "
         "count(d, \"<Title>My sine</Title>\"), count(d, \"LineWidth=\\\"1.0\\\"\")];",
         "[1, 1, 1, 1, 1]"},
        // a title given once is drawn once, by the first of several graphs
        {"d := plot::document(sin(x), cos(x), x = -PI..PI, Title = \"Two\", TitlePositionY = 1):", ""},
        {"[count(d, \"<Title>Two</Title>\"), count(d, \"<TitlePositionY>\"), "
         "bool(length(text2list(d, [\"<Title>\"])[1]) < length(text2list(d, [\"cos(x)\"])[1]))];",
         "[1, 1, TRUE]"},
        {"d := plot::document(x*y, x = 0..1, y = 0..1, Axes = Frame, ZXRatio = 2):", ""},
        {"[count(d, \"<CoordinateSystem3d Axes=\\\"Frame\\\">\"), count(d, \"<Scene3d ZXRatio\")];",
         "[1, 1]"},
        {"d := plot::document(plot::Point2d(1, 2), plot::Point3d(1, 2, 3), XGridVisible = TRUE):", ""},
        {"count(d, \"XGridVisible=\\\"1\\\">\");", "2"},
        {"plot(sin(x), x = 0..1, LineColour = [1, 0, 0]);",
         "Error: plot: unknown option LineColour; did you mean LineColor? [plot::fail]"},
        {"plot(sin(x), x = 0..1, Foo = 3);", "Error: plot: unknown option Foo [plot::fail]"},
        {"plot(sin(x), x = 0..1, LineWidth = -1);",
         "Error: plot: wrong value for option LineWidth: -1 (a length > 0 expected) [plot::fail]"},
        {"plot(sin(x), x = 0..1, Axes = boxed);",
         "Error: plot: wrong value for option Axes: boxed (one of Automatic, Boxed, Frame, None, Origin "
         "expected) [plot::fail]"},
        {"plot(plot::Point2d(1, 2), ZXRatio = 2);",
         "Error: plot: unknown option ZXRatio; did you mean YXRatio? [plot::fail]"},
        // what the user typed is named, and nothing is left behind
        {"plot::Function2d(sin(x), x = 0..1, linecolor = [1, 0, 0]);",
         "Error: plot::Function2d: unknown option linecolor; did you mean LineColor? [plot::fail]"},
    }));
}

// Options of plot for coordinate systems reach the coordinate systems given
// to it as well as the ones it makes, unless they set the option themselves;
// none is dropped without a word.
TEST(LangPlotLibrary, CoordinateSystemOptionsReachTheGivenCoordinateSystems) {
    kxlang::expectAll(withHelpers({
        {"d := plot::document(plot::CoordinateSystem2d(plot::Point2d(1, 2)), Axes = Boxed, GridVisible = TRUE):",
         ""},
        {"count(d, \"<CoordinateSystem2d XGridVisible=\\\"1\\\" YGridVisible=\\\"1\\\" Axes=\\\"Boxed\\\">\");",
         "1"},
        // its own value stays; a coordinate system plot makes beside it takes
        // the option too
        {"d := plot::document(plot::CoordinateSystem2d(plot::Point2d(1, 2), Axes = Frame), plot::Point2d(3, 4), "
         "Axes = Boxed):",
         ""},
        {"[count(d, \"<CoordinateSystem2d Axes=\\\"Frame\\\">\"), count(d, \"<CoordinateSystem2d Axes=\\\"Boxed\\\">\")];",
         "[1, 1]"},
        {"d := plot::document(plot::CoordinateSystem3d(plot::Point3d(1, 2, 3)), ZAxisTitle = \"z\"):", ""},
        {"count(d, \"<ZAxisTitle>z</ZAxisTitle>\");", "1"},
        {"plot(plot::CoordinateSystem2d(plot::Point2d(1, 2)), Axes = boxed);",
         "Error: plot: wrong value for option Axes: boxed (one of Automatic, Boxed, Frame, None, Origin "
         "expected) [plot::fail]"},
    }));
}

// A mesh of one point and an animation of one frame are drawn (the frame at
// the parameter's begin); a polygon needs its corners.
// A one-point mesh is taken but makes no line: a warning says why nothing
// is drawn.
TEST(LangPlotLibrary, OnePointMeshesWarnAndOneFrameIsDrawn) {
    const std::string why = " = 1 samples one point, and a line needs two [plot::onepoint]\n";
    kxlang::expectAll(withHelpers({
        {"for o in [plot::Function2d(sin(x), x = 0..1, XMesh = 1), plot::Curve2d([u, u], u = 0..1, UMesh = 1), "
         "plot::Curve3d([u, u, u], u = 0..1, UMesh = 1, AdaptiveMesh = 2), "
         "plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = 1, XSubmesh = 2), "
         "plot::Surface([u, v, u], u = 0..1, v = 0..1, VMesh = 1)] do "
         "print(Unquoted, plot::typeof(o) . \" \" . expr2text(count(plot::document(o), \"<P\"))) end_for:",
         "Warning: plot::Function2d: nothing to draw: XMesh" + why + "Function2d 0\n" +
             "Warning: plot::Curve2d: nothing to draw: UMesh" + why + "Curve2d 0\n" +
             "Warning: plot::Curve3d: nothing to draw: UMesh" + why + "Curve3d 0\n" +
             "Warning: plot::Function3d: nothing to draw: XMesh" + why + "Function3d 0\n" +
             "Warning: plot::Surface: nothing to draw: VMesh" + why + "Surface 0"},
        {"count(plot::document(plot::Function2d(sin(x), x = 0..1, XMesh = 2)), \"<P2>\");", "2"},
        {"d := plot::document(plot::Function2d(sin(a*x), x = 0..1, a = 2..3, Frames = 1)):", ""},
        {"[count(d, \"<Img2d Param=\\\"2.0\\\">\"), count(d, \"<Img2d\")];", "[1, 1]"},
        {"plot::Polygon2d(Closed = TRUE);", "Error: plot::Polygon2d: missing option Points2d [plot::fail]"},
        {"plot::Polygon3d();", "Error: plot::Polygon3d: missing option Points3d [plot::fail]"},
    }));
}

// Any value of any option of an object is taken or refused with the
// option's own error, never with another error from inside the check.
TEST(LangPlotLibrary, EveryOptionRefusesAnyBadValueWithItsOwnError) {
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE: bad := []:", ""}},
        {"for tn in [\"Function2d\", \"Curve2d\", \"Function3d\", \"Polygon2d\", \"Point2d\", "
         "\"CoordinateSystem2d\", \"Scene3d\", \"Canvas\"] do "
         "ex := table(\"Function2d\" = [sin(x), x = 0..1], \"Curve2d\" = [[sin(u), u], u = 0..1], "
         "\"Function3d\" = [x*y, x = 0..1, y = 0..1], \"Polygon2d\" = [[[0, 0], [1, 1]]], "
         "\"Point2d\" = [1, 2]); "
         "a := (if contains(ex, tn) then op(ex[tn]) else null() end_if); "
         "if traperror(slot(plot, tn)(a)) <> 0 then bad := append(bad, [tn]) end_if; "
         "for opt in map([op(plot::types[tn][4])], q -> op(q, 1)) do "
         "for v in [[[[]]], x, \"a\", -1, 1.5, [1, 2], [\"a\", x], {}, FAIL, NIL, TRUE, 10^40, -1/3, "
         "[1, 2, 3, 4, 5]] do "
         "e := traperror(slot(plot, tn)(a, opt = v)); "
         "if e <> 0 and e <> 1028 then bad := append(bad, [tn, opt, v, e]) end_if end_for end_for "
         "end_for:"});
}

// A surface draws at most 30 mesh lines each way, however fine its mesh,
// a line at every (submesh + 1)-th sample, and its pieces around holes cut
// where the lines fall.
TEST(LangPlotLibrary, SurfacesDrawAFewMeshLinesOverAFineMesh) {
    kxlang::expectAll(withHelpers({
        {"d := plot::document(plot::Function3d(sin(x)*cos(y), x = -3..3, y = -3..3, XMesh = 300, YMesh = 300)):",
         ""},
        {"[count(d, \"<P3>\"), count(d, \"<Mesh3d UMesh=\\\"29\\\" USubmesh=\\\"10\\\" VMesh=\\\"29\\\" "
         "VSubmesh=\\\"10\\\">\")];",
         "[95481, 1]"},
        {"d := plot::document(plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = 10, XSubmesh = 3)):", ""},
        {"[count(d, \"<P3>\"), count(d, \"<Mesh3d UMesh=\\\"10\\\" USubmesh=\\\"3\\\" VMesh=\\\"25\\\">\")];",
         "[925, 1]"},
        // the mesh asked for is what the limit is checked against
        {"plot(plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = 1000, YMesh = 1001));",
         "Error: plot::Function3d: the mesh asks for 1001000 points, more than the 1000000 an object may "
         "have [plot::fail]"},
    }));
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""}, kxlang::kRandomDefinition, {"s := 1218: bad := []:", ""}},
        {"for it from 1 to 300 do lines := 2 + rnd(400); sub := rnd(4); "
         "o := plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = lines, XSubmesh = sub); "
         "[n, k] := plot::meshstep(o, hold(XMesh), hold(XSubmesh), 25); "
         "if n < (lines - 1)*(sub + 1) + 1 or (n - 1) mod k <> 0 or (n - 1) div k + 1 > plot::maxlines and "
         "lines > plot::maxlines or k mod (sub + 1) <> 0 then bad := append(bad, [lines, sub, n, k]) end_if; "
         // pieces of a run lo..hi: they join, and those with lines start and
         // end on line samples
         "lo := 1 + rnd(n); hi := lo + rnd(n - lo + 1); ps := plot::linepieces(lo, hi, k); "
         "if ps[1][1] <> lo or ps[nops(ps)][2] <> hi then bad := append(bad, [lo, hi, k, ps]) end_if; "
         "for j from 2 to nops(ps) do if ps[j][1] <> ps[j - 1][2] then bad := append(bad, [lo, hi, k, ps]) "
         "end_if end_for; "
         "for q in ps do if q[4] and ((q[1] - 1) mod k <> 0 or (q[2] - 1) mod k <> 0 or q[3] <> "
         "(if q[1] = q[2] then 0 else k - 1 end_if)) then bad := append(bad, [lo, hi, k, q]) end_if end_for "
         "end_for:"});
}

// An attribute set twice on one element would make the document
// unreadable: every container refuses an object attribute or an object
// style given twice, as objects refuse their own options, in either form.
TEST(LangPlotLibrary, EveryContainerRefusesAnAttributeGivenTwice) {
    struct Container {
        std::string type, object;
    };
    const std::vector<Container> containers{
        {"Group2d", "Point2d(1, 2)"},
        {"Group3d", "Point3d(1, 2, 3)"},
        {"CoordinateSystem2d", "Point2d(1, 2)"},
        {"CoordinateSystem3d", "Point3d(1, 2, 3)"},
        {"Scene2d", "Point2d(1, 2)"},
        {"Scene3d", "Point3d(1, 2, 3)"},
        {"Canvas", "Point2d(1, 2)"},
    };
    std::vector<kxlang::Case> cases = withHelpers({});
    for (const Container& c : containers) {
        const std::string type = c.object.substr(0, c.object.find('('));
        const std::string style = "plot::" + type + "::PointSize";
        const struct {
            std::string args, name;
        } forms[] = {
            {"PointSize = 2, PointSize = 3", "PointSize"},
            {style + " = 2, LineWidth = 1, " + style + " = 3", style},
            {"Name = \"a\", Name = \"b\"", "Name"},
        };
        for (const auto& f : forms)
            cases.push_back({"plot::" + c.type + "(plot::" + c.object + ", " + f.args + ");",
                             "Error: plot::" + c.type + ": option " + f.name + " given twice [plot::fail]"});
        // once in each form is two styles, each written once
        cases.push_back({"d := plot::document(plot::" + c.type + "(plot::" + c.object + ", PointSize = 2, " +
                             style + " = 3)):",
                         ""});
        cases.push_back({"[count(d, \"PointSize=\\\"2.0\\\"\"), count(d, \"PointSize=\\\"3.0\\\"\"), "
                         "count(d, \"<ObjStyle Type=\\\"" + type + "\\\" PointSize=\\\"3.0\\\">\")];",
                         "[1, 1, 1]"});
    }
    // plot hands its options and styles to the canvas it makes
    cases.push_back({"plot(plot::Point2d(1, 2), PointSize = 2, PointSize = 3);",
                     "Error: plot: option PointSize given twice [plot::fail]"});
    cases.push_back({"plot(sin(x), x = 0..1, plot::Function2d::XMesh = 2, plot::Function2d::XMesh = 3);",
                     "Error: plot: option plot::Function2d::XMesh given twice [plot::fail]"});
    kxlang::expectAll(cases);
}

// Takes every element and attribute: only whether the text is well formed
// matters.
class AnyXml : public Xml::Handler {
public:
    void startElement(int, int, std::vector<Xml::Attribute> const&) override {}
    void endElement(int, int) override {}
    void characterData(char const*, unsigned int) override {}
    bool elementName(char const*, char const*, int& nsid, int& id) override {
        nsid = id = 0;
        return true;
    }
    bool attributeName(char const*, char const*, int& nsid, int& id) override {
        nsid = id = 0;
        return true;
    }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Random containers with random attributes and object styles, some given
// twice and with texts that need escaping: a container is refused exactly
// when an attribute is given twice, and every document written otherwise
// is read by the notebook's XML reader.
TEST(LangPlotLibrary, EveryWrittenDocumentIsWellFormedXml) {
    const int runs = 150;
    kxlang::TempDir dir;
    for (int k = 1; k <= runs; ++k) {
        dir.file(("d" + std::to_string(k) + ".xml").c_str());
        dir.file(("d" + std::to_string(k) + ".in").c_str());
    }
    kxlang::expectNoneBad(
        {{"bad := []: folder := \"" + dir.path() + "/\":", ""},
         kxlang::kRandomDefinition,
         {"pick := l -> l[1 + rnd(nops(l))]: "
          "texts := [\"a & b\", \"<x>\", \"\\\"q\\\"\", \"it's\", \"]]>\", \"&amp;\", \"tab\\there\"]:",
          ""},
         {"val := proc(k, opt) begin "
          "if k = \"bool\" then pick([TRUE, FALSE]) "
          "elif contains({\"float\", \"view\", \"vexpr\"}, k) then (rnd(2001) - 1000)/100 "
          "elif contains({\"size\", \"ratio\"}, k) then rnd(100)/10 "
          "elif k = \"possize\" then (1 + rnd(100))/10 "
          "elif k = \"posint\" then 1 + rnd(50) "
          "elif k = \"nonneg\" then rnd(5) "
          "elif k = \"color\" then [rnd(11)/10 $ i = 1..3 + rnd(2)] "
          "elif k = \"word\" then pick([op(plot::words[opt])]) "
          "elif k = \"font\" then [pick([\"sans-serif\", \"a & b\", \"<x>\"]), 1 + rnd(30), "
          "op(select([Bold, Italic, Center, [1, 0, 0]], w -> rnd(2) = 1))] "
          "elif contains({\"string\", \"title\"}, k) then pick(texts) "
          "elif k = \"ticks\" then pick([NIL, [1, 2 = pick(texts)]]) "
          "elif k = \"units\" then pick([unit::mm, unit::inch, unit::pt]) "
          "else FAIL end_if end_proc:",
          ""},
         // each container with an object in it and the type of the object
         {"holds := [[\"Group2d\", \"Point2d(1, 2)\"], [\"Group3d\", \"Point3d(1, 2, 3)\"], "
          "[\"CoordinateSystem2d\", \"Function2d(x, x = 0..1)\"], [\"CoordinateSystem3d\", \"Point3d(1, 2, 3)\"], "
          "[\"Scene2d\", \"Line2d([0, 0], [1, 1])\"], [\"Scene3d\", \"Point3d(1, 2, 3)\"], "
          "[\"Canvas\", \"Point2d(1, 2)\"]]: "
          "stylekinds := {\"bool\", \"float\", \"size\", \"possize\", \"color\", \"word\", \"posint\", \"nonneg\", "
          "\"font\"}:",
          ""}},
        2718,
        {"for it from 1 to " + std::to_string(runs) +
         " do "
         "c := pick(holds); tn := c[1]; ob := c[2]; ot := text2list(ob, [\"(\"])[1]; "
         // a canvas also takes the styles of scenes and coordinate systems
         "if tn = \"Canvas\" then ot := pick([ot, \"Scene2d\", \"CoordinateSystem2d\", \"Scene3d\"]) end_if; "
         "own := select([op(plot::types[tn][4])], q -> bool(val(op(q, 2), op(q, 1)) <> FAIL)); "
         "dk := select([op(plot::defaultkinds)], q -> contains(stylekinds, op(q, 2))); "
         "st := select([op(plot::types[ot][4])], q -> contains(stylekinds, op(q, 2))); "
         "a := []; names := []; "
         "for j from 1 to 1 + rnd(4) do "
         "w := rnd(3); q := pick([own, dk, st][w + 1]); "
         "names := append(names, (if w = 2 then \"plot::\" . ot . \"::\" else \"\" end_if) . expr2text(op(q, 1))); "
         "a := append(a, names[nops(names)] . \" = \" . expr2text(val(op(q, 2), op(q, 1)))) end_for; "
         "if rnd(3) = 0 then j := 1 + rnd(nops(a)); a := append(a, a[j]); names := append(names, names[j]) end_if; "
         "input := \"plot::\" . tn . \"(plot::\" . ob . _concat(op(map(a, t -> \", \" . t))) . \")\"; "
         "twice := bool(nops({op(names)}) < nops(names)); "
         "e := traperror((d := plot::document(eval(text2expr(input))))); "
         "if e <> 0 and (not twice or e <> 1028) then bad := append(bad, [input, getlasterror()[2]]) end_if; "
         "if e = 0 and twice then bad := append(bad, [input, \"taken\"]) end_if; "
         "if e = 0 then "
         "h := fopen(folder . \"d\" . expr2text(it) . \".xml\", Write, Text); fprint(Unquoted, NoNL, h, d); "
         "fclose(h); h := fopen(folder . \"d\" . expr2text(it) . \".in\", Write, Text); "
         "fprint(Unquoted, NoNL, h, input); fclose(h) end_if "
         "end_for:"});
    int written = 0;
    for (int k = 1; k <= runs; ++k) {
        const std::string doc = slurp(dir.path() + "/d" + std::to_string(k) + ".xml");
        if (doc.empty()) continue;
        ++written;
        AnyXml handler;
        Xml::Parser parser(&handler, false, nullptr);
        EXPECT_TRUE(parser.parse(doc.data(), static_cast<unsigned>(doc.size()), true))
            << XML_ErrorString(static_cast<XML_Error>(parser.errorCode())) << " at line " << parser.line()
            << ", column " << parser.column() << " of the document of "
            << slurp(dir.path() + "/d" + std::to_string(k) + ".in");
    }
    // most draws give every attribute once
    EXPECT_GT(written, runs / 2);
}

}  // namespace

