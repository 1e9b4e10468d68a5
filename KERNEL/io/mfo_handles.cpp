// The table of open handles, the records of open files and opening files
// for reading, writing and appending.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/mbs_errcodes.h"
#include "base/mbs_restore.h"
#include "base/zel_env.h"
#include "io/mfo_internal.h"
#include "io/msv_save.h"
#include "lang/mpa_parser.h"
#include "store/mam_assoc.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

using namespace mfo;

namespace {

const char* const kExternalName = "External C file";

// The temporary files that last as long as the kernel: all that fopen(TempFile)
// made except plot documents.
std::vector<std::string> mfo_temp_files;

// A plot document is made to be handed on: the notebook moves it out of the
// folder, a terminal user is told where it is. It outlives the kernel.
bool handed_on(const std::string& suffix) { return suffix == ".xpd"; }

// The session's own folder, the process that made it.
std::string mfo_session_dir;
pid_t mfo_session_owner = 0;

// Removes the session's temporary files and then its folder; a plot file
// no client took over stays, with its folder, where the user was told it
// is. A forked child leaves all of it to the kernel.
void remove_session_dir() {
    if (mfo_session_dir.empty() || getpid() != mfo_session_owner) return;
    remove_temp_files();
    ::rmdir(mfo_session_dir.c_str());
    mfo_session_dir.clear();
}

void remove_at_exit(const char* path) { mfo_temp_files.emplace_back(path); }

// --- records --------------------------------------------------------------
_MFOT_finfo* record_info(MMMTheader* record) {
    return reinterpret_cast<_MFOT_finfo*>(record->getMem());
}

MMMTheader* new_record(const _MFOT_finfo& info, MMMTheader* name) {
    MMMTheader* c = MMMcalloc(MMM_RECORD, sizeof(_MFOT_finfo), 1);
    new (c->getMem()) _MFOT_finfo(info);
    *MMMgetPtrAdr(c, 0) = MMMcopy(name);
    MSG_sig(c);
    return c;
}

// Releases a reference to a record; the last one ends the record's data.
void release_record(MMMTheader* record) {
    if (!record) return;
    if (record->getRef() == 1) record_info(record)->~_MFOT_finfo();
    MMMfree(record);
}

// The record of a handle number (a new reference), or null.
MMMTheader* find_record(MMMTheader* number) {
    if (!MFOV_FILE_TABLE || !is_int(number)) return nullptr;
    MMMTheader* record = nullptr;
    return MAM_in(MFOV_FILE_TABLE, number, &record) ? record : nullptr;
}

}  // namespace

bool mfo::rewind_stream(MCLT_iostream& s) {
    // A failed seek would drop what the buffer holds.
    if (s.GetType() == MCL_KIND_FILE && s.file() && ::lseek(fileno(s.file()), 0, SEEK_CUR) < 0)
        return false;
    s.io_rewind();
    return true;
}

