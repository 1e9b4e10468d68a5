/*
 * Reads, builds and writes zip archives of sheets, images and plots, for notebooks and help files.
 * The shared state is mEntries, a table from member name to owned entry, beside the open zip and a
 * scrap folder for files added later. On opening, openNew makes the folder and the object; open()
 * then checks the MIME type, lists the members with null entries, lets the content list turn them
 * into typed ones and drops the rest. Files added to a sheet go into the scrap folder first and
 * into the table second. save() writes the entries to a new zip.
 */
#include "notebookarchive.h"

#include "sheetio/unzipextract.h"
#include "sheetio/xmlio.h"
#include "sheetio/zel_token.h"
#include "sheetio/zipentry.h"
#include "sheet/sheetservices.h"
#include "uicore/dialoghelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstring>
#include <exception>
#include <memory>
#include <unistd.h>

const QString kMimeTypeFileName = QStringLiteral("_mimetype.txt");
const QString kContentFileName = QStringLiteral("_content.xml");
const QString kSettingsFileName = QStringLiteral("_settings.xml");
const QString kNewMainNotebookSheet = QStringLiteral("_sheet0.xml");
const QString kNotebookSheetPattern = QStringLiteral("_sheet(\\d+)\\.xml");

char const* const NotebookArchive::NotebookMimeType = "application/x-kalix-notebook+zip";

namespace {

// 16 × 1048576 = 16777216 bytes, the limit for the content list and for the settings, which are
// read through one reader.
constexpr qint64 kMaxSystemMemberSize = qint64(16) << 20;

struct ArchiveExceptionText {
    int code;
    char const* what;
    char const* message;
};

// The search stops at code 0, so new rows go before the last one. The messages are only marked for
// translation here; message() looks them up under the same context, NotebookArchive, and a
// differing context would leave them untranslated.
ArchiveExceptionText const gNotebookArchiveIOExceptionText[] = {
    {100, "main sheet missing", QT_TRANSLATE_NOOP("NotebookArchive", "Unknown file format.")},
    {101, "settings file missing", QT_TRANSLATE_NOOP("NotebookArchive", "Unknown file format.")},
    {102, "entry missing", QT_TRANSLATE_NOOP("NotebookArchive", "Unknown file format.")},
    {0, nullptr, nullptr},
};

ArchiveExceptionText const* archiveText(int code)
{
    for (ArchiveExceptionText const* row = gNotebookArchiveIOExceptionText; row->code; ++row)
        if (row->code == code)
            return row;
    return nullptr;
}

// The number of a sheet member name, -1 for other names.
int notebookSheetIndex(QString const& name)
{
    static QRegularExpression const pattern(
        QRegularExpression::anchoredPattern(kNotebookSheetPattern));
    QRegularExpressionMatch const m = pattern.match(name);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    // _sheet12.xml gives 12. A number beyond int, as in _sheet99999999999.xml, makes toInt fail
    // and gives -1, so mainSheet() passes it over.
    int const n = m.captured(1).toInt(&ok);
    return ok ? n : -1;
}

// Reads the first bytes of the MIME type member: 0, or the IOException code.
int checkMimeType(unzFile zip, char const* type)
{
    char buffer[257] = {};
    int const r = do_extract_onebuffer(zip, "_mimetype.txt", buffer, 256);
    if (r == 2)
        return IOException::BadFormat;
    if (r != 0)
        return IOException::ReadFailed;
    // Compares only the length of the expected type, so a line end after it is accepted.
    return std::strncmp(buffer, type, std::strlen(type)) == 0 ? 0 : int(IOException::BadFormat);
}

// Puts a file at target, replacing what is there.
bool placeFile(QString const& source, QString const& target, bool move)
{
    // QFile::copy and QFile::rename refuse an existing target, hence the removal first. Source and
    // target must be different files, or the source would be deleted before it is read.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    return move ? QFile::rename(source, target) : QFile::copy(source, target);
}

}  // namespace

