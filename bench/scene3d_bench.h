// What the 3D benchmarks share: the application with the heap kept as the
// notebook keeps it, and what all plot benchmarks share.
#pragma once

#include "plot_bench.h"
#include "vrs/vrs_shapes.h"

#include <QApplication>

#include <string>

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

}  // namespace kxbenchplot
