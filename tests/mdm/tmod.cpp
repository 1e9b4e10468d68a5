// A small module built only against the public module header.
#include <cstring>

#include "kalix_module.h"

namespace {

MTcell args_of(MTcell call, int32_t c1, int32_t c2, MTcell exec, bool& done) {
    MTcell args = nullptr;
    done = MFfuncInit(call, c1, &c2, exec, &args, 0) != 0;
    return args;
}

MTcell hello(MTcell, int32_t, int32_t, MTcell) { return MFstring("hello from tmod"); }

// add(a, b): a + b through the kernel's arithmetic.
MTcell add(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    bool done = false;
    MTcell args = args_of(call, c1, c2, exec, done);
    if (done) return args;
    if (MFnops(args) != 3) {
        MFfree(args);
        MFerror("tmod::add: two arguments expected");
    }
    MTcell r = MFadd(MFcopy(MFop(args, 1)), MFcopy(MFop(args, 2)));
    MFfree(args);
    return r;
}

MTcell boom(MTcell, int32_t, int32_t, MTcell) { MFerror("tmod: boom"); }

MTcell early(MTcell, int32_t, int32_t, MTcell) { MFexit(MFlong(7L)); }

// half(x): the double x / 2 through the machine float conversions.
MTcell half(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    bool done = false;
    MTcell args = args_of(call, c1, c2, exec, done);
    if (done) return args;
    const double d = MFcdouble(MFop(args, 1));
    MFfree(args);
    return MFdouble(d / 2);
}

// probe(i): "table" when entry i is the table itself, "zero" when it is a
// zero word, "other" otherwise; unknown indices raise the kernel's error.
MTcell probe(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    bool done = false;
    MTcell args = args_of(call, c1, c2, exec, done);
    if (done) return args;
    const long i = MFlong(MFop(args, 1));
    MFfree(args);
    void* e = MDMV_mod_object(static_cast<unsigned long>(i), __FILE__, __LINE__);
    if (e == static_cast<void*>(MDMV_mod_tab)) return MFstring("table");
    if (*static_cast<long*>(e) == 0) return MFstring("zero");
    return MFstring("other");
}

// generics(): the generic methods appended to this function's executor.
MTcell generics(MTcell, int32_t, int32_t, MTcell exec) {
    MTcell l = MFnewList(MFnops(exec) - 5);
    for (long i = 5; i < MFnops(exec); ++i) MFsetList(&l, i - 5, MFcopy(MFop(exec, i)));
    MFsig(l);
    return l;
}

MDM_fun_t functions[] = {
    {"add", add, 0},
    {"boom", boom, 0},
    {"early", early, 0},
    {"generics", generics, 0},
    {"half", half, 0},
    {"hello", hello, 0},
    {"probe", probe, 0},
    {"secret", hello, MDM_FUN_PRIVATE},
};

}  // namespace

extern "C" void MDM_V320() {}

extern "C" int MDM_modul_init(long version, uint32_t* signature, const char** info,
                              uint32_t* attributes, uint32_t* count, MDM_fun_t** table,
                              MDMT_object object) {
    MDM_MODULE_INIT(object);
    if (version != MDM_KERNEL_VERSION) MFputs("tmod: kernel version differs");
    // Counts the initialisations in the kernel's TMODINITS when it is set.
    MFfree(MFeval(MF("if domtype(TMODINITS) = DOM_INT then TMODINITS := TMODINITS + 1 end_if")));
    *signature = 0x746d6f64;
    *info = "Modul: tmod\nInfo : test module";
    *attributes = 0;
    *count = sizeof functions / sizeof functions[0];
    *table = functions;
    return 0;
}
