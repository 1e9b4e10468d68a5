// Dynamic modules in the real kernel: a module built against the public
// header is loaded, called and evicted; the loader's errors.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mdm_run.h"

namespace {

using kxmdm::expectAll;
using kxmdm::has;
using kxmdm::run;

// A private folder with copies of the test module under the given names.
struct ModuleDir : kxmdm::TempDir {
    void add(const std::string& name, mode_t mode = 0755) { copy(KALIX_TMOD, name + ".mdm", mode); }
};

// The output of the input lines with the test module in the module path.
std::string runWithTmod(const std::string& input) {
    ModuleDir dir;
    dir.add("tmod");
    return run(dir.path, input);
}

TEST(Modules, BadNamesAndMissingModules) {
    ModuleDir dir;
    const std::string out = run(dir.path,
                                "loadmod(\"a.b\");\nloadmod(\"x/y\");\nloadmod(\"nosuch\");\n"
                                "loadmod(1);\nloadmod(\"a\", \"b\");\nloadmod();\n"
                                "unloadmod(\"nosuch\"); print(\"ok\");\n");
    expectAll(out, {"Error: Bad name or path too long [loadmod]",
                    "Error: Can't find module 'nosuch' [loadmod]", "Illegal argument [loadmod]",
                    "Wrong number of arguments [loadmod]", "TRUE", "\"ok\""});
}

TEST(Modules, LoadCallAndReload) {
    const std::string out = runWithTmod(
        "loadmod(\"tmod\"):\n"
        "tmod::hello();\n"
        "tmod::add(2, 3/4);\n"
        "tmod::half(3);\n"
        "tmod::early();\n"
        "tmod::boom();\n"
        "traperror(tmod::boom());\n"
        "tmod::add(1, 1);\n"
        "tmod::interface;\n"
        "tmod::secret();\n"
        "loadmod(\"tmod\"):\n");
    expectAll(out, {"\"hello from tmod\"", "11/4", "1.5", "Error: tmod: boom", "1028", "2\n"});
    EXPECT_TRUE(has(out, "\n7\n") || has(out, " 7\n")) << out;
    // A function not reachable from the language is listed but is no slot.
    expectAll(out, {"{add, boom, early, generics, half, hello, opened, own, probe, relabel,",
                    "secret, selftest, twice, twice_calls}", "FAIL",
                    "Warning: Redefinition of domain 'tmod'"});
}

TEST(Modules, SeventeenthModuleEvictsTheOldestIdleOne) {
    ModuleDir dir;
    std::string input = "TMODINITS := 0:\n";
    for (int i = 1; i <= 17; ++i) {
        dir.add("m" + std::to_string(i));
        input += "loadmod(\"m" + std::to_string(i) + "\"):\n";
    }
    input += "print(TMODINITS);\n";
    // m1 was evicted: calling it maps and initialises it again.
    input += "m1::hello(); print(TMODINITS);\n";
    // m17 is still there: no further initialisation.
    input += "m17::hello(); print(TMODINITS);\n";
    const std::string out = run(dir.path, input);
    expectAll(out, {"17\n", "18\n"});
    EXPECT_FALSE(has(out, "19\n")) << out;
    EXPECT_FALSE(has(out, "Module table full")) << out;
}

// The periodic check of a long computation unloads the modules idle for
// longer than their age limit; calling one again maps it again.
TEST(Modules, ALongComputationUnloadsIdleModules) {
    const std::string out = runWithTmod(
        "PRETTYPRINT := FALSE: TMODINITS := 0: loadmod(\"tmod\"): tmod::ageing(1):\n"
        "t := rtime(): while rtime() - t < 2500 do 1 end_while:\n"
        "print(TMODINITS): tmod::hello(): print(TMODINITS);\n");
    EXPECT_TRUE(has(out, "1\n2\n")) << out;
}

TEST(Modules, GenericMethodsFromTheMdgFile) {
    ModuleDir dir;
    dir.add("tmod");
    std::ofstream(dir.path + "/tmod.mdg")
        << "table(\"generics\" = table(1 = 10, 2 = 20), \"include\" = [mygen = 42]):\n";
    const std::string out = run(dir.path,
                                "loadmod(\"tmod\"):\ntmod::generics();\ntmod::mygen;\n"
                                "external(\"tmod\", \"generics\")();\n");
    expectAll(out, {"[1 = 10, 2 = 20]", "42"});
}

TEST(Modules, EntriesSeenFromAModule) {
    const std::string out = runWithTmod("loadmod(\"tmod\"):\nprint(tmod::selftest());\n");
    EXPECT_TRUE(has(out, "[]")) << out;
}

TEST(Modules, WritableModuleFilesAreRefused) {
    ModuleDir dir;
    dir.add("wmod", 0777);
    const std::string out = run(dir.path, "loadmod(\"wmod\");\n");
    EXPECT_TRUE(has(out, "Permission denied, can't read module 'wmod' [loadmod]")) << out;
}

TEST(Modules, EntryTable) {
    // The table's own entry and the refused indices, through external().
    const std::string out = runWithTmod(
        "f := external(\"tmod\", \"hello\"): f();\n"
        "g := external(\"tmod\", \"nosuch\"): g();\n"
        "loadmod(\"tmod\"):\n"
        "tmod::probe(181), tmod::probe(3), tmod::probe(56), tmod::probe(6), "
        "tmod::probe(198);\n"
        "tmod::probe(202);\ntmod::probe(203);\n");
    expectAll(out, {"\"hello from tmod\"", "Unknown module function [tmod::nosuch]",
                    "\"table\", \"zero\", \"zero\", \"other\", \"other\"",
                    "Error: MDM_object: Request for unknown kernel object [202]",
                    "Error: MDM_object: Request for unknown kernel object [203]"});
}

TEST(Modules, ActivationsOfModuleFunctionsAndTheErrorLabel) {
    const std::string out = runWithTmod(
        "loadmod(\"tmod\"):\n"
        "print(\"twice\", tmod::twice(21), tmod::twice(21), tmod::twice_calls());\n"
        "f := proc(a) begin tmod::twice(a) + a end_proc:\n"
        "print(\"f\", f(5));\n"
        "g := proc(a) begin traperror(tmod::opened(a + 1)); a end_proc:\n"
        "print(\"g\", g(9));\n"
        "print(\"trap\", traperror(tmod::relabel()));\n"
        "h := proc(a) begin traperror(tmod::relabel()); args(1) end_proc:\n"
        "print(\"h\", h(4));\n"
        "print(\"own\", tmod::own());\n");
    // A remembered result: the second call does not run the function.
    EXPECT_TRUE(has(out, "\"twice\", 42, 42, 1")) << out;
    // The caller's activation is current again after the module's own,
    // also when the module function left it open through an error.
    expectAll(out, {"\"f\", 15", "\"g\", 9", "\"h\", 4"});
    // The kernel error passed on through the label keeps its number (the
    // library's division by zero).
    EXPECT_TRUE(has(out, "\"trap\", 23")) << out;
    // The module's own exceptions are thrown and caught by type inside it.
    EXPECT_TRUE(has(out, "\"own\", \"own error\"")) << out;
}

}  // namespace
