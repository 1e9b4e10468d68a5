// Scenes and views, bound to the implementations a host supplies.
#ifndef KALIX_TARK_SCENE_H
#define KALIX_TARK_SCENE_H

#include "tark/tark_geometry.h"
#include "tark/tark_style.h"

namespace Tark {

// Forward declarations, since scenes, views and their implementations point at one another. Canvas
// stays incomplete here, so this header can only pass it by pointer or reference.
class Canvas;
class Scene;
class View;
class SceneImp;
class ViewImp;

namespace Input {
// Windows virtual-key numbers.
typedef int Key;
// The scroll commands name start, end, line and page without an axis, so one set serves both
// directions and this value supplies the axis.
enum ScrollDir { horizontal = 0, vertical = 1 };
enum ScrollCmd {
    to_start = 1,
    to_end = 2,
    line_back = 3,
    line_forward = 4,
    page_back = 5,
    page_forward = 6,
    no_scroll = 7,
    to_position = 8
};
// Modifier bits.
enum { shift = 1, control = 2 };
}  // namespace Input

// Kind of a message box: 1 a warning, anything else information.
typedef int MessageType;
constexpr MessageType information_message = 0;
constexpr MessageType warning_message = 1;

// A command offered to handlers, recognised by its dynamic type.
class Command {
public:
    // Starts disabled, so a command reads as unavailable until something enables it.
    Command() : mEnabled(false) {}
    virtual void enable(bool on) { mEnabled = on; }
    virtual bool enabled() const { return mEnabled; }

protected:
    // Protected and not virtual: outside code can't delete a command through a Command pointer, so
    // whoever creates the concrete object must end its life by its own type.
    ~Command() {}

private:
    bool mEnabled;
};

// The on state and the enabled state are independent: turn_on() leaves enabled() as it was, and a
// new object is both off and disabled.
class FlipFlop : public Command {
public:
    FlipFlop() : mOn(false) {}
    virtual void turn_on(bool on) { mOn = on; }
    virtual bool is_on() const { return mOn; }

protected:
    ~FlipFlop() {}

private:
    bool mOn;
};

// Description of a change or of damage; each kind has one instance, object_.
class Hint {
public:
    // The virtual destructor makes hints polymorphic, so a receiver can tell the kinds apart with
    // dynamic_cast.
    virtual ~Hint();
};

class DamageAspect : public Hint {
public:
    static DamageAspect const object_;
};

class ICommandHandler {
public:
    virtual bool do_command(Command* c) = 0;
    virtual bool command_state(Command* c) = 0;

protected:
    ~ICommandHandler() {}
};

// Keys and characters arrive through separate calls: key_down() and key_up() take a virtual-key
// number, enter_char() a char. A modifiers argument combines the Input bits, so shift with control
// is 3.
class IInputHandler : public ICommandHandler {
public:
    virtual bool key_down(Input::Key key, int modifiers) = 0;
    virtual bool key_up(Input::Key key, int modifiers) = 0;
    virtual bool enter_char(char c) = 0;
    virtual int modifier_state() const = 0;

protected:
    ~IInputHandler() {}
};

// A handler's input and command entry points, as its classes declare them.
#define TARK_INPUT_HANDLER_OVERRIDES                       \
    bool do_command(Command* c) override;                  \
    bool command_state(Command* c) override;               \
    bool key_down(Input::Key key, int modifiers) override; \
    bool key_up(Input::Key key, int modifiers) override;   \
    bool enter_char(char c) override;                      \
    int modifier_state() const override

// The document side. Until an implementation is bound, forwarding calls
// answer nothing.
class Scene : public IInputHandler {
public:
    Scene();
    // Scene and implementation hold raw pointers to each other. A copied scene would refer to an
    // implementation whose scene() is still the first object.
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    TARK_INPUT_HANDLER_OVERRIDES;
    virtual ~Scene();
    // Runs when an implementation is bound. Bind only after the concrete scene is fully
    // constructed, because during the Scene constructor a virtual call wouldn't reach an override.
    virtual void setup_stage();
    virtual int view_count() const;
    virtual View* view_at(int i) const;
    // Getter and setter share a name. A derived class that overrides just one of them hides the
    // other in its own scope unless it adds a using-declaration.
    virtual bool modified() const;
    virtual void modified(bool m);
    virtual void damage_all();
    virtual void damage_content(DamageAspect const& aspect);
    virtual bool busy() const;

