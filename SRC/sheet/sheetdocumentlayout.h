// The layout of a sheet: nested frames with margin, border and padding,
// blocks broken into lines, floats the text flows around, tables and inline
// objects measured by the sheet's handlers, laid out as one column as wide as
// the page. Formulas sit on the text baseline through BoxObjectInterface.
#ifndef KALIX_SHEET_SHEETDOCUMENTLAYOUT_H
#define KALIX_SHEET_SHEETDOCUMENTLAYOUT_H

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPointer>
#include <QTextFrame>
#include <QTextOption>
#include <QTextTable>
#include <QVector>

#include <unordered_map>
#include <vector>

class QTextList;
class QTextLayout;
class QTextLine;

// Handlers that report a baseline box instead of a plain size.
class BoxObjectInterface {
public:
    virtual void intrinsicBox(QTextDocument* document, int positionInDocument,
                              QTextFormat const& format, double& width, double& ascent,
                              double& descent) = 0;
};
Q_DECLARE_INTERFACE(BoxObjectInterface, "org.kalix.BoxObjectInterface/1.0")

struct LayoutStruct;

// The layout record of a frame.
class SheetFrameData : public QTextFrameLayoutData {
public:
    ~SheetFrameData() override;

    QPointF position;
    QSizeF size{-1, -1};
    double margin = 0;
    double border = 0;
    double padding = 0;
    double contentsWidth = 0;
    double contentsHeight = 0;
    double minimumWidth = 0;
    double maximumWidth = 2147483647;
    int floatPosition = 0;  // 0 in the flow, 1 left, 2 right
    LayoutStruct* currentLayoutStruct = nullptr;
    bool sizeDirty = true;
    bool layoutDirty = true;
    bool calculation = false;
    quint64 measuredPass = 0;
    // The width a table cell last offered the frame in that pass.
    double offeredWidth = -1;
    // The contents width of the parent the frame was last laid out in.
    double parentWidth = -1;
    QList<QPointer<QTextFrame>> floats;
};

// The record of a table: the frame's, then the grid.
class SheetTableData : public SheetFrameData {
public:
    double cellSpacing = 0;
    double cellPadding = 0;
    QVector<double> minWidths;
    QVector<double> maxWidths;
    QVector<double> widths;
    QVector<double> heights;
    QVector<double> columnPositions;
    QVector<double> rowPositions;
    // The layout of the sheet in which the minimum and maximum widths were
    // found.
    quint64 widthsPass = 0;

    QRectF cellRect(int row, int rowSpan, int column, int columnSpan) const;
};

// One flow being laid out: a frame's body or a table cell.
struct LayoutStruct {
    QTextFrame* frame = nullptr;
    SheetFrameData* frameData = nullptr;  // frame's record, when known
    double xLeft = 0;
    double xRight = 0;
    double y = 0;
    double contentsWidth = 0;
    double minimumWidth = 0;
    double maximumWidth = 2147483647;
    bool fullLayout = false;
    QList<QTextFrame*> pendingFloats;
};

class SheetDocumentLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit SheetDocumentLayout(QTextDocument* document);
    ~SheetDocumentLayout() override;

    void draw(QPainter* painter, PaintContext const& context) override;
    int hitTest(QPointF const& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(QTextBlock const& block) const override;

    void setBlockTextFlags(int flags) { mBlockTextFlags = flags; }
    int blockTextFlags() const { return mBlockTextFlags; }
    void setWordWrapMode(QTextOption::WrapMode mode) { mWordWrapMode = mode; }
    QTextOption::WrapMode wordWrapMode() const { return mWordWrapMode; }
    void setFixedColumnWidth(int width) { mFixedColumnWidth = width; }
    // The width a line of the block at position may take, for objects that
    // break into lines of their own (formulas): that of the layout under
    // way, else that the block was last laid out with; 0 when lines are not
    // bounded.
    double lineLimit(int position) const;

    // The record of a frame, made on first need.
    static SheetFrameData* data(QTextFrame* frame);
    // The height a laid-out block takes in its flow, margins aside.
    static double blockHeight(QTextLayout const* tl);
    // The handler object registered for an object type; null when none.
    QObject* handlerObject(int objectType) const;
    // The blocks broken into lines since the layout was made.
    quint64 blocksBroken() const { return mBlocksBroken; }
    // While held, changes are noted and nothing is laid out; released, what
    // changed is laid out at the page size of then.
    void setHeld(bool held);
    bool isHeld() const { return mHeld; }

protected:
    void documentChanged(int from, int oldLength, int length) override;
    void resizeInlineObject(QTextInlineObject item, int posInDocument,
                            QTextFormat const& format) override;
    void positionInlineObject(QTextInlineObject item, int posInDocument,
                              QTextFormat const& format) override;
    void drawInlineObject(QPainter* painter, QRectF const& rect, QTextInlineObject object,
                          int posInDocument, QTextFormat const& format) override;

private:
    // A place to start walking the root frame near a height: the child
    // there, valid until the next layout of the root flow rebuilds them.
    struct CheckPoint {
        double y;
        int positionInFrame;
        QTextFrame::iterator child;
    };

    double scale() const;

    // Layout.
    void layoutFrame(QTextFrame* frame, int from, int to);
    void layoutFrame(QTextFrame* frame, int from, int to, double width, double height);
    // The flow of the children from it on, count of them (-1: to the end).
    void layoutFlow(QTextFrame::iterator it, LayoutStruct* flow, int from, int to, int count = -1);
    // Whether the block's lines were broken anew.
    bool layoutBlock(QTextBlock const& block, LayoutStruct* flow, int from, int to,
                     bool firstInFlow, bool lastInFlow);
    // Breaks the block into lines from the flow's y, which ends below them.
    // text is the block's, objects whether it holds object characters.
    void breakLines(QTextBlock const& block, QString const& text, bool objects,
                    QTextBlockFormat const& format, double indent, LayoutStruct* flow);
    void positionFloat(QTextFrame* frame, QTextLine* line = nullptr);
    static SheetFrameData* flowData(LayoutStruct const* flow)
    {
        return flow->frameData ? flow->frameData : data(flow->frame);
    }
    // The layout data of the floats of flow's frame that are laid out.
    static QVector<SheetFrameData*> placedFloats(LayoutStruct const* flow);
    void floatMargins(double y, LayoutStruct const* flow, double* left, double* right) const;
    double findY(double y, LayoutStruct const* flow, double requiredWidth) const;
    double indent(QTextBlock const& block) const;
    double widestObject(QTextBlock const& block) const;
    QTextFrame::iterator iteratorForYPosition(double y) const;

    // Tables.
    // A cell where it starts, with what a layout of its table asks of it
    // again and again (Qt finds a cell's row, column and last position by
    // searching its table), found once per layout of the sheet.
    struct TableCell {
        QTextTableCell cell;
        int row, column, rowSpan, columnSpan;
        QTextFrame::iterator begin;   // the first child of the table in the cell
        int children;                 // the children in the cell
        QVector<QTextFrame*> frames;  // the child frames among them
    };
    QVector<TableCell> const& tableCells(QTextTable* table);
    // Node-based: a table's cells stay where they are while a nested
    // table's are added.
    std::unordered_map<QTextTable*, QVector<TableCell>> mTableCells;
    // The minimum and maximum widths of the columns and the table.
    void measureTable(QTextTable* table, int from, int to);
    void layoutTable(QTextTable* table, int from, int to);
    // The rows of a table whose columns are placed, and its cells in them.
    void layoutRows(QTextTable* table, int from, int to);
    // A frame kept as it was laid out, with the frames in it.
    void keepMarks(QTextFrame* frame);
    LayoutStruct layoutCell(QTextTable* table, TableCell const& cell, double width, int from,
                            int to);
    void setCellPosition(TableCell const& cell, QPointF const& offset);

    // Hit tests: 0 before, 1 after, 2 inside, 3 exact.
    int hitTest(QTextFrame* frame, QPointF const& point, int* position) const;
    int hitTest(QTextBlock const& block, QPointF const& point, int* position) const;

    // Painting.
    int drawFrame(QPointF const& offset, QPainter* painter, PaintContext const& context,
                  QTextFrame* frame);
    int drawBlock(QPointF const& offset, QPainter* painter, PaintContext const& context,
                  QTextBlock const& block);
    void drawListItem(QPointF const& offset, QPainter* painter, PaintContext const& context,
                      QTextBlock const& block, QTextCharFormat const* selectionFormat);

    int mBlockTextFlags;
    QTextOption::WrapMode mWordWrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    int mFixedColumnWidth = -1;
    mutable double mLineLimit = 0;
    // Where the painter was moved to for the block being drawn: objects in
    // it are drawn in sheet coordinates again.
    QPointF mDrawOrigin;
    double trailingSpaceWidth(QTextBlock const& block, QString const& text) const;
    // The line limit the objects of each block were last measured with.
    QHash<QTextLayout const*, double> mObjectLimits;
    std::vector<CheckPoint> mCheckPoints;
    // What each block adds to its flow's minimum, maximum and contents
    // width, noted when its lines were last broken.
    struct BlockWidths {
        double minimum;
        double maximum;
        double contents;
        double topMargin;
        double bottomMargin;
    };
    QHash<QTextLayout const*, BlockWidths> mBlockWidths;
    // Counts the layouts of the document; a frame notes the one in which
    // its minimum and maximum widths were last found.
    quint64 mPass = 0;
    // What the last complete layout depended on besides the text: a view
    // sets the same page size again on every resize and scroll bar change,
    // which need not lay out a large sheet anew.
    QString layoutStamp() const;
    QString mLaidOutStamp;
    // What besides the text and the page a layout depends on.
    QString settingsStamp() const;
    QString mLaidOutSettings;
    // Counts the changes of text and formats; the count the last complete
    // layout saw.
    quint64 mContentGeneration = 0;
    quint64 mLaidOutGeneration = ~quint64(0);
    // The layout under way differs from the last complete one only in the
    // page width.
    bool mReflow = false;
    // The band of the root flow that its last layout changed: from top
    // down to bottom, or to the end when a child after it moved.
    struct Damage {
        bool any = false;
        bool moved = false;
        double top = 0;
        double bottom = 0;
    };
    Damage mDamage;
    // Notes a child of the root flow that took the flow from y top to the
    // flow's y now; touched when it was laid out anew, moved when it was
    // kept and its top was oldTop.
    void noteDamage(double top, double bottom, bool touched, double oldTop, double newTop);
    // The area to repaint after a layout that changed the document's size
    // from oldSize.
    QRectF damagedArea(QSizeF const& oldSize) const;
    bool hasNumberedList() const;
    quint64 mBlocksBroken = 0;
    bool mHeld = false;
};

#endif
