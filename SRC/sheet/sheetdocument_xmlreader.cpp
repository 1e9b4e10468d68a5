// The sheet XML reader: rebuilds paragraphs, runs, frames, calculations,
// tables, lists, images, plots and formulas at a cursor of the sheet from the
// style definitions of the file. Unknown names are skipped with a warning;
// only malformed XML and rejected formula content stop it.
#include "sheet/sheetdocument.h"

#include "mathedit/math_xml.h"
#include "glyph/math_root.h"
#include "sheetio/ioexception.h"
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "sheet/frameinserter.h"
#include "sheet/sheetbudget.h"
#include "sheet/sheetdocumentmath.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QtDebug>

#include <cstring>
#include <new>
#include <vector>

using namespace Zel;

namespace {

// Formats for ids that a file does not define; made once.
struct DefaultFormats {
    QTextCharFormat text;
    MathFormat math;
    QTextBlockFormat block;
    QTextFrameFormat frame;
    QTextTableFormat table;
    QTextListFormat list;

    DefaultFormats() { math.setObjectType(Sheet::MathObject); }
};

DefaultFormats const& defaults()
{
    static DefaultFormats const formats;
    return formats;
}

// Frames, calculations and tables nest at most this deep; the layout
// recurses once per level.
constexpr int kMaxNesting = 64;

class NestingException : public IOException {
public:
    NestingException() : IOException(IOException::BadFormat) {}
    QString message() const override
    {
        return QCoreApplication::translate(
                   "IOException",
                   "The sheet nests frames, calculations or tables more than %1 deep.")
            .arg(kMaxNesting);
    }
};

// What reading a sheet takes, measured on sheets of paragraphs, tables,
// calculations and long texts with their layout, rounded up: bytes per
// block, per frame (a table, frame, calculation or object) and per
// character. Beyond the memory left the sheet is refused before the toolkit
// runs out of it, which it does not survive.
constexpr qint64 kBlockBytes = 1024;
constexpr qint64 kFrameBytes = 2048;
constexpr qint64 kCharBytes = 48;
// Kept free for laying out, painting and saying why a sheet was refused.
constexpr qint64 kMemoryReserve = qint64(4) << 20;

// A table larger than the editor makes: refused, not read as loose text
// that the next save would keep without its table.
class TableSizeException : public SheetRefused {
public:
    TableSizeException(int rows, int columns) : mRows(rows), mColumns(columns) {}
    QString message() const override
    {
        return QCoreApplication::translate(
                   "IOException",
                   "The sheet holds a table of %1 rows and %2 columns; a table may hold at "
                   "most %3 cells.")
            .arg(mRows)
            .arg(mColumns)
            .arg(Sheet::kMaxTableCells);
    }

private:
    int mRows;
    int mColumns;
};

template <class Format>
Format lookUp(QHash<QString, Format> const& map, QString const& id, Format const& def)
{
    auto it = map.constFind(id);
    return it == map.constEnd() ? def : *it;
}

}  // namespace

class SheetHandler : public ZelXmlHandler {
public:
    SheetHandler(SheetDocument* sheet, QTextCursor const& cursor, QSize const& resolution,
                 int textSizeScale, bool* pageStyleRead)
        : mSheet(sheet),
          mScale(textSizeScale),
          mMath(&sheet->mathScene().template_table()),
          mResolution(resolution),
          mCursor(cursor),
          mPageStyleRead(pageStyleRead),
          mRoom(Sheet::addressRoom())
    {}
    // Where the next content goes; an editor's cursor is set to it once
    // the reading ends (setting it after every insertion lays the block
    // out again each time).
    QTextCursor const& cursor() const { return mCursor; }

    bool elementName(char const* ns, char const* name, int& nsid, int& id) override;
    bool attributeName(char const* ns, char const* name, int& nsid, int& id) override;
    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int nsid, int id) override;
    void characterData(char const* data, unsigned int len) override;
    void ignoreElement() override;
    bool ignoringElement() const override;
    void endIgnoreElement() override;

