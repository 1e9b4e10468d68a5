// A canvas that writes an SVG 1.1 Tiny document; coordinates are twips.
#ifndef KALIX_TARK_SVG_H
#define KALIX_TARK_SVG_H

#include "tark/tark_filecanvas.h"

#include <set>
#include <string>

namespace Tark {

class SVG_Canvas : public FileCanvas {
public:
    SVG_Canvas(std::ostream& out, Extension const& extension);
    ~SVG_Canvas() override;

    TARK_FILE_WRITER_OVERRIDES;

    virtual void put_header();
    virtual void put_footer();

    void begin_aux_group();
    void put_pen_attr(double offset);
    // Refers to a coloured hatch pattern that ensure_hatch_pattern() wrote.
    void put_brush_attr();

private:
    bool aux_open() const;
    void put_points(Point const* points, unsigned count);
    void put_ellipse(char const* fill, Rect const& r);
    // A hatched fill refers to a copy of its pattern in the brush colour,
    // written before the first element that uses it.
    std::string hatch_pattern_id() const;
    void ensure_hatch_pattern();

    int32_t mClipCounter;
    int32_t mCurrentClip;
    std::set<std::string> mColouredPatterns;
};

}  // namespace Tark

#endif
