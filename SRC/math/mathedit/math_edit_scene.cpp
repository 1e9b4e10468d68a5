/*
 * Turns formula editing requests into short-lived command objects and hands them to the inherited
 * command dispatch. The do_ operations issue a command through do_command or run, while the can_
 * operations build the same kind of command and only query its state, through state or, for the
 * two toggles, flip_state. The overlay listing calls are passed straight to the template table the
 * scene owns.
 */
#include "mathedit/math_edit_scene.h"

namespace Tark {

// mTable is declared before mStyle, so the table's constructor may keep this pointer but must not
// reach math_style() through it yet.
MathEditScene::MathEditScene() : mTable(this) {}

MathEditScene::~MathEditScene() {}

TemplateTable& MathEditScene::template_table()
{
    return mTable;
}

__Position* MathEditScene::get_first_overlay_info_position() const
{
    return mTable.get_first_template_info_position();
}

void MathEditScene::get_next_overlay_info(MathOverlayTemplateInfo& info, __Position*& pos) const
{
    mTable.get_next_template_info(info, pos);
}

bool MathEditScene::do_insert_overlay(char const* name)
{
    InsertOverlayCmd c(name);
    return do_command(&c);
}

bool MathEditScene::do_insert_tabular_overlay(char const* name, unsigned rows, unsigned cols)
{
    InsertTabularOverlayCmd c(name, rows, cols);
    return do_command(&c);
}

bool MathEditScene::do_insert_symbol_overlay(char const* name)
{
    InsertSymbolOverlayCmd c(name);
    return do_command(&c);
}

bool MathEditScene::do_insert_apply_overlay(char const* name)
{
    InsertApplyOverlayCmd c(name);
    return do_command(&c);
}

bool MathEditScene::do_select_expression()
{
    SelectExprCmd c;
    return do_command(&c);
}

bool MathEditScene::do_next_operand()
{
    return run<SelectNextCmd>();
}
bool MathEditScene::do_prev_operand()
{
    return run<SelectPreviousCmd>();
}

bool MathEditScene::do_insert_char_by_name(char const* name)
{
    InsertCharByNameCmd c(name);
    return do_command(&c);
}

bool MathEditScene::do_insert_number(char const* text)
{
    InsertNumberCmd c(text);
    return do_command(&c);
}

bool MathEditScene::do_toggle_read_only()
{
    ToggleReadOnlyCmd c;
    return do_command(&c);
}

bool MathEditScene::do_toggle_inherit_read_only()
{
    ToggleInheritReadOnlyCmd c;
    return do_command(&c);
}

bool MathEditScene::can_insert_overlay()
{
    InsertOverlayCmd c("");
    return state(c);
}

bool MathEditScene::can_insert_symbol_overlay(char const* name)
{
    // Without a name there is no symbol to ask about, so the answer is false and no handler is
    // queried.
    if (!name || !*name)
        return false;
    InsertSymbolOverlayCmd c(name);
    return state(c);
}

bool MathEditScene::can_insert_apply_overlay()
{
    InsertApplyOverlayCmd c("");
    return state(c);
}

bool MathEditScene::can_select_expression()
{
    SelectExprCmd c;
    return state(c);
}

bool MathEditScene::can_insert_char_by_name()
{
    InsertCharByNameCmd c("");
    return state(c);
}

bool MathEditScene::can_insert_number()
{
    InsertNumberCmd c("");
    return state(c);
}

bool MathEditScene::flip_state(FlipFlop& c, bool& on)
{
    // Cleared first, so the caller reads false when no handler answers: the toggles are
    // constructed with turn_on(true), which is not a reported state. Once a handler has answered,
    // on is filled in even if the command is disabled.
    on = false;
    if (!command_state(&c))
        return false;
    on = c.is_on();
    return c.enabled();
}

bool MathEditScene::can_toggle_read_only(bool& on)
{
    ToggleReadOnlyCmd c;
    return flip_state(c, on);
}

bool MathEditScene::can_toggle_inherit_read_only(bool& on)
{
    ToggleInheritReadOnlyCmd c;
    return flip_state(c, on);
}

}  // namespace Tark
