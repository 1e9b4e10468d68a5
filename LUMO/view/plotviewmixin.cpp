/*
 * Drives a plot's animation control from the view's commands and passes the control's progress on
 * as the view's signals. Handlers fetch the control anew on each call and do nothing without one,
 * then emit the command state change so that enabled and checked states can be asked again through
 * the update methods. attach() loads the speed and registers this object as observer; detach()
 * must run while the control can still be reached, since it unregisters there and stores the
 * speed. Query positions take a separate path: they are formatted into a fixed buffer and shown as
 * a tool tip.
 */
#include "plotviewmixin.h"

#include "plotutils.h"

#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_tokens.h"
#include "plot/plot_values.h"
#include "render2d/render2d_pane.h"
#include "uicore/command.h"

#include <QSettings>
#include <QToolTip>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace {

const char kSpeedKey[] = "plot/animspeed";
// Counted in eighths: 8 times 0.125 gives the control a factor of 1.0.
const int kNormalSpeed = 8;

// " u, v[, w] " into one 256-byte buffer.
void queryText(char (&buffer)[256], const double* values, int count)
{
    // used is the text length without the terminator. The buffer is terminated after each step, so
    // strlen() below finds the end even if nothing was added. Values that format as 1.5 and 2 end
    // up as " 1.5, 2 ".
    std::size_t used = 0;
    buffer[used++] = ' ';
    buffer[used] = '\0';
    for (int i = 0; i < count; ++i) {
        // Two characters and the terminator must fit: the last used that passes is 253, which puts
        // the terminator at index 255.
        if (i > 0 && used + 2 < sizeof buffer) {
            buffer[used++] = ',';
            buffer[used++] = ' ';
            buffer[used] = '\0';
        }
        if (used + 1 < sizeof buffer)
            SharedTools::formatTickNumber(values[i], buffer + used, unsigned(sizeof buffer - used),
                                          "%0.5g");
        used = std::strlen(buffer);
    }
    if (used + 1 < sizeof buffer) {
        buffer[used++] = ' ';
        buffer[used] = '\0';
    }
}

}  // namespace

PlotViewMixin::PlotViewMixin() : mAnimSpeed(kNormalSpeed), mBusyEvaluating(false) {}

PlotViewMixin::~PlotViewMixin() = default;

void PlotViewMixin::currentTime(double t)
{
    emitAnimationTimeChanged(t);
}

void PlotViewMixin::stopped()
{
    // The stop commands emit just the command state themselves; the change to not running is
    // emitted here, when the control reports that it has stopped.
    emitAnimationRunningStateChanged(false);
    emitCommandStateChanged();
}

int PlotViewMixin::storedAnimationSpeed()
{
    bool ok = false;
    // toInt() clears ok for text that is no number, so a stored "fast" and a stored 0 both give 8,
    // while 16 is taken as it is.
    const int speed = QSettings().value(kSpeedKey, kNormalSpeed).toInt(&ok);
    // A speed of 0 or less would stall or reverse every animation.
    return ok && speed > 0 ? speed : kNormalSpeed;
}

void PlotViewMixin::connectWindow(QWidget* view)
{
    QWidget* w = view->window();
    // window() returns the widget itself when it is a top-level one; going on would connect the
    // view's signals to its own slots.
    if (w == view)
        return;
    // The window's class is not known here, so each slot is looked up by its signature before
    // connecting. A string-based connect to a missing slot would fail at run time with a warning.
    const QMetaObject* meta = w->metaObject();
    auto has = [meta](const char* signature) {
        // Qt stores signatures in normalized form, so the lookup must use that form too.
        // indexOfMethod() finds signals as well as slots, which the last test below needs.
        return meta->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
    };
    if (has("updateCommandStates()"))
        QObject::connect(view, SIGNAL(commandStateChanged()), w, SLOT(updateCommandStates()));
    if (has("setAnimationTimeRange(double,double)"))
        QObject::connect(view, SIGNAL(animationTimeRangeChanged(double, double)), w,
                         SLOT(setAnimationTimeRange(double, double)));
    if (has("setAnimationTime(double)"))
        QObject::connect(view, SIGNAL(animationTimeChanged(double)), w,
                         SLOT(setAnimationTime(double)));
    if (has("setAnimationRunning(bool)"))
        QObject::connect(view, SIGNAL(animationRunningStateChanged(bool)), w,
                         SLOT(setAnimationRunning(bool)));
    // This one runs the other way: a time chosen in the window moves the view.
    if (has("animationTimeChanged(double)"))
        QObject::connect(w, SIGNAL(animationTimeChanged(double)), view,
                         SLOT(setAnimationTime(double)));
}

void PlotViewMixin::attach()
{
    // Done for a plot without animation too: detach() stores mAnimSpeed in any case and would
    // otherwise overwrite the user's setting with the constructor's default.
    animationSpeed(storedAnimationSpeed());
    if (PlotDom::IAnimationControl* control = animatedControl()) {
        // Range and state go out before the registration, so listeners know the range before an
        // observer call can bring a time.
        emitAnimationTimeRangeChanged(control->beginTime(), control->endTime());
        emitAnimationRunningStateChanged(false);
        control->observeAnimation(this);
    }
}

