/*
 * Writes, lists, reads and copies the members of a notebook zip. A save hands each entry the new
 * zip, and the bytes go through writeMember, which opens and closes the member around a callback.
 * Images and plots fetch their bytes either from a file in the scrap folder or from the archive's
 * current zip, and one flag per entry decides which. Storing a plot or copying an entry sets that
 * flag, so later reads and saves use the scrap file. Member writing and block copying report
 * failure by IOException, while the loading, copying and plot storing calls turn it into false or
 * a null result.
 */
#include "archiveentry.h"

#include "notebookarchive.h"
#include "sheetio/xmlio.h"
#include "sheetio/zipentry.h"
#include "plot/plot_xpd.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QTemporaryFile>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>

namespace {

// Writes one member of the zip: IOException 3 when it does not open; an
// IOException of write closes the member and leaves as it came, with its
// own message.
template <class Write>
void writeMember(zipFile zip, QString const& name, bool compress, Write write)
{
    ZipArchiveEntryWriter writer(zip, name);
    writer.setCompress(compress);
    if (!writer.open(QIODevice::WriteOnly))
        throw IOException(IOException::WriteFailed);
    // Callbacks signal failure by throwing IOException. For any other exception the explicit close
    // is skipped and only the writer's destructor runs.
    try {
        write(writer);
    } catch (IOException const&) {
        writer.close();
        throw;
    }
    writer.close();
}

}  // namespace

// Base.

NotebookArchiveEntry::NotebookArchiveEntry(QString const& name, QString const& title,
                                           QString const& comment)
    : mName(name),
      mTitle(title),
      mComment(comment)
{}

NotebookArchiveEntry::~NotebookArchiveEntry() = default;

// Does nothing by default, because only file entries own something outside the zip.
void NotebookArchiveEntry::onRemove(NotebookArchive*) {}

// Sheets and system members keep this refusal; image and plot entries override it.
NotebookArchiveEntry* NotebookArchiveEntry::copy(NotebookArchive*, QString const&, QIODevice&)
{
    return nullptr;
}

// Each attribute brings its own leading blank, so callers write the bare element name before this
// call and close the element after it. The name is written even when empty, title and comment are
// left out then: a plot "s/p" without either becomes <plot name="s/p"/>.
void NotebookArchiveEntry::putXmlAttributes(QIODevice& d) const
{
    // Tabs and line breaks as references: a reader turns plain ones into
    // blanks, and a name would no longer match its member.
    putXmlRaw(d, " name=\"");
    putXmlAttrData(d, mName);
    putXmlRaw(d, "\"");
    if (!mTitle.isEmpty()) {
        putXmlRaw(d, " title=\"");
        putXmlAttrData(d, mTitle);
        putXmlRaw(d, "\"");
    }
    if (!mComment.isEmpty()) {
        putXmlRaw(d, " comment=\"");
        putXmlAttrData(d, mComment);
        putXmlRaw(d, "\"");
    }
}

// Looks the member up under this entry's own name, so it finds only what the current zip already
// holds under that name. No open zip counts as a read failure.
void NotebookArchiveEntry::copyMember(NotebookArchive* archive, QIODevice& device) const
{
    if (!archive->unZipFile())
        throw IOException(IOException::ReadFailed);
    ZipArchiveEntryReader reader(archive->unZipFile(), mName);
    if (!reader.open(QIODevice::ReadOnly))
        throw IOException(IOException::ReadFailed);
    copyData(device, reader);
}

// A short block counts as the end of the source, so the source must fill each block while it has
// data. 2500 bytes go as 1024, 1024 and 452, and the copy stops there; 2048 bytes need a third
// read, which returns 0.
void NotebookArchiveEntry::copyData(QIODevice& destination, QIODevice& source)
{
    char block[1024];
    for (;;) {
        qint64 const n = source.read(block, sizeof block);
        if (n < 0)
            throw IOException(IOException::ReadFailed);
        if (n == 0)
            return;
        if (destination.write(block, n) != n)
            throw IOException(IOException::WriteFailed);
        if (n < qint64(sizeof block))
            return;
    }
}

