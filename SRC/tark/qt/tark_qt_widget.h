// A Qt widget that hosts a formula-kit view.
#ifndef KALIX_TARK_QT_WIDGET_H
#define KALIX_TARK_QT_WIDGET_H

#include "tark/tark_scene.h"

#include <QRect>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;
class QScrollBar;
class QTimerEvent;
class QWheelEvent;

// The widget events a Qt_ViewImp takes from its host widget, as
// X(handler, event type); the host forwards each one unchanged.
#define TARK_QT_VIEW_EVENTS(X)            \
    X(paintEvent, QPaintEvent)            \
    X(keyPressEvent, QKeyEvent)           \
    X(keyReleaseEvent, QKeyEvent)         \
    X(mousePressEvent, QMouseEvent)       \
    X(mouseDoubleClickEvent, QMouseEvent) \
    X(mouseReleaseEvent, QMouseEvent)     \
    X(mouseMoveEvent, QMouseEvent)        \
    X(wheelEvent, QWheelEvent)            \
    X(timerEvent, QTimerEvent)

namespace Tark {

// The kit's modifier bits (Shift 1, Control 2) of the keyboard state.
int modifier_state();
// Qt key code to the kit's key number; 0 for keys the kit does not know.
Input::Key translate_key_code(int qt_key);

// The window-system side of a view over a QWidget. Events arriving before a
// view is bound are ignored.
class Qt_ViewImp : public ViewImp {
public:
    explicit Qt_ViewImp(QWidget* widget);
    ~Qt_ViewImp() override;

    TARK_VIEW_WINDOW_OVERRIDES;
    // Moves the viewport's top-left corner to p; false when it was there.
    virtual bool silent_scroll_to(Point p);

    // Event entry points, called by the hosting widget.
#define TARK_DECLARE_EVENT(handler, Event) void handler(Event* e);
    TARK_QT_VIEW_EVENTS(TARK_DECLARE_EVENT)
#undef TARK_DECLARE_EVENT

    Point client_to_point(int x, int y) const;
    void point_to_client(Point p, int& x, int& y) const;
    void extension_to_client(Extension const& e, QRect& r) const;

    QWidget* widget() const
    {
        return mWidget;
    }

protected:
    Extension mViewport;

private:
    // A left-button press, single or double, goes to the view.
    void leftButtonDown(QMouseEvent* e, bool doubleClick);

    QWidget* mWidget;
};

}  // namespace Tark

class QTarkWidget : public QWidget {
    Q_OBJECT
public:
    // The implementation QTarkWidget embeds.
    class ViewImp : public Tark::Qt_ViewImp {
    public:
        explicit ViewImp(QTarkWidget* widget) : Tark::Qt_ViewImp(widget), mHost(widget) {}
        Tark::Scene* scene() const override;
        void scene_extension_changed() override;
        void scroll_to(Tark::Point p) override;
        void resizeEvent(QResizeEvent* e);
        void configure_viewport(int width, int height);

    private:
        friend class QTarkWidget;
        QTarkWidget* mHost;
    };

    explicit QTarkWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    QTarkWidget(QScrollBar* horizontal, QScrollBar* vertical, QWidget* parent = nullptr,
                Qt::WindowFlags f = Qt::WindowFlags());
    ~QTarkWidget() override;

    virtual void setupStage(Tark::Scene* scene, Tark::View* view);
    virtual Tark::Scene* getScene();
    virtual Tark::View* getView();

    void emitContentsXChanged(int x);
    void emitContentsYChanged(int y);
    void setupScrollbars();
    int modifierState() const;

    ViewImp* implementation() { return &mImp; }

public slots:
    virtual void setContentsX(int x);
    virtual void setContentsY(int y);

protected:
#define TARK_OVERRIDE_EVENT(handler, Event) void handler(Event* e) override;
    TARK_QT_VIEW_EVENTS(TARK_OVERRIDE_EVENT)
#undef TARK_OVERRIDE_EVENT
    void resizeEvent(QResizeEvent* e) override;

private:
    ViewImp mImp;
    Tark::Scene* mScene;
    QScrollBar* mHorizontal;
    QScrollBar* mVertical;
};

// A QTarkWidget with two scroll bars in a grid.
class QTarkScrollView : public QWidget {
    Q_OBJECT
public:
    explicit QTarkScrollView(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    virtual void setupStage(Tark::Scene* scene, Tark::View* view);
    virtual Tark::Scene* getScene();
    virtual Tark::View* getView();
    int modifierState() const;

    QTarkWidget* tarkWidget() const { return mWidget; }
    QScrollBar* horizontalBar() const { return mHorizontal; }
    QScrollBar* verticalBar() const { return mVertical; }

private:
    QScrollBar* mHorizontal;
    QScrollBar* mVertical;
    QTarkWidget* mWidget;
};

#endif
