#include "scene3d/scene3d_eps.h"

#include "render2d/render2d_scene.h"
#include "tark/qt/tark_qt_writers.h"
#include "vrs/vrs_text.h"

#include <fontconfig/fontconfig.h>

#include <QFontInfo>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <charconv>
#include <cstring>
#include <strings.h>

namespace Graph3D {

namespace {

// Numbers as a stream in its default state writes them (%g, six digits),
// each with a space after it, then the operator and a line feed: one write
// per line instead of a formatted insertion per number.
template <std::size_t N>
void writeOp(std::ostream& out, double const (&values)[N], char const* op)
{
    char buf[N * 32 + 16];
    char* p = buf;
    for (double v : values) {
        p = std::to_chars(p, buf + sizeof buf, v, std::chars_format::general, 6).ptr;
        *p++ = ' ';
    }
    std::size_t const n = std::strlen(op);
    std::memcpy(p, op, n);
    p += n;
    *p++ = '\n';
    out.write(buf, p - buf);
}

// The kit's header and prolog with the 3D procedures after it.
class HeaderCanvas : public Tark::Qt_EPS_Canvas {
public:
    using Tark::Qt_EPS_Canvas::Qt_EPS_Canvas;
    void put_prolog() override
    {
        Tark::Qt_EPS_Canvas::put_prolog();
        out() << MEPSFeedbackVectorizer::prolog3d;
    }
};

// Whether fontconfig's configuration counts family among the serif
// families: the first generic family its substitution appends decides.
bool isSerifFamily(char const* family)
{
    if (!family || !*family || !FcInit())
        return false;
    FcPattern* pat = FcPatternCreate();
    if (!pat)
        return false;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<FcChar8 const*>(family));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    bool serif = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pat, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        char const* n = reinterpret_cast<char const*>(name);
        if (strcasecmp(n, "serif") == 0) {
            serif = true;
            break;
        }
        if (strcasecmp(n, "sans-serif") == 0 || strcasecmp(n, "monospace") == 0)
            break;
    }
    FcPatternDestroy(pat);
    return serif;
}

}  // namespace

char const* const MEPSFeedbackVectorizer::prolog3d =
    "/MS {moveto show} bind def\n"
    "/P3 {\n"
    "  newpath 0 360 arc\n"
    "  fill\n"
    "} bind def\n"
    "/L3 {\n"
    "  moveto\n"
    "  lineto\n"
    "  stroke\n"
    "} bind def\n"
    "/T3 {\n"
    "  moveto\n"
    "  lineto\n"
    "  lineto\n"
    "  closepath\n"
    "  fill\n"
    "} bind def\n"
    "/size 0 def\n"
    "/F3 {\n"
    "  /size exch def\n"
    "  findfont size scalefont setfont\n"
    "} bind def\n";

MEPSFeedbackVectorizer::MEPSFeedbackVectorizer(std::ostream& out, float pageWidth, float pageHeight,
                                               float pixelWidth, float pixelHeight)
    : MFeedbackVectorizer(pageWidth, pageHeight, pixelWidth, pixelHeight),
      mOut(out)
{}

void MEPSFeedbackVectorizer::putHeader(PlotDom::PlotDocument* document)
{
    // The 2D renderer writes the header, the prolog and the document's
    // titles and legends; without a plot there is only the header to write.
    if (!Graph2d::renderSceneAnnotationsEPS(document, mOut, prolog3d)) {
        HeaderCanvas header(mOut, Tark::Extension(0, 0, long(mPageHeight), long(mPageWidth)));
        header.put_header();
    }
    mOut << "0 " << double(mPageHeight) << " translate\n"
         << "20 -20 scale\n"
         << double(mPageWidth / (mPixelWidth * 20)) << ' '
         << double(mPageHeight / (mPixelHeight * 20)) << " scale\n"
         << mColor[0] / 255.0 << ' ' << mColor[1] / 255.0 << ' ' << mColor[2] / 255.0
         << " setrgbcolor\n"
         << double(mmToCoord(mLineWidth)) << " setlinewidth\n";
}

void MEPSFeedbackVectorizer::putFooter()
{
    mOut << "showpage\n%%EOF\n";
}

float MEPSFeedbackVectorizer::mmToCoord(float mm) const
{
    return mPixelWidth * 1440 * mm / (mPageWidth * 25.4f);
}

void MEPSFeedbackVectorizer::putColor(float r, float g, float b)
{
    int const c[3] = {int(r * 255), int(g * 255), int(b * 255)};
    if (c[0] == mColor[0] && c[1] == mColor[1] && c[2] == mColor[2])
        return;
    std::memcpy(mColor, c, sizeof c);
    writeOp(mOut, {double(r), double(g), double(b)}, "rg");
}

