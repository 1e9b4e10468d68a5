/*
 * Carries out stream calls on either a stdio FILE or a member of a tar archive. io_fopen picks the
 * backend from the path, and later calls test the kind and the attachment to choose between the C
 * library and the MCLV_tar_ops table. The kind belongs to each stream object, while the attachment
 * is shared by its copies, so a close through one copy is seen by the others as a null file or
 * archive.
 */
#include "base/mcl_bytestream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/zel_env.h"

int32_t MCLV_NEXT_ID = 3;

// ---------------------------------------------------------------------------
// Archive member operations until the archive layer installs its own
// ---------------------------------------------------------------------------
namespace {

// A null archive makes io_fopen give up before lfopen. The other defaults return failure values
// too, and no_eof reports the end so that reading loops stop.
MCLT_TarFile* no_find(const char*) { return nullptr; }
long no_open(MCLT_TarFile*, const char*, const char*) { return 0; }
int no_close(MCLT_TarFile*, long) { return -1; }
int no_getc(MCLT_TarFile*, long) { return -1; }
char* no_gets(MCLT_TarFile*, char*, int, long) { return nullptr; }
size_t no_read(MCLT_TarFile*, void*, size_t, size_t, long) { return 0; }
int no_seek(MCLT_TarFile*, long, long, int) { return 1; }
int no_eof(MCLT_TarFile*, long) { return 1; }
long no_length(MCLT_TarFile*, long) { return -1; }

// Longest archive part of a member path.
constexpr size_t kMaxArchivePath = 511;

// Line buffer of io_fscanf on members, shared by all streams.
char member_line[512];

}  // namespace

// The order must follow the fields of MCLT_tar_ops: lfclose, lfgetc and lfeof have the same type,
// so swapping them would still compile.
const MCLT_tar_ops MCLV_no_tar_ops = {no_find, no_open, no_close, no_getc,  no_gets,
                                      no_read, no_seek, no_eof,   no_length};
MCLT_tar_ops MCLV_tar_ops = MCLV_no_tar_ops;

// ---------------------------------------------------------------------------
// MCLT_bytestream
// ---------------------------------------------------------------------------
MCLT_bytestream::MCLT_bytestream() : id(++MCLV_NEXT_ID), kind(MCL_KIND_NONE) {}

MCLT_bytestream::~MCLT_bytestream() { kind = MCL_KIND_NONE; }

// ---------------------------------------------------------------------------
// MCLT_iostream
// ---------------------------------------------------------------------------
MCLT_iostream::MCLT_iostream() : att_(std::make_shared<Attachment>()) {}

// The base constructor has already drawn a number, so wrapping stdin as the first stream moves the
// counter to 4 although the id becomes 1. Copies keep the id of their source.
MCLT_iostream::MCLT_iostream(FILE* f) : att_(std::make_shared<Attachment>()) {
    kind = MCL_KIND_FILE;
    att_->file = f;
    if (f && f == stdin) id = 1;
    else if (f && f == stdout) id = 2;
    else if (f && f == stderr) id = 3;
}

MCLT_iostream::~MCLT_iostream() = default;

// Replaces the attachment instead of clearing it, so that copies keep their open file. Nothing is
// closed here; io_fclose must come first if the old file is to be closed. att_ is never null,
// which is why the methods use it unchecked.
void MCLT_iostream::fresh_attachment() { att_ = std::make_shared<Attachment>(); }

int MCLT_iostream::io_fopen(const char* path, const char* mode) {
    if (!path || !mode) return 0;
    if (ScanURL(path) == 1) {
        fresh_attachment();
        // Set even if the open fails or access is refused: the stream then has kind 1 with a null
        // file, and io_isopen gives false.
        kind = MCL_KIND_FILE;
        if (MUT_isSecureFileAccess(path, mode)) att_->file = std::fopen(path, mode);
        return att_->file ? 1 : 0;
    }
    size_t length = 0;
    const char* member = nullptr;
    ScanTarURL(path, length, member);
    // Up to the lfopen call a failure returns with the stream's earlier state intact; a failed
    // lfopen detaches it.
    if (length > kMaxArchivePath) return 0;
    std::string archive_path(path, length);
    MCLT_TarFile* tar = MCLV_tar_ops.find(archive_path.c_str());
    if (!tar) return 0;
    long handle = MCLV_tar_ops.lfopen(tar, member, mode);
    fresh_attachment();
    if (!handle) {
        kind = MCL_KIND_NONE;
        return 0;
    }
    kind = MCL_KIND_MEMBER;
    att_->archive = tar;
    att_->member = handle;
    return 1;
}

int MCLT_iostream::io_fclose() {
    if (kind == MCL_KIND_FILE) {
        kind = MCL_KIND_NONE;
        // The shared pointer is nulled after closing, so a second io_fclose through another copy
        // finds no file and returns 0 instead of closing twice. For members that second call gives
        // -1.
        int r = att_->file ? std::fclose(att_->file) : 0;
        att_->file = nullptr;
        return r;
    }
    if (kind == MCL_KIND_MEMBER) {
        kind = MCL_KIND_NONE;
        int r = att_->archive ? MCLV_tar_ops.lfclose(att_->archive, att_->member) : -1;
        att_->archive = nullptr;
        att_->member = 0;
        return r;
    }
    return 0;
}

char* MCLT_iostream::io_fgets(char* buf, int size) {
    if (!buf || size <= 0) return nullptr;
    if (has_file()) return std::fgets(buf, size, att_->file);
    if (has_member()) return MCLV_tar_ops.lfgets(att_->archive, buf, size, att_->member);
    return nullptr;
}

