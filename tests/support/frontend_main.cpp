// One Application for the whole run, in a private home and runtime folder.
#include "frontend_main.h"

#include "private_home.h"
#include "shell/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv)
{
    return kxtest::frontendRun(argc, argv, [](int& argc, char** argv, bool child) {
        if (!child)
            qunsetenv("Kalix_ROOT_PATH");
        Application app(argc, argv);
        app.setOrganizationName(kKalixOrganizationName);
        app.setApplicationName(kKalixProApplication);
        return kxtest::runTests();
    });
}
