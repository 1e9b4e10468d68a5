/*
 * Prepares payloads for an XML message channel and unpacks them: it escapes text, converts it to
 * and from UTF-8, packs bytes as gzip in base64, and sends finished data over a socket.
 * MTstreamSink joins the Mut filter chains to MTstream and ends both the packing and the unpacking
 * chain. It reports stream failures as exceptions, which MTxmsgPutBase64Gzip turns back into a
 * status while MTxmsgDecoder lets them through to its caller. A decoder takes any number of put
 * calls followed by end.
 */
#include "mcode/mt_xmsgcodec.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>

#include "mut/mut_crypto.h"
#include "mut/mut_nothrow.h"
#include "mut/mut_unicode.h"

namespace {

// The end of a filter chain: appends everything it receives to a stream.
class MTstreamSink : public Mut::ByteSink {
public:
    class WriteErr : public std::runtime_error {
    public:
        WriteErr() : std::runtime_error("MTstreamSink: error writing stream") {}
    };

    // A type of its own lets a catcher tell an oversized payload from a failing stream.
    class TooLarge : public std::runtime_error {
    public:
        TooLarge() : std::runtime_error("MTstreamSink: decoded payload too large") {}
    };

    explicit MTstreamSink(MTstream* out, std::size_t limit = SIZE_MAX) : out_(out), left_(limit) {}

    void write(unsigned char const* in, std::size_t len) override {
        // The whole piece is checked before any of it is written: with 10 bytes left, a piece of
        // 12 writes nothing.
        if (len > left_) throw TooLarge();
        left_ -= len;
        while (len > 0) {
            // The stream counts in unsigned int while len is a size_t, so long input goes out in
            // chunks of at most 1 GiB.
            unsigned int const chunk = len > 0x40000000u ? 0x40000000u : unsigned(len);
            unsigned int put = 0;
            if (out_->write(in, chunk, put) != MTstream::Ok || put < chunk) throw WriteErr();
            in += chunk;
            len -= chunk;
        }
    }

    void flush() override {
        if (out_->flush() != MTstream::Ok) throw WriteErr();
    }

private:
    MTstream* out_;
    // Bytes still allowed, counted down over all writes of this sink and not per call.
    std::size_t left_;
};

int32_t put_bytes(MTstream* out, char const* s, std::size_t n) {
    unsigned int put = 0;
    int32_t st = out->write(s, static_cast<unsigned int>(n), put);
    // A stream may accept fewer bytes and still say Ok; for the callers here that is a failure.
    if (st == MTstream::Ok && put < n) st = MTstream::Error;
    return st;
}

// Length of the UTF-8 sequence at s (at most n bytes) when it encodes a
// character XML allows, else 0.
std::size_t xml_char_length(unsigned char const* s, std::size_t n) {
    // Reads s[0] unconditionally, so n must be at least 1; the loop in MTxmsgPutCData ensures
    // that.
    unsigned char const c = s[0];
    if (c < 0x80) return (c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D) ? 1 : 0;
    std::size_t len;
    uint32_t cp;
    // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80 for 0, and code points past the end of Unicode.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // Surrogates and these two noncharacters are well-formed as numbers but are not XML
    // characters.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return len;
}

}  // namespace

// Collects stretches that need no change and writes each with one call, breaking off only for an
// entity or a replacement. Bytes from run up to i are checked but not yet written. The first
// stream error ends the loop and is returned.
int32_t MTxmsgPutCData(MTstream* out, char const* utf8, std::size_t n, bool attribute) {
    static char const kReplacement[] = "\xEF\xBF\xBD";
    auto const* s = reinterpret_cast<unsigned char const*>(utf8);
    std::size_t run = 0;  // start of the bytes not yet written
    int32_t st = MTstream::Ok;
    auto flush_run = [&](std::size_t end) {
        if (st == MTstream::Ok && end > run) st = put_bytes(out, utf8 + run, end - run);
    };
    for (std::size_t i = 0; i < n && st == MTstream::Ok;) {
        char const* entity = nullptr;
        switch (s[i]) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\r':
            // A reader turns a plain carriage return into a line feed.
            entity = "&#13;";
            break;
        case '\t':
            // XML readers normalize a literal tab or line feed in an attribute to a space, so
            // there it needs a character reference. In element text it passes through as an
            // ordinary character.
            if (attribute) entity = "&#9;";
            break;
        case '\n':
            if (attribute) entity = "&#10;";
            break;
        default:
            break;
        }
        if (entity) {
            flush_run(i);
            if (st == MTstream::Ok) st = put_bytes(out, entity, std::strlen(entity));
            run = ++i;
            continue;
        }
        std::size_t const len = xml_char_length(s + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        // Only one byte is skipped, so checking resumes at the next one. A text ending in the
        // cut-off sequence E2 82 yields two replacement characters.
        flush_run(i);
        if (st == MTstream::Ok) st = put_bytes(out, kReplacement, 3);
        run = ++i;
    }
    flush_run(n);
    return st;
}

