// Test doubles for the services that sets call (the evaluator's shared
// _exprseq identifier), and small builders of kernel objects made by hand
// with the cell API.
#include <cstring>
#include <initializer_list>

#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "doubles_tables.h"
#include "store/mam_assoc.h"
#include "test_kernel.h"
#include "doubles_builders.h"

namespace kxtables {

MMMTheader* mkInt(int32_t v) {
    MMMTheader* c = MMMmalloc(MMM_INT, 4, 0);
    std::memcpy(c->getMem(), &v, 4);
    MSG_sig(c);
    return c;
}

MMMTheader* mkBody(const char* text, size_t n) {
    MMMTheader* c = MMMmalloc(MMM_STRING, n + 5, 0);
    const int32_t len = static_cast<int32_t>(n);
    std::memcpy(c->getMem(), &len, 4);
    std::memcpy(c->getMem() + 4, text, n);
    c->getMem()[4 + n] = 0;
    MSG_sig(c);
    return c;
}

MMMTheader* mkBody(const char* text) { return mkBody(text, std::strlen(text)); }

// A category cell holding the given sons (references taken over).
MMMTheader* mkCat(int16_t cat, std::initializer_list<MMMTheader*> sons, int16_t flags) {
    MMMTheader* c = MMMmalloc(MMM_CAT, 4, sons.size());
    const int16_t head[2] = {cat, flags};
    std::memcpy(c->getMem(), head, 4);
    size_t i = 0;
    for (MMMTheader* s : sons) *MMMgetPtrAdr(c, i++) = s;
    MSG_sig(c);
    return c;
}

MMMTheader* mkString(const char* text) { return mkCat(10, {mkBody(text)}, 0); }

MMMTheader* mkBool(int32_t kind) { return mkCat(11, {mkInt(kind)}, 0); }

// An identifier: its name body and a record of its own.
MMMTheader* mkIdent(const char* name) {
    MMMTheader* rec = MMMcalloc(MMM_IDENT, 4, 3);
    MSG_sig(rec);
    return mkCat(20, {mkBody(name), rec}, 0);
}

// A DOM_INT number cell over the 32-bit library image of v.
MMMTheader* mkDomInt(int32_t v) {
    const uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    const uint32_t len = v == 0 ? 2 : 3;
    const uint32_t sign = v == 0 ? 0 : (v < 0 ? 0xffu : 1u);
    const uint32_t words[3] = {(1u << 24) | (1u << 16) | len, (sign << 24) | len, mag};
    MMMTheader* body = MMMmalloc(MMM_NUMBER, 4 * len, 0);
    std::memcpy(body->getMem(), words, 4 * len);
    MSG_sig(body);
    return mkCat(3, {body}, 0);
}

// The 32-bit value of a DOM_INT body made by mkDomInt.
int64_t domIntValue(MMMTheader* body) {
    uint32_t w[3] = {0, 0, 0};
    std::memcpy(w, body->getMem(), body->getSize() < 12 ? body->getSize() : 12);
    if ((w[1] >> 24) == 0) return 0;
    const int64_t mag = w[2];
    return (w[1] >> 24) == 1 ? mag : -mag;
}

// Number comparison doubles over DOM_INT images.
MMMTheader* tableOf(MMMTheader* set) { return *MMMgetPtrAdr(set, 0); }

std::vector<int64_t> setElements(MMMTheader* set) {
    std::vector<int64_t> out;
    for (MAMT_iterator it(tableOf(set)); !it.at_end(); it.next())
        out.push_back(domIntValue(*MMMgetPtrAdr(it.key(), 0)));
    return out;
}

bool intBodiesEqual(MMMTheader* a, MMMTheader* b) { return domIntValue(a) == domIntValue(b); }
int intBodiesCompare(MMMTheader* a, MMMTheader* b) {
    const int64_t x = domIntValue(a), y = domIntValue(b);
    return (x > y) - (x < y);
}

// Brings up the memory manager and the signature and comparison tables.
void setUpStore() {
    kxtest::bootWithoutNumbers();
    ID__exprseq = mkIdent("_exprseq");
}

void tearDownStore() {
    MMMfree(ID__exprseq);
    ID__exprseq = nullptr;
}

}  // namespace kxtables
