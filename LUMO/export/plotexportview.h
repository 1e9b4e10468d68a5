// A plot view as its export sees it, and the export pipeline over it: the
// native XML and its gzip form, the JavaView files, raster and vector
// images, numbered image sequences and animated GIFs (plotexport.cpp). The
// view supplies the document, its renderings and its animation through the
// pure operations; the 2D and 3D views share all of it through their common
// base PlotViewMixin, which is one.
#ifndef KALIX_LUMO_EXPORT_PLOTEXPORTVIEW_H
#define KALIX_LUMO_EXPORT_PLOTEXPORTVIEW_H

#include <QString>

#include <cstdio>
#include <functional>

class PlotExportFormat;
class PlotExportImageSequenceContext;
class QImage;
class QSize;
class QWidget;

namespace PlotDom {
class PlotDocument;
}

class PlotExportView {
public:
    virtual ~PlotExportView();

    // What the view supplies: its document (null: nothing to export), its
    // kind, its widget, its viewing state written into the document, EPS or
    // SVG written to the format's file, and the plot at the current time
    // rendered at the format's resolution. A failing rendering calls
    // setExportError and returns false.
    virtual PlotDom::PlotDocument* domDocument() = 0;
    virtual bool is3DPlot() const = 0;
    virtual QWidget* thisWidget() = 0;
    virtual void storeViews() = 0;
    virtual bool doExportFile(const PlotExportFormat& format) = 0;
    virtual bool doExportImage(const PlotExportFormat& format, QImage& image) = 0;

    // The view's animation, as the export and its wizard ask it.
    virtual bool isAnimated() = 0;
    virtual void stopAnimation() = 0;
    virtual void setAnimationTime(double t) = 0;
    virtual void animationTimeRange(double& begin, double& end) = 0;
    virtual double currentAnimationTime() = 0;
    // The images of the animation at fps frames per second, both ends included.
    int frameCount(int fps);

    // The wizard, then exportImage; exportImage is true on success and when
    // the user stopped a sequence.
    void exportDocument();
    bool exportImage(const PlotExportFormat& format);
    // The pixels of a canvas of w by h twips at the format's resolution,
    // the screen's when it has none; dpi gets the horizontal one.
    QSize exportPixelSize(const PlotExportFormat& format, long w, long h, int& dpi);
    bool doExportJVX(const PlotExportFormat& format);
    bool doExportGIF(const PlotExportFormat& format);
    // Creates the format's file and has write fill it (reporting its own
    // failures); false with an error when the file can not be created or
    // closed.
    bool writeFile(const PlotExportFormat& format, const std::function<bool(std::FILE*)>& write);
    bool doExportQtImageFile(const PlotExportFormat& format);
    bool createImageSequence(const PlotExportFormat& format,
                             PlotExportImageSequenceContext& context);

    // The first failure of an export, shown by exportDocument; a silent
    // export only logs it.
    void setExportError(bool silent, const QString& text);
    const QString& exportError() const { return mExportError; }

private:
    QString mExportError;
};

#endif