namespace {

// --- file kinds --------------------------------------------------------------
// The kind of an open file by its first four bytes; the position is left
// behind them for the binary kinds, at the start otherwise.
int32_t detect_kind(MCLT_iostream& s) {
    unsigned char b[4] = {0, 0, 0, 0};
    const size_t n = s.io_fread(b, 1, 4);
    if (n == 4 && b[0] == 3 && b[1] == 1 && b[2] == 1 && b[3] == 1) return MFO_BIN;
    if (n == 4 && b[0] == 3 && b[1] == 2 && b[2] == 2 && b[3] == 1) return MFO_BIN2;
    // A pipe or a device cannot go back: the bytes looked at are put back
    // into the stream, so that the reading starts with them.
    if (!mfo::rewind_stream(s))
        for (size_t i = n; i-- > 0;) std::ungetc(b[i], s.file());
    return MFO_KIND_PLAIN;
}

// Opens path for writing into the record (or takes the already opened
// file): the append rules, the file-kind header and the save-format
// writer.
bool open_write_file(const char* path, _MFOT_finfo& record, FILE* opened = nullptr) {
    int32_t format = record.format;
    bool header = format == MFO_BIN || format == MFO_BIN2 || format == MFO_ANY;
    bool appending = false;
    if (record.mode == MFO_APPEND && !opened) {
        // Only a plain file has contents to look at: opening a pipe to read
        // waits for another writer, and reading a device takes its input.
        struct stat st;
        const bool plain = ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
        MCLT_iostream probe;
        if (plain && probe.io_fopen(path, "r")) {
            const int32_t kind = detect_kind(probe);
            probe.io_fclose();
            if (format == MFO_ANY) {
                format = kind;
            } else {
                format &= kind;
                if (!format) return false;
            }
            header = false;
            appending = true;
        } else if (format == MFO_ANY) {
            format = MFO_BIN;
        }
    }
    if (format == MFO_ANY) format = MFO_BIN;
    MCLT_iostream s(opened);
    if (!opened && !s.io_fopen(path, record.mode == MFO_APPEND ? "a" : "w")) return false;
    if (header) {
        const unsigned char v = format == MFO_BIN ? 1 : 2;
        const unsigned char bytes[4] = {3, v, v, 1};
        if (s.io_fwrite(bytes, 1, 4) != 4) {
            s.io_fclose();
            return false;
        }
    }
    record.stream = s;
    record.format = format;
    record.saveOpen = false;
    if (format == MFO_BIN) {
        MBST_undo close_stream([&] { record.stream.io_fclose(); });
        const MSVT_write_name named(MSVV_write_name ? MSVV_write_name : path);
        MSV_open(&record.stream, appending ? 3 : 2);
        close_stream.done();
        record.saveOpen = true;
    }
    return true;
}

}  // namespace

bool MFO_write_path(const char* name, std::string& path) {
    if (!name) return false;
    path = name;
    MMMTheader* writePath = ZELV_env.writePathValue;
    if (writePath && name[0] != '/') {
        if (!MTR_is_cat(writePath, DOM_STRING) || !MFO_name_text(writePath)) return false;
        MFO_create_file_name(path, MSR_get_string(writePath), name);
    }
    return true;
}

namespace mfo {

void remove_temp_files() {
    for (const std::string& path : mfo_temp_files) ::unlink(path.c_str());
    mfo_temp_files.clear();
}

// Enters a record under the next handle number; the number (new reference).
MMMTheader* add_handle(const _MFOT_finfo& info, MMMTheader* name) {
    MNST_ref number(new_int(int_value(MFOV_LAST_HANDLE) + 1));
    MMMreplace(&MFOV_LAST_HANDLE, number.get());
    MMMTheader* record = new_record(info, name);
    MAM_insert(&MFOV_FILE_TABLE, number.get(), record);
    release_record(record);
    return number.release();
}

// Closes a handle and removes it from the table.
void close_handle(MMMTheader* number) {
    MMMTheader* record = find_record(number);
    if (!record) return;
    struct Drop {
        MMMTheader* number;
        MMMTheader* record;
        ~Drop() {
            MBS_quietly([this] { MAM_delete(&MFOV_FILE_TABLE, number); });
            release_record(record);
        }
    } drop{number, record};
    MFO_close_info(*record_info(record));
}

}  // namespace mfo

// ---------------------------------------------------------------------------
// Records and file arguments
// ---------------------------------------------------------------------------
bool MFO_stream_written(MCLT_iostream& stream) {
    if (stream.GetType() != MCL_KIND_FILE || !stream.file()) return true;
    FILE* f = stream.file();
    // A write that failed earlier (a full disk, a device that takes
    // nothing) leaves the error flag set even when nothing is left to flush.
    return std::fflush(f) == 0 && !std::ferror(f);
}

void MFO_close_info(_MFOT_finfo& info) {
    struct Rest {
        _MFOT_finfo& info;
        ~Rest() {
            info.stream.io_fclose();
            if (info.parser) MPA_delete_finput_parser(&info.parser);
        }
    } rest{info};
    if (info.saveOpen) {
        info.saveOpen = false;
        MSV_close(&info.stream);
    }
}

_MFOT_finfo* MFO_handle_info(MMMTheader* handle, MMMTheader** name) {
    MMMTheader* record = find_record(handle);
    if (!record) return nullptr;
    // The table keeps the record alive while the handle is open.
    _MFOT_finfo* info = record_info(record);
    if (name) *name = MTR_son(record, 0);
    MMMfree(record);
    return info;
}

MFOT_file_arg::MFOT_file_arg() = default;

