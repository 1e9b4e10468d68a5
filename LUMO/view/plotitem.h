// One plot inside a sheet: its document read from the notebook archive on
// first use, its size and picture in the sheet's layout, its PNG for the
// HTML export, the in-place 2D or 3D view while the user works on it, and
// its kernel command.
#ifndef KALIX_LUMO_VIEW_PLOTITEM_H
#define KALIX_LUMO_VIEW_PLOTITEM_H

#include "dom/mdom_document.h"
#include "render2d/render2d_view.h"
#include "sheet/inlineobjectitem.h"
#include "tark/tark_scene.h"

#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <memory>

class Command;
class Plot2dView;
class Plot3dView;
class PlotFormat;
class PlotViewMixin;
class QPainter;
class QRectF;
class QTextEdit;
class QWidget;
class SheetDocument;

// A message box for the active window, posted where a box cannot be shown
// at once (while the sheet paints). The main window shows it modally with
// the icon (a QMessageBox::Icon), the program's title and the message.
class MessageBoxEvent : public QEvent {
public:
    enum { Type = 1001 };
    MessageBoxEvent(int icon, const QString& message)
        : QEvent(QEvent::Type(Type)),
          icon(icon),
          message(message)
    {}
    ~MessageBoxEvent() override;

    // Posts one to the window of near, or without it to the application's
    // active window; nothing without either. The window of a notebook that
    // is being opened exists before it is shown and active: the box waits
    // in its queue and shows over it.
    static void post(int icon, const QString& message, QWidget* near = nullptr);

    int icon;
    QString message;
};

class PlotItem : public InlineObjectItem, public MDom::IDocObserver {
public:
    // The plot's scene implementation: at most one kit view, the modified
    // flag of the in-place editing.
    class SceneImp : public Tark::SceneImp {
    public:
        int view_count() const override { return mView ? 1 : 0; }
        Tark::View* view_at(int i) const override { return i == 0 ? mView : nullptr; }
        bool modified() const override { return mModifiedFlag; }
        void modified(bool m) override { mModifiedFlag = m; }
        int modifier_state() const override;
        void setView(Tark::View* v) { mView = v; }

    private:
        Tark::View* mView = nullptr;
        bool mModifiedFlag = false;
    };

    // Drops what a 3D scene canvas reports while it reads the document.
    class MDomErrorReport : public MDom::IErrorReport {
    public:
        void begin() override {}
        void warning(Mut::Token, MDom::Node*, Mut::Token) override {}
        void error(Mut::Token, MDom::Node*, Mut::Token) override {}
    };

    // Reads nothing yet: the document is read from the member on first use.
    PlotItem(int id, const QString& entryName);
    ~PlotItem() override;

    // A view is open and the plot changed in a way that needs the kernel.
    bool canRecalculate() const override;
    // "plot(...):" or, for a recalculation, "plot::replot(...):" with the
    // open view's cameras or zoom; empty without a view or on failure.
    QString makeKalixCommand(bool replot) override;
    void stopAnimation() override;
    void resetAnimation(double t);

    // The Canvas size in twips; false without a document element.
    bool getPlotSize(QSizeF& size);
    // 2 or 3 from the first Scene2d or Scene3d under the Canvas, else 0.
    int getPlotDimension();
    bool loadPlotDocument(SheetDocument* doc);
    // After the kernel wrote a recalculated plot into the same member.
    void replacePlotDocument(SheetDocument* doc) override;
    bool savePlotDocument(SheetDocument* doc);

    // Pixels of the layout's device; a size in the format wins per side.
    QSizeF intrinsicSize(SheetDocument* doc, const PlotFormat& format) override;
    void draw(QPainter* painter, const QRectF& rect, SheetDocument* doc,
              const PlotFormat& format) override;
    // OpenGL and GLX for the widget's display; the first failure posts a
    // message and counts for the rest of the run.
    bool hasOpenGL(QWidget* widget) const;
    // Writes "<name>.png" into directory (ending in a separator); the file
    // name, empty on failure.
    QString exportHtmlImage(SheetDocument* doc, const QString& directory) override;
    // Sheet coordinates; moves the open view along.
    void placeEditor(const QRect& rect);

