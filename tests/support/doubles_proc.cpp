// Fixture of the procedure tests: the statement fixture with the
// procedure interpreter, _procdef, args and _act_proc_env installed, and
// three recording built-ins: level() (the current LEVEL), trap(x) (x
// evaluated under a catch point, FAIL after an error) and pack(...) (its
// evaluated arguments; _range is bound to it as well), with hold(x) and a
// testtype(x, T) that knows DOM_INT only.
#include <cstring>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "lang/mev_control.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_proc.h"
#include "lang/mid_ident.h"
#include "lang/mfr_frame.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_builders.h"

#include "doubles_stmt.h"
#include "doubles_proc.h"

namespace kxproc {

namespace {

long gCode = 91000;
int32_t gMaxDepth = 0;

MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

void bind(const char* name, MEVT_builtin_fn fn, MMMTheader* code = nullptr) {
    if (!code) code = MTR_new_code(MTR_code_fn(fn), gCode++);
    MNST_ref fenv(kxtest::funcEnv(kxtest::builtinExec(name, code)));
    kxtest::bindRoot(name, fenv.get());
}

MMMTheader* level(MMMTheader*, int32_t, int32_t, MMMTheader*) { return MCA_new_int(MEVV_LEVEL); }

MMMTheader* trap(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    if (MMMcounter(call) != 2) MEV_set_error(1004, "trap");
    MMMTheader* arg = son(call, 1);
    return MEV_catch([&]() { return MEV_eval_any(arg, MEV_CTX_ARG, 0); },
                     [](int32_t) {
                         MEVV_ERROR = 0;
                         return MMMcopy(ZELV_CAT_FAILED);
                     });
}

// pack(...): the call with its arguments evaluated and flattened.
MMMTheader* pack(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    int32_t first = 0;
    return MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first);
}

// hold(x): x as it stands.
MMMTheader* hold(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    if (MMMcounter(call) != 2) MEV_set_error(1004, "hold");
    return MMMcopy(son(call, 1));
}

// testtype(x, DOM_INT): TRUE for an integer, else FALSE.
MMMTheader* testtype(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    int32_t first = 0;
    MNST_ref a(MEV_eval_args(call, 0, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, flags, &first));
    if (MMMcounter(a.get()) != 3) MEV_set_error(1004, "testtype");
    MMMTheader* t = son(a.get(), 2);
    const bool ok = MNS_is_ident(t) && std::string(MNS_ident_text(t)) == "DOM_INT" &&
                    MTR_is_cat(son(a.get(), 1), DOM_INT);
    return MMMcopy(ok ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

// The running procedure's name, for the context line of messages.
bool procname(std::string& name) {
    MMMTheader* env = MEVV_ACT_ENV;
    if (!env || !MPE_is_env(env)) return false;
    MMMTheader* n = son(env, static_cast<size_t>(MPE_word(env, MPE_W_VAR_BASE)));
    name = MNS_is_ident(n) ? MNS_ident_text(n) : "anonymous";
    return true;
}

}  // namespace

void setUp() {
    kxstmt::setUp();
    MTRTfunction f = MTR_code_fn(MEV_eval_interpreter);
    std::memcpy(MEVV_INTERPRETER->getMem(), &f, sizeof f);
    bind("_procdef", MEV_eval_procdef);
    bind("args", MEV_eval_sys_func_args);
    bind("_act_proc_env", MEV_eval_act_proc_env);
    bind("level", level);
    bind("trap", trap);
    bind("pack", pack);
    bind("_range", pack);
    bind("hold", hold);
    bind("testtype", testtype);
    // The statement sequence under its own code number, which noExpose
    // procedures recognise.
    MMMTheader* seq = MTR_new_code(MTR_code_fn(MES_eval_stmtseq), MTR_CODE_MES_eval_stmtseq);
    MTRTfunction g = MTR_code_fn(MES_eval_stmtseq);
    std::memcpy(seq->getMem(), &g, sizeof g);
    bind("_stmtseq", MES_eval_stmtseq, seq);
    kxtest::add("MEV/proc");
    gMaxDepth = MEVV_MAXDEPTH;
    ZELV_REAL_PROC_DEPTH = 0;
    MEVV_error_procname_hook = procname;
}

void tearDown() {
    MEVV_error_procname_hook = nullptr;
    MEVV_MAXDEPTH = gMaxDepth;
    ZELV_REAL_PROC_DEPTH = 0;
    kxstmt::tearDown();
}

}  // namespace kxproc
