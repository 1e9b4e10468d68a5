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
};

// A Qt font at a pixel size, for texts turned by 0, 45 or 90 degrees
// (counter-clockwise).
class KxBitmapFont : public KxFont {
public:
    enum Orientation { Horizontal = 0, Diagonal = 45, Vertical = 90 };
    const char* className() const override { return "KxBitmapFont"; }
    // Null (and reported) for an unavailable family, a pixel size outside
    // 1..2048 or an unknown orientation.
    static KxBitmapFont* searchFont(const std::string& family, bool italic, bool bold,
                                    int pixelSize, Orientation orientation = Horizontal,
                                    int dpiX = 96, int dpiY = 96);
    const QFont& qfont() const { return font_; }
    const std::string& family() const { return family_; }
    bool italic() const { return font_.italic(); }
    bool bold() const { return font_.bold(); }
    int pixelSize() const { return font_.pixelSize(); }
    // Line height and descent in pixels (of the unturned font).
    int height() const { return height_; }
    int descent() const { return descent_; }
    Orientation orientation() const { return orientation_; }
    int dpiX() const { return dpiX_; }
    int dpiY() const { return dpiY_; }

private:
    KxBitmapFont() = default;
    QFont font_;
    std::string family_;
    int height_ = 0, descent_ = 0, dpiX_ = 96, dpiY_ = 96;
    Orientation orientation_ = Horizontal;
};

// A text anchored at a point.  Horizontal alignment: 0 left, 1 centre,
// 2 right; vertical: 0 top, 1 centre, 2 bottom, 3 baseline.  The offsets
// move it by pixels (y upward).
class KxText : public Shape {
public:
    KxText(const std::string& text = std::string(), int alignH = 0, int alignV = 3,
           const Vector& position = Vector(), int offsetX = 0, int offsetY = 0);
    const char* className() const override { return "KxText"; }
    void setText(const std::string& t)
    {
        text_ = t;
        modified();
    }
    const std::string& text() const { return text_; }
    std::size_t getLength() const { return text_.size(); }
    void setAlignmentH(int a);
    void setAlignmentV(int a);
    int alignmentH() const { return alignH_; }
    int alignmentV() const { return alignV_; }
    void setPosition(const Vector& p)
    {
        pos_ = p;
        modified();
    }
    const Vector& position() const { return pos_; }
    void setOffset(int x, int y)
    {
        offX_ = x;
        offY_ = y;
        modified();
    }
    int offsetX() const { return offX_; }
    int offsetY() const { return offY_; }
    Bounds boundingBox(Engine*) override { return Bounds(pos_, pos_); }

private:
    std::string text_;
    int alignH_, alignV_;
    Vector pos_;
    int offX_, offY_;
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
    KxBitmapFont* getFont() const { return font_.get(); }
    void setFont(KxBitmapFont* f)
    {
        font_ = f;
        modified();
    }
    uint32_t markerId() const { return marker_; }
    void render(Engine* e) const override;
    // The bitmap for the current text and font (built on demand): its size
    // and the anchor inside it, in pixels from its lower left corner.
    int bitmapWidth() const;
    int bitmapHeight() const;
    double anchorX() const;
    double anchorY() const;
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
        std::vector<unsigned char> bits;  // rows bottom up, most significant bit first
    };
    const Bitmap& bitmap() const;
    SO<KxBitmapFont> font_;
    uint32_t marker_;
    mutable Bitmap bitmap_;
};

}  // namespace VRS
