// Numbers, intervals, domains and elements of library domains in mcode:
// the kinds whose payload depends on the stream's long format, or that are
// rebuilt by finding or evaluating something instead of copying it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "out/mio_char.h"
#include "base/mev_error.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_proc.h"
#include "store/mam_assoc.h"
#include "io/mco_internal.h"
#include "io/mco_kernparser.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mmm_gc.h"
#include "lang/mdm_interface.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// Shared name under which a domain's recreating slot is looked up. It is null before MCO_init and
// after MCO_exit, and createDomName then makes a fresh string instead.
MMMTheader* MCOV_str_create_dom = nullptr;

using namespace mco;

namespace {

constexpr uint32_t kLengthMask = 0xffffu;
constexpr uint32_t kMaxWords = static_cast<uint32_t>(MCA_MAX_WORDS);
// Smallest integer or real: the code word and word 1.
constexpr uint32_t kMinWords = 2;

// The code word of a number has its type in the top 8 bits and its length in words in the low 16.
// A code word 0x02000005 would mean type 2 and length 5.
inline int imageType(uint32_t word0) { return static_cast<int>(word0 >> 24); }
inline uint32_t imageLength(uint32_t word0) { return word0 & kLengthMask; }

// Words of a number component as they travel: the effective length of an
// integer, the length of a real.
uint32_t travelLength(uint32_t const* part) {
    // An integer's code word may count more words than are in use, while the low half of word 1
    // has the number in use. With 8 in the code word and 3 in word 1, three words travel, and
    // readComponent_ puts 3 into the code word.
    return imageType(part[0]) == MCA_T_INT ? part[1] & kLengthMask : imageLength(part[0]);
}

// The float output format g for the time of a conversion.
class FloatFormatG {
public:
    // This changes a global preference, so the object must live no longer than the conversion. The
    // destructor puts the old character back even when an exception leaves the scope.
    FloatFormatG() : saved_(MEVV_pref.floatFormat[0]) { MEVV_pref.floatFormat[0] = 'g'; }
    ~FloatFormatG() { MEVV_pref.floatFormat[0] = saved_; }
    // A copy would restore the preference a second time, perhaps after someone else had changed
    // it.
    FloatFormatG(FloatFormatG const&) = delete;
    FloatFormatG& operator=(FloatFormatG const&) = delete;

private:
    char saved_;
};

// ------------------------------------------------- numbers as text

// The text form of a number, read as data: never by the language's parser,
// so a text that is no number cannot become, or run, a program.
class NumberText {
public:
    // The text is borrowed and s_ moves through it, so the buffer must outlive the reader and one
    // object reads one text.
    explicit NumberText(char const* text) : s_(text) {}

    // [sign] part [sign part]: a real, an imaginary part, or a real part
    // and an imaginary part. Null for any other text.
    MMMTheader* read() {
        bool imaginary = false, special = false;
        // For "3/4-2*I" this first call yields 3/4 and stops at the minus. The second yields -2
        // with imaginary set, and the two become the complex number.
        MNST_ref first(signedPart(&imaginary, &special));
        if (first.get() == nullptr) return nullptr;
        blanks();
        if (*s_ == 0) {
            if (!imaginary) return first.release();
            // A lone "2*I" gets a zero real part. The special floats are refused as imaginary
            // parts.
            return special ? nullptr : complexOf(MCAC_zero, first.get());
        }
        // A second part is accepted only after an ordinary real one and only with a sign, so "I+1"
        // and "1 2" are refused.
        if (imaginary || special || (*s_ != '+' && *s_ != '-')) return nullptr;
        MNST_ref second(signedPart(&imaginary, &special));
        blanks();
        // The second part has to be imaginary and end the text. "1+2" is therefore refused, not
        // added up.
        if (second.get() == nullptr || !imaginary || special || *s_ != 0) return nullptr;
        return complexOf(first.get(), second.get());
    }

private:
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static bool letter(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '_';
    }

    void blanks() {
        while (*s_ == ' ') ++s_;
    }

    // A word that is not the start of a longer name.
    bool word(char const* w) {
        const size_t n = std::strlen(w);
        // The character after the word decides: "RD_INFO" does not match "RD_INF". It is looked at
        // only after all n characters have matched, so the read never passes the terminating zero.
        if (std::strncmp(s_, w, n) != 0 || letter(s_[n])) return false;
        s_ += n;
        return true;
    }

    // Digits with an optional "." and digits and an optional exponent, in
    // the form the number reader takes ("e", a minus, digits); false when
    // no digit comes first.
    bool decimal(std::string& out, bool* whole) {
        if (!digit(*s_)) return false;
        *whole = true;
        while (digit(*s_)) out += *s_++;
        // A point counts only with a digit behind it. In "5." it stays unread, and read() then
        // refuses the rest.
        if (*s_ == '.' && digit(s_[1])) {
            *whole = false;
            out += *s_++;
            while (digit(*s_)) out += *s_++;
        }
        if (*s_ == 'e' || *s_ == 'E') {
            // The exponent is examined through a second pointer, and s_ moves only when digits
            // follow. "1.5E+3" becomes "1.5e3", while "2e" leaves its "e" unread.
            char const* e = s_ + 1;
            const bool minus = *e == '-';
            if (*e == '+' || *e == '-') ++e;
            if (digit(*e)) {
                *whole = false;
                out += minus ? "e-" : "e";
                while (digit(*e)) out += *e++;
                s_ = e;
            }
        }
        return true;
    }

    // An unsigned real: an integer, a fraction of integers, a float, or one
    // of the special floats.
    MMMTheader* real(bool* special) {
        *special = true;
        // The flag is set while these names are tried, and signedPart and read use it to refuse a
        // minus sign or an "I" with them.
        if (word("RD_INF")) return MMMcopy(MCAC_rd_inf);
        if (word("RD_NINF")) return MMMcopy(MCAC_rd_ninf);
        if (word("RD_NAN")) return MMMcopy(MCAC_rd_nan);
        *special = false;
        std::string text;
        bool whole = false;
        if (!decimal(text, &whole)) return nullptr;
        // A slash is taken only after a whole number. For "1.5/2" the value 1.5 is returned with
        // the slash unread, which makes read() fail.
        if (!whole || *s_ != '/') return MCA_read_number(text.c_str(), prec);
        ++s_;
        std::string below;
        if (!decimal(below, &whole) || !whole) return nullptr;
        // A denominator of nothing but zeros, as in "3/000", is caught here, before the division.
        if (below.find_first_not_of('0') == std::string::npos) return nullptr;
        MNST_ref p(MCA_read_number(text.c_str(), prec));
        MNST_ref q(MCA_read_number(below.c_str(), prec));
        return MCA_calc_gen(p.get(), q.get(), nullptr, MCA_OP_DIV);
    }

