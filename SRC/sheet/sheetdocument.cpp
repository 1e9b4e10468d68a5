/*
 * Ties the object characters of a sheet's text to plots and images in the notebook archive.
 * Storing goes archive first, registry second: the new member's name is registered under a fresh
 * id, and that id is what a character's format carries. Lookup runs the other way, from format to
 * id to item to member. Cleanup and pasting both start from one scan of the text, so what the text
 * holds decides which items are kept, dropped or copied. The archive is asked for anew in each
 * operation; without one, inserting and copying store nothing.
 */
#include "sheetdocument.h"

#include "sheet/notebookarchive.h"
#include "sheet/sheetdocumentlayout.h"
#include "sheet/sheetdocumentmath.h"
#include "tark/tark_glyphscene.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <vector>

namespace {

// Shared by all sheets, so an id names one object in the whole process. Pasting relies on this: an
// object from another sheet keeps its id and cannot meet a different object under the same number.
int gObjectIdCounter = 0;

// One object character of the text.
struct ObjectChar {
    int position;
    int type;
    int id;
};

// Every object character in text order, frames and tables included.
std::vector<ObjectChar> objectChars(QTextDocument const* document)
{
    std::vector<ObjectChar> result;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment const fragment = it.fragment();
            QTextCharFormat const format = fragment.charFormat();
            int const type = format.objectType();
            if (type == QTextFormat::NoObject)
                continue;
            // A format without the property gives 0, the id that names no object, so lookups of it
            // end in null.
            int const id = format.intProperty(Sheet::ObjectId);
            QString const text = fragment.text();
            // Neighbouring characters with equal formats form one fragment, so each is entered on
            // its own: two references to one plot at 10 and 11 are a single fragment but give two
            // entries.
            for (int i = 0; i < text.size(); ++i)
                if (text.at(i).unicode() == Sheet::kObjectChar)
                    result.push_back({fragment.position() + i, type, id});
        }
    }
    return result;
}

// The text after the last "." of a file name; empty when there is none.
QString nameSuffix(QString const& name)
{
    // The folders are cut off first, so a dot in a folder name is no suffix: "a.b/pic" gives
    // nothing, "a/pic.tar.gz" gives "gz".
    QString const file = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    int const dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot + 1);
}

}  // namespace

// Walks the frame tree with a stack of its own instead of recursion. A table inside a cell is a
// child frame of the outer table, so a 3 by 4 table holding a 2 by 2 one counts 12 + 4 = 16. The
// product is widened before multiplying so that it cannot overflow int.
qint64 Sheet::tableCellCount(QTextDocument const* document)
{
    qint64 cells = 0;
    std::vector<QTextFrame*> frames{document->rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        if (auto* table = qobject_cast<QTextTable*>(frame))
            cells += qint64(table->rows()) * table->columns();
        for (QTextFrame* child : frame->childFrames())
            frames.push_back(child);
    }
    return cells;
}

// An empty document already counts 1 for its only paragraph end, so its room is 4194303. The
// result is negative when the document is over the limit.
qint64 Sheet::characterRoom(QTextDocument const* document)
{
    return qint64(kMaxSheetCharacters) - document->characterCount();
}

qint64 Sheet::blockBreaks(QString const& text)
{
    // What QTextCursor::insertText breaks a paragraph at; CR LF is one.
    qint64 breaks = 0;
    int const n = text.size();
    for (int i = 0; i < n; ++i) {
        ushort const c = text.at(i).unicode();
        // The CR of a pair is skipped and its LF counted: "a\r\nb\n" gives 2, while "\r\r" also
        // gives 2, as neither CR has an LF after it.
        if (c == '\r' && i + 1 < n && text.at(i + 1).unicode() == '\n')
            continue;
        if (c == '\n' || c == '\r' || c == QChar::ParagraphSeparator || c == 0xfdd0 || c == 0xfdd1)
            ++breaks;
    }
    return breaks;
}

