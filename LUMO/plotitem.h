// One plot inside a sheet: its document read from the notebook archive on
// first use, its size and picture in the sheet's layout, its PNG for the
// HTML export, the in-place 2D or 3D view while the user works on it, and
// its kernel command.
#ifndef KALIX_LUMO_PLOTITEM_H
#define KALIX_LUMO_PLOTITEM_H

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

class Plot2dView;
class Plot3dView;
class PlotFormat;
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
        : QEvent(QEvent::Type(Type)), icon(icon), message(message)
    {}
    ~MessageBoxEvent() override;

    // Posts one to the application's active window; nothing without one.
    static void post(int icon, const QString& message);

    int icon;
    QString message;
};

class PlotItem : public InlineObjectItem, public MDom::IDocObserver {
public:
    // The plot's scene implementation: at most one kit view, the modified
    // flag of the in-place editing.
    class SceneImp : public Tark::SceneImp {
    public:
        int view_count() const override { return view ? 1 : 0; }
        Tark::View* view_at(int i) const override { return i == 0 ? view : nullptr; }
        bool modified() const override { return modifiedFlag; }
        void modified(bool m) override { modifiedFlag = m; }
        int modifier_state() const override;
        void setView(Tark::View* v) { view = v; }

    private:
        Tark::View* view = nullptr;
        bool modifiedFlag = false;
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
    void replacePlotDocument(SheetDocument* doc);
    bool savePlotDocument(SheetDocument* doc);

    // Pixels of the layout's device; a size in the format wins per side.
    QSizeF intrinsicSize(SheetDocument* doc, const PlotFormat& format);
    void draw(QPainter* painter, const QRectF& rect, SheetDocument* doc, const PlotFormat& format);
    // OpenGL and GLX for the widget's display; the first failure posts a
    // message and counts for the rest of the run.
    bool hasOpenGL(QWidget* widget) const;
    // Writes "<name>.png" into directory (ending in a separator); the file
    // name, empty on failure.
    QString exportHtmlImage(SheetDocument* doc, const QString& directory);
    // Sheet coordinates; moves the open view along.
    void placeEditor(const QRect& rect);

    // Not on the border of the placed rectangle; false while not placed.
    bool contains(const QPoint& point) const;
    // 2 for a 2D view, 4 for a 3D view, plus 8 when animated; 0 without.
    int uiMode();

    // The sheet editor (a SheetEdit) opens and closes the in-place view.
    bool activateEditor(QTextEdit* editor);
    void deactivateEditor();
    void scrollBy(int dx, int dy);

    void unObserve(Mut::Token) override {}
    void beforeBatchChanges() override {}
    void afterBatchChanges() override;
    void onEvent(MDom::DomEvent& event) override;

    PlotDom::PlotDocument* document() const { return scene.document; }
    Plot2dView* view2D() const;
    Plot3dView* view3D() const;
    QWidget* viewWidget() const;
    bool isModified() const { return sceneImp.modified(); }
    const QPixmap& cachedImage() const { return cachedPixmap; }
    const QRect& placed() const { return placedRect; }
    // The member's file name in an HTML export: the last path component
    // with its extension replaced by "png"; empty for "", "." and "..".
    static QString htmlImageName(const QString& memberName);

    static bool gNoGLMssgShown_;

private:
    bool isPlaced() const { return placedRect.width() > 0; }
    SheetDocument* editorDocument() const;
    void render2d(QPainter* painter, const QRect& target);

    SceneImp sceneImp;
    Graph2d::PlotScene scene;
    QTextEdit* editor = nullptr;
    QPointer<Plot2dView> view2d;
    QPointer<Plot3dView> view3d;
    MDomErrorReport errorReport;
    QPixmap cachedPixmap;
    QRect placedRect;
    bool loaded = false;
};

#endif
