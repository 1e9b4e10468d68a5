// The plot open in place: opening and closing it, the plot commands that
// go on to it, and its kernel command written into the sheet.
#include "notebook.h"
#include "sheetedit.h"

#include "LUMO/plotitem.h"
#include "uicore/command.h"

// Keeps one plot at a time open for editing in the sheet and passes the plot commands on to it.
// Opening records the item and its text position and, if lines wrap at the window, freezes the
// wrap width; closing clears both and thaws the wrap, whether sheet or plot began it. The command
// methods come from a macro and do nothing without an open plot. Writing the plot's command into
// the sheet closes the plot first, so it saves text and position beforehand.
PlotItem* SheetEdit::activePlot() const
{
    return dynamic_cast<PlotItem*>(mActivePlotItem.get());
}

void SheetEdit::aktivateInlineObject(int position, QPoint const& point)
{
    Notebook* nb = notebook();
    // No plot is opened while an evaluation runs.
    if (!nb || nb->evalState() != Notebook::EvalIdle)
        return;
    int at = -1;
    auto* plot = dynamic_cast<PlotItem*>(mDocument->plotItemAt(position, point, &at));
    // A plot that refuses to open leaves the sheet's state unchanged, so nothing needs undoing.
    if (!plot || !plot->activateEditor(this))
        return;
    setActivePlotItem(plot);
    mActivePosition = at;
    // The text keeps its line breaks while the plot lies over it.
    if (lineWrapMode() == QTextEdit::WidgetWidth) {
        // Kept because the same property now takes the frozen pixel width.
        mSavedWrapWidth = lineWrapColumnOrWidth();
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(viewport()->width());
        // Set only when the mode was changed here, so a fixed width already in use survives
        // closing.
        mWrapFrozen = true;
    }
    emit uiModeChanged(plot->uiMode());
}

void SheetEdit::deaktivateInlineObject()
{
    closeActivePlot(true);
}

void SheetEdit::activePlotItemClosed()
{
    // The plot reports its own closing and is not told again.
    closeActivePlot(false);
}

void SheetEdit::closeActivePlot(bool tellPlot)
{
    if (mActivePosition < 0 && !mActivePlotItem)
        return;
    // The members are cleared before the plot is told, while this reference still reaches it.
    // Should the plot report back, the nested call returns at once and the mode signal is not sent
    // twice.
    Mut::Ref<InlineObjectItem> const item = mActivePlotItem;
    mActivePlotItem = nullptr;
    mActivePosition = -1;
    if (auto* plot = tellPlot ? dynamic_cast<PlotItem*>(item.get()) : nullptr)
        plot->deactivateEditor();
    thawWrap();
    emit uiModeChanged(1);
}

void SheetEdit::thawWrap()
{
    if (!mWrapFrozen)
        return;
    mWrapFrozen = false;
    // Setting the mode lays the text out for the present width.
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The old width comes back too, for a later switch to fixed width.
    setLineWrapColumnOrWidth(mSavedWrapWidth);
}

void SheetEdit::scrollContentsBy(int dx, int dy)
{
    // The plot is moved by the same distance as the text beneath it.
    if (PlotItem* plot = activePlot())
        plot->scrollBy(dx, dy);
    QTextEdit::scrollContentsBy(dx, dy);
}

// Defines a command and its Update method, both calling the plot's methods of the same names.
// Without a plot, Update leaves the Command as it is.
#define KX_PLOT_COMMAND(name)                      \
    void SheetEdit::name()                         \
    {                                              \
        if (PlotItem* plot = activePlot())         \
            plot->name();                          \
    }                                              \
    void SheetEdit::name##Update(Command& command) \
    {                                              \
        if (PlotItem* plot = activePlot())         \
            plot->name##Update(command);           \
    }

