// numlink: the kernel module of the Scilab link. This unit holds the
// module's entry, its function table, the frame its functions run in and
// the functions of the link's life cycle.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kalix_module.h"
#include "msi_link.h"
#include "msi_process.h"

MTcell MSIVinf = nullptr;
MTcell MSIVninf = nullptr;
MTcell MSIVnan = nullptr;

bool MSI_set_package_env(const std::string& packageDir);

namespace {

MTcell MSIVdom = nullptr;
// The module function that runs, for the name in error texts.
const char* current = "";
// The folder numlink.mdm was loaded from, with a final "/".
std::string module_dir;

// Arguments of a module function: the kernel's set-up, the evaluated
// argument list kept until the function returns.
struct Frame {
    const char* name;
    const char* outer;
    MTcell args = nullptr;
    bool done = false;
    Frame(const char* fname, MTcell call, int32_t c1, int32_t c2, MTcell exec, long option)
        : name(fname), outer(current) {
        current = fname;
        done = MFfuncInit(call, c1, &c2, exec, &args, option) == 1;
    }
    ~Frame() {
        current = outer;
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
    [[noreturn]] void fail(const char* text) { MSIerror(text); }
};

MTcell null_result() { return MFcopy(MDM_const(MDMI_MFnull)); }
MTcell bool_result(bool b) { return MFcopy(b ? MFtrue() : MFfalse()); }

[[noreturn]] void kernel_error(int code, const char* detail) {
    // The detail is shown as it is; the message of the code takes no
    // arguments here.
    MDM_entry<void (*)(int32_t, const char*, ...)>(MDMI_MEV_set_error)(code, detail);
    __builtin_unreachable();
}

// Only a Scilab temporary folder of our own is removed, whatever the
// library variable names: a real folder (no link) called SCI_TMP_...
bool is_scilab_tmp(const char* path) {
    struct stat st;
    const char* base = std::strrchr(path, '/');
    return path[0] == '/' && base && std::strncmp(base + 1, "SCI_TMP_", 8) == 0 && lstat(path, &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// numlink::ZELkillclient: ends Scilab and forgets the link.
void kill_client() {
    if (MSI_SCILAB_PID > 0) {
        MSIVwaskilled = true;
        kill(-MSI_SCILAB_PID, SIGTERM);
        MSI_end_scilab(5);
        MSIVlink.setUp(false);
    }
    MSIVisComputing = false;
    MSI_restore_int_handler();
    MSI_delete_udx();
    MSIref tmp(MFeval(MF("numlink::ZELScilabTmpDir")));
    if (tmp.get() && MFisString(tmp) && *MFcstring(tmp, MDM_STR_BORROWED)) {
        if (is_scilab_tmp(MFcstring(tmp, MDM_STR_BORROWED))) MSI_removeDir(MFcstring(tmp, MDM_STR_BORROWED));
        if (MFisDomain(MSIVdom))
            MDM_entry<void (*)(MTcell, MTcell, MTcell)>(MDMI_MFinsDomain)(MSIVdom, MFstring("ZELScilabTmpDir"),
                                                                           MFstring(""));
    }
}

// At the kernel's exit no Scilab and no socket folder stay behind.
void at_exit() {
    if (MSI_SCILAB_PID > 0) kill(-MSI_SCILAB_PID, SIGKILL);
    if (MSI_SCILAB_PID > 0) waitpid(MSI_SCILAB_PID, nullptr, 0);
    MSI_SCILAB_PID = 0;
    if (MSI_portname[0]) {
        unlink(MSI_portname);
        MSI_removeDir(private_folder().c_str());
    }
}

std::string package_dir() {
    MSIref d(MSIcall("numlink::ZELPackageDir", 0));
    if (!d.get() || !MFisString(d)) return "";
    std::string s = MFcstring(d, MDM_STR_BORROWED);
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

#define MODULE_FUNCTION(fname) MTcell MFeval_numlink_##fname(MTcell c, int32_t c1, int32_t c2, MTcell exec)

MODULE_FUNCTION(initmod) {
    Frame f("initmod", c, c1, c2, exec, 16);
    if (f.done) return f.known();
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        MSIVdom = MFcopy(MFop(exec, 4));
        auto global = MDM_entry<void (*)(MTcell*)>(MDMI_MFglobal);
        global(&MSIVdom);
        MSIVinf = MFeval(MF("RD_INF"));
        MSIVninf = MFeval(MF("RD_NINF"));
        MSIVnan = MFeval(MF("RD_NAN"));
        global(&MSIVinf);
        global(&MSIVninf);
        global(&MSIVnan);
    }
    // The package folder, for the library's numlink::ZELPackageDir, goes
    // into the domain of every load: after reset() the domain is a new one.
    MTcell dom = MFop(exec, 4);
    if (MFisDomain(dom))
        MDM_entry<void (*)(MTcell, MTcell, MTcell)>(MDMI_MFinsDomain)(dom, MFstring("ZELmoduleDir"),
                                                                       MFstring(module_dir.c_str()));
    return null_result();
}

// doc([topic]): the module's help page, or the page of its function topic,
// shown by the kernel's help (the system's library has no help of modules
// of its own). The topic goes to help as an argument, never into source
// text.
MODULE_FUNCTION(doc) {
    Frame f("doc", c, c1, c2, exec, 0);
    if (f.done) return f.known();
    if (f.count() > 1) f.fail("Wrong number of arguments");
    std::string page = "numlink";
    if (f.count() == 1) {
        MTcell a = f.arg(1);
        if (MFisString(a))
            page += std::string("::") + MFcstring(a, MDM_STR_BORROWED);
        else if (MFisIdent(a))
            page += std::string("::") + MFcident(a, MDM_STR_BORROWED);
        else
            f.fail("Invalid argument");
    }
    MSIref r(MSIcall("help", 1, MFstring(page.c_str())));
    return null_result();
}

// ZELstart([Quiet]): starts Scilab and waits for its connection.
MODULE_FUNCTION(ZELstart) {
    Frame f("ZELstart", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    if (f.count() > 1) f.fail("Wrong number of arguments");
    bool quiet = false;
    if (f.count() == 1) {
        MTcell a = f.arg(1);
        if (!MFisIdent(a)) f.fail("Invalid argument");
        if (std::strcmp(MFcident(a, MDM_STR_BORROWED), "Quiet") != 0)
            f.fail("The parameter must be the option 'Quiet'");
        quiet = true;
    }
    MSIhandleSignals();
    if (MSIVlink.clientisup()) return bool_result(true);
    auto failing = [&](const char* text) -> MTcell {
        if (quiet) return MFcopy(MFfail());
        f.fail(text);
    };
    MSI_SCILAB_PID = 0;
    const std::string pkg = package_dir();
    std::string program;
    switch (MSI_findscilab(pkg, program)) {
    case 0: break;
    case 1:
        return failing(
            "Cannot find the Scilab installation directory. \n   Please set the ZEL_SCI environment variable to the "
            "\n   Scilab installation directory or use a Kalix distribution \n   which contains Scilab2.7. \n   "
            "Remember that Kalix needs Scilab2.7 to work as expected.\n");
    default: return failing("It is not possible to set the environment variable SCI.\n");
    }
    const std::string socket = MSI_get_new_name();
    if (socket.empty() || socket.size() >= sizeof MSI_portname)
        return failing("Cannot find a free unix domain socket name, so  Kalix cannot be established as a server "
                       "for Scilab");
    std::strcpy(MSI_portname, socket.c_str());
    // The udx error state is process-wide: an error left by an earlier
    // link (a failed flush to a Scilab that had gone) would fail this one.
    udx_reseterror();
    MSI_port = new_udx_io_none(&MSI_udx_channel, UNICAST_UNIXDOMAIN_SERVER, MSI_portname, "", 0, 0);
    MSIresetIncoming();
    if (MSI_port < 0) {
        MSI_delete_udx();
        return failing("Cannot establish Kalix as a server for Scilab");
    }
    if (!MSI_set_package_env(pkg)) {
        MSI_delete_udx();
        return failing("Cannot set the necessary environment variable Kalix_SCI");
    }
    const std::string script = pkg + "share/scilab_commands";
    const char* argv[] = {"scilex", "-nw", "-f", script.c_str(), "-comname", MSI_portname, nullptr};
    MSI_install_child_handler();
    if (MSI_start_scilab(program, argv) != 0) {
        MSI_delete_udx();
        return failing("Cannot start the Scilab client");
    }
    new_udx_ieee(&MSI_udx_channel, &MSI_udx_ieee);
    set_exchange_mode_io(&MSI_udx_channel, 1, UNICAST_UNIXDOMAIN_SERVER);
    if (!MSI_udx_channel.connected) {
        // Scilab never connected (or a stranger did): no link.
        udx_reseterror();
        MSIVwaskilled = true;
        kill(-MSI_SCILAB_PID, SIGTERM);
        MSI_end_scilab(0);
        MSI_delete_udx();
        MSI_take_child_death();
        MSIVwaskilled = false;
        return failing("Cannot connect with Scilab");
    }
    set_exchange_mode_ieee_none(&MSI_udx_channel, &MSI_udx_ieee, 1, UNICAST_UNIXDOMAIN_SERVER);
    set_read_timeout(3);
    MSIVlink.setUp(true);
    MSIref r(MSIcall("numlink::ZELSetCallOnExit", 0));
    static bool registered = false;
    if (!registered) registered = std::atexit(at_exit) == 0;
    return bool_result(true);
}

MODULE_FUNCTION(stop) {
    Frame f("stop", c, c1, c2, exec, 0);
    if (f.done) return f.known();
    if (f.count() != 0) f.fail("Wrong number of arguments");
    MSI_reset_child_handler();
    if (MSIVisComputing) {
        kill_client();
    } else if (MSIVlink.clientisup() || MSI_SCILAB_PID > 0) {
        // A link marked down (ZELdown) still has its Scilab and its channel:
        // a stop that answers TRUE ends that Scilab the same way.
        MSIVlink.setUp(true);
        long err = 0;
        MSIref r(MFtrap(MF("numlink::ZELstopit()"), &err));
        MSI_delete_udx();
        MSIVlink.setUp(false);
        MSIVwaskilled = true;
        MSI_end_scilab(10);
        MSI_take_child_death();
        MSIVwaskilled = false;
    }
    return bool_result(true);
}

MODULE_FUNCTION(isup) {
    Frame f("isup", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    if (f.count() != 0) f.fail("Wrong number of arguments");
    MSIhandleSignals();
    return bool_result(MSIVlink.clientisup());
}

MODULE_FUNCTION(ZELdown) {
    Frame f("ZELdown", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    if (f.count() != 0) f.fail("Wrong number of arguments");
    MSIVlink.setUp(false);
    return null_result();
}

MODULE_FUNCTION(ZELkillclient) {
    Frame f("ZELkillclient", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    kill_client();
    return null_result();
}

MODULE_FUNCTION(ZELstartComputing) {
    Frame f("ZELstartComputing", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    MSI_install_int_handler();
    if (MSIVisComputing) {
        kill_client();
        MSI_install_int_handler();
        MSIref r(MSIcall("numlink::ZELrestart", 0));
    }
    MSIVisComputing = true;
    return null_result();
}

MODULE_FUNCTION(ZELendComputing) {
    Frame f("ZELendComputing", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    MSIVisComputing = false;
    MSI_restore_int_handler();
    return null_result();
}

MODULE_FUNCTION(ZELisComputing) {
    Frame f("ZELisComputing", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    return bool_result(MSIVisComputing);
}

MODULE_FUNCTION(toscilab) {
    Frame f("toscilab", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    if (f.count() < 1 || f.count() > 2) f.fail("Wrong number of arguments");
    const bool flag = f.count() == 2 && MFisBool(f.arg(2)) && MFbool3(f.arg(2)) == MDM_TRUE;
    MSIhandleSignals();
    // Without a link there is no channel to write to.
    if (!MSIVlink.clientisup()) f.fail(MSITconvert::error_text(MSITconvert::cant_send));
    const int code = MSIVlink.toscilab(f.arg(1), flag);
    if (code == 0) return bool_result(true);
    // A value with a number out of range, or of a kind without a Scilab
    // form, is refused before anything is written: the link is in step and
    // stays up.
    if (code == MSITconvert::cant_convert) return MFstring("CantConvert");
    if (code != MSITconvert::wrong_type) kill_client();
    f.fail(MSITconvert::error_text(code));
}

MODULE_FUNCTION(fromscilab) {
    Frame f("fromscilab", c, c1, c2, exec, 8);
    if (f.done) return f.known();
    if (f.count() > 1) f.fail("Wrong number of arguments");
    long type = 0;
    if (f.count() == 1) {
        if (!MFisInt(f.arg(1))) f.fail("Invalid argument");
        type = MFlong(f.arg(1));
    }
    MSIhandleSignals();
    if (!MSIVlink.clientisup()) f.fail("Cannot connect with Scilab");
    MTcell result = nullptr;
    const int code = MSIVlink.fromscilab(&result, type);
    if (code == 0) return result;
    if (code == MSITconvert::bad_return) {
        MTcell text = MFstring(MSITconvert::error_text(code));
        MTcell l = MFnewList(2);
        MFsetList(&l, 0, MFcopy(MFfail()));
        MFsetList(&l, 1, text);
        MFsig(l);
        return l;
    }
    kill_client();
    f.fail(MSITconvert::error_text(code));
}

// The table is searched by binary search: byte order of the names.
MDM_fun_t functions[] = {
    {"ZELdown", MFeval_numlink_ZELdown, MDM_FUN_HIDDEN},
    {"ZELendComputing", MFeval_numlink_ZELendComputing, MDM_FUN_HIDDEN},
    {"ZELisComputing", MFeval_numlink_ZELisComputing, MDM_FUN_HIDDEN},
    {"ZELkillclient", MFeval_numlink_ZELkillclient, MDM_FUN_HIDDEN},
    {"ZELstart", MFeval_numlink_ZELstart, MDM_FUN_HIDDEN},
    {"ZELstartComputing", MFeval_numlink_ZELstartComputing, MDM_FUN_HIDDEN},
    {"doc", MFeval_numlink_doc, 0},
    {"fromscilab", MFeval_numlink_fromscilab, MDM_FUN_HIDDEN},
    {"initmod", MFeval_numlink_initmod, MDM_FUN_HIDDEN},
    {"isup", MFeval_numlink_isup, MDM_FUN_HIDDEN},
    {"stop", MFeval_numlink_stop, 0},
    {"toscilab", MFeval_numlink_toscilab, MDM_FUN_HIDDEN},
};

}  // namespace

void MSIerror(const char* text) {
    const std::string message = std::string(text) + " [numlink::" + current + "]";
    MFerror(message.c_str());
}

MTcell MSIcall(const char* name, long n, ...) {
    MSIref f(MFeval(MF(name)));
    va_list ap;
    va_start(ap, n);
    MTcell r = MDM_entry<MTcell (*)(MTcell, long, va_list)>(MDMI_MFcall1)(f, n, ap);
    va_end(ap);
    return r;
}

void MSIhandleSignals() {
    if (MSI_take_interrupt()) {
        MSI_restore_int_handler();
        kernel_error(1102, "using hardware floats");
    }
    if (!MSI_take_child_death()) return;
    if (MSIVwaskilled) {
        MSIVwaskilled = false;
        return;
    }
    if (MSI_SCILAB_PID > 0) {
        int status = 0;
        if (waitpid(MSI_SCILAB_PID, &status, WNOHANG) != MSI_SCILAB_PID) return;
    }
    const bool computing = MSIVisComputing;
    kill_client();
    MSIVwaskilled = false;
    if (computing) MSIerror("The Scilab client died unexpectedly. Please repeat the computation");
}

extern "C" void MDM_V320() {}

extern "C" int MDM_modul_init(long version, uint32_t* signature, const char** info, uint32_t* attributes,
                              uint32_t* count, MDM_fun_t** table, MDMT_object object) {
    if (version != MDM_KERNEL_VERSION)
        reinterpret_cast<void (*)(const char*)>(object(MDMI_MFputs, __FILE__, __LINE__))(
            "Warning: Module 'numlink' was created for R-3.2.0-0\n         You may need to recompile it.\n");
    MDM_MODULE_INIT(object);
    Dl_info where;
    if (dladdr(reinterpret_cast<void*>(&MDM_V320), &where) && where.dli_fname) {
        char* full = realpath(where.dli_fname, nullptr);
        module_dir = full ? full : where.dli_fname;
        std::free(full);
        module_dir.erase(module_dir.find_last_of('/') + 1);
    }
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