    // An optional sign (blanks around it), then "I", a real, or a real
    // times "I".
    MMMTheader* signedPart(bool* imaginary, bool* special) {
        blanks();
        const bool minus = *s_ == '-';
        if (minus || *s_ == '+') ++s_;
        blanks();
        *special = false;
        *imaginary = word("I");
        // A bare "I" counts as one times "I", so it needs no number in front of it.
        MNST_ref x(*imaginary ? MMMcopy(MCAC_one) : real(special));
        if (x.get() == nullptr) return nullptr;
        // The product is recognised only as "*I" without blanks. In "2*Ix" the cursor stays on the
        // star, and the text is refused later.
        if (!*imaginary && s_[0] == '*' && s_[1] == 'I' && !letter(s_[2])) {
            s_ += 2;
            *imaginary = true;
        }
        if (!minus) return x.release();
        if (*special) return nullptr;  // the writer has RD_NINF for -RD_INF
        // The sign is applied as zero minus x, so "-3/4" negates the finished fraction and not its
        // numerator's text.
        return MCA_calc_gen(MCAC_zero, x.get(), nullptr, MCA_OP_SUB);
    }

    // The complex number of the two parts as they stand (normalised as
    // every complex number is), not a sum computed in floats.
    static MMMTheader* complexOf(MMMTheader* re, MMMTheader* im) {
        // The result cell is complete before the mark's destructor runs, since the return
        // expression is evaluated first.
        MCAT_stack_mark mark;
        return MCA_init_cat_pari(MCAP::mkcomplex(MCA_cat_to_pari(re), MCA_cat_to_pari(im)), 1);
    }

    char const* s_;
};

// A DOM_DOMAIN whose body holds every slot of a domain body.
bool isDomain(MMMTheader* x) {
    // Besides the kind, the body's type and son count are checked, so callers may address the
    // domain's slots without testing again.
    MMMTheader* const body = MTR_is_cat(x, DOM_DOMAIN) ? MTR_son_or_null(x, 0) : nullptr;
    return body != nullptr && body->getType() == MMM_DOMAIN &&
           MMMcounter(body) >= MCO_DOMAIN_BODY_SONS;
}

// The name of the slot that recreates a domain (new).
MMMTheader* createDomName() {
    // Either way the caller gets a reference of its own and has to release it.
    return MCOV_str_create_dom != nullptr ? MMMcopy(MCOV_str_create_dom)
                                          : MTR_new_cat_string("create_dom");
}

// A real number cell: not complex.
bool isReal(MMMTheader* x) { return MCA_is_number(x) && MTR_cat(x) != DOM_COMPLEX; }

// RD_NAN.
bool isNan(MMMTheader* x) {
    // Only a real has this sign code in the top byte of word 1, so the type is tested first.
    uint32_t const* image = MCA_cat_image(x);
    return imageType(image[0]) == MCA_T_REAL && static_cast<uint8_t>(image[1] >> 24) == MCA_SIGN_NAN;
}

// True when left and right bound a well-formed real interval: in order, or
// both undefined, as the hull of RD_NAN is.
bool boundsInOrder(MMMTheader* left, MMMTheader* right) {
    // The library must be running before anything is compared, and complex numbers are kept out
    // because they have no order.
    if (!MCA_is_running() || !isReal(left) || !isReal(right)) return false;
    if (isNan(left) || isNan(right)) return isNan(left) && isNan(right);
    MCAT_stack_mark mark;
    // Equal bounds pass, so an interval that is the single point 2 is well formed.
    return MCAP::gcmp(MCA_cat_to_pari_rd(left), MCA_cat_to_pari_rd(right)) <= 0;
}

}  // namespace

// ------------------------------------------------------------ module state

void MCO_init() {
    // A new cell each time: a string left from an earlier run of the store
    // is not ours to release.
    MCOV_str_create_dom = MTR_new_cat_string("create_dom");
    // The address of the variable is registered, not the string, so the root follows whatever the
    // variable holds.
    MMMinsert_root(&MCOV_str_create_dom);
}

void MCO_exit() {
    // The variable is cleared along with the release. Its address was registered as a root, and
    // createDomName tests it for null.
    MMMfree(MCOV_str_create_dom);
    MCOV_str_create_dom = nullptr;
}

MMMTheader* MCO_interval_of(MMMTheader* left, MMMTheader* bottom, MMMTheader* right,
                            MMMTheader* top) {
    // All four bounds are taken over at once, so they are released even if a cell cannot be made.
    MNST_ref l(left), b(bottom), r(right), t(top);
    // The order in the box differs from that of the parameters: left, top, right, bottom. Sons 0
    // and 2 are thus the real bounds and sons 1 and 3 the imaginary ones, which is how
    // writeCatInterval reads them.
    MNST_ref box(MTR_new_mmm_interval());
    *MMMgetPtrAdr(box.get(), 0) = l.release();
    *MMMgetPtrAdr(box.get(), 1) = t.release();
    *MMMgetPtrAdr(box.get(), 2) = r.release();
    *MMMgetPtrAdr(box.get(), 3) = b.release();
    // The box is signed before the interval cell that holds it.
    MSG_sig(box.get());
    MMMTheader* const interval = MTR_new_cat_interval(1);
    *MMMgetPtrAdr(interval, 0) = box.release();
    MSG_sig(interval);
    return interval;
}

// ---------------------------------------------------------------- numbers

MTmcodeParser::Stat MTkernParser::writeCatPariString_(void const* p) {
    MNST_ref text;
    {
        // The inner scope ends right after the conversion, so the user's float format is back
        // before anything goes to the stream.
        FloatFormatG g;
        text.reset(MIO_expr2text(cellOf(p)));
    }
    if (text.get() == nullptr || text->getType() != MMM_STRING || text->getSize() < 5)
        return WriteTokenError;
    return putstring_(MTR_get_string(text.get()));
}