void MEPSFeedbackVectorizer::putLineWidth(float mm)
{
    if (mm == mLineWidth || !(mm > 0))
        return;
    mLineWidth = mm;
    mOut << double(mmToCoord(mm)) << " w\n";
}

void MEPSFeedbackVectorizer::putPoint(MFeedbackNode* node, float size)
{
    if (!(size > 0))
        return;
    putColor(node->r, node->g, node->b);
    writeOp(mOut, {double(node->x), double(node->y), double(mmToCoord(size * 0.5f))}, "P3");
}

void MEPSFeedbackVectorizer::putLine(MFeedbackNode* a, MFeedbackNode* b, float r, float g, float bl)
{
    putColor(r, g, bl);
    writeOp(mOut, {double(a->x), double(a->y), double(b->x), double(b->y)}, "L3");
}

void MEPSFeedbackVectorizer::putTriangle(MFeedbackNode* a, MFeedbackNode* b, MFeedbackNode* c,
                                         float r, float g, float bl)
{
    putColor(r, g, bl);
    writeOp(mOut,
            {double(a->x), double(a->y), double(b->x), double(b->y), double(c->x), double(c->y)},
            "T3");
}

void MEPSFeedbackVectorizer::putText(MFeedbackNode* node, VRS::KxBitmapText* text)
{
    VRS::KxBitmapFont* font = text ? text->getFont() : nullptr;
    if (!font)
        return;
    putColor(node->r, node->g, node->b);
    mOut << '/' << psFontName(font) << ' ' << font->pixelSize() << " F3\n";
    // The node is the anchor the screen aligns the bitmap at.  The string
    // is aligned as on screen: its start, middle or end (by its own width
    // in the printer's font) goes where the screen's is.
    int const rotation = int(font->orientation());
    double const k = text->alignmentH() == 1 ? 0.5 : text->alignmentH() == 2 ? 1.0 : 0.0;
    double const angle = rotation == 45 || rotation == 90 ? rotation : 0;
    double const c = angle == 90 ? 0.0 : angle == 45 ? 0.70710678118654752 : 1.0;
    double const sn = angle == 90 ? 1.0 : angle == 45 ? 0.70710678118654752 : 0.0;
    double const along = k * text->advance();
    double const x = double(node->x) + text->baselineX() + along * c,
                 y = double(node->y) + text->baselineY() + along * sn;
    std::string const& s = text->text();
    if (angle == 0) {
        mOut << x << ' ' << y << " m\n(";
        psPutString(s.data(), unsigned(s.size()));
        if (k > 0)
            mOut << ") dup stringwidth pop " << -k << " mul 0 rmoveto Tj\n";
        else
            mOut << ") Tj\n";
        return;
    }
    mOut << '(';
    psPutString(s.data(), unsigned(s.size()));
    if (k > 0)
        mOut << ") dup stringwidth pop " << k << " mul dup " << c << " mul " << x
             << " exch sub exch " << sn << " mul " << y << " exch sub " << angle << " Tr\n";
    else
        mOut << ") " << x << ' ' << y << ' ' << angle << " Tr\n";
}

char const* MEPSFeedbackVectorizer::psFontName(VRS::KxBitmapFont* font)
{
    static char name[8];
    std::strcpy(name, "He");
    if (!font)
        return name;
    // The resolved family decides: Qt's style hint only echoes the request.
    QPixmap pixmap(1, 1);
    QPainter painter(&pixmap);
    painter.setFont(font->qfont());
    QFontInfo const info = painter.fontInfo();
    QByteArray const family = info.family().toLocal8Bit();
    if (info.fixedPitch())
        std::strcpy(name, "Co");
    else if (isSerifFamily(family.constData()))
        std::strcpy(name, "Ti");
    if (info.weight() > 50)
        std::strcat(name, "B");
    if (info.italic())
        std::strcat(name, "I");
    return name;
}

void MEPSFeedbackVectorizer::psPutString(char const* text, unsigned int length)
{
    // Texts are drawn from UTF-8; the kit's fonts take Latin-1 codes.
    QString const s = QString::fromUtf8(text, int(length));
    static char const digits[] = "01234567";
    for (QChar const ch : s) {
        unsigned const c = ch.unicode();
        if (c == '(' || c == ')' || c == '\\') {
            mOut << '\\' << char(c);
        } else if (c >= 32 && c <= 126) {
            mOut << char(c);
        } else if (c <= 255) {
            // Always three digits, so that a digit after the code is not read as part of it.
            mOut << '\\' << digits[(c >> 6) & 7] << digits[(c >> 3) & 7] << digits[c & 7];
        }
    }
}

}  // namespace Graph3D
