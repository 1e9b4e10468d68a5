// Statements that change stored data: assignment, deletion and their
// system forms, save and share, and the statement step shared by the
// statement sequences and the loops.
//
// Assignment writes to an identifier, a local variable, several targets
// from a list, or into a container reached through indexing, slots or
// function calls (x[i] := v, d::s := v, f(x) := v). An indexed target is
// opened from the outside in: every container met on the way is taken out
// of its holder (which holds FAIL meanwhile) and pushed on a path, so that
// it is private and changes in place. Storing goes back from the inside
// out and puts every container back. After an error each holder gets back
// exactly what it held before, in the frame where it held it.
#ifndef KALIX_KERNEL_LANG_MEV_ASSIGN_H
#define KALIX_KERNEL_LANG_MEV_ASSIGN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lang/mev_quick.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Write flags of assignment and deletion (the signed 16-bit system flags).
constexpr int32_t MES_SYSTEM_WRITE = 4;  // protection Warning, Error and User not applied
constexpr int32_t MES_DELETE = 8;        // the value NIL removes

// Statement prologue results.
constexpr int MES_PROLOGUE_RUN = 0;   // execute the statement
constexpr int MES_PROLOGUE_DONE = 1;  // *result is the statement as it stands

// ---------------------------------------------------------------------------
// The path of an indexed target
// ---------------------------------------------------------------------------
// One level of the path: the container reached through target, taken out
// of its holder.
struct MEST_level {
    MMMTheader* target = nullptr;    // the level's target, arguments evaluated
    MMMTheader* value = nullptr;     // the container (may be null: nothing there)
    MMMTheader* original = nullptr;  // what the holder held, when value replaced it
    bool replaced = false;           // value is a stand-in (new table, evaluated element ...)
    bool taken = false;              // the holder holds FAIL in its place
    // The holder is an identifier: the frame of its FAIL placeholder and
    // whether that frame had a record of its own before.
    MMMTheader* frame = nullptr;
    bool had_record = false;
    MMMTheader* property = nullptr;  // the property that record held instead of a value
    // The holder is a local variable that was uninitialised.
    bool uninitialised = false;
};

// The containers of an opened target, innermost on top. Whatever is still
// on it when it goes is released.
class MEST_path {
public:
    MEST_path() { levels_.reserve(10); }
    ~MEST_path();
    MEST_path(const MEST_path&) = delete;
    MEST_path& operator=(const MEST_path&) = delete;

    bool empty() const { return levels_.empty(); }
    size_t size() const { return levels_.size(); }
    MEST_level& top() { return levels_.back(); }
    // Pushes a level (its references taken over).
    void push(const MEST_level& level) { levels_.push_back(level); }
    // Removes the top level and hands its references to the caller.
    MEST_level pop();
    // Puts every container still on the path back into its holder, inside
    // out; carry (with its level carry_level, references borrowed) is a
    // container already taken off the path whose holder is the top level.
    void put_back(MMMTheader* carry = nullptr, const MEST_level* carry_level = nullptr);

private:
    std::vector<MEST_level> levels_;
};

// ---------------------------------------------------------------------------
// The statement step and the common result
// ---------------------------------------------------------------------------
// Evaluates a statement of a sequence or loop at context 0 with flags 0; a
// value it yields becomes the last result (MEVV_EVAL_LAST, and the running
// activation's ring of results) and MEVV_ASSIGNED is incremented.
void MES_eval(MMMTheader* statement);
// A statement `t := a + b`, `t := a * b` or `t := a - b` (t an identifier)
// that a loop runs at every step: what holds from one step to the next is
// found once, while the generation and the current frame stay.
struct MEST_loop_step {
    MMMTheader* statement = nullptr;  // borrowed; the loop holds it
    uint64_t generation = 0;          // of the look-ups below; 0: none
    MMMTheader* frame = nullptr;
    MMMTheader* exec = nullptr;  // the exec cell of the operator's built-in
    int32_t op = 0;              // MEE_OP_PLUS, MEE_OP_MULT or MEE_OP_SUBTRACT
    MEVT_plain_record target;
};
// Takes statement for MES_loop_step when it has that form.
bool MES_loop_step_prepare(MMMTheader* statement, MEST_loop_step* step);
// MES_eval(step->statement) when its operators are the built-ins, the
// operands are machine integers and no limit, check or periodic call can
// come in its way: true. False, with nothing done, when MES_eval must run it.
bool MES_loop_step(MEST_loop_step* step);
// MES_eval(statement) for the body of a loop: a statement sequence of count
// statements runs statement i through its loop step steps[i - 1] where that
// step was prepared and applies (steps null: MES_eval itself).
void MES_eval_body(MMMTheader* statement, MEST_loop_step* steps, size_t count);
// Records v (borrowed) as the last result.
void MES_record_last(MMMTheader* v);
// The result of a statement: value (borrowed), or the last result when
// value is null (NULL when there is none); null at statement level
// (context 0). Unless column is 100, the legal-operand entry (context,
// column) is checked first. New reference.
MMMTheader* MES_stmt_result(MMMTheader* value, int32_t column, int32_t context);
// The statement prologue: normalise-only and the LEVEL limit give the
// statement as it stands (*result, MES_PROLOGUE_DONE); MAXLEVEL raises 1010.
int MES_stmt_prologue(MMMTheader* call, int32_t flags, MMMTheader** result);

// ---------------------------------------------------------------------------
// Assignment and deletion
// ---------------------------------------------------------------------------
MTRT_builtin MES_eval_assign, MES_eval_sysassign, MES_eval_delete, MES_eval_sysdelete;
// _assign(target, value) with the write flags (4 system write, 8 deletion).
MMMTheader* MES_assign_intern(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                              int32_t system_flags);
// _delete(target1, ...): each target assigned NIL with the deletion flag.
MMMTheader* MES_delete_intern(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                              int32_t system_flags);

// The two halves of an indexed assignment. Opening pushes the containers
// of target on path and returns target with its arguments evaluated (new
// reference); storing writes value into them and puts them back. On an
// error both put the whole path back before passing it on.
MMMTheader* MES_open_target(MMMTheader* target, MEST_path* path, int32_t system_flags,
                            bool outermost);
void MES_store_target(MMMTheader* target, MEST_path* path, MMMTheader* value, int32_t system_flags);

// Names an unnamed procedure (value, or the function of a function
// environment) after its target: any target unless single, else only an
// identifier or a local variable. A shared procedure is copied first.
// Returns value or its named copy (new reference).
MMMTheader* MES_name_proc(MMMTheader* target, MMMTheader* value, bool single);

// A new formal remember procedure: called on arguments without a
// remembered value it returns the call unevaluated.
MMMTheader* MES_new_formal_rem_proc();

// ---------------------------------------------------------------------------
// save and share
// ---------------------------------------------------------------------------
MTRT_builtin MES_eval_save, MES_eval_share;
// The request of share: merge equal subterms once the command is done.
extern bool MEEV_execute_share_all;
// Takes and clears the request (the parser's take_share_request).
bool MES_take_share_request();

#endif
