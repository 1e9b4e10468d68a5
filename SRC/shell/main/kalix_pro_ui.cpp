// Entry of the notebook front end.
#include "shell/application.h"
#include "vrs/vrs_shapes.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    (void)setsid();
    VRS::keepFreedHeap();
    Application::handlePreQtArgs(argc, argv);
    // One widget pixel is one device pixel.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    int result;
    {
        Application app(argc, argv);
        result = app.isSecondInstance() ? 0 : app.run();
    }
    return result;
}
