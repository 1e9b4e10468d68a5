/*
 * Accessors of the payload classes; MTmemoryData keeps its stream a second time as mem_, with the
 * memory type, so that c_str can reach the bytes without a cast.
 */
#include "mcode/mt_data.h"

char const* MTformat::name() const { return name_; }

void MTformat::setName(char const* name) { name_ = name; }

MTformat::Encoding MTformat::encoding() const { return encoding_; }

void MTformat::setEncoding(Encoding e) { encoding_ = e; }

char const* MTdata::c_str() const { return nullptr; }

MTstream* MTdata::stream() { return stream_; }

char const* MTmemoryData::c_str() const {
    if (encoding() != Text || mem_ == nullptr) return nullptr;
    return reinterpret_cast<char const*>(mem_->data());
}

MTmemoryStream* MTmemoryData::mem_stream() { return mem_; }
