// Fonts and texts drawn as bitmaps at a point of the scene.
#pragma once

#include "vrs_scene.h"

#include <QFont>

#include <string>

namespace VRS {

class KxFont : public SharedObj {
public:
    const char* className() const override { return "KxFont"; }
    // True for installed families and for names whose substitutes (Times,
    // Helvetica, Courier, "MS Sans Serif" among them) are installed.
    static bool fontAvailable(const std::string& family, bool italic = false, bool bold = false);
    const QFont& qfont() const { return mFont; }
    const std::string& family() const { return mFamily; }

protected:
    // False, and reported, for a family fontAvailable denies; else the
    // family and a Qt font of it at the pixel size and style.
    bool open(const std::string& family, bool italic, bool bold, int pixelSize);

    QFont mFont;
    std::string mFamily;
};

// A Qt font at a pixel size, for texts turned by 0, 45 or 90 degrees
// (counter-clockwise).
class KxBitmapFont : public KxFont {
public:
    enum Orientation { Horizontal = 0, Diagonal = 45, Vertical = 90 };
    const char* className() const override { return "KxBitmapFont"; }
    // Null (and reported) for an unavailable family, a pixel size outside
    // 1..2048 or an unknown orientation.  A font alive with the same values
    // is handed out again.
    static KxBitmapFont* searchFont(const std::string& family, bool italic, bool bold,
                                    int pixelSize, Orientation orientation = Horizontal,
                                    int dpiX = 96, int dpiY = 96);
    bool italic() const { return mFont.italic(); }
    bool bold() const { return mFont.bold(); }
    int pixelSize() const { return mFont.pixelSize(); }
    // Line height and descent in pixels (of the unturned font).
    int height() const { return mHeight; }
    int descent() const { return mDescent; }
    Orientation orientation() const { return mOrientation; }
    int dpiX() const { return mDpiX; }
    int dpiY() const { return mDpiY; }

    ~KxBitmapFont() override;

private:
    KxBitmapFont() = default;
    int mHeight = 0, mDescent = 0, mDpiX = 96, mDpiY = 96;
    Orientation mOrientation = Horizontal;
};

// A text anchored at a point.  Horizontal alignment: 0 left, 1 centre,
// 2 right; vertical: 0 bottom, 1 centre, 2 top, 3 baseline (the anchor
// lies on that edge of the text, so bottom puts the text above it).  The offsets
// move it by pixels (y upward).
class KxText : public Shape {
public:
    KxText(const std::string& text = std::string(), int alignH = 0, int alignV = 3,
           const Vector& position = Vector(), int offsetX = 0, int offsetY = 0);
    const char* className() const override { return "KxText"; }
    void setText(const std::string& t) { setField(mText, t); }
    const std::string& text() const { return mText; }
    std::size_t getLength() const { return mText.size(); }
    void setAlignmentH(int a);
    void setAlignmentV(int a);
    int alignmentH() const { return mAlignH; }
    int alignmentV() const { return mAlignV; }
    void setPosition(const Vector& p) { setField(mPos, p); }
    const Vector& position() const { return mPos; }
    void setOffset(int x, int y)
    {
        mOffX = x;
        mOffY = y;
        modified();
    }
    int offsetX() const { return mOffX; }
    int offsetY() const { return mOffY; }
    Bounds boundingBox(Engine*) override { return Bounds(mPos, mPos); }

private:
    // Stores alignment a, from 0 to last, in field; reports any other.
    void setAlignment(int& field, int a, int last, const char* which, const char* range);

    std::string mText;
    int mAlignH, mAlignV;
    Vector mPos;
    int mOffX, mOffY;
};

// A text rasterised by Qt into a one-bit bitmap and drawn with glBitmap
// at the raster position of its point, in the current colour.  It holds a
// marker id while it lives; in feedback mode it announces itself with the
// pass-through values 1 and that id before its bitmap token.
class KxBitmapText : public KxText {
public:
    KxBitmapText(KxBitmapFont* font = nullptr, const std::string& text = std::string(),
                 int alignH = 0, int alignV = 3, const Vector& position = Vector(), int offsetX = 0,
                 int offsetY = 0);
    ~KxBitmapText() override;
    // Each text owns its marker id.
    KxBitmapText(const KxBitmapText&) = delete;
    KxBitmapText& operator=(const KxBitmapText&) = delete;
    const char* className() const override { return "KxBitmapText"; }
    KxBitmapFont* getFont() const { return mFont.get(); }
    void setFont(KxBitmapFont* f) { setField(mFont, f); }
    uint32_t markerId() const { return mMarker; }
    void render(Engine* e) const override;
    // The bitmap for the current text and font (built on demand): its size
    // and the anchor inside it, in pixels from its lower left corner.
    int bitmapWidth() const { return bitmap().width; }
    int bitmapHeight() const { return bitmap().height; }
    double anchorX() const { return bitmap().ax; }
    double anchorY() const { return bitmap().ay; }
    // Where the text's baseline starts, in pixels from the anchor (y
    // upward, offsets included): the point a vector writer draws the
    // string from to match the bitmap.
    double baselineX() const { return bitmap().bx; }
    double baselineY() const { return bitmap().by; }
    // The string's advance along its baseline, in pixels.
    double advance() const { return bitmap().advance; }
    // The drawn pixels relative to the anchor's pixel (x, y of the lower
    // left corner, y upward; offsets included); empty for no text or font.
    Area getPixelBox() const;
    // Whether the bitmap pixel (x, y from the lower left) is set.
    bool bit(int x, int y) const;

private:
    struct Bitmap {
        uint64_t stamp = ~uint64_t(0);
        const void* font = nullptr;
        int width = 0, height = 0, rowBytes = 0;
        double ax = 0, ay = 0;
        double bx = 0, by = 0, advance = 0;
        std::vector<unsigned char> bits;  // rows bottom up, most significant bit first
    };
    const Bitmap& bitmap() const;
    SO<KxBitmapFont> mFont;
    uint32_t mMarker;
    mutable Bitmap mBitmap;
};

}  // namespace VRS