Tark::View* SheetDocument::MathSceneImp::view_at(int i) const
{
    return i == 0 ? mView : nullptr;
}

bool SheetDocument::MathSceneImp::modified() const
{
    return mSheet->isModified();
}

// Changes in the formula scene mark the sheet modified, but a reset is ignored: the sheet's text
// may have unsaved changes that the scene knows nothing of.
void SheetDocument::MathSceneImp::modified(bool m)
{
    if (m)
        mSheet->setModified(true);
}

void SheetDocument::MathSceneImp::damage_all()
{
    if (mView)
        mView->damage_all();
}

// The scene implementation only stores the two pointers it is given, so it can take them while the
// sheet is still being built; the scene is bound to it in the body, when all members exist. The
// document owns the layout set here.
SheetDocument::SheetDocument(ArchiveSource archive, InlinePlotFactory* plots, QObject* parent)
    : QTextDocument(parent),
      mArchive(std::move(archive)),
      mPlotFactory(plots),
      mMathScene(new SheetDocumentMathScene),
      mMathSceneImp(this, &mMathView)
{
    mMathScene->implementation(&mMathSceneImp);
    setDocumentLayout(new SheetDocumentLayout(this));
    useTextStyleFont();
}

void SheetDocument::useTextStyleFont()
{
    // Text without a family or size of its own is saved with the text
    // style's defaults: it shows in them too, never in the desktop's font.
    QTextCharFormat format;
    TextStyle::setDefault(format);
    QFont font(format.fontFamily());
    font.setPointSizeF(format.fontPointSize());
    setDefaultFont(font);
}

SheetDocument::~SheetDocument()
{
    // The scene goes before the implementation it is bound to.
    mMathScene.reset();
}

// Null both when no source function was given and when the function has no archive at the moment,
// so callers test the result each time. Calling an empty std::function would throw.
NotebookArchive* SheetDocument::archive() const
{
    return mArchive ? mArchive() : nullptr;
}

void SheetDocument::setPageStyle(PageStyle const& style)
{
    mPageStyle = style;
    QTextFrame* root = rootFrame();
    // frameFormat returns a copy, so the change takes effect only when it is set back. An invalid
    // background clears the old one, else the previous style's colour would stay.
    QTextFrameFormat format = root->frameFormat();
    if (style.background().isValid())
        format.setBackground(QBrush(style.background()));
    else
        format.clearBackground();
    root->setFrameFormat(format);
    setModified(true);
}

// rect is ignored while printing. The call climbs the parent chain, so a copy also resets its
// original; a later call with printing false is needed to give both a rectangle again.
void SheetDocument::setPaintRect(QRectF const& rect, bool printing)
{
    if (printing) {
        mPaintRect = QRectF(0, 0, 0, 0);
        mMathScene->invalidateAllocations();
    } else {
        mPaintRect = rect;
    }
    if (SheetDocument* original = printingDocument())
        original->setPaintRect(rect, printing);
}

// The parent alone marks a copy: a sheet whose parent is another sheet was made from it. The class
// has no Q_OBJECT, so qobject_cast could not tell it from a plain QTextDocument.
SheetDocument* SheetDocument::printingDocument() const
{
    return dynamic_cast<SheetDocument*>(parent());
}

SheetDocument* SheetDocument::owningSheet(QTextDocument* document)
{
    auto* sheet = dynamic_cast<SheetDocument*>(document);
    if (!sheet)
        return nullptr;
    SheetDocument* original = sheet->printingDocument();
    return original ? original : sheet;
}

// False without an archive, which also lets the loops that look for a free name end at once.
bool SheetDocument::hasSubEntry(QString const& name) const
{
    NotebookArchive* a = archive();
    return a && a->hasSubEntry(mEntryName, name);
}

int SheetDocument::makeObjectId()
{
    return ++gObjectIdCounter;
}

// Plots.

