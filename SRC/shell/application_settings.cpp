// Settings, folders and the user-interface data of the application.
#include "application.h"

#include "helpwindow.h"
#include "uiconfighandler.h"
#include "uicore/dialoghelpers.h"
#include "sheetio/zipentry.h"
#include "sheet/notebooksettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLocale>
#include <QMap>
#include <QSettings>
#include <QWhatsThis>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unzip.h>

namespace {

// A buffer device that owns the bytes it reads: one whole member of the
// user-interface data, released with the device.
class StoringBuffer : public QBuffer {
public:
    // QBuffer only keeps a pointer to the array it reads, so the bytes have to live in this
    // object. setBuffer() runs in the body because mBytes does not exist yet while the base class
    // is being built.
    explicit StoringBuffer(const QByteArray& bytes) : mBytes(bytes) { setBuffer(&mBytes); }

private:
    QByteArray mBytes;
};

// A file stream that closes its file when it goes.
class OwningFileStream : public MTfileStream {
public:
    // The file must not be null, since the destructor passes it to fclose() unchecked.
    // makeMathcontentStream() tests the result of fopen() before it builds the stream.
    explicit OwningFileStream(FILE* file) : MTfileStream(file), mFile(file) {}
    ~OwningFileStream() override { std::fclose(mFile); }
    // Two copies would close the same file twice, so copying is ruled out.
    OwningFileStream(const OwningFileStream&) = delete;
    OwningFileStream& operator=(const OwningFileStream&) = delete;

private:
    FILE* mFile;
};

const QString kUiFileKey = QStringLiteral("ui/uifile");

bool existsReadable(const QString& path)
{
    QFileInfo info(path);
    return info.exists() && info.isReadable();
}

}  // namespace

// The environment variable wins whenever it is set, and its value is used without a check.
// Otherwise the root lies two levels above the program's folder: a program in /opt/app/bin/linux
// gives /opt/app. If a step up fails, only a warning is printed and the folder reached so far is
// returned.
QString Application::installationDir()
{
    QByteArray root = qgetenv("Kalix_ROOT_PATH");
    if (!root.isNull())
        return QFile::decodeName(root);
    QDir dir(applicationDirPath());
    if (!dir.cdUp() || !dir.cdUp())
        qWarning("Invalid installation: Root folder not found.");
    return dir.absolutePath();
}

QStringList Application::packageDirs()
{
    // QSettings() without arguments takes its location from the organization and application names
    // set on QCoreApplication, so these must be set before the first call. A non-empty list in the
    // settings replaces the search below completely.
    QStringList result = QSettings().value(QStringLiteral("kernel/packages")).toStringList();
    if (!result.isEmpty())
        return result;
    const QString roots[2] = {appDataDir(), installationDir()};
    for (const QString& root : roots) {
        // appDataDir() returns an empty string when the folder can't be used; without this test
        // "/packages" at the root of the file system would be searched.
        if (root.isEmpty())
            continue;
        QDir packages(root + QStringLiteral("/packages"));
        if (!packages.exists())
            continue;
        const QString own = packages.absolutePath();
        const QFileInfoList entries =
            packages.entryInfoList(QDir::Dirs, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            QString path = entry.absoluteFilePath();
            // The filter QDir::Dirs also lists "." and "..". Their absolute paths are the packages
            // folder itself and its parent, both of which are prefixes of its own path. A real
            // package folder has a longer path and so is never skipped here.
            if (own.startsWith(path))
                continue;
            // Prepending turns the order round: with a and b in the user's folder and c in the
            // installation, the list grows from a to b, a and ends as c, b, a. Packages of the
            // installation therefore come before the user's.
            result.prepend(path);
        }
    }
    return result;
}

// The path is stored only once the folder exists and can be written to. On failure the member
// stays empty, so callers must be ready for an empty string, and the next call tries again and
// repeats the warning.
const QString& Application::appDataDir()
{
    if (!mAppDataDir.isEmpty())
        return mAppDataDir;
    QString path = QDir::homePath() + QStringLiteral("/.kalixpro32");
    QDir dir(path);
    if (!dir.exists()) {
        // mkdir() makes a single level, which is enough because the home folder is the parent.
        if (!QDir().mkdir(path)) {
            qWarning("Can not create directory '%s'.", qPrintable(path));
            return mAppDataDir;
        }
    } else if (!isReadWritableDir(dir)) {
        qWarning("Can not write to directory '%s'.", qPrintable(path));
        return mAppDataDir;
    }
    mAppDataDir = path;
    return mAppDataDir;
}