private:
    void storeCharFormat(QString const& id)
    {
        mRunFormat = lookUp(mTextStyles, id, defaults().text);
    }
    MathFormat getMathFormat(QString const& id) const
    {
        return lookUp(mMathStyles, id, defaults().math);
    }
    QTextBlockFormat getBlockFormat(QString const& id) const
    {
        return lookUp(mParaStyles, id, defaults().block);
    }
    QTextFrameFormat getFrameFormat(QString const& id) const
    {
        return lookUp(mFrameStyles, id, defaults().frame);
    }
    QTextTableFormat getTableFormat(QString const& id) const
    {
        return lookUp(mTableStyles, id, defaults().table);
    }
    QTextListFormat getListFormat(QString const& id) const
    {
        return lookUp(mListStyles, id, defaults().list);
    }

    void paragraph(int id, std::vector<Xml::Attribute> const& attributes);
    void object(int id, std::vector<Xml::Attribute> const& attributes);
    void insertFrame(QTextFrameFormat const& format);
    // After a frame or table: the block after it takes the next paragraph.
    void leaveFrame();
    void insertRun(bool anchor);
    void endFormula();
    void enterNesting();
    // Before an insertion of that many blocks, frames and characters:
    // refuses a sheet beyond its budget of blocks or the memory left.
    void make(qint64 blocks, qint64 frames, qint64 chars = 0);

    struct ListEntry {
        int style;
        int index;
    };
    // An open table element; a refused one has no table.
    struct TableEntry {
        QTextTable* table;
        int row;
        int column;
        // Cells beyond the table's size: dropped with their content.
        qint64 dropped;
    };
    QTextTable* currentTable() const { return mTables.empty() ? nullptr : mTables.back().table; }

    SheetDocument* mSheet;
    int mScale;
    Tark::MathEditContentHandler mMath;
    QSize mResolution;
    QTextCursor mCursor;
    // Calculations and frames: filed in one pass when the reading ends.
    FrameInserter mFrames;
    QHash<QString, QTextCharFormat> mTextStyles;
    QHash<QString, MathFormat> mMathStyles;
    QHash<QString, QTextBlockFormat> mParaStyles;
    QHash<QString, QTextFrameFormat> mFrameStyles;
    QHash<QString, QTextTableFormat> mTableStyles;
    QHash<QString, QTextListFormat> mListStyles;
    std::vector<ListEntry> mLists;
    QTextCharFormat mRunFormat;
    QString mOutputType, mAnchorRef, mAnchorName;
    bool mCollecting = false;
    QByteArray mText;
    bool mFirstBlock = true;
    // The writer nests a table that the user put into a cell: each table
    // element has its own cells, innermost last.
    std::vector<TableEntry> mTables;
    int mOpenTables = 0;
    // The cells of the tables read so far.
    qint64 mCells = 0;
    int mNesting = 0;
    bool mFormula = false;
    bool mPendingItem = false;
    bool* mPageStyleRead;
    // Bytes the process may still take (-1: no limit), and what the sheet
    // read so far is reckoned to take.
    qint64 mRoom;
    qint64 mBytes = 0;
};

bool SheetHandler::elementName(char const* ns, char const* name, int& nsid, int& id)
{
    if (mFormula)
        return mMath.elementName(ns, name, nsid, id);
    if (ns && *ns) {
        if (std::strcmp(ns, Tark::MathEditContentHandler::nameSpace()) != 0 ||
            std::strcmp(name, "math") != 0)
            return false;
    }
    if (!ZelXmlHandler::elementName(nullptr, name, nsid, id))
        return false;
    if (id == tok_math.id()) {
        mFormula = true;
        return mMath.elementName(ns, name, nsid, id);
    }
    return true;
}

bool SheetHandler::attributeName(char const* ns, char const* name, int& nsid, int& id)
{
    if (mFormula)
        return mMath.attributeName(ns, name, nsid, id);
    return ZelXmlHandler::attributeName(ns, name, nsid, id);
}

void SheetHandler::ignoreElement()
{
    if (mFormula)
        mMath.ignoreElement();
    else
        ZelXmlHandler::ignoreElement();
}

