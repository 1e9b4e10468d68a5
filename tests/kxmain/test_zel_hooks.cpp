// The tables of upward calls: an entry nobody installed raises internal
// error 1103 naming the entry, never a quiet default.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "test_kernel.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "base/zel_lang_services.h"
#include "mcode/mt_mcode.h"

namespace {

// Holds the text of the latest error message, so that the loop below can look for the entry's name
// in it.
std::string gPrinted;

// Null becomes an empty text, because assigning a null pointer to a std::string is undefined.
void record(int32_t, const char* text) { gPrinted = text ? text : ""; }

// Pairs the name expected in the message with a call of that entry. The wrapper lets entries with
// quite different signatures stand in one table.
struct Entry {
    const char* name;
    std::function<void()> call;
};

// Puts the default tables in place, then calls the listed entries one by one and checks the
// exception, the error code and the printed name. The tables themselves are not walked, so a new
// service is covered only when it gets a row here.
TEST(ZelHooks, UninstalledEntryRaisesInternalErrorNamingIt) {
    // Must come before the defaults are assigned, since it keeps what was installed and puts it
    // back at the end of the scope.
    kxtest::SavedServices saved;
    ZELV_services = ZELV_default_services;
    ZELV_lang_services = ZELV_default_lang_services;
    // Sends the error text to gPrinted, where the checks can read it.
    MEVV_print_error_hook = record;
    // Each entry below is one internal error; the kernel must survive them.
    const int32_t survives = MEVV_internal_error_cnt;
    // The allowance is set far above the number of rows, so that errors raised on purpose do not
    // use it up. The old value goes back after the loop.
    MEVV_internal_error_cnt = 1000;
    // The arguments only have to fit the signatures: an entry that is not installed must raise
    // before it uses them, which is why null pointers will do.
    const Entry entries[] = {
        {"peek_events", [] { ZELV_services.peek_events(); }},
        {"interrupt", [] { ZELV_services.interrupt(); }},
        {"iv_convert_symbolic", [] { ZELV_services.iv_convert_symbolic(nullptr, false); }},
        {"new_int", [] { ZELV_services.new_int(1); }},
        {"int_value", [] { ZELV_services.int_value(nullptr); }},
        {"new_ident", [] { ZELV_services.new_ident(nullptr); }},
        {"current_frame", [] { ZELV_services.current_frame(); }},
        {"insert_new_value", [] { ZELV_services.insert_new_value(nullptr, nullptr); }},
        {"replace_ident_val",
         [] { ZELV_services.replace_ident_val(nullptr, nullptr, 0, nullptr, false); }},
        {"read_ident_val", [] { ZELV_services.read_ident_val(nullptr); }},
        {"read_ident_property", [] { ZELV_services.read_ident_property(nullptr); }},
        {"write_ident_property", [] { ZELV_services.write_ident_property(nullptr, nullptr); }},
        {"unused_ident", [] { ZELV_services.unused_ident(nullptr, nullptr, nullptr); }},
        {"eval_once", [] { ZELV_services.eval_once(nullptr); }},
        {"flat", [] { ZELV_services.flat(nullptr, 2); }},
        {"header_func",
         [] {
             // The result comes back through a pointer, so the call needs a real variable to point
             // at.
             MMMTheader* result = nullptr;
             ZELV_services.header_func(nullptr, 0, 0, nullptr, 0, 0, &result);
         }},
        {"to_float", [] { ZELV_services.to_float(nullptr); }},
        {"minus", [] { ZELV_services.minus(nullptr, nullptr); }},
        {"power_operator", [] { ZELV_services.power_operator(); }},
        {"iv_is_zero", [] { ZELV_lang_services.iv_is_zero(nullptr); }},
        {"plus_poly", [] { ZELV_lang_services.plus_poly(nullptr, 1, 2); }},
        {"diff_rpoly",
         [] { ZELV_lang_services.diff_rpoly(nullptr, nullptr, nullptr, nullptr); }},
        {"power_poly", [] { ZELV_lang_services.power_poly(nullptr, 2); }},
        {"zero_power_mult", [] { ZELV_lang_services.zero_power_mult(nullptr, nullptr, nullptr); }},
        {"simplify_intersect",
         [] {
             // The count is passed by address, so it too needs a variable of its own.
             size_t count = 0;
             ZELV_lang_services.simplify_intersect(nullptr, &count, 1);
         }},
        {"poly_to_expr", [] { ZELV_lang_services.poly_to_expr(nullptr); }},
        // The evaluator's calls into the main layer.
        {"print_resources", [] { ZELV_lang_services.print_resources(); }},
        {"debug_reset_last_info", [] { ZELV_lang_services.debug_reset_last_info(); }},
        {"debug_interact", [] { ZELV_lang_services.debug_interact(nullptr); }},
        {"debug_coverage_open", [] { ZELV_lang_services.debug_coverage_open(); }},
        // The parser's calls into the debugger, the output and the file module.
        {"debug_info", [] { ZELV_lang_services.debug_info(7); }},
        {"prepend_info", [] { ZELV_lang_services.prepend_info(nullptr, nullptr); }},
        {"append_info", [] { ZELV_lang_services.append_info(nullptr, nullptr); }},
        {"add_debug_info_in_place", [] { ZELV_lang_services.add_debug_info_in_place(nullptr); }},
        {"print_result", [] { ZELV_lang_services.print_result(nullptr, nullptr, true); }},
        {"pretty_print", [] { ZELV_lang_services.pretty_print(); }},
        {"protocol_input", [] { ZELV_lang_services.protocol_input("x"); }},
        // Output's calls into the language layer.
        {"domain_of", [] { ZELV_lang_services.domain_of(nullptr); }},
        {"domain_slot", [] { ZELV_lang_services.domain_slot(nullptr, nullptr); }},
        {"profile_off", [] { ZELV_lang_services.profile_off(); }},
        {"profile_restore", [] { ZELV_lang_services.profile_restore(nullptr); }},
        {"pref_output", [] { ZELV_lang_services.pref_output(); }},
        {"pref_alias", [] { ZELV_lang_services.pref_alias(); }},
        {"pref_postoutput", [] { ZELV_lang_services.pref_postoutput(); }},
        {"init_env_stack_var", [] { ZELV_lang_services.init_env_stack_var("TEXTWIDTH"); }},
        {"write_mcode", [] { ZELV_services.write_mcode(nullptr, nullptr, MTmcodeHeader()); }},
        // The file module's calls.
        {"dump_idents", [] { ZELV_services.dump_idents(7, nullptr); }},
        {"file_is_signed", [] { ZELV_services.file_is_signed("f.kx"); }},
        // The parser's calls into the debugger.
        {"debug_key", [] { ZELV_services.debug_key("f.kx"); }},
    };
    // The text and the error code are cleared in each round; otherwise the leftovers of the
    // previous entry could satisfy the checks for one that reports nothing.
    for (const Entry& e : entries) {
        gPrinted.clear();
        MEVV_ERROR = 0;
        // EXPECT_THROW lets the loop go on after a failure, and the name tells which row failed.
        EXPECT_THROW(e.call(), MEVT_error) << e.name;
        EXPECT_EQ(MEVV_ERROR, kErrInternal) << e.name;
        // The brackets and the words around the name make the match exact. For "debug_info" the
        // text sought is "[service debug_info not installed]", which a message about
        // add_debug_info_in_place does not contain.
        EXPECT_NE(gPrinted.find(std::string("[service ") + e.name + " not installed]"),
                  std::string::npos)
            << e.name << ": " << gPrinted;
    }
    // The last round leaves kErrInternal behind, which later tests must not find.
    MEVV_ERROR = 0;
    MEVV_internal_error_cnt = survives;
}

TEST(ZelHooks, SavedServicesPutAnInstalledEntryBack) {
    // Keeps the plain function pointer as it was before the change, to compare addresses at the
    // end.
    MMMTheader* (*const before)(int32_t) = ZELV_services.new_int;
    {
        // The inner block matters: the destructor restores the table at its closing brace, before
        // the comparison below it.
        kxtest::SavedServices saved;
        // A lambda without captures converts to the plain function pointer that the table holds.
        ZELV_services.new_int = [](int32_t) -> MMMTheader* { return nullptr; };
        // A null result without an exception shows that the call reached the installed function
        // and not the raising default.
        EXPECT_EQ(ZELV_services.new_int(3), nullptr);
    }
    EXPECT_EQ(ZELV_services.new_int, before);
}

}  // namespace