MFOT_file_arg::~MFOT_file_arg() {
    MBS_quietly([this] { close(); });
    MMMfree(name_);
    release_record(record_);
}

bool MFOT_file_arg::handle(MMMTheader* number) {
    MMMTheader* record = find_record(number);
    if (!record) return false;
    record_ = record;
    info_ = record_info(record);
    name_ = MMMcopy(MTR_son(record, 0));
    return true;
}

bool MFOT_file_arg::open_read(const char* name, int32_t mask) {
    return open_local(name, MFO_READ, mask, false);
}

bool MFOT_file_arg::open_write(const char* name, int32_t mode, int32_t format) {
    return open_local(name, mode, format, true);
}

bool MFOT_file_arg::open_local(const char* name, int32_t mode, int32_t format, bool write) {
    local_ = _MFOT_finfo();
    local_.mode = mode;
    local_.format = format;
    MMMTheader* resolved = nullptr;
    const bool opened =
        write ? MFO_open_write(name, &resolved, local_) : MFO_open_read(name, &resolved, local_);
    if (!opened) return false;
    name_ = resolved;
    info_ = &local_;
    own_ = true;
    return true;
}

void MFOT_file_arg::standard_output() {
    local_ = _MFOT_finfo();
    local_.stream = MCLT_iostream(stdout);
    local_.mode = MFO_WRITE;
    local_.format = MFO_TEXT;
    name_ = MTR_new_cat_string("stdout");
    info_ = &local_;
    stdout_ = true;
}

const char* MFOT_file_arg::name() const { return name_ ? text_of(name_) : ""; }

void MFOT_file_arg::close() {
    if (own_) {
        own_ = false;
        MFO_close_info(local_);
    }
    if (!staged_.empty()) {
        ::unlink(staged_.c_str());
        staged_.clear();
    }
}

bool MFOT_file_arg::open_write_staged(const char* name, int32_t format) {
    std::string path;
    if (!MFO_write_path(name, path)) return false;
    // Room for the suffix of the new file's name, and leave to write there.
    auto writable = [](const std::string& p) {
        return p.size() + 7 <= MFO_MAX_NAME && MUT_isSecureFileAccess(p.c_str(), "w");
    };
    if (!writable(path)) return false;
    const std::string shown = path;
    // A link stays and the file it names (which may not exist yet) is
    // replaced.
    struct stat link;
    for (int hops = 0; ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode); ++hops) {
        std::vector<char> to(size_t(link.st_size > 0 ? link.st_size : 255) + 1);
        const ssize_t n = hops < 40 ? ::readlink(path.c_str(), to.data(), to.size()) : -1;
        if (n <= 0 || size_t(n) >= to.size()) return false;
        std::string next(to.data(), size_t(n));
        const size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        path = next;
        if (!writable(path)) return false;
    }
    // The new file takes the mode the named one has, or would get. What is
    // no plain file (a device, a pipe) is written in place.
    struct stat old;
    mode_t mode = 0;
    if (::stat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) return open_write(name, MFO_WRITE, format);
        // A file the kernel may not write stays as it is, as when it is
        // opened for writing in place.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    fchmod(fd, mode);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    local_ = _MFOT_finfo();
    local_.mode = MFO_WRITE;
    local_.format = format;
    staged_ = temp;
    MBST_undo drop_temp([&] {
        ::unlink(temp.c_str());
        staged_.clear();
    });
    const bool ok = open_write_file(temp.c_str(), local_, f);
    drop_temp.done();
    if (!ok) {
        std::fclose(f);
        ::unlink(temp.c_str());
        staged_.clear();
        return false;
    }
    final_ = path;
    name_ = MTR_new_cat_string(shown.c_str());
    info_ = &local_;
    own_ = true;
    return true;
}