MTmcodeParser::Stat MTkernParser::buildCatPariString_(void* p) {
    FloatFormatG g;
    char* raw = nullptr;
    Stat const st = getstring_(&raw);
    if (st != NoError) return st;
    TextPtr text(raw);
    // The text is parsed as a number only, and one that NumberText does not accept ends as a
    // CreateError with the slot unchanged.
    MMMTheader* const number = NumberText(text.get()).read();
    if (number == nullptr) return CreateError;
    *slotOf(p) = number;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writePariNumber_(uint32_t const* words, long n) {
    // The cast keeps the bit pattern, and readWords_ casts back, so words above INT32_MAX survive
    // the trip.
    for (long i = 0; i < n; ++i)
        if (!putS32(static_cast<int32_t>(words[i]))) return WriteTokenError;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeNumber_(void const* p) {
    // Error 1005 for a cell that holds no number, in either form.
    uint32_t const* const image = MCA_cat_image(cellOf(p));
    // buildNumber_ makes the same test on the header, so writer and reader choose between text and
    // raw words alike.
    if (header_.longformat() != 1) return writeCatPariString_(p);
    switch (imageType(image[0])) {
    case MCA_T_INT:
    case MCA_T_REAL: {
        // The count goes first, then that many words beginning with the code word.
        uint32_t const n = travelLength(image);
        return putS32(static_cast<int32_t>(n)) ? writePariNumber_(image, n) : WriteTokenError;
    }
    case MCA_T_FRAC: {
        // Words 1 and 2 of a fraction are offsets to its numerator and denominator. They are not
        // sent: the stream has both lengths, the code word and the two components, and readPart_
        // works the offsets out again.
        uint32_t const* const num = image + image[1];
        uint32_t const* const den = image + image[2];
        uint32_t const a = travelLength(num), b = travelLength(den);
        if (!putS32(static_cast<int32_t>(a)) || !putS32(static_cast<int32_t>(b)) ||
            !putS32(static_cast<int32_t>(image[0])))
            return WriteTokenError;
        Stat const st = writePariNumber_(num, a);
        return st != NoError ? st : writePariNumber_(den, b);
    }
    case MCA_T_COMPLEX: {
        // Each part is one component (integer or real) or two (a fraction's
        // numerator and denominator); the offsets of the inner fractions
        // count from the start of the whole image.
        uint32_t const* parts[2] = {image + image[1], image + image[2]};
        // A part starts out as its own single component. If it is a fraction, it is replaced below
        // by the two components its offsets lead to.
        uint32_t const* components[2][2] = {{parts[0], nullptr}, {parts[1], nullptr}};
        uint32_t counts[2] = {1, 1};
        for (int k = 0; k < 2; ++k) {
            if (imageType(parts[k][0]) == MCA_T_FRAC) {
                counts[k] = 2;
                components[k][0] = image + parts[k][1];
                components[k][1] = image + parts[k][2];
            }
        }
        if (!putS32(static_cast<int32_t>(counts[0])) || !putS32(static_cast<int32_t>(counts[1])))
            return WriteTokenError;
        for (int k = 0; k < 2; ++k)
            for (uint32_t c = 0; c < counts[k]; ++c)
                if (!putS32(static_cast<int32_t>(travelLength(components[k][c]))))
                    return WriteTokenError;
        if (!putS32(static_cast<int32_t>(image[0]))) return WriteTokenError;
        for (int k = 0; k < 2; ++k) {
            // A fraction's code word is sent separately. An integer or real part has its own as
            // the first word of its component.
            if (counts[k] == 2 && !putS32(static_cast<int32_t>(parts[k][0])))
                return WriteTokenError;
            for (uint32_t c = 0; c < counts[k]; ++c) {
                Stat const st = writePariNumber_(components[k][c], travelLength(components[k][c]));
                if (st != NoError) return st;
            }
        }
        return NoError;
    }
    default:
        return WriteTokenError;
    }
}

MTmcodeParser::Stat MTkernParser::readCount_(uint32_t& n, uint32_t low, uint32_t high) {
    int32_t v = 0;
    if (!getS32(v)) return ReadTokenError;
    // Both limits are inclusive, and n keeps its old value when the count is refused.
    if (v < 0 || static_cast<uint32_t>(v) < low || static_cast<uint32_t>(v) > high)
        return CreateError;
    n = static_cast<uint32_t>(v);
    return NoError;
}

MTmcodeParser::Stat MTkernParser::readWords_(std::vector<uint32_t>& image, uint32_t n) {
    // Words are appended as they come, so a false length costs no more memory than the stream has
    // data for.
    for (uint32_t i = 0; i < n; ++i) {
        int32_t w = 0;
        if (!getS32(w)) return ReadTokenError;
        image.push_back(static_cast<uint32_t>(w));
    }
    return NoError;
}

MTmcodeParser::Stat MTkernParser::readComponent_(std::vector<uint32_t>& image, uint32_t n) {
    // The component may follow others in the image, hence the index. Callers have passed n through
    // readCount_ with kMinWords, so a code word and a word 1 are there.
    size_t const at = image.size();
    Stat const st = readWords_(image, n);
    if (st != NoError) return st;
    switch (imageType(image[at])) {
    case MCA_T_INT:
        // Only the effective length travels: it becomes the length.
        image[at] = (image[at] & ~kLengthMask) | n;
        return NoError;
    case MCA_T_REAL:
        // A real sends its full length, so the code word has to repeat the announced count
        // exactly.
        return imageLength(image[at]) == n ? NoError : CreateError;
    default:
        return CreateError;
    }
}

MTmcodeParser::Stat MTkernParser::readPart_(std::vector<uint32_t>& image, uint32_t count,
                                            uint32_t const* lengths) {
    // A single component brings its own code word. Only a fraction needs the header built below.
    if (count == 1) return readComponent_(image, lengths[0]);
    int32_t word0 = 0;
    if (!getS32(word0)) return ReadTokenError;
    if (imageType(static_cast<uint32_t>(word0)) != MCA_T_FRAC) return CreateError;
    // Offsets count from the start of the whole image. With lengths 3 and 4, a fraction at index 0
    // has its numerator at 3 and its denominator at 6; at index 3 inside a complex number they are
    // 6 and 9.
    size_t const at = image.size();
    image.push_back(static_cast<uint32_t>(word0));
    image.push_back(static_cast<uint32_t>(at + 3));
    image.push_back(static_cast<uint32_t>(at + 3 + lengths[0]));
    Stat const st = readComponent_(image, lengths[0]);
    return st != NoError ? st : readComponent_(image, lengths[1]);
}

MTmcodeParser::Stat MTkernParser::readRawNumber_(std::vector<uint32_t>& image, int16_t cat) {
    switch (cat) {
    case DOM_INT:
    case CAT_BIG_INT:
    case DOM_FLOAT: {
        uint32_t n = 0;
        Stat const st = readCount_(n, kMinWords, kMaxWords);
        return st != NoError ? st : readComponent_(image, n);
    }
    case DOM_RAT: {
        uint32_t lengths[2] = {0, 0};
        // The short form of the test relies on NoError being zero: every other status leaves the
        // function.
        for (uint32_t& n : lengths)
            if (Stat const st = readCount_(n, kMinWords, kMaxWords)) return st;
        return readPart_(image, 2, lengths);
    }
    case DOM_COMPLEX: {
        uint32_t counts[2] = {0, 0};
        // Each part of a complex number has one component or, as a fraction, two. The bound of 2
        // keeps the next loop inside the four lengths.
        for (uint32_t& c : counts)
            if (Stat const st = readCount_(c, 1, 2)) return st;
        uint32_t lengths[4] = {0, 0, 0, 0};
        for (uint32_t i = 0; i < counts[0] + counts[1]; ++i)
            if (Stat const st = readCount_(lengths[i], kMinWords, kMaxWords)) return st;
        int32_t word0 = 0;
        // The code word is stored unchecked here, and buildNumber_ compares its type with the
        // announced kind afterwards.
        if (!getS32(word0)) return ReadTokenError;
        image.push_back(static_cast<uint32_t>(word0));
        image.push_back(3);
        // The place of the imaginary part is unknown until the real part is in, so a zero holds it
        // open. A real part of 4 words fills indexes 3 to 6, and the offset becomes 7.
        image.push_back(0);
        if (Stat const st = readPart_(image, counts[0], lengths)) return st;
        image[2] = static_cast<uint32_t>(image.size());
        // The lengths of the real part come first, so the imaginary part's begin counts[0] further
        // on.
        return readPart_(image, counts[1], lengths + counts[0]);
    }
    default:
        return CreateError;
    }
}

MTmcodeParser::Stat MTkernParser::buildNumber_(void* p, int16_t cat) {
    if (header_.longformat() != 1) return buildCatPariString_(p);
    std::vector<uint32_t> image;
    Stat const st = readRawNumber_(image, cat);
    if (st != NoError) return st;
    // The words must hold a number of the kind announced; nothing outside
    // the new body is ever addressed by it.
    int const type = cat == DOM_INT || cat == CAT_BIG_INT ? MCA_T_INT : cat;
    // Words that form a valid real are still refused when an integer was announced. The cell is
    // made only after both tests.
    if (!MCA_image_valid(image.data(), image.size()) || imageType(image[0]) != type)
        return CreateError;
    *slotOf(p) = MCA_init_cat_image(image.data(), image.size());
    return NoError;
}

// The writers of the five number kinds are alike because writeNumber_ finds the layout from the
// type in the cell's image.
MTmcodeParser::Stat MTkernParser::writeCatInt(void const* p, unsigned long) {
    return writeNumber_(p);
}
MTmcodeParser::Stat MTkernParser::writeCatApm(void const* p, unsigned long) {
    return writeNumber_(p);
}
MTmcodeParser::Stat MTkernParser::writeCatFloat(void const* p, unsigned long) {
    return writeNumber_(p);
}
MTmcodeParser::Stat MTkernParser::writeCatRat(void const* p, unsigned long) {
    return writeNumber_(p);
}
MTmcodeParser::Stat MTkernParser::writeCatComplex(void const* p, unsigned long) {
    return writeNumber_(p);
}

// A builder has no cell to ask, so it passes its kind. That selects the layout readRawNumber_
// expects and is checked again against the finished image.
MTmcodeParser::Stat MTkernParser::buildCatInt(void* p, unsigned long) {
    return buildNumber_(p, DOM_INT);
}
MTmcodeParser::Stat MTkernParser::buildCatApm(void* p, unsigned long) {
    return buildNumber_(p, CAT_BIG_INT);
}
MTmcodeParser::Stat MTkernParser::buildCatFloat(void* p, unsigned long) {
    return buildNumber_(p, DOM_FLOAT);
}
MTmcodeParser::Stat MTkernParser::buildCatRat(void* p, unsigned long) {
    return buildNumber_(p, DOM_RAT);
}
MTmcodeParser::Stat MTkernParser::buildCatComplex(void* p, unsigned long) {
    return buildNumber_(p, DOM_COMPLEX);
}

// -------------------------------------------------------------- intervals

MTmcodeParser::Stat MTkernParser::writeCatInterval(void const* p, unsigned long) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_write);
    MMMTheader* const box = MTR_son_or_null(cellOf(p), 0);
    // This gives writeCatGeneric_ the address of a null pointer when the box, and with it a bound,
    // is missing.
    MMMTheader* const none = nullptr;
    bool const whole = box != nullptr && box->getType() == MMM_IV_BOX && MMMcounter(box) >= 4;
    // The format holds the two real bounds of one box: a union of boxes or
    // a complex box would come back as a different value.
    auto const zero = [](MMMTheader* x) {
        return x == nullptr || (MCA_is_number(x) && MCA_get_sign(MCA_cat_image(x)) == 0);
    };
    // The check comes before the first bound is written. It covers cells with more than one box
    // and boxes whose imaginary bounds are neither absent nor zero.
    if (MMMcounter(cellOf(p)) > 1 ||
        (whole && !(zero(MTR_son_or_null(box, 1)) && zero(MTR_son_or_null(box, 3)))))
        MEV_set_error(kErrIllegalArg, fn);
    Stat const st = writeCatGeneric_(whole ? MMMgetPtrAdr(box, 0) : &none, "CAT_INTERVAL");
    return st != NoError ? st
                         : writeCatGeneric_(whole ? MMMgetPtrAdr(box, 2) : &none, "CAT_INTERVAL");
}

