// Helpers of the math tests: the application, a 1440-dpi pixmap canvas with
// its context, and small templates over one layout.
#ifndef KALIX_TESTS_MATH_SUPPORT_H
#define KALIX_TESTS_MATH_SUPPORT_H

#include "glyph/math_node.h"
#include "glyph/math_style.h"
#include "layout/layout_atom.h"
#include "tark/qt/tark_qt_canvas.h"
#include "tark/tark_scene.h"

#include <QApplication>
#include <QColor>
#include <QImage>

#include <memory>

namespace MathTest {

inline QApplication* app()
{
    static int argc = 1;
    static char arg0[] = "test_kxmath";
    static char* argv[] = {arg0, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    Tark::register_math_fonts();
    return qobject_cast<QApplication*>(qApp);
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

} // namespace MathTest

#endif
