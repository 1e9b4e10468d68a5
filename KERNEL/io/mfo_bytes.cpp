/*
 * Moves data between raw bytes and kernel objects. Numbers go through a 64-bit pattern: reading
 * decodes bytes into the pattern and builds a cell from it, writing range-checks a cell, takes its
 * pattern and encodes it, and both share one option parser. Two adapter streams let the save
 * format run over base64 text: statements pass through gzip and base64 on the way out, and on the
 * way in the text is decoded in full before its statements are read and executed. The last
 * function serializes a content object into memory first and then puts it into a file. The code
 * relies on MEV_set_error not returning, so cleanup hangs on destructors and undo guards.
 */
#include "io/mfo_bytes.h"


#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <unistd.h>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_services.h"
#include "io/mfo_file.h"
#include "io/msv_save.h"
#include "lang/mev_eval.h"
#include "base/zel_env.h"
#include "mcode/mt_mcode.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "mut/mut_crypto.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "base/mbs_restore.h"
#include "lang/mev_frame.h"
#include "lang/mpa_parser.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

// Places of a list read without a count, doubled when full; also the most
// places made at once for a count.
constexpr size_t kFirstPlaces = 1024;

// Place 0 of the call cell is not an argument: arguments are sons 1 to nargs(args). The cell must
// have at least one place, or the unsigned subtraction wraps.
size_t nargs(MMMTheader* args) { return MMMcounter(args) - 1; }
bool is_int(MMMTheader* x) { return MTR_is_cat(x, DOM_INT); }
int32_t int_value(MMMTheader* x) { return ZELV_services.int_value(x); }

// Gives 0 when x names no type. Callers use 0 as "not a type" and "no type yet", so a type code
// must never be 0.
int32_t type_option(MMMTheader* x) {
    struct Row {
        MMMTheader* const* option;
        int32_t type;
    };
    const Row rows[] = {{&MSTR_Byte, MFO_BYTE},   {&MSTR_SignedByte, MFO_SIGNED_BYTE},
                        {&MSTR_Short, MFO_SHORT}, {&MSTR_SignedShort, MFO_SIGNED_SHORT},
                        {&MSTR_Word, MFO_WORD},   {&MSTR_SignedWord, MFO_SIGNED_WORD},
                        {&MSTR_Float, MFO_FLOAT}, {&MSTR_Double, MFO_DOUBLE}};
    for (const Row& r : rows)
        if (MFO_is_option(x, *r.option)) return r.type;
    return 0;
}

// The options of readbytes (with a count) and writebytes (with a list).
struct ByteOptions {
    // The zero and null defaults mean "not given"; parse_options uses them to notice a second
    // type, count or list.
    int32_t type = 0;
    bool little = false;
    int32_t count = 0;
    // Points into the argument cell without a reference of its own, so it is valid only as long as
    // the arguments are held.
    MMMTheader* list = nullptr;
};

// Accepts the options from argument 2 on in any order. A repeated type, count or list is an error,
// while of several byte orders the last one wins. An integer is accepted only for reading and a
// list only for writing.
ByteOptions parse_options(MMMTheader* args, bool writing, const char* fn) {
    ByteOptions o;
    for (size_t i = 2; i <= nargs(args); ++i) {
        MMMTheader* x = MTR_son(args, i);
        int32_t t = 0;
        if (MFO_is_option(x, MSTR_BigEndian)) {
            o.little = false;
        } else if (MFO_is_option(x, MSTR_LittleEndian)) {
            o.little = true;
        } else if ((t = type_option(x)) != 0) {
            if (o.type) MEV_set_error(kErrIllegalArg, fn);
            o.type = t;
        } else if (!writing && is_int(x)) {
            // Refusing counts below 1 keeps 0 free as the mark for "read to the end".
            if (o.count || int_value(x) <= 0) MEV_set_error(kErrIllegalArg, fn);
            o.count = int_value(x);
        } else if (writing && MTR_is_cat(x, DOM_LIST)) {
            if (o.list) MEV_set_error(kErrIllegalArg, fn);
            o.list = x;
        } else {
            MEV_set_error(kErrIllegalArg, fn);
        }
    }
    // The default is filled in after the loop; set earlier, it would make the first explicit type
    // look like a second one.
    if (!o.type) o.type = MFO_BYTE;
    return o;
}

