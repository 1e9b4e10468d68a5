// The one main() of the front end's test programs: a private home, one
// Application for the whole run. Each program defines kFrontendMain.
#ifndef KALIX_TESTS_SUPPORT_FRONTEND_MAIN_H
#define KALIX_TESTS_SUPPORT_FRONTEND_MAIN_H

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

} // namespace kxtest

#endif
