#include "io/mdb_debuginfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/mcl_bytestream.h"
#include "out/mio_out.h"
#include "io/mio_print_stmt.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mmm_gc.h"

namespace {

// The file table: a record cell of MDB_FILE_SLOTS string bodies (a root),
// and the number of names in it.
MMMTheader* mdb_files = nullptr;
long mdb_file_count = 0;

// One temporary source file.
struct mdb_temp_file {
    long lines = 0;                         // lines written so far
    long key = 0;                           // file key of its name
    std::unique_ptr<char[]> name;           // heap copy of the name
    std::unique_ptr<MCLT_iostream> stream;  // open while the slot is open
};
mdb_temp_file mdb_slots[MDB_TEMP_SLOTS];
int mdb_highest_slot = -1;
int mdb_current_slot = -1;

constexpr size_t SON_BODY = 3;

void mdb_ensure_table() {
    if (mdb_files) return;
    mdb_files = MMMcalloc(MMM_RECORD, 0, static_cast<size_t>(MDB_FILE_SLOTS));
    mdb_file_count = 0;
    MMMinsert_root(&mdb_files);
}

// The files belong to the process that made them (never to a forked child).
pid_t mdb_owner = 0;
void mdb_remove_files_at_exit() {
    if (getpid() == mdb_owner) MDB_close_debug_files();
}

// Opens the file of slot n for writing: a regular file of this user,
// reached without following a link, mode 0600, emptied only after its
// owner was checked. False when that is not possible.
bool mdb_open_slot(int n) {
    if (n < 0) return false;
    if (n <= mdb_highest_slot) return mdb_slots[n].stream != nullptr;
    if (n >= MDB_TEMP_SLOTS) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/debug%d.%d", n, static_cast<int>(getpid()));
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        return false;
    }
    mdb_temp_file& slot = mdb_slots[n];
    slot.stream.reset(new MCLT_iostream(file));
    slot.lines = 0;
    const size_t len = std::strlen(path);
    slot.name.reset(new char[len + 1]);
    std::memcpy(slot.name.get(), path, len + 1);
    std::string key_name(path);
    slot.key = MDB_get_key(&key_name[0]);
    // Slots below n that never opened stay closed; they open on demand.
    mdb_highest_slot = n;
    // The files go with the process, also when the module is not shut down.
    mdb_owner = getpid();
    static const bool removed_at_exit = std::atexit(mdb_remove_files_at_exit) == 0;
    (void)removed_at_exit;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// File table
// ---------------------------------------------------------------------------
void MDB_create_file_table() {
    if (mdb_files) {
        for (size_t i = 0; i < MMMcounter(mdb_files); ++i) {
            MMMfree(*MMMgetPtrAdr(mdb_files, i));
            *MMMgetPtrAdr(mdb_files, i) = nullptr;
        }
        mdb_file_count = 0;
    }
    mdb_ensure_table();
    MDB_forget_last_position();
}

void MDB_drop_file_table() {
    MDB_close_debug_files();
    MMMfree(mdb_files);
    mdb_files = nullptr;
    mdb_file_count = 0;
    MDB_forget_last_position();
}

long MDB_file_count() { return mdb_file_count; }

long MDB_get_key(char* name) {
    static char empty[1] = {0};
    if (!name) name = empty;
    size_t n = std::strlen(name);
    if (n >= 2 && name[0] == '"' && name[n - 1] == '"') {
        name[n - 1] = 0;
        ++name;
        n -= 2;
    }
    mdb_ensure_table();
    for (long i = mdb_file_count - 1; i >= 0; --i) {
        MMMTheader* s = *MMMgetPtrAdr(mdb_files, static_cast<size_t>(i));
        if (s && static_cast<size_t>(MTR_string_length(s)) == n &&
            std::memcmp(MTR_get_string(s), name, n) == 0)
            return i;
    }
    if (mdb_file_count >= MDB_FILE_SLOTS) return MDB_FILE_SLOTS;
    *MMMgetPtrAdr(mdb_files, static_cast<size_t>(mdb_file_count)) = MTR_new_mmm_string(name, n);
    return mdb_file_count++;
}

const char* MDB_get_direct_filename(long key) {
    if (!mdb_files || key < 0 || key >= mdb_file_count) return "";
    MMMTheader* s = *MMMgetPtrAdr(mdb_files, static_cast<size_t>(key));
    return s ? MTR_get_string(s) : "";
}

// ---------------------------------------------------------------------------
// Temporary source files
// ---------------------------------------------------------------------------
void MDB_add_debug_info(MMMTheader** proc) {
    if (!proc || !MTR_is_cat(*proc, DOM_PROC) || MMMcounter(*proc) <= SON_BODY) return;
    if (!(ZELV_env.getDebugMode() & ZEL_DEBUG)) return;
    struct slot_level {
        slot_level() { ++mdb_current_slot; }
        ~slot_level() { --mdb_current_slot; }
    } level;
    const int n = mdb_current_slot;
    if (!mdb_open_slot(n)) {
        MIO_printf(MIOV_ot_dbg_err, "Can not create temporary debug information.\n");
        return;
    }
    mdb_temp_file& slot = mdb_slots[n];
    MMMchange(proc);
    if (slot.key < MDB_FILE_SLOTS && slot.lines < MDB_MAX_LINE)
        MIO_create_debug(proc, slot.stream.get(), slot.key, &slot.lines);
    if (!MDB_has_debug_infos(*proc)) {
        // No position could be formed (no file key, no line left, or a
        // body without statements): the entry point gets the position 0,
        // so that the procedure is not printed again at every call.
        MMMTheader** body = MMMgetPtrAdr(*proc, SON_BODY);
        *body = MDB_prepand_info(*body, MTR_new_cat_debug(0));
        MSG_sig(*proc);
    }
}

void MDB_add_debug_info_in_place(MMMTheader* proc) {
    if (!MTR_is_cat(proc, DOM_PROC) || MMMcounter(proc) <= SON_BODY) return;
    MMMTheader* copy = MMMcopy(proc);
    MNST_ref held(copy);
    MDB_add_debug_info(held.addr());
    if (held.get() == proc || !MDB_has_debug_infos(held.get())) return;
    MMMreplace(MMMgetPtrAdr(proc, SON_BODY), *MMMgetPtrAdr(held.get(), SON_BODY));
    MSG_sig(proc);
}

void MDB_close_debug_files() {
    for (int i = 0; i <= mdb_highest_slot && i < MDB_TEMP_SLOTS; ++i) {
        mdb_temp_file& slot = mdb_slots[i];
        if (!slot.name) continue;
        if (slot.stream) slot.stream->io_fclose();
        slot.stream.reset();
        unlink(slot.name.get());
        slot.name.reset();
        slot.lines = 0;
    }
    mdb_highest_slot = -1;
}

int MDB_highest_debug_slot() { return mdb_highest_slot; }

const char* MDB_debug_file_name(int slot) {
    if (slot < 0 || slot > mdb_highest_slot || slot >= MDB_TEMP_SLOTS) return nullptr;
    return mdb_slots[slot].name.get();
}
