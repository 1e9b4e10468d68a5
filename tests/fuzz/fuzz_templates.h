// A template table for the formula fuzz targets: the built-in templates and
// those the given definitions add; the target stops if they do not load.
#pragma once

#include "glyph/math_template.h"
#include "mcode/mt_stream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

inline Tark::TemplateTable* fuzz_template_table(char const* definitions)
{
    auto* tab = new Tark::TemplateTable;
    std::vector<unsigned char> xml(definitions, definitions + std::strlen(definitions));
    MTbufferStream in(xml.data(), unsigned(xml.size()));
    if (!tab->init(in))
        std::abort();
    return tab;
}
