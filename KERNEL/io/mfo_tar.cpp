/*
 * Reads the members of tar archives as if they were files of their own. Opening an archive loads
 * its member index from an index file, or scans the headers and writes that file when it is
 * missing, older or malformed. Names are found by binary search, and an open member is a handle
 * for a byte range with its own position. All members share one archive stream, so a read seeks
 * first unless its member used the stream last. A global list keeps archives by path, and
 * MFO_tar_init must hook the functions in before byte streams can reach them.
 */
#include "io/mfo_tar.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/mcl_bytestream.h"
#include "base/zel_env.h"

MCLT_TarList MCLV_TAR_LIST;

namespace {

// Largest member offset: offsets and sizes are 32-bit.
constexpr long kMaxOffset = 0xFFFFFFFFL;
// Capacity limits of the member-handle table (16-bit counts).
constexpr int16_t kFirstCapacity = 40;
// The largest value of the 16-bit counts; it is a long so that doubling a capacity cannot overflow
// before it is compared.
constexpr long kMaxCapacity = 32767;
// Shortest member line of an index file: two fields of 12 and a newline.
constexpr long kMinTocLine = 25;

// With block size B, a size of 0 gives 0, 1 to B give B, and B + 1 gives 2B.
long round_up_block(long size) {
    return (size + MFO_TAR_BLOCK - 1) / MFO_TAR_BLOCK * MFO_TAR_BLOCK;
}

// Closes the index file on each of the early returns of ReadTarIndex.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FileHolder = std::unique_ptr<FILE, FileCloser>;

// A decimal field of an index line: digits after optional blanks, within
// the field's 12 columns.
bool toc_number(const char* text, long& value) {
    const char* p = text;
    while (*p == ' ' && p < text + 12) ++p;
    // strtoul would itself accept a sign or skip more blanks, so a digit is required first. In a
    // field of twelve blanks p reaches the next field; the test of end against text + 12 then
    // rejects that number.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(p, &end, 10);
    if (errno != 0 || v > static_cast<unsigned long>(kMaxOffset) || end > text + 12) return false;
    value = static_cast<long>(v);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// MCLT_LibFileTable
// ---------------------------------------------------------------------------
MCLT_LibFileTable::MCLT_LibFileTable()
    : entries_(static_cast<size_t>(kFirstCapacity)),
      capacity_(kFirstCapacity),
      free_(kFirstCapacity - 1),
      open_(1) {}

// The capacity goes 40, 80, 160 and so on to 20480, then to 32767, after which the table stays
// full and false is returned.
bool MCLT_LibFileTable::EnlargeDescList() {
    long wanted = capacity_ ? 2L * capacity_ : kFirstCapacity;
    if (wanted > kMaxCapacity) wanted = kMaxCapacity;
    if (wanted <= capacity_) return false;
    try {
        // Growing may move the entries, so a pointer from get() must not be kept across
        // OpenFileEntry.
        entries_.resize(static_cast<size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the added slots are new: a full table of 40 has free_ 0 and gets 40 at a capacity of
    // 80.
    free_ = static_cast<int16_t>(capacity_ ? free_ + (wanted - capacity_) : wanted - 1);
    capacity_ = static_cast<int16_t>(wanted);
    return true;
}

long MCLT_LibFileTable::OpenFileEntry(long start, long end) {
    if (free_ <= 0 && !EnlargeDescList()) return 0;
    // Slot 0 is never given out, because a handle of 0 reports failure; this is why free_ starts
    // at the capacity less one and open_ at 1. The lowest free slot is taken, so closed numbers
    // come back soon.
    for (long k = 1; k < capacity_; ++k) {
        Entry& e = entries_[static_cast<size_t>(k)];
        if (e.inUse) continue;
        e.inUse = 1;
        e.start = start;
        e.end = end;
        e.length = end - start;
        e.position = 0;
        --free_;
        ++open_;
        return k;
    }
    return 0;
}

int MCLT_LibFileTable::CloseFileEntry(long handle) {
    if (handle < 1 || handle >= capacity_) return 1;
    Entry& e = entries_[static_cast<size_t>(handle)];
    // A second close of the same handle is refused, which keeps free_ and open_ right.
    if (!e.inUse) return 1;
    e.inUse = 0;
    ++free_;
    --open_;
    return 0;
}

void MCLT_LibFileTable::CloseAllFileEntries() {
    for (Entry& e : entries_) e.inUse = 0;
    free_ = static_cast<int16_t>(capacity_ > 0 ? capacity_ - 1 : 0);
    open_ = 1;
}

// Member calls pass through here, so an unknown or closed handle gives null and not a stale range.
MCLT_LibFileTable::Entry* MCLT_LibFileTable::get(long handle) {
    if (handle < 1 || handle >= capacity_) return nullptr;
    Entry& e = entries_[static_cast<size_t>(handle)];
    return e.inUse ? &e : nullptr;
}

// ---------------------------------------------------------------------------
// MCLT_TarFile
// ---------------------------------------------------------------------------
MCLT_TarFile::MCLT_TarFile() : mtime_(std::numeric_limits<time_t>::max()) {}

MCLT_TarFile::~MCLT_TarFile() {
    if (file_) std::fclose(file_);
}

void MCLT_TarFile::setError(const char* text) { std::snprintf(error_, sizeof error_, "%s", text); }

// The extra element in each array lets an empty archive have an index too. count_ and nameBytes_
// stay 0 until the caller has filled the arrays, so a half-filled index is not searched.
bool MCLT_TarFile::allocIndex(int32_t count, int32_t nameBytes) {
    freeIndex();
    if (count < 0 || nameBytes < 0) return false;
    index_.reset(new (std::nothrow) IndexEntry[static_cast<size_t>(count) + 1]);
    names_.reset(new (std::nothrow) char[static_cast<size_t>(nameBytes) + 1]);
    if (!index_ || !names_) {
        freeIndex();
        return false;
    }
    return true;
}

// Both arrays go together, since the names in index_ point into names_.
void MCLT_TarFile::freeIndex() {
    index_.reset();
    names_.reset();
    count_ = 0;
    nameBytes_ = 0;
}

// The length does not change, so dst needs room for src and its closing zero.
void MCLT_TarFile::PathConvert(char* dst, const char* src) const {
    for (; *src; ++src, ++dst) *dst = *src == '/' ? separator_ : *src;
    *dst = '\0';
}

// Returns -1 when the archive cannot be opened. Otherwise it is open, with 1 when an index file
// was read or written and 0 when none could be written or memory ran out in the scan.
int MCLT_TarFile::Open(const char* path) {
    if (file_) {
        setError("tar archive already open.");
        return -1;
    }
    if (!path || !MUT_isSecureFileAccess(path, "rb")) {
        setError("Secure kernel, permission denied.");
        return -1;
    }
    const char* slash = std::strrchr(path, separator_);
    const size_t folderLength = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    // "/lib/x.tar" is split into the folder "/lib/" and the base name "x"; an ending other than
    // ".tar" stays part of the name.
    std::string base = path + folderLength;
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && base.compare(dot, std::string::npos, ".tar") == 0)
        base.erase(dot);
    if (folderLength > MFO_TAR_MAX_FOLDER || base.size() > MFO_TAR_MAX_NAME) {
        setError("tar archive path too long.");
        return -1;
    }
    file_ = std::fopen(path, "rb");
    if (!file_) {
        setError("fopen on tar archive failed.");
        return -1;
    }
    struct stat st;
    // If fstat fails, mtime_ keeps its earlier value, at first the largest time there is. No index
    // file is then new enough and the archive is scanned.
    if (fstat(fileno(file_), &st) == 0) mtime_ = st.st_mtime;
    folder_.assign(path, folderLength);
    baseName_ = base;
    current_ = -1;
    if (ReadTarIndex()) return 1;
    return ScanTar();
}

int MCLT_TarFile::Close() {
    if (!file_) {
        setError("tar archive already closed.");
        return 1;
    }
    std::fclose(file_);
    file_ = nullptr;
    freeIndex();
    current_ = -1;
    folder_.clear();
    // The handles of open members end with the archive; later reads on them find no entry.
    members_.CloseAllFileEntries();
    return 0;
}

// Goes from header to header. After a header is read, offset is the place where its data begins,
// which is the start of the member.
int MCLT_TarFile::ScanTar() {
    struct Found {
        long start;
        long end;
        std::string name;
    };
    std::vector<Found> found;
    long names = 0;
    char block[MFO_TAR_BLOCK];
    std::rewind(file_);
    current_ = -1;
    long offset = 0;
    bool memory = true;
    while (!std::feof(file_)) {
        const size_t n = std::fread(block, 1, sizeof block, file_);
        if (n == 0) break;
        offset += static_cast<long>(n);
        if (n < sizeof block) break;
        const char type = block[156];
        // The tar header holds the size as 11 octal digits from byte 124 on, and the member type
        // in byte 156. Both '0' and a zero byte mark a regular file.
        const long size = ZEL_octal2long(11, block + 124);
        long skip = size > 0 ? round_up_block(size) : 0;
        if ((type == '0' || type == '\0') && size >= 0) {
            if (offset + size > kMaxOffset) break;
            // A name that fills its 100 bytes has no closing zero, so the last byte is given up
            // for one.
            block[99] = '\0';
            try {
                found.push_back({offset, offset + size, std::string(block)});
            } catch (const std::bad_alloc&) {
                memory = false;
                break;
            }
            // Adds up the bytes for names_, with one closing zero for each name.
            names += static_cast<long>(std::strlen(block)) + 1;
        } else if (size < 0) {
            // Not a header we can read: take the next block as the next header.
            skip = 0;
        }
        // Long-name and extended headers carry data blocks of their own:
        // skipped like the data of a member.
        if (skip > 0) {
            // A place that cannot be reached ends the scan, but the members found so far are kept.
            if (offset + skip > kMaxOffset || std::fseek(file_, skip, SEEK_CUR) != 0) break;
            offset += skip;
        }
    }
    if (!memory || names > std::numeric_limits<int32_t>::max() ||
        !allocIndex(static_cast<int32_t>(found.size()), static_cast<int32_t>(names))) {
        freeIndex();
        return 0;
    }
    long used = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        // The names lie one after the other: "a/b" starts at 0 and takes 4 bytes, so the next name
        // starts at 4.
        char* name = names_.get() + used;
        PathConvert(name, found[i].name.c_str());
        index_[i] = {found[i].start, found[i].end, name};
        used += static_cast<long>(found[i].name.size()) + 1;
    }
    count_ = static_cast<int32_t>(found.size());
    nameBytes_ = static_cast<int32_t>(names);
    // XFindLibFile needs this order, and the index file is written in it, so ReadTarIndex does not
    // sort again. Moving entries is no problem, as their names stay in place in names_.
    std::qsort(index_.get(), static_cast<size_t>(count_), sizeof(IndexEntry), ZEL_tarcompare);
    return WriteTarIndex();
}

bool MCLT_TarFile::ReadTarIndex() {
    const std::string toc = tocPath();
    struct stat st;
    // An index older than the archive is not used; one of the same second is accepted.
    if (::stat(toc.c_str(), &st) != 0 || st.st_mtime < mtime_) return false;
    if (!MUT_isSecureFileAccess(toc.c_str(), "r")) return false;
    FileHolder f(std::fopen(toc.c_str(), "r"));
    if (!f) return false;
    char line[MFO_TAR_BLOCK];
    if (!std::fgets(line, sizeof line, f.get()) || std::strncmp(line, "KALIX_TARINDEX", 14) != 0)
        return false;
    if (!std::fgets(line, sizeof line, f.get())) return false;
    unsigned long count = 0, bytes = 0;
    if (!std::fgets(line, sizeof line, f.get()) ||
        std::sscanf(line, "%lu %lu", &count, &bytes) != 2)
        return false;
    // The counts must fit the file that is to hold them.
    const unsigned long size = static_cast<unsigned long>(st.st_size);
    // A member line has at least 25 bytes, so a file of 250 bytes can hold 10 members at most.
    // Each name takes at least its closing zero, so bytes cannot be below count. This limits the
    // allocation before a line is read.
    if (count > size / kMinTocLine || bytes > size || bytes < count ||
        bytes > static_cast<unsigned long>(std::numeric_limits<int32_t>::max()))
        return false;
    if (!allocIndex(static_cast<int32_t>(count), static_cast<int32_t>(bytes))) return false;
    unsigned long used = 0;
    for (unsigned long i = 0; i < count; ++i) {
        long start = 0, end = 0;
        bool good = std::fgets(line, sizeof line, f.get()) != nullptr;
        const size_t length = good ? std::strlen(line) : 0;
        good = good && length >= static_cast<size_t>(kMinTocLine) && line[length - 1] == '\n' &&
               toc_number(line, start) && toc_number(line + 12, end) && start <= end;
        // A line of 30 characters with its newline has a name of 5. For a missing or short line
        // the subtraction wraps, but the result is used only while good is true.
        const size_t nameLength = length - static_cast<size_t>(kMinTocLine);
        good = good && used + nameLength + 1 <= bytes;
        if (!good) {
            freeIndex();
            return false;
        }
        line[length - 1] = '\0';
        char* name = names_.get() + used;
        PathConvert(name, line + 24);
        index_[i] = {start, end, name};
        used += nameLength + 1;
    }
    // The names must fill the announced total exactly; otherwise the file does not match its own
    // head and the archive is scanned.
    if (used != bytes) {
        freeIndex();
        return false;
    }
    count_ = static_cast<int32_t>(count);
    nameBytes_ = static_cast<int32_t>(bytes);
    return true;
}

// Writes the two 12-column numbers and the name in the form that ReadTarIndex takes apart by
// position. A result of 0 leaves the index in memory usable.
int MCLT_TarFile::WriteTarIndex() {
    const std::string toc = tocPath();
    if (!MUT_isSecureFileAccess(toc.c_str(), "w")) return 0;
    FILE* f = std::fopen(toc.c_str(), "w");
    if (!f) return 0;
    std::fputs("KALIX_TARINDEX\n", f);
    std::fputs("### DO NOT MODIFY THIS FILE BY HAND ###\n", f);
    std::fprintf(f, "%-12lu%-12lunumber of Files, total file name length\n",
                 static_cast<unsigned long>(count_), static_cast<unsigned long>(nameBytes_));
    for (int32_t i = 0; i < count_; ++i)
        std::fprintf(f, "%-12lu%-12lu%s\n", static_cast<unsigned long>(index_[i].start),
                     static_cast<unsigned long>(index_[i].end), index_[i].name);
    // Taken before fclose, after which f is gone. The result of fclose counts as well, since it
    // writes out what is still buffered.
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) {
        // A half-written index would only cost a scan; leave none.
        ::unlink(toc.c_str());
        return 0;
    }
    return 1;
}

int MCLT_TarFile::XFindLibFile(const char* name, long& start, long& end) {
    if (!name || count_ <= 0 || !index_) return 0;
    long low = 0, high = count_ - 1, found = -1;
    while (low <= high) {
        // The middle is rounded up: for 0 to 3 it is 2. Each miss leaves the probe out of the next
        // range, so the loop ends.
        const long probe = low + (high - low + 1) / 2;
        const int c = strcasecmp(name, index_[probe].name);
        if (c == 0) {
            found = probe;
            break;
        }
        if (c < 0) high = probe - 1;
        else low = probe + 1;
    }
    if (found < 0) return 0;
    // The search ignores case, so it may land on "Readme" when "README" was asked for. A direct
    // neighbour spelled exactly like the request is then taken in its place.
    long take = found;
    if (found > 0 && std::strcmp(index_[found - 1].name, name) == 0) take = found - 1;
    else if (found + 1 < count_ && std::strcmp(index_[found + 1].name, name) == 0) take = found + 1;
    start = index_[take].start;
    end = index_[take].end;
    return 1;
}

int MCLT_TarFile::FindLibFile(const char* name, long& start, long& end) {
    if (XFindLibFile(name, start, end)) return 1;
    const size_t n = folder_.size();
    // A name may also be given with the folder of the archive: for "/lib/x.tar", the name
    // "/lib/a/f" is looked up again as "a/f".
    if (n > 0 && name && std::strncmp(name, folder_.c_str(), n) == 0)
        return XFindLibFile(name + n, start, end);
    return 0;
}

long MCLT_TarFile::lfopen(const char* member, const char* mode) {
    if (!file_) {
        setError("tar archive not open.");
        return 0;
    }
    // Modes other than writing and appending, also a null mode, open the member for reading.
    if (mode && (mode[0] == 'w' || mode[0] == 'a')) {
        setError("Cannot write into tar archive.");
        return 0;
    }
    long start = 0, end = 0;
    if (!FindLibFile(member, start, end)) {
        setError("library file not found in tar archive.");
        return 0;
    }
    const long handle = members_.OpenFileEntry(start, end);
    if (!handle) setError("no free library file handle.");
    return handle;
}

int MCLT_TarFile::lfclose(long handle) {
    if (members_.CloseFileEntry(handle) != 0) {
        setError("library file could not be closed (perhaps it's alreay closed?).");
        return -1;
    }
    // The number may be given to another member at the next open. If current_ kept it, that
    // member's first read would skip its seek and start at the wrong place.
    if (current_ == handle) current_ = -1;
    return 0;
}

bool MCLT_TarFile::PrepareForRead(long handle, MCLT_LibFileTable::Entry& e) {
    if (!file_) return false;
    // While current_ is a handle, the archive stream stands at that member's start plus its
    // position. Code that moves the stream otherwise must set current_ to -1.
    if (current_ == handle) return true;
    if (std::fseek(file_, e.start + e.position, SEEK_SET) != 0) {
        current_ = -1;
        return false;
    }
    current_ = static_cast<int32_t>(handle);
    return true;
}

int MCLT_TarFile::lfeof(long handle) {
    MCLT_LibFileTable::Entry* e = members_.get(handle);
    // An unknown handle counts as ended, so a read loop stops. Unlike feof, this is true as soon
    // as the last byte is read, without a further failing read.
    return !e || e->position >= e->length;
}

long MCLT_TarFile::lflength(long handle) {
    MCLT_LibFileTable::Entry* e = members_.get(handle);
    return e ? e->length : -1;
}

int MCLT_TarFile::lfgetc(long handle) {
    MCLT_LibFileTable::Entry* e = members_.get(handle);
    if (!e || e->position >= e->length || !PrepareForRead(handle, *e)) return -1;
    const int c = std::getc(file_);
    if (c == EOF) return -1;
    ++e->position;
    return c;
}

char* MCLT_TarFile::lfgets(char* buf, int size, long handle) {
    MCLT_LibFileTable::Entry* e = members_.get(handle);
    if (!buf || size <= 0 || !e || e->position >= e->length || !PrepareForRead(handle, *e))
        return nullptr;
    const long remaining = e->length - e->position;
    // With 5 bytes left and a buffer of 100 the limit is 6: five bytes and the closing zero, so
    // the read stays inside the member.
    const long limit = size < remaining + 1 ? size : remaining + 1;
    // Counted byte by byte, so that a zero byte in the text cannot make the
    // position lag behind the archive's.
    long n = 0;
    while (n < limit - 1) {
        const int c = std::getc(file_);
        if (c == EOF) break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // A buffer of one byte makes the limit 1 and gets an empty string; with more room, no byte
    // read means failure.
    if (n == 0 && limit > 1) return nullptr;
    buf[n] = '\0';
    e->position += n;
    return buf;
}

size_t MCLT_TarFile::lfread(void* buf, size_t size, size_t count, long handle) {
    MCLT_LibFileTable::Entry* e = members_.get(handle);
    if (!buf || size == 0 || count == 0 || !e || e->position >= e->length) return 0;
    const size_t remaining = static_cast<size_t>(e->length - e->position);
    // Only whole items are read: with 10 bytes left and items of 4, count becomes 2. Dividing
    // avoids an overflow of size times count.
    if (count > remaining / size) count = remaining / size;
    if (count == 0 || !PrepareForRead(handle, *e)) return 0;
    const size_t n = std::fread(buf, size, count, file_);
    // A short read may have taken part of an item: seek again next time.
    if (n < count) current_ = -1;
    // The position counts complete items only; after a short read the next seek goes back to the
    // end of the last one.
    e->position += static_cast<long>(n * size);
    return n;
}

int MCLT_TarFile::lfseek(long handle, long offset, int whence) {
    if (!file_) {
        setError("tar file not open.");
        return 1;
    }
    MCLT_LibFileTable::Entry* e = members_.get(handle);
    long target = -1;
    bool valid = e != nullptr;
    if (valid) {
        switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            valid = !__builtin_add_overflow(e->position, offset, &target);
            break;
        case SEEK_END:
            // The offset is taken back from the end, unlike in fseek: length 100 and offset 10
            // give 90.
            valid = !__builtin_sub_overflow(e->length, offset, &target);
            break;
        default:
            valid = false;
        }
    }
    // The last valid target is the last byte, so the end itself is refused, and an empty member
    // accepts no seek.
    if (!valid || target < 0 || target > e->length - 1) {
        setError("fseek out of range.");
        return 1;
    }
    e->position = target;
    // The stream is moved only if it stands in this member. Otherwise the new position is enough,
    // since PrepareForRead seeks before the next read.
    if (current_ == handle && std::fseek(file_, e->start + target, SEEK_SET) != 0) current_ = -1;
    return 0;
}

void MCLT_TarFile::ListTarFile(FILE* out) const {
    if (!out) return;
    for (int32_t i = 0; i < count_; ++i) {
        std::fputs(index_[i].name, out);
        std::fputc('\n', out);
    }
}

// ---------------------------------------------------------------------------
// MCLT_TarList
// ---------------------------------------------------------------------------
MCLT_TarList::MCLT_TarList() : count_(0), capacity_(256) {}

MCLT_TarList::~MCLT_TarList() { CloseAll(); }

// Paths are compared as written, so two spellings of one file give two archives. Each hit renews
// lastUse and so puts off the closing by age. The list keeps the ownership of the result.
MCLT_TarFile* MCLT_TarList::FindTar(const char* path) {
    if (!path) return nullptr;
    for (Entry& e : entries_) {
        if (e.inUse && e.path == path) {
            e.lastUse = std::time(nullptr);
            return e.archive;
        }
    }
    return OpenNew(path);
}

MCLT_TarFile* MCLT_TarList::OpenNew(const char* path) {
    MCLT_TarFile* archive = new (std::nothrow) MCLT_TarFile;
    if (!archive) return nullptr;
    const int result = archive->Open(path);
    // Only -1 is a failure; an archive without an index file (0) is listed as well.
    if (result == -1) {
        delete archive;
        return nullptr;
    }
    AddToList(archive, path, result);
    return archive;
}

void MCLT_TarList::AddToList(MCLT_TarFile* archive, const char* path, int openResult) {
    Entry* slot = nullptr;
    for (Entry& e : entries_)
        if (!e.inUse) {
            slot = &e;
            break;
        }
    if (!slot) {
        if (entries_.size() >= static_cast<size_t>(capacity_)) capacity_ += 256;
        entries_.reserve(static_cast<size_t>(capacity_));
        // The new element may move the others, so slot is set only afterwards.
        entries_.emplace_back();
        slot = &entries_.back();
    }
    slot->archive = archive;
    slot->path = path;
    slot->openResult = openResult;
    slot->inUse = true;
    slot->lastUse = std::time(nullptr);
    ++count_;
}

void MCLT_TarList::AgeTarFiles() { XAgeTarFiles(); }

void MCLT_TarList::XAgeTarFiles() {
    const time_t now = std::time(nullptr);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // An archive with result 0 is not closed by age, since it has no index file and opening it
        // again would cost another full scan.
        if (e.inUse && now - e.lastUse > MFO_TAR_IDLE_SECONDS && e.openResult != 0)
            CloseTarFile(i, false);
    }
}

