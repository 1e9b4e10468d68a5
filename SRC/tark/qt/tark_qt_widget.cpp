/*
 * Puts a view of a scene into a Qt widget: Qt events become calls on the view, and the view's
 * requests to repaint, scroll or start timers become calls on the widget. The viewport held by the
 * view implementation is the shared state; it converts between widget pixels and scene points, one
 * pixel to one unit. With scroll bars, a scroll request sets a bar, whose valueChanged signal
 * moves the viewport. A change of size or scene goes the other way and resets the bars with their
 * signals blocked. setupStage has to attach a view first; until then the event handlers do nothing
 * with their input.
 */
#include "tark/qt/tark_qt_widget.h"

#include "tark/qt/tark_qt_canvas.h"
#include "tark/qt/tark_qt_host.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

namespace Tark {

namespace {

int kit_modifiers(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? Input::shift : 0) |
           (m & Qt::ControlModifier ? Input::control : 0);
}

}  // namespace

int modifier_state()
{
    return kit_modifiers(QApplication::keyboardModifiers());
}

// Digits and capital letters keep their Qt values; F1 to F12 become 112 to 123, so F5 gives 116.
// Qt::Key_Period is itself 46 but comes out as 110, which leaves 46 to Delete. A key without a
// case gives 0, which the key handlers take as no key, though its text can still reach enter_char.
Input::Key translate_key_code(int k)
{
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Asterisk:
        return 106;
    case Qt::Key_Plus:
        return 107;
    case Qt::Key_Minus:
        return 109;
    case Qt::Key_Period:
        return 110;
    case Qt::Key_Slash:
        return 111;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Menu:
        return 18;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- Qt_ViewImp

Qt_ViewImp::Qt_ViewImp(QWidget* widget) : mWidget(widget) {}

Qt_ViewImp::~Qt_ViewImp() {}

Extension Qt_ViewImp::viewport() const
{
    return mViewport;
}
bool Qt_ViewImp::active() const
{
    return mWidget->isActiveWindow();
}
bool Qt_ViewImp::focus() const
{
    return mWidget->hasFocus();
}

void Qt_ViewImp::cursor(View::Cursor c)
{
    switch (int(c)) {
    case View::wait_cursor:
        mWidget->setCursor(Qt::WaitCursor);
        break;
    case View::cross_cursor:
        mWidget->setCursor(Qt::CrossCursor);
        break;
    default:
        mWidget->setCursor(Qt::ArrowCursor);
        break;
    }
}

void Qt_ViewImp::damage(Extension const& e)
{
    QRect r;
    extension_to_client(e, r);
    // update() queues a repaint that Qt may merge with others, whereas the repaint() in redraw_all
    // paints before it returns.
    mWidget->update(r);
}

void Qt_ViewImp::damage_all()
{
    mWidget->update();
}
void Qt_ViewImp::redraw_all()
{
    mWidget->repaint();
}

void Qt_ViewImp::do_scroll(Input::ScrollCmd cmd)
{
    if (View* v = view())
        v->on_scroll(Input::vertical, cmd, 0);
}

void Qt_ViewImp::show_message(char const* text, char const* title, MessageType type)
{
    show_qt_message(mWidget, text, title, type);
}

int Qt_ViewImp::start_timer(unsigned ms)
{
    return mWidget->startTimer(int(ms));
}
void Qt_ViewImp::stop_timer(int id)
{
    mWidget->killTimer(id);
}
void Qt_ViewImp::capture_mouse()
{
    // With tracking on, Qt reports mouse moves even while no button is held.
    mWidget->setAttribute(Qt::WA_MouseTracking, true);
}
void Qt_ViewImp::release_mouse()
{
    mWidget->setAttribute(Qt::WA_MouseTracking, false);
}

bool Qt_ViewImp::silent_scroll_to(Point p)
{
    Extension moved = mViewport;
    Point const old = mViewport.top_left();
    if (p == old)
        return false;
    moved += p - old;
    bool const overlap = mViewport.intersects(moved);
    // Stored before the view is told, so that a view asking for the viewport in
    // on_viewport_changed gets the new one.
    mViewport = moved;
    View* v = view();
    if (v)
        v->on_viewport_changed();
    if (overlap) {
        Point const d = p - old;
        // The picture shifts against the move and Qt repaints the uncovered strip: going from top
        // 100 to 130 gives d.y = 30 and moves the pixels up by 30. Without overlap no pixels can
        // be reused, so the whole widget is damaged instead.
        mWidget->scroll(-d.x, -d.y);
    } else {
        damage_all();
    }
    return true;
}

Point Qt_ViewImp::client_to_point(int x, int y) const
{
    return Point(long(x) + mViewport.left, long(y) + mViewport.top);
}

void Qt_ViewImp::point_to_client(Point p, int& x, int& y) const
{
    // Subtracted in 64 bits, so that coordinates far apart cannot overflow before sat32 brings the
    // result back to int size.
    x = int(sat32(int64_t(p.x) - mViewport.left));
    y = int(sat32(int64_t(p.y) - mViewport.top));
}

void Qt_ViewImp::extension_to_client(Extension const& e, QRect& r) const
{
    int x1, y1, x2, y2;
    point_to_client(e.top_left(), x1, y1);
    point_to_client(e.bottom_right(), x2, y2);
    r.setCoords(x1, y1, x2, y2);
}

void Qt_ViewImp::paintEvent(QPaintEvent* e)
{
    View* v = view();
    if (!v)
        return;
    QPainter painter;
    if (!painter.begin(mWidget))
        return;
    // Passing the viewport as extension puts its top left on widget pixel (0, 0). Declared after
    // the painter, the canvas is destroyed first, while the painter still exists.
    Qt_Canvas canvas(&painter, e, v->viewport());
    v->on_draw(&canvas, false);
}

void Qt_ViewImp::keyPressEvent(QKeyEvent* e)
{
    int const m = kit_modifiers(e->modifiers());
    // Key events start out accepted. Ignoring this one first lets a key the view does not use go
    // on to the parent widget; a single call that returns true accepts it.
    e->ignore();
    View* v = view();
    if (!v)
        return;
    Input::Key const key = translate_key_code(e->key());
    if (key != 0) {
        // One event can stand for several automatic repeats, and the view gets a call for each.
        for (int i = 0; i < e->count(); ++i)
            if (v->key_down(key, m))
                e->accept();
        // Delete is finished as a key; going on could also enter the control character that Qt may
        // give as its text. A period is not caught here, since its code is 110.
        if (key == 46)
            return;
    }
    QString const text = e->text();
    if (text.isEmpty())
        return;
    // The view takes text byte by byte in the local encoding, so a character of several bytes
    // arrives as several enter_char calls. A zero byte ends the text.
    QByteArray const bytes = text.toLocal8Bit();
    for (char c : bytes) {
        if (c == 0)
            break;
        if (v->enter_char(c))
            e->accept();
    }
}

void Qt_ViewImp::keyReleaseEvent(QKeyEvent* e)
{
    e->ignore();
    View* v = view();
    Input::Key const key = translate_key_code(e->key());
    if (!v || key == 0)
        return;
    int const m = kit_modifiers(e->modifiers());
    for (int i = 0; i < e->count(); ++i)
        if (v->key_up(key, m))
            e->accept();
}

void Qt_ViewImp::mousePressEvent(QMouseEvent* e)
{
    leftButtonDown(e, false);
}

void Qt_ViewImp::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt reports the first click of a double click as a normal press, so the view gets mouse_down
    // with false and later with true.
    leftButtonDown(e, true);
}