// Sheets.

NotebookArchiveWorksheetEntry::NotebookArchiveWorksheetEntry(QString const& name,
                                                             QString const& title,
                                                             QString const& comment, bool main)
    : NotebookArchiveEntry(name, title, comment),
      mMain(main)
{}

void NotebookArchiveWorksheetEntry::save(zipFile zip, NotebookArchive* archive)
{
    // writeMember takes its callback by value, so the call runs a copy and the stored writer stays
    // set for the next save.
    if (mWriter) {
        writeMember(zip, name(), true, mWriter);
        return;
    }
    // Without an editor the sheet is what the file holds: copy it, so that a
    // sheet the content list names is never dropped.
    if (!archive->unZipFile())
        return;
    // When copyMember throws, the new member is already open; writeMember closes it before the
    // exception reaches the caller.
    writeMember(zip, name(), true, [&](QIODevice& d) { copyMember(archive, d); });
}

void NotebookArchiveWorksheetEntry::putContent(QIODevice& d) const
{
    putXmlRaw(d, "<sheet");
    putXmlAttributes(d);
    putXmlRaw(d, mMain ? " main=\"1\"/>\n" : " main=\"0\"/>\n");
}

// Files.

QString NotebookArchiveFileEntry::scrapFilePath(NotebookArchive const* archive) const
{
    if (!mScrapFile)
        return QString();
    // A slash in the name leads into a subfolder of the scrap folder. savePlot builds its rename
    // target by the same rule, and the two must stay alike or a stored plot would not be found
    // again.
    return archive->scrapDir().absolutePath() + QLatin1Char('/') + name();
}

// The one place that chooses the source for save, copyToFile and copy. Once the scrap flag is set
// there is no way back to the zip: a scrap file that does not open is a read failure.
void NotebookArchiveFileEntry::writeData(NotebookArchive* archive, QIODevice& device) const
{
    if (!mScrapFile) {
        copyMember(archive, device);
        return;
    }
    QFile file(scrapFilePath(archive));
    if (!file.open(QIODevice::ReadOnly))
        throw IOException(IOException::ReadFailed);
    copyData(device, file);
}

// The target is truncated before the source is opened, so a false result does not mean that its
// former content is still there.
bool NotebookArchiveFileEntry::copyToFile(NotebookArchive* archive, QString const& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    try {
        writeData(archive, file);
    } catch (IOException const&) {
        return false;
    }
    // QFile buffers what is written, so a full disk may show only at the flush; the error state is
    // therefore checked after it.
    file.flush();
    return file.error() == QFileDevice::NoError;
}

void NotebookArchiveFileEntry::save(zipFile zip, NotebookArchive* archive)
{
    writeMember(zip, name(), needsCompression(), [&](QIODevice& d) { writeData(archive, d); });
}

// The flag stays set, so reading the data after this call fails instead of turning to the zip.
void NotebookArchiveFileEntry::onRemove(NotebookArchive* archive)
{
    if (mScrapFile)
        QFile::remove(scrapFilePath(archive));
}

// Images.

NotebookArchiveImageEntry::NotebookArchiveImageEntry(QString const& name, QString const& title,
                                                     QString const& comment, char const* type,
                                                     char const* mimetype)
    : NotebookArchiveFileEntry(name, title, comment),
      mType(type ? type : ""),
      mMimetype(mimetype ? mimetype : "")
{}

// These formats are compressed already and deflating them again gains little. The comparison is
// exact, so "jpg" or "PNG" count as compressible.
bool NotebookArchiveImageEntry::needsCompression() const
{
    for (char const* packed : {"png", "gif", "jpeg", "tiff"})
        if (mType == packed)
            return false;
    return true;
}