bool SheetHandler::ignoringElement() const
{
    return mFormula ? mMath.ignoringElement() : ZelXmlHandler::ignoringElement();
}

void SheetHandler::endIgnoreElement()
{
    if (mFormula)
        mMath.endIgnoreElement();
    else
        ZelXmlHandler::endIgnoreElement();
}

void SheetHandler::characterData(char const* data, unsigned int len)
{
    if (mFormula)
        mMath.characterData(data, len);
    else if (mCollecting) {
        mText.append(data, int(len));
        // A UTF-8 byte sequence holds at least a third as many UTF-16
        // characters: a run far beyond the budget goes before it is whole.
        qint64 const least = mSheet->characterCount() + mText.size() / 3;
        if (least > Sheet::kMaxSheetCharacters)
            throw SheetCharactersRefused(least);
    }
}

void SheetHandler::startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes)
{
    if (mFormula) {
        mMath.startElement(nsid, id, attributes);
        return;
    }
    mCollecting = false;
    mText.clear();
    QString styleId;
    switch (id) {
    case tok_sheet.id():
    case tok_styles.id():
    case tok_body.id():
    case tok_cStep.id():
    case tok_kxLang.id():
    case tok_kxOp.id():
    case tok_tr.id():
        break;
    case tok_title.id():
        mCollecting = true;
        break;
    case tok_textStyle.id(): {
        QTextCharFormat format;
        if (TextStyle::getXml(attributes, styleId, format)) {
            if (mScale != 100)
                format.setProperty(
                    QTextFormat::FontPointSize,
                    format.doubleProperty(QTextFormat::FontPointSize) * mScale / 100.0);
            mTextStyles.insert(styleId, format);
        }
        break;
    }
    case tok_mathStyle.id(): {
        MathFormat format;
        format.setObjectType(Sheet::MathObject);
        if (MathStyle::getXml(attributes, styleId, format)) {
            if (mScale != 100) {
                int const min = format.hasProperty(MathFormat::ScriptMinSize)
                                    ? format.intProperty(MathFormat::ScriptMinSize)
                                    : 8;
                format.setProperty(MathFormat::ScriptMinSize, int(mScale / 100.0 * min + 0.5));
            }
            mMathStyles.insert(styleId, format);
        }
        break;
    }
    case tok_paraStyle.id(): {
        QTextBlockFormat format;
        if (ParaStyle::getXml(attributes, mResolution, styleId, format))
            mParaStyles.insert(styleId, format);
        break;
    }
    case tok_frameStyle.id(): {
        QTextFrameFormat format;
        if (FrameStyle::getXml(attributes, mResolution, styleId, format))
            mFrameStyles.insert(styleId, format);
        break;
    }
    case tok_tableStyle.id(): {
        QTextTableFormat format;
        if (TableStyle::getXml(attributes, mResolution, styleId, format))
            mTableStyles.insert(styleId, format);
        break;
    }
    case tok_listStyle.id(): {
        QTextListFormat format;
        if (ListStyle::getXml(attributes, styleId, format))
            mListStyles.insert(styleId, format);
        break;
    }
    case tok_pageStyle.id(): {
        PageStyle style;
        if (PageStyle::getXml(attributes, styleId, style)) {
            mSheet->setPageStyle(style);
            if (mPageStyleRead)
                *mPageStyleRead = true;
        }
        break;
    }
    case tok_s.id():
    case tok_a.id():
        mCollecting = true;
        storeCharFormat(attrValue(attributes, tok_style.id()));
        mOutputType = attrValue(attributes, tok_kxType.id());
        if (id == tok_a.id()) {
            mAnchorRef = attrValue(attributes, tok_ref.id());
            mAnchorName = attrValue(attributes, tok_name.id());
        }
        break;
    case tok_p.id():
    case tok_kxIn.id():
    case tok_kxOut.id():
        paragraph(id, attributes);
        break;
    case tok_calc.id(): {
        enterNesting();
        make(2, 1);
        QTextFrameFormat format = getFrameFormat(attrValue(attributes, tok_style.id()));
        format.setProperty(Sheet::CalcMark, 1);
        insertFrame(format);
        break;
    }
    case tok_frame.id():
        enterNesting();
        make(2, 1);
        insertFrame(getFrameFormat(attrValue(attributes, tok_style.id())));
        break;
    case tok_table.id(): {
        enterNesting();
        int const rows = attrValue(attributes, tok_rows.id(), 0);
        int const cols = attrValue(attributes, tok_cols.id(), 0);
        if (rows > 0 && cols > 0 && qint64(rows) * cols > Sheet::kMaxTableCells)
            throw TableSizeException(rows, cols);
        if (rows > 0 && cols > 0) {
            mCells += qint64(rows) * cols;
            if (mCells > Sheet::kMaxSheetTableCells)
                throw SheetCellsRefused(mCells);
        }
        if (rows <= 0 || cols <= 0) {
            qWarning("notebook sheet: illegal table dimensions");
            mTables.push_back({nullptr, 0, 0, 0});
            break;
        }
        // Its cells and its end.
        make(qint64(rows) * cols + 1, 1);
        QTextCursor cursor = mCursor;
        mTables.push_back(
            {cursor.insertTable(rows, cols, getTableFormat(attrValue(attributes, tok_style.id()))),
             0, 0, 0});
        ++mOpenTables;
        break;
    }
    case tok_td.id(): {
        QTextTable* table = currentTable();
        if (!table)
            break;
        TableEntry& entry = mTables.back();
        QTextTableCell const cell = table->cellAt(entry.row, entry.column);
        if (cell.isValid()) {
            mCursor = cell.firstCursorPosition();
            mFirstBlock = true;
        } else {
            // A cell beyond the table's size goes with its content, which
            // would otherwise pile up in the cell read last.
            if (entry.dropped++ == 0)
                qWarning("notebook sheet: invalid table cell");
            ++entry.column;
            ZelXmlHandler::ignoreElement();
        }
        break;
    }
    case tok_list.id():
        if (mOpenTables > 0)
            qWarning("notebook sheet: list inside table");
        else
            mLists.push_back(
                {int(getListFormat(attrValue(attributes, tok_style.id())).style()), -1});
        break;
    case tok_li.id():
        if (mLists.empty())
            qWarning("notebook sheet: li outside of list");
        else
            mPendingItem = true;
        break;
    case tok_img.id():
    case tok_plot.id():
        object(id, attributes);
        break;
    default:
        qWarning("notebook sheet: illegal element '%s'", getToken(id).text());
        break;
    }
}