// --- numbers and raw values -------------------------------------------------------
uint64_t decode(const unsigned char* b, size_t n, bool little) {
    // Takes the bytes from the most significant down, shifting earlier ones up. The bytes 01 02
    // give 0x0102 = 258 in big-endian order and 0x0201 = 513 in little-endian order. For n below 8
    // the upper bits stay 0.
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | b[little ? n - 1 - i : i];
    return v;
}

// The inverse of decode: peels off the lowest byte first and places it at the front (little) or
// the back (big). Bits above n bytes are dropped, which turns a sign-extended negative into its
// two's complement form: -2 with n = 2 in big-endian order gives FF FE.
void encode(uint64_t v, size_t n, bool little, unsigned char* b) {
    for (size_t i = 0; i < n; ++i) {
        b[little ? i : n - 1 - i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

MMMTheader* float_cell(double d) {
    // NaN and the infinities are replaced by the kernel's own constants first, because dbltor
    // converts finite numbers only.
    if (std::isnan(d)) return MMMcopy(MCAC_rd_nan);
    if (std::isinf(d)) return MMMcopy(d > 0 ? MCAC_rd_inf : MCAC_rd_ninf);
    return MCA_init_cat_pari(MCAP::dbltor(d), 1);
}

// Expects the zero-extended pattern from decode. The signed cases narrow it to their width before
// widening again, which restores the sign: 0xFF becomes uint8_t 255, then int8_t -1.
MMMTheader* value_of(uint64_t v, int32_t type) {
    switch (type) {
    case MFO_SIGNED_BYTE:
        return ZELV_services.new_int(static_cast<int8_t>(static_cast<uint8_t>(v)));
    case MFO_SIGNED_SHORT:
        return ZELV_services.new_int(static_cast<int16_t>(static_cast<uint16_t>(v)));
    case MFO_SIGNED_WORD:
        return ZELV_services.new_int(static_cast<int32_t>(static_cast<uint32_t>(v)));
    case MFO_WORD:
        // The upper half of the unsigned range does not fit an int32_t, so 2147483648 and above
        // become library integers.
        if (v > static_cast<uint64_t>(INT32_MAX)) return MCA_init_cat_pari(MCAP::utoi(v), 1);
        return ZELV_services.new_int(static_cast<int32_t>(v));
    case MFO_FLOAT: {
        const uint32_t bits = static_cast<uint32_t>(v);
        float f;
        // Copying the bits reinterprets them without breaking the aliasing rules; widening the
        // float to double afterwards is exact.
        std::memcpy(&f, &bits, sizeof f);
        return float_cell(static_cast<double>(f));
    }
    case MFO_DOUBLE: {
        double d;
        std::memcpy(&d, &v, sizeof d);
        return float_cell(d);
    }
    default:
        // Unsigned bytes and shorts arrive here; at most 65535, they fit an int32_t unchanged.
        return ZELV_services.new_int(static_cast<int32_t>(v));
    }
}

// The IEEE double of a float cell; false when it has none.
bool double_of(MMMTheader* x, double& d) {
    if (MCM_equal_intern(x, MCAC_rd_nan)) {
        d = NAN;
        return true;
    }
    if (MCM_equal_intern(x, MCAC_rd_inf)) {
        d = INFINITY;
        return true;
    }
    if (MCM_equal_intern(x, MCAC_rd_ninf)) {
        d = -INFINITY;
        return true;
    }
    if (!MTR_is_cat(x, DOM_FLOAT)) return false;
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari(x);
    // A library zero carries a precision, not a magnitude, in its exponent, so it must be handled
    // before the exponent is looked at.
    if (MCAP::gcmp0(g)) {
        d = MCAP::rtodbl(g);
        return true;
    }
    const long e = MCA_gen_exponent(g);
    // Exponent e means 2^e <= |x| < 2^(e+1). A finite double reaches at most exponent 1023, so a
    // value with e = 1024 has no double.
    if (e > 1023) return false;
    if (e < 1023) {
        d = MCAP::rtodbl(g);
        return true;
    }
    // The library converts nothing from the top binade: half the value is
    // converted (exactly, up to the same rounding) and doubled; one that
    // rounds up past the largest double is out of range.
    d = 2 * MCAP::rtodbl(MCAP::gshift(g, -1));
    // For 1.5 * 2^1023 the half, 1.5 * 2^1022, converts and doubles back to a finite value; an
    // overflow in the doubling shows up here as infinity.
    return std::isfinite(d);
}

// The raw bits of one list element for a type; false when the element
// breaks the type's rules.
bool raw_of(MMMTheader* x, int32_t type, uint64_t& bits) {
    if (type == MFO_FLOAT || type == MFO_DOUBLE) {
        // The reference owns the converted cell, so that the early returns below release it too.
        MNST_ref f(ZELV_services.to_float(x));
        double d = 0;
        if (!double_of(f.get(), d)) return false;
        if (type == MFO_DOUBLE) {
            std::memcpy(&bits, &d, sizeof d);
            return true;
        }
        // Converting a finite double beyond the float range is undefined in C++, so it is refused
        // before the cast. Infinities and NaN skip the test, since a float can hold them.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return false;
        const float s = static_cast<float>(d);
        uint32_t b;
        std::memcpy(&b, &s, sizeof b);
        bits = b;
        return true;
    }
    // Covers unsigned words too large for a kernel int. The bounds are compared as library numbers
    // before itos: 4294967295 passes, 4294967296 is refused.
    if (type == MFO_WORD && MTR_is_cat(x, CAT_BIG_INT)) {
        MCAT_stack_mark mark;
        MCAT_gen g = MCA_cat_to_pari(x);
        if (MCAP::gsigne(g) <= 0 || MCAP::gcmp(g, MCAP::utoi(0xFFFFFFFFul)) > 0) return false;
        bits = static_cast<uint64_t>(MCAP::itos(g));
        return true;
    }
    if (!is_int(x)) return false;
    // Held in 64 bits so that the unsigned word limit 4294967295 can be compared in signed
    // arithmetic.
    const int64_t v = int_value(x);
    int64_t low = 0, high = 0;
    switch (type) {
    case MFO_BYTE:
        low = 0;
        high = 255;
        break;
    case MFO_SIGNED_BYTE:
        low = -128;
        high = 127;
        break;
    case MFO_SHORT:
        low = 0;
        high = 65535;
        break;
    case MFO_SIGNED_SHORT:
        low = -32768;
        high = 32767;
        break;
    case MFO_WORD:
        low = 0;
        high = 4294967295LL;
        break;
    default:
        low = INT32_MIN;
        high = INT32_MAX;
        break;
    }
    if (v < low || v > high) return false;
    // A negative value is sign-extended to 64 bits here; encode later keeps just the low bytes the
    // type needs.
    bits = static_cast<uint64_t>(v);
    return true;
}

// Closes the file on the error paths and ignores the result of fclose. The normal path therefore
// has to release the pointer and check fclose itself.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

// Bytes of one value in a file. Both evaluators use item buffers of 8 bytes, so a wider type would
// need larger buffers there. Codes without a case count as one byte.
size_t MFO_value_size(int32_t type) {
    switch (type) {
    case MFO_SHORT:
    case MFO_SIGNED_SHORT:
        return 2;
    case MFO_WORD:
    case MFO_SIGNED_WORD:
    case MFO_FLOAT:
        return 4;
    case MFO_DOUBLE:
        return 8;
    default:
        return 1;
    }
}

// ---------------------------------------------------------------------------
// Adapter streams
// ---------------------------------------------------------------------------
MCLT_bytestream_from_string::MCLT_bytestream_from_string(const char* text) {
    // Decodes everything at once into a local string, which becomes the buffer only after end()
    // has succeeded. A failure at any step leaves an empty stream with ok() false instead of a
    // partial text. A null text is treated as no input.
    try {
        std::string decoded;
        Mut::StringByteSink sink(decoded);
        std::unique_ptr<Mut::ByteFilter> chain = Mut::cryptoCodec().base64Gunzip(sink);
        if (text) chain->put(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
        chain->end();
        buffer_.swap(decoded);
        ok_ = true;
    } catch (const std::exception&) {
        buffer_.clear();
        ok_ = false;
    }
}

MCLT_bytestream_from_string::~MCLT_bytestream_from_string() = default;

// Going through unsigned char keeps the byte 0xFF (255) distinct from the end mark -1.
int MCLT_bytestream_from_string::io_fgetc() {
    if (position_ >= buffer_.size()) return -1;
    return static_cast<unsigned char>(buffer_[position_++]);
}

MCLT_string_from_bytestream::MCLT_string_from_bytestream(std::string& text)
    : sink_(new Mut::StringByteSink(text)) {
    // Without an encoder chain_ stays null; the write methods test for that and the constructor
    // itself does not fail. The sink writes into the caller's string, which must outlive this
    // stream.
    try {
        chain_ = Mut::cryptoCodec().gzipBase64(*sink_);
    } catch (const Mut::CryptoUnavailable&) {
        // Every write fails.
    }
}

MCLT_string_from_bytestream::~MCLT_string_from_bytestream() = default;

// Must be called once after the last write and before the text is used, since the codec may still
// hold back data. Unlike the write methods it reports failure by an exception.
void MCLT_string_from_bytestream::end() {
    if (!chain_) throw Mut::CryptoUnavailable("no encoder");
    chain_->end();
}

// Turns codec exceptions into the -1 of a stream call. Success gives 0, not the character as the C
// function fputc does.
int MCLT_string_from_bytestream::io_fputc(int c) {
    if (!chain_) return -1;
    try {
        const unsigned char b = static_cast<unsigned char>(c);
        chain_->put(&b, 1);
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

int MCLT_string_from_bytestream::io_fputs(const char* s) {
    // A null string counts as written, even when there is no encoder.
    if (!s) return 0;
    if (!chain_) return -1;
    try {
        chain_->put(reinterpret_cast<const unsigned char*>(s), std::strlen(s));
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// readbytes and writebytes
// ---------------------------------------------------------------------------
MMMTheader* MFO_eval_readbytes(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_readbytes);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    if (nargs(args.get()) < 1) MEV_set_error(kErrArgCount, fn);
    const ByteOptions o = parse_options(args.get(), false, fn);
    MMMTheader* f = MTR_son(args.get(), 1);
    MFOT_file_arg file;
    if (is_int(f)) {
        // An integer names a file that is already open; it must have been opened for reading and
        // in raw format.
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, fn);
        const _MFOT_finfo* info = file.info();
        if (info->mode != MFO_READ || !(info->format & MFO_RAW))
            MEV_set_error(kErrRead, fn, file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        if (!file.open_read(MFO_name_text(f), MFO_RAW))
            MEV_set_error(kErrRead, fn, MSR_get_string(f));
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }

    // An interrupt that cut the look at the first bytes short (a pipe
    // that waits for its writer) ends the read before it waits again.
    if (MPA_read_cut_short(file.stream())) MEV_interrupt();
    const size_t size = MFO_value_size(o.type);
    // Without a count the limit is unreachable and the loop ends when the source does.
    const size_t limit = o.count ? static_cast<size_t>(o.count) : SIZE_MAX;
    // A large count does not reserve its places at once: for 1000000 the list starts with 1024 and
    // grows only as values really arrive.
    size_t places = limit < kFirstPlaces ? limit : kFirstPlaces;
    MNST_ref list(MTR_new_cat_stat_list(places));
    size_t used = 0;
    unsigned char item[8];
    while (used < limit) {
        // A source without end (a device, a pipe) is read until the
        // interrupt, Maxmem or the end of memory stops it.
        if (used % 4096 == 4095) MEV_interrupt();
        // One item of the full size is requested, so an incomplete value at the end is dropped:
        // five bytes read as shorts give two values. Running out of data before the count is
        // reached is not an error; the list is just shorter.
        if (file.stream()->io_fread(item, size, 1) != 1) {
            if (MPA_read_cut_short(file.stream())) MEV_interrupt();
            break;
        }
        if (used == places) {
            // Doubles the places but caps them at the limit. Comparing limit / 2 avoids an
            // overflow of 2 * places when the limit is SIZE_MAX. With a count of 3000 the sizes
            // are 1024, 2048, 3000, because 1500 < 2048.
            places = limit / 2 < places ? limit : 2 * places;
            MMMnewcounter(list.addr(), places);
        }
        *MMMgetPtrAdr(list.get(), used) = value_of(decode(item, size, o.little), o.type);
        ++used;
    }
    // Cuts the unused places off, so that the length equals the number of values read; an empty
    // source gives an empty list.
    if (used != places) MMMnewcounter(list.addr(), used);
    // The elements were stored directly into the cell, so its signature is computed once they are
    // in place and the length is final.
    MSG_sig(list.get());
    file.close();
    return list.release();
}

MMMTheader* MFO_eval_writebytes(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_writebytes);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1));
    if (args.answered()) return args.release();
    if (nargs(args.get()) < 1) MEV_set_error(kErrArgCount, fn);
    const ByteOptions o = parse_options(args.get(), true, fn);
    if (!o.list) MEV_set_error(kErrIllegalArg, fn);
    MMMTheader* f = MTR_son(args.get(), 1);
    MFOT_file_arg file;
    if (is_int(f)) {
        if (!file.handle(f)) MEV_set_error(kErrIllegalArg, fn);
        const _MFOT_finfo* info = file.info();
        // Any mode except reading will do for an open file, as long as its format is raw.
        if (info->mode == MFO_READ || !(info->format & MFO_RAW))
            MEV_set_error(kErrWrite, fn, file.name());
    } else if (MTR_is_cat(f, DOM_STRING)) {
        if (!file.open_write(MFO_name_text(f), MFO_WRITE, MFO_RAW))
            MEV_set_error(kErrWrite, fn, MSR_get_string(f));
    } else {
        MEV_set_error(kErrIllegalArg, fn);
    }

    const size_t size = MFO_value_size(o.type);
    MCLT_iostream* stream = file.stream();
    for (size_t i = 0; i < MMMcounter(o.list); ++i) {
        uint64_t bits = 0;
        if (!raw_of(MTR_son(o.list, i), o.type, bits)) {
            // Elements are checked as they are written, not beforehand, so those before a bad one
            // have already gone out: the list [1, 2, 300] as bytes writes 1 and 2 and then fails.
            stream->io_fflush();
            file.close();
            MEV_set_error(kErrIllegalArg, fn);
        }
        unsigned char item[8];
        encode(bits, size, o.little, item);
        // A failed write just ends the loop; the check of the stream below turns it into the
        // error.
        if (stream->io_fwrite(item, size, 1) != 1) break;
    }
    // Values the file did not take (a full disk, a device) fail the call.
    const bool written = MFO_stream_written(*stream);
    // The state of the stream is taken before the close, and the error is raised after it, so the
    // file is closed in both cases.
    file.close();
    if (!written) MEV_set_error(kErrWrite, fn, file.name());
    return MMMcopy(ZELV_CAT_NULL);
}

// ---------------------------------------------------------------------------
// to64 and from64
// ---------------------------------------------------------------------------
MMMTheader* MFO_eval_to64(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_to64);
    MEVT_call args(call, context, flags, exec, MEVT_frame().held());
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    // The arguments are checked before the stream is opened, so a wrong one fails the call before
    // anything is encoded.
    for (size_t i = 1; i <= n; ++i)
        if (!MFO_is_target(MTR_son(args.get(), i))) MEV_set_error(kErrIllegalArg, fn);

    std::string text;
    MCLT_string_from_bytestream stream(text);
    MSV_open(&stream, 2);
    // After a failure the stream is closed still; the first error is the one
    // reported.
    MBST_undo close_save([&] { MBS_quietly([&] { MSV_close(&stream); }); });
    // Each argument is saved as an assignment statement; from64 brings the values back by
    // executing these statements.
    for (size_t i = 1; i <= n; ++i) {
        MNST_ref statement(MFO_assignment_of(MTR_son(args.get(), i)));
        MSV_write(&stream, statement.get(), false);
    }
    // The guard is disarmed before the regular close: the stream is not closed twice, and an error
    // of this close is reported instead of being swallowed.
    close_save.done();
    MSV_close(&stream);
    try {
        // The order matters: the save layer has to finish writing before the codec is ended, and
        // the text is complete only after that.
        stream.end();
    } catch (const std::exception&) {
        MEV_set_error(kErrIllegalArg, fn);
    }
    // Base64 text contains no zero byte, so passing it as a C string loses nothing.
    return MTR_new_cat_string(text.c_str());
}

MMMTheader* MFO_eval_from64(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_from64);
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    if (nargs(args.get()) != 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* text = MTR_son(args.get(), 1);
    if (!MTR_is_cat(text, DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
    MCLT_bytestream_from_string stream(MSR_get_string(text));
    // The text is decoded as a whole by now, so damaged base64 or gzip data is rejected before the
    // first statement runs.
    if (!stream.ok()) MEV_set_error(kErrIllegalArg, fn);

    MFOV_QUIET = true;
    // Quiet mode ends with the call, whichever way it ends.
    MBST_undo end_quiet([] { MFOV_QUIET = false; });
    MSV_open(&stream, 1);
    // After a failure the stream is closed still; the first error is the one
    // reported.
    MBST_undo close_save([&] { MBS_quietly([&] { MSV_close(&stream); }); });
    MNST_ref last;
    MMMTheader* object = nullptr;
    // Executes each object before reading the next one, so later statements see the effects of
    // earlier ones. If one fails, the effects of those before it remain.
    while (MSV_read(&stream, &object)) {
        // The reference takes over the object and releases it after execution; the raw pointer is
        // cleared so that it does not linger into the next read.
        MNST_ref o(object);
        object = nullptr;
        last.reset(MEV_execute(o.get()));
    }
    close_save.done();
    MSV_close(&stream);
    // The call returns the result of the last statement, or the null object when nothing was read.
    return last.get() ? last.release() : MMMcopy(ZELV_CAT_NULL);
}

// ---------------------------------------------------------------------------
// writeContent
// ---------------------------------------------------------------------------
MMMTheader* MFO_eval_writeContent(MMMTheader* call, int32_t context, int32_t flags,
                                  MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_writeContent);
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n < 1) MEV_set_error(kErrArgCount, fn);
    MMMTheader* nameCell = MTR_son(args.get(), 1);
    if (!MTR_is_cat(nameCell, DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
    const char* name = MSR_get_string(nameCell);
    if (!MFO_name_text(nameCell)) MEV_set_error(kErrWrite, fn, name);
    // A secure kernel writes only into its allowed folders.
    if (!MUT_isSecureFileAccess(name, "wb")) MEV_set_error(kErrSecure, fn);

    MNST_ref domain(MTR_new_cat_ident("MathContent"));
    MNST_ref slot(MTR_new_cat_string("create"));
    // Builds the call MathContent::create with the arguments after the file name. Argument i goes
    // to place i - 1, since the name is left out and place 0 belongs to the function: with n = 3,
    // arguments 2 and 3 fill places 1 and 2.
    MNST_ref create(MTR_build_dom_slot_empty(domain.get(), slot.get(), n - 1));
    for (size_t i = 2; i <= n; ++i)
        *MMMgetPtrAdr(create.get(), i - 1) = MMMcopy(MTR_son(args.get(), i));
    MSG_sig(create.get());
    // The operands are evaluated already.
    MNST_ref content(MEV_eval(create.get(), MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY));
    // An evaluation without a result is written as the null object, so the writer always gets a
    // cell.
    if (!content.get()) content.reset(MMMcopy(ZELV_CAT_NULL));

    // The content is made and coded in full before the file is touched, and
    // the file is written beside its place and put there only when whole:
    // a call that fails leaves the old file as it was.
    MTheapStream buffer(4096, 1u << 16);
    {
        // The block ends the scanner and the writer before the buffer they write to is read.
        MTxdrScanner scanner(&buffer, 2);
        MTkernParser writer(&scanner);
        const MTmcodeHeader header(150, 2, 1, 4, 0);
        bool failed = writer.write(content.get(), &header) != 0;
        // The flush stands first in the condition, so it runs even after a failed write, and
        // either failure counts.
        failed = scanner.flush() != 0 || failed;
        if (failed) MEV_set_error(kErrWrite, fn, name);
    }
    // The name is taken as given, not below WRITEPATH.
    std::string path = name;
    if (path.empty()) MEV_set_error(kErrWrite, fn, name);
    // A relative name is resolved against the current directory, which gives the staged write an
    // absolute path.
    if (path[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) MEV_set_error(kErrWrite, fn, name);
        MFO_create_file_name(path, cwd, name);
    }
    MFOT_file_arg file;
    std::unique_ptr<FILE, FileCloser> direct;
    FILE* out = nullptr;
    if (file.open_write_staged(path.c_str(), MFO_RAW)) {
        out = file.info()->stream.file();
    } else {
        // No file can be made beside it (the folder is not writable, or the
        // name leaves no room for a suffix): the file itself is written.
        direct.reset(std::fopen(name, "wb"));
        out = direct.get();
    }
    if (!out) MEV_set_error(kErrWrite, fn, name);
    const size_t length = buffer.length();
    bool failed = std::fwrite(buffer.data(), 1, length, out) != length;
    failed = std::fflush(out) != 0 || failed;
    if (failed) MEV_set_error(kErrWrite, fn, name);  // a staged file goes with `file`
    // A directly opened file is released from its owner so that it is closed once and the result
    // of fclose, which can report a late write error, is seen. Otherwise commit puts the staged
    // file in its place.
    if (direct ? std::fclose(direct.release()) != 0 : !file.commit())
        MEV_set_error(kErrWrite, fn, name);
    return MMMcopy(ZELV_CAT_NULL);
}
