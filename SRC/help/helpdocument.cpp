/*
 * Shows pages of installed help files in a notebook whose view is a SheetBrowser, with a back and
 * a forward history. Clicked links go through openPage(), which keeps the history, to
 * openHelpPage(), which resolves the URL to a file and a page and opens it. When that fails, the
 * reason replaces the page and mCurrentUrl becomes empty. The history code therefore has to take
 * currentEntry() before it opens anything, since both the URL and the scroll position are lost
 * afterwards. Error texts that arrive while a file is opened are held in mErrorText for the
 * failure message.
 */
#include "helpdocument.h"

#include "sheetbrowser.h"

#include "sheet/notebookarchive.h"
#include "sheetio/zipentry.h"
#include "uicore/command.h"
#include "sheet/notebooksettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace {

// The document's own commands; each runs the slot of its name and asks
// the slot of its name followed by "Update" for its state.
CommandEntry<HelpDocument> const kHelpCommands[] = {
    {"editCopyInputToNotebook", &HelpDocument::editCopyInputToNotebook, nullptr,
     &HelpDocument::editCopyInputToNotebookUpdate, false},
    {"helpIncreaseTextSize", &HelpDocument::helpIncreaseTextSize, nullptr,
     &HelpDocument::helpIncreaseTextSizeUpdate, false},
    {"helpDecreaseTextSize", &HelpDocument::helpDecreaseTextSize, nullptr,
     &HelpDocument::helpDecreaseTextSizeUpdate, false},
    {"helpNormalTextSize", &HelpDocument::helpNormalTextSize, nullptr,
     &HelpDocument::helpNormalTextSizeUpdate, false},
    {"goHelpBack", &HelpDocument::goHelpBack, nullptr, &HelpDocument::goHelpBackUpdate, false},
    {"goHelpForward", &HelpDocument::goHelpForward, nullptr, &HelpDocument::goHelpForwardUpdate,
     false},
};

}  // namespace

// Pairs the two steps of construction: the constructor alone installs no SheetBrowser, and init()
// adds it together with its link connection.
HelpDocument* HelpDocument::create(QWidget* parent, HelpIndexSetup setup)
{
    auto* doc = new HelpDocument(parent, std::move(setup));
    doc->init(parent);
    return doc;
}

HelpDocument::HelpDocument(QWidget* parent, HelpIndexSetup setup)
    : Notebook(parent),
      mSetup(std::move(setup))
{}

HelpDocument::~HelpDocument() = default;

void HelpDocument::init(QWidget* parent)
{
    auto* browser = new SheetBrowser(this, parent);
    setEdit(browser);
    connect(browser, &SheetBrowser::anchorClicked, this, &HelpDocument::openAnchor);
}

void HelpDocument::prepareNewDocument() {}

NotebookArchive* HelpDocument::createArchive(QSize const& resolution)
{
    return HelpArchive::create(resolution);
}

NotebookArchive* HelpDocument::openArchive(QString const& path, QSize const& resolution)
{
    return HelpArchive::open(path, resolution);
}

SheetBrowser* HelpDocument::browser() const
{
    // The unchecked cast relies on init() having installed a SheetBrowser; putting any other kind
    // of view in its place would make this undefined. A null view stays null, which the callers
    // test for.
    return static_cast<SheetBrowser*>(edit());
}

Command* HelpDocument::command(QString const& name, QString const& argument)
{
    // The base class goes first, so a name known to both runs the notebook's command, and the
    // table here is asked only when the base returns null.
    if (Command* cmd = Notebook::command(name, argument))
        return cmd;
    return bindCommand(this, kHelpCommands, name, argument);
}

void HelpDocument::setCommandEnabled(Command& command, bool enabled) const
{
    command.setEnabled(enabled);
}

// Joins the two titles: file "Algebra" and page "Groups" give "Algebra: Groups", while a page that
// is untitled or also called "Algebra" gives just "Algebra". With no valid current URL, as after a
// failure, the topic is empty.
QString HelpDocument::currentTopic() const
{
    SheetBrowser* view = browser();
    if (!view || !mCurrentUrl.isValid() || mCurrentUrl.isEmpty())
        return QString();
    QString const fileTitle = archive() ? archive()->settings()->documentTitle() : QString();
    QString const pageTitle = view->document()->metaInformation(QTextDocument::DocumentTitle);
    // A page without a title of its own took the file's title on loading.
    if (fileTitle.isEmpty() || pageTitle == fileTitle)
        return pageTitle;
    if (pageTitle.isEmpty())
        return fileTitle;
    return fileTitle + QStringLiteral(": ") + pageTitle;
}

