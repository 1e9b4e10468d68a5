/*
 * Shows a plot document as a 3D scene on an OpenGL widget and turns user commands into calls on
 * that scene. attach builds the scene canvas on the widget's own canvas and registers the view as
 * observer; detach stores the cameras, undoes both and saves the speed. In between, tools go to
 * the manipulator, camera moves to the active scene's animation and insertions to the scene
 * canvas. Outside that span mSceneCanvas is null, so commands test it or the active scene first.
 * Exports draw the same scene through hidden widgets, with the selection taken off meanwhile.
 */
#include "plot3dview.h"

#include "plot3dimagewidget.h"
#include "plotfileutils.h"
#include "plotutils.h"

#include "LUMO/export/plotexportformat.h"
#include "plot/plot_document.h"
#include "plot/plot_element.h"
#include "plot/plot_tokens.h"
#include "plot/plot_scene.h"
#include "plot/plot_view3d.h"
#include "scene3d/scene3d_animation.h"
#include "scene3d/scene3d_eps.h"
#include "scene3d/scene3d_feedback.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"
#include "vrs/vrs_canvas.h"

#include <QCoreApplication>
#include <QFile>
#include <QGLFormat>
#include <QProgressDialog>
#include <QSettings>
#include <QWheelEvent>
#include <QX11Info>

#include <GL/glx.h>

#include <cmath>
#include <fstream>

namespace {

const char kActSpeedKey[] = "plot/actspeed";
// In eighths, so 8 becomes the factor 1.0 in actionSpeed.
const int kNormalSpeed = 8;

QGL::FormatOptions viewFormat(bool direct)
{
    return QGL::DoubleBuffer | QGL::DepthBuffer | QGL::Rgba |
           (direct ? QGL::DirectRendering : QGL::IndirectRendering);
}

// One hidden off-screen widget per rendering pass of the vector export.
class CanvasFactory : public MGLCanvasFactory {
public:
    CanvasFactory(QWidget* parent, long width, long height)
        : mParent(parent),
          mWidth(width),
          mHeight(height)
    {}
    ~CanvasFactory() override { delete mWidget; }

    MGLCanvas* create() override
    {
        // Each call replaces the widget of the call before, so a canvas handed out earlier must no
        // longer be used. mWidget is assigned right after, null on failure, so the destructor
        // never deletes a widget twice.
        delete mWidget;
        // Resolution 0 makes the widget fall back to that of the parent's device, or of the
        // desktop without a parent.
        mWidget = Plot3dImageWidget::create(QSize(int(mWidth), int(mHeight)), 0, mParent);
        return mWidget ? mWidget->canvas() : nullptr;
    }

private:
    Plot3dImageWidget* mWidget = nullptr;
    QWidget* mParent;
    long mWidth, mHeight;
};

// Takes the document's selection off the scene while an export draws it,
// so that files show the plot without highlight boxes; puts it back after.
class SelectionHidden {
public:
    // The selected element is looked up once, so the destructor puts back the same element that
    // was taken off here. Without a document or a selection both ends do nothing.
    SelectionHidden(Graph3D::MSceneCanvas* scene, PlotDom::PlotDocument* doc)
        : mScene(scene),
          mSelected(doc ? static_cast<PlotDom::PlotElement*>(doc->selectedElement()) : nullptr)
    {
        if (mScene && mSelected)
            mScene->updateSelection(mSelected, false);
    }
    ~SelectionHidden()
    {
        if (mScene && mSelected)
            mScene->updateSelection(mSelected, true);
    }
    // A copy would put the selection back when it dies, possibly in the middle of an export.
    SelectionHidden(const SelectionHidden&) = delete;
    SelectionHidden& operator=(const SelectionHidden&) = delete;

private:
    Graph3D::MSceneCanvas* mScene;
    PlotDom::PlotElement* mSelected;
};

// The progress of the vector export; shown after two seconds, with a Stop
// button the vectorizer polls.
class ProgressInfo : public Graph3D::MProgressInfo {
public:
    explicit ProgressInfo(QWidget* parent)
        : mDialog(QCoreApplication::translate("ProgressInfo", "Creating Image..."),
                  QCoreApplication::translate("ProgressInfo", "Stop"), 0, 100, parent)
    {
        mDialog.setWindowTitle(messageBoxTitle());
        mDialog.setMinimumDuration(2000);
    }

