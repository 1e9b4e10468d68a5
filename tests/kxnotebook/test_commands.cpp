// The notebook's command registry: one command per key, bound to the slots
// of its name in the notebook or the editor.
#include "notebook/notebook.h"
#include "uicore/command.h"

#include <QTextEdit>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An editor with a few of the slots the registry forwards to.
class SlotEditor : public QTextEdit {
    Q_OBJECT
public:
    // The slots called, in order, each followed by its argument if it takes one.
    QStringList calls;
    bool copyEnabled = true;

public slots:
    void editCopy() { calls << "editCopy"; }
    // Reached through Command::updateState, this sets the enabled state from copyEnabled, so a
    // test can switch the command off from the editor's side.
    void editCopyUpdate(Command& command) { command.setEnabled(copyEnabled); }
    void insertInputText(QString const& text) { calls << "insertInputText " + text; }
};

// Replaces only the lookup of the editor, so that the real registry of Notebook runs against the
// recording editor.
class EditorNotebook : public Notebook {
public:
    EditorNotebook() : Notebook(nullptr) {}
    SlotEditor editor;
    // When false the notebook finds no editor, while the editor object lives on and its recorded
    // calls can still be read.
    bool withEditor = true;

protected:
    QTextEdit* editorWidget() const override
    {
        // In a const method the member is const too, but the base class wants a pointer through
        // which the editor can be changed.
        return withEditor ? const_cast<SlotEditor*>(&editor) : nullptr;
    }
};

// The commands of the sheet; with those of the plot below, every command.
char const* const kSheetNames[] = {
    "saveDocument", "saveDocumentAs", "exportDocument", "documentProperties", "editUndo",
    "editRedo", "editCut", "editCopy", "editPaste", "editDelete", "editSelectAll",
    "editSelectRegion", "editDeleteOutput", "editDeleteAnyOutput", "completeWord", "deleteTableRow",
    "deleteTableColumn", "findNextPlaceholder", "findPreviousPlaceholder", "wrapToWindow",
    "viewPlotRecalculate", "viewPlotStopRecalculate", "insertCalculation", "insertImage",
    "insertTable", "insertTableRow", "insertTableColumn", "insertFrame", "insertLineBreak",
    "textBold", "textItalic", "textUnderline", "textSubScript", "textSuperScript", "textColor",
    "textIncreaseSize", "textDecreaseSize", "textStyle", "mathStyle", "paraAlignJustify",
    "paraAlignLeft", "paraAlignRight", "paraAlignCenter", "paraBulletList", "paraIndent",
    "paraOutdent", "paraStyle", "tableStyle", "frameStyle", "pageStyle", "defaultStyles",
    "evaluateInput", "evaluateFromBegin", "evaluateToEnd", "evaluateAny", "readCommands",
    "stopEvaluation", "typesetMathOutput", "prettyPrintOutput", "setTextWidth", "startKernel",
    "disconnectKernel", "insertInputText"};

// The commands that serve the plot open in place.
char const* const kPlotNames[] = {
    "exportPlotDocument", "editPlotCmdToClipboard", "editPlotCmdToNotebook", "viewPlotReset",
    "viewPlot3dFitToContents", "insertPlot3dCamera", "insertPlot3dAmbientLight",
    "insertPlot3dDistantLight", "insertPlot3dPointLight", "insertPlot3dSpotLight",
    "toolPlot2dQuery", "toolPlot2dZoomIn", "toolPlot2dZoomOut", "toolPlot2dZoomBox",
    "toolPlot2dMove", "toolPlot3dSelect", "toolPlot3dRotate", "toolPlot3dZoom", "toolPlot3dQuery",
    "toolPlot3dMove", "actionPlot3dRotateLeft", "actionPlot3dRotateRight", "actionPlot3dRotateUp",
    "actionPlot3dRotateDown", "actionPlot3dZoomIn", "actionPlot3dZoomOut",
    "actionPlot3dSpeedNormal", "actionPlot3dSpeed2xFaster", "actionPlot3dSpeed4xFaster",
    "actionPlot3dSpeed8xFaster", "actionPlot3dSpeed2xSlower", "actionPlot3dSpeed4xSlower",
    "actionPlot3dSpeed8xSlower", "animationPlotStart", "animationPlotBegin", "animationPlotEnd",
    "animationPlotPreviousStep", "animationPlotNextStep", "animationPlotSetTime",
    "animationPlotRunOnce", "animationPlotLoop", "animationPlotBackAndForth",
    "animationPlotSpeedNormal", "animationPlotSpeed2xFaster", "animationPlotSpeed4xFaster",
    "animationPlotSpeed8xFaster", "animationPlotSpeed2xSlower", "animationPlotSpeed4xSlower",
    "animationPlotSpeed8xSlower", "aboutOpenGL"};

} // namespace

