// Helpers shared by the source files of the file module: the handle
// table, the protocol and the reading of whole files.
#ifndef KALIX_KERNEL_IO_MFO_INTERNAL_H
#define KALIX_KERNEL_IO_MFO_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "io/mfo_file.h"
#include "store/mtr_constructors.h"
#include "store/mtr_code.h"

namespace mfo {

inline bool is_int(MMMTheader* x) { return MTR_is_cat(x, DOM_INT); }
inline int32_t int_value(MMMTheader* x) { return ZELV_services.int_value(x); }
inline MMMTheader* new_int(int32_t v) { return ZELV_services.new_int(v); }
inline const char* text_of(MMMTheader* s) {
    return MTR_is_cat(s, DOM_STRING) ? MSR_get_string(s) : "";
}

// --- the handle table (mfo_handles.cpp) ---
// Enters a record under the next handle number; the number (new reference).
MMMTheader* add_handle(const _MFOT_finfo& info, MMMTheader* name);
// Closes a handle and removes it from the table.
void close_handle(MMMTheader* number);
// Removes the temporary files made for fopen(TempFile), but plot documents.
void remove_temp_files();

// Goes back to the start of the stream; false, leaving it as it is, for a
// stream that cannot go back (a pipe, a device).
bool rewind_stream(MCLT_iostream& s);

// --- the protocol (mfo_protocol.cpp) ---
// The stream the protocol was started on when it runs on a handle's file
// (compared with the handles' streams); the protocol itself writes through
// a descriptor of its own.
extern MCLT_iostream mfo_prot_source;
// Starts the protocol on stream (the file shown as name in messages).
void start_protocol(MCLT_iostream stream, MCLT_iostream source, const char* name);
bool protocol_active();
void protocol_write(const char* text, size_t n);
void protocol_input(const char* text);
// A copy that did not reach the protocol file ends the protocol with error
// 1007 printed (not raised); this tells a failure not yet told.
void tell_protocol_failure();
void end_protocol();

// --- reading whole files (mfo_file.cpp) ---
// The body of fread and MFO_read on an opened file. With context >= 0 a
// missing result is checked against the calling context and NULL returned.
MMMTheader* read_file(MFOT_file_arg& file, bool plain, int32_t context);

}  // namespace mfo

#endif
