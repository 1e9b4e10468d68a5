// The application object of a widget test program, made on first use.
#ifndef KALIX_TESTS_QT_TEST_APP_H
#define KALIX_TESTS_QT_TEST_APP_H

#include <QApplication>

namespace KalixTest {

// name: the program name the application is given (argv[0]).
inline QApplication* testApplication(char const* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(qApp);
}

}  // namespace KalixTest

#endif
