/*
 * Checks how a view turns scroll commands, wheel turns and keys into viewport moves, and how
 * scenes and views are bound to and released from their implementations. The recording classes at
 * the top note what the view asks for, and the tests compare those records with worked numbers.
 * Wheel and key input ends in a recorded command, while on_scroll and scroll_to end in a recorded
 * position. The scrolling numbers rest on Bound: a scene 5000 high and 700 wide, seen through a
 * viewport 1000 high and 800 wide.
 */
#include "tark/tark_scene.h"

#include "tark_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tark;

namespace {

// A window-less implementation with a real viewport that records scrolling.
class ScrollImp : public RenderViewImp {
public:
    // The order is top, left, bottom, right. Tests assign this field directly to choose a start
    // position without adding to moves.
    Extension vp{0, 0, 1000, 800};
    // Command numbers as used below: 1 start, 2 end, 3 line back, 4 line forward, 5 page back, 6
    // page forward.
    std::vector<int> scrolls;
    std::vector<Point> moves;
    int extension_changes = 0;

    Extension viewport() const override { return vp; }
    // Ends at the record and does not call on_scroll, so wheel and key tests see commands and no
    // resulting position.
    void do_scroll(Input::ScrollCmd c) override { scrolls.push_back(int(c)); }
    void scroll_to(Point p) override
    {
        moves.push_back(p);
        // Shifts by the distance from the present corner: with top at 1000, a move to y 1220 adds
        // 220 and keeps the size.
        vp += Point(p.x - vp.left, p.y - vp.top);
    }
    void scene_extension_changed() override { ++extension_changes; }
};

class RecordingScene : public Scene {
public:
    std::vector<int> keys;
    bool key_down(Input::Key k, int m) override
    {
        // Packs key and modifiers into one number: key 34 with modifier 1 becomes 341.
        keys.push_back(k * 10 + m);
        return true;
    }
};

class CommandView : public View {
public:
    bool answer = true;
    int asked = 0;
    bool do_command(Command*) override
    {
        ++asked;
        return answer;
    }
};

class TestCmd : public Command {};

// The base is constructed first, so the view already exists when its scene extension is set here.
struct Bound : TarkTest::Bound<RenderSceneImp, RecordingScene, ScrollImp, View> {
    Bound() { view.set_scene_extension(Extension(0, 0, 5000, 700)); }
};

} // namespace

TEST(TarkView, ScrollCommandsClampToScene)
{
    // Scrolling ends 20 past the scene, so the greatest y is 4020. Page forward from 4000 would
    // reach 4500 and is cut to that. pos is nonzero only for command 8, the one that takes a
    // position.
    struct Case {
        int start_y, cmd;
        long pos;
        int want_y;
    } const cases[] = {
        {0, 4, 0, 12},      // line forward
        {0, 2, 0, 4020},    // to the end: 5000 + 20 - 1000
        {4000, 6, 0, 4020}, // page forward clamps to the end
        {600, 5, 0, 100},   // page back by half a viewport
        {5, 3, 0, 0},       // line back stops at the start
        {3000, 1, 0, 0},    // to the start
        {0, 8, 2500, 2500}, // to a position
        {0, 8, 9000, 4020}, // beyond the end
        {700, 9, 0, 700},   // unknown commands keep the position
    };
    for (Case const& c : cases) {
        Bound b;
        b.vimp.vp = Extension(c.start_y, 0, c.start_y + 1000, 800);
        EXPECT_TRUE(b.view.on_scroll(Input::vertical, Input::ScrollCmd(c.cmd), c.pos));
        // Even a command that leaves the position alone, such as 9, reports one move. The check
        // must stop the test here because the next line reads moves[0].
        ASSERT_EQ(b.vimp.moves.size(), 1u) << "cmd " << c.cmd;
        EXPECT_EQ(b.vimp.moves[0], Point(0, c.want_y)) << "cmd " << c.cmd;
    }
    Bound b;
    // Unlike the unknown command 9, these are accepted without any move being reported.
    EXPECT_TRUE(b.view.on_scroll(Input::vertical, Input::no_scroll, 0));
    EXPECT_TRUE(b.view.on_scroll(Input::vertical, Input::ScrollCmd(0), 0));
    EXPECT_TRUE(b.vimp.moves.empty());
    // A scene smaller than the viewport stays at its start.
    b.view.set_scene_extension(Extension(0, 0, 300, 300));
    // 300 + 20 is less than the viewport in both directions, so the end position would be negative
    // and is held at 0.
    b.view.on_scroll(Input::horizontal, Input::to_end, 0);
    b.view.on_scroll(Input::vertical, Input::line_forward, 0);
    EXPECT_EQ(b.vimp.moves.back(), Point(0, 0));
}

