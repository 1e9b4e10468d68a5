// Seeded random sequences of drawing calls on the EPS and SVG writers: every
// file must stay readable (Ghostscript renders the page without an error,
// xmllint finds the SVG well formed).
#include "tark/qt/tark_qt_writers.h"

#include "tark_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Tark;

namespace {

// Draws on the EPS and SVG writers with random calls and hands each finished file to an external
// program. checkRandomFiles owns the loop: it opens the file, writes the header, the calls and the
// footer, closes the file and only then runs the command on it. drawRandom picks the calls and
// returns a log of them, which is printed when a round fails. One Random runs through all the
// rounds of a test, so the calls of a round depend on those before it, and a failing round can't
// be replayed without them.
class WriterSequences : public ::testing::Test {
protected:
    void SetUp() override { TarkTest::app(); }
};

struct Random {
    std::mt19937 rng;
    explicit Random(unsigned seed) : rng(seed) {}
    // The list must not be empty, since its size is the divisor. A value listed twice comes up
    // twice as often, as 0 does among the font angles.
    long pick(std::initializer_list<long> v) { return v.begin()[rng() % v.size()]; }
    // Besides ordinary positions this gives a negative one and one far outside the 3000 by 3000
    // extension of the page.
    long coord() { return pick({0, 1, 7, 100, 999, 2000, -50, 123456}); }
    Color color() { return Color(rng() % 256, rng() % 256, rng() % 256); }
    Rect rect()
    {
        // Top and left are drawn first because each is used twice. The opposite edge is the same
        // value plus 0, 1, 10 or 400, so a rectangle is never turned inside out but may have no
        // width or height: a top of -50 gives a bottom of -50, -49, -40 or 350.
        long const t = coord(), l = coord();
        return Rect(t, l, t + pick({0, 1, 10, 400}), l + pick({0, 1, 10, 400}));
    }
};

// Draws count random calls and returns a description of them.
template <class Writer>
std::string drawRandom(Writer& c, Random& r, int count)
{
    std::ostringstream log;
    // The index below is drawn modulo 5, so that number must change together with this list.
    static char const* const families[] = {"serif", "sans-serif", "monospace", "DejaVu Sans", "No Such Font"};
    // Parentheses and the backslash have a meaning of their own in PostScript strings, and the
    // fourth text holds bytes that are neither valid UTF-8 nor all allowed in XML. The index is
    // drawn modulo 7 to match the list.
    static char const* const texts[] = {"a(b)c", "\\", ")(", "\xe9\xff\x01\x7f", "", "x y", "((("};
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        // Sixteen outcomes: polygons and texts have two each, and the default branch gets only 15.
        switch (r.rng() % 16) {
        case 0: {
            Pen const p(r.pick({-5, 0, 1, 20, 300}), r.color(), r.pick({0, 1, 2, 3}));
            bool const reset = r.rng() % 2;
            log << "pen " << p.width << ' ' << p.style << ' ' << reset << '\n';
            c.pen(p, reset);
            break;
        }
        case 1: {
            long const s = r.pick({0, 1, 2, 3, 4, 5, 6, 9});
            log << "brush " << s << '\n';
            c.brush(Brush(s, r.color()));
            break;
        }
        case 2: {
            Point const a(r.coord(), r.coord()), b(r.coord(), r.coord());
            log << "line\n";
            if (r.rng() % 2)
                c.line(a, b);
            else
                c.line(a, b, Pen(r.pick({0, 10}), r.color(), r.pick({0, 1, 2})), r.rng() % 2);
            break;
        }
        case 3:
        case 4: {
            points.clear();
            // Zero and one are too few points for a line. With zero the vector may never have
            // grown, and then data() may be null.
            long const n = r.pick({0, 1, 2, 3, 5});
            for (long k = 0; k < n; ++k)
                points.emplace_back(r.coord(), r.coord());
            bool const flag = r.rng() % 2;
            log << (i % 2 ? "poly_line " : "fill_polygon ") << n << '\n';
            if (r.rng() % 2)
                c.poly_line(points.data(), unsigned(n), flag);
            else
                c.fill_polygon(points.data(), unsigned(n), flag);
            break;
        }
        case 5:
            log << "frame_rect\n";
            c.frame_rect(r.rect());
            break;
        case 6:
            log << "fill_rect\n";
            c.fill_rect(r.rect());
            break;
        case 7: {
            Rect const e = r.rect();
            log << "frame_ellipse " << e.width() << 'x' << e.height() << '\n';
            c.frame_ellipse(e);
            break;
        }
        case 8: {
            Rect const e = r.rect();
            log << "fill_ellipse " << e.width() << 'x' << e.height() << '\n';
            c.fill_ellipse(e);
            break;
        }
        case 9: {
            char const* family = families[r.rng() % 5];
            long const size = r.pick({0, 1, 240, 2000, -100});
            long const set = r.pick({0, 1, 2});
            long const angle = r.pick({0, 0, 90, -30});
            log << "font " << family << ' ' << size << ' ' << set << ' ' << angle << '\n';
            c.font(Font(family, size, r.rng() % 2, r.rng() % 2), Gauge::CharSet(set), angle);
            break;
        }
        case 10:
        case 11: {
            char const* t = texts[r.rng() % 7];
            log << "text\n";
            c.text_color(r.color());
            // The length is either -1 or the number of bytes, which is 4 for the text of raw bytes
            // and 0 for the empty one.
            c.text(t, r.rng() % 2 ? -1 : long(std::string(t).size()), Point(r.coord(), r.coord()));
            break;
        }
        case 12:
            // Nothing pairs this with no_clip_rect, so the footer may be written while a clip is
            // set, just as it may follow any sum of translations.
            log << "clip_rect\n";
            c.clip_rect(r.rect());
            break;
        case 13:
            log << "no_clip_rect\n";
            c.no_clip_rect();
            break;
        case 14: {
            Point const p(r.pick({0, 10, -300}), r.pick({0, 25}));
            log << "translation " << p.x << ',' << p.y << '\n';
            if (r.rng() % 2)
                c.translation(p);
            else
                c.add_translation(p);
            break;
        }
        default:
            log << "erase\n";
            c.background(r.color());
            c.erase();
            break;
        }
    }
    return log.str();
}