namespace {

// Decodes an image whose size, read first, stays within kMaxImagePixels.
QImage decodeBounded(QIODevice* device)
{
    QImageReader reader(device);
    QSize const size = reader.size();
    // The product is formed in 64 bits, as two int sides could overflow. The limit is 33554432
    // pixels: 8192 x 4096 just passes, 8192 x 4097 gives a null image.
    if (size.isValid() &&
        qint64(size.width()) * size.height() > NotebookArchiveImageEntry::kMaxImagePixels)
        return QImage();
    QImage image;
    // A failed read gives a null image and not whatever part was decoded.
    if (!reader.read(&image))
        return QImage();
    return image;
}

}  // namespace

QImage NotebookArchiveImageEntry::loadImage(NotebookArchive* archive) const
{
    // Any failure, running out of memory too, gives a null image.
    try {
        // Unlike writeData, this falls through to the zip when the scrap file does not open or
        // does not decode.
        if (isScrapFile()) {
            QFile file(scrapFilePath(archive));
            if (file.open(QIODevice::ReadOnly)) {
                QImage const image = decodeBounded(&file);
                if (!image.isNull())
                    return image;
            }
        }
        if (!archive->unZipFile())
            return QImage();
        ZipArchiveEntryReader reader(archive->unZipFile(), name());
        if (!reader.open(QIODevice::ReadOnly))
            return QImage();
        // The member is unpacked into memory so that the decoder gets a device that can seek. The
        // buffer only points to the bytes, which must therefore be declared first and outlive it.
        QByteArray bytes = reader.readAll();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return decodeBounded(&buffer);
    } catch (...) {
        return QImage();
    }
}

void NotebookArchiveImageEntry::putContent(QIODevice& d) const
{
    putXmlRaw(d, "<img");
    putXmlAttributes(d);
    if (!mType.isEmpty()) {
        putXmlRaw(d, " type=\"");
        putXmlAttrData(d, QString::fromUtf8(mType));
        putXmlRaw(d, "\"");
    }
    if (!mMimetype.isEmpty()) {
        putXmlRaw(d, " mimetype=\"");
        putXmlAttrData(d, QString::fromUtf8(mMimetype));
        putXmlRaw(d, "\"");
    }
    putXmlRaw(d, "/>\n");
}

// The device has to be the scrap file belonging to the new name, since the returned entry is
// marked as scrap and will read from there. The caller owns the entry; after a null result the
// device may hold part of the data.
NotebookArchiveEntry* NotebookArchiveImageEntry::copy(NotebookArchive* archive, QString const& name,
                                                      QIODevice& device)
{
    try {
        writeData(archive, device);
    } catch (...) {
        return nullptr;
    }
    auto* entry = new NotebookArchiveImageEntry(name, title(), comment(), mType.constData(),
                                                mMimetype.constData());
    entry->setScrapFile(true);
    return entry;
}

// Plots.

void NotebookArchivePlotEntry::putContent(QIODevice& d) const
{
    putXmlRaw(d, "<plot");
    putXmlAttributes(d);
    putXmlRaw(d, "/>\n");
}

namespace {

// The reader's complaints about the plot being read on this thread.
thread_local std::string* tPlotComplaint = nullptr;

// The reader gets this as a plain function without a context argument, which is why the text
// travels through the thread's pointer. Outside the life of a PlotComplaints object messages are
// dropped.
void notePlotComplaint(char const* format, va_list args)
{
    if (!tPlotComplaint)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    // The size is tested before appending, so the text can pass the limit by one message: at 2047
    // bytes another 511 still fit, 2558 in all. Later messages are ignored.
    if (tPlotComplaint->size() < 2048)
        *tPlotComplaint += text;
}

// Collects complaints while it lives.
class PlotComplaints {
public:
    // Keeps the previous target and puts it back on destruction, so a nested read on the same
    // thread does not take over the outer one's messages. Objects must end in reverse order, as
    // locals do.
    PlotComplaints() : mOuter(tPlotComplaint) { tPlotComplaint = &mText; }
    ~PlotComplaints() { tPlotComplaint = mOuter; }
    PlotComplaints(PlotComplaints const&) = delete;
    PlotComplaints& operator=(PlotComplaints const&) = delete;

