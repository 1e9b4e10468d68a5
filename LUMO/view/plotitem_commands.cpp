// The plot commands of the inline plot: the edit commands work on its
// document, every other command goes to the view open in place.
#include "plotitem.h"

#include "plot2dview.h"
#include "plot3dview.h"
#include "plot/plot_document.h"
#include "uicore/command.h"

#include <QApplication>
#include <QClipboard>
#include <QTextEdit>

namespace {

// Calls the editor's commandStateChanged by name through the meta-object system, so this file
// needs no header of the editor's own class. The direct connection runs it before this function
// returns. The name is looked up only at run time: after a rename in the editor this still
// compiles, but the call fails.
void commandStatesChanged(QTextEdit* editor)
{
    if (editor)
        QMetaObject::invokeMethod(editor, "commandStateChanged", Qt::DirectConnection);
}

}  // namespace

// The QPointer members turn null by themselves once a view is destroyed, so a destroyed view is
// never returned. The callers here ask anew for each command instead of keeping the result.
PlotViewMixin* PlotItem::openView() const
{
    if (mView2d)
        return mView2d.data();
    if (mView3d)
        return mView3d.data();
    return nullptr;
}

// Needs a document but no open view. The editor is told after the undo, so a state it asks for at
// that point already reflects the change.
void PlotItem::editUndo()
{
    if (!mScene.document)
        return;
    mScene.document->undo();
    commandStatesChanged(mEditor);
}

// The null test must come first: && stops there, so a plot without a document gets the command
// disabled instead of a call through a null pointer.
void PlotItem::editUndoUpdate(Command& cmd)
{
    cmd.setEnabled(mScene.document && mScene.document->canUndo());
}

void PlotItem::editRedo()
{
    if (!mScene.document)
        return;
    mScene.document->redo();
    commandStatesChanged(mEditor);
}

void PlotItem::editRedoUpdate(Command& cmd)
{
    cmd.setEnabled(mScene.document && mScene.document->canRedo());
}

void PlotItem::editDelete()
{
    // Runs before the document test, so the animation is told to stop even when there is nothing
    // to delete, and in any case before the selection goes.
    stopAnimation();
    if (!mScene.document)
        return;
    mScene.document->deleteSelection();
    commandStatesChanged(mEditor);
}

void PlotItem::editDeleteUpdate(Command& cmd)
{
    cmd.setEnabled(mScene.document && mScene.document->canDeleteSelection());
}

