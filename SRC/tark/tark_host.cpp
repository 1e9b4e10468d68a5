/*
 * Shows messages, finds the decimal point for numbers and lets standard stream code work on an
 * MTstream. A message for a view goes to the view's implementation, and without one to the hosting
 * frame, with a null title replaced on both paths. The stream buffer moves one byte at a time and
 * keeps at most one byte that was read ahead.
 */
#include "tark/tark_host.h"

#include "mcode/mt_stream.h"
#include "mut/mut_unicode.h"

#include <clocale>
#include <string>

namespace Tark {

HostingFrame::~HostingFrame() {}

char const* default_message_title()
{
    static Mut::Translation const title("Error", "Message box default title");
    return title;
}

void Message(char const* text, char const* title, MessageType type)
{
    hosting_frame()->message(text, title ? title : default_message_title(), type);
}

void Message(View* view, char const* text, char const* title, MessageType type)
{
    ViewImp* imp = view ? view->implementation() : nullptr;
    if (!imp) {
        Message(text, title, type);
        return;
    }
    imp->show_message(text, title ? title : default_message_title(), type);
}

static bool gUseLocaleDecimalPoint = false;

void use_locale_decimal_point(bool on)
{
    gUseLocaleDecimalPoint = on;
}

char decimal_point()
{
    static bool detected = false;
    static char point = '.';
    if (!gUseLocaleDecimalPoint)
        return '.';
    // Marked before trying, so a failure leaves '.' for good. The old locale name is copied
    // because the next setlocale call may overwrite the returned text, and it is needed to restore
    // the setting.
    if (!detected) {
        detected = true;
        char const* cur = setlocale(LC_NUMERIC, nullptr);
        std::string const saved = cur ? cur : "C";
        if (setlocale(LC_NUMERIC, "")) {
            lconv const* lc = localeconv();
            if (lc && lc->decimal_point && lc->decimal_point[0] == ',')
                point = ',';
        }
        setlocale(LC_NUMERIC, saved.c_str());
    }
    return point;
}

// ---------------------------------------------------------------- streams

MTstreamStdStreamBuf::int_type MTstreamStdStreamBuf::underflow()
{
    // Only a real byte is kept, so after end of input the next call reads the stream again.
    if (!mHasPeek) {
        mPeek = uflow();
        mHasPeek = !traits_type::eq_int_type(mPeek, traits_type::eof());
    }
    return mPeek;
}

MTstreamStdStreamBuf::int_type MTstreamStdStreamBuf::uflow()
{
    if (mHasPeek) {
        mHasPeek = false;
        return mPeek;
    }
    unsigned char byte = 0;
    unsigned got = 0;
    if (!mStream || mStream->read(&byte, 1, got) != MTstream::Ok || got != 1)
        return traits_type::eof();
    return traits_type::to_int_type(char(byte));
}

MTstreamStdStreamBuf::int_type MTstreamStdStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    char const byte = traits_type::to_char_type(c);
    unsigned put = 0;
    if (!mStream || mStream->write(&byte, 1, put) != MTstream::Ok || put != 1)
        return traits_type::eof();
    return c;
}

// The base class is built before mBuf, so it starts without a buffer; setting one afterwards also
// clears the error state left by the null.
MTstreamStdStream::MTstreamStdStream(MTstream* stream) : std::iostream(nullptr), mBuf(stream)
{
    rdbuf(&mBuf);
}

MTstreamStdStream::~MTstreamStdStream() {}

}  // namespace Tark
