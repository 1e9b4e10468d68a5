// The sheet XML writer: the title, every style the sheet uses once under an
// id, then the body with paragraphs, frames, calculations, tables and lists.
#include "sheetdocument.h"

#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "sheet/sheetbudget.h"
#include "sheet/sheetdocumentmath.h"

#include <QIODevice>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

#include <vector>

using namespace Zel;

namespace {

// Enters a new style under prefix + counter and writes its element.
void enterStyle(QIODevice& d, QHash<Mut::Ref<Style>, QString>& map, Style* style,
                char const* prefix, int& counter)
{
    // The new style is handed to the reference at once, and nothing here deletes it by hand, not
    // even on the early return for a duplicate.
    Mut::Ref<Style> const ref(style);
    // The key is a freshly made style, so a duplicate is found only because styles compare by
    // content, not by address.
    if (map.contains(ref))
        return;
    // The counter moves on only for a new style: formats A, A, B under "_S" from 0 give _S0 for
    // both A and _S1 for B.
    QString const id = QLatin1String(prefix) + QString::number(counter++);
    map.insert(ref, id);
    style->putXml(d, id, nullptr);
}

// Finds the id that enterStyle gave to an equal style. The style passed in serves only as a key
// and is given up to the reference, so callers pass a new one.
QString lookUp(QHash<Mut::Ref<Style>, QString> const& map, Style* style)
{
    Mut::Ref<Style> const ref(style);
    // A style that was not entered yields an empty id. The attribute is then still written, and
    // the reader falls back to its default format for an id it does not know.
    return map.value(ref);
}

void startTag(QIODevice& d, TokenRef element)
{
    putXmlRaw(d, "<");
    putXmlRaw(d, element.text());
    putXmlRaw(d, ">\n");
}

void endTag(QIODevice& d, TokenRef element)
{
    putXmlRaw(d, "</");
    putXmlRaw(d, element.text());
    putXmlRaw(d, ">\n");
}

// Writes into a start tag that is still open, so it has to come after the element name and before
// the closing bracket. The leading space separates it from what precedes.
void attribute(QIODevice& d, TokenRef name, QString const& value)
{
    putXmlRaw(d, " ");
    putXmlRaw(d, name.text());
    putXmlRaw(d, "=\"");
    putXmlAttrData(d, xmlText(value));
    putXmlRaw(d, "\"");
}

void numberAttribute(QIODevice& d, TokenRef name, double value)
{
    putXmlRaw(d, " ");
    putXmlRaw(d, name.text());
    putXmlRaw(d, "=\"");
    putXmlDouble(d, value);
    putXmlRaw(d, "\"");
}

// A start tag with a style and a text style: p, kxIn, kxOut.
void blockTag(QIODevice& d, TokenRef element, QString const& style, QString const& textStyle)
{
    putXmlRaw(d, "<");
    putXmlRaw(d, element.text());
    attribute(d, tok_style, style);
    attribute(d, tok_textStyle, textStyle);
    putXmlRaw(d, ">\n");
}

// Climbs from the innermost frame to the root, whose parent is null, so a block in a frame inside
// a table cell counts too. This has to agree with the inCell flag of putFrameContents, or list
// styles would be defined and used for different blocks.
bool inTable(QTextBlock const& block)
{
    for (QTextFrame* f = QTextCursor(block).currentFrame(); f; f = f->parentFrame())
        if (qobject_cast<QTextTable*>(f))
            return true;
    return false;
}

// The nesting depth of a list: its indent, at least 1.
int listDepth(QTextList const* list)
{
    return qMax(1, list->format().indent());
}

}  // namespace

// The styleId overloads build a style from the format just as the style pass of putXml does and
// look it up by content. Format and resolution must be the same as in that pass, or the lookup
// misses.
QString SheetDocument::styleId(StyleMap const& map, QTextCharFormat const& format)
{
    return lookUp(map, new TextStyle(format));
}