Mut::Ref<InlineObjectItem> SheetDocument::makePlot(int id, QString const& memberName) const
{
    if (mPlotFactory)
        if (Mut::Ref<InlineObjectItem> plot = mPlotFactory->makePlot(id, memberName))
            return plot;
    return Mut::Ref<InlineObjectItem>(new InlineObjectItem(id, memberName));
}

int SheetDocument::registerPlot(QString const& memberName)
{
    int const id = makeObjectId();
    mPlots.insert(id, makePlot(id, memberName));
    return id;
}

int SheetDocument::registerImage(QString const& memberName)
{
    int const id = makeObjectId();
    mImages.insert(id, Mut::Ref<InlineImageItem>(new InlineImageItem(id, memberName)));
    return id;
}

// Finds the id by a linear search over the names, so asking twice for one member gives one shared
// item. An unknown name is registered without asking whether the archive holds it.
int SheetDocument::inlinePlotId(QString const& memberName)
{
    for (auto it = mPlots.cbegin(); it != mPlots.cend(); ++it)
        if (it.value()->memberName() == memberName)
            return it.key();
    return registerPlot(memberName);
}

// The counter starts at 0 in each new sheet object and is shared with the image names, so names
// from earlier sessions have to be stepped over: with plt1.xpd and plt2.xpd in the archive, a
// fresh sheet gets plt3.xpd.
QString SheetDocument::newPlotName()
{
    QString name;
    do {
        name = QStringLiteral("plt%1.xpd").arg(++mNameCounter);
    } while (hasSubEntry(name));
    return name;
}

int SheetDocument::insertPlotFile(QString const& path, bool removeFile)
{
    NotebookArchive* a = archive();
    if (!a) {
        if (removeFile)
            QFile::remove(path);
        return 0;
    }
    NotebookArchiveEntry* entry = a->insertPlotFile(mEntryName, newPlotName(), path, removeFile);
    if (!entry)
        return 0;
    return registerPlot(entry->name());
}

// The item keeps its id and member name, so each character that refers to it changes along. It is
// told to replace its document only once the archive has taken the new file.
void SheetDocument::replacePlotFile(InlineObjectItem* item, QString const& path, bool removeFile)
{
    NotebookArchive* a = archive();
    if (!item || !a) {
        if (removeFile)
            QFile::remove(path);
        return;
    }
    if (a->replacePlotFile(mEntryName, item->memberName(), path, removeFile))
        item->replacePlotDocument(this);
}

// The pointer is borrowed from the registry's reference: erasing the entry or registering another
// item under the id can end its life.
InlineObjectItem* SheetDocument::plotItem(int id) const
{
    return id ? mPlots.value(id).get() : nullptr;
}

InlineObjectItem* SheetDocument::plotItemAt(int position, QPoint const& point,
                                            int* charPosition) const
{
    if (charPosition)
        *charPosition = -1;
    // A position lies between two characters, so the one on either side may be the one under the
    // point: for position 5 the characters at 4 and 5 are tried, in that order.
    for (int at : {position - 1, position}) {
        if (at < 0 || characterAt(at) != QChar(Sheet::kObjectChar))
            continue;
        QTextCursor c(const_cast<SheetDocument*>(this));
        // A cursor's charFormat is that of the character before it, so the format of the character
        // at 4 is read from position 5.
        c.setPosition(at + 1);
        QTextCharFormat const format = c.charFormat();
        if (format.objectType() != Sheet::PlotObject)
            continue;
        InlineObjectItem* item = plotItem(format.intProperty(Sheet::ObjectId));
        if (item && item->contains(point)) {
            if (charPosition)
                *charPosition = at;
            return item;
        }
    }
    return nullptr;
}

// The copy gets a new member name here but keeps the id, because the pasted characters already
// carry it. When copying fails the id stays unregistered and plotItem gives null for it.
void SheetDocument::copyPlot(SheetDocument* source, int id)
{
    NotebookArchive* a = archive();
    NotebookArchive* sourceArchive = source ? source->archive() : nullptr;
    InlineObjectItem* item = source ? source->plotItem(id) : nullptr;
    if (!a || !sourceArchive || !item)
        return;
    NotebookArchiveEntry* entry =
        a->copySubEntry(mEntryName, newPlotName(), sourceArchive, item->memberName());
    if (entry && entry->asPlot())
        mPlots.insert(id, makePlot(id, entry->name()));
}

