// The kernel's mapping of cells to mcode: MTkernParser turns a tree of
// kernel cells into one mcode object and builds cells back from one.
//
// Hook arguments: a write hook gets p = MMMTheader* const* (the address of
// the cell to write, which may hold null); a build hook gets p =
// MMMTheader** (the slot that receives the built cell with one reference
// for the caller) and the length from the object header. Build hooks leave
// the slot null on failure and return the status; cells already numbered
// stay held by the back-reference table until the next read.
//
// Back references (coding bit 0x1) number complete objects from 1 in
// post-order on both sides; procedure environment bodies and frames are
// numbered by their own hooks, whatever the coding, so that cycles through
// them end in a reference.
#ifndef KALIX_KERNEL_IO_MCO_KERNPARSER_H
#define KALIX_KERNEL_IO_MCO_KERNPARSER_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mcode/mt_mcode.h"
#include "store/mmm_memory.h"

class MTcryptStream;

// Category of the null marker: a null son on the wire reads as a category
// cell of this category with no sons; the son reader turns it into an
// empty slot.
constexpr int16_t MCO_CAT_NULL_MARKER = 202;
// Option flag of a hidden procedure (its body travels enciphered).
constexpr int16_t MCO_PROC_HIDDEN = 0x200;

// Limits on what a count read from the stream may ask for before the
// bytes behind it have arrived: the bytes of one text field, and the son
// slots of a cell that must exist before its sons are read (a procedure
// environment body). Son lists of every other kind grow as their sons
// arrive. A longer text is not written either.
constexpr uint32_t MCO_MAX_TEXT = 1u << 28;
constexpr uint32_t MCO_MAX_PREALLOC_SONS = 1u << 20;

// A new one-box interval of the four bounds (references taken over).
MMMTheader* MCO_interval_of(MMMTheader* left, MMMTheader* bottom, MMMTheader* right,
                            MMMTheader* top);

// The DOM_STRING "create_dom": the slot that recreates a domain. A root
// between MCO_init and MCO_exit.
extern MMMTheader* MCOV_str_create_dom;

// Whether a DOM_POLY or DOM_RPOLY cell has the shape of a polynomial: three
// sons, term cells with non-negative, strictly descending exponents.
bool MCO_poly_cell_sound(MMMTheader* p);
void MCO_init();
void MCO_exit();

// Quick-reference slot of "create_dom_elem" in a domain body, and the
// body's slots of the slot table and the key.
constexpr int32_t MCO_QUICK_CREATE_DOM_ELEM = 16;
constexpr size_t MCO_DOMAIN_SLOTS = 0;
constexpr size_t MCO_DOMAIN_KEY = 13;
constexpr size_t MCO_DOMAIN_BODY_SONS = 17;

class MTkernParser : public MTmcodeParser {
public:
    // Parser over a scanner, with an optional cipher stream (not owned)
    // for the bodies of hidden procedures.
    MTkernParser(MTscanner* scanner, MTcryptStream* crypt = nullptr);
    MTkernParser();
    ~MTkernParser() override;
    MTkernParser(MTkernParser const&) = delete;
    MTkernParser& operator=(MTkernParser const&) = delete;

    void scanner(MTscanner* s) override;

    // Writes the stream header, whose settings become the parser's, then
    // root as one object. The header's status when not 0, else the root's.
    Stat write(MMMTheader* root, MTmcodeHeader const* header);
    // Reads one object (after any stream headers); on success *result holds
    // it with one reference for the caller.
    Stat read(MMMTheader** result);

    // Whether build hooks may evaluate code to rebuild an object (domains
    // and domain elements). Off by default: mcode that arrives as data is
    // built without evaluating anything; the readers of the kernel's own
    // save files switch it on.
    void allowEvaluation(bool on) { evaluate_ = on; }
    bool evaluationAllowed() const { return evaluate_; }

    // Objects are written nested at most this deep. The reader needs more
    // stack per level than the writer and stops where its stack runs low
    // (about 29000 levels on a thread of 8 MB), so a deeper object could be
    // written but not read back. Reading has no limit of its own: files
    // that were written deeper still read as far as the stack allows.
    static constexpr unsigned kMaxNesting = 20000;