    // Not on the border of the placed rectangle; false while not placed.
    bool contains(const QPoint& point) const override;
    // 2 for a 2D view, 4 for a 3D view, plus 8 when animated; 0 without.
    int uiMode();

    // The sheet editor (a SheetEdit) opens and closes the in-place view.
    bool activateEditor(QTextEdit* editor);
    void deactivateEditor();
    void scrollBy(int dx, int dy);

    // The plot commands of the notebook window, which the sheet editor
    // hands on while the plot is open in place: undo, redo and delete work
    // on the document, the others go to the open view.
    void editUndo();
    void editUndoUpdate(Command& cmd);
    void editRedo();
    void editRedoUpdate(Command& cmd);
    void editDelete();
    void editDeleteUpdate(Command& cmd);
    void exportPlotDocument();
    void exportPlotDocumentUpdate(Command& cmd);
    void editPlotCmdToClipboard();
    void editPlotCmdToClipboardUpdate(Command& cmd);
    void viewPlotReset();
    void viewPlotResetUpdate(Command& cmd);
    void viewPlot3dFitToContents();
    void viewPlot3dFitToContentsUpdate(Command& cmd);
    void insertPlot3dCamera();
    void insertPlot3dCameraUpdate(Command& cmd);
    void insertPlot3dAmbientLight();
    void insertPlot3dAmbientLightUpdate(Command& cmd);
    void insertPlot3dDistantLight();
    void insertPlot3dDistantLightUpdate(Command& cmd);
    void insertPlot3dPointLight();
    void insertPlot3dPointLightUpdate(Command& cmd);
    void insertPlot3dSpotLight();
    void insertPlot3dSpotLightUpdate(Command& cmd);
    void toolPlot2dQuery();
    void toolPlot2dQueryUpdate(Command& cmd);
    void toolPlot2dZoomIn();
    void toolPlot2dZoomInUpdate(Command& cmd);
    void toolPlot2dZoomOut();
    void toolPlot2dZoomOutUpdate(Command& cmd);
    void toolPlot2dZoomBox();
    void toolPlot2dZoomBoxUpdate(Command& cmd);
    void toolPlot2dMove();
    void toolPlot2dMoveUpdate(Command& cmd);
    void toolPlot3dSelect();
    void toolPlot3dSelectUpdate(Command& cmd);
    void toolPlot3dRotate();
    void toolPlot3dRotateUpdate(Command& cmd);
    void toolPlot3dZoom();
    void toolPlot3dZoomUpdate(Command& cmd);
    void toolPlot3dQuery();
    void toolPlot3dQueryUpdate(Command& cmd);
    void toolPlot3dMove();
    void toolPlot3dMoveUpdate(Command& cmd);
    void actionPlot3dRotateLeft();
    void actionPlot3dRotateLeftUpdate(Command& cmd);
    void actionPlot3dRotateRight();
    void actionPlot3dRotateRightUpdate(Command& cmd);
    void actionPlot3dRotateUp();
    void actionPlot3dRotateUpUpdate(Command& cmd);
    void actionPlot3dRotateDown();
    void actionPlot3dRotateDownUpdate(Command& cmd);
    void actionPlot3dZoomIn();
    void actionPlot3dZoomInUpdate(Command& cmd);
    void actionPlot3dZoomOut();
    void actionPlot3dZoomOutUpdate(Command& cmd);
    void actionPlot3dSpeedNormal();
    void actionPlot3dSpeedNormalUpdate(Command& cmd);
    void actionPlot3dSpeed2xFaster();
    void actionPlot3dSpeed2xFasterUpdate(Command& cmd);
    void actionPlot3dSpeed4xFaster();
    void actionPlot3dSpeed4xFasterUpdate(Command& cmd);
    void actionPlot3dSpeed8xFaster();
    void actionPlot3dSpeed8xFasterUpdate(Command& cmd);
    void actionPlot3dSpeed2xSlower();
    void actionPlot3dSpeed2xSlowerUpdate(Command& cmd);
    void actionPlot3dSpeed4xSlower();
    void actionPlot3dSpeed4xSlowerUpdate(Command& cmd);
    void actionPlot3dSpeed8xSlower();
    void actionPlot3dSpeed8xSlowerUpdate(Command& cmd);
    void animationPlotStart();
    void animationPlotStartUpdate(Command& cmd);
    void animationPlotBegin();
    void animationPlotBeginUpdate(Command& cmd);
    void animationPlotEnd();
    void animationPlotEndUpdate(Command& cmd);
    void animationPlotPreviousStep();
    void animationPlotPreviousStepUpdate(Command& cmd);
    void animationPlotNextStep();
    void animationPlotNextStepUpdate(Command& cmd);
    void animationPlotSetTime();
    void animationPlotSetTimeUpdate(Command& cmd);
    void animationPlotRunOnce();
    void animationPlotRunOnceUpdate(Command& cmd);
    void animationPlotLoop();
    void animationPlotLoopUpdate(Command& cmd);
    void animationPlotBackAndForth();
    void animationPlotBackAndForthUpdate(Command& cmd);
    void animationPlotSpeedNormal();
    void animationPlotSpeedNormalUpdate(Command& cmd);
    void animationPlotSpeed2xFaster();
    void animationPlotSpeed2xFasterUpdate(Command& cmd);
    void animationPlotSpeed4xFaster();
    void animationPlotSpeed4xFasterUpdate(Command& cmd);
    void animationPlotSpeed8xFaster();
    void animationPlotSpeed8xFasterUpdate(Command& cmd);
    void animationPlotSpeed2xSlower();
    void animationPlotSpeed2xSlowerUpdate(Command& cmd);
    void animationPlotSpeed4xSlower();
    void animationPlotSpeed4xSlowerUpdate(Command& cmd);
    void animationPlotSpeed8xSlower();
    void animationPlotSpeed8xSlowerUpdate(Command& cmd);
    void aboutOpenGL();
    void aboutOpenGLUpdate(Command& cmd);

