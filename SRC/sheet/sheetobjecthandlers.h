// The handlers that measure and draw the inline objects of a sheet for its
// layout: images and plots stand on the baseline, formulas report a
// baseline box.
#ifndef KALIX_SHEET_SHEETOBJECTHANDLERS_H
#define KALIX_SHEET_SHEETOBJECTHANDLERS_H

#include "sheet/sheetdocumentlayout.h"

#include <QObject>
#include <QPixmap>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class SheetDocument;

// The character format of an image object.
class InlineImageFormat : public QTextCharFormat {
public:
    InlineImageFormat() = default;
    InlineImageFormat(QTextFormat const& format) : QTextCharFormat(format.toCharFormat()) {}
};

// The character format of a plot object.
class PlotFormat : public QTextCharFormat {
public:
    PlotFormat() = default;
    PlotFormat(QTextFormat const& format) : QTextCharFormat(format.toCharFormat()) {}
};

// The image of an object: the registered image, else the 16 x 16 file icon.
QPixmap getPixmap(QTextDocument* document, InlineImageFormat const& format);
// The size of an image object in the units of the layout's device.
QSize getPixmapSize(QTextDocument* document, InlineImageFormat const& format);

class SheetImageHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit SheetImageHandler(QObject* parent) : QObject(parent) {}
    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument,
                         QTextFormat const& format) override;
    void drawObject(QPainter* painter, QRectF const& rect, QTextDocument* document,
                    int positionInDocument, QTextFormat const& format) override;
};

class SheetMathHandler : public QObject, public QTextObjectInterface, public BoxObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface BoxObjectInterface)
public:
    explicit SheetMathHandler(QObject* parent) : QObject(parent) {}
    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument,
                         QTextFormat const& format) override;
    void drawObject(QPainter* painter, QRectF const& rect, QTextDocument* document,
                    int positionInDocument, QTextFormat const& format) override;
    void intrinsicBox(QTextDocument* document, int positionInDocument, QTextFormat const& format,
                      double& width, double& ascent, double& descent) override;
};

// Until the inline plot exists a plot has no size and draws nothing; its
// member stays in the archive.
class SheetPlotHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit SheetPlotHandler(QObject* parent) : QObject(parent) {}
    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument,
                         QTextFormat const& format) override;
    void drawObject(QPainter* painter, QRectF const& rect, QTextDocument* document,
                    int positionInDocument, QTextFormat const& format) override;
};

#endif