    Stat buildHeader(MTmcodeHeader const* h) override;
    // Objects go to the writer or builder of their kind in the kernel's
    // table of kinds (a category or a memory type); a kind the table does
    // not hold is status UnknownCategory or UnknownObject.
    Stat buildObject(uint16_t code, void* p, unsigned long length) override;
    Stat writeObject(uint16_t code, void const* p, unsigned long length) override;
    bool test_and_send_reference(void const* p) override;
    void remember_read(void const* p) override;
    void remember_write(void const* p) override;

    // --- the hooks of every object with a code ---
    // Numbers travel as text (long format 2) or as their raw 32-bit words
    // (long format 1). Domains and domain elements that must be rebuilt by
    // evaluating their "create_dom" or "create_dom_elem" slot are refused
    // (status 2) unless evaluation is allowed. Polynomials are not mapped
    // yet: their hooks raise error 1035 "Not yet implemented".
#define MCO_OVERRIDE_HOOKS(name, code)                        \
    Stat build##name(void* p, unsigned long length) override; \
    Stat write##name(void const* p, unsigned long length) override;
    MT_MCODE_CATEGORIES(MCO_OVERRIDE_HOOKS, MT_MCODE_NONE)
    MT_MCODE_MEMORY_TYPES(MCO_OVERRIDE_HOOKS, MT_MCODE_NONE)
#undef MCO_OVERRIDE_HOOKS

    // --- building blocks of the hooks ---
    // The object writer: chooses the code word and length of *cell and
    // writes it (a null cell as a null son). A memory type without a code
    // raises error 1060 quoting name.
    Stat writeCatGeneric_(MMMTheader* const* cell, char const* name);
    // Writes sons first..last (or all) of *cell; stops at the first failure.
    Stat writeSonsGeneric_(MMMTheader* const* cell, char const* name);
    Stat writeSonsGeneric_(MMMTheader* const* cell, unsigned long first, unsigned long last,
                           char const* name);
    // The son reader: reads sons first..last-1 (or 0..count-1) into *cell,
    // a null son leaving its slot empty, then computes the signature.
    // An object that may stand as a reference to one read before: the byte
    // that says so, then the reference, which must be of the kind ok takes.
    // *known tells whether it was one; the object is then in slot p.
    Stat buildKnown_(void* p, bool (*ok)(MMMTheader*), bool* known);
    Stat buildSonsGeneric_(MMMTheader** cell, unsigned long count);
    Stat buildSonsGeneric_(MMMTheader** cell, unsigned long first, unsigned long last);
    // Text fields: the byte count, then the characters. Without a count the
    // text ends at its first zero byte. getstring_ stores a malloc'ed buffer
    // (count + 1 bytes, NUL-terminated) that the caller frees, and the
    // number of bytes read when asked; 10 when it cannot be read.
    Stat putstring_(char const* text);
    Stat putstring_(char const* text, size_t n);
    Stat getstring_(char** text, size_t* n = nullptr);

    // Typed field helpers: one value, n values, or rows x columns. A refusal
    // is status 10 (read) or 9 (write).
    Stat read_(long& v);
    Stat read_(long* v, unsigned int n);
    Stat read_(long* v, unsigned int rows, unsigned int columns);
    Stat read_(double* v, unsigned int n);
    Stat read_(unsigned char* bytes, unsigned int n);
    Stat write_(long v);
    Stat write_(long const* v, unsigned int n);
    Stat write_(long const* v, unsigned int rows, unsigned int columns);
    Stat write_(double const* v, unsigned int n);
    Stat write_(unsigned char const* bytes, unsigned int n);

protected:
    // Scalar fields; false when the scanner refuses.
    bool getS32(int32_t& v);
    bool getU32(uint32_t& v);
    bool getS16(int16_t& v);
    bool getByte(unsigned char& v);
    bool putS32(int32_t v);
    bool putU32(uint32_t v);
    bool putS16(int16_t v);
    bool putByte(unsigned char v);
    // Reads n exponent words of a polynomial, kept only as they arrive.
    bool readExponents_(int64_t n, std::vector<int32_t>& words);

