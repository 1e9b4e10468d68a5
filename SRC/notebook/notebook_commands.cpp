// The notebook's command registry: the commands a window asks for by name,
// with the slots the notebook serves itself. Commands the sheet editor
// serves reach its slots of the same names; the plot commands go on from
// there to the plot open in place.
#include "notebook.h"
#include "sheetedit.h"

#include "uicore/colordlg.h"
#include "uicore/command.h"
#include "uicore/textcolorbutton.h"

#include <QMetaMethod>
#include <QTextBlock>
#include <QTextEdit>

namespace {

using Entry = CommandEntry<Notebook>;

// Served by the editor.
#define KX_EDITOR(name, checkable)                                                           \
    {                                                                                        \
        name, &Notebook::forwardCommand, nullptr, &Notebook::forwardCommandUpdate, checkable \
    }
// Served by notebook slots of other parts of the controller.
#define KX_OWN(name)                                                             \
    {                                                                            \
        name, &Notebook::ownCommand, nullptr, &Notebook::ownCommandUpdate, false \
    }
// Served by a slot of this notebook.
#define KX_SLOT(name, checkable)                                            \
    {                                                                       \
#name, &Notebook::name, nullptr, &Notebook::name##Update, checkable \
    }

// A row holds the name, a slot without argument, a slot taking the argument, the state slot and
// whether the command is checkable; insertInputText alone fills the second slot column. KX_SLOT
// names are checked by the compiler, and the member type in the row picks the right overload of
// evaluateInput or textColorUpdate. KX_EDITOR and KX_OWN names are only strings, matched with a
// slot when the command runs, so renaming such a slot without its row still compiles but the
// command then does nothing.
const Entry kNotebookCommands[] = {
    KX_OWN("saveDocument"),
    KX_OWN("saveDocumentAs"),
    KX_OWN("exportDocument"),
    KX_EDITOR("exportPlotDocument", false),
    KX_OWN("documentProperties"),
    KX_EDITOR("editUndo", false),
    KX_EDITOR("editRedo", false),
    KX_EDITOR("editCut", false),
    KX_EDITOR("editCopy", false),
    KX_EDITOR("editPaste", false),
    KX_EDITOR("editDelete", false),
    KX_EDITOR("editSelectAll", false),
    KX_EDITOR("editSelectRegion", false),
    KX_EDITOR("editDeleteOutput", false),
    KX_EDITOR("editDeleteAnyOutput", false),
    KX_SLOT(completeWord, false),
    KX_EDITOR("deleteTableRow", false),
    KX_EDITOR("deleteTableColumn", false),
    KX_EDITOR("editPlotCmdToClipboard", false),
    KX_EDITOR("editPlotCmdToNotebook", false),
    KX_EDITOR("findNextPlaceholder", false),
    KX_EDITOR("findPreviousPlaceholder", false),
    KX_EDITOR("wrapToWindow", true),
    KX_EDITOR("viewPlotReset", false),
    KX_EDITOR("viewPlot3dFitToContents", false),
    KX_SLOT(viewPlotRecalculate, false),
    KX_SLOT(viewPlotStopRecalculate, false),
    KX_EDITOR("insertCalculation", false),
    KX_EDITOR("insertImage", false),
    KX_EDITOR("insertTable", false),
    KX_EDITOR("insertTableRow", false),
    KX_EDITOR("insertTableColumn", false),
    KX_EDITOR("insertFrame", false),
    KX_EDITOR("insertLineBreak", false),
    KX_EDITOR("insertPlot3dCamera", false),
    KX_EDITOR("insertPlot3dAmbientLight", false),
    KX_EDITOR("insertPlot3dDistantLight", false),
    KX_EDITOR("insertPlot3dPointLight", false),
    KX_EDITOR("insertPlot3dSpotLight", false),
    KX_EDITOR("textBold", true),
    KX_EDITOR("textItalic", true),
    KX_EDITOR("textUnderline", true),
    KX_EDITOR("textSubScript", true),
    KX_EDITOR("textSuperScript", true),
    KX_SLOT(textColor, false),
    KX_EDITOR("textIncreaseSize", false),
    KX_EDITOR("textDecreaseSize", false),
    KX_EDITOR("textStyle", false),
    KX_EDITOR("mathStyle", false),
    KX_SLOT(paraAlignJustify, true),
    KX_SLOT(paraAlignLeft, true),
    KX_SLOT(paraAlignRight, true),
    KX_SLOT(paraAlignCenter, true),
    KX_EDITOR("paraBulletList", true),
    KX_EDITOR("paraIndent", false),
    KX_EDITOR("paraOutdent", false),
    KX_EDITOR("paraStyle", false),
    KX_EDITOR("tableStyle", false),
    KX_EDITOR("frameStyle", false),
    KX_EDITOR("pageStyle", false),
    KX_OWN("defaultStyles"),
    KX_SLOT(evaluateInput, false),
    KX_SLOT(evaluateFromBegin, false),
    KX_SLOT(evaluateToEnd, false),
    KX_SLOT(evaluateAny, false),
    KX_SLOT(readCommands, false),
    KX_SLOT(stopEvaluation, false),
    KX_SLOT(typesetMathOutput, true),
    KX_SLOT(prettyPrintOutput, true),
    KX_SLOT(setTextWidth, false),
    KX_SLOT(startKernel, false),
    KX_SLOT(disconnectKernel, false),
    {"insertInputText", nullptr, &Notebook::insertInputText, &Notebook::insertInputTextUpdate,
     false},
    KX_EDITOR("toolPlot2dQuery", true),
    KX_EDITOR("toolPlot2dZoomIn", true),
    KX_EDITOR("toolPlot2dZoomOut", true),
    KX_EDITOR("toolPlot2dZoomBox", true),
    KX_EDITOR("toolPlot2dMove", true),
    KX_EDITOR("toolPlot3dSelect", true),
    KX_EDITOR("toolPlot3dRotate", true),
    KX_EDITOR("toolPlot3dZoom", true),
    KX_EDITOR("toolPlot3dQuery", true),
    KX_EDITOR("toolPlot3dMove", true),
    KX_EDITOR("actionPlot3dRotateLeft", true),
    KX_EDITOR("actionPlot3dRotateRight", true),
    KX_EDITOR("actionPlot3dRotateUp", true),
    KX_EDITOR("actionPlot3dRotateDown", true),
    KX_EDITOR("actionPlot3dZoomIn", true),
    KX_EDITOR("actionPlot3dZoomOut", true),
    KX_EDITOR("actionPlot3dSpeedNormal", true),
    KX_EDITOR("actionPlot3dSpeed2xFaster", true),
    KX_EDITOR("actionPlot3dSpeed4xFaster", true),
    KX_EDITOR("actionPlot3dSpeed8xFaster", true),
    KX_EDITOR("actionPlot3dSpeed2xSlower", true),
    KX_EDITOR("actionPlot3dSpeed4xSlower", true),
    KX_EDITOR("actionPlot3dSpeed8xSlower", true),
    KX_EDITOR("animationPlotStart", true),
    KX_EDITOR("animationPlotBegin", false),
    KX_EDITOR("animationPlotEnd", false),
    KX_EDITOR("animationPlotPreviousStep", false),
    KX_EDITOR("animationPlotNextStep", false),
    KX_EDITOR("animationPlotSetTime", false),
    KX_EDITOR("animationPlotRunOnce", true),
    KX_EDITOR("animationPlotLoop", true),
    KX_EDITOR("animationPlotBackAndForth", true),
    KX_EDITOR("animationPlotSpeedNormal", true),
    KX_EDITOR("animationPlotSpeed2xFaster", true),
    KX_EDITOR("animationPlotSpeed4xFaster", true),
    KX_EDITOR("animationPlotSpeed8xFaster", true),
    KX_EDITOR("animationPlotSpeed2xSlower", true),
    KX_EDITOR("animationPlotSpeed4xSlower", true),
    KX_EDITOR("animationPlotSpeed8xSlower", true),
    KX_EDITOR("aboutOpenGL", false),
};

#undef KX_EDITOR
#undef KX_OWN
#undef KX_SLOT

// The command's name: its key up to the first "#".
QByteArray commandName(QObject const* command)
{
    QString const key = command->objectName();
    int const hash = key.indexOf(QLatin1Char('#'));
    // A key "editCopy#1" gives "editCopy", and a key without "#" is taken whole. The result is a
    // byte array because slot signatures are built from it and looked up as plain characters.
    return (hash < 0 ? key : key.left(hash)).toLatin1();
}

// Calls the slot of that signature on target when it has one.
bool callSlot(QObject* target, QByteArray const& signature, QGenericArgument arg = {})
{
    if (!target)
        return false;
    // The lookup compares text, so the signature must be in Qt's normalised form: no spaces, and
    // QString for a QString const& parameter. It finds slots, signals and invokable methods,
    // inherited ones too, and gives -1 for an unknown one.
    int const index = target->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return false;
    QMetaMethod const method = target->metaObject()->method(index);
    // An argument without data stands for a call without arguments. The direct connection runs the
    // slot before invoke returns, so a state slot can change the caller's Command through the
    // reference. The result tells whether the call was made; what the slot itself returns, such as
    // the bool of saveDocument, is dropped.
    return arg.data() ? method.invoke(target, Qt::DirectConnection, arg)
                      : method.invoke(target, Qt::DirectConnection);
}

}  // namespace

