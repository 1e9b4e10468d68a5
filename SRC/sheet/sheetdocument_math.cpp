// The sheet's side of its formulas: registering, copying, measuring and
// drawing through the formula scene.
#include "sheetdocument.h"

#include "sheet/sheetdocumentlayout.h"
#include "sheet/sheetdocumentmath.h"
#include "sheetio/xmlio.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>

int SheetDocument::insertInlineMath(Tark::MathRootNode* root)
{
    // A null root gives 0 without calling makeObjectId, so no id is drawn for a formula that is
    // not there.
    return root ? mMathScene->insertMath(root, makeObjectId()) : 0;
}

int SheetDocument::insertInlineMath(MTstream* stream, char const* kernelType, QString* text)
{
    // The id is drawn here and handed to the scene, whose return value is passed on as it is.
    return stream ? mMathScene->readMathContent(stream, kernelType, makeObjectId(), text) : 0;
}

void SheetDocument::copyMath(SheetDocument* source, int id)
{
    if (!source || !id)
        return;
    // The formula crosses from one scene to the other as XML in memory; nothing is read here if
    // the source scene cannot write it.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    putXmlRaw(buffer, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (!source->mathScene().putXml(id, buffer, QString()))
        return;
    // Writing left the position at the end of the buffer, so without the rewind the reader would
    // find no data.
    buffer.seek(0);
    try {
        // The formula keeps the id it has in the source, so text formats copied along with that id
        // find it in this sheet too.
        mMathScene->readXml(buffer, nullptr, id);
    } catch (IOException const&) {
        // A formula that does not read back is left out, as one that is gone.
    }
}

void SheetDocument::intrinsicMathBox(QTextFormat const& format, double& width, double& ascent,
                                     double& descent)
{
    // Without a document there is no layout to ask, so the line limit passed on is 0.
    intrinsicMathBox(nullptr, 0, format, width, ascent, descent);
}

void SheetDocument::intrinsicMathBox(QTextDocument* document, int position,
                                     QTextFormat const& format, double& width, double& ascent,
                                     double& descent)
{
    QPaintDevice* device = documentLayout() ? documentLayout()->paintDevice() : nullptr;
    auto* layout =
        document ? qobject_cast<SheetDocumentLayout*>(document->documentLayout()) : nullptr;
    mMathScene->intrinsicMathBox(device, MathFormat(format.toCharFormat()),
                                 layout ? layout->lineLimit(position) : 0, width, ascent, descent);
}

void SheetDocument::drawMath(QPainter* painter, QRectF const& rect, QTextFormat const& format)
{
    // mPaintRect is passed along with the formula's own rectangle; it is the sheet's state and not
    // an argument, so it has to be current before the layout draws.
    mMathScene->drawMathObject(painter, rect, MathFormat(format.toCharFormat()), mPaintRect);
}