QString SheetDocument::styleId(StyleMap const& map, MathFormat const& format)
{
    return lookUp(map, new MathStyle(format));
}

QString SheetDocument::styleId(StyleMap const& map, QTextBlockFormat const& format,
                               QSize const& resolution)
{
    return lookUp(map, new ParaStyle(format, resolution));
}

QString SheetDocument::styleId(StyleMap const& map, QTextFrameFormat const& format,
                               QSize const& resolution)
{
    return lookUp(map, new FrameStyle(format, resolution));
}

QString SheetDocument::styleId(StyleMap const& map, QTextTableFormat const& format,
                               QSize const& resolution)
{
    return lookUp(map, new TableStyle(format, resolution));
}

QString SheetDocument::styleId(StyleMap const& map, QTextListFormat const& format)
{
    return lookUp(map, new ListStyle(format));
}

// Writes in two passes: the styles first, which fills the maps, then the body, which only looks
// ids up in them. The limits are checked before the first byte goes out, so a refused sheet leaves
// nothing from this call on the device.
void SheetDocument::putXml(QIODevice& d, QSize const& resolution)
{
    // What the reader would refuse is not written: the file keeps the sheet
    // saved before.
    if (blockCount() > Sheet::kMaxSheetBlocks)
        throw SheetBlocksRefused(blockCount());
    if (characterCount() > Sheet::kMaxSheetCharacters)
        throw SheetCharactersRefused(characterCount());
    qint64 const cells = Sheet::tableCellCount(this);
    if (cells > Sheet::kMaxSheetTableCells)
        throw SheetCellsRefused(cells);
    StyleMaps maps;
    putXmlRaw(d, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    startTag(d, tok_sheet);
    putXmlRaw(d, "<title>");
    putXmlCData(d, xmlText(metaInformation(QTextDocument::DocumentTitle)));
    putXmlRaw(d, "</title>\n");
    startTag(d, tok_styles);

    // Text and formula styles share one counter, in the order of first use.
    int counter = 0;
    // This walk follows the blocks of the whole document, so text inside frames and table cells is
    // covered without recursion.
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        // The block's own character format is entered even if no run uses it, because the
        // paragraph tag names it as its text style; an empty paragraph has nothing else.
        enterStyle(d, maps.text, new TextStyle(block.charFormat()), "_S", counter);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat const format = it.fragment().charFormat();
            // Images and plots enter no style, as their elements carry only a name and a size.
            // With the shared counter, a text style, a formula style and another text style become
            // _S0, _M1 and _S2.
            int const type = format.objectType();
            if (type == QTextFormat::NoObject)
                enterStyle(d, maps.text, new TextStyle(format), "_S", counter);
            else if (type == Sheet::MathObject)
                enterStyle(d, maps.math, new MathStyle(MathFormat(format)), "_M", counter);
        }
    }

    // Paragraph styles, and the styles of lists outside tables.
    counter = 0;
    // Lists count separately because their styles are entered in the same loop as the paragraph
    // styles; both series start at 0.
    int listCounter = 0;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        enterStyle(d, maps.paragraph, new ParaStyle(block.blockFormat(), resolution), "_P",
                   counter);
        if (QTextList* list = block.textList())
            if (!inTable(block))
                enterStyle(d, maps.list, new ListStyle(list->format()), "_L", listCounter);
    }

    // Frames and tables share this counter: a frame, a table and a second frame become _F0, _T1
    // and _F2.
    counter = 0;
    putFrameStyles(d, resolution, rootFrame()->begin(), counter, maps.frame, maps.table);
    mPageStyle.putXml(d, QStringLiteral("_page"), nullptr);
    endTag(d, tok_styles);

    startTag(d, tok_body);
    putFrameContents(d, resolution, rootFrame()->begin(), maps, false);
    endTag(d, tok_body);
    endTag(d, tok_sheet);
}