    bool abort() override
    {
        // Calls 1 to 9999 return at once; the 10000th moves the bar and looks at the button. This
        // keeps frequent polling cheap.
        if (++mPollCount <= 9999)
            return false;
        mPollCount = 0;
        // The amount of work is unknown, so the bar goes round: 98 is followed by 99, and 99 by 1.
        // It stays below the maximum of 100, where QProgressDialog resets itself by default.
        const int next = mDialog.value() + 1;
        mDialog.setValue(next > 99 ? 1 : next);
        // The export keeps the event loop from running, so a click on Stop can arrive only when
        // events are processed here.
        QCoreApplication::processEvents();
        return mDialog.wasCanceled();
    }

private:
    QProgressDialog mDialog;
    int mPollCount = 0;
};

}  // namespace

Plot3dView::Plot3dView(QScrollBar* horizontal, QScrollBar* vertical, bool directRendering,
                       QWidget* parent, Qt::WindowFlags flags)
    : MQGLWidget(horizontal, vertical, viewFormat(directRendering), parent, flags),
      mActSpeed(kNormalSpeed)
{
    setFocusPolicy(Qt::StrongFocus);
    connectWindow(this);
}

Plot3dView::~Plot3dView()
{
    // In a destructor this runs the detach of this class, not an override in a derived one. It
    // comes while the base widget and its canvas still exist, which the scene was built on.
    detach();
    mSceneCanvas = nullptr;
}

int Plot3dView::storedActionSpeed()
{
    bool ok = false;
    const int speed = QSettings().value(kActSpeedKey, kNormalSpeed).toInt(&ok);
    // A speed of 0 or less would stall or reverse the camera moves.
    return ok && speed > 0 ? speed : kNormalSpeed;
}

void Plot3dView::attach(PlotDom::PlotDocument* document, MDom::IErrorReport* report)
{
    if (domDocument())
        detach();
    // A null document ends here with the view empty, since the previous one has been detached
    // above.
    if (!document)
        return;
    // The scene canvas is built on canvas(), so the OpenGL state is set up first.
    glInit();
    Mut::Ref<Graph3D::MSceneCanvas> made(new Graph3D::MSceneCanvas(canvas(), document, report));
    mSceneCanvas = made;
    mSceneCanvas->getManipulator()->mode = Graph3D::MManipulator::Rotate;
    SetPlotCursor::rotate(this);
    mSceneCanvas->observeQueryMode(this);
    mSceneCanvas->observeActiveScene(this);
    // Needs mSceneCanvas to be set already; otherwise the stored speed would reach mActSpeed but
    // not the scene.
    actionSpeed(storedActionSpeed());
    // Comes last, when domDocument and animationControl already answer for the new scene.
    PlotViewMixin::attach();
}

void Plot3dView::detach()
{
    // Comes first, while domDocument and animationControl still answer for the old scene.
    PlotViewMixin::detach();
    Mut::Ref<PlotDom::PlotDocument> d;
    if (mSceneCanvas) {
        // The view reaches its document only through the scene canvas, which is released below.
        // This reference keeps the document for the deselect and the clearing of the undo stack
        // that follow.
        d = domDocument();
        mSceneCanvas->unobserveQueryMode(this);
        mSceneCanvas->unobserveActiveScene(this);
        // Has to run before the scene canvas is released, as the cameras are read from it. The
        // undo stack is cleared only after this.
        mSceneCanvas->storeViews();
        VRS::Clock::systemClock()->removeManager(canvas());
        mSceneCanvas = nullptr;
    }
    QSettings().setValue(kActSpeedKey, mActSpeed);
    if (d) {
        d->deselect();
        d->clearUndoStack();
    }
}

void Plot3dView::storeViews()
{
    if (mSceneCanvas)
        mSceneCanvas->storeViews();
}

PlotDom::PlotDocument* Plot3dView::domDocument()
{
    return mSceneCanvas ? mSceneCanvas->getDocument() : nullptr;
}

PlotDom::IAnimationControl* Plot3dView::animationControl()
{
    return mSceneCanvas ? mSceneCanvas->getAnimationControl() : nullptr;
}

Graph3D::MScene* Plot3dView::activeScene() const
{
    return mSceneCanvas ? mSceneCanvas->getActiveScene() : nullptr;
}

