/*
 * Keeps a sheet's formulas as children of one root glyph, found by id, and reads, writes,
 * measures, draws and exports them. Measuring and drawing both go through styledFormula, which
 * loads the format into the style shared by all formulas, so it has to run right before either. A
 * formula too wide for its line is broken at points found on its one-line layout. intrinsicMathBox
 * remembers the limit it broke at, and drawMathObject looks that up to get the same lines.
 * Contexts are built on the first view, so without a view nothing is measured or drawn.
 */
#include "sheetdocumentmath.h"

#include "glyph/math_root.h"
#include "glyph/math_style.h"
#include "mathedit/math_xml.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_xdr.h"
#include "sheetio/xmlio.h"
#include "sheet/sheetdocument.h"
#include "sheet/iodevicestdstream.h"
#include "sheet/sheetservices.h"
#include "uicore/dialoghelpers.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Nearest integer, halves upward.
long roundUp(double v)
{
    // floor instead of a cast keeps negative coordinates on the same rule: 2.5 becomes 3 and -2.5
    // becomes -2.
    return static_cast<long>(std::floor(v + 0.5));
}

}  // namespace

// The reference taken on mRoot is held until the destructor. If the template table cannot be
// loaded, only a warning is given and the scene still exists. mCanvas has no painter and serves
// for measuring alone.
SheetDocumentMathScene::SheetDocumentMathScene()
    : mRoot(new Tark::Placement(8)),
      mCanvas(Tark::Extension(0, 0, 1, 1), nullptr, 0)
{
    mRoot->ref();
    std::unique_ptr<MTstream> stream(SheetServices::mathcontentStream());
    if (!stream || !template_table().init(*stream))
        qWarning("Could not set up typesetting.");
}

SheetDocumentMathScene::~SheetDocumentMathScene()
{
    clearContents();
    mRoot->unref();
}

Tark::Glyph* SheetDocumentMathScene::glyph()
{
    return mRoot;
}

// mBreaks and mMeasured are keyed by the address of a formula, so they have to be emptied together
// with the glyphs; a later formula at the same address would otherwise find old entries.
void SheetDocumentMathScene::clearContents()
{
    mIds.clear();
    mFormats.clear();
    mBreaks.clear();
    mMeasured.clear();
    // From the end, so removing a child does not shift the indices still to come.
    for (long i = mRoot->count() - 1; i >= 0; --i)
        mRoot->remove(i);
}

void SheetDocumentMathScene::invalidateAllocations()
{
    mRoot->invalidate_allocation();
}

// Id 0 means no formula. The cast relies on insertMath being what fills mRoot, and the stored
// index stays right because children are removed only all together, in clearContents.
Tark::MathRootNode* SheetDocumentMathScene::mathNode(int id) const
{
    if (!id || !mIds.contains(id))
        return nullptr;
    return static_cast<Tark::MathRootNode*>(mRoot->component(mIds.value(id)));
}

int SheetDocumentMathScene::insertMath(Tark::MathRootNode* root, int id)
{
    // The count before appending is the index the new child will have.
    int const index = int(mRoot->count());
    mRoot->append(root);
    mIds.insert(id, index);
    return id;
}

// Returns the id on success and 0 on failure, in which case nothing is inserted and text is left
// as it was.
int SheetDocumentMathScene::readMathContent(MTstream* stream, char const* kernelType, int id,
                                            QString* text)
{
    if (!stream)
        return 0;
    MTxdrScanner scanner(stream, 2);
    Tark::MT_2D_Parser parser(&scanner);
    Tark::MathNode* top = nullptr;
    std::string part;
    // The parser reports success as 0; a read that yields no tree counts as failed too.
    if (parser.read(&template_table(), &top, part) != 0 || !top)
        return 0;
    if (text)
        *text = QString::fromLocal8Bit(part.c_str());
    auto* root = new Tark::MathRootNode(top);
    // An empty kernel type is passed as null, the same as a missing one.
    root->kxType(kernelType && *kernelType ? kernelType : nullptr);
    return insertMath(root, id);
}

// Only the formula's tree goes to the writer, not the kernel type kept on its root.
bool SheetDocumentMathScene::writeMathContent(int id, MTstream* stream)
{
    Tark::MathRootNode* root = mathNode(id);
    if (!root || !stream)
        return false;
    MTxdrScanner scanner(stream, 2);
    Tark::MT_2D_Parser parser(&scanner);
    return parser.write(&template_table(), root->node(), true) == 0;
}