// Enters a frame before the frames inside it. The counter is passed by reference so that numbering
// runs on through the recursion and ids stay distinct.
void SheetDocument::putFrameStyles(QIODevice& d, QSize const& resolution, QTextFrame::iterator it,
                                   int& counter, StyleMap& frameMap, StyleMap& tableMap)
{
    for (; !it.atEnd(); ++it) {
        // The iterator stands on either a child frame or a block; a null frame means a block,
        // which has no frame style.
        QTextFrame* frame = it.currentFrame();
        if (!frame)
            continue;
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            enterStyle(d, tableMap, new TableStyle(table->format(), resolution), "_T", counter);
            continue;
        }
        enterStyle(d, frameMap, new FrameStyle(frame->frameFormat(), resolution), "_F", counter);
        putFrameStyles(d, resolution, frame->begin(), counter, frameMap, tableMap);
    }
}

// Writes the blocks and child frames of one frame or cell in order, calling itself for nested
// ones. Each call keeps its own stack of open lists and closes it before returning, so list tags
// cannot cross the tags of the enclosing frame or cell.
void SheetDocument::putFrameContents(QIODevice& d, QSize const& resolution, QTextFrame::iterator it,
                                     StyleMaps& maps, bool inCell)
{
    // The lists open around the current paragraph, outermost first; null
    // stands for a level that only nests a deeper list.
    std::vector<QTextList*> lists;
    auto closeLists = [&](std::size_t depth) {
        while (lists.size() > depth) {
            lists.pop_back();
            endTag(d, tok_list);
        }
    };

    for (; !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            // A frame or table ends the open lists. If the same list goes on afterwards, its next
            // item opens a new list element.
            closeLists(0);
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                int const rows = table->rows();
                int const cols = table->columns();
                putXmlRaw(d, "<table");
                attribute(d, tok_style, styleId(maps.table, table->format(), resolution));
                putXmlRaw(d, " rows=\"");
                putXmlInt(d, rows);
                putXmlRaw(d, "\" cols=\"");
                putXmlInt(d, cols);
                putXmlRaw(d, "\">\n");
                for (int r = 0; r < rows; ++r) {
                    startTag(d, tok_tr);
                    for (int c = 0; c < cols; ++c) {
                        startTag(d, tok_td);
                        // Cells are written row by row without an index; the reader counts the td
                        // and tr elements to find the place of a cell.
                        putFrameContents(d, resolution, table->cellAt(r, c).begin(), maps, true);
                        endTag(d, tok_td);
                    }
                    endTag(d, tok_tr);
                }
                endTag(d, tok_table);
            } else {
                bool const calc = Sheet::isCalculation(frame);
                TokenRef const element = calc ? tok_calc : tok_frame;
                putXmlRaw(d, "<");
                putXmlRaw(d, element.text());
                attribute(d, tok_style, styleId(maps.frame, frame->frameFormat(), resolution));
                putXmlRaw(d, ">\n");
                if (calc)
                    putCalcContents(d, resolution, frame->begin(), maps);
                else
                    putFrameContents(d, resolution, frame->begin(), maps, inCell);
                endTag(d, element);
            }
            continue;
        }

        QTextBlock const block = it.currentBlock();
        // List items in a cell are written as plain paragraphs: the style pass enters no list
        // style for them, and the reader does not accept a list inside a table.
        QTextList* list = inCell ? nullptr : block.textList();
        if (list) {
            // A list item: the lists that do not enclose it close, the
            // levels down to it open.
            std::size_t const depth = listDepth(list);
            // With A open at depth 1 and B at depth 2, an item of A closes B and keeps A. An item
            // of another list C at depth 2 also closes B, since B is not its list, and C then
            // opens inside A.
            while (lists.size() > depth || (lists.size() == depth && lists.back() != list)) {
                lists.pop_back();
                endTag(d, tok_list);
            }
            // Fills the levels above the item's own list: with nothing open, an item at depth 3
            // gets two list elements without a style, then its styled one.
            while (lists.size() + 1 < depth) {
                lists.push_back(nullptr);
                startTag(d, tok_list);
            }
            // If the stack already has the full depth, its top is this very list, and the item
            // joins it without a new tag.
            if (lists.size() < depth) {
                lists.push_back(list);
                putXmlRaw(d, "<list");
                attribute(d, tok_style, styleId(maps.list, list->format()));
                putXmlRaw(d, ">\n");
            }
            startTag(d, tok_li);
        } else {
            // A paragraph indented to the depth of the open lists continues
            // the innermost item; any other ends the lists.
            std::size_t const indent = qMax(0, block.blockFormat().indent());
            // With two lists open, indent 2 keeps both, indent 1 closes the inner one and indent 0
            // closes both. Indent 3 matches no open level, so the check below closes both as well.
            // A paragraph that stays inside a list gets no li, by which the reader knows to indent
            // it rather than make it an item.
            closeLists(indent);
            if (lists.size() < indent)
                closeLists(0);
        }

        blockTag(d, tok_p, styleId(maps.paragraph, block.blockFormat(), resolution),
                 styleId(maps.text, block.charFormat()));
        putBlockContents(d, resolution, block, maps);
        endTag(d, tok_p);
        if (list)
            endTag(d, tok_li);
    }
    closeLists(0);
}