void Qt_ViewImp::leftButtonDown(QMouseEvent* e, bool doubleClick)
{
    View* v = view();
    if (!v || e->button() != Qt::LeftButton)
        return;
    e->setAccepted(
        v->mouse_down(client_to_point(e->x(), e->y()), kit_modifiers(e->modifiers()), doubleClick));
}

void Qt_ViewImp::mouseReleaseEvent(QMouseEvent* e)
{
    View* v = view();
    if (!v || e->button() != Qt::LeftButton)
        return;
    e->setAccepted(v->mouse_up(client_to_point(e->x(), e->y()), kit_modifiers(e->modifiers())));
}

void Qt_ViewImp::mouseMoveEvent(QMouseEvent* e)
{
    View* v = view();
    if (!v)
        return;
    e->setAccepted(v->mouse_move(client_to_point(e->x(), e->y()),
                                 (e->buttons() & Qt::LeftButton) != 0,
                                 kit_modifiers(e->modifiers())));
}

void Qt_ViewImp::wheelEvent(QWheelEvent* e)
{
    View* v = view();
    if (!v)
        return;
    QPoint const a = e->angleDelta();
    // Vertical movement wins and horizontal serves when there is none, so (0, 120) and (120, 0)
    // both give 120.
    int const delta = a.y() != 0 ? a.y() : a.x();
    QPoint const pos = e->position().toPoint();
    e->setAccepted(
        v->mouse_wheel(client_to_point(pos.x(), pos.y()), kit_modifiers(e->modifiers()), delta));
}