void PlotViewMixin::detach()
{
    if (PlotDom::IAnimationControl* control = animatedControl())
        control->unobserveAnimation(this);
    QSettings().setValue(kSpeedKey, mAnimSpeed);
}

void PlotViewMixin::queryPosition2dChanged(long x, long y, double u, double v)
{
    char buffer[256];
    const double values[] = {u, v};
    queryText(buffer, values, 2);
    showQueryToolTip(x, y, buffer);
}

void PlotViewMixin::queryPosition3dChanged(long x, long y, double u, double v, double w)
{
    char buffer[256];
    const double values[] = {u, v, w};
    queryText(buffer, values, 3);
    showQueryToolTip(x, y, buffer);
}

void PlotViewMixin::queryNoHit(long x, long y)
{
    showQueryToolTip(x, y, " -, - ");
}

void PlotViewMixin::queryStopped() {}

void PlotViewMixin::showQueryToolTip(long x, long y, const char* text)
{
    QWidget* widget = thisWidget();
    if (!widget)
        return;
    // QToolTip takes screen coordinates, while x and y are relative to the widget. The text is put
    // into rich text unescaped, so callers must pass it without markup characters.
    QToolTip::showText(widget->mapToGlobal(QPoint(int(x), int(y))),
                       QLatin1String("<tt>") + QString::fromLatin1(text) + QLatin1String("</tt>"));
}

PlotDom::Canvas* PlotViewMixin::domCanvas()
{
    PlotDom::PlotDocument* doc = domDocument();
    // The cast gives null both for a missing root element and for a root of another type, so
    // callers have to check the result.
    return doc ? dynamic_cast<PlotDom::Canvas*>(doc->documentElement()) : nullptr;
}

// Filters out the control of a plot that has nothing to animate. The step commands,
// setAnimationTime() and animationSpeed() ask animationControl() directly and so reach such a
// control as well.
PlotDom::IAnimationControl* PlotViewMixin::animatedControl()
{
    PlotDom::IAnimationControl* control = animationControl();
    return control && control->isAnimated() ? control : nullptr;
}

bool PlotViewMixin::isAnimated()
{
    return animatedControl() != nullptr;
}

bool PlotViewMixin::isAnimationRunning()
{
    PlotDom::IAnimationControl* control = animatedControl();
    return control && control->isRunning();
}

void PlotViewMixin::setAnimationTime(double t)
{
    if (PlotDom::IAnimationControl* control = animationControl())
        control->setTime(t);
}

void PlotViewMixin::animationTimeRange(double& begin, double& end)
{
    if (PlotDom::IAnimationControl* control = animatedControl()) {
        begin = control->beginTime();
        end = control->endTime();
    } else {
        begin = end = 0;
    }
}

double PlotViewMixin::currentAnimationTime()
{
    PlotDom::IAnimationControl* control = animatedControl();
    // NaN marks a plot without animation; it compares unequal to everything, itself included, so
    // test it with isnan.
    return control ? control->currentTime() : PlotDom::kModelNaN;
}

void PlotViewMixin::stopAnimation()
{
    PlotDom::IAnimationControl* control = animatedControl();
    if (control && control->isRunning()) {
        control->stopAnimation();
        emitCommandStateChanged();
    }
}

void PlotViewMixin::resetAnimation(double t)
{
    PlotDom::IAnimationControl* control = animatedControl();
    if (!control)
        return;
    // Stopped first, so that a running clock does not move on from the time set next.
    if (control->isRunning())
        control->stopAnimation();
    control->setTime(t);
    emitCommandStateChanged();
}

void PlotViewMixin::setupAnimation()
{
    double t = PlotDom::kModelNaN;
    PlotDom::PlotDocument* doc = domDocument();
    // Without a document t stays NaN and is handed to resetAnimation() like that.
    if (doc)
        t = doc->getInitialAnimationTime();
    resetAnimation(t);
    // Auto play has to come after the reset: animationStart() is a toggle and would stop an
    // animation that was still running.
    if (doc)
        if (PlotDom::Canvas* canvas = domCanvas())
            if (canvas->getAutoPlay())
                animationStart();
}

// Acts as a toggle for one checkable command: a running animation is stopped, a stopped one
// started.
void PlotViewMixin::animationStart()
{
    PlotDom::IAnimationControl* control = animationControl();
    if (!control)
        return;
    if (control->isRunning()) {
        control->stopAnimation();
    } else {
        // Emitted before the start, so listeners know of the running state before the clock
        // reports its first time.
        emitAnimationRunningStateChanged(true);
        control->startAnimation();
    }
    emitCommandStateChanged();
}

void PlotViewMixin::animationStartUpdate(Command& cmd)
{
    cmd.setEnabled(isAnimated());
    cmd.setChecked(isAnimationRunning());
}