    void unObserve(Mut::Token) override {}
    void beforeBatchChanges() override {}
    void afterBatchChanges() override;
    void onEvent(MDom::DomEvent& event) override;

    PlotDom::PlotDocument* document() const { return mScene.document; }
    Plot2dView* view2D() const;
    Plot3dView* view3D() const;
    QWidget* viewWidget() const;
    // The open 2D view, else the open 3D view; null without one.
    PlotViewMixin* openView() const;
    bool isModified() const { return mSceneImp.modified(); }
    const QPixmap& cachedImage() const { return mCachedPixmap; }
    const QRect& placed() const { return mPlacedRect; }
    // The member's file name in an HTML export: the last path component
    // with its extension replaced by "png"; empty for "", "." and "..".
    static QString htmlImageName(const QString& memberName);

    static bool gNoGLMssgShown;

private:
    bool isPlaced() const { return mPlacedRect.width() > 0; }
    SheetDocument* editorDocument() const;
    void render2d(QPainter* painter, const QRect& target);

    SceneImp mSceneImp;
    Graph2d::PlotScene mScene;
    QTextEdit* mEditor = nullptr;
    QPointer<Plot2dView> mView2d;
    QPointer<Plot3dView> mView3d;
    MDomErrorReport mErrorReport;
    // Keeps the sheet editor from claiming the keys of the open view.
    std::unique_ptr<QObject> mKeyGuard;
    QPixmap mCachedPixmap;
    QRect mPlacedRect;
    bool mLoaded = false;
    bool mRefusalShown = false;  // a failed read was told to the user
};

#endif