MTmcodeParser::Stat MTkernParser::buildCatInterval(void* p, unsigned long) {
    MNST_ref left, right;
    Stat st = parse(left.addr());
    if (st == NoError) st = parse(right.addr());
    if (st != NoError) return st;
    // Bounds out of order, or with just one of them RD_NAN, are refused before an interval cell
    // exists.
    if (!boundsInOrder(left.get(), right.get())) return CreateError;
    *slotOf(p) = MCO_interval_of(left.release(), MMMcopy(MCAC_r_zero), right.release(),
                                MMMcopy(MCAC_r_zero));
    return NoError;
}

// ------------------------------------------------------------ polynomials

namespace {

// Exponent words of one term cell: its data size is a 32-bit byte count.
// Counts read from a stream are taken only as the data behind them arrives.
constexpr int64_t kMaxPolyWords = INT32_MAX / 4;

bool isTermCell(MMMTheader* x) { return x != nullptr && x->getType() == MMM_DIST_POLY; }

// Exponent vectors of width n: non-negative and strictly descending.
bool termsSound(MMMTheader* b, int64_t n) {
    // A term cell has one son more than it has terms, and n exponents of 4 bytes per term. Three
    // terms in two variables need 4 sons and 4 * 3 * 2 = 24 bytes.
    size_t const k = MMMcounter(b);
    if (k < 2 || n < 1 || static_cast<int64_t>(b->getSize()) != 4 * static_cast<int64_t>(k - 1) * n)
        return false;
    int32_t const* e = static_cast<int32_t const*>(MMMgetMemAdr(b));
    for (size_t i = 0; i + 1 < k; ++i) {
        int32_t const* cur = e + i * static_cast<size_t>(n);
        for (int64_t j = 0; j < n; ++j)
            if (cur[j] < 0) return false;
        if (*MMMgetPtrAdr(b, i) == nullptr) return false;
        if (i > 0) {
            int32_t const* prev = cur - n;
            // Neighbouring terms are compared at their first difference: (2,1) before (2,0) passes
            // and the reverse fails. Running to j == n means a duplicate term, which is refused
            // too.
            int64_t j = 0;
            while (j < n && prev[j] == cur[j]) ++j;
            if (j == n || prev[j] < cur[j]) return false;
        }
    }
    return true;
}

bool rbodySound(MMMTheader* b, int depth) {
    // Bodies nest through their coefficients, and this limit keeps a deep nesting from using up
    // the call stack.
    if (depth > 10000) return false;
    if (!isTermCell(b)) return isValue(b);
    size_t const k = MMMcounter(b);
    // Each level has a single exponent per term, and its last son must be present. In a DOM_POLY
    // body, MCO_poly_cell_sound requires the last son to be null.
    if (!termsSound(b, 1) || *MMMgetPtrAdr(b, k - 1) == nullptr) return false;
    for (size_t i = 0; i + 1 < k; ++i)
        if (!rbodySound(*MMMgetPtrAdr(b, i), depth + 1)) return false;
    return true;
}

}  // namespace