void Qt_ViewImp::timerEvent(QTimerEvent* e)
{
    // This is the id that start_timer returned, so a view can tell its timers apart.
    if (View* v = view())
        v->on_timeout(e->timerId());
}

}  // namespace Tark

// ---------------------------------------------------------------- QTarkWidget

Tark::Scene* QTarkWidget::ViewImp::scene() const
{
    return mHost->mScene;
}
void QTarkWidget::ViewImp::scene_extension_changed()
{
    mHost->setupScrollbars();
}

void QTarkWidget::ViewImp::scroll_to(Tark::Point p)
{
    // The bar does the move: setValue limits x to the bar's range and, if the value changes,
    // valueChanged leads through setContentsX to silent_scroll_to. The y axis follows as a second,
    // separate step.
    mHost->emitContentsXChanged(p.x);
    mHost->emitContentsYChanged(p.y);
}

void QTarkWidget::ViewImp::resizeEvent(QResizeEvent* e)
{
    configure_viewport(e->size().width(), e->size().height());
}

void QTarkWidget::ViewImp::configure_viewport(int width, int height)
{
    if (mViewport.width() == width && mViewport.height() == height)
        return;
    Tark::View* v = view();
    Tark::Extension const e = v ? v->scene_extension() : Tark::Extension();
    int64_t x = mViewport.left, y = mViewport.top;
    // Pulls the viewport back when it would reach past the scene. In a scene from 0 to 1000, top
    // 800 and height 300 end at 1100, so y becomes 700. The top edge is checked last and wins: if
    // the scene is just 200 high, y is first -100 and then 0. The x axis works the same way.
    if (y + height > e.bottom)
        y = int64_t(e.bottom) - height;
    if (y < e.top)
        y = e.top;
    if (x + width > e.right)
        x = int64_t(e.right) - width;
    if (x < e.left)
        x = e.left;
    mViewport = Tark::Extension(y, x, y + height, x + width);
    // Needs the new viewport already stored, because setupScrollbars reads position and page size
    // from it.
    mHost->setupScrollbars();
    if (v)
        v->on_viewport_changed();
}

QTarkWidget::QTarkWidget(QWidget* parent, Qt::WindowFlags f)
    : QTarkWidget(nullptr, nullptr, parent, f)
{
    setFocusPolicy(Qt::StrongFocus);
}

