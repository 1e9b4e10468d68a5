// Reading a sheet whose one paragraph holds many text runs (as the importer
// writes a long text without break lines): the time per run should not
// grow with the number of runs.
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

} // namespace
