// The editor of one sheet: a rich-text view over a SheetDocument that reads
// and writes the sheet XML, exchanges fragments with the clipboard, turns
// Tab, Shift+Tab and Shift+Return into calculation actions and offers help on
// the word at the cursor.
#ifndef KALIX_NOTEBOOK_SHEETEDIT_H
#define KALIX_NOTEBOOK_SHEETEDIT_H

#include "sheet/sheetdocument.h"
#include "sheet/sheetview.h"
#include "styles/style.h"
#include "tark/qt/tark_qt_widget.h"
#include "tark/tark_glyphscene.h"

#include <QTextEdit>

#include <deque>
#include <memory>

class Command;
class PlotItem;
class QKeyEvent;
class Notebook;
class NotebookSettings;
class QIODevice;
class QPrinter;

class SheetEdit : public QTextEdit, public SheetView {
    Q_OBJECT
public:
    // The window side of the sheet's formula view: focus and repaints of
    // the editor widget.
    class MathViewImp : public Tark::Qt_ViewImp {
    public:
        explicit MathViewImp(SheetEdit* editor) : Tark::Qt_ViewImp(editor), mEditor(editor) {}
        ~MathViewImp() override;

        Tark::Scene* scene() const override;
        void scene_extension_changed() override {}
        void scroll_to(Tark::Point) override {}

    private:
        SheetEdit* mEditor;
    };

    SheetEdit(Notebook* notebook, QWidget* parent);
    ~SheetEdit() override;

    Notebook* notebook() const;
    SheetDocument* document() const { return mDocument; }

    virtual void setEntryName(QString const& name);
    QString const& entryName() const;
    void setModified(bool modified);
    bool isModified() const;
    virtual void setUndoRedoEnabled(bool enabled);
    // Percent of the stored text sizes that the editor shows.
    virtual int textSizeScale() const { return 100; }

    // The notebook's defaults for "body" at the cursor, without undo steps.
    void initSettings(NotebookSettings const& settings);
    // Merges into the cursor's paragraphs; formats without a background
    // remove an old one.
    void mergeBlockFormat(QTextBlockFormat const& blockFormat, QTextCharFormat const& charFormat);

    // Replaces the document by the sheet on the device. Throws IOException
    // 2, 5 or 6; the document keeps what was read before the failure.
    void readXml(QIODevice& device);
    // Throws IOException 3 when the device takes fewer bytes.
    void putXml(QIODevice& device);

    // The kernel word at the cursor or at the start of the selection.
    QString selectedWord() const;
    // Document point at the widget's top left corner.
    QPoint contentsOrigin() const;
    void aktivateInlineObject(int position, QPoint const& point);
    int activePosition() const { return mActivePosition; }
    // The plot open in place; null when none.
    InlineObjectItem* activePlotItem() const { return mActivePlotItem.get(); }
    void setActivePlotItem(InlineObjectItem* plot) { mActivePlotItem = plot; }
    // The open plot as the inline plot that serves the plot commands.
    PlotItem* activePlot() const;

    // The calculation frame the cursor stands in (innermost frame only).
    static QTextFrame* calculation(QTextCursor const& cursor);
    // Whether the cursor stands in a calculation, or the selection touches
    // one.
    bool hasInput() const;
    // The text with every line break as a line separator: an input is one
    // paragraph.
    static QString inputLines(QString text);
    // From the blank paragraphs before the first or after the last
    // calculation the cursor goes into that input; false (nothing done)
    // elsewhere.
    bool moveToNearestInput();
    // Letters, digits, "_" and ":" of ASCII, not empty.
    static bool isKalixWord(QString const& text);

    // Prints the sheet on a printer that is set up.
    bool printDocument(QPrinter* printer);
    // A new calculation at or after the cursor with the text as its input,
    // one undo step; nothing without a notebook or when read-only.
    void insertInput(QString const& text);
    bool canInsertInput() const;

    void insertInputText(QString const& text);
    bool findText(QString const& text, bool matchCase, bool wholeWords, bool backwards);
    bool goToAnchor(QString const& name);

    // A table of the notebook's default formats at the cursor, one undo step;
    // none, after a message, beyond the cells the sheet reader takes.
    void insertTable(int rows, int columns);
    // An image file at the cursor; false after a message box.
    bool insertImageFile(QString const& path);
    static QString imageFileFilter();
    void replaceSelection(QString const& text);
    // Empties the sheet and drops its inline objects.
    void clearContents();

