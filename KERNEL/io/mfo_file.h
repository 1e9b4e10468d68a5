// File handles of the language and the file built-ins: the table of open
// handles, the kinds of files recognised by their first bytes, opening for
// reading, writing and appending (WRITEPATH, temporary files), reading and
// executing whole files, the protocol file, and fopen, fclose, fname,
// fread, finput, ftextinput, write, fprint, protocol, flock and unlock.
//
// Handles are numbered from 1. A watermark decides which handles a reset
// closes: the command loop raises it after every command, file reads and
// traperror save and restore it.
#ifndef KALIX_KERNEL_IO_MFO_FILE_H
#define KALIX_KERNEL_IO_MFO_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/mcl_bytestream.h"
#include "out/mio_out.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

class MPAT_stream_parser;

// Open modes.
constexpr int32_t MFO_READ = 1;
constexpr int32_t MFO_WRITE = 2;
constexpr int32_t MFO_APPEND = 3;

// Format bits; a request for reading names the set it accepts (a mask).
constexpr int32_t MFO_TEXT = 1;
constexpr int32_t MFO_BIN = 2;   // the kernel's binary (save) format
constexpr int32_t MFO_BIN2 = 4;  // the second binary kind: recognised, never read
constexpr int32_t MFO_ANY = 8;   // append in the existing file's format, else Bin
constexpr int32_t MFO_RAW = 32;  // raw bytes
constexpr int32_t MFO_KIND_PLAIN = MFO_TEXT | MFO_RAW;  // a file of no binary kind

// Longest file name, also after WRITEPATH was put in front of it.
constexpr size_t MFO_MAX_NAME = 511;

// The record of an open file (kept in the data of a cell of memory type
// 35 whose one son is the file name as a DOM_STRING).
struct _MFOT_finfo {
    MCLT_iostream stream;
    int32_t mode = 0;
    int32_t format = 0;
    // The statement parser that finput keeps between calls (owned).
    MPAT_stream_parser* parser = nullptr;
    // The save-format state of the stream has been started.
    bool saveOpen = false;
};

// ---------------------------------------------------------------------------
// Module state (the cells are collector roots)
// ---------------------------------------------------------------------------
extern MMMTheader* MFOV_FILE_TABLE;   // handle number -> record
extern MMMTheader* MFOV_LAST_HANDLE;  // last handle number given out
extern MMMTheader* MFOV_SAVE_DESCR;   // the watermark
extern MCLT_iostream MFOV_PROT_FILE;  // the protocol file
extern bool MFOV_PROT_IN;             // copy interactive input to it
extern bool MFOV_PROT_OUT;            // copy output to it
extern int32_t MFOV_FREAD_COUNT;      // depth of nested plain reads

// The option names (identifiers, made by MFO_init).
extern MMMTheader* MSTR_Bin;
extern MMMTheader* MSTR_Text;
extern MMMTheader* MSTR_Raw;
extern MMMTheader* MSTR_Write;
extern MMMTheader* MSTR_Append;
extern MMMTheader* MSTR_Read;
extern MMMTheader* MSTR_Unquoted;
extern MMMTheader* MSTR_NoNL;
extern MMMTheader* MSTR_Quiet;
extern MMMTheader* MSTR_InputOnly;
extern MMMTheader* MSTR_OutputOnly;
extern MMMTheader* MSTR_Plain;
extern MMMTheader* MSTR_TempFile;
extern MMMTheader* MSTR_BigEndian;
extern MMMTheader* MSTR_LittleEndian;
extern MMMTheader* MSTR_Byte;
extern MMMTheader* MSTR_SignedByte;
extern MMMTheader* MSTR_Short;
extern MMMTheader* MSTR_SignedShort;
extern MMMTheader* MSTR_Word;
extern MMMTheader* MSTR_SignedWord;
extern MMMTheader* MSTR_Float;
extern MMMTheader* MSTR_Double;
extern MMMTheader* MSTR_Block;

// True when x is the option identifier opt (compared by name).
bool MFO_is_option(MMMTheader* x, MMMTheader* opt);
// True for an identifier or a local variable (the targets of write,
// finput and to64).
bool MFO_is_target(MMMTheader* x);
// The statement that restores x: sysassign(x, hold(value)), or sysdelete(x)
// when x has no value. A new reference.
MMMTheader* MFO_assignment_of(MMMTheader* x);

// ---------------------------------------------------------------------------
// Lifecycle and the watermark
// ---------------------------------------------------------------------------
void MFO_init();
// Closes the protocol and every handle, releases everything.
void MFO_exit();
// Closes the handles above the watermark (with flag also the protocol).
void MFO_reset(bool flag);
// Only the handles above the watermark: closed, their numbers free again.
void MFO_close_above_mark();
// The watermark becomes the last handle number; returns the previous
// watermark (a reference for the caller).
MMMTheader* MFO_save_descr();
// Makes w the watermark (a reference added) and releases the previous one.
void MFO_set_save_descr(MMMTheader* w);
// What a file read does around itself with the watermark: saves it when
// the read starts; after a failed read closes the files opened meanwhile
// (MFO_reset(false)); then puts it back. Every read of a text or a binary
// file goes through both.
void MFO_enter_file_read(bool own_context);
void MFO_leave_file_read(bool own_context, bool failed);
// Copies an interactive input text to the protocol file when one is open
// for input.
void MFO_protocol_input(const char* text);

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------
// Reads and executes a whole file (binary files object by object, others
// through the parser with plain as its flag); 0 when it cannot be opened.
int MFO_read(const char* path, bool plain);
// Open a file into a record whose mode and format (mask) are set; true on
// success with the resolved name as a new DOM_STRING.
bool MFO_open_read(const char* name, MMMTheader** resolvedName, _MFOT_finfo& record);
bool MFO_open_write(const char* name, MMMTheader** resolvedName, _MFOT_finfo& record,
                    int unused = 0);
