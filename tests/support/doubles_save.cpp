// Set-up and helpers of the tests of numbers, domains and domain elements in
// mcode, the binary save files and the legacy save format: the store with
// identifiers and frames, the arithmetic, the mcode module's state and the
// table of save streams, with every service these tests replace restored
// afterwards; a byte stream in memory that can refuse writes (a full disk).
#include <cstring>
#include <memory>
#include <vector>

#include "test_kernel.h"
#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "base/mcl_bytestream.h"
#include "io/mfo_file.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mdm_interface.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/msg_signature.h"
#include "io/msv_save.h"

namespace kxident {
void setUp();
void tearDown();
}  // namespace kxident

namespace kxsave {

namespace {

// Everything the tests may change, as it was before.
struct Saved {
    std::unique_ptr<kxtest::SavedServices> services;
    MEVT_eval_fn jump[MEV_CAT_COUNT];
    MMMTheader* domains;
    char floatFormat;
};
Saved gSaved;

// Bytes in memory; writes fail once the limit is reached.
class MemoryStream : public MCLT_bytestream {
public:
    explicit MemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) { kind = MCL_KIND_STRING; }
    int io_fflush() override { return 0; }
    int io_fgetc() override { return pos_ < bytes_.size() ? bytes_[pos_++] : -1; }
    int io_fputc(int c) override {
        if (bytes_.size() >= limit_) return -1;
        bytes_.push_back(static_cast<unsigned char>(c));
        return c & 0xff;
    }
    int io_fputs(const char* s) override {
        for (; *s; ++s)
            if (io_fputc(*s) < 0) return -1;
        return 0;
    }
    std::vector<unsigned char> bytes_;
    size_t pos_ = 0;
    size_t limit_ = static_cast<size_t>(-1);
};

}  // namespace

void setUp() {
    kxident::setUp();
    gSaved = Saved{std::make_unique<kxtest::SavedServices>(), {}, MEVV_DOMAIN_ASS_MEM,
                   MEVV_pref.floatFormat[0]};
    std::memcpy(gSaved.jump, MEVV_JumpTab, sizeof MEVV_JumpTab);
    MEVV_DOMAIN_ASS_MEM = nullptr;
    MEVV_interrupt = 0;
    MEVV_ERROR = 0;
    MEVV_pref.floatFormat[0] = 'e';
    ZELV_env.arithStackSize = 4000000;
    ZELV_env.primeLimit = 100000;
    MCA_set_digits(10);
    MCA_reset();
    for (const char* module : {"MCA", "MCO", "MSV"}) kxtest::add(module);
}

void tearDown() {
    kxtest::reset("MNS");
    MCA_set_digits(10);
    MSGV_number_sig = nullptr;
    MCMV_number_equal = nullptr;
    MCMV_number_compare = nullptr;
    MMMfree(MEVV_DOMAIN_ASS_MEM);
    MEVV_DOMAIN_ASS_MEM = gSaved.domains;
    gSaved.services.reset();
    std::memcpy(MEVV_JumpTab, gSaved.jump, sizeof MEVV_JumpTab);
    MEVV_pref.floatFormat[0] = gSaved.floatFormat;
    MEVV_interrupt = 0;
    MEVV_ERROR = 0;
    kxident::tearDown();
}

std::unique_ptr<MCLT_bytestream> stream(const std::vector<unsigned char>& bytes) {
    return std::unique_ptr<MCLT_bytestream>(new MemoryStream(bytes));
}

std::vector<unsigned char>& bytesOf(MCLT_bytestream* s) { return static_cast<MemoryStream*>(s)->bytes_; }

void rewind(MCLT_bytestream* s) { static_cast<MemoryStream*>(s)->pos_ = 0; }

void refuseWritesFrom(MCLT_bytestream* s, size_t size) { static_cast<MemoryStream*>(s)->limit_ = size; }

}  // namespace kxsave
