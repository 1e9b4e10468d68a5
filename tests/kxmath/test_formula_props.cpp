// Seeded property tests of the formula model: layout after changes, and
// sequences of edits checked against snapshots.
#include "content_test_support.h"
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "math_test_support.h"
#include "mathedit/math_edit_scene.h"
#include "mathedit/math_xml.h"
#include "mcode/mt_stream.h"
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tark;

namespace {

class Scene : public MathEditScene {
public:
    bool query_array_dimensions(unsigned&, unsigned&, char const*) override { return false; }
    void select_root() override {}
};

// The shipped template definitions, a scene for the style and a canvas.
struct Shipped {
    Shipped()
    {
        std::string const xml = MathTest::slurp(MathTest::fixture_path("../../share/ui/mathcontent.xml"));
        std::vector<unsigned char> b(xml.begin(), xml.end());
        MTbufferStream in(b.data(), unsigned(b.size()));
        ok = scene.template_table().init(in);
    }

    Mut::Ref<MathRootNode> read(std::string const& inner)
    {
        std::string const x = "<math xmlns=\"" + std::string(MathEditContentHandler::nameSpace()) + "\">" + inner +
                              "</math>";
        MathEditContentHandler h(&scene.template_table());
        Xml::Parser p(&h, true, nullptr);
        try {
            if (!p.parse(x.data(), unsigned(x.size()), true))
                return nullptr;
        } catch (BadMathEditContent const&) {
            return nullptr;
        }
        return Mut::Ref<MathRootNode>(h.node());
    }

    Box request(MathRootNode* r)
    {
        GlyphContext ctx(&scene, r, nullptr, &canvas, &canvas);
        Box b;
        r->request(ctx, Box::unconstrained, b);
        return b;
    }

    bool started = (MathTest::app(), true);
    bool ok = false;
    Scene scene;
    Qt_Pixmap_Canvas canvas{Extension(0, 0, 3000, 3000), nullptr, 1440};
};

std::string str(Box const& b)
{
    return std::to_string(b.width) + "x" + std::to_string(b.ascent) + "+" + std::to_string(b.descent);
}

} // namespace

// A new formula format (the sheet invalidates the formula and measures it
// again) lays out every node anew, not only the top one.
TEST(FormulaLayout, InvalidatingTheRootRemeasuresEveryNode)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    char const* const formulas[] = {
        "<plus sgn=\"++\"><ident>x</ident><ident>y</ident></plus>",
        "<expr tmp=\"divide\"><num>1</num><expr tmp=\"sqrt\"><ident>x</ident></expr></expr>",
        "<tab tmp=\"matrix\" rows=\"1\" cols=\"2\"><num>1</num><num>22</num></tab>",
    };
    for (char const* f : formulas) {
        Mut::Ref<MathRootNode> r = s.read(f);
        ASSERT_TRUE(r) << f;
        s.scene.math_style().set_size(5, 240);
        Box const small = s.request(r.get());
        s.scene.math_style().set_size(5, 480);
        r->invalidate_allocation();
        Box const big = s.request(r.get());
        Mut::Ref<MathRootNode> fresh(static_cast<MathRootNode*>(r->clone(true)));
        EXPECT_EQ(str(big), str(s.request(fresh.get()))) << f << " first measured " << str(small);
        s.scene.math_style().set_size(5, 240);
    }
}