    // Binds the implementation and calls setup_stage().
    void implementation(SceneImp* imp);
    SceneImp* implementation() const { return mImp; }

private:
    // Lets the SceneImp base reach mImp. Friendship isn't inherited, so concrete implementations
    // have to go through implementation().
    friend class SceneImp;
    SceneImp* mImp;
};

class SceneImp {
public:
    SceneImp();
    SceneImp(SceneImp const&) = delete;
    SceneImp& operator=(SceneImp const&) = delete;
    virtual ~SceneImp();
    virtual int view_count() const = 0;
    virtual View* view_at(int i) const = 0;
    virtual bool modified() const = 0;
    virtual void modified(bool m) = 0;
    // Not pure, unlike the other operations here, so an implementation may leave it alone.
    virtual void damage_all();
    virtual int modifier_state() const = 0;

    Scene* scene() const { return mScene; }

private:
    friend class Scene;
    Scene* mScene;
};

// Window-less scene implementation with at most one view.
class RenderSceneImp : public SceneImp {
public:
    RenderSceneImp() : mView(nullptr) {}
    // Stores the pointer without taking ownership. Set it back to null before the view is
    // destroyed, as this class has no hook that would notice.
    void view(View* v) { mView = v; }

    int view_count() const override;
    View* view_at(int i) const override;
    bool modified() const override;
    void modified(bool m) override;
    void damage_all() override;
    int modifier_state() const override;

private:
    View* mView;
};

// The presentation side; points are scene coordinates in canvas units.
class View : public IInputHandler {
public:
    // The values skip 1, so they can't serve as an index into a dense table.
    enum Cursor { arrow_cursor = 0, wait_cursor = 2, cross_cursor = 3 };

    View();
    View(View const&) = delete;
    View& operator=(View const&) = delete;

    TARK_INPUT_HANDLER_OVERRIDES;
    virtual ~View();
    // Kept apart from the constructor so that virtual calls made here reach the concrete view,
    // with the implementation already bound.
    virtual void final_construct();
    virtual Scene* scene() const;
    virtual Extension viewport() const;
    virtual void on_viewport_changed() const;
    virtual void set_scene_extension(Extension const& e);
    virtual Extension scene_scroll_extension() const;
    virtual bool active() const;
    virtual bool focus() const;
    virtual void background(Color color, bool transparent);
    virtual void cursor(Cursor c);
    virtual Cursor adjust_cursor();
    virtual void damage(Extension const& e);
    virtual void damage_all();
    virtual void damage_content(DamageAspect const& aspect);
    // ViewImp has only the Point form, so the Extension overload has no direct counterpart there.
    // Overriding one overload hides the other in the derived class.
    virtual void scroll_to(Point p);
    virtual void scroll_to(Extension const& e);
    virtual void redraw_all();
    virtual void on_draw(Canvas* canvas, bool fresh_layout);
    virtual void on_print(Canvas* canvas);
    virtual bool on_scroll(Input::ScrollDir dir, Input::ScrollCmd cmd, long pos);
    virtual void on_focus(bool on);
    virtual void on_activate(bool on);
    virtual bool mouse_down(Point p, int modifiers, bool double_click);
    virtual bool mouse_up(Point p, int modifiers);
    virtual bool mouse_wheel(Point p, int modifiers, long delta);
    virtual bool mouse_move(Point p, bool button_down, int modifiers);
    // The returned id is what stop_timer() takes and on_timeout() reports, so keep it if the timer
    // must be stopped or told from others.
    virtual int start_timer(unsigned milliseconds);
    virtual void stop_timer(int id);
    virtual void on_timeout(int id);
    virtual void capture_mouse();
    virtual void release_mouse();
    virtual void erase(Canvas* canvas);
    virtual Extension scroll_extension(Extension const& e) const;

