/*
 * Moves 8-bit text between the program and the clipboard of the current host. Reading asks the
 * clipboard for a handle to text/plain, lets it fill a heap stream and copies the bytes out.
 * Writing hands over a TextSource, which serializes its copy of the text on request.
 */
#include "tark/tark_clipboard.h"

#include "mcode/mt_stream.h"
#include "tark/tark_host.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Tark {

char const* const TextSource::MimeType = "text/plain";

Clipboard::~Clipboard() {}

Clipboard* Clipboard::object()
{
    return hosting_frame()->clipboard();
}

bool Clipboard::has_text()
{
    Clipboard* c = object();
    char const* formats[] = {TextSource::MimeType};
    return c && c->provides(formats, 1) != 0;
}

char* Clipboard::text()
{
    Clipboard* c = object();
    char const* formats[] = {TextSource::MimeType};
    int const handle = c ? c->provides(formats, 1) : 0;
    if (!handle)
        return nullptr;
    MTheapStream stream(512, 512);
    if (!c->get_data(handle, stream))
        return nullptr;
    stream.rewind();
    unsigned const n = stream.length();
    // One byte more than the stream holds, since data from another source need not end in a NUL.
    char* out = static_cast<char*>(malloc(n + 1));
    if (!out)
        return nullptr;
    memcpy(out, stream.data(), n);
    out[n] = 0;  // the text ends at its first NUL
    return out;
}

void Clipboard::text(char const* t)
{
    if (Clipboard* c = object())
        c->data(new TextSource(t));
}

DataSource::~DataSource() {}

TextSource::TextSource(char const* text) : mText(strdup(text ? text : ""))
{
    if (!mText)
        throw std::bad_alloc();
}

TextSource::~TextSource()
{
    free(mText);
}

char const* TextSource::format(unsigned index) const
{
    return index == 0 ? MimeType : nullptr;
}

bool TextSource::serialize(unsigned index, MTmemoryStream& stream)
{
    if (index != 0)
        return false;
    // The NUL is written too: "abc" puts 4 bytes, and a shorter write counts as a failure.
    unsigned const n = unsigned(strlen(mText)) + 1;
    unsigned put = 0;
    return stream.write(mText, n, put) == MTstream::Ok && put == n;
}

void TextSource::copy() {}

}  // namespace Tark