void PlotItem::editPlotCmdToClipboard()
{
    const QString text = makeKalixCommand(false);
    // An empty command means no open view or a failure; the clipboard then keeps what it held
    // before.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Tests only for an open view and does not build the command text, so an enabled command can still
// end up copying nothing.
void PlotItem::editPlotCmdToClipboardUpdate(Command& cmd)
{
    cmd.setEnabled(openView() != nullptr);
}

void PlotItem::exportPlotDocument()
{
    if (PlotViewMixin* view = openView())
        view->exportDocument();
}

void PlotItem::exportPlotDocumentUpdate(Command& cmd)
{
    cmd.setEnabled(openView() != nullptr);
}

void PlotItem::viewPlotReset()
{
    // Asks the views in the same order as openView(), 2D first, so the reset reaches the view that
    // the other shared commands use.
    if (mView2d)
        mView2d->viewReset();
    else if (mView3d)
        mView3d->viewReset();
}

void PlotItem::viewPlotResetUpdate(Command& cmd)
{
    cmd.setEnabled(openView() != nullptr);
}

void PlotItem::viewPlot3dFitToContents()
{
    if (mView3d)
        mView3d->viewFitToContents();
}

// Sets the state in both cases, so the command is disabled while a 2D view is open. The macro
// commands below differ: without their view they do not touch the state.
void PlotItem::viewPlot3dFitToContentsUpdate(Command& cmd)
{
    cmd.setEnabled(!mView3d.isNull());
}

void PlotItem::aboutOpenGL()
{
    if (mView3d)
        mView3d->aboutOpenGL();
}

void PlotItem::aboutOpenGLUpdate(Command& cmd)
{
    cmd.setEnabled(!mView3d.isNull());
}

// A command of one view: without that view the action does nothing and
// the state stays as it is.
#define KX_VIEW_COMMAND(view, name, operation) \
    void PlotItem::name()                      \
    {                                          \
        if (view)                              \
            view->operation();                 \
    }                                          \
    void PlotItem::name##Update(Command& cmd)  \
    {                                          \
        if (view)                              \
            view->operation##Update(cmd);      \
    }

// Each row defines two methods. The first one yields insertPlot3dCamera(), which calls
// mView3d->insertCamera(), and insertPlot3dCameraUpdate(cmd), which calls
// mView3d->insertCameraUpdate(cmd). A new row therefore needs both methods declared in PlotItem
// and both operations on the view. The view argument is pasted in as text and evaluated twice,
// once for the test and once for the call, so it must have no side effects; openView() has none.
// The animation rows use openView() and so serve 2D and 3D views through their common base, while
// the others are bound to one kind of view.
KX_VIEW_COMMAND(mView3d, insertPlot3dCamera, insertCamera)
KX_VIEW_COMMAND(mView3d, insertPlot3dAmbientLight, insertAmbientLight)
KX_VIEW_COMMAND(mView3d, insertPlot3dDistantLight, insertDistantLight)
KX_VIEW_COMMAND(mView3d, insertPlot3dPointLight, insertPointLight)
KX_VIEW_COMMAND(mView3d, insertPlot3dSpotLight, insertSpotLight)
KX_VIEW_COMMAND(mView3d, toolPlot3dSelect, toolSelect)
KX_VIEW_COMMAND(mView3d, toolPlot3dRotate, toolRotate)
KX_VIEW_COMMAND(mView3d, toolPlot3dZoom, toolZoom)
KX_VIEW_COMMAND(mView3d, toolPlot3dQuery, toolQuery)
KX_VIEW_COMMAND(mView3d, toolPlot3dMove, toolMove)
KX_VIEW_COMMAND(mView3d, actionPlot3dRotateLeft, actionRotateLeft)
KX_VIEW_COMMAND(mView3d, actionPlot3dRotateRight, actionRotateRight)
KX_VIEW_COMMAND(mView3d, actionPlot3dRotateUp, actionRotateUp)
KX_VIEW_COMMAND(mView3d, actionPlot3dRotateDown, actionRotateDown)
KX_VIEW_COMMAND(mView3d, actionPlot3dZoomIn, actionZoomIn)
KX_VIEW_COMMAND(mView3d, actionPlot3dZoomOut, actionZoomOut)
KX_VIEW_COMMAND(mView3d, actionPlot3dSpeedNormal, actionSpeedNormal)
KX_VIEW_COMMAND(mView3d, actionPlot3dSpeed2xFaster, actionSpeed2xFaster)
KX_VIEW_COMMAND(mView3d, actionPlot3dSpeed4xFaster, actionSpeed4xFaster)
KX_VIEW_COMMAND(mView3d, actionPlot3dSpeed8xFaster, actionSpeed8xFaster)
KX_VIEW_COMMAND(mView3d, actionPlot3dSpeed2xSlower, actionSpeed2xSlower)
KX_VIEW_COMMAND(mView3d, actionPlot3dSpeed4xSlower, actionSpeed4xSlower)
KX_VIEW_COMMAND(mView3d, actionPlot3dSpeed8xSlower, actionSpeed8xSlower)
KX_VIEW_COMMAND(mView2d, toolPlot2dQuery, toolQuery)
KX_VIEW_COMMAND(mView2d, toolPlot2dZoomIn, toolZoomIn)
KX_VIEW_COMMAND(mView2d, toolPlot2dZoomOut, toolZoomOut)
KX_VIEW_COMMAND(mView2d, toolPlot2dZoomBox, toolZoomBox)
KX_VIEW_COMMAND(mView2d, toolPlot2dMove, toolMove)
KX_VIEW_COMMAND(openView(), animationPlotStart, animationStart)
KX_VIEW_COMMAND(openView(), animationPlotBegin, animationBegin)
KX_VIEW_COMMAND(openView(), animationPlotEnd, animationEnd)
KX_VIEW_COMMAND(openView(), animationPlotPreviousStep, animationPreviousStep)
KX_VIEW_COMMAND(openView(), animationPlotNextStep, animationNextStep)
KX_VIEW_COMMAND(openView(), animationPlotSetTime, animationSetTime)
KX_VIEW_COMMAND(openView(), animationPlotRunOnce, animationRunOnce)
KX_VIEW_COMMAND(openView(), animationPlotLoop, animationLoop)
KX_VIEW_COMMAND(openView(), animationPlotBackAndForth, animationBackAndForth)
KX_VIEW_COMMAND(openView(), animationPlotSpeedNormal, animationSpeedNormal)
KX_VIEW_COMMAND(openView(), animationPlotSpeed2xFaster, animationSpeed2xFaster)
KX_VIEW_COMMAND(openView(), animationPlotSpeed4xFaster, animationSpeed4xFaster)
KX_VIEW_COMMAND(openView(), animationPlotSpeed8xFaster, animationSpeed8xFaster)
KX_VIEW_COMMAND(openView(), animationPlotSpeed2xSlower, animationSpeed2xSlower)
KX_VIEW_COMMAND(openView(), animationPlotSpeed4xSlower, animationSpeed4xSlower)
KX_VIEW_COMMAND(openView(), animationPlotSpeed8xSlower, animationSpeed8xSlower)

#undef KX_VIEW_COMMAND
