// Extracting members of an open zip archive into memory or into files under
// a folder the caller names. Messages go to the console as warnings; the
// results are codes for the caller to act on.
#ifndef KALIX_SHEETIO_UNZIPEXTRACT_H
#define KALIX_SHEETIO_UNZIPEXTRACT_H

#include <unzip.h>

// Reads at most size bytes of the member into buffer in one call; nothing is
// terminated and the count is not returned (clear the buffer first).
// 0 on success, 1 when the member cannot be opened, read or closed, 2 when
// it is missing.
int do_extract_onebuffer(unzFile handle, char const* member, void* buffer, unsigned int size,
                         char const* password = nullptr);

// Extracts the member into targetDir (see do_extract_currentfile): 0 on
// success, 1 when extraction failed, 2 when the member is missing.
int do_extract_onefile(unzFile handle, char const* member, char const* targetDir,
                       char const* password = nullptr);

// Extracts the current member to its stored name below targetDir, creating
// folders as needed and dating the file from the member. Names that are
// absolute or hold "..", a backslash or a zero byte are refused, and no
// symbolic link is followed below targetDir, so nothing lands outside it.
// 0, or the failing minizip code; UNZ_BADZIPFILE for a refused name, -1 when
// the file cannot be made or written, -104 when memory is short.
int do_extract_currentfile(unzFile handle, char const* targetDir, char const* password = nullptr);

#endif