void Plot3dView::wheelEvent(QWheelEvent* e)
{
    Graph3D::MScene* scene = activeScene();
    Graph3D::MSceneView* view = scene ? scene->getView() : nullptr;
    const QPoint a = e->angleDelta();
    // The vertical movement wins; the horizontal one counts only when the vertical one is 0.
    const int delta = a.y() != 0 ? a.y() : a.x();
    // An ignored wheel event goes on to the parent widget, so whatever holds the view can scroll.
    if (!hasFocus() || !view || delta == 0) {
        e->ignore();
        return;
    }
    // One notch zooms as far as a drag of 15 pixels with the zoom tool.
    const double amount = std::abs(delta) / 120.0 * 15 * Graph3D::MManipulator::ZOOM_SPEED;
    // The amount carries no sign, so the direction is passed separately. A delta of 120 gives 15
    // times ZOOM_SPEED, and one of -60 zooms out by 7.5 times ZOOM_SPEED.
    view->zoom(delta > 0 ? Graph3D::MSceneView::ZoomIn : Graph3D::MSceneView::ZoomOut, amount);
    if (MGLCanvas* gl = mSceneCanvas->getGLCanvas())
        gl->postForRedisplay();
    e->accept();
}

Graph3D::MAnimation* Plot3dView::actionAnimation() const
{
    Graph3D::MScene* scene = activeScene();
    return scene ? scene->getAnimation() : nullptr;
}

void Plot3dView::activeSceneChanged()
{
    // cameraMoveUpdate asks the active scene's animation, so another active scene can change which
    // commands are enabled and checked.
    emit commandStateChanged();
}

void Plot3dView::emitCommandStateChanged()
{
    emit commandStateChanged();
}

void Plot3dView::emitAnimationTimeRangeChanged(double begin, double end)
{
    emit animationTimeRangeChanged(begin, end);
}

void Plot3dView::emitAnimationTimeChanged(double t)
{
    emit animationTimeChanged(t);
}

void Plot3dView::emitAnimationRunningStateChanged(bool running)
{
    emit animationRunningStateChanged(running);
}

void Plot3dView::viewReset()
{
    if (!mSceneCanvas)
        return;
    // Back to the camera the plot was computed with: the automatic one. A
    // View3d in the document is always a camera the user left.
    mSceneCanvas->resetViews(false, [](Graph3D::MScene*, PlotDom::View3d*& to) {
        to = nullptr;
        return true;
    });
}

void Plot3dView::viewFitToContents()
{
    if (mSceneCanvas)
        mSceneCanvas->resetViews(true);
}

void Plot3dView::viewFitToWindow(bool fit)
{
    canvas()->fitToViewport(fit);
}

void Plot3dView::setAnimationTime(double t)
{
    PlotViewMixin::setAnimationTime(t);
}

void Plot3dView::updateEvaluating(bool busy)
{
    setEvaluating(busy);
    setToolCursor();
}

void Plot3dView::setToolCursor()
{
    // The wait cursor wins over that of the tool. updateEvaluating calls this again when the
    // evaluation ends, which brings the tool's cursor back.
    if (isEvaluating()) {
        setCursor(Qt::WaitCursor);
        return;
    }
    if (!mSceneCanvas)
        return;
    // The numbers are those the tool commands in the class pass to tool: 1 select, 2 move, 3
    // rotate, 5 zoom and 6 query. Any other mode leaves the cursor as it is.
    switch (mSceneCanvas->getManipulator()->mode) {
    case 1:
        setCursor(Qt::ArrowCursor);
        break;
    case 2:
        SetPlotCursor::move(this);
        break;
    case 3:
        SetPlotCursor::rotate(this);
        break;
    case 5:
        SetPlotCursor::zoom(this);
        break;
    case 6:
        SetPlotCursor::query(this);
        break;
    default:
        break;
    }
}

void Plot3dView::tool(int mode)
{
    if (!mSceneCanvas)
        return;
    // The manipulator alone holds the mode, and toolUpdate reads it back from there. A new attach
    // therefore starts with rotation again, whatever tool was chosen before.
    mSceneCanvas->getManipulator()->mode = mode;
    setToolCursor();
    emit commandStateChanged();
}

void Plot3dView::toolUpdate(Command& cmd, int mode)
{
    cmd.setEnabled(bool(mSceneCanvas));
    cmd.setChecked(mSceneCanvas && mSceneCanvas->getManipulator()->mode == mode);
}

void Plot3dView::cameraMove(int direction)
{
    Graph3D::MAnimation* animation = actionAnimation();
    if (!animation)
        return;
    // Rotations and zooms share one range of numbers, with ZoomIn as the border. The action
    // commands pass 1 to 4 for the rotations and 5 and 6 for the zooms, so the enum has to keep
    // that order.
    if (direction >= Graph3D::MAnimation::ZoomIn)
        animation->zoom(direction);
    else
        animation->rotateCamera(direction);
    emit commandStateChanged();
}

