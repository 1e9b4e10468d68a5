// Named payloads: a format name with an encoding, bound to the stream that
// holds the bytes. None of these objects owns what it points to.
#ifndef KALIX_MCODE_MT_DATA_H
#define KALIX_MCODE_MT_DATA_H

#include "mcode/mt_stream.h"

class MTformat {
public:
    // How the bytes are to be read.
    enum Encoding { Text = 0, Mcode = 1, Binary = 2 };

    // The name is not copied: it must outlive the object.
    MTformat(char const* name, Encoding e) : name_(name), encoding_(e) {}
    virtual ~MTformat() = default;

    virtual char const* name() const;
    virtual void setName(char const* name);
    virtual Encoding encoding() const;
    virtual void setEncoding(Encoding e);

private:
    char const* name_;
    Encoding encoding_;
};

class MTdata : public MTformat {
public:
    MTdata(char const* name, Encoding e, MTstream* s) : MTformat(name, e), stream_(s) {}

    // Null: a general stream has no contiguous text.
    virtual char const* c_str() const;
    virtual MTstream* stream();

private:
    MTstream* stream_;
};

class MTmemoryData : public MTdata {
public:
    MTmemoryData(char const* name, Encoding e, MTmemoryStream* s) : MTdata(name, e, s), mem_(s) {}

    // The first byte of a text payload (no terminator is added); null for
    // mcode and binary payloads.
    char const* c_str() const override;
    virtual MTmemoryStream* mem_stream();

private:
    MTmemoryStream* mem_;
};

#endif
