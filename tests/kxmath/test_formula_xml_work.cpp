// Work of the formula XML reader on long texts, counted as the bytes it
// allocates.
#include "content_test_support.h"
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "mathedit/math_xml.h"
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {
std::size_t g_allocated = 0;
bool g_counting = false;
} // namespace

void* operator new(std::size_t n)
{
    if (g_counting)
        g_allocated += n;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace Tark;

// A string with many named characters is read in work proportional to its
// length: its text is not copied again for every character.
TEST(FormulaXmlWork, LongTextsWithNamedCharactersReadInLinearWork)
{
    TemplateTable table;
    auto bytes_for = [&](int n) {
        std::string x = "<math xmlns=\"" + std::string(MathEditContentHandler::nameSpace()) + "\"><str>";
        for (int i = 0; i < n; ++i)
            x += "a<chr nm=\"lpar\" />";
        x += "</str></math>";
        MathEditContentHandler h(&table);
        Xml::Parser p(&h, true, nullptr);
        g_allocated = 0;
        g_counting = true;
        bool const ok = p.parse(x.data(), unsigned(x.size()), true);
        g_counting = false;
        EXPECT_TRUE(ok);
        Mut::Ref<MathRootNode> r(h.node());
        EXPECT_TRUE(r);
        EXPECT_EQ(r ? r->node()->text().length() : 0u, unsigned(2 * n));
        return g_allocated;
    };
    std::size_t const small = bytes_for(1000), large = bytes_for(8000);
    // Eight times the text may take eight times the bytes and some more,
    // not sixty-four times.
    EXPECT_LT(large, 16 * small) << small << " bytes for 1000 characters, " << large << " for 8000";
}