void SheetHandler::make(qint64 blocks, qint64 frames, qint64 chars)
{
    qint64 const total = mSheet->blockCount() + blocks;
    if (total > Sheet::kMaxSheetBlocks)
        throw SheetBlocksRefused(total);
    qint64 const characters = mSheet->characterCount() + blocks + chars;
    if (characters > Sheet::kMaxSheetCharacters)
        throw SheetCharactersRefused(characters);
    mBytes += blocks * kBlockBytes + frames * kFrameBytes + chars * kCharBytes;
    if (mRoom >= 0 && mBytes + kMemoryReserve > mRoom)
        throw SheetMemoryRefused(mBytes + kMemoryReserve, mRoom);
}

void SheetHandler::enterNesting()
{
    if (mNesting >= kMaxNesting)
        throw NestingException();
    ++mNesting;
}

void SheetHandler::insertFrame(QTextFrameFormat const& format)
{
    mFrames.insert(mCursor, format);
    mFirstBlock = true;
}

void SheetHandler::leaveFrame()
{
    QTextCursor& cursor = mCursor;
    cursor.movePosition(QTextCursor::NextBlock);
    mFirstBlock = true;
}

void SheetHandler::paragraph(int id, std::vector<Xml::Attribute> const& attributes)
{
    QTextBlockFormat const blockFormat = getBlockFormat(attrValue(attributes, tok_style.id()));
    storeCharFormat(attrValue(attributes, tok_textStyle.id()));
    QTextCursor& cursor = mCursor;
    if (mFirstBlock) {
        mFirstBlock = false;
        cursor.setBlockFormat(blockFormat);
    } else {
        make(1, 0);
        cursor.insertBlock(blockFormat);
    }
    QTextCharFormat chars = mRunFormat;
    if (!chars.hasProperty(QTextFormat::BackgroundBrush))
        chars.setBackground(QBrush(Qt::NoBrush));
    cursor.mergeBlockCharFormat(chars);

    if (id == tok_p.id() && !mLists.empty()) {
        int const depth = int(mLists.size());
        ListEntry& entry = mLists.back();
        if (mPendingItem) {
            mPendingItem = false;
            if (entry.index < 0) {
                QTextListFormat list;
                list.setStyle(QTextListFormat::Style(entry.style));
                list.setIndent(depth);
                cursor.createList(list);
                entry.index = cursor.block().blockFormat().objectIndex();
            } else {
                QTextBlockFormat member = cursor.blockFormat();
                member.setObjectIndex(entry.index);
                cursor.setBlockFormat(member);
            }
        } else {
            QTextBlockFormat continuation = cursor.blockFormat();
            continuation.setIndent(depth);
            cursor.setBlockFormat(continuation);
        }
    }
}

