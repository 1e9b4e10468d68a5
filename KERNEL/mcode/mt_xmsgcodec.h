// The byte level of the XML message protocol, shared by the front end's
// kernel client and the kernel: text escaping that never yields bytes an
// XML reader rejects, the gzip + Base64 form of binary payloads, and socket
// writes that deliver a whole message or report the connection lost.
#ifndef KALIX_MCODE_MT_XMSGCODEC_H
#define KALIX_MCODE_MT_XMSGCODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mcode/mt_stream.h"

namespace Mut {
class ByteFilter;
class ByteSink;
}

// Writes n bytes of UTF-8 text as XML character data: the five characters
// " & ' < > become entities; a byte sequence that is not UTF-8, and every
// character XML forbids (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF), become U+FFFD. The result is the
// stream's status (MTstream::Error when it took fewer bytes). A carriage
// return is written as a character reference, and so are tab and line feed
// in an attribute value, which a reader would otherwise turn into blanks.
int32_t MTxmsgPutCData(MTstream* out, char const* utf8, std::size_t n, bool attribute = false);

// Converts a locale-charset text to UTF-8 (Mut::locToUtf8); false when the
// conversion fails.
bool MTxmsgLocToUtf8(char const* loc, std::string& utf8);
// Converts n bytes of UTF-8 to the locale charset, up to the first zero.
void MTxmsgUtf8ToLoc(char const* utf8, std::size_t n, std::string& loc);

// Writes n bytes as gzip (deflate level 6, window 2^15) in Base64 with a
// line feed after every 72 characters and after a last partial line.
// Returns the stream's status; MTstream::Error when the chain failed.
int32_t MTxmsgPutBase64Gzip(MTstream* out, unsigned char const* data, std::size_t n);

// The reading side of a binary payload: Base64 text (characters outside
// the alphabet are skipped) → gunzip → appended to the target stream.
// put and end throw on a corrupt gzip stream, a failed write or when the
// decoded bytes would pass the limit (a small message must not inflate to
// gigabytes).
class MTxmsgDecoder {
public:
    static constexpr std::size_t kMaxDecoded = std::size_t(256) << 20;
    explicit MTxmsgDecoder(MTstream* target, std::size_t limit = kMaxDecoded);
    ~MTxmsgDecoder();
    MTxmsgDecoder(MTxmsgDecoder const&) = delete;
    MTxmsgDecoder& operator=(MTxmsgDecoder const&) = delete;

    void put(char const* data, std::size_t n);
    // Flushes the decoded bytes. A payload without any Base64 text is
    // empty: nothing is decoded.
    void end();

private:
    std::unique_ptr<Mut::ByteSink> sink_;
    // Set up on the first Base64 text.
    std::unique_ptr<Mut::ByteFilter> chain_;
    bool any_ = false;
};

// Writes all n bytes to the socket fd, retrying after interrupts and
// waiting while the socket is full (at most about 30 s). Never raises
// SIGPIPE. False when the bytes could not all be written: the connection
// is then lost.
bool MTxmsgWriteAll(int fd, void const* data, std::size_t n);

// Feature bits a client announces in newclient.
constexpr long MT_STAY_ALIVE = 0x1;
constexpr long MT_COMPLETE_COMMANDS = 0x2;
constexpr long MT_CAN_DEBUG = 0x4;
constexpr long MT_CAN_LAZY_DEBUG = 0x8;
constexpr long MT_DEBUGGER_UI = 0x10;
constexpr long MT_CAN_PLOT = 0x20;
constexpr long MT_CAN_PLOT_BIN = 0x40;
constexpr long MT_CAN_PLOT_RASTER = 0x80;
constexpr long MT_CAN_PLOT_GIF = 0x100;
constexpr long MT_CAN_PLOT_POSTSCRIPT = 0x200;
constexpr long MT_CAN_INPUT = 0x400;
constexpr long MT_CAN_TEXTINPUT = 0x800;
constexpr long MT_CAN_HELP = 0x1000;
constexpr long MT_CAN_HELP_DVI = 0x2000;
constexpr long MT_CAN_BROWSE_HELP = 0x4000;
constexpr long MT_CAN_EXEC_SYSTEM = 0x8000;
constexpr long MT_CAN_QUIT = 0x10000;
constexpr long MT_CAN_CALLBACK = 0x20000;
constexpr long MT_CAN_TYPESETTING = 0x40000;

// The feature words in bit order (bit i is word i); 19 entries.
extern char const* const MTkernelFeatureWords[19];

#endif
