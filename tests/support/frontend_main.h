// The one main() of the front end's test programs: a private home, one
// Application for the whole run. Each program defines kFrontendMain.
#ifndef KALIX_TESTS_SUPPORT_FRONTEND_MAIN_H
#define KALIX_TESTS_SUPPORT_FRONTEND_MAIN_H

#include "private_home.h"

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

} // namespace kxtest

#endif