void SheetHandler::object(int id, std::vector<Xml::Attribute> const& attributes)
{
    make(0, 1, 1);
    SheetDocument* sheet = mSheet;
    QString const name = attrValue(attributes, tok_name.id());
    bool const image = id == tok_img.id();
    int const objectId = image ? sheet->inlineImageId(name) : sheet->inlinePlotId(name);
    QTextCharFormat format;
    format.setObjectType(image ? Sheet::ImageObject : Sheet::PlotObject);
    QTextCharFormat surrounding = mCursor.charFormat();
    surrounding.clearProperty(QTextFormat::ObjectIndex);
    surrounding.clearProperty(QTextFormat::ObjectType);
    // The size and id of an object just before belong to that object.
    surrounding.clearProperty(QTextFormat::ImageWidth);
    surrounding.clearProperty(QTextFormat::ImageHeight);
    surrounding.clearProperty(Sheet::ObjectId);
    format.merge(surrounding);
    format.setProperty(Sheet::ObjectId, objectId);
    double const width = attrValue(attributes, tok_width.id(), 0.0);
    if (width > 0.1)
        format.setProperty(QTextFormat::ImageWidth, width * mResolution.width() / 1440.0);
    double const height = attrValue(attributes, tok_height.id(), 0.0);
    if (height > 0.1)
        format.setProperty(QTextFormat::ImageHeight, height * mResolution.height() / 1440.0);
    QTextCursor& cursor = mCursor;
    cursor.insertText(QString(QChar(Sheet::kObjectChar)), format);
}

void SheetHandler::insertRun(bool anchor)
{
    QTextCharFormat format = mRunFormat;
    if (anchor) {
        format.setAnchor(true);
        format.setAnchorHref(mAnchorRef);
        format.setAnchorNames(mAnchorName.isEmpty() ? QStringList() : QStringList(mAnchorName));
    }
    if (!mOutputType.isEmpty())
        format.setProperty(Sheet::OutputType, mOutputType);
    QString const text = QString::fromUtf8(mText);
    // Each break is the end of a paragraph, one character as a block.
    qint64 const breaks = Sheet::blockBreaks(text);
    make(breaks, 0, text.size() - breaks);
    QTextCursor& cursor = mCursor;
    cursor.insertText(text, format);
    mOutputType.clear();
    mAnchorRef.clear();
    mAnchorName.clear();
}