// Writes rounds seeded files of callCount random calls with a writer W,
// and has command read each one: it must exit with 0, and its output must
// pass clean.
template <class W, class Clean>
void checkRandomFiles(int rounds, int callCount, std::string const& command, Clean clean)
{
    // Fixed, so that a failure comes back on the next run.
    unsigned const seed = 4646;
    Random r(seed);
    std::string const path = TarkTest::temp_path("kxtark_seq_");
    for (int round = 0; round < rounds; ++round) {
        std::string calls;
        {
            // The inner block ends the writer first and the stream after it, in reverse order of
            // declaration. The file is thus flushed and closed before the command reads it, and
            // the next round truncates the same path.
            std::ofstream file(path);
            W c(file, Extension(0, 0, 3000, 3000));
            c.put_header();
            calls = drawRandom(c, r, callCount);
            c.put_footer();
        }
        std::string output;
        // The path is joined on directly, so command has to end with a space.
        int const status = TarkTest::run_command(command + path, output);
        // A failed assertion returns from here, skipping the later rounds and the removal below,
        // so the offending file stays on disk.
        ASSERT_TRUE(status == 0 && clean(output))
            << "seed " << seed << " round " << round << "\n" << output << "\ncalls:\n" << calls;
    }
    std::remove(path.c_str());
}

} // namespace

// The nullpage device interprets the page without producing output. The text "Error" is searched
// for in addition to the exit status, while other output is accepted.
TEST_F(WriterSequences, EpsPagesRenderWithoutError)
{
    checkRandomFiles<Qt_EPS_Canvas>(12, 80, "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage ",
                                    [](std::string const& out) { return out.find("Error") == std::string::npos; });
}

// With --noout a well-formed document prints nothing, so a mere warning already fails the round.
TEST_F(WriterSequences, SvgFilesAreWellFormed)
{
    checkRandomFiles<Qt_SVG_Canvas>(40, 30, "xmllint --noout ", [](std::string const& out) { return out.empty(); });
}
