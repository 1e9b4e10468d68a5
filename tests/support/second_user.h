// Acting as a real second user, "nobody", from a test that runs as root:
// a child process gives up root for nobody and does the work.
#ifndef KALIX_TESTS_SUPPORT_SECOND_USER_H
#define KALIX_TESTS_SUPPORT_SECOND_USER_H

#include <functional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

// Whether this process may act as nobody; the tests skip where it may not.
inline bool canActAsNobody()
{
    return geteuid() == 0 && getpwnam("nobody") != nullptr;
}

// Runs act as nobody in a child process; its answer, false when the child
// could not become nobody.
inline bool asNobody(std::function<bool()> const& act)
{
    passwd const* nobody = getpwnam("nobody");
    if (!nobody)
        return false;
    uid_t const uid = nobody->pw_uid;
    gid_t const gid = nobody->pw_gid;
    pid_t const child = fork();
    if (child == 0) {
        bool const ok =
            setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && getuid() == uid && act();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes link, a symbolic link to target, as nobody.
inline bool linkAsNobody(std::string const& target, std::string const& link)
{
    return asNobody([&] { return symlink(target.c_str(), link.c_str()) == 0; });
}

#endif
