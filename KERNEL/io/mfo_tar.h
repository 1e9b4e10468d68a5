// Library tar archives: the archive object with its member index, the
// table of open members, the process-wide list of open archives and the
// ".toc" index file beside each archive.
//
// A kernel file name archive.tar#member opens one member of an archive as
// a read-only byte stream (io/mcl_bytestream.h); MFO_tar_init installs the
// member operations of this module into MCLV_tar_ops.
#ifndef KALIX_KERNEL_IO_MFO_TAR_H
#define KALIX_KERNEL_IO_MFO_TAR_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Tar block size.
constexpr long MFO_TAR_BLOCK = 512;
// Longest folder part of an archive path, longest archive file name.
constexpr size_t MFO_TAR_MAX_FOLDER = 511;
constexpr size_t MFO_TAR_MAX_NAME = 31;
// Seconds after which an unused archive may be closed by the ageing.
constexpr long MFO_TAR_IDLE_SECONDS = 600;

// The open members of one archive. Handle k is entry k; entry 0 is never
// used.
class MCLT_LibFileTable {
public:
    struct Entry {
        int16_t inUse = 0;
        long start = 0;
        long end = 0;
        long length = 0;
        long position = 0;
    };

    MCLT_LibFileTable();

    // A new handle over the data start..end, or 0 when no entry can be had.
    long OpenFileEntry(long start, long end);
    // 0, or 1 when the handle is out of range or not in use.
    int CloseFileEntry(long handle);
    void CloseAllFileEntries();
    // Doubles the capacity (40 when it is 0); false when the table cannot
    // grow any more.
    bool EnlargeDescList();
    // The entry of an open handle, or null.
    Entry* get(long handle);

    int16_t capacity() const { return capacity_; }
    int16_t freeCount() const { return free_; }
    int16_t openCount() const { return open_; }

private:
    std::vector<Entry> entries_;
    int16_t capacity_;
    int16_t free_;
    int16_t open_;
};

// One open archive.
class MCLT_TarFile {
public:
    struct IndexEntry {
        long start;
        long end;
        const char* name;  // points into the names buffer
    };

    MCLT_TarFile();
    ~MCLT_TarFile();
    MCLT_TarFile(const MCLT_TarFile&) = delete;
    MCLT_TarFile& operator=(const MCLT_TarFile&) = delete;

    // -1 on failure; 1 when the index was read from or written to the
    // ".toc" file; 0 when it could not be written or memory ran out.
    int Open(const char* path);
    // 0, or 1 when the archive is not open.
    int Close();
    bool isOpen() const { return file_ != nullptr; }

    // 1 found (start and end set), 0 not.
    int FindLibFile(const char* name, long& start, long& end);
    int XFindLibFile(const char* name, long& start, long& end);

    // Member operations.
    long lfopen(const char* member, const char* mode);
    int lfclose(long handle);
    int lfgetc(long handle);
    char* lfgets(char* buf, int size, long handle);
    size_t lfread(void* buf, size_t size, size_t count, long handle);
    int lfseek(long handle, long offset, int whence);
    int lfeof(long handle);
    long lflength(long handle);

    // Each member name and a newline, in index order.
    void ListTarFile(FILE* out) const;
    // src with every '/' replaced by the separator.
    void PathConvert(char* dst, const char* src) const;

    // State, read by the tests and the list.
    int32_t memberCount() const { return count_; }
    int32_t nameBytes() const { return nameBytes_; }
    const IndexEntry& entry(int32_t i) const { return index_[static_cast<size_t>(i)]; }
    const char* folder() const { return folder_.c_str(); }
    const char* baseName() const { return baseName_.c_str(); }
    const char* errorText() const { return error_; }
    int32_t currentMember() const { return current_; }
    bool hasOpenMembers() const { return members_.openCount() > 1; }
    // Path of the index file: folder, base name, ".toc".
    std::string tocPath() const { return folder_ + baseName_ + ".toc"; }

private:
    void setError(const char* text);
    bool allocIndex(int32_t count, int32_t nameBytes);
    void freeIndex();
    bool ReadTarIndex();
    int WriteTarIndex();
    int ScanTar();
    bool PrepareForRead(long handle, MCLT_LibFileTable::Entry& e);

    FILE* file_ = nullptr;
    char separator_ = '/';
    int32_t count_ = 0;
    int32_t current_ = -1;
    std::unique_ptr<IndexEntry[]> index_;
    std::unique_ptr<char[]> names_;
    std::string folder_;
    std::string baseName_;
    char error_[64] = {};
    int32_t nameBytes_ = 0;
    time_t mtime_;
    MCLT_LibFileTable members_;
};

// The open archives of the process.
class MCLT_TarList {
public:
    struct Entry {
        MCLT_TarFile* archive = nullptr;
        std::string path;
        int openResult = 0;
        bool inUse = false;
        time_t lastUse = 0;
    };

    MCLT_TarList();
    // Closes every archive it holds.
    ~MCLT_TarList();
    MCLT_TarList(const MCLT_TarList&) = delete;
    MCLT_TarList& operator=(const MCLT_TarList&) = delete;

    // The archive of path (opened when needed), or null.
    MCLT_TarFile* FindTar(const char* path);
    MCLT_TarFile* OpenNew(const char* path);
    void AddToList(MCLT_TarFile* archive, const char* path, int openResult);
    void AgeTarFiles();
    void XAgeTarFiles();
    // Closes the archive of an entry and empties the entry, unless members
    // are open and force is false. An archive that still has open members
    // stays allocated (closed) until the list goes, so no stream is left
    // with a dangling archive.
    void CloseTarFile(size_t index, bool force);
    // Closes every archive and empties the list.
    void CloseAll();

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    const Entry& entry(size_t i) const { return entries_[i]; }

private:
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<MCLT_TarFile>> retired_;
    int32_t count_;
    int32_t capacity_;
};

extern MCLT_TarList MCLV_TAR_LIST;

// A numeric field of a tar header: octal digits after white space, at most
// width positions; -1 when malformed.
long ZEL_octal2long(int width, const char* text);
// Order of the index: strcasecmp of the names.
int ZEL_tarcompare(const void* a, const void* b);

// Installs the member operations into MCLV_tar_ops.
void MFO_tar_init();
// Puts back the failing defaults and closes every archive.
void MFO_tar_exit();

#endif
