// Texts as filled polygons in the x-y plane: glyph outlines from Qt,
// tessellated into triangles.
#pragma once

#include "vrs_text.h"

#include <QFont>

namespace VRS {

// An outline font.  Its lengths are in ems: 1 is the font's pixel size.
class KxPolygonFont : public KxFont {
public:
    const char* className() const override { return "KxPolygonFont"; }
    // Null (and reported) for an unavailable family.
    static KxPolygonFont* searchFont(const std::string& family, bool italic = false,
                                     bool bold = false);
    // Height above and depth below the baseline (both positive), in ems.
    double ascender() const { return mAscent; }
    double descender() const { return mDescent; }
    // Pixel size the outlines are taken at.
    static constexpr int OutlineSize = 128;

private:
    KxPolygonFont() = default;
    double mAscent = 0, mDescent = 0;
};

// A text of filled glyphs lying in its x-y plane (normal +z), scaled by
// scaling and placed with its anchor at position; alignments as for
// KxText (pixel offsets do not apply).  A glyph the tessellator refuses is
// left out.
class KxPolygonText : public KxText {
public:
    KxPolygonText(KxPolygonFont* font = nullptr, const std::string& text = std::string(),
                  int alignH = 0, int alignV = 3, const Vector& position = Vector(),
                  const Vector& scaling = Vector(1, 1, 1));
    const char* className() const override { return "KxPolygonText"; }
    KxPolygonFont* getFont() const { return mFont.get(); }
    void setFont(KxPolygonFont* f) { setField(mFont, f); }
    void setScaling(const Vector& s) { setField(mScaling, s); }
    const Vector& getScaling() const { return mScaling; }
    // Scaled font metrics in scene units: ascender (> 0), descender (> 0)
    // and the advance of the whole text.
    double getAscender() const;
    double getDescender() const;
    double getWidth() const;
    void render(Engine* e) const override;
    Bounds boundingBox(Engine*) override;
    // The placed triangles (three vertices each).
    const std::vector<Vector>& triangles() const;
    // Glyphs left out at the last tessellation.
    int droppedGlyphs() const
    {
        triangles();
        return mCache.dropped;
    }

private:
    struct Cache {
        uint64_t stamp = ~uint64_t(0);
        const void* font = nullptr;
        std::vector<Vector> tris;
        int dropped = 0;
    };
    SO<KxPolygonFont> mFont;
    Vector mScaling;
    mutable Cache mCache;
};

}  // namespace VRS