QTarkWidget::QTarkWidget(QScrollBar* horizontal, QScrollBar* vertical, QWidget* parent,
                         Qt::WindowFlags f)
    : QWidget(parent, f),
      mImp(this),
      mScene(nullptr),
      mHorizontal(horizontal),
      mVertical(vertical)
{
    // Qt then no longer clears the background before painting, so the view's on_draw has to cover
    // the damaged area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QTarkWidget::~QTarkWidget() {}

void QTarkWidget::setupStage(Tark::Scene* scene, Tark::View* view)
{
    mScene = scene;
    if (view)
        view->implementation(&mImp);
    if (mHorizontal) {
        mHorizontal->setSingleStep(Tark::View::scroll_line);
        // The unique connection keeps a second setupStage from connecting the bar again, which
        // would run the slot twice for each change.
        connect(mHorizontal, &QScrollBar::valueChanged, this, &QTarkWidget::setContentsX,
                Qt::UniqueConnection);
    }
    if (mVertical) {
        mVertical->setSingleStep(Tark::View::scroll_line);
        connect(mVertical, &QScrollBar::valueChanged, this, &QTarkWidget::setContentsY,
                Qt::UniqueConnection);
    }
    // Comes last, so that final_construct finds the implementation attached and the bars
    // connected.
    if (view)
        view->final_construct();
}

Tark::Scene* QTarkWidget::getScene()
{
    return mScene;
}
Tark::View* QTarkWidget::getView()
{
    return mImp.view();
}

void QTarkWidget::setContentsX(int x)
{
    mImp.silent_scroll_to(Tark::Point(x, mImp.viewport().top));
}
void QTarkWidget::setContentsY(int y)
{
    mImp.silent_scroll_to(Tark::Point(mImp.viewport().left, y));
}

void QTarkWidget::emitContentsXChanged(int x)
{
    if (mHorizontal)
        mHorizontal->setValue(x);
}

void QTarkWidget::emitContentsYChanged(int y)
{
    if (mVertical)
        mVertical->setValue(y);
}

namespace {

void setup_bar(QScrollBar* bar, int64_t lo, int64_t hi, int64_t size, int64_t value)
{
    if (!bar)
        return;
    int const mn = int(Tark::sat32(lo));
    // The bar's value is the first visible coordinate, so its maximum is the end less the visible
    // size: 0 to 1000 with 300 visible gives 0 to 700. When the whole span fits, the maximum is
    // held at lo and the range is empty.
    int const mx = int(Tark::sat32(std::max(hi - size, lo)));
    // Unblocked, setRange or setValue could emit valueChanged and scroll the viewport while the
    // bars are still being set up.
    QSignalBlocker block(bar);
    bar->setRange(mn, mx);
    if (mx == mn) {
        bar->setPageStep(0);
        bar->setValue(mn);
    } else {
        bar->setPageStep(int(Tark::sat32(size)));
        bar->setValue(int(Tark::sat32(value)));
    }
}

}  // namespace

void QTarkWidget::setupScrollbars()
{
    Tark::View* v = getView();
    if (!v)
        return;
    Tark::Extension const s = v->scene_scroll_extension();
    Tark::Extension const r = mImp.viewport();
    setup_bar(mHorizontal, s.left, s.right, r.width(), r.left);
    setup_bar(mVertical, s.top, s.bottom, r.height(), r.top);
}

int QTarkWidget::modifierState() const
{
    return Tark::modifier_state();
}

#define TARK_FORWARD_EVENT(handler, Event) \
    void QTarkWidget::handler(Event* e)    \
    {                                      \
        mImp.handler(e);                   \
    }
// Defines one forwarding method for each handler in the list; resizeEvent is not in it and is
// written out below.
TARK_QT_VIEW_EVENTS(TARK_FORWARD_EVENT)
#undef TARK_FORWARD_EVENT

void QTarkWidget::resizeEvent(QResizeEvent* e)
{
    mImp.resizeEvent(e);
}

// ---------------------------------------------------------------- QTarkScrollView

QTarkScrollView::QTarkScrollView(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    mHorizontal = new QScrollBar(Qt::Horizontal, this);
    mVertical = new QScrollBar(Qt::Vertical, this);
    mWidget = new QTarkWidget(mHorizontal, mVertical, this);
    setTabOrder(mWidget, mVertical);
    setTabOrder(mVertical, mHorizontal);
    // The proxy must be set before the policy: Qt passes the policy on to the focus proxy, and the
    // constructor that takes scroll bars gives mWidget none of its own.
    setFocusProxy(mWidget);
    setFocusPolicy(Qt::StrongFocus);
    QGridLayout* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(mWidget, 0, 0);
    grid->addWidget(mVertical, 0, 1);
    grid->addWidget(mHorizontal, 1, 0);
    grid->activate();
}

void QTarkScrollView::setupStage(Tark::Scene* scene, Tark::View* view)
{
    mWidget->setupStage(scene, view);
}
Tark::Scene* QTarkScrollView::getScene()
{
    return mWidget->getScene();
}
Tark::View* QTarkScrollView::getView()
{
    return mWidget->getView();
}
int QTarkScrollView::modifierState() const
{
    return mWidget->modifierState();
}
