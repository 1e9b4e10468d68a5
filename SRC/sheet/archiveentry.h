// The entries of a notebook archive: one per member, knowing how its member
// is written into a new zip, listed in "_content.xml" and copied.
#ifndef KALIX_SHEET_ARCHIVEENTRY_H
#define KALIX_SHEET_ARCHIVEENTRY_H

#include <QByteArray>
#include <QImage>
#include <QString>

#include <zip.h>

#include <functional>

class QIODevice;
class NotebookArchive;
class NotebookArchiveWorksheetEntry;
class NotebookArchiveImageEntry;
class NotebookArchivePlotEntry;
class NotebookArchiveMimetypeEntry;
class NotebookArchiveContentEntry;
class NotebookArchiveSettingsEntry;
namespace PlotDom {
class PlotDocument;
}

class NotebookArchiveEntry {
public:
    NotebookArchiveEntry(QString const& name, QString const& title, QString const& comment);
    virtual ~NotebookArchiveEntry();
    NotebookArchiveEntry(NotebookArchiveEntry const&) = delete;
    NotebookArchiveEntry& operator=(NotebookArchiveEntry const&) = delete;

    // Writes the member into the zip of a save in progress; throws
    // IOException.
    virtual void save(zipFile zip, NotebookArchive* archive) = 0;
    virtual void onRemove(NotebookArchive* archive);
    // The element of "_content.xml" (nothing for the system members).
    virtual void putContent(QIODevice& device) const = 0;
    // Writes the member's bytes into device and returns a new entry of the
    // same kind named name; null for kinds that cannot be copied or when
    // the copy failed.
    virtual NotebookArchiveEntry* copy(NotebookArchive* archive, QString const& name,
                                       QIODevice& device);

    virtual NotebookArchiveWorksheetEntry* asWorksheet() { return nullptr; }
    virtual NotebookArchiveImageEntry* asImage() { return nullptr; }
    virtual NotebookArchivePlotEntry* asPlot() { return nullptr; }
    virtual NotebookArchiveMimetypeEntry* asMimetype() { return nullptr; }
    virtual NotebookArchiveContentEntry* asContent() { return nullptr; }
    virtual NotebookArchiveSettingsEntry* asSettings() { return nullptr; }

    QString const& name() const { return mName; }
    QString const& title() const { return mTitle; }
    QString const& comment() const { return mComment; }
    bool ignoreSave() const { return mIgnoreSave; }
    void setIgnoreSave(bool on) { mIgnoreSave = on; }
    // name, then title and comment when not empty.
    void putXmlAttributes(QIODevice& device) const;

protected:
    // Copies the member of this name in the archive's private copy into
    // device; IOException 2 (source) or 3 (device).
    void copyMember(NotebookArchive* archive, QIODevice& device) const;
    // Copies in blocks of 1024 bytes.
    static void copyData(QIODevice& destination, QIODevice& source);

private:
    QString mName;
    QString mTitle;
    QString mComment;
    bool mIgnoreSave = false;
};

class NotebookArchiveWorksheetEntry : public NotebookArchiveEntry {
public:
    NotebookArchiveWorksheetEntry(QString const& name, QString const& title, QString const& comment,
                                  bool main);

    bool isMainSheet() const { return mMain; }

    // Writes the sheet through the writer when one is set (the editor that
    // shows it); else copies the member from the private copy, and a new
    // sheet that was never stored has nothing to write.
    void save(zipFile zip, NotebookArchive* archive) override;
    // The writer must stay valid while set; an empty one removes it.
    void setWriter(std::function<void(QIODevice&)> writer) { mWriter = std::move(writer); }
    void putContent(QIODevice& device) const override;
    NotebookArchiveWorksheetEntry* asWorksheet() override { return this; }

private:
    bool mMain;
    std::function<void(QIODevice&)> mWriter;
};

