// Scenes whose content is one glyph tree, with selection and undo, and the
// view that shows them.
#ifndef KALIX_TARK_GLYPHSCENE_H
#define KALIX_TARK_GLYPHSCENE_H

#include "mut/mut_undo.h"
#include "tark/tark_glyph.h"
#include "tark/tark_scene.h"

namespace Tark {

class ChangedAspect;
class SelectionMemo;

// Anything that can be selected in a glyph scene.
class Selection : public IInputHandler {
public:
    virtual ~Selection();
    // GlyphScene calls this on a detached selection and attaches it again afterwards, hit or miss.
    virtual bool select_at(GlyphContext& ctx, Allocation const& a, Point p);
    virtual char const* type_name();
    virtual Selection* focus();
    // The caller takes ownership: GlyphSceneMemo deletes the inner memo it is given.
    virtual SelectionMemo* memo() = 0;
    virtual Selection* owner() const = 0;
    // GlyphScene detaches its selection before asking it to select or deselect, and highlights it
    // only after attaching it again.
    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual bool attached() const = 0;
    virtual void clear();
    virtual void highlight();
    virtual Glyph* glyph() = 0;
    virtual Glyph* selected_element();
    virtual bool select_default();
    virtual GlyphScene* scene() = 0;
    virtual Mut::UndoStack* undo_stack() = 0;
    virtual void allocate(GlyphContext& ctx, Allocation const& given, Allocation& result);
    virtual void changed(ChangedAspect const& aspect) = 0;
    // Tells the root which child to allocate for this selection; the scene itself answers -1.
    virtual long glyph_index() const = 0;
    virtual long count() const;
    virtual Glyph* component(long index);
    // True asks the owner to drop this whole selection, and GlyphScene then deletes it; false
    // keeps it.
    virtual bool deselect(Glyph* g) = 0;
    virtual bool contains(Glyph* g) = 0;
    virtual bool select(Glyph* g) = 0;
};

// A saved selection that can be brought back.
class SelectionMemo {
public:
    explicit SelectionMemo(long value) : mValue(value) {}
    virtual ~SelectionMemo();
    virtual Selection* revive(Selection* owner) = 0;

    long value() const { return mValue; }

private:
    long mValue;
};

class DamageSelection : public DamageAspect {
public:
    static DamageSelection const object_;
};

// The type alone is the message: GlyphScene::changed tests it with dynamic_cast, so a class added
// under EditChange is handled as an edit without further code. One shared object_ per class is
// therefore enough.
class ChangedAspect : public Hint {
public:
    static ChangedAspect const object_;
};
class SelectionChange : public ChangedAspect {
public:
    static SelectionChange const object_;
};
class EditChange : public ChangedAspect {
public:
    static EditChange const object_;
};
class UserEditChange : public EditChange {
public:
    static UserEditChange const object_;
};
class UserStyleChange : public UserEditChange {
public:
    static UserStyleChange const object_;
};
class UserContentChange : public UserEditChange {
public:
    static UserContentChange const object_;
};
class DOMEditChange : public EditChange {
public:
    static DOMEditChange const object_;
};

// Command types add nothing of their own; handlers can tell them apart by dynamic_cast, as
// UndoGlyphScene does.
class CopyCmd : public Command {};
class PasteCmd : public Command {};
class DeleteCmd : public Command {};
class UndoCmd : public Command {};
class RedoCmd : public Command {};
class SelectAllCmd : public Command {};
class SelectInCmd : public Command {};
class SelectOutCmd : public Command {};
class SelectNextCmd : public Command {};
class SelectPreviousCmd : public Command {};

// Is a Selection itself so that it can be the owner at the top of a chain of selections; it passes
// calls such as clear and attach on to mSelection.
class GlyphScene : public Scene, public Selection {
public:
    GlyphScene();
    ~GlyphScene() override;

    // Input and commands.
    TARK_INPUT_HANDLER_OVERRIDES;
    void setup_stage() override;

