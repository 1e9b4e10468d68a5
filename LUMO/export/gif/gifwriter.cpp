/*
 * Encodes indexed images as a GIF stream through giflib, which hands its bytes back to writeToFile
 * for the caller's FILE*. The first addFrame writes the screen descriptor with the colour table,
 * and each accepted frame then adds its image row by row. finish() must come last, since it writes
 * the trailer and gives up the giflib handle; after it, addFrame fails. Failures all pass through
 * fail(), which keeps a text for error().
 */
#include "gifwriter.h"

#include <gif_lib.h>

#include <cstring>

namespace Gif {

namespace {

int writeToFile(GifFileType* gif, const GifByteType* data, int n)
{
    auto* file = static_cast<std::FILE*>(gif->UserData);
    // A cleared UserData makes giflib believe its bytes were written, so a handle can be closed
    // without touching the file.
    if (!file)
        return n;
    return int(std::fwrite(data, 1, std::size_t(n), file));
}

std::string giflibText(int code)
{
    // GifErrorString returns null for a code it does not know.
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

}  // namespace

Writer::Writer(std::FILE* file, bool animated)
    : mOut(file),
      mAnimated(animated),
      mGif(nullptr),
      mFrameCount(0),
      mScreenWidth(0),
      mScreenHeight(0),
      mFinished(false)
{
    int code = 0;
    mGif = EGifOpen(mOut, writeToFile, &code);
    if (!mGif)
        fail(code);
}

Writer::~Writer()
{
    // An unfinished stream is released without writing anything more.
    if (mGif) {
        auto* g = static_cast<GifFileType*>(mGif);
        g->UserData = nullptr;
        int code = 0;
        EGifCloseFile(g, &code);
    }
}

bool Writer::fail(int code)
{
    // Only the first text is kept, so a failed open is still what error() reports after later
    // addFrame calls fail too.
    if (mErrorText.empty())
        mErrorText = giflibText(code);
    return false;
}

bool Writer::addFrame(const IndexedImage& image, int delay, int disposal)
{
    auto* g = static_cast<GifFileType*>(mGif);
    if (!g || mFinished)
        return fail(E_GIF_ERR_NOT_WRITEABLE);
    // The limit 0xFFFF comes from the 16-bit sizes in a GIF, and the exact pixel count keeps the
    // row loop below inside the vector.
    if (image.width < 1 || image.height < 1 || image.width > 0xFFFF || image.height > 0xFFFF ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) ||
        image.palette.empty() || image.palette.size() > 256)
        return fail(E_GIF_ERR_DATA_TOO_BIG);
    if (mFrameCount == 0) {
        GifColorType colors[256];
        // Entries past the palette stay black; the table always has 256 entries because GIF tables
        // come in powers of two.
        std::memset(colors, 0, sizeof colors);
        for (std::size_t i = 0; i < image.palette.size(); ++i) {
            colors[i].Red = image.palette[i].red;
            colors[i].Green = image.palette[i].green;
            colors[i].Blue = image.palette[i].blue;
        }
        ColorMapObject* map = GifMakeMapObject(256, colors);
        if (!map)
            return fail(E_GIF_ERR_NOT_ENOUGH_MEM);
        // The version has to be set first, as EGifPutScreenDesc writes the file header that
        // contains it.
        if (mAnimated)
            EGifSetGifVersion(g, true);
        const int rc = EGifPutScreenDesc(g, image.width, image.height, 8, 0, map);
        GifFreeMapObject(map);
        if (rc == GIF_ERROR)
            return fail(g->Error);
        mScreenWidth = image.width;
        mScreenHeight = image.height;
    } else if (!mAnimated) {
        return fail(E_GIF_ERR_NOT_WRITEABLE);
    } else if (image.width > mScreenWidth || image.height > mScreenHeight) {
        return fail(E_GIF_ERR_DATA_TOO_BIG);
    }
    // The control extension applies to the image that follows it, so it must precede the image
    // descriptor.
    if (mAnimated) {
        GraphicsControlBlock gcb;
        gcb.DisposalMode = disposal & 7;
        gcb.UserInputFlag = false;
        gcb.DelayTime = delay;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR)
            return fail(g->Error);
    }
    // No local colour map is given, so the pixels index the first frame's table.
    if (EGifPutImageDesc(g, 0, 0, image.width, image.height, false, nullptr) == GIF_ERROR)
        return fail(g->Error);
    // A copy, because EGifPutLine takes a writable row and may mask its pixels in place.
    std::vector<GifPixelType> row(std::size_t(image.width));
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* src = image.pixels.data() + std::size_t(y) * std::size_t(image.width);
        for (int x = 0; x < image.width; ++x)
            row[std::size_t(x)] = src[x] < image.palette.size() ? src[x] : 0;
        if (EGifPutLine(g, row.data(), image.width) == GIF_ERROR)
            return fail(g->Error);
    }
    ++mFrameCount;
    return true;
}

bool Writer::finish()
{
    auto* g = static_cast<GifFileType*>(mGif);
    if (!g || mFinished)
        return fail(E_GIF_ERR_NOT_WRITEABLE);
    // Marked and detached before closing, because EGifCloseFile releases the handle and the
    // destructor must not close it again.
    mFinished = true;
    mGif = nullptr;
    int code = 0;
    // Stopped before the first frame: nothing was written, nothing is.
    if (mFrameCount == 0) {
        g->UserData = nullptr;
        EGifCloseFile(g, &code);
        return true;
    }
    // Writes the trailer; a stream opened with EGifOpen leaves the file open.
    if (EGifCloseFile(g, &code) == GIF_ERROR)
        return fail(code);
    // Data still in the stdio buffer may fail to reach the disk only here, for example when it is
    // full.
    if (std::fflush(mOut) != 0 || std::ferror(mOut))
        return fail(E_GIF_ERR_WRITE_FAILED);
    return true;
}

}  // namespace Gif
