// A small kernel for the tests of the file modules: the store, numbers over
// the arithmetic library, identifiers and frames, the evaluator with the
// registered built-ins, the output module with stand-in printers, an
// evaluating parser and the file module itself, in a fresh temporary
// folder per test. Doubles stand in for what later parts provide: the save
// format (objects kept in a table of this file, their numbers written to
// the stream), sysassign and sysdelete, a recording built-in mark, and
// slot(MathContent, "create").
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/mca_services.h"
#include "main/msy_register.h"
#include "base/mcl_bytestream.h"
#include "io/mfo_file.h"
#include "io/mfo_tar.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_builders.h"
#include "doubles_output.h"
#include "doubles_text.h"
#include "files_fixture.h"
#include "lang/mev_frame.h"

namespace kxfiles {

// Declared ahead of the unnamed namespace because helpers there use them before they are defined:
// printed calls show, while slot and bind call exec.
std::string show(MMMTheader* x);
MMMTheader* exec(const char* name, MEVT_builtin_fn fn);

// capture appends to gMessages and gCodes together, so entry i of both belongs to the same
// message.
std::vector<std::string> gMessages;
std::vector<int32_t> gCodes;
// The four gMark vectors grow in step, one entry per recorded mark call, so the same index in each
// describes the same call.
std::vector<std::string> gMarks;
std::vector<bool> gMarkQuiet;
std::vector<long> gMarkDebug;
std::vector<bool> gMarkWarn;
std::string gSink;
std::string gDir;
std::vector<std::string> gSaveLog;

namespace {

// Neither setUp nor tearDown resets this, so numbers keep rising from test to test and exec cells
// made through exec never share one.
int32_t gNextCode = 9700;

// What setUp replaces and tearDown puts back. The services sit behind a pointer so that tearDown
// decides when they are let go, rather than the end of a scope.
struct Saved {
    std::unique_ptr<kxtest::SavedServices> services;
    MIOT_text_sink sink;
    void (*exitHook)();
} gSaved;

// Borrowed: no reference is added, so a caller that keeps or returns the son must MMMcopy it, as
// create and sysassign do.
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

void capture(int32_t code, const char* text) {
    gCodes.push_back(code);
    gMessages.emplace_back(text);
}

void sink(const char*, const char* text) { gSink += text; }

// --- the identifier dump of write (a call up into the system module) ---
void dumpIdents(int32_t kind, MCLT_bytestream* s) {
    // The kind goes only into the log: kind 2 logs "dump 2", while the stream gets the same "dump"
    // line for any kind.
    gSaveLog.push_back("dump " + std::to_string(kind));
    s->io_fputs("dump\n");
}

// --- printers -----------------------------------------------------------------------
using kxout::atom;

std::string printed(MMMTheader* x) {
    // Strings follow the output module's quoting switch: bare characters when MIOV_STRING_UNQUOTED
    // is set, otherwise the quoted form that show gives.
    if (MTR_is_cat(x, DOM_STRING))
        return MIOV_STRING_UNQUOTED ? MSR_get_string(x) : show(x);
    return show(x);
}

MMMTheader* printValue(MMMTheader* x, long) { return atom(printed(x)); }

MMMTheader* printCall(MMMTheader** e, MMMTheader*, long, MMMTheader*) { return atom(show(*e)); }

// --- built-in doubles --------------------------------------------------------------
// mark(...): records its evaluated arguments and the state of the file
// module; NULL.
MMMTheader* mark(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec);
    // When the call is already answered, its result is passed on and nothing is recorded, so
    // gMarks counts only the calls that got as far as their arguments.
    if (args.answered()) return args.release();
    gMarks.push_back(kxtest::arguments(args, show));
    // The switches are sampled while the call runs, so a test can see what was in force during a
    // read even if it is put back afterwards.
    gMarkQuiet.push_back(MFOV_QUIET);
    gMarkDebug.push_back(ZELV_env.getDebugMode());
    gMarkWarn.push_back(MEVV_pref.warnChanges != 0);
    return MMMcopy(ZELV_CAT_NULL);
}

// fail(code): raises the error code.
MMMTheader* fail(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    // Son 0 is the operator, so the code is son 1. No return follows: the function relies on
    // MEV_set_error leaving by an exception, which errorOf catches as MEVT_error.
    MEV_set_error(ZELV_services.int_value(son(args.get(), 1)), "fail");
}

// interrupt(): a user interrupt arrives.
MMMTheader* interrupt(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    // Only the flag is raised; the call itself ends normally with NULL, and reacting is left to
    // whoever looks at the flag next.
    ZELV_env.setUserInterrupt(true);
    return MMMcopy(ZELV_CAT_NULL);
}

// sysassign(x, v) and sysdelete(x), the arguments as they stand; a value
// hold(v) is stored as v.
MMMTheader* sysassign(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    MMMTheader* value = son(call, 2);
    // One level of hold is stripped: hold(a) stores a, and hold(hold(a)) stores hold(a). The
    // arguments are not evaluated here, so the wrapper is still present.
    if (MTR_is_expr(value, ID_hold)) value = son(value, 1);
    MPE_write_val(son(call, 1), value, 0);
    return MMMcopy(value);
}

MMMTheader* sysdelete(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    MMMfree(MID_replace_ident_val(son(call, 1), nullptr, 4, MFRV_CURRENT_FRAME, false));
    return MMMcopy(ZELV_CAT_NULL);
}

// create(...): the list of its arguments, as MathContent::create stands in.
MMMTheader* create(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call args(call, context, flags, exec);
    if (args.answered()) return args.release();
    // The counter includes the operator: create(a, b) has three sons, so n is 2 and the list takes
    // sons 1 and 2.
    const size_t n = MMMcounter(args.get()) - 1;
    MMMTheader* l = MTR_new_cat_stat_list(n);
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(l, i) = MMMcopy(son(args.get(), i + 1));
    // The signature is computed last, once the elements it covers are in place.
    MSG_sig(l);
    return l;
}

// slot(d, name): the built-in create for slot(MathContent, "create").
MMMTheader* slot(MMMTheader*, int32_t, int32_t, MMMTheader*) { return exec("create", create); }

// Binds name in the root frame to a function environment calling fn.
void bind(const char* name, MEVT_builtin_fn fn) {
    MNST_ref fenv(kxtest::funcEnv(exec(name, fn)));
    kxtest::bindRoot(name, fenv.get());
}

std::string number(MMMTheader* x) {
    MCAT_stack_mark mark;
    char buf[64];
    switch (MTR_cat(x)) {
    case DOM_INT:
        return std::to_string(MCA_int_value(x));
    case CAT_BIG_INT:
        // Going through a double keeps about 53 bits, so 2^53 + 1 shows as 9007199254740992; the
        // buffer also cuts the text at 63 characters. Compare large values by other means.
        std::snprintf(buf, sizeof buf, "%.0f", MCAP::gtodouble(MCA_cat_to_pari(x)));
        return buf;
    case DOM_FLOAT:
        // The special values are recognised by comparison with their shared cells before any
        // conversion to a double is tried.
        if (MCM_equal_intern(x, MCAC_rd_nan)) return "RD_NAN";
        if (MCM_equal_intern(x, MCAC_rd_inf)) return "RD_INF";
        if (MCM_equal_intern(x, MCAC_rd_ninf)) return "RD_NINF";
        std::snprintf(buf, sizeof buf, "%g", MCAP::gtodouble(MCA_cat_to_pari(x)));
        // %g drops a zero fraction, so 2.0 comes out as "2" and gets ".0" back to stay distinct
        // from the integer 2. Texts such as "0.5" or "1e+20" already hold a point or an exponent
        // and stay as they are.
        return std::string(buf) + (std::strpbrk(buf, ".e") ? "" : ".0");
    default:
        return "number";
    }
}

}  // namespace