int SheetDocumentMathScene::readXml(QIODevice& device, char const* kernelType, int id)
{
    Tark::MathEditContentHandler handler(&template_table());
    XmlParser parser(&handler, true, nullptr);
    // Only malformed formula content is turned into the result 0; other exceptions go on to the
    // caller.
    try {
        parser.parseAll(device);
    } catch (Tark::BadMathEditContent const&) {
        return 0;
    }
    // The handler delivers a finished root, so none is wrapped around the tree as in
    // readMathContent.
    Tark::MathRootNode* root = handler.node();
    if (!root)
        return 0;
    root->kxType(kernelType && *kernelType ? kernelType : nullptr);
    return insertMath(root, id);
}

bool SheetDocumentMathScene::putXml(int id, QIODevice& device, QString const& styleName)
{
    Tark::MathRootNode* root = mathNode(id);
    if (!root)
        return false;
    // Held in a variable so that the bytes live through the call to style; an empty name is passed
    // as null.
    QByteArray const style = styleName.toLocal8Bit();
    root->style(style.isEmpty() ? nullptr : style.constData());
    IODeviceStdStream out(device);
    root->put_xml(out);
    out << '\n';
    // A device that stops taking bytes fails the write like the sheet's own
    // writing helpers do, so a short file is never reported as saved.
    if (!out.good())
        throw IOException(IOException::WriteFailed);
    return true;
}

