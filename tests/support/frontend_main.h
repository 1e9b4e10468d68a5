// The one main() of the front end's test programs: a private home, one
// Application for the whole run. Each program defines kFrontendMain.
#ifndef KALIX_TESTS_SUPPORT_FRONTEND_MAIN_H
#define KALIX_TESTS_SUPPORT_FRONTEND_MAIN_H

#include "private_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace kxtest {

struct FrontendMain {
    // Prefix of the private home folder (below the temporary folder).
    char const* home;
    // Set (not empty) in child runs, which keep their parent's home; null:
    // the program starts no children.
    char const* childVariable;
    // A suite that only child runs run; null: none.
    char const* childSuite;
    // Called once the Application exists and before it goes; may be null.
    void (*started)();
    void (*finished)();
};

extern FrontendMain const kFrontendMain;

// Reads the test flags and, outside a child run, makes the private home.
// Returns -1 to go on with the run, else main()'s result.
inline int beginFrontendRun(int& argc, char** argv, QString& home, bool& child)
{
    ::testing::InitGoogleTest(&argc, argv);
    FrontendMain const& setup = kFrontendMain;
    child = setup.childVariable && !qEnvironmentVariableIsEmpty(setup.childVariable);
    if (!child && setup.childSuite && ::testing::GTEST_FLAG(filter) == "*")
        ::testing::GTEST_FLAG(filter) = std::string("-") + setup.childSuite + ".*";
    // Listing the tests needs neither a home nor a window system.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!child) {
        home = makePrivateHome(setup.home);
        if (home.isEmpty())
            return 2;
    }
    return -1;
}

// The whole run: the flags and the private home, then inApp(argc, argv,
// child), which makes the program's application and returns runTests();
// the home goes at the end.
template <class InApp>
int frontendRun(int argc, char** argv, InApp inApp)
{
    QString home;
    bool child = false;
    if (int const done = beginFrontendRun(argc, argv, home, child); done >= 0)
        return done;
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    int const result = inApp(argc, argv, child);
    if (!home.isEmpty())
        QDir(home).removeRecursively();
    return result;
}

// Every test, between the program's started() and finished().
inline int runTests()
{
    FrontendMain const& setup = kFrontendMain;
    if (setup.started)
        setup.started();
    int const result = RUN_ALL_TESTS();
    if (setup.finished)
        setup.finished();
    return result;
}

}  // namespace kxtest

#endif