void SheetDocument::copyPlot(int newId, InlineObjectItem* item)
{
    NotebookArchive* a = archive();
    if (!a || !item || !newId)
        return;
    NotebookArchiveEntry* entry = a->copySubEntry(mEntryName, newPlotName(), a, item->memberName());
    if (entry && entry->asPlot())
        mPlots.insert(newId, makePlot(newId, entry->name()));
}

// Images.

int SheetDocument::inlineImageId(QString const& memberName)
{
    for (auto it = mImages.cbegin(); it != mImages.cend(); ++it)
        if (it.value()->memberName() == memberName)
            return it.key();
    return registerImage(memberName);
}

QString SheetDocument::newImageName(QString const& suffix)
{
    QString name;
    do {
        name = QStringLiteral("img%1").arg(++mNameCounter);
        // Archive member names are read back through a 256-byte buffer: a
        // suffix that makes the member name longer is left off, else the
        // image would be lost when the notebook is opened again.
        QString const member = NotebookArchive::subDirName(mEntryName) + QLatin1Char('/') + name;
        // The limit is in UTF-8 bytes, not characters: a member name of 250 bytes takes ".jpeg"
        // (255 in all) but not a suffix of five letters (256). It is tested in each round, as a
        // growing counter can add a digit.
        if (!suffix.isEmpty() && (member + QLatin1Char('.') + suffix).toUtf8().size() < 256)
            name += QLatin1Char('.') + suffix;
    } while (hasSubEntry(name));
    return name;
}

int SheetDocument::insertImageFile(QString const& path, char const* format)
{
    NotebookArchive* a = archive();
    if (!a)
        return 0;
    NotebookArchiveImageEntry* entry = a->insertImageFile(
        mEntryName, newImageName(nameSuffix(QFileInfo(path).fileName())), path, format);
    if (!entry)
        return 0;
    return registerImage(entry->name());
}

InlineImageItem* SheetDocument::imageItem(int id) const
{
    return id ? mImages.value(id).get() : nullptr;
}

void SheetDocument::copyImage(SheetDocument* source, int id)
{
    NotebookArchive* a = archive();
    NotebookArchive* sourceArchive = source ? source->archive() : nullptr;
    InlineImageItem* item = source ? source->imageItem(id) : nullptr;
    if (!a || !sourceArchive || !item)
        return;
    QString const name = newImageName(nameSuffix(item->memberName()));
    NotebookArchiveEntry* entry =
        a->copySubEntry(mEntryName, name, sourceArchive, item->memberName());
    if (entry && entry->asImage())
        mImages.insert(id, Mut::Ref<InlineImageItem>(new InlineImageItem(id, entry->name())));
}

// Decodes on first use and keeps the pixmap. Data that fails to decode is remembered and not tried
// again, while a missing archive or entry is not, so a later call can still find the image. Until
// then the pixmap is null.
QPixmap InlineImageItem::image(SheetDocument* sheet)
{
    if (!mPixmap.isNull() || !sheet || mUndecodable)
        return mPixmap;
    NotebookArchive* archive = sheet->archive();
    NotebookArchiveEntry* entry = archive ? archive->entry(memberName()) : nullptr;
    NotebookArchiveImageEntry* imageEntry = entry ? entry->asImage() : nullptr;
    if (imageEntry) {
        QImage const image = imageEntry->loadImage(archive);
        if (!image.isNull())
            mPixmap = QPixmap::fromImage(image);
        else
            mUndecodable = true;
    }
    return mPixmap;
}

// Registry maintenance.

