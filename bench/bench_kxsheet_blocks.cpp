// Reading small sheets that ask for many blocks into a sheet laid out on a
// page, as a notebook opens them: paragraphs of one letter, tables of one
// cell, one table given far more cells than it declares, tables whose cells
// hold a letter each, calculations and long text; each at the sheet's budget
// of blocks, cells or characters (read) and beyond it (refused). Each is read or refused within 5
// s of CPU and 500 MB. Run one case per process (--benchmark_filter) for its
// peak memory. Counters: the items asked for, whether the sheet was refused,
// the blocks of the sheet read, the CPU seconds of the process, its peak
// memory and how far its address space grew.
#include "sheet_bench.h"

namespace {

QByteArray sheetOf(QByteArray const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<body>\n" + body +
           "</body>\n</sheet>\n";
}

QByteArray const kLetter = "<p><s>y</s></p>";

void read(benchmark::State& state, QByteArray const& bytes)
{
    kxbenchsheet::read(state, "bench_kxsheet_blocks", bytes);
    state.counters["items"] = double(state.range(0));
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

// Text of range(0) characters in one run: one paragraph of words
// (range(1) == 0), or lines of 47 letters and blanks (range(1) == 1).
void BM_LongText(benchmark::State& state)
{
    int const n = int(state.range(0));
    QByteArray const word = state.range(1) ? QByteArray("abcdefg ").repeated(6).left(47) + '\n'
                                           : QByteArray("abcdefg ");
    QByteArray text = word.repeated(n / word.size() + 1);
    text.truncate(n);
    read(state, sheetOf("<p><s>" + text + "</s></p>"));
}
BENCHMARK(BM_LongText)
    ->Args({(1 << 22) - 1, 0})
    ->Args({(1 << 22) - 1, 1})
    ->Args({1 << 25, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
