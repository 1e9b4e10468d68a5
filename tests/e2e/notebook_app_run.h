// The main of a program that drives the whole notebook front end: the
// application made as the program's main makes it, in a fresh home with the
// staged installation tree, and the program's own work run once start-up
// shows the first notebook window.
#ifndef KALIX_TESTS_E2E_NOTEBOOK_APP_RUN_H
#define KALIX_TESTS_E2E_NOTEBOOK_APP_RUN_H

#include "shell/application.h"
#include "shell/notebookwindow.h"

#include "fresh_home.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <functional>

struct NotebookAppHooks {
    // Right after the application is made.
    std::function<void()> made;
    // Before a visible message box is answered OK.
    std::function<void(QMessageBox*)> box;
    // With the shown window: the program's result.
    std::function<int(NotebookWindow*)> shown;
    // How often start-up is looked at, in milliseconds.
    int pollMs = 50;
};

// The program's result: 2 when no home could be made, 1 when the
// application fails after a zero result. The home goes with the run.
inline int runNotebookApp(int argc, char** argv, char const* prefix, NotebookAppHooks const& hooks)
{
    QString const home = useFreshHomeAndStagedTree(prefix);
    if (home.isEmpty())
        return 2;

    Application::handlePreQtArgs(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    int result = 1;
    {
        Application app(argc, argv);
        if (hooks.made)
            hooks.made();
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    if (hooks.box)
                        hooks.box(box);
                    box->done(QMessageBox::Ok);
                }
        });
        boxes.start(100);
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (theApp()->windowListSize() == 0 || !theApp()->windowAt(0)->isVisible())
                return;
            start.stop();
            result = hooks.shown(theApp()->windowAt(0));
            QCoreApplication::exit(0);
        });
        start.start(hooks.pollMs);
        if (app.run() != 0 && result == 0)
            result = 1;
    }
    if (!home.isEmpty()) // QDir("") is the current folder
        QDir(home).removeRecursively();
    return result;
}

#endif