    // Reads count objects stored as read into sons (references held by
    // the vector's owner); the list grows only as objects arrive.
    struct SonList {
        SonList() = default;
        ~SonList();
        SonList(SonList const&) = delete;
        SonList& operator=(SonList const&) = delete;
        std::vector<MMMTheader*> cells;
    };
    Stat readSons_(SonList& sons, uint64_t count);
    // Reads one object that must be a value (a category cell); a bare
    // body is refused.
    Stat parseValue_(MMMTheader** slot);
    // Moves the sons into slots first.. of cell (references taken over).
    void storeSons_(MMMTheader* cell, size_t first, SonList& sons, bool emptyNullMarkers);
    // A null marker read where a son may be empty: released, *cell null.
    void emptyNullMarker_(MMMTheader** cell);
    // Whether a null marker stands inside what has been read: a value
    // holding it would reach the evaluator, which has no rule for it.
    bool holdsNullMarkers_() const { return nullMarkers_ > 0; }

    // Writes a reference object with number n.
    Stat writeReference_(int32_t n);
    // Gives cell the next number (writing: cell -> number; reading:
    // number -> cell).
    void numberWritten_(MMMTheader* cell);
    void numberRead_(MMMTheader* cell, int32_t n);
    int32_t takeNumber_() { return counter_++; }
    // The number of a written cell, or 0.
    int32_t numberOf_(MMMTheader* cell);
    // Empties the back-reference table and restarts the counter.
    void resetReferences_();

    // Raises 1035 for a kind not mapped yet.
    // A DOM_POLY of t terms over v variables, its body ready for the terms.
    static MMMTheader* new_cat_poly_(long terms, long vars);

    // Numbers: the text form (MIO_expr2text written, read as a number and
    // never as a program, both with the float output format g), and raw
    // words as s32 fields.
    Stat writeCatPariString_(void const* p);
    Stat buildCatPariString_(void* p);
    Stat writePariNumber_(uint32_t const* words, long n);
    // Numbers a domain read in full and reads its slot table, which a domain
    // created just now takes.
    Stat readDomainSlots_(MMMTheader* domain, bool created);

    bool coding(unsigned char bit) const { return (header_.coding() & bit) != 0; }

    int32_t counter_ = 1;
    MMMTheader* refs_ = nullptr;  // back-reference table (reading), owned
    // Numbers of the cells written so far, by identity; each cell is held
    // so that its address is not reused while the object is written.
    std::unordered_map<MMMTheader*, int32_t> written_;
    MTcryptStream* crypt_ = nullptr;  // not owned
    bool evaluate_ = false;
    unsigned depth_ = 0;  // objects now open in writing
    long nullMarkers_ = 0;  // null markers read and not turned into empty sons

private:
    // The DOM_EXEC payload of cell (also the body of a DOM_PROC).
    Stat writeExecPayload_(MMMTheader* cell);
    // Reads a DOM_EXEC payload into a new DOM_EXEC (or DOM_PROC) of length sons.
    Stat buildExecPayload_(MMMTheader** result, unsigned long length, bool proc, int16_t flags);

    // Numbers in the stream's long format; cat (1, 2, 3, 4 or 6) tells the
    // layout of raw words.
    Stat writeNumber_(void const* p);
    Stat buildNumber_(void* p, int16_t cat);
    // Raw words: a count in [low, high] (status 2 outside); n words added to
    // image as they arrive; one integer or real of n words; a part of a
    // rational or complex number of count components (a fraction's word 0
    // first when there are two); the whole payload of a number.
    Stat readCount_(uint32_t& n, uint32_t low, uint32_t high);
    Stat readWords_(std::vector<uint32_t>& image, uint32_t n);
    Stat readComponent_(std::vector<uint32_t>& image, uint32_t n);
    Stat readPart_(std::vector<uint32_t>& image, uint32_t count, uint32_t const* lengths);
    Stat readRawNumber_(std::vector<uint32_t>& image, int16_t cat);
};

#endif
