/*
 * Keeps one selection on a glyph tree, turns keys and commands into actions on it, and draws the
 * tree while recording where the selection lies. Commands go to the views first, then to the
 * selection, and in the undo layer last to the undo stack. Both select and select_at clear and
 * detach the selection, change it, then attach and highlight it before any report through changed.
 * A report makes the recorded extension invalid, so a glyph view remembers the scroll, repaints,
 * and scrolls once draw has measured the selection again.
 */
#include "tark/tark_glyphscene.h"

#include "tark/tark_canvas.h"

namespace Tark {

// ---------------------------------------------------------------- Selection

Selection::~Selection() {}
bool Selection::select_at(GlyphContext&, Allocation const&, Point)
{
    return false;
}
char const* Selection::type_name()
{
    return nullptr;
}
Selection* Selection::focus()
{
    return this;
}
void Selection::clear() {}
void Selection::highlight() {}
Glyph* Selection::selected_element()
{
    return nullptr;
}
bool Selection::select_default()
{
    return false;
}

void Selection::allocate(GlyphContext& ctx, Allocation const& given, Allocation& result)
{
    if (Glyph* g = glyph())
        g->allocate(ctx, given, result);
}

long Selection::count() const
{
    return 0;
}
Glyph* Selection::component(long)
{
    return nullptr;
}

SelectionMemo::~SelectionMemo() {}

DamageSelection const DamageSelection::object_;
ChangedAspect const ChangedAspect::object_;
SelectionChange const SelectionChange::object_;
EditChange const EditChange::object_;
UserEditChange const UserEditChange::object_;
UserStyleChange const UserStyleChange::object_;
UserContentChange const UserContentChange::object_;
DOMEditChange const DOMEditChange::object_;

// ---------------------------------------------------------------- GlyphScene

GlyphScene::GlyphScene() : mSelection(nullptr) {}

// The scene owns its selection and detaches it while the object is still whole, before deleting
// it.
GlyphScene::~GlyphScene()
{
    if (mSelection) {
        if (mSelection->attached())
            mSelection->detach();
        delete mSelection;
    }
}

bool GlyphScene::do_command(Command* c)
{
    if (Scene::do_command(c))
        return true;
    return mSelection && mSelection->do_command(c);
}

bool GlyphScene::command_state(Command* c)
{
    if (Scene::command_state(c))
        return true;
    return mSelection && mSelection->command_state(c);
}

bool GlyphScene::key_down(Input::Key key, int modifiers)
{
    // The comparison is exact, so control together with another modifier goes on to the selection.
    // A match is used up even when do_copy finds nothing to do.
    if (use_standard_accelerators() && key == 67 && modifiers == Input::control) {
        do_copy();
        return true;
    }
    return mSelection && mSelection->key_down(key, modifiers);
}

bool GlyphScene::key_up(Input::Key key, int modifiers)
{
    return mSelection && mSelection->key_up(key, modifiers);
}

bool GlyphScene::enter_char(char c)
{
    return mSelection && mSelection->enter_char(c);
}
int GlyphScene::modifier_state() const
{
    return Scene::modifier_state();
}
void GlyphScene::setup_stage() {}

// The new memo takes over the inner one and keeps a plain pointer to this scene, so it must not be
// revived after the scene is gone. A null inner memo records that nothing was selected.
SelectionMemo* GlyphScene::memo()
{
    return new GlyphSceneMemo(this, mSelection ? mSelection->memo() : nullptr);
}

char const* GlyphScene::type_name()
{
    char const* t = mSelection ? mSelection->type_name() : nullptr;
    return t ? t : "";
}

void GlyphScene::clear()
{
    if (mSelection)
        mSelection->clear();
}

void GlyphScene::highlight()
{
    if (mSelection)
        mSelection->highlight();
}

Selection* GlyphScene::focus()
{
    return mSelection ? mSelection->focus() : nullptr;
}
Glyph* GlyphScene::glyph()
{
    return nullptr;
}
Glyph* GlyphScene::selected_element()
{
    return mSelection ? mSelection->selected_element() : nullptr;
}
bool GlyphScene::select_default()
{
    return mSelection && mSelection->select_default();
}

bool GlyphScene::select_at(View* view, Gauge* gauge, Point p)
{
    Glyph* root = glyph();
    if (!mSelection || !root)
        return false;
    GlyphContext ctx(this, root, view, gauge, nullptr);
    // The selection must let go before the hit test changes it. On a miss, attach and highlight
    // below bring back whatever selection is left, and nothing is reported.
    clear();
    detach();
    Allocation const a = root_allocation(ctx);
    Allocation child;
    root->allocate(mSelection->glyph_index(), ctx, a, child);
    bool const hit = mSelection->select_at(ctx, child, p);
    attach();
    highlight();
    if (hit)
        changed(SelectionChange::object_);
    return hit;
}

void GlyphScene::draw(View* view, Canvas* canvas, bool fresh_layout)
{
    Glyph* root = glyph();
    if (!root)
        return;
    // Old allocations must be dropped before the layout is asked for below, or it could be
    // answered from the earlier one.
    if (fresh_layout)
        root->invalidate_allocation();
    GlyphContext ctx(this, root, view, canvas, canvas);
    Allocation const a = root_allocation(ctx);
    if (view)
        view->set_scene_extension(Extension(canvas, a));
    if (mSelection) {
        Allocation child, own;
        root->allocate(mSelection->glyph_index(), ctx, a, child);
        mSelection->allocate(ctx, child, own);
        mSelectionExtension.set(canvas, own);
    } else {
        invalidate_selection_extension();
    }
    root->draw(ctx, a);
}

bool GlyphScene::can_copy()
{
    return can<CopyCmd>();
}
bool GlyphScene::do_copy()
{
    return run<CopyCmd>();
}
bool GlyphScene::can_select_all()
{
    return can<SelectAllCmd>();
}
bool GlyphScene::do_select_all()
{
    return run<SelectAllCmd>();
}
bool GlyphScene::can_select_next()
{
    return can<SelectNextCmd>();
}
bool GlyphScene::do_select_next()
{
    return run<SelectNextCmd>();
}
bool GlyphScene::can_select_previous()
{
    return can<SelectPreviousCmd>();
}
bool GlyphScene::do_select_previous()
{
    return run<SelectPreviousCmd>();
}
bool GlyphScene::can_select_out()
{
    return can<SelectOutCmd>();
}
bool GlyphScene::do_select_out()
{
    return run<SelectOutCmd>();
}
bool GlyphScene::can_select_in()
{
    return can<SelectInCmd>();
}
bool GlyphScene::do_select_in()
{
    return run<SelectInCmd>();
}

// Types derived from EditChange, such as UserStyleChange, take the edit branch too. The extension
// is made invalid before scroll_to_selection runs, so a glyph view postpones its scroll until a
// draw has measured the new place. An aspect of neither kind does nothing.
void GlyphScene::changed(ChangedAspect const& aspect)
{
    if (dynamic_cast<SelectionChange const*>(&aspect)) {
        invalidate_selection_extension();
        damage_content(DamageSelection::object_);
    } else if (dynamic_cast<EditChange const*>(&aspect)) {
        invalidate_selection_extension();
        modified(true);
        if (Glyph* root = glyph())
            root->invalidate_allocation();
    } else {
        return;
    }
    scroll_to_selection();
}

GlyphScene* GlyphScene::scene()
{
    return this;
}

void GlyphScene::attach()
{
    if (mSelection)
        mSelection->attach();
}

void GlyphScene::detach()
{
    if (mSelection)
        mSelection->detach();
}

bool GlyphScene::attached() const
{
    return mSelection && mSelection->attached();
}
Selection* GlyphScene::owner() const
{
    return nullptr;
}
long GlyphScene::glyph_index() const
{
    return -1;
}
Mut::UndoStack* GlyphScene::undo_stack()
{
    return nullptr;
}

void GlyphScene::scroll_to_selection()
{
    if (!mSelection)
        return;
    for (int i = 0; i < view_count(); ++i)
        if (GlyphView* v = dynamic_cast<GlyphView*>(view_at(i)))
            v->scroll_to_selection();
}

// The root, null and glyphs outside the selection are refused before anything is touched. If the
// selection answers true it is deleted as a whole; otherwise it stays and is attached and
// highlighted again. The change is reported in both cases.
bool GlyphScene::deselect(Glyph* g)
{
    if (!g || g == glyph() || !contains(g))
        return false;
    clear();
    detach();
    bool const dropped = mSelection && mSelection->deselect(g);
    if (dropped) {
        selection(nullptr);
    } else {
        attach();
        highlight();
    }
    changed(SelectionChange::object_);
    return dropped;
}

bool GlyphScene::contains(Glyph* g)
{
    if (g && g == glyph())
        return true;
    return mSelection && mSelection->contains(g);
}

// Starts from what select_root installs, or from the present selection where that hook is left
// empty. If g isn't taken, the default selection is used instead, and the change is still reported
// although the result is false.
bool GlyphScene::select(Glyph* g)
{
    clear();
    detach();
    select_root();
    bool const taken = mSelection && mSelection->select(g);
    if (!taken)
        select_default();
    attach();
    highlight();
    changed(SelectionChange::object_);
    return taken;
}

bool GlyphScene::selection_extension(View*, Extension& e)
{
    if (!selection_extension_valid())
        return false;
    e = mSelectionExtension;
    return true;
}

bool GlyphScene::read_only() const
{
    return busy();
}
Selection* GlyphScene::selection()
{
    return mSelection;
}

// Installing the current selection again must not delete it, so that case returns early. The
// member is switched before the delete, so the old selection's destructor already finds the new
// one here. Attaching and detaching are left to the caller.
void GlyphScene::selection(Selection* s)
{
    invalidate_selection_extension();
    if (s == mSelection)
        return;
    Selection* old = mSelection;
    mSelection = s;
    delete old;
}

void GlyphScene::select_root() {}

// Places the root so that its top edge is at zero: an ascent of 12 gives the origin (0, 12).
// Without a root the default box is used.
Allocation GlyphScene::root_allocation(GlyphContext& ctx)
{
    Box b;
    if (Glyph* root = glyph())
        root->request(ctx, Box::unconstrained, b);
    return Allocation(Point(0, b.ascent), b);
}

bool GlyphScene::use_standard_accelerators() const
{
    return true;
}

// ---------------------------------------------------------------- GlyphSceneMemo

GlyphSceneMemo::GlyphSceneMemo(GlyphScene* scene, SelectionMemo* inner)
    : SelectionMemo(0),
      mScene(scene),
      mInner(inner)
{}

GlyphSceneMemo::~GlyphSceneMemo()
{
    delete mInner;
}

Selection* GlyphSceneMemo::revive(Selection*)
{
    revive();
    return mScene;
}

// A null inner memo stands for no selection, so the current one is deleted. Otherwise the scene
// becomes the owner of the revived selection.
void GlyphSceneMemo::revive()
{
    if (mScene)
        mScene->selection(mInner ? mInner->revive(mScene) : nullptr);
}

GlyphScene* GlyphSceneMemo::scene()
{
    return mScene;
}

// ---------------------------------------------------------------- UndoGlyphScene

bool UndoGlyphScene::do_command(Command* c)
{
    // Views and the selection get the first chance, so one of them can handle undo and redo
    // itself. After that the command counts as handled even when there is nothing to undo.
    if (GlyphScene::do_command(c))
        return true;
    if (dynamic_cast<UndoCmd*>(c)) {
        do_undo();
        return true;
    }
    if (dynamic_cast<RedoCmd*>(c)) {
        do_redo();
        return true;
    }
    return false;
}

bool UndoGlyphScene::command_state(Command* c)
{
    if (GlyphScene::command_state(c))
        return true;
    if (dynamic_cast<UndoCmd*>(c)) {
        c->enable(can_undo());
        return true;
    }
    if (dynamic_cast<RedoCmd*>(c)) {
        c->enable(can_redo());
        return true;
    }
    return false;
}

bool UndoGlyphScene::key_down(Input::Key key, int modifiers)
{
    if (use_standard_accelerators() && modifiers == Input::control) {
        if (key == 89) {
            do_redo();
            return true;
        }
        if (key == 90) {
            do_undo();
            return true;
        }
    }
    return GlyphScene::key_down(key, modifiers);
}

Mut::UndoStack* UndoGlyphScene::undo_stack()
{
    return &mUndo;
}
bool UndoGlyphScene::can_undo() const
{
    return mUndo.doneTasks() != 0;
}
// Compares the tasks done with the tasks held: with 3 done out of 5, both undo and redo are
// possible, and with 5 out of 5 only undo.
bool UndoGlyphScene::can_redo() const
{
    return mUndo.doneTasks() < mUndo.taskCount();
}

void UndoGlyphScene::do_undo()
{
    if (can_undo())
        mUndo.undo();
}

void UndoGlyphScene::do_redo()
{
    if (can_redo())
        mUndo.redo();
}

// ---------------------------------------------------------------- EditGlyphScene

bool EditGlyphScene::key_down(Input::Key key, int modifiers)
{
    // A matched key is used up whatever the action returns. With any other modifiers the same key
    // goes on to the base class.
    if (use_standard_accelerators()) {
        if (modifiers == Input::control && key == 86) {
            do_paste();
            return true;
        }
        if (modifiers == Input::control && key == 88) {
            do_cut();
            return true;
        }
        if (modifiers == 0 && key == 46) {
            do_delete();
            return true;
        }
    }
    return UndoGlyphScene::key_down(key, modifiers);
}

bool EditGlyphScene::can_cut()
{
    return can_copy() && can_delete();
}
bool EditGlyphScene::can_paste()
{
    return can<PasteCmd>();
}
bool EditGlyphScene::can_delete()
{
    return can<DeleteCmd>();
}

// Both halves are checked first, so content that can't be deleted isn't copied. The copy comes
// first because the delete takes the content away.
bool EditGlyphScene::do_cut()
{
    if (!can_cut())
        return false;
    do_copy();
    return do_delete();
}

bool EditGlyphScene::do_paste()
{
    return run<PasteCmd>();
}
bool EditGlyphScene::do_delete()
{
    return run<DeleteCmd>();
}

// ---------------------------------------------------------------- GlyphView

GlyphView::GlyphView() : mScrollPending(false), mClickPending(false) {}

GlyphScene* GlyphView::glyph_scene() const
{
    return dynamic_cast<GlyphScene*>(scene());
}

void GlyphView::scroll_to_selection()
{
    mScrollPending = false;
    Extension e;
    GlyphScene* s = glyph_scene();
    if (s && s->selection_extension(this, e)) {
        View::scroll_to(e);
    } else {
        mScrollPending = true;
        damage_all();
    }
}

// An explicit scroll cancels a waiting one, which would otherwise move the view away again after
// the next draw.
void GlyphView::scroll_to(Point p)
{
    mScrollPending = false;
    View::scroll_to(p);
}

void GlyphView::scroll_to(Extension const& e)
{
    mScrollPending = false;
    View::scroll_to(e);
}

void GlyphView::on_draw(Canvas* canvas, bool fresh_layout)
{
    GlyphScene* s = glyph_scene();
    // The hit test waits for a paint because it measures with this canvas. It runs before draw so
    // that the new selection is painted at once: a hit makes the extension invalid and sets
    // mScrollPending, draw measures the selection, and the block at the end scrolls to it.
    if (mClickPending) {
        mClickPending = false;
        if (s)
            s->select_at(this, canvas, mClickPoint);
    }
    erase(canvas);
    if (s)
        s->draw(this, canvas, fresh_layout);
    if (mScrollPending) {
        mScrollPending = false;
        Extension e;
        if (s && s->selection_extension(this, e))
            scroll_to(e);
    }
}

// Asks for a fresh layout, since allocations made for another canvas need not fit this one.
void GlyphView::on_print(Canvas* canvas)
{
    erase(canvas);
    if (GlyphScene* s = glyph_scene())
        s->draw(this, canvas, true);
}

void GlyphView::on_focus(bool)
{
    damage_all();
}
void GlyphView::on_activate(bool)
{
    damage_all();
}

// Only stores the point; a second click before the next paint replaces the first. True means that
// the click was accepted, not that it hit something. A double click is refused and leaves a
// waiting click in place.
bool GlyphView::mouse_down(Point p, int, bool double_click)
{
    if (double_click)
        return false;
    mClickPending = true;
    mClickPoint = p;
    mScrollPending = false;
    damage_all();
    return true;
}

}  // namespace Tark
