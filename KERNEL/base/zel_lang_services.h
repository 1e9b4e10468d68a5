// The calls of the language and output layers into the layers above them:
// the polynomials, the intervals and the expansion built-ins; and the calls
// of output into the language layer beside it. Start-up installs every
// entry (ZEL_install_services); an entry never installed raises internal
// error 1103 naming it.
#ifndef KALIX_KERNEL_BASE_ZEL_LANG_SERVICES_H
#define KALIX_KERNEL_BASE_ZEL_LANG_SERVICES_H

#include <cstddef>
#include <cstdint>

struct MMMTheader;

struct ZELT_lang_services {
    // --- normal forms of sums and products ---
    // a op b with op 15 (sum) or 16 (product) when an operand is an
    // interval; as MCA_calc_gen with out.
    MMMTheader* (*iv_calc_gen)(MMMTheader* a, MMMTheader* b, MMMTheader** out, int op);
    // True for the interval zero.
    bool (*iv_is_zero)(MMMTheader* x);
    // The interval reciprocal of x, and the quotient a/b when an operand
    // is an interval (FAIL when it cannot be formed). New references.
    MMMTheader* (*iv_invert)(MMMTheader* x);
    MMMTheader* (*iv_divide)(MMMTheader* a, MMMTheader* b);
    // Two polynomials of one kind with the same indeterminates and ring.
    bool (*equal_poly_types)(MMMTheader* p, MMMTheader* q);
    bool (*equal_rpoly_types)(MMMTheader* p, MMMTheader* q);
    // The sum or product of the count polynomial operands of cell from
    // operand first on (new reference).
    MMMTheader* (*plus_poly)(MMMTheader* cell, size_t first, size_t count);
    MMMTheader* (*mult_poly)(MMMTheader* cell, size_t first, size_t count);
    MMMTheader* (*plus_rpoly)(MMMTheader* cell, size_t first, size_t count);
    MMMTheader* (*mult_rpoly)(MMMTheader* cell, size_t first, size_t count);
    // The negated polynomial (new reference).
    MMMTheader* (*negate_poly)(MMMTheader* p);
    MMMTheader* (*negate_rpoly)(MMMTheader* p);

    // --- derivatives ---
    // Derivative of a DOM_POLY / DOM_RPOLY by x (MPO_diff_poly,
    // MPO_diff_rpoly); same contract as MDF_diff.
    MMMTheader* (*diff_poly)(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table);
    MMMTheader* (*diff_rpoly)(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table);

    // --- powers ---
    // b^e when an operand is an interval and the other a real number or an
    // interval (MIV_power). Operands borrowed; new reference.
    MMMTheader* (*iv_power)(MMMTheader* b, MMMTheader* e);
    // p^k of a DOM_POLY / DOM_RPOLY and k >= 0 (MPO_power_poly,
    // MPO_power_rpoly). p borrowed; new reference.
    MMMTheader* (*power_poly)(MMMTheader* p, long k);
    MMMTheader* (*power_rpoly)(MMMTheader* p, long k);
    // The power *x = b^e with a zero base and a sum (product) exponent:
    // true when the case is settled (*x may have been replaced), false to
    // go on (MXP_zero_power_plus, MXP_zero_power_mult).
    bool (*zero_power_plus)(MMMTheader** x, MMMTheader* b, MMMTheader* e);
    bool (*zero_power_mult)(MMMTheader** x, MMMTheader* b, MMMTheader* e);

    // --- set operators ---
    // Simplifies the interval operands of a union (intersection) call in
    // place: operands 1..*count of *call, the first interval at position.
    void (*simplify_union)(MMMTheader** call, size_t* count, size_t position);
    void (*simplify_intersect)(MMMTheader** call, size_t* count, size_t position);

    // --- output ---
    // A polynomial as the expression poly(e, [x, ...][, ring]) (rpoly for
    // the recursive kind), new reference; null: the polynomial prints as
    // its category, "/* 34 */" or "/* 40 */".
    MMMTheader* (*poly_to_expr)(MMMTheader* poly);

    // --- the evaluator's calls into the main layer ---
    // The resource line of the periodic check (MUT_print_resources).
    void (*print_resources)();
    // The debugger: forget the last stop (MDB_reset_last_info); interact at
    // a debug mark; whether the coverage log is open (MDB_coverage_open).
    void (*debug_reset_last_info)();
    void (*debug_interact)(MMMTheader* mark);
    bool (*debug_coverage_open)();

    // --- the parser's position cells of the debugger ---
    // A DOM_DEBUG cell of a position code, or null when the code equals the
    // last one made (MDB_create_debug_info).
    MMMTheader* (*debug_info)(uint32_t code);
    // The statement with the position cell put in front / appended; both
    // references taken over, the result returned (MDB_prepand_info,
    // MDB_append_info).
    MMMTheader* (*prepend_info)(MMMTheader* stmt, MMMTheader* position);
    MMMTheader* (*append_info)(MMMTheader* stmt, MMMTheader* position);
    // --- end of the parser's position cells ---
    // Gives a procedure that others hold too the positions of its printed
    // text (MDB_add_debug_info_in_place), for the procedure interpreter
    // when it traces a call.
    void (*add_debug_info_in_place)(MMMTheader* proc);

    // --- the parser's calls into the output and file modules ---
    // Prints the result of a statement (MIO_print_result); pretty is the
    // pretty-printing setting from before the statement. False when
    // printing failed.
    bool (*print_result)(MMMTheader* value, const char* format, bool pretty);
    // The pretty-printing setting a parse starts with, and compares with
    // after a statement to report a change to the client.
    bool (*pretty_print)();
    // Copies an input text to the protocol file when one is open for input
    // (MFO_protocol_input).
    void (*protocol_input)(const char* text);
    // --- end of the parser's output calls ---

    // --- the output layer's calls into the language layer ---
    // The library domain of a value (new reference or null) and one of its
    // slots (new reference; FAIL when missing).
    MMMTheader* (*domain_of)(MMMTheader* value);
    MMMTheader* (*domain_slot)(MMMTheader* domain, MMMTheader* name);
    // Switches the evaluation profiler off (returning it) and back on.
    void* (*profile_off)();
    void (*profile_restore)(void* profiler);
    // The preferences Output, Alias and PostOutput, borrowed (null or NIL:
    // unset).
    MMMTheader* (*pref_output)();
    MMMTheader* (*pref_alias)();
    MMMTheader* (*pref_postoutput)();
    // Records an environment variable's value in the current frame.
    void (*init_env_stack_var)(const char* name);
    // --- end of the output layer's calls ---
    // --- the debugger's view of procedure calls ---
    // Entry (procedure, evaluated arguments, entry position), exit
    // (procedure, result, taken from the remember table), end of a body
    // while debug-mode flag 1 is set (MDB_enter_proc, MDB_leave_proc,
    // MDB_is_finished).
    void (*debug_enter_proc)(MMMTheader* proc, MMMTheader* args, uint32_t position);
    void (*debug_leave_proc)(MMMTheader* proc, MMMTheader* result, bool remembered);
    void (*debug_finished)();
    // --- end debugger's view of procedure calls ---
};

extern ZELT_lang_services ZELV_lang_services;
extern const ZELT_lang_services ZELV_default_lang_services;

#endif