    // Binds the implementation; the host then calls final_construct().
    void implementation(ViewImp* imp);
    ViewImp* implementation() const { return mImp; }

    // Answers the stored colour even while transparent() is true, so a painter has to ask both.
    Color background_color() const { return mBackground; }
    bool transparent() const { return mTransparent; }
    // A reference into the view: it follows later changes and ends with the view, so copy it to
    // keep an old value.
    Extension const& scene_extension() const { return mSceneExtension; }

    // Margin scrolling leaves below and right of the content.
    static constexpr int32_t scroll_margin = 20;
    // Units scrolled by one line.
    static constexpr int32_t scroll_line = 12;

private:
    friend class ViewImp;
    Color mBackground;
    bool mTransparent;
    Extension mSceneExtension;
    ViewImp* mImp;
};

class ViewImp {
public:
    ViewImp();
    // A copy would leave two implementations claiming one view, and the end of either would unbind
    // it.
    ViewImp(ViewImp const&) = delete;
    ViewImp& operator=(ViewImp const&) = delete;
    // Unbinds the view, which then ignores forwarding calls.
    virtual ~ViewImp();
    virtual Scene* scene() const = 0;
    virtual Extension viewport() const = 0;
    virtual bool active() const = 0;
    virtual bool focus() const = 0;
    virtual void cursor(View::Cursor c) = 0;
    virtual void damage(Extension const& e) = 0;
    virtual void damage_all() = 0;
    virtual void redraw_all() = 0;
    // Passes no value: an implementation that needs the new extension reads it from
    // view()->scene_extension().
    virtual void scene_extension_changed() = 0;
    virtual void scroll_to(Point p) = 0;
    // Takes no axis, unlike View::on_scroll(). View forwards neither this nor show_message(), so
    // callers reach both through implementation().
    virtual void do_scroll(Input::ScrollCmd cmd) = 0;
    virtual void show_message(char const* text, char const* title, MessageType type) = 0;
    virtual int start_timer(unsigned milliseconds) = 0;
    virtual void stop_timer(int id) = 0;
    virtual void capture_mouse() = 0;
    virtual void release_mouse() = 0;

    View* view() const { return mView; }

private:
    friend class View;
    View* mView;
};

// What a view implementation does in its window, as the implementations
// declare it.
#define TARK_VIEW_WINDOW_OVERRIDES                                                     \
    Extension viewport() const override;                                               \
    bool active() const override;                                                      \
    bool focus() const override;                                                       \
    void cursor(View::Cursor c) override;                                              \
    void damage(Extension const& e) override;                                          \
    void damage_all() override;                                                        \
    void redraw_all() override;                                                        \
    void do_scroll(Input::ScrollCmd cmd) override;                                     \
    void show_message(char const* text, char const* title, MessageType type) override; \
    int start_timer(unsigned milliseconds) override;                                   \
    void stop_timer(int id) override;                                                  \
    void capture_mouse() override;                                                     \
    void release_mouse() override

// Window-less view implementation with a 1-by-1 viewport at the origin.
class RenderViewImp : public ViewImp {
public:
    RenderViewImp() : mScene(nullptr) {}
    // Shares its name with the getter. The scene is not owned, and the pointer stays null until
    // this is called.
    void scene(Scene* s) { mScene = s; }

    // These three are spelled out because TARK_VIEW_WINDOW_OVERRIDES leaves them out; a class that
    // derives directly from ViewImp and uses the macro stays abstract without them.
    Scene* scene() const override;
    void scene_extension_changed() override;
    void scroll_to(Point p) override;
    TARK_VIEW_WINDOW_OVERRIDES;

private:
    Scene* mScene;
};

}  // namespace Tark

#endif
