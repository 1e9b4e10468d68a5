// Registration of the built-ins: the environments bound to the names, the
// code numbers behind them, the system-function table, reset, the shared
// cells, the pending entries and the operator names of messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "main/msy_register.h"
#include "lang/mev_header.h"
#include "arith/mca_services.h"
#include "out/mio_dispatch.h"
#include "out/mio_out.h"
#include "lang/mee_domain.h"
#include "main/mut_utils.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "kernel_error.h"

namespace {

// Messages raised by the kernel land here through capture(). The list is shared by the whole file,
// so SetUp empties it, and a test that checks the exact count clears it again just before
// provoking the error.
std::vector<std::string> gPrinted;

// Has the signature MEVV_print_error_hook expects. The number is ignored and the text is copied
// into a std::string, so the caller's buffer need not outlive the call.
void capture(int32_t, const char* text) { gPrinted.emplace_back(text); }

// The result is borrowed from x: no reference is added, so it must not be freed and is good only
// while x is held.
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// The value of a name in the current frame (new reference) or null.
MMMTheader* valueOf(const char* name) {
    // The identifier serves the lookup alone and goes back at once; the value carries its own
    // reference, which the caller must free.
    MMMTheader* id = MTR_new_cat_ident(name);
    MMMTheader* v = MID_read_ident_val(id);
    MMMfree(id);
    return v;
}

// Anything but a DOM_STRING gives "?", so a wrong cell fails the comparison with a readable text
// instead of being read as a string.
std::string text(MMMTheader* s) { return MTR_is_cat(s, DOM_STRING) ? MSR_get_string(s) : "?"; }

// Goes from a code cell back to its registered number, the reverse of MTR_find_code_for_number.
// The number arrives as a cell with its own reference, hence the free after reading it.
int32_t numberOf(MMMTheader* code) {
    MMMTheader* n = MTR_find_number_for_code(code);
    const int32_t v = ZELV_services.int_value(n);
    MMMfree(n);
    return v;
}

// Compares addresses of variables, not the cells they hold, because the root table stores pointers
// to the variables. A variable that is null at the moment can therefore still be found as a root.
bool isRoot(MMMTheader** variable) {
    MMMTheader*** roots = reinterpret_cast<MMMTheader***>(MMMVroot_table->getMem());
    for (size_t i = 0; i < MMMVroot_count; ++i)
        if (roots[i] == variable) return true;
    return false;
}

// Every descriptor name in walk order.
std::vector<std::string> walkNames() {
    // The position of a name in this list is also its slot in MSYV_sys_func_envs; envOf and the
    // reset test rely on that to find an environment by name.
    std::vector<std::string> names;
    for (const MSYT_builtin& d : MSYV_builtins) names.emplace_back(d.name);
    return names;
}

// The kernel error raised by fn, 0 when none.
using kxtest::errorOf;

class MsyRegister : public ::testing::Test {
protected:
    // The order counts: the arithmetic settings are in place before MCA is added, the frame
    // pointers are cleared before MFR, and MSY comes last because it binds names in the current
    // frame.
    void SetUp() override {
        ZELV_services = ZELV_default_services;
        kxtest::boot("MTR");
        ZELV_env.arithStackSize = 1000000;
        ZELV_env.primeLimit = 1000;
        MCA_set_digits(10);
        kxtest::add("MCA");
        kxtest::add("MNS");
        MFRV_ROOT_FRAME = nullptr;  // whatever an earlier test left
        MFRV_CURRENT_FRAME = nullptr;
        kxtest::add("MFR");
        kxtest::add("MID/ident");
        gPrinted.clear();
        MEVV_ERROR = 0;
        // Installed before MSY is added, so a message raised during registration is captured too.
        MEVV_print_error_hook = capture;
        // The count is global to the process; TearDown writes it back so that errors provoked here
        // do not show up in the next test.
        savedInternal_ = MEVV_internal_error_cnt;
        kxtest::add("MSY");
    }
    // Takes the modules down in the reverse order of SetUp. MSY goes first because its cells rest
    // on the others, and the services table is restored only after the last exit.
    void TearDown() override {
        MSY_exit();
        MFR_exit();
        MNS_exit();
        MCA_exit();
        MTR_exit();
        ZELV_services = ZELV_default_services;
        MEVV_print_error_hook = MEV_default_print_error;
        MEVV_internal_error_cnt = savedInternal_;
        MEVV_ERROR = 0;
    }
    int32_t savedInternal_ = 0;
};

TEST_F(MsyRegister, SlotsHoldTheEnvironmentsBoundToTheNamesInWalkOrder) {
    const std::vector<std::string> names = walkNames();
    ASSERT_EQ(names.size(), MSY_BUILTIN_COUNT);
    // A set drops duplicates, so equal sizes prove the names distinct. Two descriptors with one
    // name would compete for a single binding, and the identity check below could not hold for
    // both.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    ASSERT_NE(MSYV_sys_func_envs, nullptr);
    EXPECT_EQ(MSYV_sys_func_envs->getType(), MMM_SYSFUNC_TABLE);
    // The table has a fixed 340 slots however many built-ins there are; the used ones come first,
    // in walk order.
    ASSERT_EQ(MMMcounter(MSYV_sys_func_envs), 340u);
    for (size_t k = 0; k < names.size(); ++k) {
        MMMTheader* fenv = son(MSYV_sys_func_envs, k);
        ASSERT_TRUE(MTR_is_cat(fenv, DOM_FUNC_ENV)) << names[k];
        MMMTheader* bound = valueOf(names[k].c_str());
        // Identity, not equality: the name must be bound to the very cell in the table, since
        // reset rebinds from there.
        EXPECT_EQ(bound, fenv) << names[k];
        MMMfree(bound);
        // Son 0 of an environment is its evaluation executor, and son 2 of that executor is the
        // name.
        EXPECT_EQ(text(son(son(fenv, 0), 2)), names[k]);
    }
    // The slots behind the last built-in must stay null rather than hold leftovers.
    for (size_t k = names.size(); k < 340; ++k) EXPECT_EQ(son(MSYV_sys_func_envs, k), nullptr);
    // Statements first, then arithmetic, operators and plain built-ins.
    EXPECT_EQ(names[0], "_index");
    // These fixed positions pin the walk order, so inserting a descriptor ahead of one of them
    // shows up here.
    EXPECT_EQ(names[23], "DOM_INTERVAL::ln");
    EXPECT_EQ(names[63], "_mod");
    EXPECT_EQ(names[86], "_procdef");
}

TEST_F(MsyRegister, AllCodesAreRegisteredOneToOne) {
    // Both sets must end up with MTR_CODE_COUNT members. If two numbers shared a cell or a
    // function, the matching set would come out one short.
    std::set<MMMTheader*> cells;
    std::set<MTRTfunction> functions;
    for (const MTRT_code_number& c : MTRV_code_numbers) {
        MMMTheader* code = MTR_find_code_for_number(c.number);
        ASSERT_NE(code, nullptr) << c.name;
        EXPECT_EQ(code->getType(), MMM_CODE);
        cells.insert(code);
        functions.insert(MTR_code_function(code));
        // The set keeps the bare address for counting only; it is not followed after this free.
        MMMfree(code);
    }
    EXPECT_EQ(cells.size(), MTR_CODE_COUNT);
    EXPECT_EQ(functions.size(), MTR_CODE_COUNT);
}

// Save files and mcode carry code numbers: every number keeps its function
// and its built-in for good. The golden list holds one line per number:
// number, function, built-in name (- when the code is no built-in's own).
TEST(MsyCodeNumbers, MatchTheGoldenList) {
    // The directory must be given: an unset or empty variable fails the test rather than skipping
    // it.
    const char* fixtures = std::getenv("KALIX_FIXTURES");
    ASSERT_TRUE(fixtures && *fixtures);
    const std::string path = std::string(fixtures) + "/builtin_codes.txt";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::vector<std::string> golden;
    // Blank lines and lines starting with # are dropped, so the line number in a failure message
    // counts entries, not lines of the file.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') golden.push_back(line);

    std::map<int32_t, std::string> builtin;
    // A built-in with a routine is entered under its routine's number, because its evaluation code
    // is a dispatcher and not its own. Thus sin is entered under 1317 and not under 1001.
    for (const MSYT_builtin& d : MSYV_builtins)
        builtin[d.routine ? d.routine_code : d.code] = d.name;
    std::vector<std::string> built;
    // Lines are built in the order of MTRV_code_numbers, so the golden list must keep that order
    // as well as the numbers.
    for (const MTRT_code_number& c : MTRV_code_numbers) {
        const auto b = builtin.find(c.number);
        built.push_back(std::to_string(c.number) + " " + c.name + " " +
                        (b == builtin.end() ? "-" : b->second));
    }
    // Every line on its own, so that a failure names the number.
    for (size_t i = 0; i < std::max(golden.size(), built.size()); ++i) {
        EXPECT_EQ(i < built.size() ? built[i] : "(none)", i < golden.size() ? golden[i] : "(none)")
            << "line " << i + 1 << " of the code numbers";
        // One inserted or missing entry shifts all the lines behind it, so the comparison stops at
        // the first difference. When one list is merely longer, each surplus line is still
        // reported against "(none)".
        if (i < built.size() && i < golden.size() && built[i] != golden[i]) break;
    }
}

TEST_F(MsyRegister, SinIsTheTranscendentalDispatcherWithItsRoutine) {
    MMMTheader* fenv = valueOf("sin");
    ASSERT_TRUE(MTR_is_cat(fenv, DOM_FUNC_ENV));
    MMMTheader* exec = son(fenv, 0);
    ASSERT_TRUE(MTR_is_cat(exec, DOM_EXEC));
    // The four sons are the dispatcher's code, the routine's code, the name and NIL. The
    // dispatcher is called first and finds the routine it has to apply in son 1.
    ASSERT_EQ(MMMcounter(exec), 4u);
    EXPECT_EQ(numberOf(son(exec, 0)), 1001);
    EXPECT_EQ(numberOf(son(exec, 1)), 1317);
    EXPECT_EQ(MTR_code_function(son(exec, 1)), MTR_code_fn(MCAP::gsin));
    EXPECT_EQ(text(son(exec, 2)), "sin");
    EXPECT_TRUE(MTR_is_cat(son(exec, 3), DOM_NIL));

    // The output executor is laid out differently: printer code, priority, symbol, name. With no
    // operator symbol the third son is NIL and the priority 0.
    MMMTheader* out = son(fenv, 1);
    ASSERT_EQ(MMMcounter(out), 4u);
    EXPECT_EQ(numberOf(son(out, 0)), 1101);
    EXPECT_EQ(ZELV_services.int_value(son(out, 1)), 0);
    EXPECT_TRUE(MTR_is_cat(son(out, 2), DOM_NIL));
    EXPECT_EQ(text(son(out, 3)), "sin");

    MMMTheader* key = MTR_new_cat_string("type");
    // The value found under "type" is borrowed from the environment, so only the key is freed.
    EXPECT_EQ(text(MEV_func_env_in(fenv, key)), "sin");
    MMMfree(key);

    // What a save file or mcode carries comes back as the same cells.
    MMMTheader* dispatcher = MTR_find_code_for_number(1001);
    MMMTheader* routine = MTR_find_code_for_number(1317);
    EXPECT_EQ(dispatcher, son(exec, 0));
    EXPECT_EQ(routine, son(exec, 1));
    MMMfree(dispatcher);
    MMMfree(routine);
    // Freed last, because exec and out are borrowed from it and are still compared above.
    MMMfree(fenv);
}

TEST_F(MsyRegister, OutputExecsCarryPrinterPriorityAndSymbol) {
    struct Case {
        const char* name;
        int32_t eval_code;
        int32_t out_code;
        int32_t priority;
        const char* symbol;  // null: NIL
    };
    // The rows cover built-ins with an operator symbol, those with a priority but no symbol
    // (_assign), and plain ones with printer 1101, priority 0 and NIL.
    const Case cases[] = {
        {"_plus", 817, 1100, 1000, " + "},      {"_stmtseq", 913, 1100, 10, "; "},
        {"_exprseq", 809, 1100, 20, ", "},      {"_assign", 900, 1102, 3000, nullptr},
        {"slot", 803, 1105, 0, "::"},           {"_not", 105, 1120, 300, "not "},
        {"_negate", 828, 1122, 1000, "_negate"}, {"_invert", 829, 1121, 1100, "_invert"},
        {"_divide", 830, 1124, 1100, "_divex"}, {"_subtract", 831, 1123, 1100, "_invert"},
        {"table", 2040, 1101, 0, nullptr},      {"fopen", 302, 1101, 0, nullptr},
        {"nextprime", 1000, 1101, 0, nullptr},  {"DOM_INTERVAL::abs", 401, 1101, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MMMTheader* fenv = valueOf(c.name);
        ASSERT_TRUE(MTR_is_cat(fenv, DOM_FUNC_ENV));
        MMMTheader* exec = son(fenv, 0);
        MMMTheader* out = son(fenv, 1);
        EXPECT_EQ(numberOf(son(exec, 0)), c.eval_code);
        EXPECT_EQ(numberOf(son(out, 0)), c.out_code);
        EXPECT_EQ(ZELV_services.int_value(son(out, 1)), c.priority);
        if (c.symbol)
            EXPECT_EQ(text(son(out, 2)), c.symbol);
        else
            EXPECT_TRUE(MTR_is_cat(son(out, 2), DOM_NIL));
        EXPECT_EQ(text(son(out, 3)), c.name);
        // Only arithmetic built-ins carry a routine.
        EXPECT_EQ(MTR_is_cat(son(exec, 1), DOM_NIL), c.eval_code != 1000 && c.eval_code != 401);
        // A zero signature would mean the environment was never signed after its sons were filled
        // in.
        EXPECT_NE(fenv->getSig(), 0u);
        MMMfree(fenv);
    }
}

TEST_F(MsyRegister, ModulesThatExistKeepTheirOwnFunctions) {
    // Each name must run the listed function itself, so the function pointer behind the evaluation
    // code is compared and not only its number.
    const std::pair<const char*, MTRTfunction> cases[] = {
        {"table", MTR_code_fn(MTA_eval_table_call)},
        {"_frame", MTR_code_fn(MFR_eval_frame)},
        {"properties", MTR_code_fn(MID_eval_properties)},
        {"frandom", MTR_code_fn(MCA_eval_frandom)},
    };
    for (const auto& c : cases) {
        MMMTheader* fenv = valueOf(c.first);
        ASSERT_TRUE(MTR_is_cat(fenv, DOM_FUNC_ENV)) << c.first;
        EXPECT_EQ(MTR_code_function(son(son(fenv, 0), 0)), c.second) << c.first;
        MMMfree(fenv);
    }
}

TEST_F(MsyRegister, ModuleExecutorRefusesAnExecutorWithoutNames) {
    gPrinted.clear();
    MMMTheader* hook = MTR_find_code_for_number(MTR_CODE_MDM_eval_exec);
    // Codes store a general function pointer; it has to be cast back to its real type before it
    // may be called.
    auto exec = reinterpret_cast<MEVT_builtin_fn>(MTR_code_function(hook));
    // The last argument is the executor, from which the module and function names would come.
    // Passing null must end in error 1005 and a single message, not in a read through the null
    // pointer.
    EXPECT_EQ(errorOf([&] { exec(ZELV_CAT_NULL, 22, 0, nullptr); }), 1005);
    ASSERT_EQ(gPrinted.size(), 1u);
    EXPECT_EQ(gPrinted[0], "Error: Illegal argument [module function]");
    MMMfree(hook);
}

MMMTheader* printString(MMMTheader*, long) { return MTR_new_cat_string("printed"); }
MMMTheader* printCall(MMMTheader**, MMMTheader*, long, MMMTheader*) {
    return MTR_new_cat_string("call");
}

TEST_F(MsyRegister, PrinterCodesCallThePrintersTheOutputModuleInstalled) {
    const MIOT_printers saved = MIOV_printers;
    MMMTheader* code = MTR_find_code_for_number(MTR_CODE_MIO_out_cat_string);
    // Both functions are fetched once, before the table changes. They must look into MIOV_printers
    // at each call, so the same pointers first fail and later reach the new printers.
    auto printer = reinterpret_cast<MIOT_cat_out>(MTR_code_function(code));
    MMMTheader* standard = MTR_find_code_for_number(MTR_CODE_MIO_out_stand_sys_func);
    auto callPrinter = reinterpret_cast<MIOT_op_out>(MTR_code_function(standard));

    // With an empty table the codes must raise 1035 instead of calling through a null entry.
    MIOV_printers = MIOV_no_printers;
    EXPECT_EQ(errorOf([&] { printer(ZELV_CAT_NIL, 0); }), 1035);
    EXPECT_EQ(errorOf([&] { callPrinter(nullptr, nullptr, 0, nullptr); }), 1035);

    MIOV_printers.out_cat_string = printString;
    MIOV_printers.out_stand_sys_func = printCall;
    MMMTheader* r = printer(ZELV_CAT_NIL, 0);
    EXPECT_EQ(text(r), "printed");
    MMMfree(r);
    r = callPrinter(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(text(r), "call");
    MMMfree(r);

    // The printer table is global and TearDown does not touch it, so it has to be put back here.
    MIOV_printers = saved;
    MMMfree(code);
    MMMfree(standard);
    MEVV_ERROR = 0;
}

TEST_F(MsyRegister, ResetRebindsReassignedNamesAndClearsTheModuleState) {
    MMMTheader* sinId = MTR_new_cat_ident("sin");
    MMMTheader* five = ZELV_services.new_int(5);
    // The call hands back the previous value, here the environment of sin. Freeing it drops only
    // that reference; the table still holds the cell, which is what lets reset bind the same one
    // again.
    MMMfree(MID_replace_ident_val(sinId, five, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(five);
    MMMTheader* v = valueOf("sin");
    // Makes sure the name really lost its environment, as otherwise the check after the reset
    // would prove nothing.
    EXPECT_TRUE(MTR_is_cat(v, DOM_INT));
    MMMfree(v);

    MSYV_TESTARGS = true;
    // The variable owns this new table, and the reset has to release it and leave null.
    MSYV_userinfo_level = MTA_new_table();
    MMMTheader* prefix = MTR_new_cat_string("x");
    MMMTheader* one = ZELV_services.new_int(1);
    // Both tables get an entry, so that a count of 0 after the reset shows each of them was
    // emptied.
    MAM_insert(&MSYV_ASS_MEM_GENIDENT, prefix, one);
    MAM_insert(&MSYV_rem_tab_norm_rat, prefix, one);
    MMMfree(prefix);
    MMMfree(one);

    MSY_reset();

    const std::vector<std::string> names = walkNames();
    // The position in walk order is the slot of sin in the table.
    const size_t slot = size_t(std::find(names.begin(), names.end(), "sin") - names.begin());
    v = valueOf("sin");
    EXPECT_EQ(v, son(MSYV_sys_func_envs, slot));
    EXPECT_TRUE(MTR_is_cat(v, DOM_FUNC_ENV));
    MMMfree(v);
    EXPECT_FALSE(MSYV_TESTARGS);
    EXPECT_EQ(MSYV_userinfo_level, nullptr);
    EXPECT_EQ(MAM_count(MSYV_ASS_MEM_GENIDENT), 0);
    EXPECT_EQ(MAM_count(MSYV_rem_tab_norm_rat), 0);
    MMMfree(sinId);
}

TEST_F(MsyRegister, SharedCellsAreMadeAndAreRoots) {
    for (const MSYT_shared_ident& id : MSYV_shared_idents) {
        ASSERT_TRUE(MNS_is_ident(*id.variable)) << id.name;
        EXPECT_STREQ(MNS_ident_text(*id.variable), id.name);
        // The variable itself must be registered, since the collector reaches the cell through it.
        EXPECT_TRUE(isRoot(id.variable)) << id.name;
    }
    EXPECT_STREQ(MNS_ident_text(ID__exprseq), "_exprseq");
    EXPECT_STREQ(MNS_ident_text(ID_hull), "hull");
    EXPECT_STREQ(MNS_ident_text(ID_DOM_SET), "DOM_SET");
    EXPECT_STREQ(MNS_ident_text(MSYV_STDLIB_IDENT), "stdlib");
    EXPECT_STREQ(MNS_ident_text(MSYV_GLOBAL_IDENT), "Global");
    // These are raw MMM_STRING cells, not DOM_STRING ones, so they are read with MTR_get_string;
    // the text() helper above is for DOM_STRING.
    EXPECT_EQ(MSYV_STR_PolyExpr->getType(), MMM_STRING);
    EXPECT_STREQ(MTR_get_string(MSYV_STR_PolyExpr), "PolyExpr");
    EXPECT_STREQ(MTR_get_string(MSYV_STR_RatExpr), "RatExpr");
    EXPECT_STREQ(MTR_get_string(MSYV_STR_All), "All");
    EXPECT_EQ(MAM_count(MSYV_ASS_MEM_GENIDENT), 0);
    EXPECT_EQ(MAM_count(MSYV_rem_tab_norm_rat), 0);
    EXPECT_EQ(MSYV_EPS, nullptr);
    EXPECT_EQ(MSYV_userinfo_level, nullptr);
    EXPECT_FALSE(MSYV_TESTARGS);
    // The list includes MSYV_EPS and MSYV_userinfo_level, which are null here: the variable is
    // registered in advance, so a cell stored later is covered at once.
    for (MMMTheader** g :
         {&MSYV_sys_func_envs, &MSYV_EPS, &MSYV_userinfo_level, &MSYV_ASS_MEM_GENIDENT,
          &MSYV_rem_tab_norm_rat, &MSYV_STR_PolyExpr, &MSYV_STR_RatExpr, &MSYV_STR_All,
          &MSYV_STDLIB_IDENT, &MSYV_GLOBAL_IDENT})
        EXPECT_TRUE(isRoot(g));

    // A second start-up registers no root twice.
    const size_t roots = MMMVroot_count;
    kxtest::restart("MSY");
    EXPECT_EQ(MMMVroot_count, roots);
}

TEST_F(MsyRegister, ExitReleasesEverySharedCell) {
    // TearDown calls MSY_exit again, so a second exit on released cells has to be harmless.
    MSY_exit();
    EXPECT_EQ(MSYV_sys_func_envs, nullptr);
    EXPECT_EQ(MSYV_ASS_MEM_GENIDENT, nullptr);
    EXPECT_EQ(MSYV_rem_tab_norm_rat, nullptr);
    EXPECT_EQ(MSYV_STR_All, nullptr);
    EXPECT_EQ(MSYV_GLOBAL_IDENT, nullptr);
    for (const MSYT_shared_ident& id : MSYV_shared_idents) EXPECT_EQ(*id.variable, nullptr);
    MSY_reset();  // nothing left to rebind
    EXPECT_EQ(MSYV_sys_func_envs, nullptr);
}

// Registration with the evaluator's domains up: names "P::s" are slots.
class MsyDomainSlots : public MsyRegister {
protected:
    // The base brings MSY up while there are no domains yet, so the prefixed names start out bound
    // only under their full names. Slots appear once MSY_bind_domain_slots or MSY_reset runs.
    void SetUp() override {
        MsyRegister::SetUp();
        kxtest::add("MEV/eval");
        kxtest::add("MEV/arith");
    }
    // The evaluator was added on top of the base modules and so leaves before them.
    void TearDown() override {
        MEE_exit();
        MEV_exit();
        ZELV_services = ZELV_default_services;
        MsyRegister::TearDown();
    }
    // The environment registered under name.
    static MMMTheader* envOf(const char* name) {
        // The result is borrowed from the table. The name must be a descriptor's: an unknown one
        // gives the index names.size(), just behind the last used slot.
        const std::vector<std::string> names = walkNames();
        return son(MSYV_sys_func_envs,
                   size_t(std::find(names.begin(), names.end(), name) - names.begin()));
    }
    // Slot name of domain (new reference; FAIL when absent).
    static MMMTheader* slotOf(MMMTheader* domain, const char* name) {
        MMMTheader* n = MTR_new_cat_string(name);
        MMMTheader* v = MEE_domain_in(domain, n);
        MMMfree(n);
        return v;
    }
};

TEST_F(MsyDomainSlots, PrefixedNamesBecomeSlotsOfTheDomainOfTheirPrefix) {
    // The identifier stdlib has no value until the slots are bound, which shows that the call
    // below creates the domain.
    MMMTheader* before = valueOf("stdlib");
    EXPECT_EQ(before, nullptr);
    MMMfree(before);
    MSY_bind_domain_slots();

    MMMTheader* stdlib = valueOf("stdlib");
    ASSERT_TRUE(MTR_is_cat(stdlib, DOM_DOMAIN));
    for (const char* name : {"to64", "from64", "writeContent", "isless", "hasfloat"}) {
        // The slot's key is the part behind "::", so stdlib::to64 is found as to64, and its value
        // is the registered cell itself.
        MMMTheader* v = slotOf(stdlib, name);
        EXPECT_EQ(v, envOf((std::string("stdlib::") + name).c_str())) << name;
        MMMfree(v);
    }
    // sin has no prefix, so it must not turn up in the domain.
    MMMTheader* none = slotOf(stdlib, "sin");
    EXPECT_TRUE(MTR_is_cat(none, DOM_FAIL));
    MMMfree(none);
    // The full names stay bound as well.
    MMMTheader* full = valueOf("stdlib::to64");
    EXPECT_EQ(full, envOf("stdlib::to64"));
    MMMfree(full);

    // A base domain gets the slots; its identifier is left alone.
    MMMTheader* ln = slotOf(MEE_read_domain(DOM_INTERVAL), "ln");
    EXPECT_EQ(ln, envOf("DOM_INTERVAL::ln"));
    MMMfree(ln);
    MMMTheader* interval = valueOf("DOM_INTERVAL");
    EXPECT_EQ(interval, nullptr);
    MMMfree(interval);
    MMMfree(stdlib);
}

TEST_F(MsyDomainSlots, AUserValueStaysAndResetBindsTheNewDomain) {
    MMMTheader* id = MTR_new_cat_ident("stdlib");
    MMMTheader* five = ZELV_services.new_int(5);
    MMMfree(MID_replace_ident_val(id, five, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(five);
    // stdlib already holds 5, and binding must not overwrite a value the user has assigned.
    MSY_bind_domain_slots();
    MMMTheader* v = valueOf("stdlib");
    EXPECT_TRUE(MTR_is_cat(v, DOM_INT));
    MMMfree(v);
    // A null value removes the assignment, which frees the name for the domain bound by the reset
    // below.
    MMMfree(MID_replace_ident_val(id, nullptr, 0, MFRV_CURRENT_FRAME, false));

    // The evaluator's reset empties the domains and starts a new table.
    MEV_reset();
    MSY_reset();
    // This reference keeps the first domain alive over the second reset. Its address cannot be
    // reused meanwhile, so the later inequality really proves that a new domain was made.
    MMMTheader* old = valueOf("stdlib");
    ASSERT_TRUE(MTR_is_cat(old, DOM_DOMAIN));
    // The evaluator goes first: MSY_reset has to bind its slots in the new domain table, not in
    // the one being dropped.
    MEV_reset();
    MSY_reset();
    MMMTheader* now = valueOf("stdlib");
    ASSERT_TRUE(MTR_is_cat(now, DOM_DOMAIN));
    EXPECT_NE(now, old);
    MMMTheader* to64 = slotOf(now, "to64");
    EXPECT_EQ(to64, envOf("stdlib::to64"));
    MMMfree(to64);
    MMMfree(now);
    MMMfree(old);
    MMMfree(id);
}

TEST(MsyFunctionName, NamesTheOperatorOfAnIndex) {
    // Indices without an operator, such as 0, 20, 23, 30 and negative ones, give an empty string
    // and never null. The entry 1L << 40 lies far behind the table and needs a 64-bit long.
    const std::pair<long, const char*> cases[] = {
        {0, ""},         {1, "_exprseq"}, {2, "_or"},    {15, "_plus"},     {19, "_fconcat"},
        {20, ""},        {23, ""},        {24, "divide"}, {25, "_invert"}, {29, "_seqstep"},
        {30, ""},        {-1, ""},        {1L << 40, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(MEV_operator_name(c.first), c.second) << c.first;
}

}  // namespace