// Takes the first entry of the frame as the input and the second as the output. An empty frame
// writes nothing, and one with only an input gets no cStep.
void SheetDocument::putCalcContents(QIODevice& d, QSize const& resolution, QTextFrame::iterator it,
                                    StyleMaps& maps)
{
    if (it.atEnd())
        return;
    QTextBlock const input = it.currentBlock();
    // The block is invalid when the iterator stands on a child frame; the input is then left out,
    // but the output is still tried.
    if (input.isValid()) {
        blockTag(d, tok_kxIn, styleId(maps.paragraph, input.blockFormat(), resolution),
                 styleId(maps.text, input.charFormat()));
        startTag(d, tok_kxLang);
        putBlockContents(d, resolution, input, maps);
        endTag(d, tok_kxLang);
        endTag(d, tok_kxIn);
    }
    ++it;
    if (it.atEnd())
        return;
    QTextBlock const output = it.currentBlock();
    if (!output.isValid())
        return;
    startTag(d, tok_cStep);
    putXmlRaw(d, "<kxOp name=\"eval\"/>\n");
    blockTag(d, tok_kxOut, styleId(maps.paragraph, output.blockFormat(), resolution),
             styleId(maps.text, output.charFormat()));
    // The flag keeps the output type of the runs and leaves out images.
    putBlockContents(d, resolution, output, maps, true);
    endTag(d, tok_kxOut);
    endTag(d, tok_cStep);
}

// Splits the block into its fragments, which are runs of one format: text goes to putSpan, object
// characters to the writer for their type. With output set, runs carry their output type and
// images are skipped.
void SheetDocument::putBlockContents(QIODevice& d, QSize const& resolution, QTextBlock const& block,
                                     StyleMaps& maps, bool output)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment const fragment = it.fragment();
        QTextCharFormat const format = fragment.charFormat();
        int const type = format.objectType();
        if (type == QTextFormat::NoObject) {
            putSpan(d, fragment.text(), format, maps.text,
                    output ? format.stringProperty(Sheet::OutputType) : QString());
            continue;
        }
        // Neighbouring objects with equal formats can share one fragment, so an element is written
        // for each object character: two equal plots side by side give two plot elements.
        int const count = fragment.text().count(QChar(Sheet::kObjectChar));
        for (int i = 0; i < count; ++i) {
            if (type == Sheet::ImageObject && !output)
                putImage(d, resolution, format);
            else if (type == Sheet::PlotObject)
                putPlot(d, resolution, format);
            else if (type == Sheet::MathObject)
                putMath(d, maps.math, format);
        }
    }
}

