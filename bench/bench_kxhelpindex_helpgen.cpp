// The help generator on one long page, at two sizes each: reading the
// source, checking its links and writing the help file's members and the
// terminal pages. Linear growth shows as the same time per link at both
// sizes (the items_per_second counter):
//   links  4,000 and 8,000 links to one heading ([[index#h]]);
//   chain  2,000 and 4,000 headings, each linked from the next.
#include "helpsource.h"
#include "helpwriters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

enum Shape { Links, Chain };

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void write(QString const& path, QByteArray const& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        std::abort();
}

// The book of a shape and size, written once into its own folder.
QString bookFile(Shape shape, int n)
{
    QString const dir = scratch().filePath(QStringLiteral("%1_%2").arg(int(shape)).arg(n));
    QString const book = dir + QStringLiteral("/book.kxh");
    if (QFile::exists(book))
        return book;
    QByteArray chapter = "@chapter index\n@title Start\n\n";
    if (shape == Links) {
        chapter += "## H\n\n";
        for (int i = 0; i < n; ++i)
            chapter += "See [[index#h]].\n\n";
    } else {
        for (int i = 0; i < n; ++i)
            chapter += "## H" + QByteArray::number(i) + "\n\nSee [[index#h" +
                       QByteArray::number(i > 0 ? i - 1 : 0) + "]].\n\n";
    }
    if (!scratch().isValid() || !QDir().mkpath(dir))
        std::abort();
    write(book, "@book B\n@version 1\n@chapters c.kxh\n");
    write(dir + QStringLiteral("/c.kxh"), chapter);
    return book;
}

void generate(benchmark::State& state, Shape shape)
{
    int const n = int(state.range(0));
    QString const book = bookFile(shape, n);
    for (auto _ : state) {
        HelpGen::Book source;
        QStringList errors;
        HelpGen::Writer writer(source);
        if (!HelpGen::readBook(book, source, errors) || !writer.resolve(errors))
            state.SkipWithError("the book has faults");
        benchmark::DoNotOptimize(writer.helpFileMembers());
        benchmark::DoNotOptimize(writer.terminalFiles());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_HelpGenLinks(benchmark::State& state)
{
    generate(state, Links);
}
BENCHMARK(BM_HelpGenLinks)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_HelpGenChain(benchmark::State& state)
{
    generate(state, Chain);
}
BENCHMARK(BM_HelpGenChain)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