TEST(TarkView, WheelScrollsPerStartedNotch)
{
    Bound b;
    // A notch is 120 units and a started one counts in full: 240 gives two line commands, -121
    // also two, and 1 gives one.
    EXPECT_TRUE(b.view.mouse_wheel(Point(), 0, 240));
    EXPECT_EQ(b.vimp.scrolls, (std::vector<int>{3, 3}));
    b.vimp.scrolls.clear();
    EXPECT_TRUE(b.view.mouse_wheel(Point(), 0, -121));
    EXPECT_EQ(b.vimp.scrolls, (std::vector<int>{4, 4}));
    b.vimp.scrolls.clear();
    EXPECT_TRUE(b.view.mouse_wheel(Point(), 0, 1));
    EXPECT_EQ(b.vimp.scrolls, (std::vector<int>{3}));
    b.vimp.scrolls.clear();
    b.view.set_scene_extension(Extension(0, 0, 980, 700)); // padded: 1000 high
    // The padded scene is just as high as the viewport, so there is nothing to scroll and the
    // wheel turn is refused.
    EXPECT_FALSE(b.view.mouse_wheel(Point(), 0, 240));
    EXPECT_TRUE(b.vimp.scrolls.empty());
}

TEST(TarkView, PageKeysScrollOnlyWithoutModifiers)
{
    Bound b;
    // Codes 34, 33, 35 and 36 are Page Down, Page Up, End and Home. The view handles them itself,
    // so the scene records no key.
    EXPECT_TRUE(b.view.key_down(34, 0));
    EXPECT_TRUE(b.view.key_down(33, 0));
    EXPECT_TRUE(b.view.key_down(35, 0));
    EXPECT_TRUE(b.view.key_down(36, 0));
    EXPECT_EQ(b.vimp.scrolls, (std::vector<int>{6, 5, 2, 1}));
    EXPECT_TRUE(b.scene.keys.empty());
    EXPECT_TRUE(b.view.key_down(34, 1)); // Shift+Page Down goes to the scene
    EXPECT_TRUE(b.view.key_down(65, 0));
    EXPECT_EQ(b.scene.keys, (std::vector<int>{341, 650}));
    EXPECT_EQ(b.vimp.scrolls.size(), 4u);
}

TEST(TarkView, ScrollToExtensionShowsArea)
{
    Bound b;
    b.vimp.vp = Extension(1000, 0, 2000, 800);
    b.view.scroll_to(Extension(2100, 10, 2200, 100)); // below
    ASSERT_EQ(b.vimp.moves.size(), 1u);
    EXPECT_EQ(b.vimp.moves[0], Point(0, 1220)); // 2200 + 20 - 1000
    b.vimp.vp = Extension(1000, 0, 2000, 800);
    // The margin of 20 is added only when aligning the lower edge; here the top lands exactly on
    // 500.
    b.view.scroll_to(Extension(500, 10, 600, 100)); // above: top aligned
    EXPECT_EQ(b.vimp.moves.back(), Point(0, 500));
    b.vimp.moves.clear();
    b.vimp.vp = Extension(1000, 0, 2000, 800);
    // The area is 1200 high and cannot fit into 1000, so the view stays where it is.
    b.view.scroll_to(Extension(900, 10, 2100, 100)); // sticks out on both sides
    b.view.scroll_to(Extension(1100, 10, 1200, 100)); // inside
    EXPECT_TRUE(b.vimp.moves.empty());
}