const QString& Application::scrapDir()
{
    if (!mScrapDir.isEmpty())
        return mScrapDir;
    // mkdtemp() overwrites the six X characters in place with a unique ending, so it needs a
    // writable buffer. That is why the name is held in a byte array of its own and read back from
    // it after the call.
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kxscXXXXXX"));
    if (mkdtemp(name.data()))
        mScrapDir = QFile::decodeName(name);
    else
        qWarning("Can not create temporary directory.");
    // After a failure this is still empty, and the next call makes a new attempt.
    return mScrapDir;
}

Unit Application::units() const
{
    bool ok = false;
    int const code = QSettings().value(QStringLiteral("ui/units"), int(Unit::mm)).toInt(&ok);
    // The stored value may have been edited by hand: text that is no number, or a code outside the
    // range from px to in, counts as mm instead of being cast to an invalid unit.
    return ok && code >= Unit::px && code <= Unit::in ? Unit(code) : Unit(Unit::mm);
}

QString Application::defaultFileDir()
{
    QString dir = QSettings().value(QStringLiteral("ui/filedir")).toString();
    return dir.isEmpty() ? QDir::homePath() : dir;
}

void Application::setDefaultFileDir(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    // The folder is kept, not the file: /home/u/a.txt stores /home/u. A relative path is made
    // absolute first, so that it still holds when the program is next started from another folder.
    QSettings().setValue(QStringLiteral("ui/filedir"), QFileInfo(filePath).absolutePath());
}

// The list is built on the first call and then kept, so later changes to the help settings have no
// effect on a list that has been filled. An empty result is not remembered: the search runs again
// on the next call.
const QList<QFileInfo>& Application::helpFiles()
{
    if (!mHelpFiles.isEmpty())
        return mHelpFiles;
    QSettings settings;
    QStringList folders = settings.value(QStringLiteral("help/path")).toStringList();
    if (folders.isEmpty()) {
        for (const QString& dir : packageDirs())
            folders.append(dir + QStringLiteral("/doc"));
        folders.append(installationDir() + QStringLiteral("/share/doc"));
    }
    QString lang = settings.value(QStringLiteral("help/lang")).toString();
    // Just the language part of the system locale is used, so de_DE looks in the subfolder de.
    if (lang.isEmpty())
        lang = QLocale::system().name().section(QLatin1Char('_'), 0, 0);

    // The file name is the key and the first file found under a name stays, so the order of the
    // calls to take() sets the priority. The map also sorts the final list by file name.
    QMap<QString, QFileInfo> found;
    auto take = [&found](const QFileInfo& info) {
        if (!found.contains(info.fileName()))
            found.insert(info.fileName(), info);
    };
    // Taken before the folders are searched, so this file wins over any other of the same name.
    if (!mHelpFile.isEmpty())
        take(QFileInfo(mHelpFile));
    // Within one folder the user's language comes before English: intro.zelhlp in de hides the one
    // in en, while a file found only in en is still offered. The order of the folders counts more,
    // so an English file in the first folder hides a German one in the second. If the language is
    // English, the second pass finds just duplicates, which take() ignores.
    const QStringList subfolders = {lang, QStringLiteral("en")};
    for (const QString& folder : folders) {
        for (const QString& sub : subfolders) {
            QDir dir(folder + QLatin1Char('/') + sub);
            const QFileInfoList files = dir.entryInfoList(QStringList(QStringLiteral("*.zelhlp")),
                                                          QDir::Files | QDir::Readable);
            for (const QFileInfo& info : files)
                take(info);
        }
    }
    mHelpFiles = found.values();
    if (mHelpFiles.isEmpty())
        qWarning("No help files found.");
    return mHelpFiles;
}

// Compares the bare file name, which is unique in the list, and gives an empty string if there is
// no such file.
QString Application::helpFilePath(const QString& fileName)
{
    for (const QFileInfo& info : helpFiles())
        if (info.fileName() == fileName)
            return info.absoluteFilePath();
    return QString();
}

