// Helpers of the math tests: the application, a 1440-dpi pixmap canvas with
// its context, and small templates over one layout.
#ifndef KALIX_TESTS_MATH_SUPPORT_H
#define KALIX_TESTS_MATH_SUPPORT_H

#include "glyph/math_node.h"
#include "glyph/math_style.h"
#include "layout/layout_atom.h"
#include "tark/qt/tark_qt_canvas.h"
#include "tark/tark_scene.h"

#include "../support/qt_test_app.h"

#include <QApplication>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace MathTest {

inline QApplication* app()
{
    QApplication* a = KalixTest::testApplication("test_kxmath");
    Tark::register_math_fonts();
    return a;
}

// A template with a given layout and priority.
inline Tark::MathTemplate* make_template(Tark::TemplateTable* table, char const* name, Tark::MathLayout* l,
                                         int prio = Tark::MathTemplate::no_prio, unsigned arity = 0,
                                         bool variadic = false)
{
    auto t = new Tark::MathTemplate(table, name, true, name, Tark::TemplateAccelerator(), arity, variadic, 0,
                                    false, false, false, 0, -1, prio);
    if (l)
        t->layout(l);
    if (table)
        table->add(t);
    return t;
}

// A new atom of template t showing text; the caller takes the reference.
template <class Atom = Tark::MathIdentNode>
Atom* make_atom(Tark::MathTemplate* t, char const* text)
{
    auto n = new Atom(t);
    n->text(text);
    return n;
}

// The XML a glyph writes.
inline std::string xml_of(Tark::Glyph* g)
{
    std::ostringstream os;
    g->put_xml(os);
    return os.str();
}

// A formula under test: a template table with "ci" over identifiers, and
// the node the context shows while this lives.
struct NodeFixture {
    explicit NodeFixture(Tark::MathNodeContext& c) : ctx(c)
    {
        ci = make_template(&table, "ci", new Tark::LayoutIdentNode);
    }
    ~NodeFixture() { ctx.info.node = nullptr; }
    NodeFixture(NodeFixture const&) = delete;
    NodeFixture& operator=(NodeFixture const&) = delete;

    // Gives node an identifier operand for each text and shows it.
    void show(Tark::MathNode* node, std::vector<char const*> const& operands)
    {
        for (char const* text : operands)
            node->append(make_atom(ci, text));
        ctx.info.node = node;
    }
    // Where layout, allocated at, places operand i.
    Tark::Allocation placeholder(Tark::MathLayout* layout, long i, Tark::Allocation const& at)
    {
        Tark::Allocation out;
        EXPECT_TRUE(layout->allocate_placeholder(i, ctx, at, out));
        return out;
    }

    Tark::MathNodeContext& ctx;
    Tark::TemplateTable table;
    Tark::MathTemplate* ci;
};

// A view whose focus the test sets.
class FocusImp : public Tark::RenderViewImp {
public:
    bool has_focus = false;
    bool focus() const override { return has_focus; }
};

// A pixmap canvas of width × height twips at 1440 dpi, erased white, with
// a view and a math context over it.
struct Surface {
    Surface(long width, long height)
        : canvas(Tark::Extension(0, 0, height, width), nullptr, 1440),
          ctx(Tark::GlyphContext(nullptr, nullptr, &view, &canvas, &canvas), &style)
    {
        view.implementation(&imp);
        canvas.erase(Tark::Color::white);
    }
    ~Surface() { view.implementation(nullptr); }

    QImage image() const { return canvas.pixmap()->toImage(); }
    QColor at(int x, int y) const { return QColor(image().pixel(x, y)); }
    void clear() { canvas.erase(Tark::Color::white); }

    bool started = (app(), true);
    Tark::MathStyle style;
    Tark::Qt_Pixmap_Canvas canvas;
    FocusImp imp;
    Tark::View view;
    Tark::MathNodeContext ctx;
};

// A pixmap canvas that also records the bytes it draws and where.
class LoggingCanvas : public Tark::Qt_Pixmap_Canvas {
public:
    LoggingCanvas() : Tark::Qt_Pixmap_Canvas(Tark::Extension(0, 0, 3000, 3000), nullptr, 1440) {}
    struct Text {
        unsigned char byte;
        Tark::Point at;
        std::string font;
    };
    std::vector<Text> log;
    void text(char const* t, long n, Tark::Point p) override
    {
        for (long i = 0; i < n; ++i)
            log.push_back({static_cast<unsigned char>(t[i]), p, font().spec()->name()});
        Tark::Qt_Pixmap_Canvas::text(t, n, p);
    }
    struct Line {
        Tark::Point from, to;
        long width;
    };
    std::vector<Line> lines;
    void line(Tark::Point from, Tark::Point to) override
    {
        lines.push_back({from, to, pen().width});
        Tark::Qt_Pixmap_Canvas::line(from, to);
    }
    using Tark::Qt_Pixmap_Canvas::line;
    std::vector<unsigned> bytes() const
    {
        std::vector<unsigned> b;
        for (auto const& t : log)
            b.push_back(t.byte);
        return b;
    }
    // The draws made in one font family.
    std::vector<Text> in(std::string const& family) const
    {
        std::vector<Text> out;
        for (auto const& t : log)
            if (t.font == family)
                out.push_back(t);
        return out;
    }
};

struct Logged {
    Logged() : ctx(Tark::GlyphContext(nullptr, nullptr, nullptr, &canvas, &canvas), &style) {}
    bool started = (app(), true);
    Tark::MathStyle style;
    LoggingCanvas canvas;
    Tark::MathNodeContext ctx;
};

} // namespace MathTest

#endif