namespace {

// Whether the help file at path is a zip that lacks the page.
bool lacksPage(QString const& path, QString const& page)
{
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    // A file that cannot be opened as a zip is not reported as lacking the page, so the caller
    // falls back to the general message with its cause.
    if (!zip)
        return false;
    // The last argument asks for a case-sensitive match, so a page name that differs only in case
    // counts as lacking.
    bool const lacks = unzLocateFile(zip, page.toUtf8().constData(), 1) != UNZ_OK;
    unzClose(zip);
    return lacks;
}

}  // namespace

// Checks the scheme, the path, the file name, the installation and the skip reason in that order,
// and leaves through failed() at the first that does not hold. It does not touch the history; that
// is left to openPage() and goHistory().
bool HelpDocument::openHelpPage(QUrl const& url)
{
    SheetBrowser* view = browser();
    if (!view)
        return false;
    QByteArray const encoded = url.toEncoded();
    if (url.scheme() != QLatin1String(HelpIndex::UrlScheme)) {
        qWarning("Unknown URL scheme: '%s'", encoded.constData());
        return failed(tr("The link %1 does not lead to a help page.").arg(url.toString()));
    }
    QString const path = url.path();
    if (path.isEmpty()) {
        qWarning("Invalid URL path: '%s'", encoded.constData());
        return failed(tr("The link %1 names no help page.").arg(url.toString()));
    }
    auto const [fileName, page] = HelpIndex::pagePath(path);
    if (fileName.isEmpty()) {
        qWarning("Invalid URL path: '%s'", encoded.constData());
        return failed(tr("The link %1 names no help page.").arg(url.toString()));
    }
    // Only an installed help file of exactly that name: the name never
    // reaches the file system as a path.
    QString const filePath = mSetup.helpFilePath ? mSetup.helpFilePath(fileName) : QString();
    // Without a helpFilePath callback the path is empty and every file counts as not installed. A
    // missing helpFileSkipped callback, in contrast, skips none.
    if (filePath.isEmpty()) {
        qWarning("No such help file: '%s'", fileName.toLocal8Bit().constData());
        return failed(tr("The help file %1 is not installed.").arg(fileName));
    }
    QString const skipped = mSetup.helpFileSkipped ? mSetup.helpFileSkipped(filePath) : QString();
    if (!skipped.isEmpty())
        return failed(
            tr("Help file '%1' skipped: %2").arg(QDir::toNativeSeparators(filePath), skipped));
    // Cleared first so that the cause of an earlier failure cannot turn up in the message for this
    // one.
    mErrorText.clear();
    if (!openDocument(filePath, page)) {
        QString const file = QDir::toNativeSeparators(filePath);
        if (lacksPage(filePath, page))
            return failed(tr("The help file %1 has no page %2.").arg(file, page));
        return failed(
            tr("Could not open help page %1 of %2: %3")
                .arg(page, file, mErrorText.isEmpty() ? tr("unknown error.") : mErrorText));
    }
    // The notebook names the sheet before it takes the new file's path: the
    // links of the first page of a file resolve against that file.
    view->setEntryName(view->entryName());
    view->showAnchor(url.fragment());
    // Set before the signals go out, so that a receiver asking for currentTopic() gets the new
    // page.
    mCurrentUrl = url;
    mLastError.clear();
    emit documentNameChanged();
    emit helpPageChanged(mCurrentUrl);
    return true;
}

// Returns false in every case, so that a check can report and leave in one statement.
bool HelpDocument::failed(QString const& why)
{
    showFailure(why);
    return false;
}

void HelpDocument::showFailure(QString const& why)
{
    mLastError = why;
    // The page area says why; no page is shown any more.
    if (SheetBrowser* view = browser()) {
        view->deaktivateInlineObject();
        view->setEntryName(QString());
        view->clearContents();
        QTextCursor(view->document()).insertText(why);
        // Inserting the message marks the document as modified; this takes the mark back.
        view->document()->setModified(false);
    }
    // The empty URL keeps a failed page out of both histories, whose callers skip such entries. It
    // also lets the same link be tried again, because openPage() no longer finds it equal to the
    // current one.
    mCurrentUrl.clear();
    emit documentNameChanged();
    emit helpPageChanged(mCurrentUrl);
}

void HelpDocument::showError(QString const& text)
{
    mErrorText = text;
}