QSet<QString> SheetDocument::usedEntries() const
{
    QSet<QString> used;
    for (ObjectChar const& c : objectChars(this)) {
        InlineObjectItem* item = nullptr;
        if (c.type == Sheet::PlotObject)
            item = plotItem(c.id);
        else if (c.type == Sheet::ImageObject)
            item = imageItem(c.id);
        if (item)
            used.insert(item->memberName());
    }
    return used;
}

QSet<QString> SheetDocument::unusedEntries() const
{
    QSet<QString> const used = usedEntries();
    QSet<QString> unused;
    for (auto const& item : mPlots)
        if (!used.contains(item->memberName()))
            unused.insert(item->memberName());
    for (auto const& item : mImages)
        if (!used.contains(item->memberName()))
            unused.insert(item->memberName());
    return unused;
}

// Without an archive the registries stay as they are too, so the two never drift apart here.
void SheetDocument::removeUnusedInlineObjects()
{
    NotebookArchive* a = archive();
    if (!a)
        return;
    QSet<QString> const used = usedEntries();
    for (auto it = mPlots.begin(); it != mPlots.end();) {
        if (used.contains(it.value()->memberName())) {
            ++it;
            continue;
        }
        // The member goes first, as its name is read from the item that erase may destroy. erase
        // returns the next iterator, so this branch must not advance it again.
        a->remove(it.value()->memberName());
        it = mPlots.erase(it);
    }
    for (auto it = mImages.begin(); it != mImages.end();) {
        if (used.contains(it.value()->memberName())) {
            ++it;
            continue;
        }
        a->remove(it.value()->memberName());
        it = mImages.erase(it);
    }
}

// Object characters still in the text are not touched; from here on their ids lead to no item.
void SheetDocument::removeInlineObjects()
{
    mPlots.clear();
    mImages.clear();
    mMathScene->clearContents();
}

// The whole text is scanned, not just the pasted part. From another sheet, ids not yet known here
// are copied once, so repeated references to one plot share that copy. Within one sheet only plots
// are split; images and formulas go on sharing their id.
void SheetDocument::copyInlineObjects(SheetDocument* source, QTextCursor& cursor)
{
    if (!source)
        return;
    std::vector<ObjectChar> const chars = objectChars(this);
    if (source != this) {
        for (ObjectChar const& c : chars) {
            if (c.type == Sheet::ImageObject && !mImages.contains(c.id))
                copyImage(source, c.id);
            else if (c.type == Sheet::PlotObject && !mPlots.contains(c.id))
                copyPlot(source, c.id);
            else if (c.type == Sheet::MathObject && !mMathScene->hasMath(c.id))
                copyMath(source, c.id);
        }
        return;
    }
    // Within one sheet every further reference to a plot gets its own copy.
    // Each character is given its id on its own: adjacent references to one
    // plot share a fragment, and the first of them keeps the plot.
    QSet<int> seen;
    // With id 7 at positions 4, 9 and 10, the character at 4 keeps 7 and the other two get fresh
    // ids. The first in text order keeps the plot, even if it is the pasted one. Only formats
    // change, never the text length, so the positions collected beforehand stay valid.
    for (ObjectChar const& c : chars) {
        if (c.type != Sheet::PlotObject)
            continue;
        if (!seen.contains(c.id)) {
            seen.insert(c.id);
            continue;
        }
        InlineObjectItem* item = plotItem(c.id);
        if (!item)
            continue;
        int const newId = makeObjectId();
        copyPlot(newId, item);
        // copyPlot returns nothing, so the registry shows whether the copy was made.
        if (!mPlots.contains(newId))
            continue;  // no copy: the reference keeps sharing the plot
        cursor.setPosition(c.position);
        cursor.setPosition(c.position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setObjectType(Sheet::PlotObject);
        format.setProperty(Sheet::ObjectId, newId);
        // Merging sets only the object type and id and keeps the character's other properties. The
        // caller's cursor is left selecting the last character changed.
        cursor.mergeCharFormat(format);
        seen.insert(newId);
    }
}
