// libFuzzer target: arbitrary bytes read as a binary save stream, as the
// file built-ins and from64 hand it to the save-file reader: the current
// form, the older mcode variant and the legacy form, with evaluation
// switched on as for the kernel's own files.
//
// Bit 0 of the save header's second byte (which the reader ignores) writes
// every object read back out as a save stream and reads that again: with
// and without back references, it must come back equal, unless it holds a
// domain or a domain element, which are found or rebuilt instead of copied,
// or a frame or procedure environment, which is made anew, or came from the
// legacy form, whose cells may carry flags that the current form does not
// keep.
// Kernel errors are expected outcomes, except the internal failure 1103,
// which is a finding; so is anything the sanitizers see.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_precision.h"
#include "base/mcl_bytestream.h"
#include "lang/mev_eval.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "io/msv_save.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"

#include "fuzz_kernel.h"

namespace {

constexpr int kMaxObjects = 64;

// Every value evaluates to itself.
MMMTheader* evalSelf(MMMTheader* x, int32_t, int32_t) { return MMMcopy(x); }

// Bytes in memory.
class MemoryStream : public MCLT_bytestream {
public:
    MemoryStream(const uint8_t* data, size_t size) : bytes_(data, data + size) { kind = MCL_KIND_STRING; }
    int io_fflush() override { return 0; }
    int io_fgetc() override { return pos_ < bytes_.size() ? bytes_[pos_++] : -1; }
    int io_fputc(int c) override {
        bytes_.push_back(static_cast<unsigned char>(c));
        return c & 0xff;
    }
    int io_fputs(const char* s) override {
        for (; *s; ++s) io_fputc(*s);
        return 0;
    }
    std::vector<unsigned char> bytes_;
    size_t pos_ = 0;
};

// The fuzz kernel, the mcode mapping and the save format; the evaluator is
// a double that answers every object as it is.
void setUp() {
    fuzzkernel::boot();
    for (MEVT_eval_fn& fn : MEVV_JumpTab) fn = evalSelf;
    // One domain the readers can find by its key "D".
    MEVV_DOMAIN_ASS_MEM = MAM_create(0);
    MMMinsert_global(&MEVV_DOMAIN_ASS_MEM);
    MMMTheader* d = MTR_new_cat_dom(MCO_DOMAIN_BODY_SONS);
    *MMMgetPtrAdr(*MMMgetPtrAdr(d, 0), MCO_DOMAIN_KEY) = MTR_new_cat_string("D");
    *MMMgetPtrAdr(*MMMgetPtrAdr(d, 0), MCO_DOMAIN_SLOTS) = MTA_new_table();
    MSG_sig(d);
    MAM_insert(&MEVV_DOMAIN_ASS_MEM, *MMMgetPtrAdr(*MMMgetPtrAdr(d, 0), MCO_DOMAIN_KEY), d);
    MMMfree(d);
    kxtest::add("MCO");
    kxtest::add("MSV");
}

// Whether a value read back must equal the one written: it holds no domain
// and no domain element, which the format finds or rebuilds, and no frame
// or procedure environment, which reading makes anew.
bool copiedAsItIs(MMMTheader* x, std::unordered_set<MMMTheader*>& seen) {
    if (x == nullptr || !seen.insert(x).second) return true;
    if (x->getType() == MMM_DOMAIN) return false;
    if (MTR_is_cat(x, DOM_DOMAIN) || MTR_is_cat(x, CAT_DOM_ELEMENT) || MTR_is_cat(x, CAT_EXT2) ||
        MTR_is_cat(x, DOM_FRAME) || MTR_is_cat(x, DOM_PROC_ENV))
        return false;
    for (size_t i = 0; i < MMMcounter(x); ++i)
        if (!copiedAsItIs(*MMMgetPtrAdr(x, i), seen)) return false;
    return true;
}

void readAll(MemoryStream& in, bool writeBack, std::vector<MMMTheader*>* kept = nullptr);

// x written with and without back references reads back as two values,
// equal to it when asked.
void checkWriteBack(MMMTheader* x, bool equal) {
    MemoryStream out(nullptr, 0);
    bool const written = fuzzkernel::guarded([&] {
        MSV_open(&out, MSV_MODE_WRITE);
        MSV_write(&out, x, false);
        MSV_write(&out, x, true);
    });
    fuzzkernel::guarded([&] { MSV_close(&out); });
    if (!written) return;
    MemoryStream again(out.bytes_.data(), out.bytes_.size());
    std::vector<MMMTheader*> back;
    readAll(again, false, &back);
    std::unordered_set<MMMTheader*> seen;
    bool const same = !equal || !copiedAsItIs(x, seen) ||
                      (back.size() == 2 && MCM_equal_intern(x, back[0]) &&
                       MCM_equal_intern(x, back[1]));
    for (MMMTheader* y : back) MMMfree(y);
    if (!same) {
        std::fprintf(stderr, "written value read back as %zu values, not equal to it\n",
                     back.size());
        std::abort();
    }
}

// Reads every object of a save stream; each is written back when asked, and
// kept for the caller when it asks.
void readAll(MemoryStream& in, bool writeBack, std::vector<MMMTheader*>* kept) {
    if (!fuzzkernel::guarded([&] { MSV_open(&in, MSV_MODE_READ); })) return;
    for (int n = 0; n < kMaxObjects; ++n) {
        MMMTheader* x = nullptr;
        bool more = false;
        if (!fuzzkernel::guarded([&] { more = MSV_read(&in, &x); }) || !more) break;
        if (writeBack) checkWriteBack(x, !in.bytes_.empty() && in.bytes_[0] != 0);
        if (kept != nullptr) kept->push_back(x);
        else MMMfree(x);
    }
    fuzzkernel::guarded([&] { MSV_close(&in); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    static unsigned runs = 0;
    (void)ready;
    if (size > (1u << 20)) return 0;
    MEVV_interrupt = 0;
    MemoryStream in(data, size);
    readAll(in, size > 1 && (data[1] & 1));
    // Identifiers named by the input are dropped again, and cycles read from
    // it are reclaimed by the collector; also after the first input, so that
    // a replay of the seeds runs it.
    if (++runs % 512 == 1) {
        MNS_free_unused_idents();
        MMMmark_globals();
        MMMfree_unused();
    }
    return 0;
}
