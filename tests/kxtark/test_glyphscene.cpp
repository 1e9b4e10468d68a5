#include "tark/tark_glyphscene.h"

#include "tark_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tark;

namespace {

class BoxGlyph : public Glyph {
public:
    Box box;
    int requests = 0;
    bool valid = true;
    explicit BoxGlyph(Box b) : box(b) {}
    void request(GlyphContext&, Box const&, Box& r) override
    {
        ++requests;
        r = box;
    }
    void invalidate_allocation() override { valid = false; }
};

// An edit scene with a root and a scene implementation that keeps the
// modified flag.
class TestScene : public EditGlyphScene {
public:
    Mut::Ref<Glyph> root;
    Glyph* glyph() override { return root.get(); }
};

class FlagImp : public RenderSceneImp {
public:
    bool flag = false;
    bool modified() const override { return flag; }
    void modified(bool m) override { flag = m; }
};

class RecordingViewImp : public RenderViewImp {
public:
    int damaged = 0;
    void damage_all() override { ++damaged; }
};

using Bound = TarkTest::Bound<FlagImp, TestScene, RecordingViewImp, GlyphView>;

class CountingOp : public Mut::Operation {
public:
    int* undone;
    explicit CountingOp(int* u) : undone(u) {}
    void doit() override {}
    void undo() override { ++*undone; }
};

} // namespace

TEST(TarkGlyphScene, DrawGivesViewTheSceneExtension)
{
    Bound b;
    TarkTest::NullCanvas c;
    b.view.on_draw(&c, false); // no root: nothing but the erase
    EXPECT_EQ(b.view.scene_extension(), Rect());
    EXPECT_EQ(c.log.size(), 1u);

    BoxGlyph* g = new BoxGlyph(Box(500, 200, 40));
    b.scene.root = g;
    b.view.on_draw(&c, true);
    EXPECT_FALSE(g->valid); // fresh layout invalidates first
    EXPECT_EQ(b.view.scene_extension(), Rect(0, 0, 240, 500));
    // No selection: the remembered extension is invalid.
    Extension e;
    EXPECT_FALSE(b.scene.selection_extension(&b.view, e));
    EXPECT_FALSE(b.scene.selection_extension_valid());
}

TEST(TarkGlyphScene, UndoAcceleratorsAndCommands)
{
    Bound b;
    EXPECT_FALSE(b.scene.can_undo());
    EXPECT_FALSE(b.scene.can_redo());
    EXPECT_TRUE(b.scene.key_down(90, 2));  // Ctrl+Z with nothing done: used
    EXPECT_FALSE(b.scene.key_down(90, 3)); // Ctrl+Shift+Z: not undo
    EXPECT_TRUE(b.scene.key_down(89, 2));

    int undone = 0;
    b.scene.undo_stack()->addAtomicOp(new CountingOp(&undone));
    EXPECT_TRUE(b.scene.can_undo());
    UndoCmd u;
    EXPECT_TRUE(b.scene.command_state(&u));
    EXPECT_TRUE(u.enabled());
    EXPECT_TRUE(b.scene.key_down(90, 2));
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(b.scene.can_redo());
    RedoCmd r;
    EXPECT_TRUE(b.scene.do_command(&r));
    EXPECT_FALSE(b.scene.can_redo());
    CopyCmd other;
    EXPECT_FALSE(b.scene.do_command(&other));
}

TEST(TarkGlyphScene, EditAcceleratorsNeedExactModifiers)
{
    Bound b;
    EXPECT_FALSE(b.scene.can_copy());
    EXPECT_FALSE(b.scene.can_cut());
    EXPECT_FALSE(b.scene.can_paste());
    EXPECT_FALSE(b.scene.do_cut());
    EXPECT_TRUE(b.scene.key_down(46, 0));  // Delete
    EXPECT_FALSE(b.scene.key_down(46, 1)); // Shift+Delete is no delete
    EXPECT_TRUE(b.scene.key_down(86, 2));
    EXPECT_TRUE(b.scene.key_down(88, 2));
    EXPECT_TRUE(b.scene.key_down(67, 2));
    EXPECT_FALSE(b.scene.key_down(67, 0));
}

TEST(TarkGlyphScene, ChangesMarkModifiedOnlyForEdits)
{
    Bound b;
    BoxGlyph* g = new BoxGlyph(Box(1, 1, 1));
    b.scene.root = g;
    int const damaged = b.vimp.damaged;
    b.scene.changed(SelectionChange::object_);
    EXPECT_FALSE(b.scene.modified());
    EXPECT_TRUE(g->valid);
    EXPECT_GT(b.vimp.damaged, damaged); // selection redrawn
    b.scene.changed(UserContentChange::object_);
    EXPECT_TRUE(b.scene.modified());
    EXPECT_FALSE(g->valid);
    b.simp.flag = false;
    g->valid = true;
    b.scene.changed(ChangedAspect::object_); // ignored
    EXPECT_FALSE(b.scene.modified());
    EXPECT_TRUE(g->valid);
}