char const* NotebookArchiveIOException::what() const noexcept
{
    ArchiveExceptionText const* row = archiveText(code());
    return row ? row->what : IOException::what();
}

QString NotebookArchiveIOException::message() const
{
    ArchiveExceptionText const* row = archiveText(code());
    return row ? QCoreApplication::translate("NotebookArchive", row->message)
               : IOException::message();
}

NotebookArchive::NotebookArchive(QDir const& scrapDir, QSize const& resolution)
    : mScrapDir(scrapDir),
      mSettings(resolution)
{}

// close() comes first: it lets go of the zip and deletes the entries while the scrap folder still
// exists.
NotebookArchive::~NotebookArchive()
{
    close();
    removeDir(mScrapDir);
}

char const* NotebookArchive::mimeType() const
{
    return NotebookMimeType;
}

void NotebookArchive::removeHiddenEntries() {}

// Tries names made of the process id and a counter, both in hex: process 4660 starts with
// /pqn12341, then /pqn12342. The counter is static, so a later archive goes on from the last
// number tried. mkdir also fails on a name taken since the check, which leads to the next try. dir
// is set only on success.
bool NotebookArchive::mkScrapDir(QDir& dir)
{
    static unsigned counter = 0;
    QString base = SheetServices::scratchDir();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::current().absolutePath();
    QString const prefix =
        base + QStringLiteral("/pqn") + QString::number(qulonglong(getpid()), 16);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        ++counter;
        QString const candidate = prefix + QString::number(counter, 16);
        if (QFileInfo::exists(candidate) || !QDir().mkdir(candidate))
            continue;
        QDir made(candidate);
        if (isReadWritableDir(made)) {
            dir = made;
            return true;
        }
    }
    return false;
}

NotebookArchive* NotebookArchive::open(QString const& path, QSize const& resolution)
{
    return openNew(path, resolution, true,
                   [](QDir const& dir, QSize const& res) { return new NotebookArchive(dir, res); });
}

bool NotebookArchive::isReadableFile(QString const& path)
{
    // Only a plain file (also through a link): a device would be read
    // without end, and a pipe waits for a writer.
    QFileInfo const info(path);
    return info.isFile() && info.isReadable();
}

// make decides the class, so that the virtual mimeType() and removeHiddenEntries() of a help
// archive take part in the open. On failure the object is deleted here, and its destructor clears
// away the scrap folder and any private copy. The caller gets a complete archive, which it owns,
// or an exception.
NotebookArchive* NotebookArchive::openNew(QString const& path, QSize const& resolution,
                                          bool privateCopy,
                                          NotebookArchive* (*make)(QDir const&, QSize const&))
{
    if (!isReadableFile(path))
        throw IOException(IOException::OpenFailed);
    QDir dir;
    if (!mkScrapDir(dir))
        throw IOException(IOException::NoTemporaryFile);
    NotebookArchive* archive = make(dir, resolution);
    try {
        if (privateCopy)
            archive->openTemp(path);
        else
            archive->open(path);
    } catch (IOException const& e) {
        // Also the archive's own codes leave as a plain IOException.
        delete archive;
        throw IOException(e.code());
    } catch (std::exception const&) {
        // A member too large for memory (a text of gigabytes in a few KiB of
        // zip) fails the open like any unreadable member.
        delete archive;
        throw IOException(IOException::ReadFailed);
    }
    return archive;
}