KX_PLOT_COMMAND(exportPlotDocument)
KX_PLOT_COMMAND(editPlotCmdToClipboard)
KX_PLOT_COMMAND(viewPlotReset)
KX_PLOT_COMMAND(viewPlot3dFitToContents)
KX_PLOT_COMMAND(insertPlot3dCamera)
KX_PLOT_COMMAND(insertPlot3dAmbientLight)
KX_PLOT_COMMAND(insertPlot3dDistantLight)
KX_PLOT_COMMAND(insertPlot3dPointLight)
KX_PLOT_COMMAND(insertPlot3dSpotLight)
KX_PLOT_COMMAND(toolPlot2dQuery)
KX_PLOT_COMMAND(toolPlot2dZoomIn)
KX_PLOT_COMMAND(toolPlot2dZoomOut)
KX_PLOT_COMMAND(toolPlot2dZoomBox)
KX_PLOT_COMMAND(toolPlot2dMove)
KX_PLOT_COMMAND(toolPlot3dSelect)
KX_PLOT_COMMAND(toolPlot3dRotate)
KX_PLOT_COMMAND(toolPlot3dZoom)
KX_PLOT_COMMAND(toolPlot3dQuery)
KX_PLOT_COMMAND(toolPlot3dMove)
KX_PLOT_COMMAND(actionPlot3dRotateLeft)
KX_PLOT_COMMAND(actionPlot3dRotateRight)
KX_PLOT_COMMAND(actionPlot3dRotateUp)
KX_PLOT_COMMAND(actionPlot3dRotateDown)
KX_PLOT_COMMAND(actionPlot3dZoomIn)
KX_PLOT_COMMAND(actionPlot3dZoomOut)
KX_PLOT_COMMAND(actionPlot3dSpeedNormal)
KX_PLOT_COMMAND(actionPlot3dSpeed2xFaster)
KX_PLOT_COMMAND(actionPlot3dSpeed4xFaster)
KX_PLOT_COMMAND(actionPlot3dSpeed8xFaster)
KX_PLOT_COMMAND(actionPlot3dSpeed2xSlower)
KX_PLOT_COMMAND(actionPlot3dSpeed4xSlower)
KX_PLOT_COMMAND(actionPlot3dSpeed8xSlower)
KX_PLOT_COMMAND(animationPlotStart)
KX_PLOT_COMMAND(animationPlotBegin)
KX_PLOT_COMMAND(animationPlotEnd)
KX_PLOT_COMMAND(animationPlotPreviousStep)
KX_PLOT_COMMAND(animationPlotNextStep)
KX_PLOT_COMMAND(animationPlotSetTime)
KX_PLOT_COMMAND(animationPlotRunOnce)
KX_PLOT_COMMAND(animationPlotLoop)
KX_PLOT_COMMAND(animationPlotBackAndForth)
KX_PLOT_COMMAND(animationPlotSpeedNormal)
KX_PLOT_COMMAND(animationPlotSpeed2xFaster)
KX_PLOT_COMMAND(animationPlotSpeed4xFaster)
KX_PLOT_COMMAND(animationPlotSpeed8xFaster)
KX_PLOT_COMMAND(animationPlotSpeed2xSlower)
KX_PLOT_COMMAND(animationPlotSpeed4xSlower)
KX_PLOT_COMMAND(animationPlotSpeed8xSlower)
KX_PLOT_COMMAND(aboutOpenGL)

#undef KX_PLOT_COMMAND

void SheetEdit::editPlotCmdToNotebook()
{
    PlotItem* plot = activePlot();
    if (!plot || mActivePosition < 0)
        return;
    QString text = plot->makeKalixCommand(false);
    // Without a command text the plot stays open.
    if (text.isEmpty())
        return;
    // The whole command is one paragraph of the new input.
    text.replace(QLatin1Char('\n'), QChar(0x2028));
    // Closing resets mActivePosition to -1, hence the copy.
    int const position = mActivePosition;
    deaktivateInlineObject();
    QTextCursor group(mDocument);
    group.beginEditBlock();
    QTextCursor at(mDocument);
    // The last valid position is one below the character count: with 10 characters, 12 becomes 9.
    at.setPosition(qMin(position, mDocument->characterCount() - 1));
    setTextCursor(at);
    insertCalculation();
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
    group.endEditBlock();
}

void SheetEdit::editPlotCmdToNotebookUpdate(Command& command)
{
    // The clipboard command's state serves here as well.
    if (PlotItem* plot = activePlot(); plot && mActivePosition >= 0)
        plot->editPlotCmdToClipboardUpdate(command);
}