bool MTxmsgLocToUtf8(char const* loc, std::string& utf8) {
    utf8.clear();
    if (!loc || !*loc) return true;
    // A failed conversion or allocation is a false answer.
    if (Mut::tryRun([&] {
            long const len = static_cast<long>(std::strlen(loc));
            // The length is asked for first so that the string has its final size before the
            // conversion fills it.
            long const need = Mut::locToUtf8Length(loc, len);
            utf8.resize(static_cast<std::size_t>(need));
            if (need > 0) Mut::locToUtf8(loc, len, &utf8[0], static_cast<unsigned int>(need));
        }))
        return true;
    // The failure may come after the resize, so half-made content is dropped.
    utf8.clear();
    return false;
}

void MTxmsgUtf8ToLoc(char const* utf8, std::size_t n, std::string& loc) {
    loc.clear();
    if (!utf8 || n == 0) return;
    long const need = Mut::utf8ToLocLength(utf8, static_cast<long>(n));
    loc.resize(static_cast<std::size_t>(need));
    if (need > 0)
        Mut::utf8ToLoc(utf8, static_cast<long>(n), &loc[0], static_cast<unsigned int>(need));
    // Cuts at the first zero byte, so size() agrees with what a C string reader would see.
    std::size_t const zero = loc.find('\0');
    if (zero != std::string::npos) loc.resize(zero);
}

int32_t MTxmsgPutBase64Gzip(MTstream* out, unsigned char const* data, std::size_t n) {
    // The compressor's exceptions end here as a stream error.
    if (!Mut::tryRun([&] {
            // Declared before the filter that refers to it, so it is destroyed after that filter.
            MTstreamSink sink(out);
            std::unique_ptr<Mut::ByteFilter> zip = Mut::cryptoCodec().gzipBase64(sink);
            // Empty input skips put but still runs end, which lets the chain finish its output.
            if (n > 0) zip->put(data, n);
            zip->end();
        }))
        return MTstream::Error;
    return out->status();
}

MTxmsgDecoder::MTxmsgDecoder(MTstream* target, std::size_t limit)
    : sink_(new MTstreamSink(target, limit)) {}

MTxmsgDecoder::~MTxmsgDecoder() = default;

void MTxmsgDecoder::put(char const* data, std::size_t n) {
    if (n == 0) return;
    any_ = true;
    // The chain is built when the first bytes arrive, so a payload that never has any needs none.
    if (!chain_) chain_ = Mut::cryptoCodec().base64Gunzip(*sink_);
    chain_->put(reinterpret_cast<unsigned char const*>(data), n);
}

void MTxmsgDecoder::end() {
    // Without data there is no chain to finish, and an empty payload ends without error.
    if (any_) chain_->end();
}

bool MTxmsgWriteAll(int fd, void const* data, std::size_t n) {
    if (fd < 0) return false;
    auto const* p = static_cast<char const*>(data);
    int waited_ms = 0;
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as an error return instead of a SIGPIPE that
        // could end the process.
        ssize_t const w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            waited_ms = 0;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        // The limit applies to a stall, not to the whole transfer, since progress resets the
        // counter. Each poll is charged 100 ms even if it returns sooner, so at most 300 polls
        // pass without progress.
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waited_ms < 30000) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
            waited_ms += 100;
            continue;
        }
        // Part of the data may already be sent, and the caller is not told how much.
        return false;
    }
    return true;
}

// The size is spelled out: a twentieth word would not compile until it is raised, and a removed
// word would leave a null pointer at the end.
char const* const MTkernelFeatureWords[19] = {"stay_alive",      "complete_commands",
                                              "can_debug",       "can_lazy_debug",
                                              "debugger_ui",     "can_plot",
                                              "can_plot_bin",    "can_plot_raster",
                                              "can_plot_gif",    "can_plot_postscript",
                                              "can_input",       "can_textinput",
                                              "can_help",        "can_help_dvi",
                                              "can_browse_help", "can_exec_system",
                                              "can_quit",        "can_callback",
                                              "can_typesetting"};
