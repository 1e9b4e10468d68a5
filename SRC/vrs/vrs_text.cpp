/*
 * Turns strings into one-bit bitmaps with Qt and draws them through OpenGL at a point of the
 * scene. A font comes from searchFont, which checks the family against Qt's font database and
 * hands out a live font with equal values before making another. A text rasterises itself the
 * first time its bitmap is asked for, and drawing, measuring and pixel queries all read that
 * cached result until the text or its font changes. Font lookups need a running QGuiApplication,
 * because the table of known families connects to it.
 */
#include "vrs_text.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace VRS {

namespace {

constexpr int MaxPixelSize = 2048;
// Larger bitmaps are refused rather than allocated.
constexpr double MaxBitmapPixels = 64.0 * 1024 * 1024;

// Metric-compatible families for the classic names, then the sans family
// that stands in for the old dialog font.
void ensureSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto add = [](const char* name, QStringList subs) {
        // Substitutes already registered keep their precedence: insertSubstitution appends, and a
        // name present in any letter case is skipped.
        QStringList have = QFont::substitutes(name);
        for (const QString& s : subs)
            if (!have.contains(s, Qt::CaseInsensitive))
                QFont::insertSubstitution(name, s);
    };
    add("Times", {"Liberation Serif", "DejaVu Serif"});
    add("Helvetica", {"Liberation Sans", "DejaVu Sans"});
    add("Courier", {"Liberation Mono", "DejaVu Sans Mono"});
    add("MS Sans Serif", {"DejaVu Sans", "Liberation Sans"});
}