int Notebook::commandCount()
{
    // The count comes from the array's size, so it follows the table when rows are added or
    // removed.
    return int(sizeof kNotebookCommands / sizeof kNotebookCommands[0]);
}

Command* Notebook::command(QString const& name, QString const& argument)
{
    return bindCommand(this, kNotebookCommands, name, argument);
}

QTextEdit* Notebook::editorWidget() const
{
    // The pointer clears itself when the editor is deleted, so callers get null and not a stale
    // address. The method is virtual and a derived notebook may show another text view, which is
    // why the formatting slots below ask here and do not use mEdit.
    return mEdit;
}

bool Notebook::editorWritable() const
{
    QTextEdit* editor = editorWidget();
    return editor && !editor->isReadOnly();
}

void Notebook::forwardCommand()
{
    // One slot serves all the editor's rows, and the sender's object name tells which command was
    // triggered: "editCopy" calls editCopy() on the editor. Called directly and not through a
    // signal, there is no sender and nothing happens.
    if (QObject* command = sender())
        callSlot(editorWidget(), commandName(command) + "()");
}

void Notebook::forwardCommandUpdate(Command& command)
{
    // Here the command comes as the argument, so no sender is needed. Without an editor, or when
    // it has no such state slot, the command keeps the state it had.
    callSlot(editorWidget(), commandName(&command) + "Update(Command&)", Q_ARG(Command&, command));
}

