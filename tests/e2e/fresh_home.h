// The start of a program that runs the whole front end from the staged
// installation tree.
#ifndef KALIX_TESTS_E2E_FRESH_HOME_H
#define KALIX_TESTS_E2E_FRESH_HOME_H

#include <QByteArray>
#include <QString>

#include <cstdlib>

// A home of its own below /tmp, named from prefix, with the XDG folders
// unset, so that settings, recent files and scrap folders of this run start
// empty and go with it; the staged installation tree holds the user-interface
// data and the kernel. The home's path, empty when it cannot be made.
inline QString useFreshHomeAndStagedTree(char const* prefix)
{
    QByteArray home = QByteArray("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(home.data()))
        return QString();
    setenv("HOME", home.constData(), 1);
    for (char const* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    setenv("Kalix_ROOT_PATH", KALIX_STAGE_DIR, 1);
    return QString::fromLocal8Bit(home);
}

#endif
