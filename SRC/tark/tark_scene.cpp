/*
 * Connects scenes and views with separate implementation objects and carries input, commands,
 * damage and scrolling between them. Each link is a pair of pointers, one on either side, which
 * the implementation setters and the destructors keep in step, so neither side needs to outlive
 * the other. Keys and characters go from a view to its scene, while commands and damage go from a
 * scene to its views. Without an implementation, calls do nothing or return neutral values such as
 * false, zero or null.
 */
#include "tark/tark_scene.h"

#include "tark/tark_canvas.h"
#include "tark/tark_host.h"

#include <cstdint>

namespace Tark {

Hint::~Hint() {}

DamageAspect const DamageAspect::object_;

// ---------------------------------------------------------------- Scene

Scene::Scene() : mImp(nullptr) {}

Scene::~Scene()
{
    if (mImp)
        mImp->mScene = nullptr;
}

// Frees the old partner, then takes imp away from any other scene, so that no third object still
// points at either side. The old link is cut before the new one is made, so passing the current
// imp again also works. setup_stage runs even when imp is null.
void Scene::implementation(SceneImp* imp)
{
    if (mImp)
        mImp->mScene = nullptr;
    mImp = imp;
    if (imp) {
        if (imp->mScene && imp->mScene != this)
            imp->mScene->mImp = nullptr;
        imp->mScene = this;
    }
    setup_stage();
}

// Stops at the first view that takes the command, so the order of the views matters.
bool Scene::do_command(Command* c)
{
    for (int i = 0; i < view_count(); ++i) {
        View* v = view_at(i);
        if (v && v->do_command(c))
            return true;
    }
    return false;
}

bool Scene::command_state(Command* c)
{
    for (int i = 0; i < view_count(); ++i) {
        View* v = view_at(i);
        if (v && v->command_state(c))
            return true;
    }
    return false;
}

bool Scene::key_down(Input::Key, int)
{
    return false;
}
bool Scene::key_up(Input::Key, int)
{
    return false;
}
bool Scene::enter_char(char)
{
    return false;
}
int Scene::modifier_state() const
{
    return mImp ? mImp->modifier_state() : 0;
}
void Scene::setup_stage() {}
int Scene::view_count() const
{
    return mImp ? mImp->view_count() : 0;
}
View* Scene::view_at(int i) const
{
    return mImp ? mImp->view_at(i) : nullptr;
}
bool Scene::modified() const
{
    return mImp && mImp->modified();
}

void Scene::modified(bool m)
{
    if (mImp)
        mImp->modified(m);
}

void Scene::damage_all()
{
    if (mImp)
        mImp->damage_all();
}

void Scene::damage_content(DamageAspect const& aspect)
{
    for (int i = 0; i < view_count(); ++i)
        if (View* v = view_at(i))
            v->damage_content(aspect);
}

bool Scene::busy() const
{
    return false;
}

// ---------------------------------------------------------------- SceneImp

SceneImp::SceneImp() : mScene(nullptr) {}

SceneImp::~SceneImp()
{
    if (mScene)
        mScene->mImp = nullptr;
}

void SceneImp::damage_all()
{
    for (int i = 0; i < view_count(); ++i)
        if (View* v = view_at(i))
            v->damage_all();
}

int RenderSceneImp::view_count() const
{
    return mView ? 1 : 0;
}
// The index isn't looked at, because view_count gives at most one view.
View* RenderSceneImp::view_at(int) const
{
    return mView;
}
bool RenderSceneImp::modified() const
{
    return false;
}
void RenderSceneImp::modified(bool) {}
void RenderSceneImp::damage_all() {}
int RenderSceneImp::modifier_state() const
{
    return 0;
}

// ---------------------------------------------------------------- View

View::View() : mBackground(Color::white), mTransparent(false), mImp(nullptr) {}

View::~View()
{
    if (mImp)
        mImp->mView = nullptr;
}

void View::implementation(ViewImp* imp)
{
    if (mImp)
        mImp->mView = nullptr;
    mImp = imp;
    if (imp) {
        if (imp->mView && imp->mView != this)
            imp->mView->mImp = nullptr;
        imp->mView = this;
    }
}

void View::final_construct() {}
Scene* View::scene() const
{
    return mImp ? mImp->scene() : nullptr;
}
Extension View::viewport() const
{
    return mImp ? mImp->viewport() : Extension();
}
void View::on_viewport_changed() const {}

// GlyphScene calls this on each draw that has a view, so an equal extension returns early and
// doesn't disturb the implementation.
void View::set_scene_extension(Extension const& e)
{
    if (e == mSceneExtension)
        return;
    mSceneExtension = e;
    if (mImp)
        mImp->scene_extension_changed();
}

Extension View::scene_scroll_extension() const
{
    return scroll_extension(mSceneExtension);
}

Extension View::scroll_extension(Extension const& e) const
{
    // Extends only the right and bottom edges. The sums are made in 64 bits so that an edge near
    // the 32-bit limit can't overflow before sat32 narrows it.
    Extension s(e);
    s.bottom = sat32(int64_t(s.bottom) + scroll_margin);
    s.right = sat32(int64_t(s.right) + scroll_margin);
    return s;
}

bool View::active() const
{
    return mImp && mImp->active();
}
bool View::focus() const
{
    return mImp && mImp->focus();
}

void View::background(Color color, bool transparent)
{
    mBackground = color;
    mTransparent = transparent;
}

void View::cursor(Cursor c)
{
    if (mImp)
        mImp->cursor(c);
}

View::Cursor View::adjust_cursor()
{
    Scene* s = scene();
    return s && s->busy() ? wait_cursor : arrow_cursor;
}

void View::damage(Extension const& e)
{
    if (mImp)
        mImp->damage(e);
}

void View::damage_all()
{
    if (mImp)
        mImp->damage_all();
}

void View::damage_content(DamageAspect const&)
{
    damage_all();
}

void View::scroll_to(Point p)
{
    if (mImp)
        mImp->scroll_to(p);
}

void View::scroll_to(Extension const& e)
{
    Extension const vp = viewport();
    Extension const s = scroll_extension(e);
    int64_t x = vp.left, y = vp.top;
    // Moves only when e sticks out on one side; an e that lies inside the viewport or covers it on
    // both sides changes nothing. For a viewport from 0 to 100 and an e from 120 to 150, x becomes
    // 50 plus scroll_margin, which brings the right edge and its margin just into view.
    if (e.left < vp.left && e.right < vp.right)
        x = s.left;
    else if (e.right > vp.right && e.left > vp.left)
        x = x + s.right - vp.right;
    if (e.top < vp.top && e.bottom < vp.bottom)
        y = s.top;
    else if (e.bottom > vp.bottom && e.top > vp.top)
        y = y + s.bottom - vp.bottom;
    // Goes through the virtual overload, so a derived view sees this scroll as well.
    if (x != vp.left || y != vp.top)
        scroll_to(Point(sat32(x), sat32(y)));
}

void View::redraw_all()
{
    if (mImp)
        mImp->redraw_all();
}

void View::on_draw(Canvas* canvas, bool)
{
    erase(canvas);
}
// Uses the virtual on_draw, so a derived view that overrides only painting prints the same
// picture.
void View::on_print(Canvas* canvas)
{
    on_draw(canvas, true);
}

bool View::on_scroll(Input::ScrollDir dir, Input::ScrollCmd cmd, long pos)
{
    Extension const vp = viewport();
    Extension const se = scene_scroll_extension();
    bool const vertical = dir == Input::vertical;
    int64_t const cur = vertical ? vp.top : vp.left;
    int64_t const size = vertical ? vp.height() : vp.width();
    // Pages move by half the viewport, which keeps part of the old content in sight.
    int64_t const half = size / 2;
    int64_t const lo = vertical ? se.top : se.left;
    int64_t const hi = vertical ? se.bottom : se.right;
    int64_t const last = hi - size;
    int64_t v = cur;
    switch (int(cmd)) {
    case Input::to_start:
        v = lo;
        break;
    case Input::to_end:
        v = last;
        break;
    case Input::line_back:
        v = cur - scroll_line;
        break;
    case Input::line_forward:
        v = cur + scroll_line;
        break;
    case Input::page_back:
        v = cur - half;
        break;
    case Input::page_forward:
        v = cur + half;
        break;
    case Input::to_position:
        v = pos;
        break;
    case 0:
    case Input::no_scroll:
        return true;
    // An unknown command keeps the position but still passes through the limits below.
    default:
        break;
    }
    // The lower limit is tested last so that it wins when the content is smaller than the
    // viewport. With a range of 0 to 300 and a viewport of 200 at 50, page_forward gives 150,
    // which is cut to 100; with a range of 0 to 150, last is -50 and v ends at 0.
    if (v + size > hi)
        v = last;
    if (v < lo)
        v = lo;
    if (vertical)
        scroll_to(Point(vp.left, sat32(v)));
    else
        scroll_to(Point(sat32(v), vp.top));
    return true;
}

void View::on_focus(bool) {}
void View::on_activate(bool) {}
bool View::mouse_down(Point, int, bool)
{
    return false;
}
bool View::mouse_up(Point, int)
{
    return false;
}

bool View::mouse_wheel(Point, int, long delta)
{
    if (viewport().height() >= scene_scroll_extension().height() || !mImp)
        return false;
    // One line per started 120 units.
    int64_t const d = delta;
    // Rounds up in both directions: 120 gives 1 line, 121 gives 2, -30 gives 1 line forward, and 0
    // gives none.
    int64_t const lines = d > 0 ? (d + 119) / 120 : (-d + 119) / 120;
    Input::ScrollCmd const cmd = d > 0 ? Input::line_back : Input::line_forward;
    // Tests mImp on each pass, so the loop ends if a scroll unlinks the view.
    for (int64_t i = 0; i < lines && mImp; ++i)
        mImp->do_scroll(cmd);
    return true;
}

bool View::mouse_move(Point, bool, int)
{
    return false;
}
int View::start_timer(unsigned ms)
{
    return mImp ? mImp->start_timer(ms) : 0;
}

void View::stop_timer(int id)
{
    if (mImp)
        mImp->stop_timer(id);
}

void View::on_timeout(int) {}

void View::capture_mouse()
{
    if (mImp)
        mImp->capture_mouse();
}

void View::release_mouse()
{
    if (mImp)
        mImp->release_mouse();
}

void View::erase(Canvas* canvas)
{
    if (canvas && !mTransparent)
        canvas->erase(mBackground);
}

bool View::do_command(Command*)
{
    return false;
}
bool View::command_state(Command*)
{
    return false;
}

bool View::key_down(Input::Key key, int modifiers)
{
    // These keys are taken before the scene sees them, but only without modifiers; with one held,
    // or without an implementation, they go to the scene like the rest.
    if (modifiers == 0 && mImp) {
        switch (key) {
        case 33:
            mImp->do_scroll(Input::page_back);
            return true;
        case 34:
            mImp->do_scroll(Input::page_forward);
            return true;
        case 35:
            mImp->do_scroll(Input::to_end);
            return true;
        case 36:
            mImp->do_scroll(Input::to_start);
            return true;
        default:
            break;
        }
    }
    Scene* s = scene();
    return s && s->key_down(key, modifiers);
}

bool View::key_up(Input::Key key, int modifiers)
{
    Scene* s = scene();
    return s && s->key_up(key, modifiers);
}

bool View::enter_char(char c)
{
    Scene* s = scene();
    return s && s->enter_char(c);
}

int View::modifier_state() const
{
    Scene* s = scene();
    return s ? s->modifier_state() : 0;
}

// ---------------------------------------------------------------- ViewImp

ViewImp::ViewImp() : mView(nullptr) {}

ViewImp::~ViewImp()
{
    if (mView)
        mView->mImp = nullptr;
}

Scene* RenderViewImp::scene() const
{
    return mScene;
}
Extension RenderViewImp::viewport() const
{
    return Extension(0, 0, 1, 1);
}
bool RenderViewImp::active() const
{
    return false;
}
bool RenderViewImp::focus() const
{
    return false;
}
void RenderViewImp::cursor(View::Cursor) {}
void RenderViewImp::damage(Extension const&) {}
void RenderViewImp::damage_all() {}
void RenderViewImp::redraw_all() {}
void RenderViewImp::scene_extension_changed() {}
void RenderViewImp::scroll_to(Point) {}
void RenderViewImp::do_scroll(Input::ScrollCmd) {}

// Calls the form without a view; the form with one would lead back to this method.
void RenderViewImp::show_message(char const* text, char const* title, MessageType type)
{
    Message(text, title, type);
}

// Zero is also what View::start_timer gives without an implementation, so callers see one value
// for no timer.
int RenderViewImp::start_timer(unsigned)
{
    return 0;
}
void RenderViewImp::stop_timer(int) {}
void RenderViewImp::capture_mouse() {}
void RenderViewImp::release_mouse() {}

}  // namespace Tark
