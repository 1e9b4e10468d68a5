// The registered images and plots of a sheet: an object id and the archive
// member that holds the object's bytes.
#ifndef KALIX_SHEET_INLINEOBJECTITEM_H
#define KALIX_SHEET_INLINEOBJECTITEM_H

#include "mut/mut_ref.h"

#include <QPixmap>
#include <QSizeF>
#include <QString>

class PlotFormat;
class QPainter;
class QPoint;
class QRectF;
class SheetDocument;

class InlineObjectItem : public Mut::RefCounted<Mut::IResource> {
public:
    InlineObjectItem(int id, QString const& memberName) : mId(id), mMemberName(memberName) {}
    ~InlineObjectItem() override = default;
    InlineObjectItem(InlineObjectItem const&) = delete;
    InlineObjectItem& operator=(InlineObjectItem const&) = delete;

    int id() const { return mId; }
    // The sheet's member folder, "/", the object's own name.
    QString const& memberName() const { return mMemberName; }

    // A plot open in place: whether the kernel must recalculate it, the
    // kernel command that draws it again (recalculation set) or copies it,
    // and the end of its animation. Other objects do none of this.
    virtual bool canRecalculate() const { return false; }
    virtual QString makeKalixCommand(bool recalculation)
    {
        (void)recalculation;
        return QString();
    }
    virtual void stopAnimation() {}

    // An inline plot: its size in the sheet's layout, its picture, whether
    // a point lies where it was last drawn, its reload after the kernel
    // wrote its member anew, and its image for an HTML export (the file
    // name, empty on failure). Other objects have none of this.
    virtual QSizeF intrinsicSize(SheetDocument* sheet, PlotFormat const& format)
    {
        (void)sheet;
        (void)format;
        return QSizeF(0, 0);
    }
    virtual void draw(QPainter* painter, QRectF const& rect, SheetDocument* sheet,
                      PlotFormat const& format)
    {
        (void)painter;
        (void)rect;
        (void)sheet;
        (void)format;
    }
    virtual bool contains(QPoint const& point) const
    {
        (void)point;
        return false;
    }
    virtual void replacePlotDocument(SheetDocument* sheet) { (void)sheet; }
    virtual QString exportHtmlImage(SheetDocument* sheet, QString const& imagesPath)
    {
        (void)sheet;
        (void)imagesPath;
        return QString();
    }

private:
    int mId;
    QString mMemberName;
};

class InlineImageItem : public InlineObjectItem {
public:
    InlineImageItem(int id, QString const& memberName, QPixmap const& pixmap = QPixmap())
        : InlineObjectItem(id, memberName),
          mPixmap(pixmap)
    {}

    // Loads the image from the sheet's archive on first use; null while the
    // member is missing (tried again next time) or when it cannot be
    // decoded (not tried again: a repaint must not decode it anew).
    QPixmap image(SheetDocument* sheet);
    // Writes the image into the folder (a path ending in "/") for an HTML
    // export; its file name, empty on failure.
    QString exportHtmlImage(SheetDocument* sheet, QString const& imagesPath) override;

private:
    QPixmap mPixmap;
    bool mUndecodable = false;
};

// Makes the inline plots of a sheet. The plot item lives above the sheet
// model: whoever builds a sheet passes a factory and keeps it while the
// sheet lives. Without one a plot is a common item that measures (0, 0) and
// draws nothing.
class InlinePlotFactory {
public:
    virtual ~InlinePlotFactory() = default;
    virtual Mut::Ref<InlineObjectItem> makePlot(int id, QString const& memberName) = 0;
};

#endif
