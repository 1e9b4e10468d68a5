// The frames of an exported animation: one file per frame, or one
// animated GIF.
#ifndef KALIX_LUMO_EXPORT_PLOTEXPORT_H
#define KALIX_LUMO_EXPORT_PLOTEXPORT_H

#include "gif/gifwriter.h"

#include <QVector>

#include <cstdio>

class PlotExportFormat;
class PlotExportView;
class QImage;

class PlotExportImageSequenceContext {
public:
    virtual ~PlotExportImageSequenceContext() = default;
    // Whether every frame is a file of its own.
    virtual bool asFiles() const = 0;
    virtual bool createImage(const PlotExportFormat& frame) = 0;
};

// Frames as the view's own files (EPS, SVG).
class PlotExportImageFileSequence : public PlotExportImageSequenceContext {
public:
    explicit PlotExportImageFileSequence(PlotExportView* view) : mView(view) {}
    bool asFiles() const override { return true; }
    bool createImage(const PlotExportFormat& frame) override;

protected:
    PlotExportView* mView;
};

class PlotExportQtImageFileSequence : public PlotExportImageFileSequence {
public:
    using PlotExportImageFileSequence::PlotExportImageFileSequence;
    bool createImage(const PlotExportFormat& frame) override;
};

class PlotExportGIFFileSequence : public PlotExportImageFileSequence {
public:
    using PlotExportImageFileSequence::PlotExportImageFileSequence;
    bool createImage(const PlotExportFormat& frame) override;
};

class PlotExportJVXFileSequence : public PlotExportImageFileSequence {
public:
    using PlotExportImageFileSequence::PlotExportImageFileSequence;
    bool createImage(const PlotExportFormat& frame) override;
};

// Every frame appended to one animated GIF on a file that stays the
// caller's; frames after the first index the first frame's colours.
class PlotExportGIF98aSequence : public PlotExportImageSequenceContext {
public:
    PlotExportGIF98aSequence(PlotExportView* view, std::FILE* file);
    bool asFiles() const override { return false; }
    bool createImage(const PlotExportFormat& frame) override;
    // Writes the trailer.
    bool finish();

private:
    PlotExportView* mView;
    bool mFirstFrame;
    Gif::Writer mImage;
    QVector<unsigned> mFirstColors;
};

// An image as the GIF layer takes it: 8-bit indexed against the colours
// given, or against its own colour table when there are none. False when
// it cannot be converted.
bool toIndexedImage(const QImage& source, const QVector<unsigned>& colors, Gif::IndexedImage& out,
                    QVector<unsigned>* usedColors = nullptr);

#endif