void Notebook::ownCommand()
{
    // The lookup goes through the object's real class, so slots that a derived notebook declares
    // are found as well.
    if (QObject* command = sender())
        callSlot(this, commandName(command) + "()");
}

void Notebook::ownCommandUpdate(Command& command)
{
    QByteArray const name = commandName(&command);
    // saveDocument has saveDocumentUpdate, which decides alone. saveDocumentAs has no state slot,
    // but its own slot is found and the command is enabled. A name with neither leaves the command
    // untouched.
    if (!callSlot(this, name + "Update(Command&)", Q_ARG(Command&, command)) &&
        metaObject()->indexOfMethod(name + "()") >= 0)
        command.setEnabled(true);  // a slot without a state slot is always there
}

void Notebook::insertInputText(QString const& text)
{
    // The test for null comes first because both pointers are null without an editor and would
    // compare equal. Any other text view is reached by name, and one without such a slot ignores
    // the text.
    if (mEdit && editorWidget() == mEdit)
        mEdit->insertInputText(text);
    else
        callSlot(editorWidget(), "insertInputText(QString)", Q_ARG(QString, text));
}

void Notebook::insertInputTextUpdate(Command& command)
{
    command.setEnabled(editorWritable());
}

void Notebook::textColor()
{
    QTextEdit* editor = editorWidget();
    if (!editor)
        return;
    // setTextColor drops an invalid colour and asks for the editor again, so the pointer fetched
    // before the choice is not used after it.
    setTextColor(ColorDlg::getColor(editor->textColor(), false, editor));
}

