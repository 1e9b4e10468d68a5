// What the sheet reader benchmarks share: one application, and reading
// sheet XML into a sheet laid out on a page as a notebook opens it, with the
// counters of what that took.
#pragma once

#include "../tests/kxsheet/sheet_read.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace kxbenchsheet {

inline void application(char const* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    if (qApp)
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    new QGuiApplication(argc, argv);
}

// The process's address space at its largest so far, in MiB.
inline double vmPeak()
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

// Reads bytes into a new sheet on a page of 800 x 1000 each iteration.
// Counters: whether the sheet was refused, the blocks read, the CPU seconds
// and peak memory of the process, how far its address space grew, the XML.
inline void read(benchmark::State& state, char const* name, QByteArray const& bytes)
{
    application(name);
    double const vmBefore = vmPeak();
    bool refused = false;
    int blocks = 0;
    for (auto _ : state) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        refused = !readSheet(sheet, bytes, QSizeF(800, 1000)).isEmpty();
        benchmark::DoNotOptimize(sheet.documentLayout()->documentSize());
        blocks = sheet.blockCount();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["refused"] = refused;
    state.counters["blocks"] = blocks;
    state.counters["cpu_s"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
    state.counters["vm_growth_MiB"] = vmPeak() - vmBefore;
    state.counters["xml_MiB"] = bytes.size() / 1048576.0;
}

}  // namespace kxbenchsheet
