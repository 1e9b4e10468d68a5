// The formulas of a sheet: one formula scene holding every formula root side
// by side, found by object id, read from typeset kernel output and formula
// XML, written as formula XML, measured and drawn for the text layout.
#ifndef KALIX_SHEET_SHEETDOCUMENTMATH_H
#define KALIX_SHEET_SHEETDOCUMENTMATH_H

#include "mathedit/math_edit_scene.h"
#include "styles/style.h"
#include "tark/qt/tark_qt_canvas.h"

#include <QColor>
#include <QHash>
#include <QRectF>
#include <QString>
#include <QVector>

#include <vector>

class MTstream;
class QIODevice;
class QPainter;
class QPaintDevice;

namespace Tark {
class MathRootNode;
class Placement;
}  // namespace Tark

class SheetDocumentMathScene : public Tark::MathEditScene {
public:
    SheetDocumentMathScene();
    ~SheetDocumentMathScene() override;

    Tark::Glyph* glyph() override;
    void select_root() override {}
    bool query_array_dimensions(unsigned&, unsigned&, char const*) override { return false; }

    void clearContents();
    void invalidateAllocations();
    bool hasMath(int id) const { return mIds.contains(id); }
    Tark::MathRootNode* mathNode(int id) const;
    // Registers root under id (again, when the id is taken).
    int insertMath(Tark::MathRootNode* root, int id);
    // One MathContent value; id, or 0 with nothing registered. text gets
    // the value's text part.
    int readMathContent(MTstream* stream, char const* kernelType, int id, QString* text = nullptr);
    bool writeMathContent(int id, MTstream* stream);
    // One formula XML document; id, or 0 when the formula is refused.
    // Throws IOException 2 or 5 for a device that fails or holds no XML.
    int readXml(QIODevice& device, char const* kernelType, int id);
    // The formula under the style name, then a line feed; false when there
    // is no such formula. Throws IOException 3 when the device refuses.
    bool putXml(int id, QIODevice& device, QString const& styleName);

    void setMathStyle(MathFormat const& format);
    // The box of the formula; one wider than limit (when limit > 0) is
    // broken into lines that stand one under the other: its width is that
    // of the widest line, the lines below lengthen its descent.
    void intrinsicMathBox(QPaintDevice* device, MathFormat const& format, double limit,
                          double& width, double& ascent, double& descent);
    void drawMathObject(QPainter* painter, QRectF const& rect, MathFormat const& format,
                        QRectF const& paintRect);
    // The page being printed, in the coordinates of the sheet; a null
    // rectangle when no page is.
    void setPage(QRectF const& page) { mPage = page; }
    // A PNG "math<number>.png" in folder (ending in "/"); empty on failure.
    // The formula is broken into lines no wider than limit, when limit > 0.
    QString exportHtmlImage(MathFormat const& format, int number, QString const& folder,
                            QColor const& background, double limit = 0);

private:
    // The formula of the format's id, laid out afresh when its format
    // changed since it was last measured or drawn.
    Tark::MathRootNode* checkFormat(MathFormat const& format);
    // checkFormat's formula with the format's style set, ready to measure
    // or draw; null without a view or a formula.
    Tark::MathRootNode* styledFormula(MathFormat const& format);
    void measure(Tark::Gauge* gauge, Tark::MathRootNode* root, Tark::Box& box);

    // One line of a broken formula: the stretch [from, to) of the formula
    // laid out on one line, drawn indent from the left.
    struct Piece {
        long from, to, indent;
    };
    // The lines of the formula (box as laid out on one line) within limit;
    // a single line when it fits or cannot be broken.
    QVector<Piece> pieces(Tark::Gauge* gauge, Tark::MathRootNode* root, Tark::Box const& box,
                          long limit);
    // How many lines pieces() gives, and the width of the widest with its
    // indent.
    void lineCount(Tark::Gauge* gauge, Tark::MathRootNode* root, Tark::Box const& box, long limit,
                   long& count, long& widest);
    static long lineStep(Tark::Box const& box);

    // Where the formula may break for lines of at most limit, ascending,
    // and what they make of it, found once.
    struct Breaks {
        Tark::Box box;
        long limit = 0;
        std::vector<long> at;
        bool counted = false;
        long count = 0;
        long widest = 0;
        bool listed = false;
        QVector<Piece> lines;
    };
    Breaks& breaks(Tark::Gauge* gauge, Tark::MathRootNode* root, Tark::Box const& box, long limit);
    // Calls each(piece) for the lines of b in order.
    template <class Each>
    static void walkPieces(Breaks const& b, Each each);
    QHash<Tark::MathRootNode*, std::vector<Breaks>> mBreaks;
    // The limits recent measurements broke each formula at, by the width
    // they reported, so that drawing breaks it the same way.
    struct Measured {
        Tark::Box box;
        long limit, width;
    };
    QHash<Tark::MathRootNode*, QVector<Measured>> mMeasured;

    Tark::Placement* mRoot;
    QHash<int, int> mIds;
    QHash<int, MathFormat> mFormats;
    Tark::Qt_Pixmap_Canvas mCanvas;
    QRectF mPage;
};

#endif
