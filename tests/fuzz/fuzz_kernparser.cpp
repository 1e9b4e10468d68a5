// libFuzzer target: arbitrary bytes read as mcode by the kernel's mapping
// of cells, as the front end's payloads and the save files reach it.
//
// The first byte picks the chain: bit 0 reads through the cipher stream
// (hidden procedure bodies), bit 1 writes every object read back out and
// reads that again. Kernel errors are expected outcomes, except the internal
// failure 1103, which is a finding; so is anything the sanitizers see.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/mca_pari.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "lang/mpa_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mcs_cryptstream.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

// Only internal failures, the findings among the kernel's errors, are shown,
// with the stack that raised them where a sanitizer runtime is linked in.
void quiet(int32_t code, const char* text) {
    if (code != 1103) return;
    std::fprintf(stderr, "%s\n", text);
    if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
}
void outOfMemory() { MEV_set_error(1300, ""); }
void builtinA() {}
void builtinB() {}

MMMTheader* currentFrame() { return MFRV_CURRENT_FRAME; }

// A value record of ident for frame, kept by the identifier's values table.
MMMTheader* insertValue(MMMTheader* ident, MMMTheader* frame) {
    MMMTheader* rec = MMMcalloc(MMM_IDENT_VALUE, 4, 1);
    MAM_insert(MMMgetPtrAdr(MNS_ident_record(ident), MNS_REC_VALUES), frame, rec);
    MMMfree(rec);
    return rec;
}

MMMTheader* newInt(int32_t v) {
    MMMTheader* c = MTR_new_cat_cell(DOM_INT, 1);
    *MMMgetPtrAdr(c, 0) = MTR_set_int(v);
    MSG_sig(c);
    return c;
}

int32_t intValue(MMMTheader* x) {
    MMMTheader* s = MMMcounter(x) ? *MMMgetPtrAdr(x, 0) : nullptr;
    return s && s->getType() == MMM_INT ? MTR_get_int(s) : 0;
}

// The kernel up to the constructors, the numbers and the names, and the
// parser for the text form of numbers; the rest are doubles.
void setUp() {
    kxtest::boot("MTR");
    // Requests beyond the limit raise 1300 instead of exhausting the fuzzer.
    MMMVlimit = 512u << 20;
    MMMout_of_memory_handler(outOfMemory);
    MMMmemory_limit_handler(outOfMemory);
    ZELV_env.arithStackSize = 4000000;
    ZELV_env.primeLimit = 100000;
    kxtest::add("MCA");
    // There is no front end whose events the arithmetic would poll.
    MCA_set_poll_timer(0);
    MCAV_poll_hook = nullptr;
    kxtest::add("MNS");
    ZELV_services.new_int = newInt;
    ZELV_services.int_value = intValue;
    ZELV_services.current_frame = currentFrame;
    ZELV_services.insert_new_value = insertValue;
    MEVV_print_error_hook = quiet;
    MFRV_ROOT_FRAME = MTR_new_cat_frame(MMMcopy(ZELV_CAT_NIL), MTR_new_cat_string("::"));
    MMMinsert_global(&MFRV_ROOT_FRAME);
    MFRV_CURRENT_FRAME = MMMcopy(MFRV_ROOT_FRAME);
    MMMinsert_global(&MFRV_CURRENT_FRAME);
    ID__exprseq = MTR_new_cat_ident("_exprseq");
    MMMinsert_global(&ID__exprseq);
    MMMfree(MTR_new_code(MTR_code_fn(builtinA), 100));
    MMMfree(MTR_new_code(MTR_code_fn(builtinB), 1036));
    // No procedures run, and every source has the key 0.
    ZELV_services.push_running_defs = [](MPAT_parser&) {};
    ZELV_services.debug_key = [](const char*) -> int32_t { return 0; };
    kxtest::add("MPA");
}

// Reads one object from s; null when it does not read.
MMMTheader* readOne(MTstream& s, MTcryptStream* crypt) {
    MTxdrScanner scanner(&s, 2);
    MTkernParser parser(&scanner, crypt);
    MMMTheader* cell = nullptr;
    try {
        if (parser.read(&cell) != 0) return nullptr;
    } catch (const MEVT_error& e) {
        if (e.code == 1103) std::abort();
        MEVV_ERROR = 0;
        MCA_reset_avma();
        return nullptr;
    }
    return cell;
}

void writeAndReadBack(MMMTheader* x, unsigned char coding) {
    MTheapStream heap(512, 512);
    MTcryptStream crypt(heap, MCS_save_file_key(), false);
    {
        MTxdrScanner scanner(&crypt, 2);
        MTkernParser parser(&scanner, &crypt);
        MTmcodeHeader const h(150, 1, 1, coding, 0);
        try {
            if (parser.write(x, &h) != 0) return;
        } catch (const MEVT_error& e) {
            if (e.code == 1103) std::abort();
            MEVV_ERROR = 0;
            MCA_reset_avma();
            return;
        }
    }
    MTbufferStream back(heap.data(), heap.length());
    MTcryptStream reader(back, MCS_save_file_key(), false);
    MMMfree(readOne(reader, &reader));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    static unsigned runs = 0;
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    unsigned char const mode = data[0];
    MTbufferStream in(const_cast<unsigned char*>(data + 1), static_cast<unsigned int>(size - 1));
    MTcryptStream crypt(in, MCS_save_file_key(), false);
    MMMTheader* x = (mode & 1) ? readOne(crypt, &crypt) : readOne(in, nullptr);
    if (x && (mode & 2)) {
        writeAndReadBack(x, 5);
        writeAndReadBack(x, 4);
    }
    MMMfree(x);
    // Cycles read from the input are reclaimed by the collector.
    if (++runs % 512 == 0) {
        MMMmark_globals();
        MMMfree_unused();
    }
    return 0;
}
