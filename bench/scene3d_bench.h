// What the 3D benchmarks share: the application, reading a plot file as the
// notebook reads a plot member, and the process's CPU time and peak memory.
#pragma once

#include "plot_bench.h"
#include "vrs/vrs_shapes.h"

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace kxbenchplot {

// The application, made once, with the heap kept as the notebook keeps it.
inline QApplication* app(char const* name)
{
    static int argc = 1;
    static std::string arg0;
    static char* argv[] = {nullptr, nullptr};
    if (!qApp) {
        arg0 = name;
        argv[0] = arg0.data();
        VRS::keepFreedHeap();  // as the notebook does when it starts
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

// Peak resident memory of the process so far, in MB.
inline double peakMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024;
}

// Peak resident memory since the last resetPeak(), in MB (the process's
// peak where the kernel cannot reset it).
inline double peakSinceMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmHWM:\t") == 0)
            return std::strtod(line.c_str() + 7, nullptr) / 1024;
    return peakMB();
}

inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace kxbenchplot
