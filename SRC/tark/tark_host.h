// The kit's hosting frame, message functions, decimal point and a standard
// iostream over a byte stream.
#ifndef KALIX_TARK_HOST_H
#define KALIX_TARK_HOST_H

#include "tark/tark_scene.h"

#include <iostream>
#include <streambuf>

class MTstream;

namespace Tark {

class Clipboard;

// The application as the kit sees it.
class HostingFrame {
public:
    virtual Clipboard* clipboard() = 0;
    virtual void message(char const* text, char const* title, MessageType type) = 0;
    virtual ~HostingFrame();
};

// The process's one hosting frame, made on first use.
HostingFrame* hosting_frame();

// A message box; a null title becomes the default title "Error".
void Message(char const* text, char const* title, MessageType type);
// The same over the view's window (without a view, as above).
void Message(View* view, char const* text, char const* title, MessageType type);
// The default message title, translated.
char const* default_message_title();

void use_locale_decimal_point(bool on);
// Decimal point of numbers in formulas: '.' unless the flag is on and the
// user's locale uses ','. Detected once.
char decimal_point();

// Unbuffered stream buffer over an MTstream (not owned).
class MTstreamStdStreamBuf : public std::streambuf {
public:
    explicit MTstreamStdStreamBuf(MTstream* stream) : mStream(stream) {}

protected:
    int_type underflow() override;
    int_type uflow() override;
    int_type overflow(int_type c) override;

private:
    MTstream* mStream;
    int_type mPeek = traits_type::eof();
    bool mHasPeek = false;
};

class MTstreamStdStream : public std::iostream {
public:
    explicit MTstreamStdStream(MTstream* stream);
    ~MTstreamStdStream() override;

private:
    MTstreamStdStreamBuf mBuf;
};

}  // namespace Tark

#endif
