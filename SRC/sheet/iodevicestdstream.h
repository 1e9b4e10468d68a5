// A standard character stream over a Qt input/output device, so that writers
// of standard streams (the formula XML) can put straight onto a device.
#ifndef KALIX_SHEET_IODEVICESTDSTREAM_H
#define KALIX_SHEET_IODEVICESTDSTREAM_H

#include <iostream>
#include <streambuf>

class QIODevice;

// Unbuffered: every character goes to the device at once; reading keeps one
// character of lookahead.
class IODeviceStdStreamBuff : public std::streambuf {
public:
    explicit IODeviceStdStreamBuff(QIODevice& device) : mDevice(device) {}

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    int_type pbackfail(int_type c) override;

private:
    QIODevice& mDevice;
    bool mHeld = false;
    int_type mLast = traits_type::eof();
};

class IODeviceStdStream : public std::iostream {
public:
    explicit IODeviceStdStream(QIODevice& device) : std::iostream(nullptr), mBuffer(device)
    {
        rdbuf(&mBuffer);
    }

private:
    IODeviceStdStreamBuff mBuffer;
};

#endif
