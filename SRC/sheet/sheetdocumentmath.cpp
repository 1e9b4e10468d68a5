#include "sheetdocumentmath.h"

#include "glyph/math_root.h"
#include "glyph/math_style.h"
#include "mathedit/math_xml.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_xdr.h"
#include "sheet/io/xmlio.h"
#include "sheet/sheetdocument.h"
#include "sheet/iodevicestdstream.h"
#include "uicore/appservices.h"
#include "uicore/dialoghelpers.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Nearest integer, halves upward.
long roundUp(double v)
{
    return static_cast<long>(std::floor(v + 0.5));
}

} // namespace

SheetDocumentMathScene::SheetDocumentMathScene()
    : mRoot(new Tark::Placement(8)), mCanvas(Tark::Extension(0, 0, 1, 1), nullptr, 0)
{
    mRoot->ref();
    std::unique_ptr<MTstream> stream(appServices() ? appServices()->makeMathcontentStream() : nullptr);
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

void SheetDocumentMathScene::clearContents()
{
    mIds.clear();
    mFormats.clear();
    for (long i = mRoot->count() - 1; i >= 0; --i)
        mRoot->remove(i);
}

void SheetDocumentMathScene::invalidateAllocations()
{
    mRoot->invalidate_allocation();
}

Tark::MathRootNode* SheetDocumentMathScene::mathNode(int id) const
{
    if (!id || !mIds.contains(id))
        return nullptr;
    return static_cast<Tark::MathRootNode*>(mRoot->component(mIds.value(id)));
}

int SheetDocumentMathScene::insertMath(Tark::MathRootNode* root, int id)
{
    int const index = int(mRoot->count());
    mRoot->append(root);
    mIds.insert(id, index);
    return id;
}

int SheetDocumentMathScene::readMathContent(MTstream* stream, char const* kernelType, int id)
{
    if (!stream)
        return 0;
    MTxdrScanner scanner(stream, 2);
    Tark::MT_2D_Parser parser(&scanner);
    Tark::MathNode* top = nullptr;
    std::string text;
    if (parser.read(&template_table(), &top, text) != 0 || !top)
        return 0;
    auto* root = new Tark::MathRootNode(top);
    root->kxType(kernelType && *kernelType ? kernelType : nullptr);
    return insertMath(root, id);
}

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
    try {
        parser.parseAll(device);
    } catch (Tark::BadMathEditContent const&) {
        return 0;
    }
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

void SheetDocumentMathScene::setMathStyle(MathFormat const& format)
{
    Tark::MathStyle& style = math_style();
    QByteArray const family = format.fontFamily().toLocal8Bit();
    if (!family.isEmpty())
        style.set_string(2, family.constData());
    style.set_boolean(3, format.fontItalic());
    int weight = format.intProperty(QTextFormat::FontWeight);
    if (weight == 0)
        weight = 50;
    style.set_boolean(4, weight > 50);
    long const points = roundUp(format.doubleProperty(QTextFormat::FontPointSize));
    if (points > 0)
        style.set_size(5, points * 20);
    QBrush const foreground = format.foreground();
    if (foreground != QBrush()) {
        QColor const c = foreground.color();
        style.set_color(6, Tark::Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
    }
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

void SheetDocumentMathScene::measure(Tark::Gauge* gauge, Tark::MathRootNode* root, Tark::Box& box)
{
    Tark::GlyphContext context(this, mRoot, view_at(0), gauge, nullptr);
    Tark::MathNodeContext math(context, &math_style());
    root->request(math, Tark::Box::unconstrained, box);
}

void SheetDocumentMathScene::intrinsicMathBox(QPaintDevice* device, MathFormat const& format, double& width,
                                              double& ascent, double& descent)
{
    width = ascent = descent = 0;
    if (view_count() == 0)
        return;
    Tark::MathRootNode* root = checkFormat(format);
    if (!root)
        return;
    setMathStyle(format);
    Tark::Box box;
    if (device && device->devType() == QInternal::Printer) {
        root->invalidate_allocation();
        if (!device->paintingActive()) {
            QPainter painter(device);
            Tark::Qt_Canvas canvas(&painter, Tark::Extension(0, 0, 1, 1));
            measure(&canvas, root, box);
        } else if (QPainter* active = device->paintEngine() ? device->paintEngine()->painter() : nullptr) {
            Tark::Qt_Canvas canvas(active, Tark::Extension(0, 0, 1, 1));
            measure(&canvas, root, box);
        } else {
            measure(&mCanvas, root, box);
        }
    } else {
        measure(&mCanvas, root, box);
    }
    width = box.width;
    ascent = box.ascent;
    descent = box.descent;
}

void SheetDocumentMathScene::drawMathObject(QPainter* painter, QRectF const& rect, MathFormat const& format,
                                            QRectF const& paintRect)
{
    bool const limited = paintRect.width() != 0 || paintRect.height() != 0;
    if (limited && !reallyIntersects(paintRect, rect))
        return;
    if (view_count() == 0)
        return;
    Tark::MathRootNode* root = checkFormat(format);
    if (!root)
        return;
    setMathStyle(format);
    painter->save();
    {
        Tark::Qt_Canvas canvas(painter, Tark::Extension(0, 0, 32767, 32767));
        canvas.printing(true);
        if (limited) {
            long const left = roundUp(paintRect.x());
            long const top = roundUp(paintRect.y());
            canvas.set_damaged(Tark::Extension(top, left, top + roundUp(paintRect.height()) - 1,
                                               left + roundUp(paintRect.width()) - 1));
        }
        Tark::GlyphContext context(this, mRoot, view_at(0), &canvas, &canvas);
        Tark::MathNodeContext math(context, &math_style());
        Tark::Box box;
        root->request(math, Tark::Box::unconstrained, box);
        long const x = long(rect.left() + 0.5);
        long const y = long(rect.top() + 0.5) + box.ascent;
        root->draw(math, Tark::Allocation(Tark::Point(x, y), box));
    }
    painter->restore();
}

QString SheetDocumentMathScene::exportHtmlImage(MathFormat const& format, int number, QString const& folder,
                                                QColor const& background)
{
    if (view_count() == 0)
        return QString();
    Tark::MathRootNode* root = mathNode(format.intProperty(Sheet::ObjectId));
    if (!root)
        return QString();
    setMathStyle(format);
    Tark::Box box;
    measure(&mCanvas, root, box);
    int const width = int(roundUp(box.width));
    int const height = int(roundUp(double(box.ascent) + box.descent));
    if (width == 0 || height == 0)
        return QString();
    QPixmap pixmap(width, height);
    pixmap.fill(background);
    {
        QPainter painter(&pixmap);
        drawMathObject(&painter, QRectF(0, 0, width, double(box.ascent) + box.descent), format, QRectF());
    }
    QImage const image = pixmap.toImage();
    if (image.isNull())
        return QString();
    QString const name = QStringLiteral("math%1.png").arg(number);
    return image.save(folder + name, "PNG") ? name : QString();
}