TEST(TarkGlyphScene, FixedAnswersWithoutSelection)
{
    Bound b;
    EXPECT_STREQ(b.scene.type_name(), "");
    EXPECT_EQ(b.scene.glyph_index(), -1);
    EXPECT_EQ(b.scene.owner(), nullptr);
    EXPECT_EQ(b.scene.scene(), &b.scene);
    EXPECT_EQ(b.scene.focus(), nullptr);
    EXPECT_FALSE(b.scene.attached());
    EXPECT_FALSE(b.scene.read_only());
    TarkTest::NullCanvas c;
    EXPECT_FALSE(b.scene.select_at(&b.view, &c, Point(1, 1)));
    BoxGlyph* g = new BoxGlyph(Box(1, 1, 1));
    b.scene.root = g;
    EXPECT_TRUE(b.scene.contains(g));
    EXPECT_FALSE(b.scene.deselect(g)); // the root is never deselected
    std::unique_ptr<SelectionMemo> m(b.scene.memo());
    static_cast<GlyphSceneMemo*>(m.get())->revive();
    EXPECT_EQ(b.scene.selection(), nullptr);
}

TEST(TarkGlyphView, ClickSelectsAtNextDrawing)
{
    Bound b;
    EXPECT_FALSE(b.view.mouse_down(Point(3, 4), 0, true));
    int const damaged = b.vimp.damaged;
    EXPECT_TRUE(b.view.mouse_down(Point(3, 4), 0, false));
    EXPECT_GT(b.vimp.damaged, damaged);
}

namespace {

// Selects child 0 of the root; remembers clicks.
class ChildSelection : public Selection {
public:
    GlyphScene* owner_scene;
    std::vector<Point>* clicks;
    bool is_attached = false;
    ChildSelection(GlyphScene* s, std::vector<Point>* c) : owner_scene(s), clicks(c) {}
    bool do_command(Command* c) override
    {
        if (!dynamic_cast<CopyCmd*>(c))
            return false;
        clicks->push_back(Point(-1, -1));
        return true;
    }
    bool command_state(Command* c) override
    {
        if (!dynamic_cast<CopyCmd*>(c))
            return false;
        c->enable(true);
        return true;
    }
    bool key_down(Input::Key, int) override { return false; }
    bool key_up(Input::Key, int) override { return false; }
    bool enter_char(char) override { return false; }
    int modifier_state() const override { return 0; }
    bool select_at(GlyphContext&, Allocation const& a, Point p) override
    {
        clicks->push_back(p);
        return a.contains(p);
    }
    SelectionMemo* memo() override;
    Selection* owner() const override { return nullptr; }
    void attach() override { is_attached = true; }
    void detach() override { is_attached = false; }
    bool attached() const override { return is_attached; }
    Glyph* glyph() override { return owner_scene->glyph()->component(0); }
    GlyphScene* scene() override { return owner_scene; }
    Mut::UndoStack* undo_stack() override { return nullptr; }
    void changed(ChangedAspect const&) override {}
    long glyph_index() const override { return 0; }
    bool deselect(Glyph*) override { return true; }
    bool contains(Glyph* g) override { return g == glyph(); }
    bool select(Glyph* g) override { return g == glyph(); }
};

class ChildMemo : public SelectionMemo {
public:
    std::vector<Point>* clicks;
    explicit ChildMemo(std::vector<Point>* c) : SelectionMemo(7), clicks(c) {}
    Selection* revive(Selection* owner) override
    {
        return new ChildSelection(static_cast<GlyphScene*>(owner), clicks);
    }
};

SelectionMemo* ChildSelection::memo() { return new ChildMemo(clicks); }

class ScrollRecorder : public RecordingViewImp {
public:
    Extension vp{0, 0, 100, 100};
    std::vector<Point> moves;
    Extension viewport() const override { return vp; }
    void scroll_to(Point p) override { moves.push_back(p); }
};

} // namespace

TEST(TarkGlyphScene, SelectionIsMeasuredClickedCopiedAndRevived)
{
    FlagImp simp;
    TestScene scene;
    ScrollRecorder vimp;
    GlyphView view;
    simp.view(&view);
    vimp.scene(&scene);
    scene.implementation(&simp);
    view.implementation(&vimp);

    Mut::Ref<Placement> root(new Placement(2));
    root->append(new BoxGlyph(Box(50, 10, 5)));
    root->position(0, Point(20, 300));
    scene.root = root.get();
    std::vector<Point> clicks;
    scene.selection(new ChildSelection(&scene, &clicks));

    TarkTest::NullCanvas c;
    view.on_draw(&c, true);
    Extension e;
    ASSERT_TRUE(scene.selection_extension(&view, e));
    // The root's origin is (0, 15); the child sits at (20, 315) from it.
    EXPECT_EQ(e, Rect(305, 20, 320, 70));

    // Selected off screen: the view scrolls to show it with the margin.
    scene.scroll_to_selection();
    ASSERT_EQ(vimp.moves.size(), 1u);
    EXPECT_EQ(vimp.moves[0], Point(0, 240)); // 320 + 20 - 100

    // A click is taken at the next drawing.
    EXPECT_TRUE(view.mouse_down(Point(30, 310), 0, false));
    view.on_draw(&c, false);
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back(), Point(30, 310));
    EXPECT_TRUE(scene.attached());

    EXPECT_TRUE(scene.can_copy());
    EXPECT_TRUE(scene.key_down(67, 2));
    EXPECT_EQ(clicks.back(), Point(-1, -1));

    std::unique_ptr<SelectionMemo> m(scene.memo());
    scene.selection(nullptr);
    EXPECT_FALSE(scene.can_copy());
    static_cast<GlyphSceneMemo*>(m.get())->revive();
    ASSERT_NE(scene.selection(), nullptr);
    EXPECT_TRUE(scene.can_copy());
    // Deselecting the selected child drops the selection.
    EXPECT_TRUE(scene.deselect(root->component(0)));
    EXPECT_EQ(scene.selection(), nullptr);
    scene.root = nullptr;
}