void SheetHandler::endElement(int nsid, int id)
{
    if (mFormula) {
        mMath.endElement(nsid, id);
        if (mMath.finished)
            endFormula();
        return;
    }
    switch (id) {
    case tok_s.id():
        insertRun(false);
        break;
    case tok_a.id():
        insertRun(true);
        break;
    case tok_title.id():
        mSheet->setMetaInformation(QTextDocument::DocumentTitle, QString::fromUtf8(mText));
        break;
    case tok_calc.id():
    case tok_frame.id():
        --mNesting;
        leaveFrame();
        break;
    case tok_table.id():
        if (mTables.empty())
            break;
        --mNesting;
        if (mTables.back().dropped > 1)
            qWarning("notebook sheet: %lld cells beyond the table's size dropped",
                     static_cast<long long>(mTables.back().dropped));
        if (QTextTable* table = currentTable()) {
            // Continue after the table, whichever cell was read last: a
            // table with fewer cells than it declares leaves the cursor in
            // an earlier cell.
            mCursor = table->lastCursorPosition();
            --mOpenTables;
            leaveFrame();
        }
        mTables.pop_back();
        break;
    case tok_td.id():
        if (!mTables.empty())
            ++mTables.back().column;
        break;
    case tok_tr.id():
        if (!mTables.empty()) {
            ++mTables.back().row;
            mTables.back().column = 0;
        }
        break;
    case tok_li.id():
        mPendingItem = false;
        break;
    case tok_list.id():
        if (!mLists.empty())
            mLists.pop_back();
        mPendingItem = false;
        break;
    default:
        break;
    }
    mCollecting = false;
    mText.clear();
}

void SheetHandler::endFormula()
{
    SheetDocument* sheet = mSheet;
    if (Tark::MathRootNode* root = mMath.node()) {
        char const* style = root->style();
        QString const styleName = style ? QString::fromLocal8Bit(style) : QString();
        make(0, 1, 1);
        int const id = sheet->insertInlineMath(root);
        if (id != 0) {
            MathFormat format = getMathFormat(styleName);
            format.setProperty(Sheet::ObjectId, id);
            QTextCursor& cursor = mCursor;
            cursor.insertText(QString(QChar(Sheet::kObjectChar)), format);
        }
    }
    mMath.reset();
    mFormula = false;
}

void SheetDocument::readXml(QIODevice& device, QTextCursor& cursor, QSize const& resolution,
                            int textSizeScale, bool* pageStyleRead)
{
    bool const undo = isUndoRedoEnabled();
    setUndoRedoEnabled(false);
    removeInlineObjects();
    setMetaInformation(QTextDocument::DocumentTitle, QString());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Ending the edit block lays the document out, which can fail on a
    // hostile sheet: it ends here when the reading succeeded, so that the
    // failure reaches the caller, and in the destructor, which keeps it in,
    // when an exception is already on its way.
    struct Restore {
        QTextCursor& cursor;
        SheetDocument* document;
        bool undo;
        bool ended = false;
        void end()
        {
            ended = true;
            try {
                cursor.endEditBlock();
            } catch (...) {
                document->setUndoRedoEnabled(undo);
                throw;
            }
            document->setUndoRedoEnabled(undo);
        }
        ~Restore()
        {
            if (ended)
                return;
            try {
                cursor.endEditBlock();
            } catch (std::exception const& e) {
                qWarning("notebook sheet: %s", e.what());
            }
            document->setUndoRedoEnabled(undo);
        }
    } restore{cursor, this, undo};
    SheetHandler handler(this, cursor, resolution, textSizeScale, pageStyleRead);
    // A sheet refused as a whole: what was read of it is dropped unseen, as
    // laying it out or taking it apart would take as long as reading a sheet
    // of the most one may hold. Without a page nothing is laid out.
    auto drop = [&] {
        cursor = handler.cursor();
        QSizeF const page = pageSize();
        setPageSize(QSizeF(-1, -1));
        restore.end();
        clear();
        setPageSize(page);
    };
    XmlParser parser(&handler, true, nullptr);
    try {
        parser.parseAll(device);
    } catch (Tark::BadMathEditContent const&) {
        cursor = handler.cursor();
        throw IOException(IOException::BadFormat);
    } catch (SheetRefused const&) {
        drop();
        throw;
    } catch (std::bad_alloc const&) {
        // The reckoning fell short: the sheet still goes, unseen.
        drop();
        throw SheetMemoryRefused(0, Sheet::addressRoom());
    } catch (...) {
        cursor = handler.cursor();
        throw;
    }
    cursor = handler.cursor();
    restore.end();
}