// The path a file name is written to: a relative name lies in WRITEPATH
// when that is set. False for no name or a WRITEPATH that is no name.
bool MFO_write_path(const char* name, std::string& path);
// A new temporary file, created exclusively with mode 0600 in the
// session's own folder. It is removed when the kernel ends, unless it is a
// plot document (suffix ".xpd"), made to be handed to another program (which
// moves it out) or to the user: that one stays.
bool MFO_open_temp_write(MMMTheader** resolvedName, _MFOT_finfo& record,
                         const char* suffix = nullptr);
// The session's own folder for temporary files, "/tmp/kalix.<pid>.XXXXXX"
// with mode 0700: made on first use, removed when the kernel ends unless
// it still holds a plot document handed to the user. Empty when it can not
// be made.
const std::string& session_temp_dir();
// The longest suffix of fopen(TempFile = suffix).
constexpr size_t MFO_MAX_TEMP_SUFFIX = 32;
// The stdio file of an open handle (a DOM_INT), or null (also for an
// archive member).
FILE* MFO_get_stream(MMMTheader* handle);
// Registers an outside stdio file as a new handle named "External C file";
// mode "Write" or "Read", kind "Text", "Bin" or "Raw". The new handle
// number (a new reference), or null for other words.
MMMTheader* MFO_get_stream(FILE* file, const char* mode, const char* kind);

// The record of a handle (borrowed; valid while the handle is open), or
// null for a number that is no handle.
_MFOT_finfo* MFO_handle_info(MMMTheader* handle, MMMTheader** name = nullptr);

// A file a built-in works on for one call: the record of a handle, or a
// file opened by name, which is closed again when the holder goes.
class MFOT_file_arg {
public:
    MFOT_file_arg();
    ~MFOT_file_arg();
    MFOT_file_arg(const MFOT_file_arg&) = delete;
    MFOT_file_arg& operator=(const MFOT_file_arg&) = delete;

    // Binds to an open handle; false when the number is no handle.
    bool handle(MMMTheader* number);
    // Opens a file by name; false when it cannot be opened.
    bool open_read(const char* name, int32_t mask);
    bool open_write(const char* name, int32_t mode, int32_t format);
    // Opens a new file in the folder of the named one for writing; commit()
    // puts it in the named one's place, else it is removed when closed.
    // commit() is false when the file did not receive all that was written
    // to it, and a staged file is then removed.
    bool open_write_staged(const char* name, int32_t format);
    bool commit();
    // Binds to the process's standard output (format Text).
    void standard_output();

    _MFOT_finfo* info() { return info_; }
    MCLT_iostream* stream() { return info_ ? &info_->stream : nullptr; }
    const char* name() const;
    bool opened_here() const { return own_; }
    bool is_stdout() const { return stdout_; }
    // Closes a file opened here (its save-format state first).
    void close();

private:
    // Opens a file by name into the argument's own record.
    bool open_local(const char* name, int32_t mode, int32_t format, bool write);

    _MFOT_finfo* info_ = nullptr;
    MMMTheader* record_ = nullptr;  // the handle's record, held
    MMMTheader* name_ = nullptr;    // the file name, held
    _MFOT_finfo local_;
    bool own_ = false;
    bool stdout_ = false;
    std::string staged_;  // the file written, while not yet in place
    std::string final_;   // the place it goes to
};

// Flushes a stdio stream; false when it or an earlier write to it failed.
bool MFO_stream_written(MCLT_iostream& stream);
// Ends a record's save-format state and closes its stream.
void MFO_close_info(_MFOT_finfo& info);

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------
// folder, a '/' when neither ends or begins with one, and name; just the
// folder for an empty name, just the name for an empty or missing folder.
void MFO_create_file_name(std::string& dst, const char* folder, const char* name);
// The part behind the last '/', or the whole path.
const char* MFO_get_file_name(const char* path);
// path cut at its last '/' (the '/' removed); empty for a missing path.
void MFO_get_dir_name(std::string& dst, const char* path);
// Each ':'-separated entry in its canonical absolute form, joined by ':';
// a heap text the caller frees with free(). Error 1300 without memory.
char* MFO_compress_dir_name(const char* list);
bool MFO_file_exist(const char* path);
// The text of a DOM_STRING naming a file, or null when a NUL byte in it
// would cut the name short (no such file can be opened).
const char* MFO_name_text(MMMTheader* s);

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MTRT_builtin MFO_eval_fclose, MFO_eval_finput, MFO_eval_fopen, MFO_eval_fprint, MFO_eval_ftextinput,
    MFO_eval_protocol, MFO_eval_fread, MFO_eval_write, MFO_eval_fname, MFO_eval_flock,
    MFO_eval_unlock;

#endif