// Writes into the one style object that measure and drawMathObject hand to their contexts, so the
// values last until the next formula is styled.
void SheetDocumentMathScene::setMathStyle(MathFormat const& format)
{
    Tark::MathStyle& style = math_style();
    QByteArray const family = format.fontFamily().toLocal8Bit();
    if (!family.isEmpty())
        style.set_string(2, family.constData());
    style.set_boolean(3, format.fontItalic());
    // An unset weight reads as 0 and is taken as 50, which does not count as bold; 75 would.
    int weight = format.intProperty(QTextFormat::FontWeight);
    if (weight == 0)
        weight = 50;
    style.set_boolean(4, weight > 50);
    // Rounded to whole points before scaling: 10.5 becomes 11 and is passed as 220.
    long const points = roundUp(format.doubleProperty(QTextFormat::FontPointSize));
    if (points > 0)
        style.set_size(5, points * 20);
    QBrush const foreground = format.foreground();
    if (foreground != QBrush()) {
        QColor const c = foreground.color();
        style.set_color(6, Tark::Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
    }
    // Asks hasProperty first, since boolProperty returns false both for a property set to false
    // and for one not set, and the defaults here are true.
    auto flag = [&](int property, bool def) {
        return format.hasProperty(property) ? format.boolProperty(property) : def;
    };
    auto number = [&](int property, int def) {
        return format.hasProperty(property) ? format.intProperty(property) : def;
    };
    style.set_boolean(102, flag(MathFormat::DisplayStyle, true));
    style.set_boolean(107, flag(MathFormat::SlantedIdents, true));
    style.set_number(103, number(MathFormat::ScriptSizeMultiplier, 71));
    style.set_size(104, long(number(MathFormat::ScriptMinSize, 8)) * 20);
}

// The view check comes first because the callers go on to use view_at(0). The style is changed
// only when the formula exists.
Tark::MathRootNode* SheetDocumentMathScene::styledFormula(MathFormat const& format)
{
    if (view_count() == 0)
        return nullptr;
    Tark::MathRootNode* root = checkFormat(format);
    if (root)
        setMathStyle(format);
    return root;
}

// Remembers the last format per id and drops the formula's cached allocation when it differs, so a
// new font or size is not drawn with old measures.
Tark::MathRootNode* SheetDocumentMathScene::checkFormat(MathFormat const& format)
{
    int const id = format.intProperty(Sheet::ObjectId);
    Tark::MathRootNode* root = mathNode(id);
    if (!root)
        return nullptr;
    auto it = mFormats.constFind(id);
    if (it == mFormats.constEnd() || it.value() != format) {
        mFormats.insert(id, format);
        root->invalidate_allocation();
    }
    return root;
}

// Asks for the size without constraints, so box is that of the whole formula on one line; breaking
// is worked out from it afterwards.
void SheetDocumentMathScene::measure(Tark::Gauge* gauge, Tark::MathRootNode* root, Tark::Box& box)
{
    Tark::GlyphContext context(this, mRoot, view_at(0), gauge, nullptr);
    Tark::MathNodeContext math(context, &math_style());
    root->request(math, Tark::Box::unconstrained, box);
}

// Gives the size of a formula as the text layout needs it, broken into lines if limit is positive
// and the formula is wider. All three results are 0 when there is no formula or no view.
void SheetDocumentMathScene::intrinsicMathBox(QPaintDevice* device, MathFormat const& format,
                                              double limit, double& width, double& ascent,
                                              double& descent)
{
    width = ascent = descent = 0;
    Tark::MathRootNode* root = styledFormula(format);
    if (!root)
        return;
    Tark::Box box;
    long lines = 1;
    long widest = 0;
    // 0 stands for no breaking, so a positive limit below 1, such as 0.4, is raised to 1 instead
    // of being cut to 0.
    long const lineLimit = limit > 0 ? std::max(1L, long(limit)) : 0;
    // Counting lines needs the gauge as well, and the printer canvases live only inside their
    // branches, so both steps run here.
    auto measureOn = [&](Tark::Gauge* gauge) {
        measure(gauge, root, box);
        if (lineLimit > 0 && box.width > lineLimit)
            lineCount(gauge, root, box, lineLimit, lines, widest);
    };
    if (device && device->devType() == QInternal::Printer) {
        root->invalidate_allocation();
        // A paint device takes one QPainter at a time, so on a printer already being painted the
        // active painter is borrowed; without one to borrow, mCanvas measures.
        if (!device->paintingActive()) {
            QPainter painter(device);
            Tark::Qt_Canvas canvas(&painter, Tark::Extension(0, 0, 1, 1));
            measureOn(&canvas);
        } else if (QPainter* active =
                       device->paintEngine() ? device->paintEngine()->painter() : nullptr) {
            Tark::Qt_Canvas canvas(active, Tark::Extension(0, 0, 1, 1));
            measureOn(&canvas);
        } else {
            measureOn(&mCanvas);
        }
    } else {
        measureOn(&mCanvas);
    }
    width = box.width;
    ascent = box.ascent;
    descent = box.descent;
    // The first line keeps its ascent and so its baseline; further lines only add to the descent.
    // With ascent 12, descent 8 and a step of 24, three lines give a descent of 8 + 48 = 56.
    if (lines > 1) {
        width = widest;
        descent = double(box.descent) + double(lineStep(box)) * (lines - 1);
        // Kept for drawMathObject, which knows only the width shown and looks up the limit by it.
        // An older entry of the same width is replaced, and at most four are kept, the oldest
        // going first.
        QVector<Measured>& seen = mMeasured[root];
        seen.erase(std::remove_if(seen.begin(), seen.end(),
                                  [&](Measured const& m) { return m.width == widest; }),
                   seen.end());
        if (seen.size() >= 4)
            seen.removeFirst();
        seen.append(Measured{box, lineLimit, widest});
    }
}

// The distance from one line's top to the next: the height plus a fifth of it, at least 2. A
// height of 20 gives 24, a height of 6 gives 8.
long SheetDocumentMathScene::lineStep(Tark::Box const& box)
{
    long const height = long(box.ascent) + box.descent;
    return height + std::max(2L, height / 5);
}

namespace {

// Templates whose operands stand in a row with an operator in front of
// each (the operator opens the next line) or a separator after each (the
// separator ends the line).
bool operatorRow(std::string const& name)
{
    static char const* const names[] = {"plus", "minus", "times", "eq", "neq",
                                        "lt",   "leq",   "and",   "or", "union"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](char const* n) { return name == n; });
}

bool separatedRow(std::string const& name)
{
    return name == "seq" || name == "list" || name == "set" || name == "apply";
}

// A number of digits only: digits are equally wide, so it breaks between
// any two.
bool digitString(std::string const& text)
{
    // A single digit has no place to break, and a sign or a decimal point makes this false.
    return text.size() > 1 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Collects break points as x positions on the one-line layout. They are appended to out unsorted
// and may repeat; breaks puts them in order.
struct BreakFinder {
    Tark::GlyphContext& ctx;
    Tark::MathRootNode* root;
    Tark::Allocation top;
    long limit;
    std::vector<long>& out;

    // The path lists operand indices from the root down; an empty one stands for the whole
    // formula.
    Tark::Allocation allocation(std::vector<long> const& path)
    {
        if (path.empty())
            return top;
        Tark::MathSelection sel;
        sel.path = path;
        Tark::Allocation a;
        root->allocate_selection(&sel, ctx, top, a);
        return a;
    }

    // The break points inside node (shown at a); operands of a row always,
    // and within an operand too wide for a line, its own.
    void find(Tark::MathNode* node, std::vector<long>& path, Tark::Allocation const& a, int depth)
    {
        // The depth bound keeps deeply nested formulas from running the recursion too far.
        if (!node || depth > 64)
            return;
        std::string const& name = node->templ() ? node->templ()->name : std::string();
        long const count = node->count();
        if (count == 0) {
            std::string const text = node->cat_text();
            // A number 100 wide with four digits, starting at 0, may break at 25, 50 and 75.
            if (digitString(text) && a.box.width > limit) {
                long const n = long(text.size());
                for (long k = 1; k < n; ++k)
                    out.push_back(a.left() + long(double(a.box.width) * k / n));
            }
            return;
        }
        bool const leading = operatorRow(name);
        bool const separated = separatedRow(name);
        // Other templates are not opened, so they stay whole on one line even when wider than the
        // limit.
        if (!leading && !separated)
            return;
        // With apply, operand 0 is passed over, so there is no break between it and operand 1.
        long const first = name == "apply" ? 1 : 0;
        long previousRight = 0;
        for (long i = first; i < count; ++i) {
            path.push_back(i);
            Tark::Allocation const oa = allocation(path);
            // If one operand ends at 10 and the next starts at 18, an operator between them goes
            // to the next line with a break at 10, while a separator stays on its line with a
            // break at 18.
            if (i > first)
                out.push_back(leading ? previousRight : oa.left());
            previousRight = oa.right();
            if (oa.box.width > limit)
                find(node->operand(i), path, oa, depth + 1);
            path.pop_back();
        }
    }
};

}  // namespace

// The reference holds only until the next call for the same formula, which may drop or move the
// entry; pieces and lineCount use it at once.
SheetDocumentMathScene::Breaks& SheetDocumentMathScene::breaks(Tark::Gauge* gauge,
                                                               Tark::MathRootNode* root,
                                                               Tark::Box const& box, long limit)
{
    // A few limits per formula are kept: the layout asks for its line's
    // and for the narrowest one in turn.
    std::vector<Breaks>& known = mBreaks[root];
    // The box is compared as well as the limit, so a formula measured at another size or on
    // another device gets its own list.
    for (Breaks& k : known)
        if (k.box.width == box.width && k.box.ascent == box.ascent &&
            k.box.descent == box.descent && k.limit == limit)
            return k;
    if (known.size() >= 3)
        known.erase(known.begin());
    known.emplace_back();
    Breaks& b = known.back();
    b.box = box;
    b.limit = limit;
    Tark::GlyphContext context(this, mRoot, view_at(0), gauge, nullptr);
    // With its origin at x 0, the break points count from the formula's left edge, as walkPieces
    // expects.
    Tark::Allocation const top(Tark::Point(0, box.ascent), box);
    BreakFinder finder{context, root, top, limit, b.at};
    std::vector<long> path;
    finder.find(root->node(), path, top, 0);
    // walkPieces searches by bisection and so needs ascending order. Doubles and points on or
    // beyond the edges go, since they would make empty pieces.
    std::sort(b.at.begin(), b.at.end());
    b.at.erase(std::unique(b.at.begin(), b.at.end()), b.at.end());
    b.at.erase(
        std::remove_if(b.at.begin(), b.at.end(), [&](long x) { return x <= 0 || x >= box.width; }),
        b.at.end());
    return b;
}

template <class Each>
void SheetDocumentMathScene::walkPieces(Breaks const& b, Each each)
{
    Tark::Box const& box = b.box;
    long const limit = b.limit;
    std::vector<long> const& at = b.at;
    // Lines after the first are indented by the formula's ascent, as far as
    // the limit leaves room for.
    long const indent = std::min<long>(box.ascent, limit / 4);
    long from = 0;
    bool first = true;
    auto next = at.begin();
    // With width 180, limit 100, ascent 10 and breaks at 60, 90 and 150, the first piece is 0 to
    // 90. The rest, 90 to 180, fits the remaining room of 90 and is indented by 10.
    while (from < box.width) {
        long const room = first ? limit : limit - indent;
        // When no break is left, the rest becomes one piece even if it is wider than the room.
        if (box.width - from <= room || next == at.end()) {
            each(Piece{from, box.width, first ? 0 : indent});
            break;
        }
        // The furthest break within room; without one, the nearest.
        auto end = std::upper_bound(next, at.end(), from + room);
        long to;
        // Either way next moves past the break used, so the walk comes to an end.
        if (end != next) {
            to = *(end - 1);
            next = end;
        } else {
            to = *next;
            ++next;
        }
        each(Piece{from, to, first ? 0 : indent});
        first = false;
        from = to;
    }
}

// The list is built once per cache entry and returned by value, so it outlasts the entry.
QVector<SheetDocumentMathScene::Piece> SheetDocumentMathScene::pieces(Tark::Gauge* gauge,
                                                                      Tark::MathRootNode* root,
                                                                      Tark::Box const& box,
                                                                      long limit)
{
    Breaks& b = breaks(gauge, root, box, limit);
    if (!b.listed) {
        walkPieces(b, [&](Piece const& p) { b.lines.append(p); });
        b.listed = true;
    }
    return b.lines;
}

void SheetDocumentMathScene::lineCount(Tark::Gauge* gauge, Tark::MathRootNode* root,
                                       Tark::Box const& box, long limit, long& count, long& widest)
{
    // The narrowest limit breaks a long number between every two digits:
    // counted, not listed.
    Breaks& b = breaks(gauge, root, box, limit);
    if (!b.counted) {
        b.count = 0;
        b.widest = 0;
        walkPieces(b, [&](Piece const& p) {
            ++b.count;
            // The indent counts as width: the piece from 90 to 180 indented by 10 is 100 wide.
            b.widest = std::max(b.widest, p.indent + p.to - p.from);
        });
        b.counted = true;
    }
    count = b.count;
    widest = b.widest;
}

void SheetDocumentMathScene::drawMathObject(QPainter* painter, QRectF const& rect,
                                            MathFormat const& format, QRectF const& paintRect)
{
    // An empty paint rectangle means no restriction.
    bool const limited = paintRect.width() != 0 || paintRect.height() != 0;
    if (limited && !reallyIntersects(paintRect, rect))
        return;
    Tark::MathRootNode* root = styledFormula(format);
    if (!root)
        return;
    painter->save();
    // The canvas drops the painter's clip; the lines of a broken formula
    // are clipped within it again.
    bool const clipped = painter->hasClipping();
    QRegion const outerClip = clipped ? painter->clipRegion() : QRegion();
    {
        // The inner block ends the canvas's life before the painter is restored.
        Tark::Qt_Canvas canvas(painter, Tark::Extension(0, 0, 32767, 32767));
        canvas.printing(true);
        // Without a paint rectangle everything is drawn, wherever on the
        // sheet (a printed page far down) it stands.
        constexpr long far = 1L << 30;
        Tark::Extension damage(-far, -far, far, far);
        if (limited) {
            long const left = roundUp(paintRect.x());
            long const top = roundUp(paintRect.y());
            // The edges are inclusive: x 10 with width 20 covers 10 to 29.
            damage = Tark::Extension(top, left, top + roundUp(paintRect.height()) - 1,
                                     left + roundUp(paintRect.width()) - 1);
        }
        canvas.set_damaged(damage);
        Tark::GlyphContext context(this, mRoot, view_at(0), &canvas, &canvas);
        Tark::MathNodeContext math(context, &math_style());
        Tark::Box box;
        // Measured again on the painting canvas; the box also gives the baseline, which lies its
        // ascent below the top of rect.
        root->request(math, Tark::Box::unconstrained, box);
        long const x = long(rect.left() + 0.5);
        long const y = long(rect.top() + 0.5) + box.ascent;
        // A formula narrower here than laid out on one line was broken by
        // its measurement: the same limit breaks it the same way.
        QVector<Piece> lines;
        long const shown = roundUp(rect.width());
        if (shown < box.width) {
            // Used when no measurement fits. Otherwise the remembered limit counts: lines broken
            // at 100 may be only 96 wide, and breaking at 96 could split them differently.
            long limit = shown;
            for (Measured const& m : mMeasured.value(root))
                if (m.width == shown && m.box.width == box.width && m.box.ascent == box.ascent &&
                    m.box.descent == box.descent)
                    limit = m.limit;
            lines = pieces(&canvas, root, box, limit);
        }
        // On paper a line is never cut by the end of a page: the page it
        // starts on prints it whole, into the margin if need be.
        bool const paper = !mPage.isNull();
        QRectF const& page = mPage;
        if (lines.size() <= 1) {
            // The top edge belongs to the page and the bottom edge does not, so a formula starting
            // on the boundary is printed on one page only.
            if (!paper || (rect.top() >= page.top() && rect.top() < page.bottom()))
                root->draw(math, Tark::Allocation(Tark::Point(x, y), box));
        } else {
            long const step = lineStep(box);
            // Only the lines within the paint rectangle are looked at: a
            // long number has thousands.
            int first = 0, last = lines.size() - 1;
            if (limited) {
                double const top = std::floor(rect.top() + 0.5);
                double const height = double(box.ascent) + box.descent;
                first = int(std::clamp(std::floor((paintRect.top() - top - height) / step), 0.0,
                                       double(last)));
                last = int(
                    std::clamp(std::ceil((paintRect.bottom() - top) / step), 0.0, double(last)));
            }
            for (int k = first; k <= last; ++k) {
                Piece const& p = lines.at(k);
                long const left = x + p.indent;
                long const top = long(rect.top() + 0.5) + k * step;
                // Each line draws the whole formula again, so this clip is what hides the other
                // pieces.
                QRect const clip(int(left), int(top), int(p.to - p.from),
                                 int(long(box.ascent) + box.descent));
                if (limited && !reallyIntersects(paintRect, clip))
                    continue;
                if (paper ? top < page.top() || top >= page.bottom()
                          : clipped && !outerClip.intersects(clip))
                    continue;
                // The damaged area is narrowed to where this line and the requested area overlap.
                // QRect's bottom and right are inclusive, like these edges.
                canvas.set_damaged(Tark::Extension(std::max<long>(top, damage.top),
                                                   std::max(left, long(damage.left)),
                                                   std::min<long>(clip.bottom(), damage.bottom),
                                                   std::min<long>(clip.right(), damage.right)));
                // Replaces the previous line's clip; the painter's own is then intersected with
                // it.
                painter->setClipRect(clip);
                if (clipped && !paper)
                    painter->setClipRegion(outerClip, Qt::IntersectClip);
                // The formula is shifted so that its piece lands at left: a piece from 90 to be
                // shown at 110 is drawn with its origin at 20.
                root->draw(math,
                           Tark::Allocation(Tark::Point(left - p.from, top + box.ascent), box));
            }
            painter->setClipping(false);
        }
    }
    painter->restore();
}

// Returns the file name without the folder, or an empty string if no picture was written. The
// folder is joined as it is and so must end with a separator.
QString SheetDocumentMathScene::exportHtmlImage(MathFormat const& format, int number,
                                                QString const& folder, QColor const& background,
                                                double limit)
{
    if (view_count() == 0)
        return QString();
    Tark::MathRootNode* root = mathNode(format.intProperty(Sheet::ObjectId));
    if (!root)
        return QString();
    // Broken into lines as the sheet shows it.
    double w, ascent, descent;
    intrinsicMathBox(nullptr, format, limit, w, ascent, descent);
    int const width = int(roundUp(w));
    int const height = int(roundUp(ascent + descent));
    if (width == 0 || height == 0)
        return QString();
    QPixmap pixmap(width, height);
    if (pixmap.isNull())
        return QString();
    pixmap.fill(background);
    {
        // The painter has to finish before the pixmap is read, hence the block. The width passed
        // is the measured one, so drawMathObject finds the limit stored by the call above.
        QPainter painter(&pixmap);
        drawMathObject(&painter, QRectF(0, 0, width, ascent + descent), format, QRectF());
    }
    QImage const image = pixmap.toImage();
    if (image.isNull())
        return QString();
    QString const name = QStringLiteral("math%1.png").arg(number);
    return image.save(folder + name, "PNG") ? name : QString();
}