void Plot3dView::cameraMoveUpdate(Command& cmd, int direction)
{
    Graph3D::MAnimation* animation = actionAnimation();
    cmd.setEnabled(animation != nullptr);
    // Splits the directions as cameraMove does. The check mark comes from what the animation is
    // doing now, not from the command used last.
    cmd.setChecked(animation && (direction >= Graph3D::MAnimation::ZoomIn
                                     ? animation->isZooming(direction)
                                     : animation->isCameraRotating(direction)));
}

void Plot3dView::actionSpeed(int eighths)
{
    // Kept apart from the scene because detach saves it after the scene canvas is gone, and
    // actionSpeedUpdate compares against it.
    mActSpeed = eighths;
    if (mSceneCanvas)
        mSceneCanvas->setDefAnimationSpeed(eighths * 0.125);
    emit commandStateChanged();
}

void Plot3dView::actionSpeedUpdate(Command& cmd, int eighths)
{
    cmd.setEnabled(bool(mSceneCanvas));
    cmd.setChecked(eighths == mActSpeed);
}

void Plot3dView::insert(int tokenId)
{
    if (mSceneCanvas)
        mSceneCanvas->insertElement(PlotDom::getToken(tokenId));
}

void Plot3dView::insertUpdate(Command& cmd, int tokenId)
{
    cmd.setEnabled(mSceneCanvas && mSceneCanvas->canInsertElement(PlotDom::getToken(tokenId)));
}

// The insertion commands from here on differ only in their token. Each pair passes the same token
// to insert and insertUpdate, so a command is enabled for exactly the element it would insert.
void Plot3dView::insertCamera()
{
    insert(PlotDom::id_Camera);
}
void Plot3dView::insertCameraUpdate(Command& cmd)
{
    insertUpdate(cmd, PlotDom::id_Camera);
}
void Plot3dView::insertAmbientLight()
{
    insert(PlotDom::id_AmbientLight);
}
void Plot3dView::insertAmbientLightUpdate(Command& cmd)
{
    insertUpdate(cmd, PlotDom::id_AmbientLight);
}
void Plot3dView::insertDistantLight()
{
    insert(PlotDom::id_DistantLight);
}
void Plot3dView::insertDistantLightUpdate(Command& cmd)
{
    insertUpdate(cmd, PlotDom::id_DistantLight);
}
void Plot3dView::insertPointLight()
{
    insert(PlotDom::id_PointLight);
}
void Plot3dView::insertPointLightUpdate(Command& cmd)
{
    insertUpdate(cmd, PlotDom::id_PointLight);
}
void Plot3dView::insertSpotLight()
{
    insert(PlotDom::id_SpotLight);
}
void Plot3dView::insertSpotLightUpdate(Command& cmd)
{
    insertUpdate(cmd, PlotDom::id_SpotLight);
}

bool Plot3dView::activeCameraPos(Graph3D::MCameraInfo& info)
{
    Graph3D::MScene* scene = activeScene();
    // The camera pane polls this and takes false as having no camera, which empties its value
    // column.
    return scene && scene->getView() && scene->getView()->getCameraInfo(info);
}

void Plot3dView::setActiveCameraPos(const Graph3D::MCameraInfo& info)
{
    Graph3D::MScene* scene = activeScene();
    if (!scene || !scene->getView())
        return;
    scene->getView()->setCameraInfo(info);
    // A running animation redraws by itself.
    if (mSceneCanvas->isRunning())
        return;
    // A pending layout is brought up to date before the redraw is asked for; the redraw is posted
    // in either case.
    if (mSceneCanvas->layoutDirty)
        mSceneCanvas->updateCanvas();
    canvas()->postForRedisplay();
}

void Plot3dView::aboutOpenGL()
{
    // glGetString and glGetError work on the current context, so this one has to be made current
    // before them.
    makeCurrent();
    // Uses up errors left by earlier calls; otherwise text would take an old one for a failure of
    // its own query.
    while (glGetError() != GL_NO_ERROR) {}
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        if (glGetError() != GL_NO_ERROR || !s)
            return tr("<i>Unknown</i>");
        return QString::fromLatin1(reinterpret_cast<const char*>(s));
    };
    PlotGLInfoDlg::Info info;
    info.vendor = text(GL_VENDOR);
    info.renderer = text(GL_RENDERER);
    info.version = text(GL_VERSION);
    info.extensions = text(GL_EXTENSIONS);
    info.lights = canvas()->maxLights;
    info.clipPlanes = canvas()->maxClipPlanes;
    // Taken from the format of the context in use, which can differ from the one asked for in the
    // constructor.
    info.direct = format().testOption(QGL::DirectRendering);
    // GLX can be asked only on X11 with an open display; elsewhere the GLX fields keep their
    // initial values.
    if (QX11Info::isPlatformX11() && QX11Info::display()) {
        Display* display = QX11Info::display();
        int errorBase = 0, eventBase = 0;
        info.glxPresent = glXQueryExtension(display, &errorBase, &eventBase);
        int major = 0, minor = 0;
        if (info.glxPresent && glXQueryVersion(display, &major, &minor)) {
            info.glxMajor = major;
            info.glxMinor = minor;
        }
    }
    PlotGLInfoDlg dialog(info, window());
    dialog.exec();
}

// Writes EPS only; pictures made of pixels go through doExportImage. A failure sets an export
// error and returns false, while a stop by the user returns true without a file.
bool Plot3dView::doExportFile(const PlotExportFormat& format)
{
    long w = 0, h = 0;
    if (!mSceneCanvas || !getPlotDocumentExtent(domDocument(), w, h)) {
        setExportError(format.silent, tr("no graphics found"));
        return false;
    }
    // Tested before the file is opened, because opening cuts an existing file to nothing.
    if (format.format != PlotExportFormat::EPS) {
        setExportError(format.silent, tr("image format not supported"));
        return false;
    }
    const QSize res = deviceResolution(this);
    // Adding 0.5 rounds to the nearest pixel: an extent of 1000 at a resolution of 96 gives 66.67,
    // then 67.17, and so 67. The product is formed in double, so it cannot overflow a long.
    const long pw = long(double(w) * res.width() / 1440 + 0.5);
    const long ph = long(double(h) * res.height() / 1440 + 0.5);
    const QByteArray path = QFile::encodeName(format.fileName);
    std::ofstream out(path.constData(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.good()) {
        setExportError(format.silent, tr("can not create file"));
        return false;
    }
    int result;
    {
        // The block ends before the final flush. Its objects go in reverse order: vectorizer,
        // hidden widget, progress dialog, and last this guard, which puts the selection back on
        // each way out.
        SelectionHidden hidden(mSceneCanvas.get(), domDocument());
        ProgressInfo progress(window());
        CanvasFactory factory(parentWidget(), pw, ph);
        Graph3D::MEPSFeedbackVectorizer vectorizer(out, float(w), float(h), float(pw), float(ph));
        vectorizer.setShadingQuality(format.quality);
        // PostScript has no depth buffer, so later shapes paint over earlier ones and their order
        // matters. A BSP tree yields a back-to-front order; only the value 1 switches it off.
        vectorizer.useBspTree(format.hiddenSurface != 1);
        vectorizer.putHeader(domDocument());
        result = mSceneCanvas->drawToVectorizer(&vectorizer, &factory, &progress);
        // 0 means failure and 2 a stop by the user; any other result goes on to the footer.
        if (result == 0) {
            setExportError(format.silent, tr("can not create image data"));
            return false;
        }
        if (result == 2) {
            // A stop is no failure, but leaves no partial file behind.
            out.close();
            QFile::remove(format.fileName);
            return true;
        }
        vectorizer.putFooter();
    }
    // Buffered data may fail only on its way to the disk, so the stream is tested after the flush.
    out.flush();
    if (out.bad()) {
        setExportError(format.silent, tr("can not write to file"));
        return false;
    }
    return true;
}

bool Plot3dView::doExportImage(const PlotExportFormat& format, QImage& image)
{
    long w = 0, h = 0;
    if (!mSceneCanvas || !getPlotDocumentExtent(domDocument(), w, h)) {
        setExportError(format.silent, tr("no graphics found"));
        return false;
    }
    int dpi = 0;
    const QSize size = exportPixelSize(format, w, h, dpi);
    // Lives until the method returns, so the picture is drawn without the selection and both
    // outcomes put it back.
    SelectionHidden hidden(mSceneCanvas.get(), domDocument());
    if (Plot3dImageWidget::createImage(mSceneCanvas.get(), format, size, image, parentWidget()))
        return true;
    setExportError(format.silent, tr("can not create image data"));
    return false;
}