void Notebook::textColorUpdate(Command& command)
{
    command.setEnabled(editorWritable());
}

void Notebook::setTextColor(QColor const& color)
{
    QTextEdit* editor = editorWidget();
    if (!editor || !color.isValid())
        return;
    // The format holds the foreground only, so merging it keeps the font, size and other
    // attributes. It applies to the selection, or without one to the text typed next.
    QTextCharFormat format;
    format.setForeground(color);
    editor->mergeCurrentCharFormat(format);
}

void Notebook::textColorUpdate(TextColorButton& button)
{
    // Without an editor the button keeps the colour it last showed.
    if (QTextEdit* editor = editorWidget())
        button.setColor(editor->textColor());
}

void Notebook::setAlignment(int flag)
{
    if (QTextEdit* editor = editorWidget())
        editor->setAlignment(Qt::Alignment(flag));
}

void Notebook::alignmentUpdate(Command& command, int flag)
{
    QTextEdit* editor = editorWidget();
    // Without an editor both the enabled and the checked state stay as they were.
    if (!editor)
        return;
    command.setEnabled(!editor->isReadOnly());
    // Masking ignores other bits the alignment may carry. For a centred paragraph the value 4
    // matches AlignHCenter (4) but not AlignLeft (1), so one button of the four is checked. Qt
    // reports AlignLeft for a paragraph with no alignment set, which checks the left button.
    command.setChecked((editor->alignment() & flag) != 0);
}

void Notebook::paraAlignLeft()
{
    setAlignment(Qt::AlignLeft);
}

void Notebook::paraAlignLeftUpdate(Command& command)
{
    alignmentUpdate(command, Qt::AlignLeft);
}

void Notebook::paraAlignRight()
{
    setAlignment(Qt::AlignRight);
}

void Notebook::paraAlignRightUpdate(Command& command)
{
    alignmentUpdate(command, Qt::AlignRight);
}

void Notebook::paraAlignCenter()
{
    // AlignCenter would add the vertical flag, which has no meaning for a paragraph. The state
    // slot below must test the same flag.
    setAlignment(Qt::AlignHCenter);
}

void Notebook::paraAlignCenterUpdate(Command& command)
{
    alignmentUpdate(command, Qt::AlignHCenter);
}

void Notebook::paraAlignJustify()
{
    setAlignment(Qt::AlignJustify);
}

void Notebook::paraAlignJustifyUpdate(Command& command)
{
    alignmentUpdate(command, Qt::AlignJustify);
}

void Notebook::textFamily(QString const& family)
{
    QTextEdit* editor = editorWidget();
    if (!editor)
        return;
    // As with the colour, only the family is set, so a selection of mixed sizes and weights keeps
    // them.
    QTextCharFormat format;
    format.setFontFamily(family);
    editor->mergeCurrentCharFormat(format);
    // Choosing in the tool bar takes the keyboard focus; giving it back lets typing go on in the
    // text.
    editor->setFocus(Qt::OtherFocusReason);
}

void Notebook::textFamilyUpdate(ComboBox& box)
{
    QTextEdit* editor = editorWidget();
    // The empty text without an editor keeps the box from showing the family of a text that is
    // gone.
    box.setEditText(editor ? editor->currentFont().family() : QString());
}

void Notebook::textPointSize(int size)
{
    QTextEdit* editor = editorWidget();
    // Qt needs a point size above zero, so zero and negative numbers leave the text unchanged.
    if (!editor || size <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(qreal(size));
    editor->mergeCurrentCharFormat(format);
}

void Notebook::textPointSizeUpdate(ComboBox& box)
{
    QTextEdit* editor = editorWidget();
    // The box shows whole points: a size of 10.5 appears as 11. Only the display is rounded, and
    // the text keeps its 10.5 until a size is chosen.
    box.setEditText(editor ? QString::number(qRound(editor->currentFont().pointSizeF()))
                           : QString());
}
