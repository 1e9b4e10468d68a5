// Reading sheets of large tables into a sheet laid out on a page, as a
// notebook opens them: one table of 256 x 256 empty cells (the largest a
// table may be), 2 of them (as many cells as a sheet may hold), 20 of them
// (a few hundred bytes of XML, refused), and tables nested in a cell of each
// other, as pasting makes them, at two depths (2 levels of 256 x 256 cells,
// read, and 8, refused) and 63 levels of 16 x 16. Each is read or refused
// with a message within seconds. Counters: the cells asked for, whether the
// sheet was refused, the peak memory of the process.
#include "sheet_bench.h"

namespace {

QByteArray table(int side, QByteArray const& inside = QByteArray())
{
    QByteArray const n = QByteArray::number(side);
    QByteArray t = "<table rows=\"" + n + "\" cols=\"" + n + "\">";
    if (!inside.isEmpty())
        t += "<tr><td>" + inside + "</td></tr>";
    return t + "</table>\n";
}

QByteArray sheetOf(QByteArray const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<body>\n" + body +
           "</body>\n</sheet>\n";
}

QByteArray nested(int depth, int side)
{
    QByteArray inside;
    for (int i = 0; i < depth; ++i)
        inside = table(side, inside);
    return sheetOf(inside);
}

void read(benchmark::State& state, QByteArray const& bytes, double cells)
{
    kxbenchsheet::read(state, "bench_kxsheet_tables", bytes);
    state.counters["cells"] = cells;
}

void BM_Tables(benchmark::State& state)
{
    int const n = int(state.range(0));
    read(state, sheetOf(table(256).repeated(n)), n * 65536.0);
}
BENCHMARK(BM_Tables)->Arg(1)->Arg(2)->Arg(20)->Unit(benchmark::kSecond)->Iterations(1);

void BM_NestedTables(benchmark::State& state)
{
    int const depth = int(state.range(0));
    int const side = int(state.range(1));
    read(state, nested(depth, side), double(depth) * side * side);
}
BENCHMARK(BM_NestedTables)
    ->ArgNames({"depth", "side"})
    ->Args({2, 256})
    ->Args({8, 256})
    ->Args({63, 16})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
