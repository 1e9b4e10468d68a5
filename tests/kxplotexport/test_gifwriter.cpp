// The GIF layer: still and animated streams read back by giflib's decoder.
#include "LUMO/export/gif/gifwriter.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Draws each pixel as an index below the palette size, so every index has a colour. The palette
// must not be empty, since the size is the divisor of the remainder.
Gif::IndexedImage image(int w, int h, std::vector<Gif::Rgb> palette, std::mt19937& rng)
{
    Gif::IndexedImage im;
    im.width = w;
    im.height = h;
    im.palette = std::move(palette);
    im.pixels.resize(std::size_t(w * h));
    for (unsigned char& p : im.pixels)
        p = static_cast<unsigned char>(rng() % im.palette.size());
    return im;
}

std::string readAll(std::FILE* f)
{
    // Pushes buffered writes out before the position moves back to the start. The file stays open,
    // and closing it is left to the caller.
    std::fflush(f);
    std::rewind(f);
    std::string s;
    // An int, not a char, so that a data byte of 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s.push_back(char(c));
    return s;
}

// Decodes a whole GIF from memory in its constructor. giflib gets the bytes through input(), which
// finds its Reader by the UserData pointer, so the object must stay at one address while gif is
// open. Check ok before using gif.
struct Reader {
    explicit Reader(const std::string& bytes) : data(bytes)
    {
        int err = 0;
        gif = DGifOpen(this, &Reader::input, &err);
        // A failed open leaves gif null, and the && then keeps DGifSlurp from being called on it.
        ok = gif && DGifSlurp(gif) == GIF_OK;
    }
    ~Reader()
    {
        int err = 0;
        if (gif)
            DGifCloseFile(gif, &err);
    }
    static int input(GifFileType* g, GifByteType* buf, int n)
    {
        auto* r = static_cast<Reader*>(g->UserData);
        // Hands out no more than is left, so a truncated stream gives a short count, which giflib
        // reports as a read error, and not a read past the end of data.
        const int k = std::min<int>(n, int(r->data.size() - r->pos));
        std::copy_n(r->data.data() + r->pos, k, buf);
        r->pos += std::size_t(k);
        return k;
    }
    std::string data;
    std::size_t pos = 0;
    GifFileType* gif = nullptr;
    bool ok = false;
};

} // namespace

// Each round writes three frames of one random size and palette, then compares what giflib decodes
// with what went in.
TEST(GifWriter, AnimationFramesRoundTripWithTheirDelaysAndTrailerOnce)
{
    // A fixed seed makes the same sizes, palettes and pixels on every run, so a failing round can
    // be repeated.
    std::mt19937 rng(1216);
    for (int round = 0; round < 10; ++round) {
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 30);
        // From 1 to 256 colours, the most that a one-byte index can address.
        std::vector<Gif::Rgb> palette(1 + rng() % 256);
        for (Gif::Rgb& c : palette)
            c = {static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                 static_cast<unsigned char>(rng())};
        std::vector<Gif::IndexedImage> frames;
        for (int i = 0; i < 3; ++i)
            frames.push_back(image(w, h, palette, rng));
        std::FILE* f = std::tmpfile();
        {
            Gif::Writer writer(f, true);
            // A delay of 7, in hundredths of a second, and disposal mode 1 are read back from each
            // frame below.
            for (const Gif::IndexedImage& fr : frames)
                ASSERT_TRUE(writer.addFrame(fr, 7, 1)) << writer.error();
            ASSERT_TRUE(writer.finish()) << writer.error();
            // finish() succeeds once; a repeated call must report false.
            EXPECT_FALSE(writer.finish());
        }
        // The file is still the caller's.
        const std::string bytes = readAll(f);
        std::fclose(f);
        SCOPED_TRACE("round " + std::to_string(round) + " size " + std::to_string(w) + "x" +
                     std::to_string(h) + " colours " + std::to_string(palette.size()));
        EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
        EXPECT_EQ(bytes.back(), ';');
        // NETSCAPE names the application block that asks viewers to loop, and this writer call
        // must not add one.
        EXPECT_EQ(bytes.find("NETSCAPE"), std::string::npos);
        Reader r(bytes);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.gif->SWidth, w);
        // The global colour table has 256 entries whatever the palette size; only the first
        // palette.size() of them are compared.
        ASSERT_EQ(r.gif->SColorMap->ColorCount, 256);
        for (std::size_t i = 0; i < palette.size(); ++i)
            EXPECT_EQ(r.gif->SColorMap->Colors[i].Green, palette[i].green);
        ASSERT_EQ(r.gif->ImageCount, 3);
        for (int i = 0; i < 3; ++i) {
            const SavedImage& s = r.gif->SavedImages[i];
            // No colour table of its own: the frames share one palette, so the global table serves
            // them all.
            EXPECT_EQ(s.ImageDesc.ColorMap, nullptr);
            GraphicsControlBlock gcb;
            // An assertion that stops the test, because gcb is filled only when this call
            // succeeds.
            ASSERT_EQ(DGifSavedExtensionToGCB(r.gif, i, &gcb), GIF_OK);
            EXPECT_EQ(gcb.DelayTime, 7);
            EXPECT_EQ(gcb.DisposalMode, 1);
            EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
            EXPECT_EQ(std::vector<unsigned char>(s.RasterBits, s.RasterBits + w * h),
                      frames[std::size_t(i)].pixels);
        }
    }
}

TEST(GifWriter, StillImageAndRefusedInput)
{
    std::mt19937 rng(7);
    std::FILE* f = std::tmpfile();
    {
        Gif::Writer writer(f, false);
        Gif::IndexedImage bad = image(4, 4, {{0, 0, 0}}, rng);
        // Leaves 15 pixels for a 4x4 image, a mismatch that addFrame must refuse with an error
        // text.
        bad.pixels.pop_back();
        EXPECT_FALSE(writer.addFrame(bad));
        EXPECT_FALSE(writer.error().empty());
    }
    // The second writer starts again at the beginning of the same file.
    std::rewind(f);
    {
        Gif::Writer writer(f, false);
        ASSERT_TRUE(writer.addFrame(image(5, 3, {{0, 0, 0}, {255, 0, 0}}, rng)));
        // A still writer takes a single image. The refused second one must not spoil the first:
        // finish() still succeeds and the decoder finds one image.
        EXPECT_FALSE(writer.addFrame(image(5, 3, {{0, 0, 0}}, rng)));
        ASSERT_TRUE(writer.finish());
    }
    const std::string bytes = readAll(f);
    std::fclose(f);
    Reader r(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.gif->ImageCount, 1);
    EXPECT_EQ(bytes.back(), ';');
}