bool installed(const QString& family)
{
    for (QString f : QFontDatabase().families()) {
        int bracket = f.indexOf(" [");  // "Family [Foundry]"
        if (bracket > 0)
            f.truncate(bracket);
        if (f.compare(family, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The answers given so far, by family name; forgotten when the
// application's fonts change.  Asking the font database is slow, and every
// object of a scene asks for its title font.
std::map<std::string, bool>& knownFamilies()
{
    // Never deleted, so references to the map stay valid; a font change empties it in place. The
    // connection is made once, with the map, and needs qGuiApp to exist, which fontAvailable
    // checks first.
    static std::map<std::string, bool>* known = nullptr;
    if (!known) {
        known = new std::map<std::string, bool>;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] { known->clear(); });
    }
    return *known;
}

// The bitmap fonts alive, which searchFont hands out again.
std::vector<KxBitmapFont*>& liveFonts()
{
    // Plain pointers that keep no font alive; each font takes itself out in its destructor. The
    // vector is never deleted, so a font destroyed during program exit still finds it.
    static auto* live = new std::vector<KxBitmapFont*>;
    return *live;
}

}  // namespace

// The style flags have no influence on the answer. Answers are stored under the family as passed,
// before trimming, while the lack of an application is reported without being stored, so a later
// call can succeed.
bool KxFont::fontAvailable(const std::string& family, bool, bool)
{
    if (!QGuiApplication::instance()) {
        VRS_REPORT("fonts need a running application", "QGuiApplication");
        return false;
    }
    ensureSubstitutes();
    auto& known = knownFamilies();
    if (auto it = known.find(family); it != known.end())
        return it->second;
    QString name = QString::fromStdString(family).trimmed();
    bool found = false;
    if (!name.isEmpty()) {
        found = installed(name);
        for (const QString& s : QFont::substitutes(name))
            found = found || installed(s);
    }
    known[family] = found;
    return found;
}

bool KxFont::open(const std::string& family, bool italic, bool bold, int pixelSize)
{
    if (!fontAvailable(family, italic, bold)) {
        VRS_REPORT("font not available: " + family, "fontAvailable");
        return false;
    }
    mFamily = family;
    mFont = QFont(QString::fromStdString(family));
    mFont.setPixelSize(pixelSize);
    mFont.setItalic(italic);
    mFont.setBold(bold);
    return true;
}

KxBitmapFont* KxBitmapFont::searchFont(const std::string& family, bool italic, bool bold,
                                       int pixelSize, Orientation orientation, int dpiX, int dpiY)
{
    if (pixelSize < 1 || pixelSize > MaxPixelSize) {
        VRS_REPORT("font pixel size out of range: " + std::to_string(pixelSize),
                   "1 <= pixelSize <= 2048");
        return nullptr;
    }
    if (orientation != Horizontal && orientation != Diagonal && orientation != Vertical) {
        VRS_REPORT("unknown font orientation " + std::to_string(int(orientation)), "0, 45 or 90");
        return nullptr;
    }
    // Replaced before the search, so requests for 0 and for 96 find the same font. The resolution
    // is only recorded and compared; pixelSize is not scaled by it.
    dpiX = dpiX > 0 ? dpiX : 96;
    dpiY = dpiY > 0 ? dpiY : 96;
    // A font never changes once made: one alive with these values serves.
    for (KxBitmapFont* live : liveFonts())
        if (live->mFamily == family && live->italic() == italic && live->bold() == bold &&
            live->pixelSize() == pixelSize && live->mOrientation == orientation &&
            live->mDpiX == dpiX && live->mDpiY == dpiY)
            return live;
    std::unique_ptr<KxBitmapFont> f(new KxBitmapFont);
    if (!f->open(family, italic, bold, pixelSize))
        return nullptr;
    // Set before the metrics are taken, so that they are measured with the same font that bitmap()
    // draws with.
    f->mFont.setStyleStrategy(QFont::NoAntialias);
    QFontMetrics fm(f->mFont);
    f->mHeight = fm.height();
    f->mDescent = fm.descent();
    f->mOrientation = orientation;
    f->mDpiX = dpiX;
    f->mDpiY = dpiY;
    // Listed only once every field the search compares is set; a font whose open fails is deleted
    // without ever having been listed.
    liveFonts().push_back(f.get());
    return f.release();
}

KxBitmapFont::~KxBitmapFont()
{
    auto& live = liveFonts();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

KxText::KxText(const std::string& text, int alignH, int alignV, const Vector& position, int offsetX,
               int offsetY)
    : mText(text),
      mAlignH(0),
      mAlignV(3),
      mPos(position),
      mOffX(offsetX),
      mOffY(offsetY)
{
    // The setters refuse values out of range, so the initial 0 and 3 remain for a bad argument:
    // alignV 7 is reported and leaves the baseline alignment.
    setAlignmentH(alignH);
    setAlignmentV(alignV);
}

void KxText::setAlignmentH(int a)
{
    setAlignment(mAlignH, a, 2, "horizontal", "0, 1 or 2");
}

void KxText::setAlignmentV(int a)
{
    setAlignment(mAlignV, a, 3, "vertical", "0 to 3");
}

void KxText::setAlignment(int& field, int a, int last, const char* which, const char* range)
{
    if (a < 0 || a > last) {
        VRS_REPORT("unknown " + std::string(which) + " alignment " + std::to_string(a), range);
        return;
    }
    field = a;
    modified();
}

KxBitmapText::KxBitmapText(KxBitmapFont* font, const std::string& text, int alignH, int alignV,
                           const Vector& position, int offsetX, int offsetY)
    : KxText(text, alignH, alignV, position, offsetX, offsetY),
      mFont(font),
      mMarker(MarkerRegistry::mark(this, MarkerRegistry::Text))
{}

KxBitmapText::~KxBitmapText()
{
    MarkerRegistry::unmark(this);
}

// Rebuilds when the modification stamp or the font pointer differs from the cached one. Failures
// are cached too, as a bitmap of zero size, so an oversized text is reported once per change and
// not at each draw. The returned reference is overwritten by the next rebuild.
const KxBitmapText::Bitmap& KxBitmapText::bitmap() const
{
    if (mBitmap.stamp == modificationStamp() && mBitmap.font == mFont.get())
        return mBitmap;
    Bitmap b;
    b.stamp = modificationStamp();
    b.font = mFont.get();
    if (!mFont || text().empty())
        return mBitmap = b;
    QString s = QString::fromUtf8(text().c_str());
    QFontMetrics fm(mFont->qfont());
    double w = fm.horizontalAdvance(s), h = fm.height(), ascent = fm.ascent();
    if (w <= 0)
        return mBitmap = b;
    // Anchor in the text's own pixels (y down from the top).
    double ax = alignmentH() == 0 ? 0 : alignmentH() == 1 ? w / 2 : w;
    // With h 20 and ascent 16, bottom gives 20, centre 10, top 0 and baseline 16.
    double ay = alignmentV() == 0 ? h : alignmentV() == 1 ? h / 2 : alignmentV() == 2 ? 0 : ascent;
    QTransform turn;
    turn.rotate(-double(mFont->orientation()));  // counter-clockwise on screen
    QRectF box = turn.mapRect(QRectF(0, 0, w, h));
    // Turning can leave negative coordinates, so the box is shifted to start at 0, 0. A text of
    // 100 x 20 turned by 90 degrees covers x 0..20 and y -100..0; moved down by 100 it fills a 20
    // x 100 image and reads upward.
    QTransform full = turn * QTransform::fromTranslate(-box.left(), -box.top());
    // Tested on the doubles, before the size is converted to int and the image allocated.
    if (box.width() * box.height() > MaxBitmapPixels) {
        VRS_REPORT("text too large for a bitmap", "bitmap size");
        return mBitmap = b;
    }
    QImage img(int(std::ceil(box.width())), int(std::ceil(box.height())),
               QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return mBitmap = b;
    b.width = img.width();
    b.height = img.height();
    img.fill(0);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setTransform(full);
        p.setFont(mFont->qfont());
        p.setPen(Qt::white);
        p.drawText(QPointF(0, ascent), s);
    }
    QPointF a = full.map(QPointF(ax, ay));
    // glBitmap puts the lower left corner at the raster position minus this anchor, so subtracting
    // an offset moves the text right or up. With height 20, a.y() 16 and offsetY 5, ay is -1 and
    // the bitmap starts one pixel above the point.
    b.ax = a.x() - offsetX();
    b.ay = b.height - a.y() - offsetY();
    QPointF const base = full.map(QPointF(0, ascent));
    b.bx = base.x() - b.ax;
    b.by = b.height - base.y() - b.ay;
    b.advance = w;
    b.rowBytes = (b.width + 7) / 8;
    b.bits.assign(size_t(b.rowBytes) * b.height, 0);
    for (int row = 0; row < b.height; ++row) {
        // QImage stores its top row first and glBitmap expects the bottom row first, so rows are
        // read in reverse. Pixel x 10 goes to byte 1 under mask 0x20.
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(b.height - 1 - row));
        for (int x = 0; x < b.width; ++x)
            if (qAlpha(line[x]) > 127)
                b.bits[size_t(row) * b.rowBytes + x / 8] |= 0x80 >> (x % 8);
    }
    return mBitmap = b;
}

Area KxBitmapText::getPixelBox() const
{
    const Bitmap& b = bitmap();
    if (b.width == 0 || b.height == 0)
        return Area();
    // The lower left corner relative to the anchor; lround takes halves away from zero, so an ax
    // of 12.5 gives -13.
    return Area(int(std::lround(-b.ax)), int(std::lround(-b.ay)), b.width, b.height);
}

bool KxBitmapText::bit(int x, int y) const
{
    const Bitmap& b = bitmap();
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return false;
    return b.bits[size_t(y) * b.rowBytes + x / 8] & (0x80 >> (x % 8));
}

void KxBitmapText::render(Engine* e) const
{
    if (!e || !e->drawsGL())
        return;
    const Bitmap& b = bitmap();
    if (b.width == 0 || b.height == 0)
        return;
    // The raster colour is taken here: lit, it would be the lights' colour
    // instead of the text's.
    const GLboolean lit = glIsEnabled(GL_LIGHTING);
    if (lit)
        glDisable(GL_LIGHTING);
    glRasterPos3d(position().x, position().y, position().z);
    if (lit)
        glEnable(GL_LIGHTING);
    GLboolean valid = GL_FALSE;
    // An anchor clipped by the view makes the raster position invalid, and GL then draws no
    // bitmap. Returning here also keeps the pass-through markers from appearing without a bitmap
    // token after them.
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid)
        return;
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode == GL_FEEDBACK) {
        glPassThrough(GLfloat(MarkerRegistry::TextFollows));
        glPassThrough(GLfloat(mMarker));
    }
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows are packed to whole bytes without padding: 10 pixels take 2 bytes, where GL's default
    // alignment of 4 would step by 4. The attribute push and pop keep these settings from reaching
    // the caller.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glBitmap(b.width, b.height, GLfloat(b.ax), GLfloat(b.ay), 0, 0, b.bits.data());
    glPopClientAttrib();
}

}  // namespace VRS