    // What the reader said, without its "XPD error: " lead.
    QString text() const
    {
        QString t = QString::fromUtf8(mText.data(), int(mText.size())).trimmed();
        t.remove(QStringLiteral("XPD error: "));
        return t;
    }

private:
    std::string* mOuter;
    std::string mText;
};

}  // namespace

bool NotebookArchivePlotEntry::readPlot(QIODevice& source, PlotDom::PlotDocument* document,
                                        QString* error)
{
    // Declared before handler and parser and so destroyed after them; a message from their
    // destructors still finds its target.
    PlotComplaints complaints;
    PlotDom::XpdParserHandler handler(document, true, notePlotComplaint);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    auto refuse = [&](QString const& cause) {
        if (error)
            *error = cause;
        return false;
    };
    char block[1024];
    for (;;) {
        qint64 const n = source.read(block, sizeof block);
        if (n < 0)
            return refuse(
                QCoreApplication::translate("NotebookArchive", "the data can not be read"));
        // The parser must be told which block is the last. 2048 bytes give two full blocks and
        // then an empty final one; 2500 bytes end with a final block of 452.
        bool const final = n < qint64(sizeof block);
        if (!parser.parseSave(block, unsigned(n), final)) {
            // The reader's own words come first; the line number serves only when it said nothing.
            // What was already read into the document is not undone here.
            QString cause = complaints.text();
            if (cause.isEmpty())
                cause = QCoreApplication::translate("NotebookArchive",
                                                    "it is no well-formed XML (line %1)")
                            .arg(parser.line());
            return refuse(cause);
        }
        if (final)
            return true;
    }
}

bool NotebookArchivePlotEntry::loadPlot(NotebookArchive* archive, PlotDom::PlotDocument* document,
                                        QString* error) const
{
    // Any failure, running out of memory too, gives false and the cause.
    QString cause;
    // Stays false unless readPlot succeeds, so each path that skips it or throws ends in the
    // common message below.
    bool loaded = false;
    try {
        if (isScrapFile()) {
            QFile file(scrapFilePath(archive));
            if (!file.open(QIODevice::ReadOnly))
                cause = QCoreApplication::translate("NotebookArchive", "its file does not open");
            else
                loaded = readPlot(file, document, &cause);
        } else {
            std::unique_ptr<ZipArchiveEntryReader> reader;
            if (archive->unZipFile())
                reader = std::make_unique<ZipArchiveEntryReader>(archive->unZipFile(), name());
            if (!reader || !reader->open(QIODevice::ReadOnly))
                cause = QCoreApplication::translate("NotebookArchive",
                                                    "the notebook holds no readable member of "
                                                    "that name");
            else
                loaded = readPlot(*reader, document, &cause);
        }
    } catch (std::bad_alloc const&) {
        cause =
            QCoreApplication::translate("NotebookArchive", "it needs more memory than there is");
    } catch (...) {
        // A cause noted before the exception is more exact and is kept.
        if (cause.isEmpty())
            cause = QCoreApplication::translate("NotebookArchive", "it is damaged");
    }
    // Both values go into one arg call, which replaces the placeholders in a single pass; with
    // chained calls a "%2" inside the name would be replaced too.
    if (!loaded && error)
        *error = QCoreApplication::translate("NotebookArchive", "Can not read the plot '%1': %2.")
                     .arg(name(), cause);
    return loaded;
}