void MCLT_TarList::CloseTarFile(size_t index, bool force) {
    if (index >= entries_.size() || !entries_[index].inUse) return;
    Entry& e = entries_[index];
    MCLT_TarFile* archive = e.archive;
    // Asked before Close, which resets the member table and with it the answer.
    const bool members = archive && archive->hasOpenMembers();
    if (members && !force) return;
    if (archive) {
        if (archive->isOpen()) archive->Close();
        // Streams may still hold a pointer to this archive. The object is therefore kept, closed,
        // in retired_, and their later calls find no entry in its table.
        if (members) retired_.emplace_back(archive);
        else delete archive;
    }
    // The slot is emptied and not erased, so the indices used by the calling loops stay valid, and
    // AddToList can fill it again.
    e = Entry();
    --count_;
}

void MCLT_TarList::CloseAll() {
    for (size_t i = 0; i < entries_.size(); ++i) CloseTarFile(i, true);
    entries_.clear();
}

// ---------------------------------------------------------------------------
// Header fields and the index order
// ---------------------------------------------------------------------------
long ZEL_octal2long(int width, const char* text) {
    if (!text) return -1;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
        if (width-- == 0) return -1;
    }
    long value = 0;
    // "00000000144" with width 11 gives 1 * 64 + 4 * 8 + 4 = 100. Digits that use up the width
    // need nothing after them; a shorter number must end in a blank or a zero byte, and anything
    // else gives -1.
    while (width > 0 && *p >= '0' && *p <= '7') {
        value = value * 8 + (*p - '0');
        ++p;
        --width;
    }
    if (width == 0) return value;
    if (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) return -1;
    return value;
}

