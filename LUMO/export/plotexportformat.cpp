/*
 * Turns the settings of one export into decisions: which format to start from, whether frames go
 * to numbered files, what those files are called and how an image is prepared for writing. The
 * fields depend on each other, above all on time, whose NaN steers both the default format and the
 * sequence test. Set time before calling setDefaultFormat, and format before setDefaultOptions, as
 * each reads what was set earlier.
 */
#include "plotexportformat.h"

#include "plot/plot_values.h"

#include <QImage>
#include <QImageWriter>
#include <QList>

#include <cmath>

PlotExportFormat::PlotExportFormat()
    : format(None),
      time(PlotDom::kModelNaN),
      resolution(0),
      quality(100),
      hiddenSurface(0),
      framesPerSecond(15),
      silent(false),
      reduceColors(false)
{}

bool PlotExportFormat::qtHasFormat(Format f)
{
    // Filled from the image writers on the first call and then kept. Only the four formats below
    // can get in, so GIF gives false here.
    static QList<Format> fmts;
    if (fmts.isEmpty()) {
        for (const QByteArray& name : QImageWriter::supportedImageFormats()) {
            if (name == "png")
                fmts.append(PNG);
            else if (name == "bmp")
                fmts.append(BMP);
            else if (name == "tiff")
                fmts.append(TIFF);
            else if (name == "jpeg")
                fmts.append(JPEG);
        }
    }
    return fmts.contains(f);
}

bool PlotExportFormat::isQtImageFormat() const
{
    return qtHasFormat(format);
}

const char* PlotExportFormat::qtImageFormatName() const
{
    switch (format) {
    case PNG:
        return "png";
    case BMP:
        return "bmp";
    case TIFF:
        return "tiff";
    case JPEG:
        return "jpeg";
    default:
        return nullptr;
    }
}

void PlotExportFormat::setDefaultFormat(bool animated)
{
    format = animated && std::isnan(time) ? AnimatedGIF : PNG;
    setDefaultOptions();
}

void PlotExportFormat::setDefaultOptions()
{
    resolution = 0;
    quality = 100;
    hiddenSurface = 0;
    framesPerSecond = 15;
    reduceColors = false;
    if (format == JPEG) {
        quality = 75;
    } else if (format == EPS) {
        quality = 75;
        hiddenSurface = 2;
    }
}

bool PlotExportFormat::isImageSequence(bool animated) const
{
    if (!animated || !std::isnan(time))
        return false;
    switch (format) {
    case PNG:
    case GIF:
    case BMP:
    case TIFF:
    case JPEG:
    case JVX:
        return true;
    default:
        return false;
    }
}

QString PlotExportFormat::indexedImageFileName(const QString& name, int index) const
{
    if (name.isEmpty())
        return QString();
    QString number = QString::number(index);
    if (format == JVX)
        number.prepend(QLatin1Char('.'));
    else
        number = number.rightJustified(4, QLatin1Char('0'));
    // The number goes before the ending: plot.png with index 7 gives plot0007.png, and plot.jvx
    // gives plot.7.jvx. A dot before the last slash belongs to a folder, so /a.b/plot becomes
    // /a.b/plot0007.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash)
        return name + number;
    QString result = name;
    return result.insert(dot, number);
}

void PlotExportFormat::guessFormat()
{
    static const struct {
        const char* ending;
        Format format;
    } kEndings[] = {
        {".xpd", XPD},  {".xpz", XPZ},   {".png", PNG},  {".gif", GIF},
        {".tif", TIFF}, {".tiff", TIFF}, {".jpg", JPEG}, {".jpeg", JPEG},
        {".eps", EPS},  {".svg", SVG},   {".jvx", JVX},  {".jvd", JVD},
    };
    format = None;
    for (const auto& e : kEndings) {
        if (fileName.endsWith(QLatin1String(e.ending), Qt::CaseSensitive)) {
            format = e.format;
            return;
        }
    }
}

void PlotExportFormat::finishImage(QImage& image, int dpi) const
{
    if (reduceColors)
        image = image.convertToFormat(QImage::Format_Indexed8);
    // Rounded to the nearest whole number: 96 dpi is 3779.53 dots per metre, stored as 3780.
    const int dotsPerMetre = int(dpi * 39.37007874015748 + 0.5);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
}