    SelectionMemo* memo() override;
    char const* type_name() override;
    void clear() override;
    void highlight() override;
    Selection* focus() override;
    Glyph* glyph() override;
    Glyph* selected_element() override;
    bool select_default() override;
    using Selection::select_at;
    // The using line keeps the inherited select_at visible, which this overload would hide.
    virtual bool select_at(View* view, Gauge* gauge, Point p);
    virtual void draw(View* view, Canvas* canvas, bool fresh_layout);
    virtual bool can_copy();
    virtual bool do_copy();
    virtual bool can_select_all();
    virtual bool do_select_all();
    virtual bool can_select_next();
    virtual bool do_select_next();
    virtual bool can_select_previous();
    virtual bool do_select_previous();
    virtual bool can_select_out();
    virtual bool do_select_out();
    virtual bool can_select_in();
    virtual bool do_select_in();
    void changed(ChangedAspect const& aspect) override;
    GlyphScene* scene() override;
    void attach() override;
    void detach() override;
    bool attached() const override;
    Selection* owner() const override;
    long glyph_index() const override;
    Mut::UndoStack* undo_stack() override;
    virtual void scroll_to_selection();
    bool deselect(Glyph* g) override;
    bool contains(Glyph* g) override;
    bool select(Glyph* g) override;
    virtual bool selection_extension(View* view, Extension& e);
    virtual bool read_only() const;
    virtual Selection* selection();
    // Installs s (owned from now on), deleting the current selection.
    virtual void selection(Selection* s);
    virtual void select_root();
    virtual Allocation root_allocation(GlyphContext& ctx);
    virtual bool use_standard_accelerators() const;

    // The largest 32-bit int in bottom marks the extension as unknown, so no separate flag is
    // needed.
    bool selection_extension_valid() const { return mSelectionExtension.bottom != 2147483647; }

protected:
    // Offers a fresh command object to command_state / do_command.
    template <class C>
    bool can()
    {
        C c;
        // Both tests are needed: an unanswered command has nobody to run it, and an answered one
        // may still be disabled.
        return command_state(&c) && c.enabled();
    }
    template <class C>
    bool run()
    {
        // Lives only for this call, so a handler must not keep the pointer.
        C c;
        return do_command(&c);
    }

    // Overwrites bottom alone; the other edges are stale until draw sets the extension again.
    void invalidate_selection_extension() { mSelectionExtension.bottom = 2147483647; }

private:
    // Owned, and null when nothing is selected.
    Selection* mSelection;
    // Where draw last placed the selection; an edit, a selection change or a call of the setter
    // makes it invalid.
    Extension mSelectionExtension;
};

class GlyphSceneMemo : public SelectionMemo {
public:
    GlyphSceneMemo(GlyphScene* scene, SelectionMemo* inner);
    ~GlyphSceneMemo() override;
    // A copy would delete mInner a second time.
    GlyphSceneMemo(GlyphSceneMemo const&) = delete;
    GlyphSceneMemo& operator=(GlyphSceneMemo const&) = delete;

    Selection* revive(Selection* owner) override;
    virtual void revive();
    virtual GlyphScene* scene();

private:
    // Not owned, so the scene has to be alive when the memo is revived.
    GlyphScene* mScene;
    SelectionMemo* mInner;
};

class UndoGlyphScene : public GlyphScene {
public:
    bool do_command(Command* c) override;
    bool command_state(Command* c) override;
    bool key_down(Input::Key key, int modifiers) override;
    Mut::UndoStack* undo_stack() override;

    virtual bool can_undo() const;
    virtual bool can_redo() const;
    virtual void do_undo();
    virtual void do_redo();

private:
    // Held by value, so the stack goes away with the scene.
    Mut::UndoStack mUndo;
};

// Adds only keys and command senders; the paste and delete work is done by whichever view or
// selection takes the command.
class EditGlyphScene : public UndoGlyphScene {
public:
    bool key_down(Input::Key key, int modifiers) override;

    virtual bool can_cut();
    virtual bool can_paste();
    virtual bool can_delete();
    virtual bool do_cut();
    virtual bool do_paste();
    virtual bool do_delete();
};

// Postpones clicks, and scrolls that need a measured selection, to the next on_draw.
class GlyphView : public View {
public:
    GlyphView();

    virtual GlyphScene* glyph_scene() const;
    virtual void scroll_to_selection();

    void scroll_to(Point p) override;
    void scroll_to(Extension const& e) override;
    void on_draw(Canvas* canvas, bool fresh_layout) override;
    void on_print(Canvas* canvas) override;
    void on_focus(bool on) override;
    void on_activate(bool on) override;
    bool mouse_down(Point p, int modifiers, bool double_click) override;

private:
    // Set while a scroll waits for the selection to be measured; cleared by an explicit scroll, a
    // click or the next draw.
    bool mScrollPending;
    bool mClickPending;
    // Meaningful only while mClickPending is set.
    Point mClickPoint;
};

}  // namespace Tark

#endif