MMMTheader* exec(const char* name, MEVT_builtin_fn fn) {
    return kxtest::builtinExec(name, fn, gNextCode++);
}

std::string show(MMMTheader* x) { return kxtest::text(x, {"<null>", number, nullptr, "<cat "}); }

MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args) {
    std::vector<MMMTheader*> v(args);
    // The arguments are taken over by the new call; the operator is not, so the local reference
    // releases it.
    MNST_ref op(ident(name));
    return MTR_build_cat_expr_array(op.get(), v.size(), v.data());
}

// Calls fn directly, not through the evaluator's lookup by name. The call and exec cells are
// released on return and also when fn throws; the result is a new reference for the caller.
MMMTheader* invoke(MEVT_builtin_fn fn, const char* name, std::initializer_list<MMMTheader*> args) {
    MNST_ref c(call(name, args));
    MNST_ref e(exec(name, fn));
    return fn(c.get(), MEV_CTX_ARG, 0, e.get());
}

std::string run(MEVT_builtin_fn fn, const char* name, std::initializer_list<MMMTheader*> args) {
    MNST_ref r(invoke(fn, name, args));
    return show(r.get());
}

int32_t errorOf(MEVT_builtin_fn fn, const char* name, std::initializer_list<MMMTheader*> args) {
    MNST_ref c(call(name, args));
    MNST_ref e(exec(name, fn));
    try {
        MMMfree(fn(c.get(), MEV_CTX_ARG, 0, e.get()));
    } catch (const MEVT_error& err) {
        // The pending error is cleared once caught, so that it does not carry over into the test's
        // next call.
        MEVV_ERROR = 0;
        return err.code;
    }
    return 0;
}

