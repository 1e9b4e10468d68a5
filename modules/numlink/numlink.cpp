// numlink: the kernel module of the Scilab link. This unit holds the
// module's entry, its function table and the frame its functions run in.
#include <cstdarg>
#include <cstring>
#include <string>

#include "kalix_module.h"

namespace {

MTcell MSIVdom = nullptr;
MTcell MSIVmaxvalue = nullptr;
MTcell MSIVminvalue = nullptr;

// Arguments of a module function: the kernel's set-up, the evaluated
// argument list kept until the function returns.
struct Frame {
    const char* name;
    MTcell args = nullptr;
    bool done = false;
    Frame(const char* fname, MTcell call, int32_t c1, int32_t c2, MTcell exec, long option) : name(fname) {
        done = MFfuncInit(call, c1, &c2, exec, &args, option) == 1;
    }
    ~Frame() {
        if (!done && args) MFfree(args);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    // The answer when the kernel already knows the result.
    MTcell known() {
        MTcell r = args;
        args = nullptr;
        return r;
    }
    long count() const { return MFnops(args) - 1; }
    MTcell arg(long i) const { return MFop(args, i); }
    // A module error: its text, a blank and the qualified function name.
    [[noreturn]] void fail(const char* text) {
        const std::string message = std::string(text) + " [numlink::" + name + "]";
        if (args) MFfree(args);
        args = nullptr;
        MFerror(message.c_str());
    }
};

MTcell null_result() { return MFcopy(MDM_const(MDMI_MFnull)); }

MTcell call(MTcell f, long n, ...) {
    va_list ap;
    va_start(ap, n);
    MTcell r = MDM_entry<MTcell (*)(MTcell, long, va_list)>(MDMI_MFcall1)(f, n, ap);
    va_end(ap);
    return r;
}

MTcell MFeval_numlink_initmod(MTcell c, int32_t c1, int32_t c2, MTcell exec) {
    Frame f("initmod", c, c1, c2, exec, 16);
    if (f.done) return f.known();
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        MSIVdom = MFcopy(MFop(exec, 1));
        auto global = MDM_entry<void (*)(MTcell*)>(MDMI_MFglobal);
        MSIVmaxvalue = MFeval(MF("8.988465674e307"));
        MSIVminvalue = MFeval(MF("-8.988465674e307"));
        global(&MSIVdom);
        global(&MSIVmaxvalue);
        global(&MSIVminvalue);
    }
    return null_result();
}

// doc([topic]): the module's help page. The topic is handed to the help
// function as an argument, never spliced into source text.
MTcell MFeval_numlink_doc(MTcell c, int32_t c1, int32_t c2, MTcell exec) {
    Frame f("doc", c, c1, c2, exec, 0);
    if (f.done) return f.known();
    if (f.count() > 1) f.fail("Wrong number of arguments");
    MTcell topic = nullptr;
    if (f.count() == 1) {
        MTcell a = f.arg(1);
        if (MFisString(a))
            topic = MFcopy(a);
        else if (MFisIdent(a))
            topic = MFstring(MDM_entry<char* (*)(MTcell, long)>(MDMI_MFcident)(a, MDM_STR_BORROWED));
        else
            f.fail("Invalid argument");
    }
    MTcell help = MFeval(MF("module::help"));
    MTcell r = topic ? call(help, 2, MFstring("numlink"), topic) : call(help, 1, MFstring("numlink"));
    MFfree(help);
    MFfree(r);
    return null_result();
}

// The table is searched by binary search: byte order of the names.
MDM_fun_t functions[] = {
    {"doc", MFeval_numlink_doc, 0},
    {"initmod", MFeval_numlink_initmod, MDM_FUN_HIDDEN},
};

}  // namespace

extern "C" void MDM_V320() {}

extern "C" int MDM_modul_init(long version, uint32_t* signature, const char** info, uint32_t* attributes,
                              uint32_t* count, MDM_fun_t** table, MDMT_object object) {
    if (version != MDM_KERNEL_VERSION)
        reinterpret_cast<void (*)(const char*)>(object(MDMI_MFputs, __FILE__, __LINE__))(
            "Warning: Module 'numlink' was created for R-3.2.0-0\n         You may need to recompile it.\n");
    MDM_MODULE_INIT(object);
    *signature = 0x6e756d6c;
    *info = "Module: 'numlink' created on 30.Sep.05 by rvg V-3.2.0-0\nModule: Kalix<-->Scilab link";
    *attributes = MDM_ATTR_STATIC;
    *count = sizeof functions / sizeof functions[0];
    *table = functions;
    return 0;
}

extern "C" {
int (*MDM_pnumlink_init)(long, uint32_t*, const char**, uint32_t*, uint32_t*, MDM_fun_t**, MDMT_object) =
    MDM_modul_init;
}