// A stream of kind NONE drops the string and returns 0, while io_fputc returns -1 there. Members
// cannot be written.
int MCLT_iostream::io_fputs(const char* s) {
    if (kind == MCL_KIND_FILE) return has_file() && s ? std::fputs(s, att_->file) : -1;
    if (kind == MCL_KIND_MEMBER) return -1;
    return 0;
}

int MCLT_iostream::io_fputc(int c) {
    if (has_file()) return std::fputc(c, att_->file);
    return -1;
}

size_t MCLT_iostream::io_fwrite(const void* buf, size_t size, size_t count) {
    if (has_file() && buf) return std::fwrite(buf, size, count, att_->file);
    return 0;
}

int MCLT_iostream::io_fprintf(const char* format, ...) {
    if (!has_file() || !format) return -1;
    va_list ap;
    va_start(ap, format);
    int r = std::vfprintf(att_->file, format, ap);
    va_end(ap);
    return r;
}

int MCLT_iostream::io_fflush() {
    if (has_file()) return std::fflush(att_->file);
    return -1;
}

size_t MCLT_iostream::io_fread(void* buf, size_t size, size_t count) {
    if (!buf) return 0;
    if (has_file()) return std::fread(buf, size, count, att_->file);
    if (has_member()) return MCLV_tar_ops.lfread(att_->archive, buf, size, count, att_->member);
    return 0;
}

// An unattached stream counts as being at its end.
int MCLT_iostream::io_feof() {
    if (has_file()) return std::feof(att_->file);
    if (has_member()) return MCLV_tar_ops.lfeof(att_->archive, att_->member);
    return 1;
}

int MCLT_iostream::io_fseek(long offset, int whence) {
    if (has_file()) return std::fseek(att_->file, offset, whence);
    if (has_member()) return MCLV_tar_ops.lfseek(att_->archive, att_->member, offset, whence);
    return 1;
}

void MCLT_iostream::io_rewind() {
    if (has_file()) std::rewind(att_->file);
    else if (has_member()) MCLV_tar_ops.lfseek(att_->archive, att_->member, 0, SEEK_SET);
}

bool MCLT_iostream::io_isopen() const {
    if (kind == MCL_KIND_FILE) return att_->file != nullptr;
    if (kind == MCL_KIND_MEMBER) return att_->archive && att_->member;
    return false;
}

// Measures by seeking to the end and back, so the file must be seekable; otherwise the result is
// -1. The seek also clears the end-of-file flag.
long MCLT_iostream::io_flength() {
    if (has_file()) {
        FILE* f = att_->file;
        long here = std::ftell(f);
        if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
        long size = std::ftell(f);
        std::fseek(f, here, SEEK_SET);
        return size;
    }
    if (has_member()) return MCLV_tar_ops.lflength(att_->archive, att_->member);
    return -1;
}

// Detaches this stream without closing; copies stay attached.
void MCLT_iostream::io_reset() {
    kind = MCL_KIND_NONE;
    fresh_attachment();
}

int MCLT_iostream::io_fscanf(const char* format, ...) {
    if (!format) return -1;
    int r = -1;
    va_list ap;
    va_start(ap, format);
    if (has_file()) {
        r = std::vfscanf(att_->file, format, ap);
    } else if (has_member()) {
        // The table has no scanning operation, so one lfgets result of at most 511 characters is
        // scanned, and what the format leaves over is lost. If the line is "12 34", "%d" takes 12
        // and the next call starts with new input, whereas a file would go on to 34.
        if (MCLV_tar_ops.lfgets(att_->archive, member_line, sizeof member_line, att_->member))
            r = std::vsscanf(member_line, format, ap);
    }
    va_end(ap);
    return r;
}

// Ids are not compared. A stream of kind NONE equals nothing, not even itself.
bool MCLT_iostream::operator==(const MCLT_iostream& other) const {
    if (kind != other.kind) return false;
    if (kind == MCL_KIND_FILE) return att_->file == other.att_->file;
    if (kind == MCL_KIND_MEMBER)
        return att_->archive == other.att_->archive && att_->member == other.att_->member;
    return false;
}

// ---------------------------------------------------------------------------
// Path scanning and string helpers
// ---------------------------------------------------------------------------
int ScanURL(const char* path) {
    if (!path) return 1;
    // Each dot is tried, so "a.b.tar#m" fails at the first and matches at the second. "x.tar"
    // without '#' is a plain path.
    for (const char* p = std::strchr(path, '.'); p; p = std::strchr(p + 1, '.'))
        if (std::strncmp(p, ".tar#", 5) == 0) return 2;
    return 1;
}

int ScanTarURL(const char* path, size_t& length, const char*& member) {
    const char* hash = path ? std::strrchr(path, '#') : nullptr;
    if (!hash) {
        length = 0;
        member = nullptr;
        return -1;
    }
    length = static_cast<size_t>(hash - path);
    member = hash + 1;
    // For "lib/x.tar#/a/b" the length is 9 and the member "a/b". The member points into path and
    // lives only as long as it does.
    if (*member == '/') ++member;
    return 0;
}

// These work on bytes: a multibyte character in set matches through any one of its bytes.
size_t MEN_mbsspn(const char* s, const char* set) { return std::strspn(s, set); }
size_t MEN_mbscspn(const char* s, const char* set) { return std::strcspn(s, set); }
const char* MEN_mbspbrk(const char* s, const char* set) { return std::strpbrk(s, set); }
char* MEN_mbspbrk(char* s, const char* set) { return std::strpbrk(s, set); }
