#include "base/zel_lang_services.h"

#include "base/zel_hooks.h"

namespace {

MMMTheader* no_iv_calc_gen(MMMTheader*, MMMTheader*, MMMTheader**, int) {
    ZEL_missing_service("iv_calc_gen");
}
bool no_iv_is_zero(MMMTheader*) { ZEL_missing_service("iv_is_zero"); }
MMMTheader* no_iv_invert(MMMTheader*) { ZEL_missing_service("iv_invert"); }
MMMTheader* no_iv_divide(MMMTheader*, MMMTheader*) { ZEL_missing_service("iv_divide"); }
bool no_equal_poly_types(MMMTheader*, MMMTheader*) { ZEL_missing_service("equal_poly_types"); }
bool no_equal_rpoly_types(MMMTheader*, MMMTheader*) { ZEL_missing_service("equal_rpoly_types"); }
MMMTheader* no_plus_poly(MMMTheader*, size_t, size_t) { ZEL_missing_service("plus_poly"); }
MMMTheader* no_mult_poly(MMMTheader*, size_t, size_t) { ZEL_missing_service("mult_poly"); }
MMMTheader* no_plus_rpoly(MMMTheader*, size_t, size_t) { ZEL_missing_service("plus_rpoly"); }
MMMTheader* no_mult_rpoly(MMMTheader*, size_t, size_t) { ZEL_missing_service("mult_rpoly"); }
MMMTheader* no_negate_poly(MMMTheader*) { ZEL_missing_service("negate_poly"); }
MMMTheader* no_negate_rpoly(MMMTheader*) { ZEL_missing_service("negate_rpoly"); }
MMMTheader* no_diff_poly(MMMTheader*, MMMTheader*, MMMTheader*, MMMTheader**) {
    ZEL_missing_service("diff_poly");
}
MMMTheader* no_diff_rpoly(MMMTheader*, MMMTheader*, MMMTheader*, MMMTheader**) {
    ZEL_missing_service("diff_rpoly");
}
MMMTheader* no_iv_power(MMMTheader*, MMMTheader*) { ZEL_missing_service("iv_power"); }
MMMTheader* no_power_poly(MMMTheader*, long) { ZEL_missing_service("power_poly"); }
MMMTheader* no_power_rpoly(MMMTheader*, long) { ZEL_missing_service("power_rpoly"); }
bool no_zero_power_plus(MMMTheader**, MMMTheader*, MMMTheader*) {
    ZEL_missing_service("zero_power_plus");
}
bool no_zero_power_mult(MMMTheader**, MMMTheader*, MMMTheader*) {
    ZEL_missing_service("zero_power_mult");
}
void no_simplify_union(MMMTheader**, size_t*, size_t) { ZEL_missing_service("simplify_union"); }
void no_simplify_intersect(MMMTheader**, size_t*, size_t) {
    ZEL_missing_service("simplify_intersect");
}
MMMTheader* no_poly_to_expr(MMMTheader*) { ZEL_missing_service("poly_to_expr"); }
// The evaluator's calls into the main layer.
void no_print_resources() { ZEL_missing_service("print_resources"); }
void no_debug_reset_last_info() { ZEL_missing_service("debug_reset_last_info"); }
void no_debug_interact(MMMTheader*) { ZEL_missing_service("debug_interact"); }
bool no_debug_coverage_open() { ZEL_missing_service("debug_coverage_open"); }
// The parser's position cells of the debugger.
MMMTheader* no_debug_info(uint32_t) { ZEL_missing_service("debug_info"); }
MMMTheader* no_prepend_info(MMMTheader*, MMMTheader*) { ZEL_missing_service("prepend_info"); }
MMMTheader* no_append_info(MMMTheader*, MMMTheader*) { ZEL_missing_service("append_info"); }
void no_add_debug_info_in_place(MMMTheader*) { ZEL_missing_service("add_debug_info_in_place"); }
// The parser's calls into the output and file modules.
bool no_print_result(MMMTheader*, const char*, bool) { ZEL_missing_service("print_result"); }
bool no_pretty_print() { ZEL_missing_service("pretty_print"); }
void no_protocol_input(const char*) { ZEL_missing_service("protocol_input"); }
// The output layer's calls into the language layer.
MMMTheader* no_domain_of(MMMTheader*) { ZEL_missing_service("domain_of"); }
MMMTheader* no_domain_slot(MMMTheader*, MMMTheader*) { ZEL_missing_service("domain_slot"); }
void* no_profile_off() { ZEL_missing_service("profile_off"); }
void no_profile_restore(void*) { ZEL_missing_service("profile_restore"); }
MMMTheader* no_pref_output() { ZEL_missing_service("pref_output"); }
MMMTheader* no_pref_alias() { ZEL_missing_service("pref_alias"); }
MMMTheader* no_pref_postoutput() { ZEL_missing_service("pref_postoutput"); }
void no_init_env_stack_var(const char*) { ZEL_missing_service("init_env_stack_var"); }
// The debugger's view of procedure calls.
void no_debug_enter_proc(MMMTheader*, MMMTheader*, uint32_t) {
    ZEL_missing_service("debug_enter_proc");
}
void no_debug_leave_proc(MMMTheader*, MMMTheader*, bool) {
    ZEL_missing_service("debug_leave_proc");
}
void no_debug_finished() { ZEL_missing_service("debug_finished"); }

}  // namespace