    // Lays the whole document out again.
    void forceRelayout();

    // The view of the sheet for those who change it.
    QTextCursor viewCursor() const override { return textCursor(); }
    void showCursor(QTextCursor const& cursor) override;
    bool viewReadOnly() const override { return isReadOnly(); }
    bool insertCalculationAt(QTextCursor& cursor) override;
    void insertFrame(QTextFrameFormat const& format, bool spaceAtStart);
    static void deleteOutput(QTextFrame* calculation, QTextCursor& cursor);
    static void deleteAnyOutput(QTextFrame* frame, QTextCursor& cursor);

    // Keys typed while the notebook works wait, in order, until it is
    // ready; how many wait now.
    int heldKeyCount() const { return int(mHeldKeys.size()); }

    static QString const kPlaceholder;
    static QString const kObjectText;

signals:
    void commandStateChanged();
    void uiModeChanged(int mode);
    void activePlotViewChanged(QWidget* view);
    void evaluatingChanged(bool evaluating);

public slots:
    void setPageStyle(PageStyle const& style);
    void activePlotItemClosed();
    void deaktivateInlineObject();
    void editSelectRegion();
    void editSelectRegionUpdate(Command& command);
    void editDeleteOutput();
    void editDeleteOutputUpdate(Command& command);
    void textStyle();
    void textStyleUpdate(Command& command);
    void paraStyle();
    void paraStyleUpdate(Command& command);
    void frameStyle();
    void frameStyleUpdate(Command& command);

    // Structure and editing commands.
    void insertCalculation();
    void insertCalculationUpdate(Command& command);
    void editDeleteAnyOutput();
    void editDelete();
    void editDeleteUpdate(Command& command);
    void insertTableRow();
    void insertTableColumn();
    void deleteTableRow();
    void deleteTableColumn();
    void insertTableRowUpdate(Command& command);
    void insertTableColumnUpdate(Command& command);
    void deleteTableColumnUpdate(Command& command);
    void deleteTableRowUpdate(Command& command);

    void insertFrame();
    void insertFrameUpdate(Command& command);
    void insertTable();
    void insertTableUpdate(Command& command);
    void insertImage();
    void insertImageUpdate(Command& command);
    void wrapToWindow();
    void wrapToWindowUpdate(Command& command);
    void editUndo();
    void editUndoUpdate(Command& command);
    void editRedo();
    void editRedoUpdate(Command& command);
    void editCut();
    void editCutUpdate(Command& command);
    void editCopy();
    void editCopyUpdate(Command& command);
    void editPaste();
    void editPasteUpdate(Command& command);
    void editSelectAll();
    void editSelectAllUpdate(Command& command);
    void editDeleteAnyOutputUpdate(Command& command);
    void insertLineBreak();
    void insertLineBreakUpdate(Command& command);
    void findNextPlaceholder();
    void findNextPlaceholderUpdate(Command& command);
    void findPreviousPlaceholder();
    void findPreviousPlaceholderUpdate(Command& command);

    // Format commands.
    void textBoldUpdate(Command& command);
    void textItalicUpdate(Command& command);
    void textUnderlineUpdate(Command& command);
    void textSubScript();
    void textSubScriptUpdate(Command& command);
    void textSuperScript();
    void textSuperScriptUpdate(Command& command);
    void mathStyle();
    void mathStyleUpdate(Command& command);
    void paraIndent();
    void paraIndentUpdate(Command& command);
    void paraOutdent();
    void paraOutdentUpdate(Command& command);
    void paraBulletList();
    void paraBulletListUpdate(Command& command);
    void tableStyle();
    void tableStyleUpdate(Command& command);
    void pageStyle();
    void pageStyleUpdate(Command& command);

    // Character commands.
    void textBold();
    void textItalic();
    void textUnderline();
    void textIncreaseSize();
    void textIncreaseSizeUpdate(Command& command);
    void textDecreaseSize();
    void textDecreaseSizeUpdate(Command& command);