// Takes over value, unlike the assign of the other kernels: a freshly built cell can be passed
// straight in, but must not be used afterwards unless the caller holds another reference.
void assign(const char* name, MMMTheader* value) {
    MNST_ref id(ident(name));
    MMMfree(MID_replace_ident_val(id.get(), value, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(value);
}

std::string valueOf(const char* name) {
    MNST_ref id(ident(name));
    MNST_ref v(MID_read_ident_val(id.get()));
    return v.get() ? show(v.get()) : "<none>";
}

std::string path(const std::string& name) { return gDir + "/" + name; }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives "", the same as an
// empty one.
std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string fixture(const char* name) {
    const char* root = std::getenv("KALIX_FIXTURES");
    std::string dir;
    // An empty KALIX_FIXTURES counts as unset. The fallback starts from this source's own folder:
    // x/support/doubles_files.cpp leads to x/support/../fixtures/files/name.
    if (root && *root) {
        dir = root;
    } else {
        dir = __FILE__;
        dir = dir.substr(0, dir.rfind('/')) + "/../fixtures";
    }
    return dir + "/files/" + name;
}

// -1 stands for any result that is not a DOM_INT, for example FAIL.
int32_t handleValue(MMMTheader* h) { return MTR_is_cat(h, DOM_INT) ? ZELV_services.int_value(h) : -1; }

void setUp() {
    // Must come first: the steps below overwrite the services and the sink, and tearDown can only
    // restore what was captured before that.
    gSaved = Saved{std::make_unique<kxtest::SavedServices>(), MIOV_no_client_sink,
                   MEVV_error_exit_hook};
    // mkdtemp writes the chosen name over the X's, hence a writable array. If it fails, gDir
    // becomes /tmp itself, a case tearDown has to tell apart.
    char tmpl[] = "/tmp/kxfiles.XXXXXX";
    gDir = mkdtemp(tmpl) ? tmpl : "/tmp";

    // Whatever an earlier test left in the cached path values is not ours.
    ZELV_env.writePathValue = nullptr;
    ZELV_env.packPathValue = nullptr;
    kxtest::bootIdentifiers({"MGS/flatten", "MEV/eval"});
    MEVV_ERROR = 0;
    MEVV_print_error_hook = capture;
    kxtest::add("MSY");

    // Starting from the empty table drops printers left by an earlier test; only the kinds set
    // below have one.
    MIOV_printers = MIOV_no_printers;
    MIOV_printers.print_number = printValue;
    MIOV_printers.out_cat_string = printValue;
    MIOV_printers.out_cat_ident = printValue;
    MIOV_printers.out_cat_stat_list = printValue;
    MIOV_printers.out_cat_nil = printValue;
    MIOV_printers.out_stand_sys_func = printCall;
    kxtest::add("MIO/out");
    // Statements of files read print their results as the program's do.
    ZELV_lang_services.print_result = MIO_print_result;
    MIOV_no_client_sink = sink;
    MIOV_OUTPUT = nullptr;
    MIOV_OUTPUT_TEXT.clear();
    MIOV_ACT_LEN = 1;

    kxtest::add("MPA");

    kxtest::add("MFO");
    kxtest::add("MSV");
    ZELV_services.dump_idents = dumpIdents;
    // Every file counts as unsigned, whatever its name or contents.
    ZELV_services.file_is_signed = [](const char*) { return false; };

    // Binding needs the root frame and the identifiers, so it follows the boot. The last four
    // names lead to the file module's own functions, so statements in files can call them.
    bind("mark", mark);
    bind("fail", fail);
    bind("interrupt", interrupt);
    bind("sysassign", sysassign);
    bind("sysdelete", sysdelete);
    bind("slot", slot);
    bind("fopen", MFO_eval_fopen);
    bind("fclose", MFO_eval_fclose);
    bind("fprint", MFO_eval_fprint);
    bind("fread", MFO_eval_fread);

    ZELV_env.setStatusContinue();
    ZELV_env.setDebugOff();
    ZELV_env.setUserInterrupt(false);
    ZELV_env.setBlockUserInterrupts(true);
    ZELV_env.set_READ_FILENAME(nullptr);
    // Cleared at the end so that anything recorded while the kernel came up does not show in the
    // test.
    gMessages.clear();
    gCodes.clear();
    gMarks.clear();
    gMarkQuiet.clear();
    gMarkDebug.clear();
    gMarkWarn.clear();
    gSink.clear();
    gSaveLog.clear();
}

void tearDown() {
    MEVV_ACT_ENV = nullptr;
    // A test may stop inside another frame. The switch back needs the frames alive, so it precedes
    // the reset; the check covers a set-up that never made a root frame.
    if (MFRV_ROOT_FRAME) MFR_change_currentFrame(MFRV_ROOT_FRAME, false);
    // Freed while the store is still up, and nulled so that no pointer into it outlives the reset.
    MMMfree(ZELV_env.writePathValue);
    MMMfree(ZELV_env.packPathValue);
    ZELV_env.writePathValue = nullptr;
    ZELV_env.packPathValue = nullptr;
    kxtest::reset();
    // Put back only after the reset, which therefore still runs with the services the test used.
    gSaved.services.reset();
    MIOV_no_client_sink = gSaved.sink;
    MEVV_error_exit_hook = gSaved.exitHook;
    MIOV_OUTPUT = nullptr;
    MEVV_pref.secureKernel = 0;
    MEVV_pref.signedLibOnly = 0;
    MEVV_pref.warnChanges = 0;
    ZELV_env.optSignedLib = false;
    ZELV_env.setStatusContinue();
    ZELV_env.setDebugOff();
    ZELV_env.setUserInterrupt(false);
    ZELV_env.setBlockUserInterrupts(true);
    ZELV_env.set_READ_FILENAME(nullptr);
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_ERROR = 0;
    MEVV_ASSIGNED = 0;
    MEVV_ACT_DEPTH = 0;
    std::error_code ec;
    // The shared /tmp of the fallback must never be removed, only a folder made by mkdtemp. The
    // error code overload reports a failed removal through ec, which is ignored, instead of
    // throwing.
    if (gDir != "/tmp") std::filesystem::remove_all(gDir, ec);
}

}  // namespace kxfiles