const ZELT_lang_services ZELV_default_lang_services = {
    no_iv_calc_gen,         // iv_calc_gen
    no_iv_is_zero,          // iv_is_zero
    no_iv_invert,           // iv_invert
    no_iv_divide,           // iv_divide
    no_equal_poly_types,    // equal_poly_types
    no_equal_rpoly_types,   // equal_rpoly_types
    no_plus_poly,           // plus_poly
    no_mult_poly,           // mult_poly
    no_plus_rpoly,          // plus_rpoly
    no_mult_rpoly,          // mult_rpoly
    no_negate_poly,         // negate_poly
    no_negate_rpoly,        // negate_rpoly
    no_diff_poly,           // diff_poly
    no_diff_rpoly,          // diff_rpoly
    no_iv_power,            // iv_power
    no_power_poly,          // power_poly
    no_power_rpoly,         // power_rpoly
    no_zero_power_plus,     // zero_power_plus
    no_zero_power_mult,     // zero_power_mult
    no_simplify_union,      // simplify_union
    no_simplify_intersect,  // simplify_intersect
    no_poly_to_expr,        // poly_to_expr
    // The evaluator's calls into the main layer.
    no_print_resources,     // print_resources
    no_debug_reset_last_info,  // debug_reset_last_info
    no_debug_interact,         // debug_interact
    no_debug_coverage_open,    // debug_coverage_open
    // The parser's position cells of the debugger.
    no_debug_info,    // debug_info
    no_prepend_info,  // prepend_info
    no_append_info,   // append_info
    no_add_debug_info_in_place,  // add_debug_info_in_place
    // The parser's calls into the output and file modules.
    no_print_result,    // print_result
    no_pretty_print,    // pretty_print
    no_protocol_input,  // protocol_input
    // The output layer's calls into the language layer.
    no_domain_of,           // domain_of
    no_domain_slot,         // domain_slot
    no_profile_off,         // profile_off
    no_profile_restore,     // profile_restore
    no_pref_output,         // pref_output
    no_pref_alias,          // pref_alias
    no_pref_postoutput,     // pref_postoutput
    no_init_env_stack_var,  // init_env_stack_var
    // The debugger's view of procedure calls.
    no_debug_enter_proc,       // debug_enter_proc
    no_debug_leave_proc,       // debug_leave_proc
    no_debug_finished,         // debug_finished
};

ZELT_lang_services ZELV_lang_services = ZELV_default_lang_services;