// Goes from the exact locale to the language and then to English: for de_AT it tries de_AT, de and
// en. The English path is returned without a test, so a missing file shows up only when
// openUIDataAt() tries to open it.
QString Application::installedUIDataPath()
{
    QString const locale = QLocale().name();
    QString const base = installationDir();
    QString path = base + kUiFilesArchive.arg(locale);
    if (!existsReadable(path)) {
        path = base + kUiFilesArchive.arg(locale.section(QLatin1Char('_'), 0, 0));
        if (!existsReadable(path))
            path = base + kUiFilesArchive.arg(QStringLiteral("en"));
    }
    return QFileInfo(path).absoluteFilePath();
}

// Switches to a folder or an archive and leaves the choice in two members that the stream and
// pixmap methods rely on: mUiDataPath names the place, and mUiZip is null for a folder or holds
// the open archive.
bool Application::openUIDataAt(const QString& path)
{
    if (mUiZip)
        unzClose(mUiZip);
    // Cleared before anything can fail, so that an early return never leaves a handle that is
    // already closed.
    mUiZip = nullptr;
    // The caller may pass mUiDataPath itself as the path. The argument is therefore not read again
    // after this line, because the member is changed further down.
    mUiDataPath = path;
    QFileInfo info(mUiDataPath);
    if (info.isDir()) {
        mUiDataPath = info.absoluteFilePath();
        return true;
    }
    // A path that names neither an existing file nor an archive is taken
    // for a folder that is missing.
    if (!info.exists() && !info.fileName().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        qCritical("Can not find user interface data.");
        return false;
    }
    mUiDataPath = info.absoluteFilePath();
    // The result is null for a missing file as well as for one that is no zip archive, so a
    // missing path ending in .zip is reported here and not above.
    mUiZip = unzOpen64(QFile::encodeName(mUiDataPath).constData());
    if (!mUiZip) {
        qCritical("Can not open user interface data.");
        return false;
    }
    return true;
}

// Returns the path of the first setup file whose nesting goes too deep, or an empty string if
// there is none. A file that can't be opened is passed over here; it is reported when its stream
// is requested.
QString Application::tooDeepUIFile()
{
    for (const QString& name :
         {kNotebookUISetupFileName, kHelpUISetupFileName, kCommandBarSetupFileName}) {
        // Declared inside the loop so that each reader is gone before the next one opens an entry
        // of the same archive.
        std::unique_ptr<QIODevice> device;
        if (mUiZip)
            device.reset(new ZipArchiveEntryReader(mUiZip, name));
        else
            device.reset(new QFile(mUiDataPath + QLatin1Char('/') + name));
        if (device->open(QIODevice::ReadOnly) && nestsTooDeep(*device))
            return mUiDataPath + QLatin1Char('/') + name;
    }
    return QString();
}

// A path that is already set comes first, then the one in the settings, then the installation's
// data. A path from the settings that no longer exists is dropped silently, whereas one that was
// set beforehand goes to openUIDataAt() and makes the call fail if it is missing.
bool Application::openUIData()
{
    if (mUiDataPath.isEmpty()) {
        mUiDataPath = QSettings().value(kUiFileKey).toString();
        if (!mUiDataPath.isEmpty() && !QFileInfo::exists(mUiDataPath))
            mUiDataPath.clear();
    }
    QString const installed = installedUIDataPath();
    if (!openUIDataAt(mUiDataPath.isEmpty() ? installed : mUiDataPath))
        return false;
    // A definition file that nests its menus without end is refused; the
    // installation's own data takes its place.
    QString deep = tooDeepUIFile();
    if (deep.isEmpty())
        return true;
    // Copied into an array because the temporary exception, and the text it may own, is gone at
    // the end of this statement.
    QByteArray const cause = UIFileTooDeep().what();
    // Both sides are absolute paths by now, as openUIDataAt() rewrites the member. If they are
    // equal, the installation's own data is at fault and there is nothing left to fall back on.
    if (mUiDataPath != installed) {
        qWarning("Can not use '%s': %s; the installation's user interface data is used instead.",
                 qPrintable(deep), cause.constData());
        if (!openUIDataAt(installed))
            return false;
        deep = tooDeepUIFile();
        if (deep.isEmpty())
            return true;
    }
    qCritical("Can not use '%s': %s.", qPrintable(deep), cause.constData());
    return false;
}

