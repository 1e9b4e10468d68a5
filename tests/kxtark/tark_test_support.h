// Helpers shared by the formula kit tests.
#ifndef KALIX_TESTS_TARK_SUPPORT_H
#define KALIX_TESTS_TARK_SUPPORT_H

#include "tark/tark_canvas.h"

#include "../support/qt_test_app.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace TarkTest {

// The application object, made on first use.
inline QApplication* app()
{
    return KalixTest::testApplication("test_kxtark");
}

// A fixture whose tests run with the application made.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

// Sets one category of the C locale while it lives, then puts back the one
// before.
class LocaleScope {
public:
    LocaleScope(int category, char const* name) : mCategory(category)
    {
        char const* was = setlocale(category, nullptr);
        mSaved = was ? was : "C";
        setlocale(category, name);
    }
    ~LocaleScope() { setlocale(mCategory, mSaved.c_str()); }
    LocaleScope(LocaleScope const&) = delete;
    LocaleScope& operator=(LocaleScope const&) = delete;

private:
    int mCategory;
    std::string mSaved;
};

// A new empty file in /tmp whose name starts with prefix; empty when none
// can be made.
inline std::string temp_path(char const* prefix)
{
    std::string path = std::string("/tmp/") + prefix + "XXXXXX";
    int const fd = mkstemp(&path[0]);
    if (fd < 0)
        return std::string();
    close(fd);
    return path;
}

