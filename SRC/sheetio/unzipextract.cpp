/*
 * Copies members of an open zip archive into a caller's buffer or into files below a folder. The
 * functions that take a name first move the archive handle to that member, and the one for a file
 * then hands over to do_extract_currentfile. That one checks the stored name, walks down to the
 * folder by descriptors, copies block by block and sets the date last. The handle's position is
 * shared state and stays moved after a call, while a member that was opened is closed again before
 * returning.
 */
#include "unzipextract.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned int kCopyBlock = 8192;
constexpr int kAllocFailed = -104;

// A descriptor closed on scope exit.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    int get() const { return mFd; }
    // The argument is evaluated before the old descriptor is closed, so a child folder can be
    // opened relative to get() and passed in one call.
    void reset(int fd = -1)
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
    }
    int release()
    {
        int const fd = mFd;
        mFd = -1;
        return fd;
    }

private:
    int mFd;
};

// A member name that may be written below a folder: relative, no ".."
// component, no backslash, no zero byte inside the stored length.
bool safeMemberName(char const* name, std::size_t storedLength)
{
    // strlen stops at the first zero byte, so a stored length of 9 for "a.txt", a zero byte and
    // "exe" meets 5 here and is refused.
    std::size_t const n = std::strlen(name);
    if (n == 0 || n != storedLength || name[0] == '/' || std::strchr(name, '\\'))
        return false;
    char const* p = name;
    while (*p) {
        char const* const slash = std::strchr(p, '/');
        std::size_t const len = slash ? static_cast<std::size_t>(slash - p) : std::strlen(p);
        // Only a whole component counts: "a/../b" is refused at its second component, while
        // "a..b/c" passes.
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return false;
        if (!slash)
            break;
        p = slash + 1;
    }
    return true;
}

