// Kernel byte streams: the one small interface through which the kernel
// reads and writes files, and the file stream over a stdio FILE or over a
// member of a library tar archive (addressed as archive.tar#member).
#ifndef KALIX_KERNEL_BASE_MCL_BYTESTREAM_H
#define KALIX_KERNEL_BASE_MCL_BYTESTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class MCLT_TarFile;

// Stream kinds.
constexpr int16_t MCL_KIND_NONE = 0;    // none or closed
constexpr int16_t MCL_KIND_FILE = 1;    // stdio file
constexpr int16_t MCL_KIND_MEMBER = 2;  // member of a library archive
constexpr int16_t MCL_KIND_STRING = 3;  // string collection

// Last id handed out; the first constructed stream gets 4, the standard
// streams keep the fixed ids 1, 2 and 3.
extern int32_t MCLV_NEXT_ID;

class MCLT_bytestream {
public:
    virtual ~MCLT_bytestream();
    virtual int io_fflush() = 0;
    // A byte 0..255, or -1 at the end or on failure.
    virtual int io_fgetc() = 0;
    virtual int io_fputc(int c) = 0;
    // Writes a zero-terminated string without its terminator.
    virtual int io_fputs(const char* s) = 0;

    int16_t GetType() const { return kind; }
    int32_t GetId() const { return id; }

protected:
    MCLT_bytestream();
    MCLT_bytestream(const MCLT_bytestream&) = default;
    MCLT_bytestream& operator=(const MCLT_bytestream&) = default;

    int32_t id;
    int16_t kind;
};

// Operations on archive members. The archive layer installs them; until it
// does, no archive can be found and every member operation fails.
struct MCLT_tar_ops {
    // The open archive of a path (opened when needed), or null.
    MCLT_TarFile* (*find)(const char* archive_path);
    // A member handle (1 or more), or 0.
    long (*lfopen)(MCLT_TarFile* tar, const char* member, const char* mode);
    int (*lfclose)(MCLT_TarFile* tar, long handle);
    int (*lfgetc)(MCLT_TarFile* tar, long handle);
    char* (*lfgets)(MCLT_TarFile* tar, char* buf, int size, long handle);
    size_t (*lfread)(MCLT_TarFile* tar, void* buf, size_t size, size_t count, long handle);
    int (*lfseek)(MCLT_TarFile* tar, long handle, long offset, int whence);
    int (*lfeof)(MCLT_TarFile* tar, long handle);
    long (*lflength)(MCLT_TarFile* tar, long handle);
};
extern MCLT_tar_ops MCLV_tar_ops;
// The failing defaults of MCLV_tar_ops.
extern const MCLT_tar_ops MCLV_no_tar_ops;

// A file stream. Copies are cheap and refer to the same open file or member;
// destroying a copy closes nothing, and io_fclose on any copy closes it for
// all of them. Final: a call through a stream pointer is direct, which the
// parsers' reading of one character at a time relies on.
class MCLT_iostream final : public MCLT_bytestream {
public:
    MCLT_iostream();
    // Kind 1 over an open file (null: a closed kind-1 stream); the process's
    // standard input, output and error keep the ids 1, 2 and 3.
    explicit MCLT_iostream(FILE* f);
    MCLT_iostream(const MCLT_iostream&) = default;
    MCLT_iostream& operator=(const MCLT_iostream&) = default;
    ~MCLT_iostream() override;

    // 1 when the file or member is open, else 0.
    int io_fopen(const char* path, const char* mode);
    int io_fclose();
    char* io_fgets(char* buf, int size);
    int io_fputs(const char* s) override;
    int io_fputc(int c) override;
    size_t io_fwrite(const void* buf, size_t size, size_t count);
    int io_fprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int io_fflush() override;
    // The parsers read files a character at a time; the kernel's files
    // belong to its one thread, so the stream's lock is not taken each time.
    int io_fgetc() override {
        if (has_file()) return getc_unlocked(att_->file);
        if (has_member()) return MCLV_tar_ops.lfgetc(att_->archive, att_->member);
        return -1;
    }
    size_t io_fread(void* buf, size_t size, size_t count);
    int io_feof();
    int io_fseek(long offset, int whence);
    void io_rewind();
    bool io_isopen() const;
    long io_flength();
    void io_reset();
    int io_fscanf(const char* format, ...) __attribute__((format(scanf, 2, 3)));

    bool operator==(const MCLT_iostream& other) const;
    bool operator!=(const MCLT_iostream& other) const { return !(*this == other); }

    FILE* file() const { return att_->file; }
    MCLT_TarFile* archive() const { return att_->archive; }
    long member() const { return att_->member; }

private:
    // What the stream is attached to, shared by all its copies.
    struct Attachment {
        FILE* file = nullptr;
        MCLT_TarFile* archive = nullptr;
        long member = 0;
    };
    void fresh_attachment();
    bool has_file() const { return kind == MCL_KIND_FILE && att_->file; }
    bool has_member() const { return kind == MCL_KIND_MEMBER && att_->archive && att_->member; }

    std::shared_ptr<Attachment> att_;
};

// 2 when the path names an archive member (it holds ".tar#"), else 1.
int ScanURL(const char* path);
// Splits a member path at its last '#': length of the archive part and the
// member name (one '/' after the '#' skipped). Without '#': 0, null, -1.
int ScanTarURL(const char* path, size_t& length, const char*& member);

size_t MEN_mbsspn(const char* s, const char* set);
size_t MEN_mbscspn(const char* s, const char* set);
const char* MEN_mbspbrk(const char* s, const char* set);
char* MEN_mbspbrk(char* s, const char* set);

#endif
