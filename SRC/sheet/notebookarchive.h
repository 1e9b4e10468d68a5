// A notebook file (a zip) while it is open: read through a private copy,
// with a scrap folder for members that are new or changed, an entry per
// member and the notebook's settings. Help files are the same container.
#ifndef KALIX_SHEET_NOTEBOOKARCHIVE_H
#define KALIX_SHEET_NOTEBOOKARCHIVE_H

#include "sheet/archiveentry.h"
#include "sheetio/ioexception.h"
#include "sheetio/xmlio.h"
#include "sheet/notebooksettings.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <unzip.h>

class QTemporaryFile;

extern const QString kMimeTypeFileName;
extern const QString kContentFileName;
extern const QString kSettingsFileName;
extern const QString kNewMainNotebookSheet;
extern const QString kNotebookSheetPattern;

// IOException with the archive's own codes 100 to 102.
class NotebookArchiveIOException : public IOException {
public:
    enum { MainSheetMissing = 100, SettingsMissing = 101, EntryMissing = 102 };
    explicit NotebookArchiveIOException(int code) : IOException(code) {}
    char const* what() const noexcept override;
    QString message() const override;
};

class NotebookArchive {
public:
    static char const* const NotebookMimeType;

    // Takes the scrap folder; settings for the resolution; no members yet.
    NotebookArchive(QDir const& scrapDir, QSize const& resolution);
    // Closes, then deletes the scrap folder with everything in it.
    virtual ~NotebookArchive();
    NotebookArchive(NotebookArchive const&) = delete;
    NotebookArchive& operator=(NotebookArchive const&) = delete;

    virtual char const* mimeType() const;
    virtual void removeHiddenEntries();

    // Throws IOException; a failure leaves nothing behind.
    static NotebookArchive* open(QString const& path, QSize const& resolution);
    // A new notebook with the user's default settings and an empty main
    // sheet; IOException 7 without a scrap folder.
    static NotebookArchive* create(QSize const& resolution);
    // Whether path is a zip whose "_mimetype.txt" starts with the notebook
    // type.
    static bool isArchive(QString const& path);
    // Whether path names a plain file that can be read, also through a
    // link; false for folders, devices and pipes.
    static bool isReadableFile(QString const& path);

    // Closes the zip, deletes the entries and the private copy.
    void close();

    NotebookArchiveEntry* entry(QString const& name) const { return mEntries.value(name); }
    QHash<QString, NotebookArchiveEntry*> const& entries() const { return mEntries; }
    // Throws NotebookArchiveIOException 100.
    NotebookArchiveWorksheetEntry* mainSheet() const;
    // Throws NotebookArchiveIOException 101.
    QString settingsName() const;
    NotebookSettings* settings() { return &mSettings; }
    QDir const& scrapDir() const { return mScrapDir; }
    unzFile unZipFile() const { return mUnzip; }

    void remove(QString const& name);
    // Writes a new zip at path without the members named in unusedEntries.
    // Throws IOException; the archive itself does not change.
    void save(QString const& path, QSet<QString> const& unusedEntries);

    // Files of sheets: owner is a sheet's member name, name an object name:
    // one plain file name of characters that XML can carry, else the file is
    // refused.
    bool hasSubEntry(QString const& owner, QString const& name) const;
    bool scrapFileName(QString const& owner, QString const& name, QString* entryName,
                       QString* path);
    QString copyFileIn(QString const& owner, QString const& name, QString const& path);
    QString moveFileIn(QString const& owner, QString const& name, QString const& path);
    NotebookArchiveImageEntry* insertImageFile(QString const& owner, QString const& name,
                                               QString const& path, char const* format);
    NotebookArchiveEntry* insertPlotFile(QString const& owner, QString const& name,
                                         QString const& path, bool removeFile);
    bool replacePlotFile(QString const& owner, QString const& entryName, QString const& path,
                         bool removeFile = true);
    NotebookArchiveEntry* copySubEntry(QString const& owner, QString const& name,
                                       NotebookArchive* source, QString const& sourceName);
    QImage loadImage(QString const& name);

    // The sheet folder of a member name: the name without its last
    // extension.
    static QString subDirName(QString const& name);
    // Enters (making it when missing) the sub-folder; whether it is readable
    // and writable. Refuses names that are not one plain folder name.
    static bool createSubDir(QDir& dir, QString const& name);
    // Whether a member name stays inside the scrap folder as a path.
    static bool isPlainMemberName(QString const& name);

protected:
    // Opens path into the archive that make builds over a new scrap folder,
    // through a private copy or not; a failure deletes the archive.
    static NotebookArchive* openNew(QString const& path, QSize const& resolution, bool privateCopy,
                                    NotebookArchive* (*make)(QDir const&, QSize const&));
    // Makes a new scrap folder for an archive; false when none can be made.
    static bool mkScrapDir(QDir& dir);
    // Reads the member list, the content list and the settings of the zip.
    void open(QString const& path);
    // Fills a new archive.
    void create();
    QHash<QString, NotebookArchiveEntry*>& table() { return mEntries; }
    // Copies the notebook file to the private copy and opens that.
    void openTemp(QString const& path);

private:
    friend class NotebookContentHandler;

    // Puts the entry under the name, deleting one it replaces.
    void enter(QString const& name, NotebookArchiveEntry* entry);

    QDir mScrapDir;
    unzFile mUnzip = nullptr;
    QTemporaryFile* mPrivateCopy = nullptr;
    QHash<QString, NotebookArchiveEntry*> mEntries;
    NotebookSettings mSettings;
};

// Reads "_content.xml" into the entry table of an archive being opened.
class NotebookContentHandler : public ZelXmlHandler {
public:
    explicit NotebookContentHandler(NotebookArchive* archive) : mArchive(archive) {}

    // Throws IOException 2 or 5.
    static void parseContent(NotebookArchive* archive, QIODevice& device);

    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int, int) override {}
    void characterData(char const*, unsigned int) override {}

private:
    NotebookArchive* mArchive;
    bool mHasMainSheet = false;
};

extern const QString kHelpVersionFileName;
extern const QString kHelpContentFileName;
extern const QString kHelpTopicsFileName;
extern const QString kSearchIndexFileName;

// A help file: its own type, and index members kept out of the table.
class HelpArchive : public NotebookArchive {
public:
    static char const* const HelpMimeType;

    using NotebookArchive::NotebookArchive;

    char const* mimeType() const override;
    void removeHiddenEntries() override;

    // Reads the help file itself, without a private copy.
    static NotebookArchive* open(QString const& path, QSize const& resolution);
    static HelpArchive* create(QSize const& resolution);
    // Whether path is a help file; version gets the first line of its
    // version member (null, with a warning, when it has none).
    static bool getHelpContentVersion(QString const& path, QString& version);
};

#endif
