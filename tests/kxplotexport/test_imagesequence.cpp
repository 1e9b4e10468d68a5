// The frames of an exported animation: as many as the wizard announces,
// from the first time to exactly the last.
#include "export_view.h"

#include "LUMO/export/plotexport.h"
#include "LUMO/export/plotexportformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Records the time of every frame it is asked for.
class Times : public PlotExportImageSequenceContext {
public:
    bool asFiles() const override { return false; }
    bool createImage(const PlotExportFormat& frame) override
    {
        times.push_back(frame.time);
        return true;
    }
    std::vector<double> times;
};

// The frames of one export; empty ok means it failed.
std::vector<double> frames(ExportView& view, int fps, bool* ok = nullptr)
{
    PlotExportFormat f;
    f.format = PlotExportFormat::AnimatedGIF;
    f.silent = true;
    f.framesPerSecond = fps;
    Times times;
    const bool done = view.createImageSequence(f, times);
    if (ok)
        *ok = done;
    return times.times;
}

}  // namespace

TEST(PlotImageSequence, MakesTheAnnouncedNumberOfFrames)
{
    struct Case {
        double begin, end;
        int fps;
        int count;
    } const cases[] = {
        {0, 10, 15, 151},  // accumulated steps once gave 152
        {0, 2, 15, 31},
        {0, 1.5, 1, 2},    // 1.5 truncates to 1, plus the end
        {0, 0.3, 10, 4},   // 10 * 0.3 is just below 3
        {-1, 1, 1, 3},
        {2, 2, 15, 1},
    };
    for (const Case& c : cases) {
        ExportView view(c.end);
        view.beginTime = c.begin;
        EXPECT_EQ(view.frameCount(c.fps), c.count) << c.begin << ".." << c.end << " @" << c.fps;
        const std::vector<double> t = frames(view, c.fps);
        ASSERT_EQ(int(t.size()), c.count) << c.begin << ".." << c.end << " @" << c.fps;
        EXPECT_EQ(t.front(), c.count == 1 ? c.end : c.begin);
        EXPECT_EQ(t.back(), c.end);
    }
    // A still plot: one frame at 0.
    ExportView still;
    EXPECT_EQ(still.frameCount(15), 1);
    EXPECT_EQ(frames(still, 15), std::vector<double>{0});
}

// Any range and rate: the count said is the count made, the times rise
// from begin to exactly end one frame's time apart; only the step to end
// may be longer (below two frames' time) where the range holds no whole
// number of frames.
TEST(PlotImageSequence, RandomRangesMakeWhatIsSaid)
{
    std::mt19937 random(126);
    std::uniform_real_distribution<double> start(-50, 50);
    std::uniform_int_distribution<int> rate(1, 99), decimals(0, 3), tenths(0, 2000);
    for (int i = 0; i < 400; ++i) {
        const double begin = start(random);
        const double scale = decimals(random) == 0 ? 1 : std::pow(10.0, -decimals(random));
        const double end = begin + tenths(random) * scale;
        const int fps = rate(random);
        std::ostringstream input;
        input.precision(17);
        input << "begin " << begin << " end " << end << " fps " << fps;
        ExportView view(end);
        view.beginTime = begin;
        const std::vector<double> t = frames(view, fps);
        ASSERT_EQ(int(t.size()), view.frameCount(fps)) << input.str();
        ASSERT_EQ(t.back(), end) << input.str();
        if (t.size() > 1) {
            ASSERT_EQ(t.front(), begin) << input.str();
        }
        for (std::size_t k = 1; k < t.size(); ++k) {
            const double step = t[k] - t[k - 1];
            ASSERT_GT(step, 0) << input.str() << " frame " << k;
            if (k + 1 < t.size()) {
                ASSERT_NEAR(step, 1.0 / fps, 1e-9 * (1 + std::abs(end))) << input.str() << " frame " << k;
            } else {
                ASSERT_LT(step, 2.0 / fps) << input.str();
            }
        }
    }
}