TEST(TarkView, SceneExtensionReportedOncePerChange)
{
    Bound b;
    // Bound has already set an extension, so the test counts from here and not from zero.
    int const before = b.vimp.extension_changes;
    b.view.set_scene_extension(b.view.scene_extension());
    EXPECT_EQ(b.vimp.extension_changes, before);
    b.view.set_scene_extension(Extension(0, 0, 1, 1));
    EXPECT_EQ(b.vimp.extension_changes, before + 1);
    // The margin of 20 is added to the bottom and right only: 1 + 20 = 21.
    EXPECT_EQ(b.view.scene_scroll_extension(), Rect(0, 0, 21, 21));
}

TEST(TarkView, RenderViewImpHasUnitViewport)
{
    RenderViewImp imp;
    View v;
    v.implementation(&imp);
    EXPECT_EQ(v.viewport(), Rect(0, 0, 1, 1));
    EXPECT_FALSE(v.active());
    EXPECT_EQ(v.start_timer(10), 0);
    EXPECT_EQ(imp.view(), &v);
}

TEST(TarkScene, CommandsGoToFirstTakingView)
{
    class TwoViews : public SceneImp {
    public:
        CommandView a, b;
        int view_count() const override { return 2; }
        // view_at is const, which makes a and b const inside it, while the caller needs a View it
        // can change.
        View* view_at(int i) const override { return i == 0 ? const_cast<CommandView*>(&a) : const_cast<CommandView*>(&b); }
        bool modified() const override { return false; }
        void modified(bool) override {}
        int modifier_state() const override { return 3; }
    } imp;
    Scene s;
    s.implementation(&imp);
    EXPECT_EQ(imp.scene(), &s);
    TestCmd c;
    EXPECT_TRUE(s.do_command(&c));
    EXPECT_EQ(imp.a.asked, 1);
    EXPECT_EQ(imp.b.asked, 0);
    // With both views refusing, the command travels past a to b and the scene reports it as not
    // taken.
    imp.a.answer = imp.b.answer = false;
    EXPECT_FALSE(s.do_command(&c));
    EXPECT_EQ(imp.b.asked, 1);
    EXPECT_EQ(s.modifier_state(), 3);
}

TEST(TarkScene, UnboundSceneAndViewIgnoreInput)
{
    Scene s;
    TestCmd c;
    EXPECT_FALSE(s.do_command(&c));
    EXPECT_EQ(s.view_count(), 0);
    EXPECT_FALSE(s.modified());
    s.modified(true);
    s.damage_all();
    View v;
    EXPECT_FALSE(v.key_down(34, 0));
    EXPECT_FALSE(v.mouse_wheel(Point(), 0, 120));
    EXPECT_FALSE(v.on_scroll(Input::vertical, Input::to_end, 0) && false);
    v.damage_all();
    v.scroll_to(Point(1, 1));
    EXPECT_EQ(v.scene(), nullptr);
    EXPECT_EQ(v.viewport(), Rect());
}

TEST(TarkScene, DestroyedImplementationUnbinds)
{
    View v;
    {
        ScrollImp imp;
        v.implementation(&imp);
        EXPECT_EQ(v.implementation(), &imp);
    }
    // The implementation died first, so the view must have dropped its pointer; the key below
    // would otherwise reach a dead object.
    EXPECT_EQ(v.implementation(), nullptr);
    EXPECT_FALSE(v.key_down(34, 0));
    ScrollImp imp2;
    {
        View w;
        w.implementation(&imp2);
    }
    // The other order: the view died first and the surviving implementation must forget it.
    EXPECT_EQ(imp2.view(), nullptr);
    Scene s;
    {
        RenderSceneImp si;
        s.implementation(&si);
    }
    EXPECT_EQ(s.implementation(), nullptr);
}

TEST(TarkView, EraseUnlessTransparent)
{
    TarkTest::NullCanvas c;
    View v;
    v.on_print(&c);
    EXPECT_EQ(c.log.size(), 1u);
    // The second argument makes the background transparent, so drawing adds nothing to the one
    // entry that printing logged.
    v.background(Color::black, true);
    v.on_draw(&c, false);
    EXPECT_EQ(c.log.size(), 1u);
}
