// The registered images and plots of a sheet: an object id and the archive
// member that holds the object's bytes.
#ifndef KALIX_SHEET_INLINEOBJECTITEM_H
#define KALIX_SHEET_INLINEOBJECTITEM_H

#include "mut/mut_ref.h"

#include <QPixmap>
#include <QString>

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
    QString exportHtmlImage(SheetDocument* sheet, QString const& imagesPath);

private:
    QPixmap mPixmap;
    bool mUndecodable = false;
};

#endif