bool NotebookArchivePlotEntry::savePlot(NotebookArchive* archive, PlotDom::PlotDocument* document)
{
    // The temporary file is made in the plot's own scrap folder, so that the
    // move below is a rename within one file system that replaces an earlier
    // scrap file at once. A plot outside any sheet folder lives in the scrap
    // folder itself.
    QDir dir = archive->scrapDir();
    // A member name from a notebook file must not lead out of the scrap
    // folder.
    if (!NotebookArchive::isPlainMemberName(name()))
        return false;
    // For "s1/p" the slash is at 2 and the folder is "s1"; without a slash the index is -1 and no
    // subfolder is needed.
    int const slash = name().indexOf(QLatin1Char('/'));
    if (slash >= 0 && !NotebookArchive::createSubDir(dir, name().left(slash)))
        return false;
    QTemporaryFile temp(dir.absolutePath() + QStringLiteral("/zellXXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open())
        return false;
    QString const tempName = temp.fileName();
    // Closed here because the stream below writes the file by name; the object lives on to remove
    // it on each early return.
    temp.close();
    {
        std::ofstream os(QFile::encodeName(tempName).constData(), std::ios::out | std::ios::trunc);
        if (!os)
            return false;
        try {
            document->putXml(os);
        } catch (...) {
            return false;
        }
        // Closing writes out the remaining buffer, so the stream is tested afterwards. This must
        // come before the rename, or an incomplete file could replace the good one.
        os.close();
        if (os.fail())
            return false;
    }
    QString const target = archive->scrapDir().absolutePath() + QLatin1Char('/') + name();
    if (std::rename(QFile::encodeName(tempName).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return false;  // the temporary file still removes itself
    // The temporary name is gone after the rename, so the destructor has nothing left to remove.
    temp.setAutoRemove(false);
    // Set only after the rename; on each earlier return the entry goes on reading from where its
    // bytes were.
    setScrapFile(true);
    return true;
}

// Follows the same contract as the image copy: the device is the new name's scrap file and the
// caller owns the result.
NotebookArchiveEntry* NotebookArchivePlotEntry::copy(NotebookArchive* archive, QString const& name,
                                                     QIODevice& device)
{
    try {
        writeData(archive, device);
    } catch (...) {
        return nullptr;
    }
    auto* entry = new NotebookArchivePlotEntry(name, title(), comment());
    entry->setScrapFile(true);
    return entry;
}

// System members.

NotebookArchiveMimetypeEntry::NotebookArchiveMimetypeEntry()
    : NotebookArchiveEntry(kMimeTypeFileName, {}, {})
{}

void NotebookArchiveMimetypeEntry::save(zipFile zip, NotebookArchive*)
{
    writeMember(zip, name(), true, [](QIODevice& d) {
        putXmlRaw(d, NotebookArchive::NotebookMimeType);
        putXmlRaw(d, "\n", 1);
    });
}

NotebookArchiveContentEntry::NotebookArchiveContentEntry()
    : NotebookArchiveEntry(kContentFileName, {}, {})
{}

void NotebookArchiveContentEntry::save(zipFile zip, NotebookArchive* archive)
{
    // The list is built from the archive's entries at the moment of writing, in their order.
    // Entries marked to be ignored are left out, and system members add nothing because their
    // putContent is empty.
    writeMember(zip, name(), true, [archive](QIODevice& d) {
        putXmlRaw(d, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>\n");
        for (NotebookArchiveEntry* entry : archive->entries())
            if (!entry->ignoreSave())
                entry->putContent(d);
        putXmlRaw(d, "</content>\n");
    });
}

NotebookArchiveSettingsEntry::NotebookArchiveSettingsEntry()
    : NotebookArchiveEntry(kSettingsFileName, {}, {})
{}

void NotebookArchiveSettingsEntry::save(zipFile zip, NotebookArchive* archive)
{
    writeMember(zip, name(), true,
                [archive](QIODevice& d) { archive->settings()->putXml(d, false); });
}