// Writers and builders share this check, so a polynomial cell refused in one direction is refused
// in the other as well.
bool MCO_poly_cell_sound(MMMTheader* p) {
    if (MMMcounter(p) != 3) return false;
    MMMTheader* const body = MTR_son(p, 0);
    if (MTR_is_cat(p, DOM_RPOLY))
        return MTR_son(p, 1) != nullptr && MTR_son(p, 2) != nullptr && rbodySound(body, 0);
    MMMTheader* const list = MTR_son(p, 1);
    if (!MTR_is_cat(p, DOM_POLY) || !MTR_is_cat(list, DOM_LIST) || MMMcounter(list) == 0 ||
        MTR_son(p, 2) == nullptr || body == nullptr)
        return false;
    for (size_t i = 0; i < MMMcounter(list); ++i)
        if (MTR_son(list, i) == nullptr) return false;
    // A body that is no term cell is a constant polynomial and only has to be a value.
    if (!isTermCell(body)) return isValue(body);
    // The number of variables is the width of every exponent vector, so the list and the body have
    // to fit each other.
    if (!termsSound(body, static_cast<int64_t>(MMMcounter(list))) ||
        *MMMgetPtrAdr(body, MMMcounter(body) - 1) != nullptr)
        return false;
    for (size_t i = 0; i + 1 < MMMcounter(body); ++i)
        if (!isValue(*MMMgetPtrAdr(body, i))) return false;
    return true;
}

MMMTheader* MTkernParser::new_cat_poly_(long terms, long vars) {
    MMMTheader* const p = MTR_new_cat_cell(DOM_POLY, 3);
    // A polynomial without terms gets a zero as its body, which the caller replaces. Sons 1 and 2
    // are left for the caller in both cases.
    if (terms < 1) {
        *MMMgetPtrAdr(p, 0) = MMMcopy(MCAC_zero);
    } else {
        size_t const words = static_cast<size_t>(terms) * static_cast<size_t>(vars);
        // The additional son stays null, as MCO_poly_cell_sound demands of a DOM_POLY body.
        MMMTheader* const b = MMMpalloc(MMM_DIST_POLY, 4 * words, static_cast<size_t>(terms) + 1);
        std::memset(MMMgetMemAdr(b), 0, 4 * words);
        *MMMgetPtrAdr(p, 0) = b;
    }
    return p;
}

bool MTkernParser::readExponents_(int64_t n, std::vector<int32_t>& words) {
    // The reserve stops at 4096 words, and beyond that memory grows only with the words that
    // arrive.
    words.reserve(static_cast<size_t>(n < 4096 ? n : 4096));
    for (int64_t i = 0; i < n; ++i) {
        int32_t w = 0;
        if (!getS32(w)) return false;
        words.push_back(w);
    }
    return true;
}

