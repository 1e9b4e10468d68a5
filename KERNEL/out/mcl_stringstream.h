// A write-only byte stream that collects printed text in memory.
//
// While it is the output stream the output module writes baseline marks
// (byte 8) as they are instead of turning them into newlines.
#ifndef KALIX_KERNEL_OUT_MCL_STRINGSTREAM_H
#define KALIX_KERNEL_OUT_MCL_STRINGSTREAM_H

#include <cstddef>
#include <string>

#include "base/mcl_bytestream.h"
#include "mcode/mt_stream.h"

class MCLT_string_stream : public MCLT_bytestream {
public:
    // An empty stream of kind MCL_KIND_STRING.
    MCLT_string_stream();
    ~MCLT_string_stream() override;
    MCLT_string_stream(const MCLT_string_stream&) = delete;
    MCLT_string_stream& operator=(const MCLT_string_stream&) = delete;

    // Nothing to flush: 0.
    int io_fflush() override;
    // Write-only: always the end of input (-1).
    int io_fgetc() override;
    // Append the byte / the bytes of a zero-terminated text; 1 when the
    // memory stream took them, else 0.
    int io_fputc(int c) override;
    int io_fputs(const char* s) override;

    // The bytes written so far.
    std::string text();
    size_t length() const { return stream_ ? stream_->length() : 0; }

private:
    int append(const void* bytes, size_t n);

    MTheapStream* stream_;
};

#endif
