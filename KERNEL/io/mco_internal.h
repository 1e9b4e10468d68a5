// Helpers shared by the source files of the kernel's mcode mapping.
#ifndef KALIX_KERNEL_IO_MCO_INTERNAL_H
#define KALIX_KERNEL_IO_MCO_INTERNAL_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "io/mco_kernparser.h"
#include "store/mam_assoc.h"
#include "store/mcs_cryptstream.h"
#include "store/mtr_constructors.h"

namespace mco {

constexpr uint16_t kCat = MTdataHeader::MC_cat_bit_;

// The cell a write hook is given, and the slot a build hook fills.
inline MMMTheader* cellOf(void const* p) { return *static_cast<MMMTheader* const*>(p); }
inline MMMTheader** slotOf(void* p) { return static_cast<MMMTheader**>(p); }

inline bool isNullMarker(MMMTheader* x) { return MTR_is_cat(x, MCO_CAT_NULL_MARKER); }

// A cell that can stand where a value is expected: a category cell. The
// bare bodies a stream can also carry (strings, environments, terms) are
// only parts of the kinds built around them.
inline bool isValue(MMMTheader* x) { return x != nullptr && x->getType() == MMM_CAT; }

// The characters of a string body; "" for anything else.
inline char const* bodyText(MMMTheader* body) {
    if (body == nullptr || body->getType() != MMM_STRING || body->getSize() < 5) return "";
    return MTR_get_string(body);
}

// The byte count of a string body, NUL bytes included; 0 for anything else.
inline size_t bodyLength(MMMTheader* body) {
    if (body == nullptr || body->getType() != MMM_STRING || body->getSize() < 5) return 0;
    int32_t const n = MTR_string_length(body);
    if (n < 0 || static_cast<size_t>(n) > body->getSize() - 5) return std::strlen(MTR_get_string(body));
    return static_cast<size_t>(n);
}

// Releases an entry list on every way out.
struct EntryList {
    explicit EntryList(MMMTheader* table) : head(MAM_content(table)) {}
    ~EntryList() { MAM_free_ext_list(head); }
    EntryList(EntryList const&) = delete;
    EntryList& operator=(EntryList const&) = delete;
    MMMTheader* head;
};

// Switches the cipher stream on for a hidden body and back afterwards.
struct CryptSection {
    explicit CryptSection(MTcryptStream* s) : stream(s), previous(s->doCrypt(true)) {}
    ~CryptSection() { stream->doCrypt(previous); }
    CryptSection(CryptSection const&) = delete;
    CryptSection& operator=(CryptSection const&) = delete;
    MTcryptStream* stream;
    bool previous;
};

struct FreeText {
    void operator()(char* p) const { std::free(p); }
};
using TextPtr = std::unique_ptr<char, FreeText>;

}  // namespace mco

#endif
