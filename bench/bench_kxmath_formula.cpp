// A long formula on the main road: a MathContent sum of 1000 operands read
// into a tree, wrapped in a formula root, measured and drawn on a 1440-dpi
// pixmap; the list [1, 2, ..., 2000] with the shipped templates, measured and
// drawn the same way; and the sum written as formula XML and read back.
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "mathedit/math_xml.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "tark/qt/tark_qt_canvas.h"
#include "xml/xml_parser.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace Tark;

namespace {

QApplication* app()
{
    static int argc = 1;
    static char arg0[] = "bench_kxmath_formula";
    static char* argv[] = {arg0, nullptr};
    if (!qApp) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
        register_math_fonts();
    }
    return qobject_cast<QApplication*>(qApp);
}

// x1 + 2 - x3 + 4 ... with 1000 operands, as the kernel sends it.
std::vector<unsigned char> long_sum(TemplateTable& table)
{
    Mut::Ref<MathNode> sum(table.get_template("plus")->create_node());
    for (int i = 1; i <= 1000; ++i) {
        MathNode* n = table.get_template(i % 2 ? "ci" : "cn")->create_node();
        std::string const t = (i % 2 ? "x" : "") + std::to_string(i);
        n->text(t.c_str());
        sum->append(n);
    }
    std::string signs;
    for (int i = 0; i < 1000; ++i)
        signs += i % 3 == 2 ? '-' : '+';
    sum->attribute("Signs", signs.c_str());
    MTheapStream out(0, 65536);
    MTxdrScanner scan(&out, 2);
    MT_2D_Parser parser(&scan);
    parser.write(&table, sum.get(), true);
    return std::vector<unsigned char>(out.data(), out.data() + out.length());
}

// Read, wrap, request and draw: one round.
void BM_MathContentSumToPixmap(benchmark::State& state)
{
    app();
    TemplateTable table;
    std::vector<unsigned char> bytes = long_sum(table);
    Qt_Pixmap_Canvas gauge(Extension(0, 0, 1, 1), nullptr, 1440);
    // A window of the sheet: 8000 by 1000 pixels of the formula's start.
    Qt_Pixmap_Canvas canvas(Extension(0, 0, 1000, 8000), nullptr, 1440);
    long width = 0;
    for (auto _ : state) {
        MTbufferStream in(bytes.data(), unsigned(bytes.size()));
        MTxdrScanner scan(&in, 2);
        MT_2D_Parser parser(&scan);
        MathNode* node = nullptr;
        std::string text;
        if (parser.read(&table, &node, text) != 0 || !node) {
            state.SkipWithError("MathContent not read");
            break;
        }
        Mut::Ref<MathRootNode> root(new MathRootNode(node));
        GlyphContext measure(nullptr, root.get(), nullptr, &gauge, &gauge);
        Box box;
        root->request(measure, Box::unconstrained, box);
        canvas.erase(Color::white);
        GlyphContext ctx(nullptr, root.get(), nullptr, &canvas, &canvas);
        root->draw(ctx, Allocation(Point(100, 100 + box.ascent), box));
        width = box.width;
    }
    state.counters["width_twips"] = double(width);
}
BENCHMARK(BM_MathContentSumToPixmap)->Unit(benchmark::kMillisecond);

// The shipped templates (the list, the set, …) on top of the built-in ones.
bool shipped_templates(TemplateTable& table)
{
    std::ifstream in(KALIX_SHARE_DIR "/ui/mathcontent.xml", std::ios::binary);
    std::vector<unsigned char> xml((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    MTbufferStream stream(xml.data(), unsigned(xml.size()));
    return !xml.empty() && table.init(stream);
}

// The list [1, 2, ..., n] as the notebook shows [i $ i = 1..n]: measured,
// each operand's place asked as the sheet's line breaking asks it, and drawn;
// each round a new tree, as a new output is.
void BM_LongListToPixmap(benchmark::State& state)
{
    app();
    TemplateTable table;
    if (!shipped_templates(table)) {
        state.SkipWithError("mathcontent.xml not read");
        return;
    }
    Qt_Pixmap_Canvas canvas(Extension(0, 0, 1000, 8000), nullptr, 1440);
    long width = 0;
    for (auto _ : state) {
        Mut::Ref<MathNode> list(table.get_template("list")->create_node());
        for (long i = 1; i <= state.range(0); ++i) {
            MathNode* n = table.get_template("cn")->create_node();
            n->text(std::to_string(i).c_str());
            list->append(n);
        }
        Mut::Ref<MathRootNode> root(new MathRootNode(list.get()));
        GlyphContext measure(nullptr, root.get(), nullptr, &canvas, &canvas);
        Box box;
        root->request(measure, Box::unconstrained, box);
        Allocation const top(Point(100, 100 + box.ascent), box);
        MathSelection sel;
        sel.path.push_back(0);
        for (long i = 0; i < list->count(); ++i) {
            sel.path[0] = i;
            Allocation at;
            root->allocate_selection(&sel, measure, top, at);
            benchmark::DoNotOptimize(at);
        }
        canvas.erase(Color::white);
        GlyphContext ctx(nullptr, root.get(), nullptr, &canvas, &canvas);
        root->draw(ctx, top);
        width = box.width;
    }
    state.counters["width_twips"] = double(width);
}
BENCHMARK(BM_LongListToPixmap)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Formula XML of the same sum written and read back.
void BM_FormulaXmlWriteRead(benchmark::State& state)
{
    TemplateTable table;
    std::vector<unsigned char> bytes = long_sum(table);
    MTbufferStream in(bytes.data(), unsigned(bytes.size()));
    MTxdrScanner scan(&in, 2);
    MT_2D_Parser parser(&scan);
    MathNode* node = nullptr;
    std::string text;
    parser.read(&table, &node, text);
    Mut::Ref<MathRootNode> root(new MathRootNode(node));
    std::size_t size = 0;
    for (auto _ : state) {
        std::ostringstream os;
        root->put_xml(os);
        std::string const xml = os.str();
        MathEditContentHandler h(&table);
        Xml::Parser p(&h, true, nullptr);
        if (!p.parse(xml.data(), unsigned(xml.size()), true) || !h.finished) {
            state.SkipWithError("formula XML not read");
            break;
        }
        Mut::Ref<MathRootNode> back(h.node());
        benchmark::DoNotOptimize(back.get());
        size = xml.size();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_FormulaXmlWriteRead)->Unit(benchmark::kMillisecond);

} // namespace
