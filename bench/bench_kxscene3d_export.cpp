// Vector export of a 100 x 100 smooth mesh with its wireframe (about 20 000
// triangles and lines): the feedback a frame of it writes, vectorized by
// depth sort and by BSP tree and written as EPS.  Goal: under 2 s each.
#include "scene3d/scene3d_eps.h"

#include "plot/plot_document.h"
#include "plot/plot_xpd.h"
#include "vrs/vrs_base.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <sstream>
#include <vector>

namespace {

void quiet(char const*, va_list) {}

// The smooth mesh's element, marked as the scene graph marks it.
struct Mesh {
    Mesh() : doc(new PlotDom::PlotDocument)
    {
        static char const xpd[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene3d><CoordinateSystem3d>"
                                  "<Obj3d Type=\"Surface\"><Img3d><Mesh3d UMesh=\"2\" VMesh=\"2\" Shading=\"Smooth\" "
                                  "LineWidth=\"0.3\"><P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3><P3>1 1 0</P3>"
                                  "</Mesh3d></Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";
        doc->domErrorHdl(quiet);
        PlotDom::XpdParserHandler handler(doc, true, quiet);
        PlotDom::XpdParser parser(&handler, true, nullptr);
        parser.parseSave(xpd, unsigned(sizeof xpd - 1), true);
        find(doc);
        id = VRS::MarkerRegistry::mark(static_cast<MDom::Element const*>(mesh));
    }
    void find(MDom::Node* n)
    {
        for (MDom::Node* c = n->firstChild(); c && !mesh; c = c->nextSibling()) {
            auto* e = dynamic_cast<MDom::Element*>(c);
            if (e && std::string(e->nodeName().text()) == "Mesh3d")
                mesh = e;
            find(c);
        }
    }
    Mut::Ref<PlotDom::PlotDocument> doc;
    MDom::Element* mesh = nullptr;
    uint32_t id = 0;
};

// What GL writes for the mesh seen from above at a slant on 800 x 800
// pixels: one quadrilateral per cell, then the grid lines.
std::vector<float> meshFeedback(uint32_t marker)
{
    int const n = 100;
    auto vertex = [&](std::vector<float>& f, int i, int j) {
        double const u = double(i) / (n - 1), v = double(j) / (n - 1);
        double const h = 0.5 + 0.4 * std::sin(6 * u) * std::cos(5 * v);
        f.insert(f.end(), {float(50 + 700 * u + 60 * v), float(80 + 500 * v + 150 * h), float(0.2 + 0.3 * v + 0.3 * h),
                           float(h), float(0.3 + 0.5 * u), float(1 - h), 1.0f});
    };
    std::vector<float> f = {float(GL_PASS_THROUGH_TOKEN), float(marker)};
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            f.insert(f.end(), {float(GL_POLYGON_TOKEN), 4});
            vertex(f, i, j);
            vertex(f, i + 1, j);
            vertex(f, i + 1, j + 1);
            vertex(f, i, j + 1);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            f.push_back(float(i ? GL_LINE_TOKEN : GL_LINE_RESET_TOKEN));
            vertex(f, i, j);
            vertex(f, i + 1, j);
            f.push_back(float(GL_LINE_TOKEN));
            vertex(f, j, i);
            vertex(f, j, i + 1);
        }
    return f;
}

void exportMesh(benchmark::State& state)
{
    static Mesh mesh;
    std::vector<float> const feedback = meshFeedback(mesh.id);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<float> buffer = feedback;
        std::ostringstream out;
        Graph3D::MEPSFeedbackVectorizer w(out, 11520, 11520, 800, 800);
        w.useBspTree(state.range(0) != 0);
        bool const ok = w.parseFeedbackBuffer(buffer.data(), buffer.data() + buffer.size(), nullptr);
        w.putFooter();
        if (!ok)
            state.SkipWithError("feedback rejected");
        bytes = out.str().size();
    }
    state.counters["eps_bytes"] = double(bytes);
}

} // namespace

BENCHMARK(exportMesh)->Arg(0)->Arg(1)->ArgNames({"bsp"})->Unit(benchmark::kMillisecond);