// Such a file, written by a canvas of kind C over e that draw fills.
template <class C, class Draw>
std::string write_canvas_file(char const* prefix, Tark::Extension const& e, Draw draw)
{
    std::string const path = temp_path(prefix);
    if (!path.empty()) {
        std::ofstream file(path);
        C c(file, e);
        draw(c);
    }
    return path;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines(std::string const& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The lines a writer W over 1000 x 2000 units writes as its header, and
// its footer when asked.
template <class W>
std::vector<std::string> header_lines(bool withFooter)
{
    std::ostringstream os;
    W c(os, Tark::Extension(0, 0, 1000, 2000));
    c.put_header();
    if (withFooter)
        c.put_footer();
    return lines(os.str());
}

// The lines a fresh writer W of 1000 x 2000 twips writes for f after its
// header.
template <class W, class F>
std::vector<std::string> drawing(F f)
{
    std::ostringstream os;
    W c(os, Tark::Extension(0, 0, 1000, 2000));
    c.put_header();
    size_t const start = os.str().size();
    f(c);
    return lines(os.str().substr(start));
}

// A scene and a view joined through their implementations, both ways.
template <class SceneImp, class Scene, class ViewImp, class View>
struct Bound {
    SceneImp simp;
    Scene scene;
    ViewImp vimp;
    View view;
    Bound()
    {
        simp.view(&view);
        vimp.scene(&scene);
        scene.implementation(&simp);
        view.implementation(&vimp);
        view.final_construct();
    }
};

// Runs a shell command line built by the test; stores what it printed and
// returns its exit status.
inline int run_command(std::string const& cmd, std::string& output)
{
    output.clear();
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        output += buf;
    return pclose(p);
}

// Draws a picture with every kind of element on a writer, text given in
// the writer's character set, between header and footer.
template <class Writer>
void draw_sample(Writer& c, Tark::Gauge::CharSet set, char const* text)
{
    using namespace Tark;
    c.put_header();
    c.erase(Color(250, 250, 240));
    c.pen(Pen(20, Color(0, 0, 200), Pen::dashed), true);
    Point const pts[] = {Point(100, 100), Point(2000, 300), Point(1500, 2000)};
    c.poly_line(pts, 3, true);
    c.brush(Brush(Brush::cross, Color(200, 0, 0)));
    c.fill_ellipse(Rect(1000, 1000, 2000, 2500));
    c.fill_ellipse(Rect(200, 2000, 800, 2600));
    c.fill_polygon(pts, 3, false);
    c.clip_rect(Rect(0, 0, 2000, 2000));
    c.add_translation(Point(200, 200));
    c.font(Font("serif", 360, true, true), set, 30);
    c.text_color(Color(0, 120, 0));
    c.text(text, -1, Point(100, 1500));
    c.no_clip_rect();
    c.translation(Point(0, 0));
    c.frame_ellipse(Rect(100, 100, 500, 900));
    c.put_footer();
}

// A file in /tmp named from prefix holding the sample picture of a writer W
// of 2880 x 4320 twips; empty when it cannot be written.
template <class W>
std::string write_sample_file(char const* prefix, Tark::Gauge::CharSet set, char const* text)
{
    return write_canvas_file<W>(prefix, Tark::Extension(0, 0, 2880, 4320),
                                [&](W& c) { draw_sample(c, set, text); });
}

// A canvas that draws nothing and logs the calls a test looks at.
class NullCanvas : public Tark::Canvas {
public:
    std::vector<std::string> log;
    Tark::Font mFont{new Tark::FontSpec()};
    Tark::Pen mPen;
    Tark::Brush mBrush;

    void font(Tark::Font const& f, CharSet, long) override { mFont = f; }
    Tark::Font const& font() const override { return mFont; }
    CharSet char_set() const override { return local8bit; }
    long text_angle() const override { return 0; }
    Tark::Extent text_extent(char const*, long) override { return Tark::Extent(); }
    Tark::Box text_box(char const*, long) override { return Tark::Box(); }
    void text_metrics(char const*, long, Tark::Box& ink, long& l, long& r) override
    {
        ink = Tark::Box();
        l = r = 0;
    }
    long font_ascent() const override { return 0; }
    long font_descent() const override { return 0; }
    long font_leading() const override { return 0; }
    long font_em() const override { return 0; }
    long font_ex() const override { return 0; }
    long font_X_height() const override { return 0; }
    void char_bearing(char const*, long& l, long& r) const override { l = r = 0; }
    Tark::Extent dpi() const override { return Tark::Extent(1440, 1440); }
    bool printing() const override { return true; }
    Tark::Extent twips_to_pixel(Tark::Extent const& t) const override { return t; }
    void pen(Tark::Pen const& p, bool) override { mPen = p; }
    Tark::Pen const& pen() const override { return mPen; }
    void brush(Tark::Brush const& b) override { mBrush = b; }
    Tark::Brush const& brush() const override { return mBrush; }
    void text_color(Tark::Color) override {}
    void background(Tark::Color) override {}
    void line(Tark::Point, Tark::Point) override {}
    void line(Tark::Point, Tark::Point, Tark::Pen const&, bool) override {}
    void poly_line(Tark::Point const*, unsigned, bool) override {}
    void poly_line(Tark::Point const*, unsigned, Tark::Pen const&, bool) override {}
    void frame_rect(Tark::Rect const&) override {}
    void frame_rect(Tark::Rect const&, Tark::Pen const&) override {}
    void fill_rect(Tark::Rect const& r) override
    {
        Tark::Point const t = translation();
        log.push_back("fill " + std::to_string(r.left + t.x) + "," + std::to_string(r.top + t.y));
    }
    void fill_rect(Tark::Rect const& r, Tark::Brush const&) override { fill_rect(r); }
    void frame_ellipse(Tark::Rect const&) override {}
    void frame_ellipse(Tark::Rect const&, Tark::Pen const&) override {}
    void fill_ellipse(Tark::Rect const&) override {}
    void fill_ellipse(Tark::Rect const&, Tark::Brush const&) override {}
    void fill_polygon(Tark::Point const*, unsigned, bool) override {}
    void fill_polygon(Tark::Point const*, unsigned, Tark::Brush const&, bool) override {}
    void shadow(Tark::Rect const&) override {}
    void erase() override { log.push_back("erase"); }
    void erase(Tark::Color) override { log.push_back("erase"); }
    void text(char const*, long, Tark::Point) override {}
    bool damaged(Tark::Extension const&) const override { return true; }
    bool damaged(Tark::Rect const&) const override { return true; }
    bool any_real_damage() const override { return true; }
    bool really_damaged(Tark::Extension const&) const override { return true; }
    bool really_damaged(Tark::Rect const&) const override { return true; }
    void clip_rect(Tark::Rect const&) override {}
    void no_clip_rect() override {}
    bool clip_rect(Tark::Rect*) override { return false; }
    bool short_coordinates() const override { return false; }
    void antialias(bool) override {}
    bool antialias() const override { return false; }
    void antialias_text(bool) override {}
    bool antialias_text() const override { return false; }
};

} // namespace TarkTest

#endif
