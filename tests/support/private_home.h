// A private home, configuration, runtime and temporary folder for a test
// program that makes an Application: its settings and files stay its own.
#ifndef KALIX_TESTS_SUPPORT_PRIVATE_HOME_H
#define KALIX_TESTS_SUPPORT_PRIVATE_HOME_H

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>

// Makes the folder below the current temporary folder, points HOME,
// XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR into it and returns it; an
// empty path when it cannot be made.
inline QString makePrivateHome(char const* prefix)
{
    QByteArray home = QFile::encodeName(QDir::tempPath()) + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(home.data()))
        return QString();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_RUNTIME_DIR", home + "/run");
    qputenv("TMPDIR", home + "/tmp");
    QString const path = QFile::decodeName(home);
    QDir().mkpath(path + "/run");
    QDir().mkpath(path + "/tmp");
    QFile::setPermissions(path + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

#endif
