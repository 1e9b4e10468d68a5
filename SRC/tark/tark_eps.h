// A canvas that writes Encapsulated PostScript; coordinates are twips.
#ifndef KALIX_TARK_EPS_H
#define KALIX_TARK_EPS_H

#include "tark/tark_filecanvas.h"

#include <vector>

namespace Tark {

// One saved graphics state of the EPS writer.
struct EPS_CanvasState {
    Color ps_color;
    Pen pen;
    Brush brush;
    Font font;
    Color background;
    Color text_color;
    long text_angle;
    Gauge::CharSet char_set;
};

class EPS_Canvas : public FileCanvas {
public:
    enum PSFont { no_font = 0, serif = 1, sans_serif = 2, monospace = 3 };

    EPS_Canvas(std::ostream& out, Extension const& extension);
    ~EPS_Canvas() override;

    TARK_FILE_WRITER_OVERRIDES;

    virtual void put_header();
    virtual void put_footer();
    virtual void put_prolog();
    // Maps a kit font to a PostScript family; matched gets the family name
    // the measuring canvas uses for it.
    virtual PSFont match_font(Font const& font, Font& matched) = 0;

    void set_color(Color c);
    void gsave();
    void grestore();
    void set_brush_pattern(bool select);
    static char const* ps_font_name(PSFont ps, Font const& font);

private:
    void put_points(Point const* points, unsigned count);
    void put_font_line(PSFont ps, Font const& matched);
    void put_string(char const* text, long length);

    Point mClipTranslation;
    Color mPSColor;
    std::vector<EPS_CanvasState*> mStates;
};

}  // namespace Tark

#endif