// Must stay the same comparison as in XFindLibFile, or the binary search misses members.
int ZEL_tarcompare(const void* a, const void* b) {
    return strcasecmp(static_cast<const MCLT_TarFile::IndexEntry*>(a)->name,
                      static_cast<const MCLT_TarFile::IndexEntry*>(b)->name);
}

// ---------------------------------------------------------------------------
// The member operations of the byte streams
// ---------------------------------------------------------------------------
namespace {

// These functions turn method calls into plain function pointers for the table below. They use the
// archive without a test, so callers must check the result of tar_find first.
MCLT_TarFile* tar_find(const char* path) { return MCLV_TAR_LIST.FindTar(path); }
long tar_open(MCLT_TarFile* t, const char* member, const char* mode) {
    return t->lfopen(member, mode);
}
int tar_close(MCLT_TarFile* t, long h) { return t->lfclose(h); }
int tar_getc(MCLT_TarFile* t, long h) { return t->lfgetc(h); }
char* tar_gets(MCLT_TarFile* t, char* buf, int size, long h) { return t->lfgets(buf, size, h); }
size_t tar_read(MCLT_TarFile* t, void* buf, size_t size, size_t count, long h) {
    return t->lfread(buf, size, count, h);
}
int tar_seek(MCLT_TarFile* t, long h, long offset, int whence) {
    return t->lfseek(h, offset, whence);
}
int tar_eof(MCLT_TarFile* t, long h) { return t->lfeof(h); }
long tar_length(MCLT_TarFile* t, long h) { return t->lflength(h); }

}  // namespace

void MFO_tar_init() {
    // The entries are matched to the fields of MCLV_tar_ops by position alone, so their order
    // matters.
    MCLV_tar_ops = {tar_find, tar_open, tar_close, tar_getc,  tar_gets,
                    tar_read, tar_seek, tar_eof,   tar_length};
}

void MFO_tar_exit() {
    // The hooks go first, so that no stream can reach the list through them while its archives are
    // being closed.
    MCLV_tar_ops = MCLV_no_tar_ops;
    MCLV_TAR_LIST.CloseAll();
}
