// The formulas of a sheet, by object id.
#ifndef KALIX_SHEET_SHEETDOCUMENTMATH_H
#define KALIX_SHEET_SHEETDOCUMENTMATH_H

#include "styles/style.h"
#include "tark/tark_scene.h"

#include <QRectF>

class MTstream;
class QIODevice;
class QPainter;
class QPaintDevice;
class QString;

namespace Tark {
class MathRootNode;
}

// Until the formula kit's edit scene and readers are in, the scene holds no
// formula: reading answers 0, writing false, measuring zero.
class SheetDocumentMathScene : public Tark::Scene {
public:
    SheetDocumentMathScene() = default;

    void clearContents() {}
    void invalidateAllocations() {}
    bool hasMath(int) const { return false; }
    Tark::MathRootNode* mathNode(int) const { return nullptr; }
    int insertMath(Tark::MathRootNode*, int) { return 0; }
    int readMathContent(MTstream*, char const*, int) { return 0; }
    int readXml(QIODevice&, char const*, int) { return 0; }
    bool putXml(int, QIODevice&, QString const&) { return false; }
    void intrinsicMathBox(QPaintDevice*, MathFormat const&, double& width, double& ascent, double& descent)
    {
        width = ascent = descent = 0;
    }
    void drawMathObject(QPainter*, QRectF const&, MathFormat const&, QRectF const&) {}
};

#endif
