// The application object of the front-end fuzz targets: one per process,
// on the offscreen platform unless another is set.
#ifndef KALIX_TESTS_FUZZ_GUI_H
#define KALIX_TESTS_FUZZ_GUI_H

#include <QApplication>

inline void fuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

#endif