void PlotViewMixin::animationStop()
{
    if (PlotDom::IAnimationControl* control = animationControl()) {
        control->stopAnimation();
        emitCommandStateChanged();
    }
}

void PlotViewMixin::animationStopUpdate(Command& cmd)
{
    cmd.setEnabled(isAnimationRunning());
}

// Shared condition of the commands that set a time by hand: they are enabled for an animated plot
// that stands still.
bool PlotViewMixin::stepEnabled()
{
    PlotDom::IAnimationControl* control = animatedControl();
    return control && !control->isRunning();
}

void PlotViewMixin::animationBegin()
{
    if (PlotDom::IAnimationControl* control = animationControl()) {
        control->setTime(control->beginTime());
        emitCommandStateChanged();
    }
}

void PlotViewMixin::animationBeginUpdate(Command& cmd)
{
    cmd.setEnabled(stepEnabled());
}

void PlotViewMixin::animationEnd()
{
    if (PlotDom::IAnimationControl* control = animationControl()) {
        control->setTime(control->endTime());
        emitCommandStateChanged();
    }
}

void PlotViewMixin::animationEndUpdate(Command& cmd)
{
    cmd.setEnabled(stepEnabled());
}

void PlotViewMixin::animationPreviousStep()
{
    if (PlotDom::IAnimationControl* control = animationControl()) {
        control->setPreviousStep();
        emitCommandStateChanged();
    }
}

void PlotViewMixin::animationPreviousStepUpdate(Command& cmd)
{
    cmd.setEnabled(stepEnabled());
}

void PlotViewMixin::animationNextStep()
{
    if (PlotDom::IAnimationControl* control = animationControl()) {
        control->setNextStep();
        emitCommandStateChanged();
    }
}

void PlotViewMixin::animationNextStepUpdate(Command& cmd)
{
    cmd.setEnabled(stepEnabled());
}

void PlotViewMixin::animationSetTime()
{
    PlotDom::IAnimationControl* control = animatedControl();
    if (!control)
        return;
    // The clock must stand still while the dialog shows the current time. Nothing restarts it, so
    // the animation stays stopped after a cancel too.
    if (control->isRunning())
        stopAnimation();
    const double begin = control->beginTime(), end = control->endTime();
    // An empty range offers no time to choose.
    if (begin >= end)
        return;
    QWidget* widget = thisWidget();
    AnimationTimeDlg dlg(begin, end, control->currentTime(), widget ? widget->window() : nullptr);
    if (dlg.exec() == QDialog::Accepted)
        control->setTime(dlg.animationTime());
}

void PlotViewMixin::animationSetTimeUpdate(Command& cmd)
{
    cmd.setEnabled(stepEnabled());
}

void PlotViewMixin::animationRunOnce()
{
    animationStyle(PlotDom::tok_RunOnce);
}
void PlotViewMixin::animationRunOnceUpdate(Command& cmd)
{
    animationStyleUpdate(cmd, PlotDom::tok_RunOnce);
}
void PlotViewMixin::animationLoop()
{
    animationStyle(PlotDom::tok_Loop);
}
void PlotViewMixin::animationLoopUpdate(Command& cmd)
{
    animationStyleUpdate(cmd, PlotDom::tok_Loop);
}
void PlotViewMixin::animationBackAndForth()
{
    animationStyle(PlotDom::tok_BackAndForth);
}
void PlotViewMixin::animationBackAndForthUpdate(Command& cmd)
{
    animationStyleUpdate(cmd, PlotDom::tok_BackAndForth);
}

// The style is kept as an attribute of the canvas, not in this class; animationStyleUpdate() asks
// the canvas for it again.
void PlotViewMixin::animationStyle(Mut::Token style)
{
    Mut::Ref<PlotDom::Canvas> canvas(domCanvas());
    if (!canvas)
        return;
    canvas->setAttribute(PlotDom::tok_AnimationStyle, Mut::TokenVariant(style));
    emitCommandStateChanged();
}

void PlotViewMixin::animationStyleUpdate(Command& cmd, Mut::Token style)
{
    cmd.setEnabled(isAnimated());
    PlotDom::Canvas* canvas = domCanvas();
    const Mut::Token current =
        canvas ? canvas->getAnimationStyle() : Mut::Token(PlotDom::tok_RunOnce);
    cmd.setChecked(current == style);
}

void PlotViewMixin::animationSpeed(int eighths)
{
    // Remembered even without a control, as the menu states and detach() use it. 16 gives the
    // control a factor of 2.0 and 1 gives 0.125.
    mAnimSpeed = eighths;
    if (PlotDom::IAnimationControl* control = animationControl())
        control->setAnimationSpeed(mAnimSpeed * 0.125);
    emitCommandStateChanged();
}

void PlotViewMixin::animationSpeedUpdate(Command& cmd, int eighths)
{
    cmd.setEnabled(true);
    // A stored speed of 12 is valid and plays at 1.5, but matches none of the fixed speed
    // commands, so none is checked.
    cmd.setChecked(mAnimSpeed == eighths);
}
