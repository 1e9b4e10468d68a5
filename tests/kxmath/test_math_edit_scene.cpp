/*
 * Checks how an edit scene offers its commands to a handler and how its template table asks it for
 * table sizes. FormulaScene counts the command requests, takes a command itself when the matching
 * flag is set and otherwise falls back to MathEditScene. The tests set flags or sizes first, then
 * call the scene's can_ and do_ methods or create a node, and compare the results with what the
 * scene recorded.
 */
#include "glyph/math_node.h"
#include "layout/layout_placeholder.h"
#include "layout/layout_table.h"
#include "mathedit/math_edit_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tark;

namespace {

// A formula scene whose owner answers table sizes and can stand in for a
// handler of the commands.
class FormulaScene : public MathEditScene {
public:
    // Records the keyword even when it refuses. Zero answer_rows means no answer, and rows and
    // cols are then left untouched.
    bool query_array_dimensions(unsigned& rows, unsigned& cols, char const* keyword) override
    {
        asked = keyword ? keyword : "";
        if (!answer_rows)
            return false;
        rows = answer_rows;
        cols = answer_cols;
        return true;
    }
    void select_root() override {}

    // Returning true marks the command as handled. The count goes up first, so refused requests
    // are included.
    bool command_state(Command* c) override
    {
        ++requests;
        if (handle_toggle)
            if (auto* t = dynamic_cast<ToggleReadOnlyCmd*>(c)) {
                t->enable(true);
                // This off state has to reach the caller's flag, which the test starts as true.
                t->turn_on(false);
                return true;
            }
        if (handle_number && dynamic_cast<InsertNumberCmd*>(c)) {
            c->enable(true);
            return true;
        }
        return MathEditScene::command_state(c);
    }
    // Takes only the number command; a toggle goes to the base class here even when handle_toggle
    // is set.
    bool do_command(Command* c) override
    {
        ++requests;
        if (auto* n = dynamic_cast<InsertNumberCmd*>(c))
            if (handle_number) {
                // Kept as a string of its own, so the text can be checked after the command is
                // gone.
                inserted = n->text;
                return true;
            }
        return MathEditScene::do_command(c);
    }

    int requests = 0;
    unsigned answer_rows = 0, answer_cols = 0;
    bool handle_toggle = false, handle_number = false;
    std::string asked, inserted;
};

} // namespace

TEST(MathEditScene, NoHandlerMeansEveryCommandIsRefused)
{
    FormulaScene s;
    // An empty or null name is refused before any command is sent, so the count stays 0; a real
    // name then costs exactly one request.
    EXPECT_FALSE(s.can_insert_symbol_overlay(""));
    EXPECT_FALSE(s.can_insert_symbol_overlay(nullptr));
    EXPECT_EQ(s.requests, 0);
    EXPECT_FALSE(s.can_insert_symbol_overlay("sum"));
    EXPECT_EQ(s.requests, 1);

    // Starts as true, and is set again below, to show that a refused query still writes false.
    bool on = true;
    EXPECT_FALSE(s.do_toggle_read_only());
    EXPECT_FALSE(s.can_toggle_read_only(on));
    EXPECT_FALSE(on);
    on = true;
    EXPECT_FALSE(s.can_toggle_inherit_read_only(on));
    EXPECT_FALSE(on);

    EXPECT_FALSE(s.do_insert_overlay("times"));
    EXPECT_FALSE(s.do_insert_tabular_overlay("matrix", 2, 2));
    EXPECT_FALSE(s.do_insert_symbol_overlay("sum"));
    EXPECT_FALSE(s.do_insert_apply_overlay("apply"));
    EXPECT_FALSE(s.do_select_expression());
    EXPECT_FALSE(s.do_next_operand());
    EXPECT_FALSE(s.do_prev_operand());
    EXPECT_FALSE(s.do_insert_char_by_name("alpha"));
    EXPECT_FALSE(s.do_insert_number("12"));
    EXPECT_FALSE(s.do_toggle_inherit_read_only());
    EXPECT_FALSE(s.can_insert_overlay());
    EXPECT_FALSE(s.can_insert_apply_overlay());
    EXPECT_FALSE(s.can_select_expression());
    EXPECT_FALSE(s.can_insert_char_by_name());
    EXPECT_FALSE(s.can_insert_number());
}

TEST(MathEditScene, AHandlerCanTakeTheCommands)
{
    FormulaScene s;
    s.handle_number = true;
    s.handle_toggle = true;
    // The can_ call is answered by command_state and the do_ call by do_command, so both overrides
    // must accept the number command.
    EXPECT_TRUE(s.can_insert_number());
    EXPECT_TRUE(s.do_insert_number("42"));
    EXPECT_EQ(s.inserted, "42");
    bool on = true;
    EXPECT_TRUE(s.can_toggle_read_only(on));
    EXPECT_FALSE(on);
}

TEST(MathEditScene, OwnsTheTableThatAsksItForTableSizes)
{
    FormulaScene s;
    TemplateTable& t = s.template_table();
    // This back pointer is how the table reaches the scene when a template needs its dimensions.
    EXPECT_EQ(t.scene(), &s);
    EXPECT_EQ(t.size(), 21u);

    std::vector<std::string> names;
    MathOverlayTemplateInfo info;
    // The loop has no step of its own: get_next_overlay_info advances pos and leaves it null after
    // the last entry.
    for (__Position* pos = s.get_first_overlay_info_position(); pos;) {
        s.get_next_overlay_info(info, pos);
        names.push_back(info.name);
    }
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names[4], "plus");

    MathTemplate* grid = new MathTemplate(&t, "grid", true, "Grid", {}, 0, true, 0, false, false, false, 0, 0,
                                          MathTemplate::no_prio);
    auto* layout = new LayoutTable(0, -1, 0, 0, "", "", "", "", false, false);
    layout->append(new LayoutRunningPlaceholder(&t, 0, 0, -1, LayoutPlaceholder::inherit));
    grid->layout(layout);
    t.add(grid);

    // answer_rows is still 0, so the size query is refused and no node is made.
    EXPECT_EQ(grid->create_edit_node(), nullptr);
    // The scene is asked with the fourth constructor argument, "Grid", and not with the template
    // name "grid".
    EXPECT_EQ(s.asked, "Grid");
    s.answer_rows = 2;
    s.answer_cols = 3;
    Mut::Ref<MathNode> n(grid->create_edit_node());
    auto* tab = dynamic_cast<MathTableNode*>(n.get());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->rows(), 2u);
    EXPECT_EQ(tab->cols(), 3u);
    // 2 rows of 3 columns give 6 operands; index 5 is the last cell, and it must already hold a
    // dummy node.
    ASSERT_EQ(tab->count(), 6);
    EXPECT_NE(dynamic_cast<MathDummyNode*>(tab->operand(5)), nullptr);
}
