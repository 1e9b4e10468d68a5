// A small module built only against the public module header.
#include <cstring>
#include <stdexcept>
#include <string>

#include "kalix_module.h"

namespace {

// A function of its evaluated arguments: body's answer, or the answer the
// kernel's prologue already gave.
template <class Body>
MTcell with_args(MTcell call, int32_t c1, int32_t c2, MTcell exec, Body body) {
    MTcell args = nullptr;
    if (MFfuncInit(call, c1, &c2, exec, &args, 0) != 0) return args;
    return body(args);
}

MTcell hello(MTcell, int32_t, int32_t, MTcell) { return MFstring("hello from tmod"); }

// add(a, b): a + b through the kernel's arithmetic.
MTcell add(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    return with_args(call, c1, c2, exec, [](MTcell args) {
        if (MFnops(args) != 3) {
            MFfree(args);
            MFerror("tmod::add: two arguments expected");
        }
        MTcell r = MFadd(MFcopy(MFop(args, 1)), MFcopy(MFop(args, 2)));
        MFfree(args);
        return r;
    });
}

// ageing(seconds): modules idle that long are unloaded, checked at every
// ageing pass (no pause between passes).
MTcell ageing(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    return with_args(call, c1, c2, exec, [](MTcell args) {
        const long seconds = MFlong(MFop(args, 1));
        MFfree(args);
        *static_cast<long*>(MDMV_mod_object(MDMI_MDMV_age_max, __FILE__, __LINE__)) = seconds;
        *static_cast<long*>(MDMV_mod_object(MDMI_MDMV_aging, __FILE__, __LINE__)) = 0;
        return MFcopy(MFnull());
    });
}

MTcell boom(MTcell, int32_t, int32_t, MTcell) { MFerror("tmod: boom"); }

MTcell early(MTcell, int32_t, int32_t, MTcell) { MFexit(MFlong(7L)); }

// half(x): the double x / 2 through the machine float conversions.
MTcell half(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    return with_args(call, c1, c2, exec, [](MTcell args) {
        const double d = MFcdouble(MFop(args, 1));
        MFfree(args);
        return MFdouble(d / 2);
    });
}

// probe(i): "table" when entry i is the table itself, "zero" when it is a
// zero word, "other" otherwise; unknown indices raise the kernel's error.
MTcell probe(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    return with_args(call, c1, c2, exec, [](MTcell args) {
        const long i = MFlong(MFop(args, 1));
        MFfree(args);
        void* e = MDMV_mod_object(static_cast<unsigned long>(i), __FILE__, __LINE__);
        if (e == static_cast<void*>(MDMV_mod_tab)) return MFstring("table");
        if (*static_cast<long*>(e) == 0) return MFstring("zero");
        return MFstring("other");
    });
}

// generics(): the generic methods appended to this function's executor,
// read through the kernel's exported MDM_get_generic.
MTcell generics(MTcell, int32_t, int32_t, MTcell exec) {
    MTcell l = MFnewList(MFnops(exec) - 5);
    for (long i = 5; i < MFnops(exec); ++i) MFsetList(&l, i - 5, MDM_get_generic(exec, i - 4, 1));
    MFsig(l);
    return l;
}

long gTwiceCalls = 0;

// twice(x): 2 x computed inside an activation of its own, from the
// language's args(1); remembered, so a repeated call does not run again.
MTcell twice(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    return with_args(call, c1, c2, exec, [exec](MTcell args) {
        ++gTwiceCalls;
        MDM_prefix(args, nullptr, nullptr);
        MTcell x = MFeval(MF("args(1)"));
        MTcell r = MFadd(MFcopy(x), x);
        return MDM_postfix(args, &r, exec, 1);
    });
}

MTcell twice_calls(MTcell, int32_t, int32_t, MTcell) { return MFlong(gTwiceCalls); }

// opened(x): opens an activation and raises an error before closing it.
MTcell opened(MTcell call, int32_t c1, int32_t c2, MTcell exec) {
    return with_args(call, c1, c2, exec, [](MTcell args) {
        MDM_prefix(args, nullptr, nullptr);
        MFfree(args);
        MFfree(MFeval(MF("error(\"opened\")")));
        return MFnull();
    });
}

// relabel(): catches everything around a kernel error and passes it on
// through the error label of entry 198.
MTcell relabel(MTcell, int32_t, int32_t, MTcell) {
    auto* label = static_cast<MDMT_error_label*>(MDMV_mod_object(MDMI_MEVV_error_label, __FILE__, __LINE__));
    try {
        MFfree(MFeval(MF("1/0")));
    } catch (...) {
        label->pass_on();
    }
    return MFstring("not reached");
}

// own(): an exception of the module's own, thrown and caught inside it
// while the program's C++ runtime is the one the module binds to.
MTcell own(MTcell, int32_t, int32_t, MTcell) {
    try {
        throw std::runtime_error(std::string("own ") + "error");
    } catch (const std::logic_error&) {
        return MFstring("wrong handler");
    } catch (const std::exception& e) {
        return MFstring(e.what());
    }
}

// selftest(): entries of the table checked from the module side; the list
// of the names whose check failed.
MTcell selftest(MTcell, int32_t, int32_t, MTcell) {
    MTcell failed = MFnewList(0);
    auto check = [&](const char* name, bool ok) {
        if (ok) return;
        MTcell l = MFnewList(MFnops(failed) + 1);
        for (long i = 0; i < MFnops(failed); ++i) MFsetList(&l, i, MFcopy(MFop(failed, i)));
        MFsetList(&l, MFnops(failed), MFstring(name));
        MFsig(l);
        MFfree(failed);
        failed = l;
    };
    auto mnot = MDM_entry<MTcell (*)(MTcell)>(MDMI_MFnot);
    MTcell u = mnot(MFcopy(MFunknown()));
    check("MFnot unknown", MFequal(u, MFunknown()));
    MFfree(u);
    MTcell f = mnot(MFcopy(MFtrue()));
    check("MFnot true", MFequal(f, MFfalse()));
    MFfree(f);

    long err = 0;
    MTcell r = MFtrap(MF("error(\"boom\")"), &err);
    check("MFtrap error", err != 0 && MFisNull(r));
    MFfree(r);
    r = MFtrap(MF("6*7"), &err);
    check("MFtrap value", err == 0 && MFlong(r) == 42);
    MFfree(r);

    MTcell s = MFstring("Ab c");
    char* own = MFcstring(s, MDM_STR_BORROWED);
    char* copy = MFcstring(s, 0);
    check("MFcstring", !std::strcmp(own, "Ab c") && !std::strcmp(copy, "Ab c") && own != copy);
    MFcfree(copy);
    auto len = MDM_entry<long (*)(MTcell)>(MDMI_MFlenString);
    check("MFlenString", len(s) == 4);
    MFfree(s);

    MTcell big = MFlong(-123456789L);
    check("MFlong", MFlong(big) == -123456789L);
    MFfree(big);
    MTcell q = MF("1/4");
    MTcell qv = MFeval(q);
    check("MFcdouble", MFcdouble(qv) == 0.25);
    MFfree(qv);
    MTcell d = MFdouble(2.5);
    check("MFdouble", MFisFloat(d) && MFcdouble(d) == 2.5);
    MFfree(d);

    MTcell sum = MFadd(MFlong(2L), MFlong(3L));
    check("MFadd", MFlong(sum) == 5);
    auto lt = MDM_entry<bool (*)(MTcell, MTcell)>(MDMI_MFlt);
    MTcell two = MFlong(2L);
    check("MFlt", lt(two, sum) && !lt(sum, two));
    MFfree(two);
    MFfree(sum);

    MTcell set = MFnewSet();
    set = MFinsSet(set, MFlong(7L));
    auto inSet = MDM_entry<bool (*)(MTcell, MTcell)>(MDMI_MFinSet);
    MTcell seven = MFlong(7L), eight = MFlong(8L);
    check("MFinSet", inSet(set, seven) && !inSet(set, eight));
    MFfree(seven);
    MFfree(eight);
    MFfree(set);

    auto newTable = MDM_entry<MTcell (*)()>(MDMI_MFnewTable);
    auto insTable = MDM_entry<void (*)(MTcell*, MTcell, MTcell, long)>(MDMI_MFinsTable2);
    auto getTable = MDM_entry<MTcell (*)(MTcell*, MTcell, long)>(MDMI_MFgetTable2);
    MTcell t = newTable();
    insTable(&t, MFstring("k"), MFlong(9L), 0);
    MTcell key = MFstring("k"), missing = MFstring("m");
    MTcell v = getTable(&t, key, 0);
    check("MFgetTable2", v && MFlong(v) == 9 && getTable(&t, missing, 0) == nullptr);
    MFfree(v);
    MFfree(key);
    MFfree(missing);
    MFfree(t);

    auto setVar = MDM_entry<void (*)(const char*, MTcell)>(MDMI_MFsetVar);
    auto getVar = MDM_entry<MTcell (*)(const char*)>(MDMI_MFgetVar);
    setVar("tmodvar", MFlong(11L));
    MTcell gv = getVar("tmodvar");
    check("MFgetVar", MFlong(gv) == 11);
    MFfree(gv);

    MTcell e = MFeval(MF("[1, x^2]"));
    char* text = MFexpr2text(e);
    check("MFexpr2text", !std::strcmp(text, "[1, x^2]"));
    MFcfree(text);
    MFfree(e);

    MTcell z = MFeval(MF("3 + 4*I"));
    MTcell re = MFcomplexRe(z), im = MFcomplexIm(z);
    check("MFcomplexRe", MFlong(re) == 3 && MFlong(im) == 4);
    MFfree(re);
    MFfree(im);
    MFfree(z);
    MTcell h = MFeval(MF("3/4"));
    auto num = MDM_entry<MTcell (*)(MTcell)>(MDMI_MFratNum);
    auto den = MDM_entry<MTcell (*)(MTcell)>(MDMI_MFratDen);
    MTcell hn = num(h), hd = den(h);
    check("MFratNum", MFlong(hn) == 3 && MFlong(hd) == 4);
    MFfree(hn);
    MFfree(hd);
    MFfree(h);
    return failed;
}

MDM_fun_t functions[] = {
    {"add", add, 0},
    {"ageing", ageing, MDM_FUN_HIDDEN},
    {"boom", boom, 0},
    {"early", early, 0},
    {"generics", generics, 0},
    {"half", half, 0},
    {"hello", hello, 0},
    {"opened", opened, 0},
    {"own", own, 0},
    {"probe", probe, 0},
    {"relabel", relabel, 0},
    {"secret", hello, MDM_FUN_PRIVATE},
    {"selftest", selftest, 0},
    {"twice", twice, 0},
    {"twice_calls", twice_calls, 0},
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