TEST(NotebookCommands, OneCommandPerKey)
{
    EditorNotebook nb;
    Command* copy = nb.command("editCopy", "");
    ASSERT_NE(copy, nullptr);
    // The same name and argument must give the same object, so that everyone who asks for a
    // command shares one state.
    EXPECT_EQ(nb.command("editCopy", ""), copy);
    EXPECT_EQ(copy->objectName(), "editCopy");
    EXPECT_EQ(copy->parent(), &nb);
    // Names are matched with their case: a capital E, a small c or the D in 2D is enough to get
    // null.
    EXPECT_EQ(nb.command("EditCopy", ""), nullptr);
    EXPECT_EQ(nb.command("editcopy", ""), nullptr);
    EXPECT_EQ(nb.command("toolPlot2DZoomIn", ""), nullptr);
    // Five requests were made so far, but the repeated one made no second command and the three
    // unknown names left no child behind.
    EXPECT_EQ(nb.findChildren<Command*>().size(), 1);

    // Another argument is another command.
    Command* withArg = nb.command("editCopy", "x#y");
    ASSERT_NE(withArg, nullptr);
    EXPECT_NE(withArg, copy);
    // The object name is the command name, a # and the argument. The argument may contain a #
    // itself and still comes back whole from argument().
    EXPECT_EQ(withArg->objectName(), "editCopy#x#y");
    EXPECT_EQ(withArg->argument(), "x#y");
}

TEST(NotebookCommands, EveryNameIsAnsweredWithItsCheckableFlag)
{
    EditorNotebook nb;
    // Ties the two lists above to the registry: a command added there must be added to one of them
    // too, and the checkable total below may need to change with it.
    EXPECT_EQ(Notebook::commandCount(), int(std::size(kSheetNames) + std::size(kPlotNames)));
    int checkable = 0;
    std::vector<char const*> names(std::begin(kSheetNames), std::end(kSheetNames));
    names.insert(names.end(), std::begin(kPlotNames), std::end(kPlotNames));
    for (char const* name : names) {
        Command* c = nb.command(name, "");
        ASSERT_NE(c, nullptr) << name;
        checkable += c->isCheckable();
    }
    // The total catches a command that gains or loses its flag, but two opposite changes would
    // cancel out. The loop below therefore asks a few names one by one.
    EXPECT_EQ(checkable, 47);
    for (char const* name : {"wrapToWindow", "textBold", "paraAlignLeft", "paraBulletList",
                             "typesetMathOutput", "prettyPrintOutput"})
        EXPECT_TRUE(nb.command(name, "")->isCheckable()) << name;
}

TEST(NotebookCommands, ForwardsToTheEditorAndPassesTheArgument)
{
    EditorNotebook nb;
    Command* copy = nb.command("editCopy", "");
    copy->updateState();
    EXPECT_TRUE(copy->isEnabled());
    // The flag alone does not change the command; the state follows at the next updateState.
    nb.editor.copyEnabled = false;
    copy->updateState();
    EXPECT_FALSE(copy->isEnabled());
    // The command is disabled at this point, yet the trigger still reaches the slot: the list then
    // holds one call. The enabled state is what the user interface shows, not a guard in front of
    // the slot.
    copy->trigger();
    EXPECT_EQ(nb.editor.calls, QStringList{"editCopy"});

    Command* input = nb.command("insertInputText", "f(#)");
    input->trigger();
    EXPECT_EQ(nb.editor.calls.last(), "insertInputText f(#)");

    // A slot the editor lacks leaves the command disabled; without an editor
    // every forwarded command is disabled and does nothing.
    Command* bold = nb.command("textBold", "");
    // SlotEditor declares no textBold slot, so there is nothing to forward to.
    bold->updateState();
    EXPECT_FALSE(bold->isEnabled());
    nb.withEditor = false;
    // Switched on again so that the disabled state below can come only from the missing editor and
    // not from this flag.
    nb.editor.copyEnabled = true;
    copy->updateState();
    EXPECT_FALSE(copy->isEnabled());
    copy->trigger();
    // The two calls are the earlier editCopy and insertInputText; the trigger without an editor
    // added none.
    EXPECT_EQ(nb.editor.calls.size(), 2);
}

TEST(NotebookCommands, AlignmentAndColourServedByTheNotebook)
{
    EditorNotebook nb;
    nb.editor.setPlainText("text");
    Command* right = nb.command("paraAlignRight", "");
    Command* left = nb.command("paraAlignLeft", "");
    // SlotEditor has no slot for alignment either, but unlike textBold this command works, because
    // the notebook itself acts on the text of the editor.
    right->trigger();
    right->updateState();
    // Each command is brought up to date on its own before its check mark is read.
    left->updateState();
    EXPECT_TRUE(right->isEnabled());
    EXPECT_TRUE(right->isChecked());
    EXPECT_FALSE(left->isChecked());
    // Read-only: disabled, but the alignment still shows.
    nb.editor.setReadOnly(true);
    right->updateState();
    EXPECT_FALSE(right->isEnabled());
    EXPECT_TRUE(right->isChecked());

    nb.editor.setReadOnly(false);
    nb.setTextColor(QColor(Qt::red));
    EXPECT_EQ(nb.editor.textColor(), QColor(Qt::red));
    nb.setTextColor(QColor()); // a cancelled dialog
    EXPECT_EQ(nb.editor.textColor(), QColor(Qt::red));
    // A copy of the whole font, so that the size 0 below is shown to leave the family and style
    // alone as well as the size.
    QFont const before = nb.editor.currentFont();
    nb.textPointSize(0);
    EXPECT_EQ(nb.editor.currentFont(), before);
    nb.textPointSize(17);
    EXPECT_EQ(nb.editor.currentFont().pointSize(), 17);
}

#include "test_commands.moc"
