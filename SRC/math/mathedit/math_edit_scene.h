// The scene of formulas: an edit scene that owns the template table and the
// math style of all its formulas, and offers formula editing commands.
#ifndef KALIX_MATHEDIT_MATH_EDIT_SCENE_H
#define KALIX_MATHEDIT_MATH_EDIT_SCENE_H

#include "glyph/math_style.h"
#include "glyph/math_template.h"
#include "tark/tark_glyphscene.h"

namespace Tark {

// Commands of formula editing. A command keeps the caller's name pointer,
// valid while the request runs.
class InsertOverlayCmd : public Command {
public:
    explicit InsertOverlayCmd(char const* name) : name(name) {}
    virtual ~InsertOverlayCmd() {}
    char const* name;
};

class InsertTabularOverlayCmd : public Command {
public:
    InsertTabularOverlayCmd(char const* name, unsigned rows, unsigned cols)
        : name(name),
          rows(rows),
          cols(cols)
    {}
    virtual ~InsertTabularOverlayCmd() {}
    char const* name;
    unsigned rows, cols;
};

class InsertSymbolOverlayCmd : public Command {
public:
    explicit InsertSymbolOverlayCmd(char const* name) : name(name) {}
    virtual ~InsertSymbolOverlayCmd() {}
    char const* name;
};

class InsertApplyOverlayCmd : public Command {
public:
    explicit InsertApplyOverlayCmd(char const* name) : name(name) {}
    virtual ~InsertApplyOverlayCmd() {}
    char const* name;
};

class SelectExprCmd : public Command {
public:
    virtual ~SelectExprCmd() {}
};

class InsertCharByNameCmd : public Command {
public:
    explicit InsertCharByNameCmd(char const* name) : name(name) {}
    virtual ~InsertCharByNameCmd() {}
    char const* name;
};

class InsertNumberCmd : public Command {
public:
    explicit InsertNumberCmd(char const* text) : text(text) {}
    virtual ~InsertNumberCmd() {}
    char const* text;
};

class ToggleReadOnlyCmd : public FlipFlop {
public:
    ToggleReadOnlyCmd() { turn_on(true); }
    virtual ~ToggleReadOnlyCmd() {}
};

class ToggleInheritReadOnlyCmd : public FlipFlop {
public:
    ToggleInheritReadOnlyCmd() { turn_on(true); }
    virtual ~ToggleInheritReadOnlyCmd() {}
};

class MathEditScene : public EditGlyphScene {
public:
    MathEditScene();
    ~MathEditScene() override;

    MathStyle& math_style() { return mStyle; }

    __Position* get_first_overlay_info_position() const;
    void get_next_overlay_info(MathOverlayTemplateInfo& info, __Position*& pos) const;

    // Each do_ operation issues its command and tells whether a handler
    // carried it out; each can_ operation asks whether one is enabled.
    virtual TemplateTable& template_table();
    virtual bool do_insert_overlay(char const* name);
    virtual bool do_insert_tabular_overlay(char const* name, unsigned rows, unsigned cols);
    virtual bool do_insert_symbol_overlay(char const* name);
    virtual bool do_insert_apply_overlay(char const* name);
    virtual bool do_select_expression();
    virtual bool do_next_operand();
    virtual bool do_prev_operand();
    virtual bool do_insert_char_by_name(char const* name);
    virtual bool do_insert_number(char const* text);
    virtual bool do_toggle_read_only();
    virtual bool do_toggle_inherit_read_only();
    virtual bool can_insert_overlay();
    virtual bool can_insert_symbol_overlay(char const* name);
    virtual bool can_insert_apply_overlay();
    virtual bool can_select_expression();
    virtual bool can_insert_char_by_name();
    virtual bool can_insert_number();
    virtual bool can_toggle_read_only(bool& on);
    virtual bool can_toggle_inherit_read_only(bool& on);
    // The rows and columns of a new table, asked of the owner.
    virtual bool query_array_dimensions(unsigned& rows, unsigned& cols, char const* keyword) = 0;
    void select_root() override = 0;

private:
    bool state(Command& c) { return command_state(&c) && c.enabled(); }
    bool flip_state(FlipFlop& c, bool& on);

    TemplateTable mTable;
    MathStyle mStyle;
};

}  // namespace Tark

#endif