// Gives a null pixmap when the picture can't be read, so callers have to test isNull().
QPixmap Application::uiPixmap(const QString& name)
{
    QPixmap picture;
    if (mUiZip) {
        ZipArchiveEntryReader member(mUiZip, name);
        if (!member.open(QIODevice::ReadOnly)) {
            qWarning("Can not open UI pixmap '%s'.", qPrintable(name));
            return picture;
        }
        if (!picture.loadFromData(member.readAll()))
            qWarning("Can not load UI pixmap '%s'.", qPrintable(name));
        return picture;
    }
    if (!mUiDataPath.isEmpty()) {
        QString path = mUiDataPath + QLatin1Char('/') + name;
        if (!picture.load(path))
            qWarning("Can not load UI pixmap '%s'.", qPrintable(path));
    }
    return picture;
}

// Returns a device that is already open and belongs to the caller, or null after a warning. The
// storing flag matters only for an archive: it selects a copy in memory instead of a reader on the
// archive.
QIODevice* Application::makeSettingsStream(const QString& name, bool storing)
{
    QIODevice* device;
    if (!mUiZip) {
        device = new QFile(mUiDataPath + QLatin1Char('/') + name);
    } else if (storing) {
        // An unzip handle has just one current entry, so opening a second one ends the reading of
        // the first. A setup file whose parsing loads pictures through uiPixmap() is therefore
        // read whole before it is handed out.
        ZipArchiveEntryReader member(mUiZip, name);
        if (!member.open(QIODevice::ReadOnly)) {
            qWarning("Can not open UI file '%s'.", qPrintable(name));
            return nullptr;
        }
        QByteArray bytes = member.readAll();
        member.close();
        device = new StoringBuffer(bytes);
    } else {
        device = new ZipArchiveEntryReader(mUiZip, name);
    }
    // Opens all three kinds of device in one place; the buffer above is deliberately still closed
    // here.
    if (!device->open(QIODevice::ReadOnly)) {
        qWarning("Can not open UI file '%s'.", qPrintable(name));
        delete device;
        return nullptr;
    }
    return device;
}

QIODevice* Application::makeUIStream(const QString& name)
{
    // This stream reads straight from the archive, so it should be finished before another entry
    // is opened.
    return makeSettingsStream(name, false);
}

QIODevice* Application::makeNotebookUISetupStream(QString& path)
{
    // The path is set even when null is returned, so the caller can name the file in a message.
    // For an archive it is the archive's path followed by the entry's name, which is no real file.
    path = mUiDataPath + QLatin1Char('/') + kNotebookUISetupFileName;
    return makeSettingsStream(kNotebookUISetupFileName, true);
}

QIODevice* Application::makeHelpUISetupStream(QString& path)
{
    path = mUiDataPath + QLatin1Char('/') + kHelpUISetupFileName;
    return makeSettingsStream(kHelpUISetupFileName, true);
}

QIODevice* Application::makeCommandBarSetupStream()
{
    return makeSettingsStream(kCommandBarSetupFileName, true);
}

QIODevice* Application::makeNotebookSettingsStream()
{
    return makeSettingsStream(kNotebookSettingsFileName, false);
}

// Builds the settings on first use, from the user's own file if that can be read and from the
// shipped file otherwise. The result is never null: if both fail, a warning is printed and the
// object is returned all the same. It stays the property of the application.
NotebookSettings* Application::defaultNotebookSettings()
{
    if (mDefaultNotebookSettings)
        return mDefaultNotebookSettings;
    mDefaultNotebookSettings = new NotebookSettings(deviceResolution(nullptr));
    QString const appData = appDataDir();
    if (!appData.isEmpty()) {
        QFile user(appData + QLatin1Char('/') + kNotebookSettingsFileName);
        if (user.open(QIODevice::ReadOnly) && mDefaultNotebookSettings->readXml(user))
            return mDefaultNotebookSettings;
    }
    std::unique_ptr<QIODevice> shipped(makeNotebookSettingsStream());
    if (!shipped || !mDefaultNotebookSettings->readXml(*shipped))
        qWarning("Could not load default Notebook settings.");
    return mDefaultNotebookSettings;
}

void Application::reloadDefaultNotebookSettings()
{
    // Pointers handed out earlier by defaultNotebookSettings() are invalid from here on. Nothing
    // is read yet; the next call of that method builds the new object.
    delete mDefaultNotebookSettings;
    mDefaultNotebookSettings = nullptr;
}