// The zip handle stays open until close(), so a notebook is read from a copy: a later change to
// the file at path does not reach the members still to be read. Opening the temporary file creates
// it and fixes its name; closing it keeps it on disk until the object is deleted.
void NotebookArchive::openTemp(QString const& path)
{
    mPrivateCopy = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/kxnbXXXXXX"));
    mPrivateCopy->setAutoRemove(true);
    if (!mPrivateCopy->open())
        throw IOException(IOException::NoTemporaryFile);
    QString const copy = mPrivateCopy->fileName();
    mPrivateCopy->close();
    {
        QFile source(path);
        QFile target(copy);
        if (!source.open(QIODevice::ReadOnly) ||
            !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IOException(IOException::OpenFailed);
        char block[65536];
        for (;;) {
            qint64 const n = source.read(block, sizeof block);
            if (n < 0 || (n > 0 && target.write(block, n) != n))
                throw IOException(IOException::OpenFailed);
            if (n == 0)
                break;
        }
        if (!target.flush())
            throw IOException(IOException::OpenFailed);
    }
    open(copy);
}

// A null entry means that the zip has the member but the content list has not named it yet. After
// the erase loop no null is left, and save() relies on that when it calls the entries without a
// check.
void NotebookArchive::open(QString const& path)
{
    mUnzip = unzOpen(QFile::encodeName(path).constData());
    if (!mUnzip)
        throw IOException(IOException::OpenFailed);
    if (int const code = checkMimeType(mUnzip, mimeType()))
        throw IOException(code);

    unz_global_info global;
    if (unzGetGlobalInfo(mUnzip, &global) != UNZ_OK || unzGoToFirstFile(mUnzip) != UNZ_OK)
        throw IOException(IOException::ReadFailed);
    for (uLong i = 0; i < global.number_entry; ++i) {
        unz_file_info info;
        // minizip does not terminate a name that fills the buffer.
        char name[257] = {};
        if (unzGetCurrentFileInfo(mUnzip, &info, name, 256, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw IOException(IOException::ReadFailed);
        QString const member = QString::fromUtf8(name);
        // A name that climbs out ("..") or starts at the root is dropped
        // here, so that a save never writes it back.
        if (!member.isEmpty() && !member.endsWith(QLatin1Char('/')) && !isPlainMemberName(member))
            qWarning("Notebook: member '%s' dropped: not a plain name.", name);
        else if (!member.isEmpty() && !member.endsWith(QLatin1Char('/')) &&
                 !mEntries.contains(member))
            mEntries.insert(member, nullptr);
        // Not after the last member: there unzGoToNextFile reports the end of the list, which
        // would pass for a read error.
        if (i + 1 < global.number_entry && unzGoToNextFile(mUnzip) != UNZ_OK)
            throw IOException(IOException::ReadFailed);
    }

    for (QString const& system : {kMimeTypeFileName, kContentFileName, kSettingsFileName})
        if (!mEntries.contains(system))
            throw IOException(IOException::BadFormat);
    // The slots still hold null, so plain assignment loses nothing. From here on the content
    // handler knows these three by type and refuses to replace them.
    mEntries[kMimeTypeFileName] = new NotebookArchiveMimetypeEntry;
    mEntries[kContentFileName] = new NotebookArchiveContentEntry;
    mEntries[kSettingsFileName] = new NotebookArchiveSettingsEntry;
    // Before the content list is parsed, so that a help file's hidden members are neither claimed
    // by it nor reported below as unlisted.
    removeHiddenEntries();

    ZipArchiveEntryReader reader(mUnzip, kContentFileName);
    // The content list and the settings are small: a few MiB of either are
    // a crafted file.
    reader.setSizeLimit(kMaxSystemMemberSize);
    if (!reader.open(QIODevice::ReadOnly))
        throw IOException(IOException::ReadFailed);
    NotebookContentHandler::parseContent(this, reader);
    reader.close();

    // A member the content list did not name leaves the table, so a later save does not write it.
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        if (it.value()) {
            ++it;
            continue;
        }
        qWarning("Notebook content: entry '%s' not in content.",
                 it.key().toLocal8Bit().constData());
        it = mEntries.erase(it);
    }

    reader.setFileName(kSettingsFileName);
    if (!reader.open(QIODevice::ReadOnly))
        throw IOException(IOException::ReadFailed);
    NotebookSettingsHandler::parseSettings(mSettings, reader);
    reader.close();
}

NotebookArchive* NotebookArchive::create(QSize const& resolution)
{
    QDir dir;
    if (!mkScrapDir(dir))
        throw IOException(IOException::NoTemporaryFile);
    auto* archive = new NotebookArchive(dir, resolution);
    archive->create();
    return archive;
}

// Fills only the settings and the table; no zip exists until save(). The first sheet is flagged as
// main, which is how mainSheet() finds it.
void NotebookArchive::create()
{
    mSettings = SheetServices::notebookDefaults();
    enter(kMimeTypeFileName, new NotebookArchiveMimetypeEntry);
    enter(kContentFileName, new NotebookArchiveContentEntry);
    enter(kSettingsFileName, new NotebookArchiveSettingsEntry);
    enter(kNewMainNotebookSheet,
          new NotebookArchiveWorksheetEntry(kNewMainNotebookSheet, {}, {}, true));
}

// Looks at the MIME type alone, so a file that passes can still fail to open. A help file gives
// false, as its type differs.
bool NotebookArchive::isArchive(QString const& path)
{
    if (!isReadableFile(path))
        return false;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    bool const ok = checkMimeType(zip, NotebookMimeType) == 0;
    unzClose(zip);
    return ok;
}

// The zip handle is closed before the temporary file under it is deleted. The pointers are nulled
// and the table emptied, so a further call from the destructor does nothing.
void NotebookArchive::close()
{
    if (mUnzip)
        unzClose(mUnzip);
    mUnzip = nullptr;
    qDeleteAll(mEntries);
    mEntries.clear();
    delete mPrivateCopy;
    mPrivateCopy = nullptr;
}

// Takes ownership of entry. An earlier entry of that name is deleted, so pointers to it must not
// be kept, and entry must not be the one already stored.
void NotebookArchive::enter(QString const& name, NotebookArchiveEntry* entry)
{
    auto it = mEntries.find(name);
    if (it == mEntries.end()) {
        mEntries.insert(name, entry);
    } else {
        delete it.value();
        it.value() = entry;
    }
}

// A sheet flagged as main wins at once. Without a flag the lowest number does, whatever the order
// of the table: of _sheet3.xml and _sheet1.xml the latter. A sheet without such a number can be
// main only through the flag.
NotebookArchiveWorksheetEntry* NotebookArchive::mainSheet() const
{
    NotebookArchiveWorksheetEntry* best = nullptr;
    int bestIndex = -1;
    for (NotebookArchiveEntry* e : mEntries) {
        NotebookArchiveWorksheetEntry* sheet = e ? e->asWorksheet() : nullptr;
        if (!sheet)
            continue;
        if (sheet->isMainSheet())
            return sheet;
        int const index = notebookSheetIndex(sheet->name());
        if (index >= 0 && (!best || index < bestIndex)) {
            best = sheet;
            bestIndex = index;
        }
    }
    if (!best)
        throw NotebookArchiveIOException(NotebookArchiveIOException::MainSheetMissing);
    return best;
}

QString NotebookArchive::settingsName() const
{
    if (!mEntries.contains(kSettingsFileName))
        throw NotebookArchiveIOException(NotebookArchiveIOException::SettingsMissing);
    return kSettingsFileName;
}

void NotebookArchive::remove(QString const& name)
{
    auto it = mEntries.find(name);
    if (it == mEntries.end())
        return;
    NotebookArchiveEntry* entry = it.value();
    if (entry) {
        // The entry is still in the table during onRemove, and the iterator is used afterwards, so
        // onRemove must not add or remove entries.
        entry->onRemove(this);
        delete entry;
    }
    mEntries.erase(it);
}

void NotebookArchive::save(QString const& path, QSet<QString> const& unusedEntries)
{
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        throw IOException(IOException::OpenFailed);
    // Flags are set on all entries before the first is written: each save() receives the archive,
    // and the table has no fixed order, so an entry that looks at the others must find them
    // settled. This also resets the flags of an earlier save.
    for (NotebookArchiveEntry* entry : mEntries)
        entry->setIgnoreSave(unusedEntries.contains(entry->name()));
    try {
        for (NotebookArchiveEntry* entry : mEntries)
            if (!entry->ignoreSave())
                entry->save(zip, this);
    } catch (IOException const&) {
        zipClose(zip, nullptr);
        throw;
    }
    // minizip writes the zip's directory of members on closing, so an error here spoils the file
    // however well the entries went.
    if (zipClose(zip, nullptr) != ZIP_OK)
        throw IOException(IOException::CloseFailed);
}

// Files of sheets.

QString NotebookArchive::subDirName(QString const& name)
{
    // _sheet0.xml gives _sheet0 and a.b.xml gives a.b. A name without a dot, or with its only dot
    // in front, stays whole.
    int const dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

bool NotebookArchive::isPlainMemberName(QString const& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    // split keeps empty parts, so /a, a//b and a/ are refused along with ../a, while
    // _sheet0/pic.png passes. Callers that want a single name check for the slash themselves.
    for (QString const& part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

bool NotebookArchive::createSubDir(QDir& dir, QString const& name)
{
    // A folder name from a notebook file must not lead out of the scrap
    // folder.
    if (!isPlainMemberName(name) || name.contains(QLatin1Char('/')))
        return false;
    // An existing folder is entered, a missing one made first. cd() moves the caller's dir, which
    // is why the callers pass a copy of mScrapDir.
    if (!dir.cd(name) && (!dir.mkdir(name) || !dir.cd(name)))
        return false;
    return isReadWritableDir(dir);
}

bool NotebookArchive::hasSubEntry(QString const& owner, QString const& name) const
{
    return mEntries.contains(subDirName(owner) + QLatin1Char('/') + name);
}

bool NotebookArchive::scrapFileName(QString const& owner, QString const& name, QString* entryName,
                                    QString* path)
{
    QString const folder = subDirName(owner);
    QDir dir = mScrapDir;
    // The content list and the sheet name the member in XML: a character
    // that XML cannot carry (a control character in the suffix of a file
    // name) would make the saved notebook unreadable.
    if (!createSubDir(dir, folder) || !isPlainMemberName(name) || name.contains(QLatin1Char('/')) ||
        xmlText(name) != name)
        return false;
    QString const member = folder + QLatin1Char('/') + name;
    if (entryName)
        *entryName = member;
    if (path)
        *path = mScrapDir.absolutePath() + QLatin1Char('/') + member;
    return true;
}

QString NotebookArchive::copyFileIn(QString const& owner, QString const& name, QString const& path)
{
    QString member, target;
    if (!scrapFileName(owner, name, &member, &target) || !placeFile(path, target, false))
        return QString();
    return member;
}

QString NotebookArchive::moveFileIn(QString const& owner, QString const& name, QString const& path)
{
    QString member, target;
    if (!scrapFileName(owner, name, &member, &target) || !placeFile(path, target, true))
        return QString();
    return member;
}

// The file is put in place before the table is touched, so a failure leaves the entries as they
// were. The table owns the result.
NotebookArchiveImageEntry* NotebookArchive::insertImageFile(QString const& owner,
                                                            QString const& name,
                                                            QString const& path, char const* format)
{
    QString const member = copyFileIn(owner, name, path);
    if (member.isEmpty())
        return nullptr;
    auto* entry = new NotebookArchiveImageEntry(member, {}, {}, format, nullptr);
    entry->setScrapFile(true);
    enter(member, entry);
    return entry;
}

NotebookArchiveEntry* NotebookArchive::insertPlotFile(QString const& owner, QString const& name,
                                                      QString const& path, bool removeFile)
{
    QString const member =
        removeFile ? moveFileIn(owner, name, path) : copyFileIn(owner, name, path);
    if (member.isEmpty()) {
        // A successful move has already taken the file away; after a failed one it is deleted
        // here, so removeFile uses it up either way.
        if (removeFile)
            QFile::remove(path);
        return nullptr;
    }
    auto* entry = new NotebookArchivePlotEntry(member, {}, {});
    entry->setScrapFile(true);
    enter(member, entry);
    return entry;
}

// Swaps the bytes below an existing plot entry, so pointers to the entry stay valid. entryName is
// the full member name with its folder, such as _sheet0/plot; owner serves only to make sure that
// the sheet's folder exists.
bool NotebookArchive::replacePlotFile(QString const& owner, QString const& entryName,
                                      QString const& path, bool removeFile)
{
    QDir dir = mScrapDir;
    NotebookArchiveEntry* e = entry(entryName);
    NotebookArchivePlotEntry* plot = e ? e->asPlot() : nullptr;
    if (createSubDir(dir, subDirName(owner)) && plot && isPlainMemberName(entryName) &&
        placeFile(path, mScrapDir.absolutePath() + QLatin1Char('/') + entryName, removeFile)) {
        plot->setScrapFile(true);
        return true;
    }
    if (removeFile)
        QFile::remove(path);
    return false;
}

// The source entry writes its bytes into the new scrap file and returns the entry to go with it.
// If that is null or the file has an error, file and copy are deleted and the table stays as it
// was.
NotebookArchiveEntry* NotebookArchive::copySubEntry(QString const& owner, QString const& name,
                                                    NotebookArchive* source,
                                                    QString const& sourceName)
{
    NotebookArchiveEntry* original = source ? source->entry(sourceName) : nullptr;
    QString member, target;
    if (!original || !scrapFileName(owner, name, &member, &target))
        return nullptr;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    NotebookArchiveEntry* copied = original->copy(source, member, file);
    file.close();
    if (!copied || file.error() != QFileDevice::NoError) {
        delete copied;
        file.remove();
        return nullptr;
    }
    enter(member, copied);
    return copied;
}

QImage NotebookArchive::loadImage(QString const& name)
{
    NotebookArchiveEntry* e = entry(name);
    NotebookArchiveImageEntry* image = e ? e->asImage() : nullptr;
    return image ? image->loadImage(this) : QImage();
}

// The content list.

void NotebookContentHandler::parseContent(NotebookArchive* archive, QIODevice& device)
{
    NotebookContentHandler handler(archive);
    XmlParser parser(&handler);
    parser.parseAll(device);
}

// The content list can only claim members that open() found in the zip; other names are reported
// and skipped. For a name listed twice the last element wins, since enter() deletes the entry made
// for the first.
void NotebookContentHandler::startElement(int, int id,
                                          std::vector<Xml::Attribute> const& attributes)
{
    using namespace Zel;
    if (id != tok_sheet.id() && id != tok_img.id() && id != tok_plot.id())
        return;
    QString const name = attrValue(attributes, tok_name.id());
    if (name.isEmpty()) {
        qWarning("Notebook content: entry name missing.");
        return;
    }
    auto const slot = mArchive->mEntries.constFind(name);
    if (slot == mArchive->mEntries.constEnd()) {
        qWarning("Notebook content: entry '%s' missing.", name.toLocal8Bit().constData());
        return;
    }
    // A system member stays one: as a sheet, image or plot it would be saved
    // in place of the content list or the settings.
    if (NotebookArchiveEntry* e = slot.value();
        e && (e->asMimetype() || e->asContent() || e->asSettings())) {
        qWarning("Notebook content: entry '%s' is a system member.",
                 name.toLocal8Bit().constData());
        return;
    }
    QString const title = attrValue(attributes, tok_title.id(), QString());
    QString const comment = attrValue(attributes, tok_comment.id(), QString());
    NotebookArchiveEntry* entry;
    if (id == tok_sheet.id()) {
        bool main = false;
        for (Xml::Attribute const& a : attributes)
            if (a.id == tok_main.id())
                main = boolAttrValue(a.value);
        if (main && mHasMainSheet)
            qWarning("Notebook content: second main sheet '%s'.", name.toLocal8Bit().constData());
        if (main)
            mHasMainSheet = true;
        entry = new NotebookArchiveWorksheetEntry(name, title, comment, main);
    } else if (id == tok_plot.id()) {
        entry = new NotebookArchivePlotEntry(name, title, comment);
    } else {
        // A missing attribute leaves its array empty, and constData() then gives an empty string,
        // not null.
        QByteArray type, mimetype;
        for (Xml::Attribute const& a : attributes) {
            if (a.id == tok_type.id())
                type = a.value;
            else if (a.id == tok_mimetype.id())
                mimetype = a.value;
        }
        entry = new NotebookArchiveImageEntry(name, title, comment, type.constData(),
                                              mimetype.constData());
    }
    mArchive->enter(name, entry);
}

// Help files.

char const* const HelpArchive::HelpMimeType = "application/x-kalix-help+zip";
const QString kHelpVersionFileName = QStringLiteral("_help_version.txt");
const QString kHelpContentFileName = QStringLiteral("_help_content.xml");
const QString kHelpTopicsFileName = QStringLiteral("_help_topics.xml");
const QString kSearchIndexFileName = QStringLiteral("_search_index.xml");

char const* HelpArchive::mimeType() const
{
    return HelpMimeType;
}

// Runs while these slots are still null, so dropping them has nothing to delete. The help content
// member must be present, though it is dropped as well; the other three may be absent.
void HelpArchive::removeHiddenEntries()
{
    QHash<QString, NotebookArchiveEntry*>& entries = table();
    for (QString const& hidden : {kHelpVersionFileName, kHelpTopicsFileName, kSearchIndexFileName})
        entries.remove(hidden);
    if (!entries.contains(kHelpContentFileName))
        throw IOException(IOException::BadFormat);
    entries.remove(kHelpContentFileName);
}

// Without a private copy the zip is read in place, so the file at path must stay unchanged while
// the archive is open.
NotebookArchive* HelpArchive::open(QString const& path, QSize const& resolution)
{
    return openNew(path, resolution, false,
                   [](QDir const& dir, QSize const& res) -> NotebookArchive* {
                       // The return type is spelled out because a lambda returning HelpArchive*
                       // would not convert to the function pointer that openNew takes.
                       return new HelpArchive(dir, res);
                   });
}

HelpArchive* HelpArchive::create(QSize const& resolution)
{
    QDir dir;
    if (!mkScrapDir(dir))
        throw IOException(IOException::NoTemporaryFile);
    auto* archive = new HelpArchive(dir, resolution);
    // Qualified, because the static create() of this class hides the inherited one.
    archive->NotebookArchive::create();
    return archive;
}

// False means that the file is no readable help file or its version cannot be read, and version is
// then left alone. A help file without the version member gives true and a null version.
bool HelpArchive::getHelpContentVersion(QString const& path, QString& version)
{
    if (!isReadableFile(path))
        return false;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    bool result = false;
    if (checkMimeType(zip, HelpMimeType) == 0) {
        char buffer[257] = {};
        int const r = do_extract_onebuffer(zip, "_help_version.txt", buffer, 256);
        if (r == 2) {
            qWarning("No version information in help file '%s'.", path.toLocal8Bit().constData());
            version = QString();
            result = true;
        } else if (r == 0) {
            // Only the first line counts: 7.2 followed by a carriage return and a line feed gives
            // 7.2, since trimmed() drops the carriage return.
            QByteArray line(buffer, int(qstrnlen(buffer, 255)));
            int const end = line.indexOf('\n');
            if (end >= 0)
                line.truncate(end);
            version = QString::fromUtf8(line).trimmed();
            result = true;
        }
    }
    unzClose(zip);
    return result;
}