MTmcodeParser::Stat MTkernParser::writeCatPoly(void const* p, unsigned long) {
    MMMTheader* const poly = cellOf(p);
    if (!MCO_poly_cell_sound(poly)) return WriteTokenError;
    MMMTheader* const body = MTR_son(poly, 0);
    MMMTheader* const list = MTR_son(poly, 1);
    MMMTheader* const ring = MTR_son(poly, 2);
    size_t const v = MMMcounter(list);
    // A constant polynomial is sent as 0 terms, and its body then travels as a plain value in
    // place of exponents and coefficients.
    size_t const t = isTermCell(body) ? MMMcounter(body) - 1 : 0;
    if (v > static_cast<size_t>(INT32_MAX) || static_cast<int64_t>(t * v) > kMaxPolyWords)
        return WriteTokenError;
    if (!putS32(static_cast<int32_t>(t)) || !putS32(static_cast<int32_t>(v)))
        return WriteTokenError;
    bool objects = false;
    for (size_t i = 0; i < v; ++i) objects = objects || !MTR_is_cat(MTR_son(list, i), DOM_IDENT);
    // Ring kinds are 0 to 2, so a 3 in that place tells the reader that the variables come as
    // objects and not as names, and that the ring kind follows.
    if (objects && !putS32(3)) return WriteTokenError;
    Stat st = NoError;
    if (MTR_is_cat(ring, DOM_IDENT)) {
        if (!putS32(0)) return WriteTokenError;
    } else if (MTR_is_cat(ring, DOM_EXPR) && MMMcounter(ring) == 2) {
        // Only the operand of the expression is written, and buildCatPoly puts it under IntMod
        // again.
        if (!putS32(1)) return WriteTokenError;
        st = writeCatGeneric_(MMMgetPtrAdr(ring, 1), "CAT_POLY");
    } else if (MTR_is_cat(ring, DOM_DOMAIN)) {
        if (!putS32(2)) return WriteTokenError;
        st = writeCatGeneric_(MMMgetPtrAdr(poly, 2), "CAT_POLY");
    }
    if (st != NoError) return st;
    if (t == 0) {
        st = writeCatGeneric_(MMMgetPtrAdr(poly, 0), "CAT_POLY");
    } else {
        int32_t const* e = static_cast<int32_t const*>(MMMgetMemAdr(body));
        for (size_t i = 0; i < t * v; ++i)
            if (!putS32(e[i])) return WriteTokenError;
        // The range stops at t, so the null son at the end of the body is not written.
        st = writeSonsGeneric_(MMMgetPtrAdr(poly, 0), 0, t, "CAT_POLY");
    }
    if (st != NoError) return st;
    if (objects) return writeSonsGeneric_(MMMgetPtrAdr(poly, 1), "CAT_POLY");
    // Variables come last, and for identifiers only the name goes out, without the flags that
    // writeCatIdent would add.
    for (size_t i = 0; i < v; ++i)
        if (Stat const s = putstring_(MTR_get_string(MTR_son(MTR_son(list, i), 0)))) return s;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildCatPoly(void* p, unsigned long) {
    int32_t t = 0, v = 0, kind = 0;
    if (!getS32(t) || !getS32(v) || !getS32(kind)) return ReadTokenError;
    bool objects = false;
    // The marker is taken off here and the real ring kind read after it, so a second 3 fails the
    // range test below.
    if (kind == 3) {
        objects = true;
        if (!getS32(kind)) return ReadTokenError;
    }
    // The product is formed in 64 bits. With t and v both 65536 it is 2^32, which 32 bits would
    // turn into 0, and it is refused as above the limit.
    if (t < 0 || v < 1 || static_cast<int64_t>(t) * v > kMaxPolyWords || kind < 0 || kind > 2)
        return CreateError;
    MNST_ref ring;
    if (kind == 0) {
        ring.reset(MTR_new_cat_ident("Expr"));
    } else if (kind == 1) {
        MNST_ref m;
        if (Stat const st = parseValue_(m.addr())) return st;
        MNST_ref op(MTR_new_cat_ident("IntMod"));
        ring.reset(MTR_new_cat_expr(op.get(), 1, m.get()));
    } else if (Stat const st = parseValue_(ring.addr())) {
        return st;
    }
    // The terms and the variables are made once they have arrived.
    MNST_ref constant;
    std::vector<int32_t> exponents;
    SonList coefficients;
    if (t == 0) {
        if (Stat const st = parseValue_(constant.addr())) return st;
    } else {
        // All exponents come before the first coefficient, row by row in the order of the terms.
        if (!readExponents_(static_cast<int64_t>(t) * v, exponents)) return ReadTokenError;
        if (Stat const st = readSons_(coefficients, static_cast<uint64_t>(t))) return st;
    }
    SonList variables;
    if (objects) {
        if (Stat const st = readSons_(variables, static_cast<uint64_t>(v))) return st;
    } else {
        variables.cells.reserve(static_cast<size_t>(v < 1024 ? v : 1024));
        for (int32_t i = 0; i < v; ++i) {
            char* raw = nullptr;
            if (Stat const st = getstring_(&raw)) return st;
            std::unique_ptr<char, FreeText> name(raw);
            variables.cells.push_back(MTR_new_cat_ident(name.get()));
        }
    }
    MNST_ref poly(new_cat_poly_(t, v));
    *MMMgetPtrAdr(poly.get(), 2) = ring.release();
    MMMTheader** body = MMMgetPtrAdr(poly.get(), 0);
    if (t == 0) {
        // new_cat_poly_ put a zero here for t == 0. It is released before the constant takes its
        // place.
        MMMfree(*body);
        *body = constant.release();
    } else {
        std::memcpy(MMMgetMemAdr(*body), exponents.data(), 4 * exponents.size());
        storeSons_(*body, 0, coefficients, true);
        MSG_sig(*body);
    }
    MNST_ref list(MTR_new_cat_stat_list(static_cast<size_t>(v)));
    storeSons_(list.get(), 0, variables, true);
    MSG_sig(list.get());
    *MMMgetPtrAdr(poly.get(), 1) = list.release();
    // Exponents and coefficients have so far been copied without a look at them. Negative
    // exponents and terms out of order are found here, before the cell is signed or handed out.
    if (!MCO_poly_cell_sound(poly.get())) return CreateError;
    MSG_sig(poly.get());
    *slotOf(p) = poly.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatRPoly(void const* p, unsigned long) {
    if (!MCO_poly_cell_sound(cellOf(p))) return WriteTokenError;
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_RPOLY");
}

MTmcodeParser::Stat MTkernParser::buildCatRPoly(void* p, unsigned long length) {
    // The length gives the number of sons, and this kind has exactly body and two more.
    if (length != 3) return CreateError;
    MNST_ref poly(MTR_new_cat_cell(DOM_RPOLY, 3));
    if (Stat const st = buildSonsGeneric_(poly.addr(), 3)) return st;
    if (!MCO_poly_cell_sound(poly.get())) return CreateError;
    *slotOf(p) = poly.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeMmmDistPoly(void const* p, unsigned long) {
    MMMTheader* const b = cellOf(p);
    size_t const k = MMMcounter(b);
    // Fewer than two sons would mean no terms and a division by zero, and a remainder would mean
    // exponent vectors of uneven width.
    if (k < 2 || b->getSize() % (4 * (k - 1)) != 0) return WriteTokenError;
    // The width is not stored in the cell but worked out: 24 bytes with 4 sons give 24 / (4 * 3) =
    // 2. It has to be sent because the reader knows only the son count.
    size_t const v = b->getSize() / (4 * (k - 1));
    if (!putS32(static_cast<int32_t>(v))) return WriteTokenError;
    int32_t const* e = static_cast<int32_t const*>(MMMgetMemAdr(b));
    for (size_t i = 0; i < (k - 1) * v; ++i)
        if (!putS32(e[i])) return WriteTokenError;
    // All k sons are written here, the last one included, unlike in writeCatPoly.
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "MMM_DIST_POLY");
}

MTmcodeParser::Stat MTkernParser::buildMmmDistPoly(void* p, unsigned long length) {
    int32_t v = 0;
    if (!getS32(v)) return ReadTokenError;
    // The first test keeps length - 1 from wrapping below zero, and the third keeps the 64-bit
    // product in the last one from overflowing.
    if (length <= 1 || v <= 0 || length - 1 > static_cast<uint64_t>(kMaxPolyWords) ||
        static_cast<int64_t>(length - 1) * v > kMaxPolyWords)
        return CreateError;
    size_t const words = (length - 1) * static_cast<size_t>(v);
    // The body is made once its exponents have arrived.
    std::vector<int32_t> exponents;
    if (!readExponents_(static_cast<int64_t>(words), exponents)) return ReadTokenError;
    MNST_ref b(MMMpalloc(MMM_DIST_POLY, 4 * words, length));
    std::memcpy(MMMgetMemAdr(b.get()), exponents.data(), 4 * words);
    if (Stat const st = buildSonsGeneric_(b.addr(), length)) return st;
    // The check has to wait for the coefficients, because a null one also makes the cell unsound.
    if (!termsSound(b.get(), v)) return CreateError;
    *slotOf(p) = b.release();
    return NoError;
}

// ---------------------------------------------------------------- domains

MTmcodeParser::Stat MTkernParser::writeCatDom(void const* p, unsigned long) {
    MMMTheader* const domain = cellOf(p);
    MMMTheader* const body = MTR_son_or_null(domain, 0);
    MMMTheader* const none = nullptr;
    MMMTheader* const* key =
        MMMcounter(body) > MCO_DOMAIN_KEY ? MMMgetPtrAdr(body, MCO_DOMAIN_KEY) : &none;
    MNST_ref name(createDomName());
    // The kind written depends on this lookup: a domain with a create_dom slot is sent as its
    // recipe, any other one with its slots.
    MNST_ref make(MFgetDomain(domain, name.get()));
    bool const rebuilt = !MTR_is_cat(make.get(), DOM_FAIL);

    // Met before (back references off): a domain that recreates itself is
    // written in full again, any other one as a reference.
    if (int32_t const n = numberOf_(domain)) {
        if (!rebuilt) return putByte(1) ? writeReference_(n) : WriteTokenError;
    }
    // The kind byte is followed by the key in both forms. Byte 1, used above, is followed by a
    // reference and no key.
    if (!putByte(rebuilt ? 2 : 0)) return WriteTokenError;
    Stat st = writeCatGeneric_(key, "CAT_DOM");
    if (st != NoError) return st;
    if (rebuilt) {
        // A procedure that rebuilds the domain is one of its methods: its
        // domain son leads back here, where the domain is not yet numbered,
        // and the writing went round until it failed. The copy written
        // leaves that son out; evaluating it builds the domain anew.
        MMMTheader* const proc = make.get();
        if (MTR_is_cat(proc, DOM_PROC) && MMMcounter(proc) > MEV_PROC_DOM &&
            MTR_son(proc, MEV_PROC_DOM) == domain) {
            MNST_ref keep(MMMcopy(proc));  // shared, so the change copies
            MMMTheader* const copy = MMMchange(make.addr());
            if (copy == nullptr) return WriteTokenError;
            // Only the private copy loses its domain son, so the domain's own method stays as it
            // was. The copy's contents have changed, which is why it is signed again.
            MMMreplace(MMMgetPtrAdr(copy, MEV_PROC_DOM), ZELV_CAT_NIL);
            MSG_sig(copy);
        }
        st = writeCatGeneric_(make.addr(), "CAT_DOM");
        // The number is given after the recipe, in step with buildCatDom, which numbers such a
        // domain only once it has been built. For kind 0 both sides number the domain before its
        // slots.
        if (st == NoError) numberWritten_(domain);
        return st;
    }
    // Numbered before its slots, which may hold the domain itself.
    numberWritten_(domain);
    return writeCatGeneric_(
        MMMcounter(body) > MCO_DOMAIN_SLOTS ? MMMgetPtrAdr(body, MCO_DOMAIN_SLOTS) : &none,
        "CAT_DOM");
}

MTmcodeParser::Stat MTkernParser::buildCatDom(void* p, unsigned long) {
    unsigned char kind = 0;
    if (!getByte(kind)) return ReadTokenError;
    if (kind != 0 && kind != 2) {
        MNST_ref known;
        Stat const st = parse(known.addr());
        if (st != NoError) return st;
        // The object read may be of any kind, so it is accepted only if it is a complete domain.
        if (!isDomain(known.get())) return CreateError;
        *slotOf(p) = known.release();
        return NoError;
    }
    MNST_ref key;
    Stat st = parseValue_(key.addr());
    if (st != NoError) return st;

    if (kind == 2) {
        MNST_ref make;
        st = parseValue_(make.addr());
        if (st != NoError) return st;
        MNST_ref domain;
        MMMTheader* known = nullptr;
        // A domain already known under this key is used as it is: its recipe has been read, which
        // keeps the stream in step, but it is not run.
        if (MEVV_DOMAIN_ASS_MEM != nullptr && MAM_in(MEVV_DOMAIN_ASS_MEM, key.get(), &known))
            domain.reset(known);
        else if (holdsNullMarkers_()) return CreateError;
        // A procedure builds the domain when it is called.
        else if (evaluate_ && MTR_is_cat(make.get(), DOM_PROC))
            domain.reset(MFcall1(make.get(), 0, nullptr));
        else if (evaluate_) domain.reset(MFeval(make.release()));
        else return CreateError;  // would run code that came with the data
        // An evaluated recipe can return anything, so its result is tested before it gets a
        // number.
        if (!isDomain(domain.get())) return CreateError;
        numberRead_(domain.get(), takeNumber_());
        *slotOf(p) = domain.release();
        return NoError;
    }

    // Domains are made once start-up has the domain table up.
    if (!MEE_up()) return CreateError;
    bool created = false;
    MNST_ref domain(MEE_get_domain(key.get(), &created));
    if (!isDomain(domain.get())) return CreateError;
    // A domain made here leaves the domain table again unless its slots
    // arrive: a later read would find it and keep its empty slot table.
    auto forget = [&] {
        // A domain that existed before this read is left in the table even if the read fails.
        if (!created) return;
        MNST_ref known;
        // The entry is removed only if it still leads to this domain, since the key may have been
        // given to another one while the slots were read.
        if (MAM_in(MEVV_DOMAIN_ASS_MEM, key.get(), known.addr()) && known.get() == domain.get())
            MAM_delete(&MEVV_DOMAIN_ASS_MEM, key.get());
    };
    // Reading slots can end by a status or by an exception, and the table has to be tidied in both
    // cases.
    try {
        st = readDomainSlots_(domain.get(), created);
    } catch (...) {
        forget();
        throw;
    }
    if (st != NoError) {
        forget();
        return st;
    }
    *slotOf(p) = domain.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::readDomainSlots_(MMMTheader* domain, bool created) {
    // The domain gets its number before its slots are parsed, because they may refer back to it.
    numberRead_(domain, takeNumber_());
    MNST_ref slots;
    Stat const st = parse(slots.addr());
    if (st != NoError) return st;
    // A domain without a slot table travels with a null marker in its place.
    if (isNullMarker(slots.get())) {
        MMMTheader* marker = slots.release();
        emptyNullMarker_(&marker);
    }
    // For a domain that existed, the slots have been read only to move past them and are dropped
    // here.
    if (!created) return NoError;
    // A new domain takes the slots read; one that existed keeps its own.
    if (!MTR_is_cat(slots.get(), DOM_TABLE)) return CreateError;
    MMMTheader* const body = MTR_son_or_null(domain, 0);
    MMMreplace(MMMgetPtrAdr(body, MCO_DOMAIN_SLOTS), slots.get());
    // The table was put in as a whole, so the quick references are brought up to date entry by
    // entry. writeCatExt looks up its slot through them.
    if (MMMTheader* const entries = MTR_son_or_null(slots.get(), 0))
        for (MAMT_iterator it(entries); !it.at_end(); it.next())
            MEE_domain_actualize_quickreference(body, it.key(), it.value());
    return NoError;
}

// ------------------------------------------------- library domain elements

MTmcodeParser::Stat MTkernParser::writeCatExt(void const* p, unsigned long) {
    MMMTheader* const element = cellOf(p);
    MMMTheader* const domain = MTR_son_or_null(element, 0);
    // An element whose first son is no domain is treated like one whose domain lacks the slot: its
    // sons are written as they are.
    MNST_ref make(isDomain(domain) ? MEE_domain_inquick(domain, MCO_QUICK_CREATE_DOM_ELEM)
                                   : MMMcopy(ZELV_CAT_FAILED));
    if (make.get() == nullptr || MTR_is_cat(make.get(), DOM_FAIL))
        return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_EXT");
    // The element's header (with its son count) is out already; one
    // CAT_EXT2 object with what create_dom_elem makes of it follows.
    MNST_ref value(MFeval(MTR_new_cat_expr(make.get(), 1, element)));
    // The wrapper is what buildCatExt recognises. If its first object is a CAT_EXT2, it evaluates
    // the contents and expects no further sons.
    MNST_ref wrapped(MTR_new_cat_ext2(value.release()));
    return writeCatGeneric_(wrapped.addr(), "CAT_EXT2");
}

MTmcodeParser::Stat MTkernParser::buildCatExt(void* p, unsigned long length) {
    if (length == 0) return CreateError;
    MNST_ref first;
    Stat st = parse(first.addr());
    if (st != NoError) return st;
    if (MTR_is_cat(first.get(), CAT_EXT2)) {
        MMMTheader* const make = MTR_son_or_null(first.get(), 0);
        // Evaluation needs the reader's permission, contents to evaluate and no null markers among
        // the objects read. Otherwise the element is refused.
        if (!evaluate_ || make == nullptr || holdsNullMarkers_()) return CreateError;
        *slotOf(p) = MFeval(MMMcopy(make));
        return NoError;
    }
    if (!isDomain(first.get())) MEV_set_error(kErrWrongObject, "read", "CAT_DOM");
    SonList sons;
    // The domain has already been read as the first son, so length - 1 sons remain, and they are
    // stored from index 1.
    st = readSons_(sons, length - 1);
    if (st != NoError) return st;
    MMMTheader* const element = MTR_new_cat_ext(length);
    *MMMgetPtrAdr(element, 0) = first.release();
    storeSons_(element, 1, sons, true);
    MSG_sig(element);
    *slotOf(p) = element;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatExt2(void const* p, unsigned long) {
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_EXT2");
}

MTmcodeParser::Stat MTkernParser::buildCatExt2(void* p, unsigned long length) {
    if (length != 1) return CreateError;
    MNST_ref x;
    Stat const st = parseValue_(x.addr());
    if (st != NoError) return st;
    MMMTheader* son = x.release();
    // A null marker must not stay inside a finished value, so it is emptied before the wrapper
    // takes the son.
    emptyNullMarker_(&son);
    *slotOf(p) = MTR_new_cat_ext2(son);
    return NoError;
}