// Opens (creating when missing) each folder of path below dir without
// following symbolic links; the descriptor of the last one, -1 on failure.
int openFolders(int dir, std::string const& path)
{
    // Works on a duplicate, so the caller's descriptor stays open. If dup fails, the loop is
    // skipped and -1 is returned.
    Fd cur(::dup(dir));
    std::size_t start = 0;
    while (cur.get() >= 0 && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string const part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // EEXIST also comes when a plain file or a link has that name; the openat below then
        // fails, cur becomes -1 and the loop ends.
        if (::mkdirat(cur.get(), part.c_str(), 0775) != 0 && errno != EEXIST) {
            qWarning("couldn't create directory %s", part.c_str());
            return -1;
        }
        cur.reset(
            ::openat(cur.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return cur.release();
}

// The member's broken-down date as a calendar time (local time, daylight
// saving time unknown).
std::time_t memberTime(tm_unz const& date)
{
    std::tm t{};
    t.tm_sec = static_cast<int>(date.tm_sec);
    t.tm_min = static_cast<int>(date.tm_min);
    t.tm_hour = static_cast<int>(date.tm_hour);
    t.tm_mday = static_cast<int>(date.tm_mday);
    t.tm_mon = static_cast<int>(date.tm_mon);
    // A full year is brought to the count from 1900 that mktime expects, so 2024 becomes 124; a
    // smaller value is taken as already counted that way.
    t.tm_year = date.tm_year > 1900 ? static_cast<int>(date.tm_year) - 1900
                                    : static_cast<int>(date.tm_year);
    t.tm_isdst = -1;
    return std::mktime(&t);
}

bool writeAll(int fd, char const* data, std::size_t len)
{
    while (len > 0) {
        // write may take fewer bytes than asked; the rest goes out in the next round. A result of
        // 0 is a failure, which keeps the loop from spinning.
        ssize_t const n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int do_extract_onebuffer(unzFile handle, char const* member, void* buffer, unsigned int size,
                         char const* password)
{
    if (unzLocateFile(handle, member, 1) != UNZ_OK) {
        qWarning("file %s not found in the zipfile", member ? member : "");
        return 2;
    }
    int err = unzOpenCurrentFilePassword(handle, password);
    if (err != UNZ_OK) {
        qWarning("error %d with zipfile in unzOpenCurrentFilePassword", err);
        return 1;
    }
    // A good result is a byte count, so only a negative value is an error here, unlike the codes
    // around it.
    err = unzReadCurrentFile(handle, buffer, size);
    if (err < 0) {
        qWarning("error %d with zipfile in unzReadCurrentFile", err);
        unzCloseCurrentFile(handle);
        return 1;
    }
    err = unzCloseCurrentFile(handle);
    if (err != UNZ_OK) {
        qWarning("error %d with zipfile in unzCloseCurrentFile", err);
        return 1;
    }
    return 0;
}

int do_extract_onefile(unzFile handle, char const* member, char const* targetDir,
                       char const* password)
{
    if (unzLocateFile(handle, member, 1) != UNZ_OK) {
        qWarning("file %s not found in the zipfile", member ? member : "");
        return 2;
    }
    // Every failure code becomes 1, so that 2 keeps the single meaning of a missing member.
    return do_extract_currentfile(handle, targetDir, password) == UNZ_OK ? 0 : 1;
}

int do_extract_currentfile(unzFile handle, char const* targetDir, char const* password)
{
    unz_file_info info{};
    // The first call only learns the name's length; the second fetches the name into a buffer with
    // one byte more for the terminator.
    int err = unzGetCurrentFileInfo(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    std::vector<char> name;
    if (err == UNZ_OK) {
        name.assign(info.size_filename + 1, '\0');
        err = unzGetCurrentFileInfo(handle, &info, name.data(), info.size_filename + 1, nullptr, 0,
                                    nullptr, 0);
    }
    if (err != UNZ_OK) {
        qWarning("error %d with zipfile in unzGetCurrentFileInfo", err);
        return err;
    }

    std::unique_ptr<char[]> buf(new (std::nothrow) char[kCopyBlock]);
    if (!buf) {
        qWarning("Error allocating memory");
        return kAllocFailed;
    }

    // Checked before any folder is opened or made, so a refused name leaves nothing on disk.
    if (!safeMemberName(name.data(), info.size_filename)) {
        qWarning("refusing to extract '%s': not a relative name inside the target folder",
                 name.data());
        return UNZ_BADZIPFILE;
    }
    Fd target(::open(targetDir ? targetDir : "", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (target.get() < 0) {
        qWarning("error opening %s", targetDir ? targetDir : "");
        return -1;
    }

    std::string const path(name.data());
    std::size_t const slash = path.rfind('/');
    std::string const folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string const base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "a/b/c.txt" gives the folder "a/b" and the base "c.txt"; "a/b/" has an empty base and only
    // makes folders. Without a slash the folder is empty and dir is a duplicate of target.
    Fd dir(openFolders(target.get(), folder));
    if (base.empty())  // a folder member
        return dir.get() >= 0 ? 0 : -1;

    // Opened before the output file, whose O_TRUNC would otherwise empty an existing file even
    // when the member can't be read.
    err = unzOpenCurrentFilePassword(handle, password);
    if (err != UNZ_OK) {
        qWarning("error %d with zipfile in unzOpenCurrentFilePassword", err);
        unzCloseCurrentFile(handle);
        return err;
    }

    Fd out(dir.get() < 0 ? -1
                         : ::openat(dir.get(), base.c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        qWarning("error opening %s", name.data());
        unzCloseCurrentFile(handle);
        return -1;
    }

    for (;;) {
        int const n = unzReadCurrentFile(handle, buf.get(), kCopyBlock);
        if (n < 0) {
            qWarning("error %d with zipfile in unzReadCurrentFile", n);
            err = n;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(out.get(), buf.get(), static_cast<std::size_t>(n))) {
            qWarning("error in writing extracted file");
            err = -1;
            break;
        }
    }

    // Set after the last write, since each write would move the modification time again. A failure
    // to set it doesn't change the result.
    if (err == UNZ_OK) {
        std::time_t const t = memberTime(info.tmu_date);
        struct timespec const times[2] = {{t, 0}, {t, 0}};
        ::futimens(out.get(), times);
    }
    // release() keeps the destructor from closing the descriptor a second time. The result matters
    // because some write errors show only at close.
    if (::close(out.release()) != 0 && err == UNZ_OK) {
        qWarning("error in writing extracted file");
        err = -1;
    }
    // The first error is the one returned; the result of closing the member is dropped.
    if (err != UNZ_OK) {
        unzCloseCurrentFile(handle);
        return err;
    }
    // minizip compares the checksum of a fully read member here, so a mismatch is known only once
    // the file has been written.
    err = unzCloseCurrentFile(handle);
    if (err != UNZ_OK)
        qWarning("error %d with zipfile in unzCloseCurrentFile", err);
    return err;
}
