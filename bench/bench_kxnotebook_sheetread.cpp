// Reading sheets: one paragraph of many text runs (as the importer writes a
// long text without break lines), many calculations, a large table (up to
// the largest the editor makes), one long paragraph, one long word and
// nested tables. The time per item should not grow with
// the number of items (nor, for nested tables, exponentially with depth).
#include "notebook/sheetedit.h"
#include "shell/application.h"

#include "../tests/support/private_home.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>

#include <cstdlib>

#include <benchmark/benchmark.h>

namespace {

void application()
{
    static int argc = 1;
    static char name[] = "bench_kxnotebook_sheetread";
    static char* argv[] = {name, nullptr};
    if (qApp)
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QString const home = makePrivateHome("bench_kxnotebook");
    std::atexit([] { QDir(home).removeRecursively(); });
    // No user-interface data here (no formulas are read): its warnings
    // would only clutter the table.
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    new Application(argc, argv);
}

// An editor without a notebook, as the help browser has.
class LoneEdit : public SheetEdit {
public:
    LoneEdit() : SheetEdit(nullptr, nullptr, true) {}
};

QByteArray runsSheet(int runs)
{
    QByteArray body("<p>");
    for (int i = 0; i < runs; ++i)
        body += QByteArray("<s style=\"t\">line ") + QByteArray::number(i) + "</s>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<styles>\n<textStyle id=\"t\" size=\"10\"/>\n"
           "</styles>\n<body>\n" +
           body + "</p>\n</body>\n</sheet>\n";
}

void BM_ReadParagraphOfRuns(benchmark::State& state)
{
    application();
    QByteArray bytes = runsSheet(int(state.range(0)));
    LoneEdit edit;
    for (auto _ : state) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        edit.readXml(buffer);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadParagraphOfRuns)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

QByteArray sheet(QByteArray const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<body>\n" + body + "</body>\n</sheet>\n";
}

void readSheet(benchmark::State& state, QByteArray bytes, int items)
{
    application();
    LoneEdit edit;
    edit.resize(800, 600);
    for (auto _ : state) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        edit.readXml(buffer);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_ReadCalculations(benchmark::State& state)
{
    int const n = int(state.range(0));
    QByteArray const calc("<calc><kxIn><kxLang><s>1+1</s></kxLang></kxIn><kxOut><s kxType=\"_res\">2</s></kxOut></calc>\n");
    readSheet(state, sheet(calc.repeated(n)), n);
}
BENCHMARK(BM_ReadCalculations)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ReadTableOfCells(benchmark::State& state)
{
    int const side = int(state.range(0));
    QByteArray const row = "<tr>" + QByteArray("<td><p><s>c</s></p></td>").repeated(side) + "</tr>";
    readSheet(state,
              sheet("<table rows=\"" + QByteArray::number(side) + "\" cols=\"" + QByteArray::number(side) + "\">" +
                    row.repeated(side) + "</table>\n"),
              side * side);
}
BENCHMARK(BM_ReadTableOfCells)->Arg(50)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_ReadLongParagraph(benchmark::State& state)
{
    int const n = int(state.range(0));
    readSheet(state, sheet("<p><s>" + QByteArray("word ").repeated(n / 5) + "</s></p>\n"), n);
}
BENCHMARK(BM_ReadLongParagraph)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// One word without a break opportunity, broken into many lines: the time
// per letter should not grow with the length (a million letters once took
// minutes).
void BM_ReadLongWord(benchmark::State& state)
{
    int const n = int(state.range(0));
    readSheet(state, sheet("<p><s>" + QByteArray(n, 'x') + "</s></p>\n"), n);
}
BENCHMARK(BM_ReadLongWord)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadNestedTables(benchmark::State& state)
{
    int const depth = int(state.range(0));
    readSheet(state,
              sheet(QByteArray("<table rows=\"1\" cols=\"2\"><tr><td>").repeated(depth) + "<p><s>x</s></p>" +
                    QByteArray("</td><td><p><s>y</s></p></td></tr></table>").repeated(depth)),
              depth);
}
BENCHMARK(BM_ReadNestedTables)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace
