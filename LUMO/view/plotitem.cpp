/*
 * Shows a plot inside a sheet's text: it is read from the notebook archive on first need, drawn as
 * a still picture, and replaced by a live 2D or 3D view while the user edits it. draw() must come
 * first, since it loads the document and records the rectangle that activateEditor() places the
 * view in. While a view is open, onEvent() marks the scene modified on document changes, and
 * deactivateEditor() writes a modified plot back to the archive. The still picture and the live
 * view share one document, and a closing 3D view leaves its last frame as the cached picture.
 */
#include "plotitem.h"

#include "plot2dview.h"
#include "plot3dimagewidget.h"
#include "plot3dview.h"
#include "plotviewservices.h"

#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_element.h"
#include "plot/plot_tokens.h"
#include "sheet/archiveentry.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetobjecthandlers.h"
#include "tark/qt/tark_qt_canvas.h"
#include "uicore/dialoghelpers.h"
#include "uicore/waitcursor.h"
#include "vrs/vrs_glxinfo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QGLFormat>
#include <QImageWriter>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTextEdit>

#include <sstream>

namespace {

// 1440 twips to the inch over 25.4 mm is 56.69, rounded here.
const double kTwipsPerMm = 56.7;

// The window-less kit view of a static 2D rendering: its viewport is the
// target's extension.
class PlotRenderViewImp : public Tark::RenderViewImp {
public:
    PlotRenderViewImp(Graph2d::PlotScene* scene, const Tark::Extension& ext) : mExtension(ext)
    {
        // The parameter hides the inherited scene(), hence this->.
        this->scene(scene);
    }
    Tark::Extension viewport() const override { return mExtension; }

private:
    Tark::Extension mExtension;
};

// While the view open in place holds the keys, the sheet editor around it
// claims none of them: Ctrl+Z and the other keys of the window's commands
// reach those commands, which act on the plot as the Edit menu does,
// instead of changing the sheet out of sight.
class PlotKeyGuard : public QObject {
public:
    explicit PlotKeyGuard(QWidget* view) : mView(view) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // mView turns null when the view is deleted, and the guard then lets everything through.
        if (event->type() != QEvent::ShortcutOverride || !mView)
            return QObject::eventFilter(watched, event);
        QWidget* focus = QApplication::focusWidget();
        // True ends the event here, before the editor can accept it; a ShortcutOverride nobody
        // accepts leaves the key to the window's shortcuts. With the focus elsewhere the editor
        // gets the event as usual.
        return focus && (focus == mView || mView->isAncestorOf(focus));
    }

private:
    QPointer<QWidget> mView;
};

// Null without a document, and also when the root element is missing or is not a Canvas.
PlotDom::Canvas* canvasOf(PlotDom::PlotDocument* document)
{
    return document ? dynamic_cast<PlotDom::Canvas*>(document->documentElement()) : nullptr;
}

// The widget that shows the sheet (its editor), when there is one.
QWidget* sheetWidget(SheetDocument* doc)
{
    // Climbs the QObject parents from the document itself up to the first widget.
    for (QObject* o = doc; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o))
            return w;
    return nullptr;
}

// The scroll offset. Contents coordinates minus this give viewport coordinates: scrolled down by
// 300, a plot at y 500 belongs at y 200 of the viewport.
QPoint contentsOrigin(QTextEdit* editor)
{
    return QPoint(editor->horizontalScrollBar()->value(), editor->verticalScrollBar()->value());
}

}  // namespace

// Shared by all plots: hasOpenGL() sets it along with its message, and while it is set answers
// false without testing or telling again.
bool PlotItem::gNoGLMssgShown = false;

MessageBoxEvent::~MessageBoxEvent() {}

void MessageBoxEvent::post(int icon, const QString& message, QWidget* near)
{
    // Posting returns at once, so this can be called in the middle of a paint; the event queue
    // owns the event. With no window to be found the message is dropped.
    if (QWidget* window = near ? near->window() : QApplication::activeWindow())
        QCoreApplication::postEvent(window, new MessageBoxEvent(icon, message));
}

int PlotItem::SceneImp::modifier_state() const
{
    // Asks for the keys held at this moment, not those of the last event Qt delivered.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    return (m & Qt::ShiftModifier ? Tark::Input::shift : 0) |
           (m & Qt::ControlModifier ? Tark::Input::control : 0);
}

PlotItem::PlotItem(int id, const QString& entryName) : InlineObjectItem(id, entryName)
{
    mScene.implementation(&mSceneImp);
}

PlotItem::~PlotItem()
{
    // An item deleted with its view open closes it in the normal way, including the save of a
    // modified plot.
    if (mView2d || mView3d)
        deactivateEditor();
}

Plot2dView* PlotItem::view2D() const
{
    return mView2d;
}

Plot3dView* PlotItem::view3D() const
{
    return mView3d;
}

QWidget* PlotItem::viewWidget() const
{
    PlotViewMixin* view = openView();
    return view ? view->thisWidget() : nullptr;
}

SheetDocument* PlotItem::editorDocument() const
{
    return mEditor ? SheetDocument::owningSheet(mEditor->document()) : nullptr;
}

bool PlotItem::canRecalculate() const
{
    if (!mView2d && !mView3d)
        return false;
    PlotDom::Canvas* canvas = canvasOf(mScene.document);
    return canvas && !canvas->getConsistent();
}

// Answers in twips, and only from a document already loaded; it does not load one itself. On
// false, size is left untouched.
bool PlotItem::getPlotSize(QSizeF& size)
{
    Mut::Ref<PlotDom::Canvas> canvas(canvasOf(mScene.document));
    if (!canvas)
        return false;
    size = QSizeF(canvas->getWidth() * kTwipsPerMm, canvas->getHeight() * kTwipsPerMm);
    return true;
}

int PlotItem::getPlotDimension()
{
    MDom::Element* root = mScene.document ? mScene.document->documentElement() : nullptr;
    if (!root)
        return 0;
    // Only the 3D path draws both kinds: it draws the 2D scenes of a canvas
    // completely, while the 2D path leaves a 3D scene's plot area empty.
    int dimension = 0;
    // One 3D scene settles the answer, while 2 is certain only after the last child: a Scene2d
    // followed by a Scene3d gives 3. Only direct children of the root count, and none of either
    // kind gives 0.
    for (MDom::Node* child = root->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeName() == PlotDom::tok_Scene3d)
            return 3;
        if (child->nodeName() == PlotDom::tok_Scene2d)
            dimension = 2;
    }
    return dimension;
}

bool PlotItem::loadPlotDocument(SheetDocument* doc)
{
    WaitCursor wait;
    // Callers ask before every use, draw() on each paint, so a loaded plot must cost nothing here.
    if (mLoaded)
        return true;
    NotebookArchive* archive = doc ? doc->archive() : nullptr;
    NotebookArchiveEntry* entry = archive ? archive->entry(memberName()) : nullptr;
    NotebookArchivePlotEntry* plot = entry ? entry->asPlot() : nullptr;
    if (!plot || !mScene.document)
        return false;
    QString error;
    mLoaded = plot->loadPlot(archive, mScene.document, &error);
    // A refused plot is said once, after the paint or layout that asked, in
    // the window that shows it: a notebook opened from the command line is
    // read before any window is active.
    if (!mLoaded && !mRefusalShown) {
        // Later paints try the load again but stay silent, until replacePlotDocument() clears the
        // flag.
        mRefusalShown = true;
        MessageBoxEvent::post(2, error, sheetWidget(doc));
    }
    return mLoaded;
}

void PlotItem::replacePlotDocument(SheetDocument* doc)
{
    // Must be cleared first, or loadPlotDocument() would return at once with the old content in
    // place.
    mLoaded = false;
    mRefusalShown = false;
    // draw() compares only the size of the cached picture, so an old one of the right size would
    // go on being shown.
    if (!mCachedPixmap.isNull())
        mCachedPixmap = QPixmap();
    loadPlotDocument(doc);
    if (PlotViewMixin* view = openView())
        view->setupAnimation();
}

bool PlotItem::savePlotDocument(SheetDocument* doc)
{
    // A plot that was never read must not be written: it would overwrite the stored one with a
    // document that does not hold it.
    if (!mLoaded)
        return false;
    NotebookArchive* archive = doc ? doc->archive() : nullptr;
    NotebookArchiveEntry* entry = archive ? archive->entry(memberName()) : nullptr;
    NotebookArchivePlotEntry* plot = entry ? entry->asPlot() : nullptr;
    return plot && mScene.document && plot->savePlot(archive, mScene.document);
}

QSizeF PlotItem::intrinsicSize(SheetDocument* doc, const PlotFormat& format)
{
    double w = 0, h = 0;
    if (format.hasProperty(QTextFormat::ImageWidth))
        w = format.doubleProperty(QTextFormat::ImageWidth);
    if (format.hasProperty(QTextFormat::ImageHeight))
        h = format.doubleProperty(QTextFormat::ImageHeight);
    // A size in the format wins, and with both given the plot need not be loaded at all. Values up
    // to 0.1 count as not given.
    if (w > 0.1 && h > 0.1)
        return QSizeF(w, h);
    if (!loadPlotDocument(doc))
        return QSizeF(w, h);
    QSizeF s(-1, -1);
    if (!getPlotSize(s))
        return QSizeF(w, h);
    QPaintDevice* device =
        doc && doc->documentLayout() ? doc->documentLayout()->paintDevice() : nullptr;
    const QSize r = deviceResolution(device);
    // Twips to device pixels, for a missing side only: a canvas 100 mm wide is 5670 twips, which
    // at 96 dots per inch gives 96 * 5670 / 1440 = 378.
    if (w <= 0.1)
        w = r.width() * s.width() / 1440;
    if (h <= 0.1)
        h = r.height() * s.height() / 1440;
    return QSizeF(w, h);
}

// The 2D plot drawn by a window-less kit view onto the painter, whose origin
// is the target's top left corner.
void PlotItem::render2d(QPainter* painter, const QRect& target)
{
    // The caller must have loaded the document, which is used below without a test.
    const Tark::Extension ext(0, 0, target.height(), target.width());
    PlotRenderViewImp imp(&mScene, ext);
    Graph2d::PlotView view;
    view.implementation(&imp);
    mSceneImp.setView(&view);
    view.final_construct();
    view.viewport_layout(Graph2d::PlotView::AtOrigin, true);
    // A still picture of an animated plot shows the moment the animation starts from.
    view.setTime(mScene.document->getInitialAnimationTime());
    // This outlasts the function; draw() undoes it with its save and restore of the painter.
    painter->setClipping(false);
    {
        Tark::Qt_Canvas canvas(painter, ext);
        canvas.printing(true);
        view.on_draw(&canvas, true);
    }
    // The view is a local object, so it is detached and mSceneImp told to forget it before it goes
    // out of scope.
    view.detach();
    mSceneImp.setView(nullptr);
}

void PlotItem::draw(QPainter* painter, const QRectF& rect, SheetDocument* doc, const PlotFormat&)
{
    // Gives the rectangle a width of 0 (left 40, right 39). If the load fails or the canvas has no
    // scene, the plot is left without a place; otherwise placeEditor() sees a changed rectangle
    // and sets an open view's geometry again.
    mPlacedRect.setRight(mPlacedRect.left() - 1);
    if (!loadPlotDocument(doc))
        return;
    const int dimension = getPlotDimension();
    if (dimension == 0)
        return;
    // Comes before the returns below, so that an open view, which paints itself, still follows the
    // layout.
    placeEditor(rect.toRect());
    if (dimension == 2) {
        if (mView2d)
            return;
        painter->save();
        painter->translate(mPlacedRect.left(), mPlacedRect.top());
        render2d(painter, mPlacedRect);
        painter->restore();
        return;
    }
    if (mView3d)
        return;
    // Printing renders afresh at the sheet's print resolution and leaves the cached screen picture
    // alone.
    if (painter->device() && painter->device()->devType() == QInternal::Printer) {
        const int p = doc ? doc->printResolution() : 0;
        const int d = deviceResolution(painter->device()).height();
        if (p < 1 || d < 1)
            return;
        // From device pixels to print pixels: 400 wide on a device of 1200 with a print resolution
        // of 300 gives 400 * 300 / 1200 = 100. The picture is then stretched back over rect.
        const QSize size(qRound(double(mPlacedRect.width()) * p / d),
                         qRound(double(mPlacedRect.height()) * p / d));
        const QPixmap image =
            Plot3dImageWidget::drawPixmap(mScene.document, &mErrorReport, size, p, nullptr);
        if (!image.isNull())
            painter->drawPixmap(rect, image, QRectF(image.rect()));
        return;
    }
    // The cache is checked first: asking the X server for GLX on every
    // repaint costs a round trip.
    if ((mCachedPixmap.isNull() || mCachedPixmap.size() != mPlacedRect.size()) &&
        hasOpenGL(QApplication::activeWindow()))
        mCachedPixmap = Plot3dImageWidget::drawPixmap(mScene.document, &mErrorReport,
                                                      mPlacedRect.size(), 0, nullptr);
    // Without OpenGL an older picture of another size, such as the last frame of a closed view, is
    // still used, stretched to fit.
    if (!mCachedPixmap.isNull())
        painter->drawPixmap(rect, mCachedPixmap, QRectF(mCachedPixmap.rect()));
}

bool PlotItem::hasOpenGL(QWidget* widget) const
{
    if (gNoGLMssgShown)
        return false;
    if (!PlotViewServices::openGLEnabled()) {
        gNoGLMssgShown = true;
        MessageBoxEvent::post(
            1, QCoreApplication::translate("PlotItem",
                                           "3D Graphics can not be displayed because OpenGL is\n"
                                           "disabled. Choose View|Configure to enable OpenGL."));
        return false;
    }
    if (QGLFormat::hasOpenGL() && haveGLX(widget))
        return true;
    gNoGLMssgShown = true;
    MessageBoxEvent::post(
        2, QCoreApplication::translate("PlotItem",
                                       "3D Graphics can not be displayed because OpenGL is not\n"
                                       "available on this computer.\nPlease ask your system "
                                       "administrator to install OpenGL."));
    return false;
}