// An image or plot: its bytes are in the scrap file once set, else in the
// private copy.
class NotebookArchiveFileEntry : public NotebookArchiveEntry {
public:
    using NotebookArchiveEntry::NotebookArchiveEntry;

    virtual bool needsCompression() const { return true; }

    bool isScrapFile() const { return mScrapFile; }
    void setScrapFile(bool on) { mScrapFile = on; }
    // Empty while the bytes are in the private copy.
    QString scrapFilePath(NotebookArchive const* archive) const;
    // Throws IOException 2 or 3.
    void writeData(NotebookArchive* archive, QIODevice& device) const;
    bool copyToFile(NotebookArchive* archive, QString const& path) const;

    void save(zipFile zip, NotebookArchive* archive) override;
    // Deletes the scrap file.
    void onRemove(NotebookArchive* archive) override;

private:
    bool mScrapFile = false;
};

class NotebookArchiveImageEntry : public NotebookArchiveFileEntry {
public:
    // type: the image format name ("png"); null means empty, as for mimetype.
    NotebookArchiveImageEntry(QString const& name, QString const& title, QString const& comment,
                              char const* type, char const* mimetype);

    QByteArray const& type() const { return mType; }
    QByteArray const& mimetype() const { return mMimetype; }
    // Images of more pixels are not decoded: 128 MiB of colours each.
    static constexpr qint64 kMaxImagePixels = qint64(32) << 20;
    // A null image on any failure, also for an image of more pixels.
    QImage loadImage(NotebookArchive* archive) const;

    // Stored for "png", "gif", "jpeg" and "tiff", deflated otherwise.
    bool needsCompression() const override;
    void putContent(QIODevice& device) const override;
    NotebookArchiveEntry* copy(NotebookArchive* archive, QString const& name,
                               QIODevice& device) override;
    NotebookArchiveImageEntry* asImage() override { return this; }

private:
    QByteArray mType;
    QByteArray mMimetype;
};

class NotebookArchivePlotEntry : public NotebookArchiveFileEntry {
public:
    using NotebookArchiveFileEntry::NotebookArchiveFileEntry;

    // Reads the plot into document; false when the source does not open or
    // does not parse, and then error (when given) names the member and why.
    bool loadPlot(NotebookArchive* archive, PlotDom::PlotDocument* document,
                  QString* error = nullptr) const;
    // Writes document into the scrap file, which from then on is the plot.
    // On failure the previous bytes stay and no temporary file is left.
    bool savePlot(NotebookArchive* archive, PlotDom::PlotDocument* document);
    // Feeds source to a plot reader in blocks of 1024 bytes, the last one
    // shorter (empty after a multiple of 1024) and final; on failure error
    // (when given) says why.
    static bool readPlot(QIODevice& source, PlotDom::PlotDocument* document,
                         QString* error = nullptr);

    void putContent(QIODevice& device) const override;
    NotebookArchiveEntry* copy(NotebookArchive* archive, QString const& name,
                               QIODevice& device) override;
    NotebookArchivePlotEntry* asPlot() override { return this; }
};

class NotebookArchiveMimetypeEntry : public NotebookArchiveEntry {
public:
    NotebookArchiveMimetypeEntry();
    void save(zipFile zip, NotebookArchive* archive) override;
    void putContent(QIODevice&) const override {}
    NotebookArchiveMimetypeEntry* asMimetype() override { return this; }
};

class NotebookArchiveContentEntry : public NotebookArchiveEntry {
public:
    NotebookArchiveContentEntry();
    void save(zipFile zip, NotebookArchive* archive) override;
    void putContent(QIODevice&) const override {}
    NotebookArchiveContentEntry* asContent() override { return this; }
};

class NotebookArchiveSettingsEntry : public NotebookArchiveEntry {
public:
    NotebookArchiveSettingsEntry();
    void save(zipFile zip, NotebookArchive* archive) override;
    void putContent(QIODevice&) const override {}
    NotebookArchiveSettingsEntry* asSettings() override { return this; }
};

#endif
