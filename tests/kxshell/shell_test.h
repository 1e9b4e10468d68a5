// Shared helpers of the shell tests.
#ifndef KALIX_TESTS_KXSHELL_SHELL_TEST_H
#define KALIX_TESTS_KXSHELL_SHELL_TEST_H

#include "../support/warning_collector.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The private home folder the test program runs in.
QString testHome();
// A new empty folder below the test home.
QString makeTempDir();
void writeFile(const QString& path, const QByteArray& data);

struct RunResult {
    int exitCode = -1;
    QByteArray err;
    QByteArray out;
};
// Runs a program with the given environment and waits for it.
RunResult runProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env);
// Runs this test program again, for one test of the Child suite that needs
// a fresh application (its caches are filled once per process).
RunResult runChild(const QString& test, const QProcessEnvironment& env);
// True inside such a child run of that test.
bool isChild(const char* test);
QProcessEnvironment childEnvironment();
// Runs the Child test of that name in a fresh process; fails unless it passed.
void expectChildPasses(const char* test);

// A test whose body runs in a child process of its own: `suite.name` starts
// the child, `Child.child` is the body, skipped outside that child.
#define CHILD_TEST(suite, name, child)                                                            \
    static void child##Body();                                                                    \
    TEST(suite, name)                                                                             \
    {                                                                                             \
        expectChildPasses(#child);                                                                \
    }                                                                                             \
    TEST(Child, child)                                                                            \
    {                                                                                             \
        if (!isChild(#child))                                                                     \
            GTEST_SKIP();                                                                         \
        child##Body();                                                                            \
    }                                                                                             \
    static void child##Body()


// How often updateState() of a command control emits update() with the
// control itself.
template <class Control>
int updatesOfUpdateState(Control& control)
{
    int updates = 0;
    QMetaObject::Connection const counting =
        QObject::connect(&control, &Control::update, [&](Control& c) {
            EXPECT_EQ(&c, &control);
            ++updates;
        });
    control.updateState();
    QObject::disconnect(counting);
    return updates;
}

#endif
