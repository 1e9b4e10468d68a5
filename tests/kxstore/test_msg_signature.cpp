// Structural signatures by memory type.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "store/mmm_memory.h"
#include "store/msg_signature.h"

#include "doubles_tables.h"

using namespace kxtables;

namespace {

// Builds cells of many memory types by hand and compares their signatures with values worked out
// from the contents. Most tests fill a cell, let MSG_sig compute the signature from its data words
// and sons, and read it back with getSig. A signature is stored in the cell and does not follow
// later changes, so a test that alters data or sons must recompute it before looking. Some types
// sum or mix their contents, some give 0, and others depend on an address.
class Signature : public StoreTest {};

// A cell of the given type with the given 32-bit data words and sons
// (taken over), signed through the table.
MMMTheader* mkWords(uint16_t type, std::initializer_list<uint32_t> words,
                    std::initializer_list<MMMTheader*> sons = {}) {
    // The data size is given in bytes, the sons as a count.
    MMMTheader* c = MMMmalloc(type, 4 * words.size(), sons.size());
    size_t i = 0;
    for (uint32_t w : words) std::memcpy(c->getMem() + 4 * i++, &w, 4);
    i = 0;
    // The pointers are stored without copying, so freeing the cell also gives up the sons.
    for (MMMTheader* s : sons) *MMMgetPtrAdr(c, i++) = s;
    MSG_sig(c);
    return c;
}

// Consumes the cell: the signature has to be read before the cell is freed.
uint32_t sigOf(MMMTheader* c) {
    const uint32_t s = c->getSig();
    MMMfree(c);
    return s;
}

TEST_F(Signature, StringBodies) {
    struct Case {
        const char* text;
        size_t n;
        uint32_t sig;
    } cases[] = {
        {"", 0, 0},
        {"a", 1, 0x610061},
        {"abc", 3, 0x616389},
        {"abcd", 4, 0x646163ed},
        {"\xe4", 1, 0xffe3ffe4},  // characters above 127 count negative
        {"abcde", 5, 0x646163ed + 0x65},
    };
    // The first four characters c0 to c3 give (c3 << 24) + (c0 << 16) + (c1 << 8) + c2 plus the
    // sum of the four, with missing ones as 0. For "abc" this is 0x616263 + 0x126 = 0x616389. A
    // fifth character adds just its own value here.
    for (const Case& c : cases) EXPECT_EQ(sigOf(mkBody(c.text, c.n)), c.sig) << c.text;
}

TEST_F(Signature, StringLengthBeyondBodyIsClamped) {
    // A length word larger than the body must not read past the block.
    MMMTheader* b = mkBody("ab");
    const int32_t huge = 1 << 30;
    // The length is the first data word, so this changes the claimed length and leaves the
    // characters alone.
    std::memcpy(b->getMem(), &huge, 4);
    MSG_sig(b);
    // The three bytes present: 'a', 'b' and the terminating NUL.
    EXPECT_EQ(b->getSig(), (0x61u << 16) + (0x62u << 8) + 0x61u + 0x62u);
    const int32_t neg = -5;
    std::memcpy(b->getMem(), &neg, 4);
    MSG_sig(b);
    // A negative length gives the same signature as an empty string.
    EXPECT_EQ(b->getSig(), 0u);
    MMMfree(b);
}

TEST_F(Signature, ListAndExpressionWithSameSonsAgree) {
    MMMTheader* x = mkIdent("x");
    MMMTheader* y = mkIdent("y");
    MMMTheader* list = mkCat(23, {MMMcopy(x), MMMcopy(y)});
    MMMTheader* expr = mkCat(26, {MMMcopy(x), MMMcopy(y)});
    // The category does not enter the sum, so equal signatures do not mean equal cells.
    EXPECT_EQ(list->getSig(), expr->getSig());
    EXPECT_EQ(list->getSig(), x->getSig() + y->getSig());
    for (MMMTheader* c : {x, y, list, expr}) MMMfree(c);
}

TEST_F(Signature, CategoryDataWords) {
    // Words after the first enter by exclusive or; a data size that is not
    // a multiple of 4 reaches back to word 0.
    MMMTheader* c = mkWords(MMM_CAT, {0x0017, 0x100, 0x3}, {mkInt(5), nullptr});
    // Word 0 is left out and the null son adds nothing: 0x103 + 5 = 0x108.
    EXPECT_EQ(sigOf(c), (0x100u ^ 0x3u) + 5u);

    MMMTheader* odd = MMMmalloc(MMM_KEY_TUPLE, 9, 0);
    const uint32_t w[2] = {0x11, 0x22};
    std::memcpy(odd->getMem(), w, 8);
    odd->getMem()[8] = 0x7f;
    MSG_sig(odd);
    // The ninth byte, 0x7f, has no influence; the result is 0x33.
    EXPECT_EQ(sigOf(odd), 0x22u ^ 0x11u);

    MMMTheader* tuple = mkWords(MMM_KEY_TUPLE, {}, {mkInt(2), mkInt(40)});
    EXPECT_EQ(sigOf(tuple), 42u);
}

TEST_F(Signature, SumsOverSonsAndWords) {
    EXPECT_EQ(sigOf(mkInt(-7)), static_cast<uint32_t>(-7));
    EXPECT_EQ(sigOf(mkWords(MMM_PAIR, {}, {mkInt(3), mkInt(4)})), 7u);
    // The link of an association-list node does not count.
    EXPECT_EQ(sigOf(mkWords(MMM_ALIST, {}, {mkInt(3), mkInt(4), mkInt(100)})), 7u);
    EXPECT_EQ(sigOf(mkWords(MMM_ARRAY_DIM, {2, 1, 3, 1, 4})), 11u);
    EXPECT_EQ(sigOf(mkWords(MMM_VAR, {2, 5})), 7u);
    // Data words and sons are added together, 1 + 2 + 3 + 10, and the null son is skipped.
    EXPECT_EQ(sigOf(mkWords(MMM_DIST_POLY, {1, 2, 3}, {mkInt(10), nullptr})), 16u);
    // This type and the two below give 0 whatever they hold.
    EXPECT_EQ(sigOf(mkWords(MMM_RAW, {1, 2})), 0u);
    EXPECT_EQ(sigOf(mkWords(MMM_HIDDEN_NAME, {}, {mkInt(9)})), 0u);
    EXPECT_EQ(sigOf(mkWords(MMM_ENTRY, {}, {mkInt(9), mkInt(1), nullptr})), 0u);
}

TEST_F(Signature, IdentityTypesHashTheirAddress) {
    for (uint16_t t : {MMM_DOMAIN, MMM_PROC_ENV, MMM_RECORD, MMM_VECTOR, MMM_FRAME, MMM_CLIENT}) {
        MMMTheader* c = mkWords(t, {1});
        EXPECT_EQ(c->getSig(), MSG_fold_address(c)) << t;
        MMMfree(c);
    }
    const uint64_t a = 0x123456789abcdef0ull;
    // The upper and lower halves are combined by exclusive or, here to 0x88888888. The pointer is
    // only a number and is not followed.
    EXPECT_EQ(MSG_fold_address(reinterpret_cast<void*>(a)), 0x12345678u ^ 0x9abcdef0u);
}

void someNative() {}

TEST_F(Signature, CodeCellHashesItsFunction) {
    void (*fn)() = someNative;
    MMMTheader* code = MMMmalloc(MMM_CODE, sizeof(fn), 0);
    std::memcpy(code->getMem(), &fn, sizeof(fn));
    MSG_sig(code);
    // The function's address counts, not the cell's, so two code cells for one function agree.
    EXPECT_EQ(code->getSig(), MSG_fold_address(reinterpret_cast<void*>(fn)));
    MMMfree(code);
}

TEST_F(Signature, NumberBodies) {
    // The low 16 bits hold the number of words in the body, header included; they are filled in
    // for each case below.
    const uint32_t intCode = 1u << 24 | 1u << 16;
    const uint32_t realCode = 2u << 24 | 1u << 16 | 4;
    struct Case {
        std::initializer_list<uint32_t> words;
        uint32_t sig;
    } cases[] = {
        {{intCode | 2, 0x00000002}, 0},                       // integer zero
        {{intCode | 3, 0x01000003, 7}, 7},                    // 7
        {{intCode | 3, 0xff000003, 7}, 7},                    // -7: sign does not count
        {{intCode | 4, 0x01000004, 0xf0, 0x0f}, 0xff},        // two magnitude words
        {{realCode, 0x00800000, 0, 0}, 0},                    // real zero
        {{realCode, 0x02000000, 0, 0}, 1},                    // plus infinity
        {{realCode, 0xfe000000, 0, 0}, 2},                    // minus infinity
        {{realCode, 0x80000000, 0, 0}, 3},                    // not a number
        {{realCode, 0x01800001, 0xc0000000, 0}, 0xc0000000},  // 1.5
    };
    for (const Case& c : cases) EXPECT_EQ(sigOf(mkWords(MMM_NUMBER, c.words)), c.sig);

    // A DOM_INT object carries the signature of its body.
    MMMTheader* n = mkDomInt(-12);
    EXPECT_EQ(n->getSig(), 12u);
    MMMfree(n);
}

uint32_t fixedNumberSig(MMMTheader*) { return 0xabcd; }

TEST_F(Signature, NumberModuleSignatureIsUsedWhenInstalled) {
    // The hook must be set before the number is made, because the signature is computed at
    // creation.
    MSGV_number_sig = fixedNumberSig;
    MMMTheader* n = mkDomInt(3);
    EXPECT_EQ(n->getSig(), 0xabcdu);
    MMMfree(n);
    // The hook is global; left in place it would change number signatures in later tests.
    MSGV_number_sig = nullptr;
}

TEST_F(Signature, IntervalBoxRecomputesItsBounds) {
    MMMTheader* b[4] = {mkDomInt(1), mkDomInt(2), mkDomInt(3), mkDomInt(4)};
    b[2]->setSig(999);  // stale: the box recomputes it
    MMMTheader* box = mkWords(MMM_IV_BOX, {}, {b[0], b[1], b[2], b[3]});
    EXPECT_EQ(b[2]->getSig(), 3u);
    uint32_t s = 0;
    // Traced through: 1, then 0 + 2, 0 + 3 and 0 + 4, so the expected value is 4.
    for (uint32_t v : {1u, 2u, 3u, 4u}) s = (s >> 3) + v;
    EXPECT_EQ(box->getSig(), s);
    MMMfree(box);
}

TEST_F(Signature, ChangeSigMatchesRecomputation) {
    MMMTheader* list = mkCat(23, {mkInt(1), mkInt(2), mkInt(3)});
    MMMTheader** slot = MMMgetPtrAdr(list, 1);
    // Must be read before the son is freed, since MSG_change_sig needs the signature of the son
    // that is gone.
    const uint32_t old = (*slot)->getSig();
    MMMfree(*slot);
    *slot = mkBody("hello");
    // The sum was 6; the 2 of the old son is exchanged for the signature of the new one.
    MSG_change_sig(list, 1, old);
    const uint32_t changed = list->getSig();
    MSG_sig(list);
    EXPECT_EQ(changed, list->getSig());
    MMMfree(list);
}

}  // namespace