bool MFOT_file_arg::commit() {
    bool written = true;
    if (own_) {
        own_ = false;
        written = MFO_stream_written(local_.stream);
        MFO_close_info(local_);
    }
    if (staged_.empty()) return written;
    const bool moved = written && std::rename(staged_.c_str(), final_.c_str()) == 0;
    if (!moved) ::unlink(staged_.c_str());
    staged_.clear();
    return moved;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------
bool MFO_open_read(const char* name, MMMTheader** resolvedName, _MFOT_finfo& record) {
    if (!name || std::strlen(name) > MFO_MAX_NAME) return false;
    // A folder opens for reading but reads as nothing: no file to read.
    struct stat st;
    if (::stat(name, &st) == 0 && S_ISDIR(st.st_mode)) return false;
    MCLT_iostream s;
    if (!s.io_fopen(name, "r")) return false;
    const int32_t format = record.format & detect_kind(s);
    if (!format) {
        s.io_fclose();
        return false;
    }
    record.stream = s;
    record.mode = MFO_READ;
    record.format = format;
    record.saveOpen = false;
    if (format == MFO_BIN) {
        MBST_undo close_stream([&] { record.stream.io_fclose(); });
        MSV_open(&record.stream, 1);
        close_stream.done();
        record.saveOpen = true;
    }
    *resolvedName = MTR_new_cat_string(name);
    return true;
}

bool MFO_open_write(const char* name, MMMTheader** resolvedName, _MFOT_finfo& record, int) {
    std::string path;
    if (!MFO_write_path(name, path)) return false;
    if (path.size() > MFO_MAX_NAME) return false;
    if (!open_write_file(path.c_str(), record)) return false;
    *resolvedName = MTR_new_cat_string(path.c_str());
    return true;
}

const std::string& session_temp_dir() {
    if (!mfo_session_dir.empty()) return mfo_session_dir;
    const pid_t self = getpid();
    std::string name = "/tmp/kalix." + std::to_string(long(self)) + ".XXXXXX";
    if (!mkdtemp(&name[0])) return mfo_session_dir;
    if (!mfo_session_owner) std::atexit(remove_session_dir);
    mfo_session_owner = self;
    mfo_session_dir = name;
    return mfo_session_dir;
}

bool MFO_open_temp_write(MMMTheader** resolvedName, _MFOT_finfo& record, const char* suffix) {
    const std::string suffixText = suffix ? suffix : "";
    if (suffixText.size() > MFO_MAX_TEMP_SUFFIX || suffixText.find('/') != std::string::npos)
        return false;
    const std::string& dir = session_temp_dir();
    if (dir.empty()) return false;
    std::string name = dir + "/XXXXXX" + suffixText;
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    // mkstemps creates the file with O_EXCL: a name planted beforehand,
    // also as a link, makes it try another.
    const int fd = mkstemps(path.data(), int(suffixText.size()));
    if (fd < 0) return false;
    // The file made by mkstemps (mode 0600) is the one written: it is never
    // opened again by its name.
    fchmod(fd, S_IRUSR | S_IWUSR);
    FILE* f = MUT_isSecureFileAccess(path.data(), "w") ? fdopen(fd, "w") : nullptr;
    if (!f) {
        ::close(fd);
        ::unlink(path.data());
        return false;
    }
    record.mode = MFO_WRITE;
    MBST_undo drop_temp([&] { ::unlink(path.data()); });
    const bool ok = open_write_file(path.data(), record, f);
    drop_temp.done();
    if (!ok) {
        std::fclose(f);
        ::unlink(path.data());
        return false;
    }
    *resolvedName = MTR_new_cat_string(path.data());
    if (!handed_on(suffixText)) remove_at_exit(path.data());
    return true;
}

FILE* MFO_get_stream(MMMTheader* handle) {
    _MFOT_finfo* info = MFO_handle_info(handle);
    if (!info || info->stream.GetType() != MCL_KIND_FILE) return nullptr;
    return info->stream.file();
}

MMMTheader* MFO_get_stream(FILE* file, const char* mode, const char* kind) {
    if (!file || !mode || !kind || !MFOV_FILE_TABLE) return nullptr;
    _MFOT_finfo info;
    if (std::strcmp(mode, "Write") == 0) info.mode = MFO_WRITE;
    else if (std::strcmp(mode, "Read") == 0) info.mode = MFO_READ;
    else return nullptr;
    if (std::strcmp(kind, "Text") == 0) info.format = MFO_TEXT;
    else if (std::strcmp(kind, "Bin") == 0) info.format = MFO_BIN;
    else if (std::strcmp(kind, "Raw") == 0) info.format = MFO_RAW;
    else return nullptr;
    info.stream = MCLT_iostream(file);
    MNST_ref name(MTR_new_cat_string(kExternalName));
    return add_handle(info, name.get());
}