// The path is dropped because the message built in openHelpPage() names the file already.
void HelpDocument::showOpenError(QString const&, QString const& cause)
{
    mErrorText = cause;
}

HelpDocument::HistoryEntry HelpDocument::currentEntry() const
{
    SheetBrowser* view = browser();
    return {mCurrentUrl, view ? view->scrollPosition() : QPoint()};
}

bool HelpDocument::openPage(QUrl const& url)
{
    SheetBrowser* view = browser();
    if (!view || url.isEmpty())
        return false;
    // Compares the fragment too: a link to the very place already current succeeds without
    // reloading, scrolling or adding to the history.
    if (url == mCurrentUrl)
        return true;
    // Only the fragment differs, as from page#a to page#b: the view moves to the anchor, the file
    // is not opened again, and page#a goes onto the back list.
    if (!mCurrentUrl.isEmpty() &&
        url.adjusted(QUrl::RemoveFragment) == mCurrentUrl.adjusted(QUrl::RemoveFragment)) {
        mForward.clear();
        // Has to come before showAnchor(), which may move the view and so change the scroll
        // position to be stored.
        mBack.append(currentEntry());
        view->showAnchor(url.fragment());
        mCurrentUrl = url;
        emit helpPageChanged(mCurrentUrl);
        return true;
    }
    HistoryEntry const left = currentEntry();
    // A new step drops the forward list, even when the page then fails to open.
    mForward.clear();
    bool const opened = openHelpPage(url);
    // A page that failed took the place of the page left (it says why), so
    // that page is one back as well.
    if (!left.first.isEmpty())
        mBack.append(left);
    return opened;
}

void HelpDocument::openAnchor(QUrl const& url)
{
    // The result can be ignored, since openHelpPage() has already put the reason for a failure on
    // the page area.
    openPage(url);
}

// Moves one step, taking from the end of one list and adding to the end of the other. With A, B
// behind and C shown, going back opens B and leaves A behind and C ahead. If B fails, the lists
// end up the same but no page is current, so the next step back opens A and adds nothing ahead.
void HelpDocument::goHistory(QList<HistoryEntry>& from, QList<HistoryEntry>& to)
{
    SheetBrowser* view = browser();
    if (!view || from.isEmpty())
        return;
    HistoryEntry const left = currentEntry();
    HistoryEntry const target = from.takeLast();
    // A page that fails now is dropped: the page area says why, and the
    // next step goes on past it.
    if (openHelpPage(target.first))
        view->setScrollPosition(target.second);
    // Empty after a failed page or before the first one, when there is no place to return to.
    if (!left.first.isEmpty())
        to.append(left);
}

void HelpDocument::goHelpBack()
{
    goHistory(mBack, mForward);
}

void HelpDocument::goHelpBackUpdate(Command& command)
{
    setCommandEnabled(command, browser() && !mBack.isEmpty());
}

void HelpDocument::goHelpForward()
{
    goHistory(mForward, mBack);
}

void HelpDocument::goHelpForwardUpdate(Command& command)
{
    setCommandEnabled(command, browser() && !mForward.isEmpty());
}

void HelpDocument::editCopyInputToNotebook()
{
    if (SheetBrowser* view = browser())
        view->editCopyInputToNotebook();
}

void HelpDocument::editCopyInputToNotebookUpdate(Command& command)
{
    // Without a view the command keeps the state it had, whereas the Update slots of back and
    // forward disable theirs.
    if (SheetBrowser* view = browser())
        view->editCopyInputToNotebookUpdate(command);
}

// The text size slots and their Update partners only pass on to the view, which does the work and
// decides the command's state.
void HelpDocument::helpIncreaseTextSize()
{
    if (SheetBrowser* view = browser())
        view->helpIncreaseTextSize();
}

void HelpDocument::helpIncreaseTextSizeUpdate(Command& command)
{
    if (SheetBrowser* view = browser())
        view->helpIncreaseTextSizeUpdate(command);
}

void HelpDocument::helpDecreaseTextSize()
{
    if (SheetBrowser* view = browser())
        view->helpDecreaseTextSize();
}

void HelpDocument::helpDecreaseTextSizeUpdate(Command& command)
{
    if (SheetBrowser* view = browser())
        view->helpDecreaseTextSizeUpdate(command);
}

void HelpDocument::helpNormalTextSize()
{
    if (SheetBrowser* view = browser())
        view->helpNormalTextSize();
}

void HelpDocument::helpNormalTextSizeUpdate(Command& command)
{
    if (SheetBrowser* view = browser())
        view->helpNormalTextSizeUpdate(command);
}
