// GIF files over giflib: one indexed image, or an animation whose frames
// share the first frame's colour table, written to a FILE* that stays the
// caller's (the writer never closes it).
#ifndef KALIX_LUMO_EXPORT_GIF_GIFWRITER_H
#define KALIX_LUMO_EXPORT_GIF_GIFWRITER_H

#include <cstdio>
#include <string>
#include <vector>

namespace Gif {

struct Rgb {
    unsigned char red, green, blue;
};

// 8 bits per pixel, rows top-down, each index below the palette's size.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width * height
    std::vector<Rgb> palette;           // at most 256 entries
};

class Writer {
public:
    // Animated streams are stamped GIF89a and get a graphic control
    // extension per frame; a still one holds exactly one image.
    Writer(std::FILE* file, bool animated);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The first frame fixes the screen size and the global colour table
    // (padded to 256); later frames must index it and fit the screen.
    // delay in hundredths of a second, disposal 0..7 (animated only).
    bool addFrame(const IndexedImage& image, int delay = 0, int disposal = 0);
    // Writes the trailer once and flushes the file; without any frame it
    // writes nothing.
    bool finish();

    // The last failure, in giflib's words.
    const std::string& error() const { return mErrorText; }

private:
    bool fail(int code);

    std::FILE* mOut;
    bool mAnimated;
    void* mGif;  // GifFileType
    int mFrameCount;
    int mScreenWidth;
    int mScreenHeight;
    bool mFinished;
    std::string mErrorText;
};

}  // namespace Gif

#endif