void SheetDocument::putSpan(QIODevice& d, QString text, QTextCharFormat const& format,
                            StyleMap& textMap, QString const& kxType)
{
    if (text.isEmpty())
        return;
    // Drops one trailing boundary mark, such as the paragraph separator U+2029. The paragraph tags
    // already express that break, and in the text it would make the reader begin another
    // paragraph.
    ushort const last = text.at(text.size() - 1).unicode();
    if (last == 0x2029 || last == 0xfdd0 || last == 0xfdd1)
        text.chop(1);
    text = xmlText(text);
    // Checked again because a run that held only such a mark is empty by now, and an empty run
    // gets no element.
    if (text.isEmpty())
        return;
    QString const ref = format.anchorHref();
    // Only the first anchor name is kept; without names this is an empty string.
    QString const name = format.anchorNames().value(0);
    // An anchor with neither a target nor a name has nothing to store, so it is written as an
    // ordinary run.
    bool const anchor = format.isAnchor() && (!ref.isEmpty() || !name.isEmpty());
    putXmlRaw(d, anchor ? "<a" : "<s");
    if (anchor) {
        if (!ref.isEmpty())
            attribute(d, tok_ref, ref);
        if (!name.isEmpty())
            attribute(d, tok_name, name);
    }
    attribute(d, tok_style, styleId(textMap, format));
    if (!kxType.isEmpty())
        attribute(d, tok_kxType, kxType);
    putXmlRaw(d, ">");
    putXmlCData(d, text);
    putXmlRaw(d, anchor ? "</a>\n" : "</s>\n");
}

namespace {

// Writes an image or plot by its member name, with its size scaled to 1440 units per resolution
// step count: a width of 48 at resolution 96 becomes 720. The reader applies the inverse, 720 * 96
// / 1440 = 48.
void putObjectElement(QIODevice& d, TokenRef element, QString const& member,
                      QSize const& resolution, QTextCharFormat const& format)
{
    putXmlRaw(d, "<");
    putXmlRaw(d, element.text());
    attribute(d, tok_name, member);
    // A missing size property reads as 0, so the attribute is left out and the reader sets no size
    // either. The resolution test below also prevents a division by zero.
    double const width = format.doubleProperty(QTextFormat::ImageWidth);
    double const height = format.doubleProperty(QTextFormat::ImageHeight);
    if (width > 0.1 && resolution.width() > 0)
        numberAttribute(d, tok_width, width * 1440 / resolution.width());
    if (height > 0.1 && resolution.height() > 0)
        numberAttribute(d, tok_height, height * 1440 / resolution.height());
    putXmlRaw(d, "/>\n");
}

}  // namespace

void SheetDocument::putImage(QIODevice& d, QSize const& resolution, QTextCharFormat const& format)
{
    // An id without an item writes nothing, so the object is absent from the file; putPlot does
    // the same.
    if (InlineImageItem* item = imageItem(format.intProperty(Sheet::ObjectId)))
        putObjectElement(d, tok_img, item->memberName(), resolution, format);
}

void SheetDocument::putPlot(QIODevice& d, QSize const& resolution, QTextCharFormat const& format)
{
    if (InlineObjectItem* item = plotItem(format.intProperty(Sheet::ObjectId)))
        putObjectElement(d, tok_plot, item->memberName(), resolution, format);
}

// The formula's content comes from the math scene, found by the object id in the format. The
// format is converted to a MathFormat just as in the style pass, so that the lookup finds the id
// entered there.
void SheetDocument::putMath(QIODevice& d, StyleMap& mathMap, QTextCharFormat const& format)
{
    MathFormat const math(format);
    mMathScene->putXml(format.intProperty(Sheet::ObjectId), d, styleId(mathMap, math));
}
