// The vector export written as Encapsulated PostScript: the formula kit's
// header and prolog with the 3D procedures, set-up lines that make one unit
// one feedback pixel, then one line per primitive.
#ifndef KALIX_SCENE3D_EPS_H
#define KALIX_SCENE3D_EPS_H

#include "scene3d/scene3d_feedback.h"

#include <ostream>

namespace PlotDom {
class PlotDocument;
}
namespace VRS {
class KxBitmapFont;
}

namespace Graph3D {

class MEPSFeedbackVectorizer : public MFeedbackVectorizer {
public:
    // The 3D procedures, written inside the prolog after the kit's.
    static char const* const prolog3d;

    MEPSFeedbackVectorizer(std::ostream& out, float pageWidth, float pageHeight, float pixelWidth,
                           float pixelHeight);

    void putPoint(MFeedbackNode* node, float size) override;
    void putLineWidth(float width) override;
    void putLine(MFeedbackNode* a, MFeedbackNode* b, float r, float g, float bl) override;
    void putTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c, float r, float g,
                     float bl) override;
    void putText(MFeedbackNode* node, VRS::KxBitmapText* text) override;

    void putHeader(PlotDom::PlotDocument* document);
    void putFooter();

    void putColor(float r, float g, float b);
    float mmToCoord(float mm) const;
    static char const* psFontName(VRS::KxBitmapFont* font);
    void psPutString(char const* text, unsigned int length);

private:
    std::ostream& mOut;
    float mLineWidth = 0.3f;
    int mColor[3] = {0, 0, 0};
};

}  // namespace Graph3D

#endif
