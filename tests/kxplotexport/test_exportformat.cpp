// Export records: frame file names, formats from endings, defaults.
#include "LUMO/export/plotexportformat.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>

// Two naming schemes are held here: image formats pad the index to four digits ahead of the
// ending, JVX sets it unpadded between dots. An index wider than four digits is kept whole, so
// 12345 gives plot12345.png, and a dot in a folder name does not count as the start of an ending.
TEST(PlotExportFormat, IndexedImageFileNames)
{
    struct Case {
        PlotExportFormat::Format format;
        const char* name;
        int index;
        const char* expected;
    } const cases[] = {
        {PlotExportFormat::PNG, "plot.png", 1, "plot0001.png"},
        {PlotExportFormat::PNG, "plot.png", 12345, "plot12345.png"},
        {PlotExportFormat::PNG, "old.dir/plot", 3, "old.dir/plot0003"},
        {PlotExportFormat::BMP, "plot", 42, "plot0042"},
        {PlotExportFormat::JVX, "plot.jvx", 3, "plot.3.jvx"},
        {PlotExportFormat::JVX, "dir.x/plot", 7, "dir.x/plot.7"},
    };
    // Its fileName stays unset, so the result can come only from the name passed in.
    PlotExportFormat f;
    for (const Case& c : cases) {
        f.format = c.format;
        EXPECT_EQ(f.indexedImageFileName(QString::fromUtf8(c.name), c.index),
                  QString::fromUtf8(c.expected)) << c.name << " " << c.index;
    }
    // The format is still JVX from the last case. isNull() is stricter than isEmpty(): an empty
    // but non-null name must come back as a null string too.
    EXPECT_TRUE(f.indexedImageFileName(QString(), 1).isNull());
    EXPECT_TRUE(f.indexedImageFileName(QStringLiteral(""), 1).isNull());
}

// Endings match by exact case and need their dot, so PLOT.PNG and a bare png both give None. BMP
// is a format of its own, yet its ending is not guessed.
TEST(PlotExportFormat, GuessFormatFromCaseSensitiveEndings)
{
    struct Case {
        const char* name;
        PlotExportFormat::Format expected;
    } const cases[] = {
        {"x.xpd", PlotExportFormat::XPD}, {"x.xpz", PlotExportFormat::XPZ},
        {"x.png", PlotExportFormat::PNG}, {"x.gif", PlotExportFormat::GIF},
        {"x.tif", PlotExportFormat::TIFF}, {"x.tiff", PlotExportFormat::TIFF},
        {"x.jpg", PlotExportFormat::JPEG}, {"x.jpeg", PlotExportFormat::JPEG},
        {"x.eps", PlotExportFormat::EPS}, {"x.svg", PlotExportFormat::SVG},
        {"x.jvx", PlotExportFormat::JVX}, {"x.jvd", PlotExportFormat::JVD},
        {"PLOT.PNG", PlotExportFormat::None}, {"x.bmp", PlotExportFormat::None},
        {"png", PlotExportFormat::None}, {"", PlotExportFormat::None},
    };
    PlotExportFormat f;
    for (const Case& c : cases) {
        // Starting each case from SVG shows that a failed guess overwrites the format with None
        // instead of leaving the old one.
        f.format = PlotExportFormat::SVG;
        f.fileName = QString::fromUtf8(c.name);
        f.guessFormat();
        EXPECT_EQ(f.format, c.expected) << c.name;
    }
    // Pins the number behind the name, so a change to the enumerators that moves TIFF fails here.
    EXPECT_EQ(int(PlotExportFormat::TIFF), 6);
}

// The steps build on one record, so their order matters: each expectation rests on the format and
// time left by the lines before it.
TEST(PlotExportFormat, DefaultFormatAndOptions)
{
    PlotExportFormat f;
    EXPECT_TRUE(std::isnan(f.time));
    EXPECT_EQ(f.format, PlotExportFormat::None);
    EXPECT_FALSE(f.isImageSequence(true));
    // Values unlike the defaults, so that the reset done by setDefaultFormat shows: 300 goes back
    // to 0 and true to false.
    f.resolution = 300;
    f.reduceColors = true;
    f.setDefaultFormat(true);
    EXPECT_EQ(f.format, PlotExportFormat::AnimatedGIF);
    EXPECT_FALSE(f.isImageSequence(true));
    EXPECT_EQ(f.resolution, 0);
    EXPECT_FALSE(f.reduceColors);
    // A sequence needs an image format such as PNG, an animated plot (the argument) and a time
    // that is still NaN. AnimatedGIF is no sequence, as it holds the frames in one file.
    f.format = PlotExportFormat::PNG;
    EXPECT_TRUE(f.isImageSequence(true));
    EXPECT_FALSE(f.isImageSequence(false));
    // A set time means one moment of the animation, so the record is no longer a sequence and the
    // default turns from AnimatedGIF to PNG, although the argument still says animated.
    f.time = 2.5;
    EXPECT_FALSE(f.isImageSequence(true));
    f.setDefaultFormat(true);
    EXPECT_EQ(f.format, PlotExportFormat::PNG);

    struct Case {
        PlotExportFormat::Format format;
        int quality, hidden;
    } const cases[] = {
        {PlotExportFormat::EPS, 75, 2}, {PlotExportFormat::JPEG, 75, 0},
        {PlotExportFormat::TIFF, 100, 0}, {PlotExportFormat::PNG, 100, 0},
    };
    for (const Case& c : cases) {
        f.format = c.format;
        // None of these values is a default, so an option that setDefaultOptions skips would fail
        // below. The format itself must survive the call.
        f.quality = 1;
        f.hiddenSurface = 1;
        f.framesPerSecond = 3;
        f.setDefaultOptions();
        EXPECT_EQ(f.quality, c.quality) << c.format;
        EXPECT_EQ(f.hiddenSurface, c.hidden) << c.format;
        EXPECT_EQ(f.framesPerSecond, 15);
        EXPECT_EQ(f.format, c.format);
    }
}

// GIF and AnimatedGIF have no Qt writer name, so the name is null and isQtImageFormat is false; a
// caller must allow for the null pointer.
TEST(PlotExportFormat, ImageWriterNames)
{
    PlotExportFormat f;
    f.format = PlotExportFormat::GIF;
    EXPECT_EQ(f.qtImageFormatName(), nullptr);
    EXPECT_FALSE(f.isQtImageFormat());
    f.format = PlotExportFormat::AnimatedGIF;
    EXPECT_EQ(f.qtImageFormatName(), nullptr);
    f.format = PlotExportFormat::PNG;
    EXPECT_STREQ(f.qtImageFormatName(), "png");
    EXPECT_TRUE(f.isQtImageFormat());
    f.format = PlotExportFormat::JPEG;
    EXPECT_STREQ(f.qtImageFormatName(), "jpeg");
    f.format = PlotExportFormat::TIFF;
    EXPECT_STREQ(f.qtImageFormatName(), "tiff");
    f.format = PlotExportFormat::BMP;
    EXPECT_STREQ(f.qtImageFormatName(), "bmp");
    EXPECT_TRUE(f.isQtImageFormat());
}
