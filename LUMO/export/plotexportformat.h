// The settings of one graphics export: target, format, time and options.
#ifndef KALIX_LUMO_EXPORT_PLOTEXPORTFORMAT_H
#define KALIX_LUMO_EXPORT_PLOTEXPORTFORMAT_H

#include <QString>

class QImage;

class PlotExportFormat {
public:
    enum Format {
        None = 0,
        XPD = 1,
        XPZ = 2,
        PNG = 3,
        GIF = 4,
        BMP = 5,
        TIFF = 6,
        JPEG = 7,
        EPS = 8,
        SVG = 9,
        JVX = 10,
        JVD = 11,
        AnimatedGIF = 12
    };

    PlotExportFormat();

    // Whether the toolkit's image writers can write f.
    static bool qtHasFormat(Format f);
    bool isQtImageFormat() const;
    // The image writer's name of the format; null for formats it does not
    // write.
    const char* qtImageFormatName() const;

    // An animated GIF for a whole animation, else PNG; then the defaults.
    void setDefaultFormat(bool animated);
    // Resets the options to the defaults of the current format.
    void setDefaultOptions();
    // One file per frame: an animation exported whole to a single-image
    // format.
    bool isImageSequence(bool animated) const;
    // The file name of frame index of a sequence (null for an empty name).
    QString indexedImageFileName(const QString& name, int index) const;
    // The format the file name's ending names (case-sensitive).
    void guessFormat();
    // An image rendered at dpi made ready to write: its colours reduced
    // when asked, its resolution recorded.
    void finishImage(QImage& image, int dpi) const;

    QString fileName;
    Format format;
    double time;        // NaN: the whole animation
    int resolution;     // dots per inch; 0 or less: the screen's
    int quality;        // percent
    int hiddenSurface;  // 0 not chosen, 1 painter's algorithm, 2 BSP tree
    int framesPerSecond;
    bool silent;
    bool reduceColors;
};

#endif
