// The coverage log of the debugger (-t and gcov): every position reached,
// as "key:line:", then a trailer with the file names.
#include "main/mdb_debugger.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "io/mdb_debuginfo.h"
#include "io/mfo_file.h"
#include "out/mio_out.h"
#include "lang/mev_eval.h"
#include "main/mdb_internal.h"
#include "main/mut_error.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

std::FILE* mdb_covfile = nullptr;

void write_coverage_line(uint32_t word) {
    if (!mdb_covfile) return;
    std::fprintf(mdb_covfile, "%ld:", MDB_position_key(word));
    std::fprintf(mdb_covfile, "%ld:\n", MDB_position_line(word));
}

std::FILE* open_log(const char* path) {
    if (!path || !MUT_isSecureFileAccess(path, "w")) return nullptr;
    return std::fopen(path, "w");
}

void write_trailer(std::FILE* f) {
    std::fputs("-1:-1:\n", f);
    for (long k = 0; k < MDB_file_count(); ++k)
        std::fprintf(f, "\"%s\":\n", MDB_get_direct_filename(k));
}

// Writes the trailer and closes the log; false when something written did
// not reach the file (a line that failed leaves the error flag set).
bool end_log() {
    if (!mdb_covfile) return true;
    write_trailer(mdb_covfile);
    const bool written = std::fflush(mdb_covfile) == 0 && !std::ferror(mdb_covfile);
    const bool closed = std::fclose(mdb_covfile) == 0;
    mdb_covfile = nullptr;
    return written && closed;
}

}  // namespace

void mdb::coverage_hit(uint32_t word) { write_coverage_line(word); }

// ---------------------------------------------------------------------------
// Coverage log
// ---------------------------------------------------------------------------
bool MDB_gcov_initOK(const char* path) {
    if (mdb_covfile) std::fclose(mdb_covfile);
    mdb_covfile = open_log(path);
    return mdb_covfile != nullptr;
}

void MDB_gcov_exit() { end_log(); }

bool MDB_coverage_open() { return mdb_covfile != nullptr; }

// ---------------------------------------------------------------------------
// Built-in
// ---------------------------------------------------------------------------
MMMTheader* MDB_eval_gcov(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MDB_eval_gcov);
    if (MMMcounter(call) != 3) MEV_set_error(kErrArgCount, fn);
    MNST_ref file(MEV_eval_any(MTR_son(call, 2), MEV_CTX_ARG, 0));
    if (!MTR_is_cat(file.get(), DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
    // A name with a NUL byte in it names no file: cut short there, it
    // would delete or overwrite another one.
    const char* name = MFO_name_text(file.get());
    const std::string path = name ? name : "";
    if (MTR_is_cat(MTR_son(call, 1), DOM_NIL)) {
        if (name && MUT_isSecureFileAccess(path.c_str(), "w")) unlink(path.c_str());
        return MMMcopy(ZELV_CAT_NIL);
    }
    // A log already open (-t) is kept aside for this evaluation.
    struct Log {
        std::FILE* outer = mdb_covfile;
        bool ended = false;
        bool end() {
            ended = true;
            const bool written = end_log();
            mdb_covfile = outer;
            return written;
        }
        ~Log() {
            if (!ended) end();
        }
    } log;
    constexpr const char* kNotWritten = "Can not write data for test coverage.";
    mdb_covfile = name ? open_log(path.c_str()) : nullptr;
    const bool opened = mdb_covfile != nullptr;
    if (!opened) mdb::print_text(MIOV_ot_dbg_err, kNotWritten, true);
    MNST_ref value(MEV_eval_any(MTR_son(call, 1), context, flags));
    if (!log.end() && opened) mdb::print_text(MIOV_ot_dbg_err, kNotWritten, true);
    return value.release();
}
