/*
 * Supplies the measuring side of the EPS and SVG writers: it builds the 1440 dpi canvas they take
 * metrics from and settles which font family a text run is given. Both writers fall back to the
 * gauge's current font when a request has no spec, then look the name up among the generic
 * families. They differ for other names: EPS forces each into one of three families by asking Qt
 * and fontconfig, while SVG keeps the name as it is.
 */
#include "tark/qt/tark_qt_writers.h"

#include <QFont>
#include <QFontInfo>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace Tark {

namespace {

// The generic family a kit family name stands for, or null.
char const* generic_family(char const* name, EPS_Canvas::PSFont& ps)
{
    if (strcmp(name, "serif") == 0) {
        ps = EPS_Canvas::serif;
        return "Serif";
    }
    if (strcmp(name, "sans-serif") == 0) {
        ps = EPS_Canvas::sans_serif;
        return "Sans Serif";
    }
    if (strcmp(name, "monospace") == 0) {
        ps = EPS_Canvas::monospace;
        return "Monospace";
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Qt_Pixmap_Canvas> make_measuring_canvas()
{
    std::unique_ptr<Qt_Pixmap_Canvas> g(new Qt_Pixmap_Canvas(Extension(0, 0, 1, 1), nullptr, 1440));
    // Copied first, because font() returns a reference into the canvas that the next call changes.
    Font const own = g->font();
    g->font(own, Gauge::windows1252, g->text_angle());
    return g;
}

bool is_sans_serif_family(char const* family)
{
    if (!family || !FcInit())
        return false;
    FcPattern* pat = FcNameParse(reinterpret_cast<FcChar8 const*>("sans-serif"));
    if (!pat)
        return false;
    // Substitution expands the one generic name into the configured list of families, which the
    // loop then walks by index.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    bool found = false;
    FcChar8* name = nullptr;
    for (int i = 0; !found && FcPatternGetString(pat, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        found = strcasecmp(reinterpret_cast<char const*>(name), family) == 0;
    // The names point into the pattern, so it is destroyed only after the last comparison.
    FcPatternDestroy(pat);
    return found;
}

// ---------------------------------------------------------------- EPS

EPS_Canvas::PSFont Qt_EPS_Canvas::match_font(Font const& f, Font& matched)
{
    FontSpec* spec = f.spec() ? f.spec() : mGauge->font().spec();
    PSFont ps = serif;
    char const* family = generic_family(spec->name(), ps);
    if (!family) {
        QFontInfo const info(QFont(QString::fromLocal8Bit(spec->name())));
        QByteArray const resolved = info.family().toLocal8Bit();
        // Pitch is tested before the sans-serif list, so a fixed-pitch family found in that list
        // still becomes monospace.
        if (info.fixedPitch()) {
            ps = monospace;
            family = "Monospace";
        } else if (is_sans_serif_family(spec->name()) ||
                   is_sans_serif_family(resolved.constData())) {
            ps = sans_serif;
            family = "Sans Serif";
        } else {
            ps = serif;
            family = "Serif";
        }
    }
    matched.spec(spec);  // a second holder: the rename below copies
    matched.spec(matched.spec()->name(family));
    return ps;
}

// ---------------------------------------------------------------- SVG

void Qt_SVG_Canvas::font(Font const& f)
{
    FontSpec* spec = f.spec() ? f.spec() : mGauge->font().spec();
    EPS_Canvas::PSFont ps = EPS_Canvas::no_font;
    char const* family = generic_family(spec->name(), ps);
    Font chosen(spec);  // a second holder: the rename below copies
    if (family)
        chosen.spec(chosen.spec()->name(family));
    mGauge->font(chosen, local8bit, 0);
}

}  // namespace Tark
