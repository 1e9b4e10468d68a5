// libFuzzer target: arbitrary bytes read as mcode by the kernel's mapping
// of cells, as the front end's payloads and the save files reach it.
//
// The first byte picks the chain: bit 0 reads through the cipher stream
// (hidden procedure bodies), bit 1 writes every object read back out and
// reads that again. Kernel errors are expected outcomes, except the internal
// failure 1103, which is a finding; so is anything the sanitizers see.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mcs_cryptstream.h"
#include "store/mmm_gc.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

#include "fuzz_kernel.h"

namespace {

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

// The fuzz kernel with the sequence operator; the rest are doubles.
void setUp() {
    fuzzkernel::boot();
    ZELV_services.new_int = newInt;
    ZELV_services.int_value = intValue;
    ID__exprseq = MTR_new_cat_ident("_exprseq");
    MMMinsert_global(&ID__exprseq);
}

// Reads one object from s; null when it does not read.
MMMTheader* readOne(MTstream& s, MTcryptStream* crypt) {
    MTxdrScanner scanner(&s, 2);
    MTkernParser parser(&scanner, crypt);
    MMMTheader* cell = nullptr;
    int status = 1;
    if (!fuzzkernel::guarded([&] { status = parser.read(&cell); }) || status != 0) return nullptr;
    return cell;
}

void writeAndReadBack(MMMTheader* x, unsigned char coding) {
    MTheapStream heap(512, 512);
    MTcryptStream crypt(heap, MCS_save_file_key(), false);
    {
        MTxdrScanner scanner(&crypt, 2);
        MTkernParser parser(&scanner, &crypt);
        MTmcodeHeader const h(150, 1, 1, coding, 0);
        int status = 1;
        if (!fuzzkernel::guarded([&] { status = parser.write(x, &h); }) || status != 0) return;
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
