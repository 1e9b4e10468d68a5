/*
 * Collects printed bytes in a growing MTheapStream: both put calls go through append, which turns
 * the stream's status into 1 or 0, and text copies the bytes out by length, so zero bytes stay in.
 */
#include "out/mcl_stringstream.h"

#include <climits>
#include <cstring>
#include <new>

MCLT_string_stream::MCLT_string_stream() : stream_(new MTheapStream(512, 512)) {
    kind = MCL_KIND_STRING;
}

MCLT_string_stream::~MCLT_string_stream() {
    delete stream_;
    stream_ = nullptr;
    kind = MCL_KIND_NONE;
}

int MCLT_string_stream::io_fflush() { return 0; }

int MCLT_string_stream::io_fgetc() { return -1; }

int MCLT_string_stream::append(const void* bytes, size_t n) {
    // The stream counts in unsigned int, so a longer length is refused here rather than cut by the
    // cast below.
    if (!stream_ || n > UINT_MAX) return 0;
    unsigned int put = 0;
    return stream_->write(bytes, static_cast<unsigned int>(n), put) == MTstream::Ok ? 1 : 0;
}

int MCLT_string_stream::io_fputc(int c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return append(&byte, 1);
}

int MCLT_string_stream::io_fputs(const char* s) {
    if (!s) return 0;
    return append(s, std::strlen(s));
}

std::string MCLT_string_stream::text() {
    if (!stream_ || stream_->length() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(stream_->data()), stream_->length());
}