// Gives a stream that the caller must delete, or null if the data can't be opened. No message is
// printed, so reporting is up to the caller.
MTstream* Application::makeMathcontentStream()
{
    if (mUiZip) {
        auto* stream = new ZipArchiveEntryStream(mUiZip, kMathContentFileName.toUtf8().constData());
        if (stream->status() != 0) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
    QByteArray path = QFile::encodeName(mUiDataPath + QLatin1Char('/') + kMathContentFileName);
    FILE* file = std::fopen(path.constData(), "rb");
    if (!file)
        return nullptr;
    return new OwningFileStream(file);
}

QString Application::webBrowserPath()
{
    const QString path =
        QSettings().value(QStringLiteral("ui/webbrowser"), kDefaultWebBrowser).toString();
    // The configuration dialog stored the earlier default, a program that no
    // system has, along with the user's other choices: it is no choice.
    if (path == QLatin1String("/usr/bin/netscape") && !QFileInfo::exists(path))
        return kDefaultWebBrowser;
    return path;
}

namespace {

// The family of fonts that a substitute stands for. The names of the font
// configuration ("Monospace", "Serif") are no fonts of their own: as a
// substitute the toolkit draws them in the configuration's default face,
// a proportional one for the sheet's monospaced text. A monospaced
// substitute is a fixed-pitch family.
QString realFamily(const QString& name, QFont::StyleHint hint, const QStringList& families)
{
    // An empty name would otherwise be resolved to the family of some default font and no longer
    // be empty.
    if (name.isEmpty())
        return name;
    QFont font(name);
    font.setStyleHint(hint);
    // QFontInfo describes the font that is really used, so a name that is not installed gives the
    // family that was matched in its place.
    const QFontInfo info(font);
    if (hint != QFont::TypeWriter || info.fixedPitch())
        return info.family();
    // The match is proportional and of no use for monospaced text, so the first fixed-pitch family
    // in the list is taken. If the system has none, the name goes back unchanged.
    QFontDatabase fonts;
    for (const QString& family : families)
        if (fonts.isFixedPitch(family))
            return family;
    return name;
}

}  // namespace

void Application::readFontSubstitutions(QString& serif, QString& sansSerif, QString& monospace)
{
    {
        QSettings settings;
        serif = settings.value(QStringLiteral("fonts/serif"), kDefaultSerifFont).toString();
        sansSerif =
            settings.value(QStringLiteral("fonts/sans-serif"), kDefaultSansSerifFont).toString();
        monospace =
            settings.value(QStringLiteral("fonts/monospace"), kDefaultMonospaceFont).toString();
    }
    const QStringList families = QFontDatabase().families();
    serif = realFamily(serif, QFont::Serif, families);
    sansSerif = realFamily(sansSerif, QFont::SansSerif, families);
    monospace = realFamily(monospace, QFont::TypeWriter, families);
    // These tests come last and override the settings: where a family with exactly the generic
    // name is installed, its substitute is returned empty. The comparison respects case.
    if (families.contains(kGenericSerifFamily, Qt::CaseSensitive))
        serif = QString();
    if (families.contains(kGenericSansSerifFamily, Qt::CaseSensitive))
        sansSerif = QString();
    if (families.contains(kGenericMonospaceFamily, Qt::CaseSensitive))
        monospace = QString();
}

void Application::changeFontSubstitutions(const QString& serif, const QString& sansSerif,
                                          const QString& monospace)
{
    QSettings settings;
    settings.setValue(QStringLiteral("fonts/serif"), serif);
    settings.setValue(QStringLiteral("fonts/sans-serif"), sansSerif);
    settings.setValue(QStringLiteral("fonts/monospace"), monospace);
}

void Application::setEnableOpenGL(bool on)
{
    // An unchanged value is not written to the settings again.
    if (on == mEnableOpenGL)
        return;
    mEnableOpenGL = on;
    QSettings().setValue(QStringLiteral("plot/enablegl"), on);
}

void Application::setShowContextHelpButtons(bool on)
{
    if (on == mShowContextHelpButtons)
        return;
    mShowContextHelpButtons = on;
    QSettings().setValue(QStringLiteral("ui/helpbuttons"), on);
}

void Application::showHelpCommand(const QString& name)
{
    HelpWindow::showCommand(name);
}

void Application::startContextHelpMode()
{
    QWhatsThis::enterWhatsThisMode();
}