// The result is a bare name or empty: media/plot.1.xml gives plot.1.png, while a name without a
// dot is kept without a suffix.
QString PlotItem::htmlImageName(const QString& memberName)
{
    // The member name comes from the notebook file: only its last component
    // may name the file, so it stays inside the export folder.
    QString name = memberName.mid(memberName.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.left(dot + 1) + QStringLiteral("png");
    return name;
}

// Returns the file's name without its folder, or an empty string on any failure.
QString PlotItem::exportHtmlImage(SheetDocument* doc, const QString& directory)
{
    const QString name = htmlImageName(memberName());
    if (name.isEmpty() || name.contains(QLatin1Char('\\')))
        return QString();
    if (!loadPlotDocument(doc))
        return QString();
    const int dimension = getPlotDimension();
    if (dimension == 0)
        return QString();
    PlotFormat format;
    format.setObjectType(102);
    // The fresh format carries no width or height, so this is the canvas's own size, not the size
    // the plot has in the sheet.
    const QSizeF natural = intrinsicSize(doc, format);
    const QSize size(qRound(natural.width()), qRound(natural.height()));
    if (size.width() == 0 || size.height() == 0)
        return QString();
    QImage image;
    if (dimension == 2) {
        QPixmap pixmap(size);
        if (pixmap.isNull())
            return QString();
        QPainter painter(&pixmap);
        render2d(&painter, QRect(QPoint(0, 0), size));
        // The painter must let go of the pixmap before the image is taken from it.
        painter.end();
        image = pixmap.toImage();
    } else {
        image = Plot3dImageWidget::drawPixmap(mScene.document, &mErrorReport, size, 0, nullptr)
                    .toImage();
    }
    if (image.isNull())
        return QString();
    // The file must land inside the export folder, links resolved.
    const QString folder = QFileInfo(directory).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    // directory must end with a separator. With /tmp/out the path would become /tmp/outplot1.png,
    // whose parent /tmp fails the comparison below, and nothing is written.
    const QString path = directory + name;
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (parent != folder)
        return QString();
    // The parent check does not cover the file itself: writing through a link would change the
    // link's target.
    if (QFileInfo(path).isSymLink())
        return QString();
    QImageWriter writer(path, "png");
    return writer.write(image) ? name : QString();
}

void PlotItem::placeEditor(const QRect& rect)
{
    if (rect == mPlacedRect)
        return;
    if (mEditor) {
        // The placed rectangle is in contents coordinates, the view a child of the viewport, so
        // the scroll offset comes off.
        if (QWidget* view = viewWidget())
            view->setGeometry(rect.translated(-contentsOrigin(mEditor)));
    }
    mPlacedRect = rect;
}

bool PlotItem::contains(const QPoint& point) const
{
    // The true leaves out the edge: in a rectangle 10 wide from x 0, x 1 to 8 count as inside.
    return isPlaced() && mPlacedRect.contains(point, true);
}

int PlotItem::uiMode()
{
    PlotViewMixin* view = openView();
    if (!view)
        return 0;
    // A set of bits: 2 for a 2D view, 4 for a 3D view, 8 added while animated, so an animated 3D
    // plot gives 12. 0 means no view is open.
    return (mView2d ? 2 : 4) | (view->isAnimated() ? 8 : 0);
}

bool PlotItem::activateEditor(QTextEdit* edit)
{
    WaitCursor wait;
    const int dimension = getPlotDimension();
    // Needs an earlier draw() that loaded the plot and gave it a place.
    if (!edit || !isPlaced() || (dimension != 2 && dimension != 3) || !mScene.document)
        return false;
    QWidget* view = nullptr;
    if (dimension == 2) {
        mView2d = new Plot2dView(&mScene, edit->viewport());
        mSceneImp.setView(mView2d->getView());
        mEditor = edit;
        // Connected by name because QTextEdit itself has no such signal; the sheet's editor class
        // must provide it, and a mismatch shows only at run time.
        QObject::connect(edit, SIGNAL(evaluatingChanged(bool)), mView2d.data(),
                         SLOT(updateEvaluating(bool)));
        mView2d->setGeometry(mPlacedRect.translated(-contentsOrigin(edit)));
        view = mView2d;
    } else {
        // Refused before anything is created or mEditor is set, so there is nothing to undo.
        if (!hasOpenGL(edit))
            return false;
        const bool direct = QSettings().value(QStringLiteral("plot/directgl"), false).toBool();
        mView3d = new Plot3dView(nullptr, nullptr, direct, edit->viewport());
        mEditor = edit;
        QObject::connect(edit, SIGNAL(evaluatingChanged(bool)), mView3d.data(),
                         SLOT(updateEvaluating(bool)));
        mView3d->setGeometry(mPlacedRect.translated(-contentsOrigin(edit)));
        mView3d->attach(mScene.document, &mErrorReport);
        mView3d->viewFitToWindow(false);
        view = mView3d;
    }
    view->show();
    view->setFocus(Qt::MouseFocusReason);
    // From now on focus given to the editor goes to the view.
    edit->setFocusProxy(view);
    mKeyGuard = std::make_unique<PlotKeyGuard>(view);
    edit->installEventFilter(mKeyGuard.get());
    openView()->setupAnimation();
    mScene.document->addObserver(this);
    // A direct call, so whatever the editor does in answer is finished before the undo stack and
    // the modified flag are reset below.
    QMetaObject::invokeMethod(edit, "activePlotViewChanged", Qt::DirectConnection,
                              Q_ARG(QWidget*, view));
    mScene.document->clearUndoStack();
    // Has to follow the steps above: the observer is already registered, and changes made while
    // opening would otherwise count as edits and cause a save.
    mSceneImp.modified(false);
    return true;
}

void PlotItem::deactivateEditor()
{
    WaitCursor wait;
    mKeyGuard.reset();
    if (mEditor) {
        mEditor->setFocusProxy(nullptr);
        // Announced while the view still exists, so that those who hold it can let go.
        QMetaObject::invokeMethod(mEditor, "activePlotViewChanged", Qt::DirectConnection,
                                  Q_ARG(QWidget*, nullptr));
    }
    if (mView2d) {
        Plot2dView* view = mView2d;
        mSceneImp.setView(nullptr);
        // Cleared before the view is taken down, so code called back from hide() or detach() does
        // not find a view half gone.
        mView2d = nullptr;
        view->hide();
        view->detach();
        delete view;
    }
    if (mView3d) {
        Plot3dView* view = mView3d;
        // The frame must be taken while the view still has its plot; draw() then shows it without
        // rendering again if the size matches.
        mCachedPixmap = QPixmap::fromImage(view->grabFrameBuffer(false));
        mSceneImp.setView(nullptr);
        mView3d = nullptr;
        view->hide();
        view->detach();
        delete view;
    }
    // Only after the views have detached: what they store in the document on closing can still
    // reach onEvent() and mark the plot modified.
    if (mScene.document)
        mScene.document->removeObserver(this);
    // The sheet is found through the editor, so with the editor gone there is nowhere to save to.
    if (mEditor && mSceneImp.modified()) {
        SheetDocument* sheet = editorDocument();
        if (sheet)
            sheet->setModified(true);
        if (savePlotDocument(sheet)) {
            mSceneImp.modified(false);
        } else {
            // The item stays modified, so the next save of the notebook
            // tries again.
            MessageBoxEvent::post(
                2, QCoreApplication::translate("PlotItem", "The plot could not be saved."));
        }
    }
    // Cleared last, since editorDocument() and onEvent() depend on it.
    mEditor = nullptr;
}

void PlotItem::scrollBy(int dx, int dy)
{
    if (mView2d)
        mView2d->move(mView2d->pos() + QPoint(dx, dy));
    if (mView3d)
        mView3d->move(mView3d->pos() + QPoint(dx, dy));
}

void PlotItem::stopAnimation()
{
    if (PlotViewMixin* view = openView())
        view->stopAnimation();
}

void PlotItem::resetAnimation(double t)
{
    if (PlotViewMixin* view = openView())
        view->resetAnimation(t);
}

QString PlotItem::makeKalixCommand(bool replot)
{
    // A 2D zoom is in the document already, and its command form carries it.
    if (mView3d)
        mView3d->storeViews();
    else if (!mView2d)
        return QString();
    if (!mScene.document)
        return QString();
    try {
        std::ostringstream out;
        mScene.document->putCmd(out, replot);
        return QString::fromLocal8Bit(out.str().c_str());
    } catch (...) {
        return QString();
    }
}

void PlotItem::afterBatchChanges()
{
    // update() only schedules a repaint, so several batches in a row may end in a single one.
    if (QWidget* view = viewWidget())
        view->update();
}

void PlotItem::onEvent(MDom::DomEvent& event)
{
    if (!mEditor)
        return;
    const Mut::Token type = event.type();
    // These five kinds of change count as edits, and deactivateEditor() saves on the strength of
    // this flag; other events leave it alone.
    if (type == PlotDom::tok_AfterPropertyChange || type == MDom::tok_AfterReplaceChildren ||
        type == MDom::tok_AfterReplaceText || type == MDom::tok_AfterSetAttribute ||
        type == MDom::tok_AfterRemoveAttribute)
        mSceneImp.modified(true);
}