    // The plot commands, handed to the plot open in place.
    void exportPlotDocument();
    void exportPlotDocumentUpdate(Command& command);
    void editPlotCmdToClipboard();
    void editPlotCmdToClipboardUpdate(Command& command);
    void viewPlotReset();
    void viewPlotResetUpdate(Command& command);
    void viewPlot3dFitToContents();
    void viewPlot3dFitToContentsUpdate(Command& command);
    void insertPlot3dCamera();
    void insertPlot3dCameraUpdate(Command& command);
    void insertPlot3dAmbientLight();
    void insertPlot3dAmbientLightUpdate(Command& command);
    void insertPlot3dDistantLight();
    void insertPlot3dDistantLightUpdate(Command& command);
    void insertPlot3dPointLight();
    void insertPlot3dPointLightUpdate(Command& command);
    void insertPlot3dSpotLight();
    void insertPlot3dSpotLightUpdate(Command& command);
    void toolPlot2dQuery();
    void toolPlot2dQueryUpdate(Command& command);
    void toolPlot2dZoomIn();
    void toolPlot2dZoomInUpdate(Command& command);
    void toolPlot2dZoomOut();
    void toolPlot2dZoomOutUpdate(Command& command);
    void toolPlot2dZoomBox();
    void toolPlot2dZoomBoxUpdate(Command& command);
    void toolPlot2dMove();
    void toolPlot2dMoveUpdate(Command& command);
    void toolPlot3dSelect();
    void toolPlot3dSelectUpdate(Command& command);
    void toolPlot3dRotate();
    void toolPlot3dRotateUpdate(Command& command);
    void toolPlot3dZoom();
    void toolPlot3dZoomUpdate(Command& command);
    void toolPlot3dQuery();
    void toolPlot3dQueryUpdate(Command& command);
    void toolPlot3dMove();
    void toolPlot3dMoveUpdate(Command& command);
    void actionPlot3dRotateLeft();
    void actionPlot3dRotateLeftUpdate(Command& command);
    void actionPlot3dRotateRight();
    void actionPlot3dRotateRightUpdate(Command& command);
    void actionPlot3dRotateUp();
    void actionPlot3dRotateUpUpdate(Command& command);
    void actionPlot3dRotateDown();
    void actionPlot3dRotateDownUpdate(Command& command);
    void actionPlot3dZoomIn();
    void actionPlot3dZoomInUpdate(Command& command);
    void actionPlot3dZoomOut();
    void actionPlot3dZoomOutUpdate(Command& command);
    void actionPlot3dSpeedNormal();
    void actionPlot3dSpeedNormalUpdate(Command& command);
    void actionPlot3dSpeed2xFaster();
    void actionPlot3dSpeed2xFasterUpdate(Command& command);
    void actionPlot3dSpeed4xFaster();
    void actionPlot3dSpeed4xFasterUpdate(Command& command);
    void actionPlot3dSpeed8xFaster();
    void actionPlot3dSpeed8xFasterUpdate(Command& command);
    void actionPlot3dSpeed2xSlower();
    void actionPlot3dSpeed2xSlowerUpdate(Command& command);
    void actionPlot3dSpeed4xSlower();
    void actionPlot3dSpeed4xSlowerUpdate(Command& command);
    void actionPlot3dSpeed8xSlower();
    void actionPlot3dSpeed8xSlowerUpdate(Command& command);
    void animationPlotStart();
    void animationPlotStartUpdate(Command& command);
    void animationPlotBegin();
    void animationPlotBeginUpdate(Command& command);
    void animationPlotEnd();
    void animationPlotEndUpdate(Command& command);
    void animationPlotPreviousStep();
    void animationPlotPreviousStepUpdate(Command& command);
    void animationPlotNextStep();
    void animationPlotNextStepUpdate(Command& command);
    void animationPlotSetTime();
    void animationPlotSetTimeUpdate(Command& command);
    void animationPlotRunOnce();
    void animationPlotRunOnceUpdate(Command& command);
    void animationPlotLoop();
    void animationPlotLoopUpdate(Command& command);
    void animationPlotBackAndForth();
    void animationPlotBackAndForthUpdate(Command& command);
    void animationPlotSpeedNormal();
    void animationPlotSpeedNormalUpdate(Command& command);
    void animationPlotSpeed2xFaster();
    void animationPlotSpeed2xFasterUpdate(Command& command);
    void animationPlotSpeed4xFaster();
    void animationPlotSpeed4xFasterUpdate(Command& command);
    void animationPlotSpeed8xFaster();
    void animationPlotSpeed8xFasterUpdate(Command& command);
    void animationPlotSpeed2xSlower();
    void animationPlotSpeed2xSlowerUpdate(Command& command);
    void animationPlotSpeed4xSlower();
    void animationPlotSpeed4xSlowerUpdate(Command& command);
    void animationPlotSpeed8xSlower();
    void animationPlotSpeed8xSlowerUpdate(Command& command);
    void aboutOpenGL();
    void aboutOpenGLUpdate(Command& command);
    // Closes the plot and writes its kernel command into a new calculation.
    void editPlotCmdToNotebook();
    void editPlotCmdToNotebookUpdate(Command& command);

private slots:
    void applyCharFormat(QTextCharFormat const& format);
    void applyMathFormat(MathFormat const& format);
    void applyBlockFormat(QTextBlockFormat const& format);
    void applyTableFormat(QTextTableFormat const& format);
    void applyFrameFormat(QTextFrameFormat const& format);
    void insertCompletedWord(int selBegin, int selEnd, QString word);
    void updateKernelState();
    // Applies the held keys while the notebook is ready; a key that starts
    // an evaluation leaves the rest waiting for its end.
    void replayHeldKeys();

protected slots:
    // Help about the word at the cursor (the context menu's item).
    void helpAboutSelectedWord();

protected:
    // For derived editors (the help browser), which set themselves up.
    SheetEdit(Notebook* notebook, QWidget* parent, bool derived);

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(QMimeData const* source) override;

private:
    void init(Notebook* notebook);
    // Forgets the plot being edited in place; tellPlot: its editor is
    // closed as well (not when the plot itself closed).
    void closeActivePlot(bool tellPlot);
    // Wraps at the widget's width again after a plot closed.
    void thawWrap();
    // Lines as wide as the style's body.
    void wrapLinesFor(PageStyle const& style);
    // Steps the point size of each run in the selection (or the word).
    void stepTextSize(int direction);
    void setVerticalAlignment(int alignment);
    void indentBy(int step);
    bool inTableOrCalculation() const;
    // Tab in a table: the cursor goes to the start of the next (previous)
    // cell; after the last cell a writable table gets a new row. False
    // outside a table.
    bool moveToCell(bool backwards);
    // Writable, in a table and no selection across cells.
    bool canEditTable() const;
    // Whether a table of rows x columns may be made; else says why.
    bool tableFits(qint64 rows, qint64 columns);
    // Whether the sheet may take a fragment whose tables hold cells more
    // cells and which adds blocks more blocks; else says why.
    bool pasteFits(qint64 cells, qint64 blocks);
    // Whether the sheet may take blocks more blocks; else says why.
    bool blocksFit(qint64 blocks);
    // Whether the sheet may take characters more characters; else says why.
    bool charactersFit(qint64 characters);
    // Characters the selection spans.
    qint64 selectedCharacters() const;
    // Merges format into the selection or the word at the cursor.
    void mergeCharFormatOnWordOrSelection(QTextCharFormat const& format);
    // The next placeholder inside a calculation from position on; null
    // cursor when there is none.
    QTextCursor nextPlaceholder(int position) const;
    // The start of the first calculation's input for a position in the
    // blank paragraphs before it, the end of the last one's for a position
    // in those after it; a null cursor elsewhere.
    QTextCursor inputNear(int position) const;
    // Ctrl+End and Ctrl+Home: to the end of the last calculation's input
    // when nothing but empty paragraphs follows it, to the start of the
    // first one's when nothing but empty paragraphs comes before it; false
    // (nothing done) otherwise.
    bool moveToEndOfSheet();
    bool moveToStartOfSheet();
    // No request runs and no run goes on (true without a notebook).
    bool notebookReady() const;
    // Whether keys typed now wait: while the notebook works and while
    // earlier keys still wait.
    bool holdsKeys() const;
    // Whether a held key acts at once: a key of a window command that may
    // act now (stop, copy, save ...) rather than one for the sheet.
    bool actsAtOnce(QKeyEvent const* key) const;

    MathViewImp mMathViewImp;
    // The inline plots of the editor's sheet; it outlives the sheet.
    std::unique_ptr<InlinePlotFactory> mPlotFactory;
    SheetDocument* mDocument = nullptr;
    QPointer<Notebook> mNotebook;
    int mActivePosition = -1;
    Mut::Ref<InlineObjectItem> mActivePlotItem;
    bool mWrapFrozen = false;
    int mSavedWrapWidth = 0;
    std::deque<std::unique_ptr<QKeyEvent>> mHeldKeys;
    bool mReplaying = false;
    bool mReplayPosted = false;
    // A sheet read before the editor is first shown is laid out when it
    // is shown, at the width it is shown with.
    bool mLayoutHeld = false;
};

#endif
