// Raw bytes and encoded text: readbytes and writebytes move numbers as raw
// binary values, to64 and from64 carry identifiers' values as a printable
// text (the save format, gzip-compressed and Base64-encoded), writeContent
// writes typeset content as an mcode file. The two adapter streams connect
// the save format to the compression and encoding filters.
#ifndef KALIX_KERNEL_IO_MFO_BYTES_H
#define KALIX_KERNEL_IO_MFO_BYTES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/mcl_bytestream.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

namespace Mut {
class ByteFilter;
class ByteSink;
}

// Value types of readbytes and writebytes.
enum MFOT_value_type : int32_t {
    MFO_BYTE = 1,
    MFO_SIGNED_BYTE = 2,
    MFO_SHORT = 3,
    MFO_SIGNED_SHORT = 4,
    MFO_WORD = 5,
    MFO_SIGNED_WORD = 6,
    MFO_FLOAT = 7,
    MFO_DOUBLE = 8,
};
// Bytes of one value of a type.
size_t MFO_value_size(int32_t type);

// Read side of a to64 text: the Base64-decoded, gunzipped bytes.
class MCLT_bytestream_from_string : public MCLT_bytestream {
public:
    explicit MCLT_bytestream_from_string(const char* text);
    ~MCLT_bytestream_from_string() override;
    MCLT_bytestream_from_string(const MCLT_bytestream_from_string&) = delete;
    MCLT_bytestream_from_string& operator=(const MCLT_bytestream_from_string&) = delete;

    int io_fflush() override { return 0; }
    // The next byte, -1 after the last.
    int io_fgetc() override;
    int io_fputc(int) override { return 1; }
    int io_fputs(const char*) override { return 1; }

    // False when the text did not decode.
    bool ok() const { return ok_; }
    size_t size() const { return buffer_.size(); }

private:
    std::string buffer_;
    size_t position_ = 0;
    bool ok_ = false;
};

// Write side: every byte written is gzipped and appended to text in Base64
// (lines of 72 characters).
class MCLT_string_from_bytestream : public MCLT_bytestream {
public:
    explicit MCLT_string_from_bytestream(std::string& text);
    ~MCLT_string_from_bytestream() override;
    MCLT_string_from_bytestream(const MCLT_string_from_bytestream&) = delete;
    MCLT_string_from_bytestream& operator=(const MCLT_string_from_bytestream&) = delete;

    int io_fflush() override { return 0; }
    int io_fgetc() override { return -1; }
    int io_fputc(int c) override;
    int io_fputs(const char* s) override;

    // Completes the text; throws when the encoder failed.
    void end();

private:
    std::unique_ptr<Mut::ByteSink> sink_;
    std::unique_ptr<Mut::ByteFilter> chain_;
};

// Built-ins.
MTRT_builtin MFO_eval_readbytes, MFO_eval_writebytes, MFO_eval_to64, MFO_eval_from64,
    MFO_eval_writeContent;

#endif
