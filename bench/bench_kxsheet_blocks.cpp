// Reading small sheets that ask for many blocks into a sheet laid out on a
// page, as a notebook opens them: paragraphs of one letter, tables of one
// cell, one table given far more cells than it declares, tables whose cells
// hold a letter each, and calculations; each at the sheet's budget of blocks
// or cells (read) and beyond it (refused). Each is read or refused within 5
// s of CPU and 500 MB. Run one case per process (--benchmark_filter) for its
// peak memory. Counters: the items asked for, whether the sheet was refused,
// the blocks of the sheet read, the CPU seconds of the process, its peak
// memory and how far its address space grew.
#include "sheet/sheetdocument.h"
#include "sheetio/ioexception.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QTextCursor>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

namespace {

void application()
{
    static int argc = 1;
    static char name[] = "bench_kxsheet_blocks";
    static char* argv[] = {name, nullptr};
    if (qApp)
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    new QGuiApplication(argc, argv);
}

QByteArray sheetOf(QByteArray const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<body>\n" + body +
           "</body>\n</sheet>\n";
}

// The process's address space at its largest so far, in MiB.
double vmPeak()
{
    double peak = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmPeak:", 7) == 0)
                peak = std::atof(line + 7) / 1024;
        std::fclose(f);
    }
    return peak;
}

QByteArray const kLetter = "<p><s>y</s></p>";

void read(benchmark::State& state, QByteArray bytes)
{
    application();
    double const vmBefore = vmPeak();
    bool refused = false;
    int blocks = 0;
    for (auto _ : state) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        sheet.setPageSize(QSizeF(800, 1000));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QTextCursor cursor(&sheet);
        try {
            sheet.readXml(buffer, cursor, QSize(96, 96), 100, nullptr);
        } catch (IOException const&) {
            refused = true;
        }
        benchmark::DoNotOptimize(sheet.documentLayout()->documentSize());
        blocks = sheet.blockCount();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["items"] = double(state.range(0));
    state.counters["refused"] = refused;
    state.counters["blocks"] = blocks;
    state.counters["cpu_s"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
    state.counters["vm_growth_MiB"] = vmPeak() - vmBefore;
    state.counters["xml_MiB"] = bytes.size() / 1048576.0;
}

void BM_Paragraphs(benchmark::State& state)
{
    read(state, sheetOf(kLetter.repeated(int(state.range(0)))));
}
BENCHMARK(BM_Paragraphs)
    ->Arg(196608)
    ->Arg(1000000)
    ->Arg(3000000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_OneCellTables(benchmark::State& state)
{
    QByteArray const table = "<table rows=\"1\" cols=\"1\"></table>";
    read(state, sheetOf(table.repeated(int(state.range(0)))));
}
BENCHMARK(BM_OneCellTables)->Arg(98303)->Arg(262144)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ExtraCells(benchmark::State& state)
{
    read(state,
         sheetOf("<table rows=\"1\" cols=\"1\"><tr>" +
                 ("<td>" + kLetter + "</td>").repeated(int(state.range(0)) + 1) + "</tr></table>"));
}
BENCHMARK(BM_ExtraCells)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1);

// Tables of 256 x 256 cells, each cell with a letter.
void BM_FullCells(benchmark::State& state)
{
    QByteArray const row = "<tr>" + ("<td>" + kLetter + "</td>").repeated(256) + "</tr>";
    QByteArray const table = "<table rows=\"256\" cols=\"256\">" + row.repeated(256) + "</table>";
    read(state, sheetOf(table.repeated(int(state.range(0)) / 65536)));
}
BENCHMARK(BM_FullCells)->Arg(131072)->Unit(benchmark::kSecond)->Iterations(1);

// Calculations of one input and one output.
void BM_Calculations(benchmark::State& state)
{
    QByteArray const calc = "<calc><kxIn><s>y</s></kxIn><kxOut><s>y</s></kxOut></calc>";
    read(state, sheetOf(calc.repeated(int(state.range(0)))));
}
BENCHMARK(BM_Calculations)->Arg(65535)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
