/*
 * Implements three side-bar panes that look up help pages by command name, by keyword and by full
 * text, each with a list model over a HelpIndex. The command and keyword panes compare their entry
 * field with the text kept in the model on each tick of a timer that runs while they are shown;
 * the text pane searches when asked to. A change of a list's current row leads to showPage(), with
 * the URL taken from the row's Qt::UserRole or, for a keyword, from the topic chosen. When a page
 * is shown, onHelpPageChanged() drops a selection that no longer fits it. A failed look-up is
 * remembered, so that its message box does not come back with every further search.
 */
#include "help/searchpanes.h"

#include "helpindex/helpindex.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These keys are both read and written below; renaming one loses the choice the user saved under
// it.
char const* const kCmdSubstrKey = "help/cmdSubstr";
char const* const kCmdCaseKey = "help/cmdCase";
char const* const kCmdSimilarKey = "help/cmdSimilar";
char const* const kSrchEnglKey = "help/srchEngl";

void failureBox(QWidget* parent, HelpIndex const* index, QString const& text)
{
    QMessageBox::critical(parent, index->setup().messageBoxTitle, text, QMessageBox::Ok);
}

// Clears the selection unless the current row shows url.
void followPage(QListView* list, QUrl const& url)
{
    // The current row is compared, not the selection, since clearSelection() leaves the current
    // index where it is.
    QModelIndex const current = list->currentIndex();
    if (!current.isValid() || current.data(Qt::UserRole).toUrl() != url)
        list->clearSelection();
}

// A result row's data for role: the text shown, its tool tip and the page's
// URL, each asked for only when its role is.
template <class Text, class Tip, class Url>
QVariant resultRowData(int role, Text text, Tip tip, Url url)
{
    // Roles a view asks for often, such as fonts or colours, end in the default branch without a
    // call to the index.
    switch (role) {
    case Qt::DisplayRole:
        return text();
    case Qt::ToolTipRole:
        return tip();
    case Qt::UserRole:
        return url();
    default:
        return QVariant();
    }
}

// The list of a pane's results, labelled by label.
QListView* resultList(QWidget* pane, QAbstractItemModel* model, QLabel* label)
{
    auto* list = new QListView(pane);
    list->setModel(model);
    // The buddy lets the shortcut marked by & in the label move the focus to the list.
    label->setBuddy(list);
    return list;
}

// The rich-text note under a pane's list, hidden until it has something to say.
QLabel* paneNote(QWidget* pane)
{
    auto* note = new QLabel(pane);
    note->setWordWrap(true);
    // With the format fixed to rich text, whatever the user typed must be HTML-escaped before it
    // goes into a note.
    note->setTextFormat(Qt::RichText);
    note->hide();
    return note;
}

bool noModifier()
{
    return QApplication::keyboardModifiers() == Qt::NoModifier;
}

}  // namespace

// Counts the brackets still open at the end. A ")" with nothing open is ignored, so "a) b" passes,
// while "((a)" ends at depth 1 and ")(" fails as well, because its "(" opens after the ")" was
// skipped.
bool searchQueryBalanced(QString const& query)
{
    int depth = 0;
    for (QChar const c : query) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && depth > 0)
            --depth;
    }
    return depth == 0;
}

// Commands.

CommandSearchResultModel::CommandSearchResultModel(HelpIndex* index, QObject* parent)
    : QAbstractListModel(parent),
      mIndex(index)
{}

// Stores the options and tells whether a new search is needed. All four are taken before
// returning, so one call picks up several changes and the next call with the same values returns
// false.
bool CommandSearchResultModel::changeSearchOptions(QString const& text, bool substring,
                                                   bool matchCase, bool similar)
{
    bool changed = false;
    auto take = [&changed](auto& stored, auto const& value) {
        if (stored != value) {
            stored = value;
            changed = true;
        }
    };
    take(mText, text);
    take(mSubstring, substring);
    take(mMatchCase, matchCase);
    take(mSimilar, similar);
    return changed;
}

// Rebuilds the list from the stored options. False is returned by the search that fails; later
// calls leave the list empty and return true, so the caller reports the failure once.
bool CommandSearchResultModel::searchCommands()
{
    clear();
    if (mFailed)
        return true;
    QStringList names;
    // A help request may name its commands by a pattern, as at the terminal.
    bool const found = HelpIndex::isHelpPattern(mText)
                           ? mIndex->matchCommands(mText, mMatchCase, names)
                           : mIndex->searchCommands(mText, mSubstring, mMatchCase, mSimilar, names);
    if (!found) {
        // Set before returning, because the caller opens a modal box whose event loop lets the
        // poll timer run on; a search started from there must not fail and report again.
        mFailed = true;
        return false;
    }
    // An empty result must not reach beginInsertRows(), whose last row would then be -1.
    if (!names.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, names.size() - 1);
        mNames = names;
        endInsertRows();
    }
    // Picks a row to open at once. A lone match is taken even if it is longer than the text; among
    // several, only a name equal to the whole text counts. For "list" with the matches "list" and
    // "listplot" row 0 is opened, but for "lis" none is.
    int row = -1;
    if (mNames.size() == 1) {
        row = 0;
    } else {
        // The name typed, taken as it stands.
        Qt::CaseSensitivity const cs = mMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (int i = 0; i < mNames.size(); ++i)
            if (mNames[i].compare(mText, cs) == 0) {
                row = i;
                break;
            }
    }
    // Emitted after endInsertRows(), so that the receiver can already make an index for the row.
    if (row >= 0)
        emit selectItem(row);
    return true;
}

void CommandSearchResultModel::clear()
{
    // Removing rows from an empty list would announce the invalid range 0 to -1.
    if (mNames.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, mNames.size() - 1);
    mNames.clear();
    endRemoveRows();
}

int CommandSearchResultModel::rowCount(QModelIndex const& parent) const
{
    // Rows of a flat list have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : mNames.size();
}

QVariant CommandSearchResultModel::data(QModelIndex const& index, int role) const
{
    // Answered before the index is checked, because the pane's constructor asks for this text with
    // an invalid index.
    if (role == Qt::WhatsThisRole)
        return tr(
            "List of commands matching the given search criteria. Select an item to open its help "
            "page.");
    if (!index.isValid() || index.row() < 0 || index.row() >= mNames.size())
        return QVariant();
    QString const& name = mNames[index.row()];
    return resultRowData(
        role, [&] { return name; }, [&] { return mIndex->commandInfo(name); },
        [&] { return mIndex->commandUrl(name); });
}

HelpCommandsPane::HelpCommandsPane(HelpIndex* index, QWidget* parent) : QWidget(parent)
{
    setWhatsThis(tr("Search for Kalix commands in the help files."));
    auto* label1 = new QLabel(tr("1. &Enter command to search for:"), this);
    mEntry = new QLineEdit(this);
    mEntry->setWhatsThis(tr("Enter command name to search for here."));
    label1->setBuddy(mEntry);
    mSubstring = new QCheckBox(tr("Match s&ubstring"), this);
    mSubstring->setWhatsThis(
        tr("Check this to search for commands with given substring. In un-checked only "
           "commands beginning with the given text match."));
    mCase = new QCheckBox(tr("Match &case"), this);
    mCase->setWhatsThis(tr("Check this to search for commands with matching case only."));
    mSimilar = new QCheckBox(tr("&Match similar"), this);
    mSimilar->setWhatsThis(tr("Check this to search for commands with similar names."));
    mModel = new CommandSearchResultModel(index, this);
    auto* label2 = new QLabel(tr("2. &Select command to display:"), this);
    mList = resultList(this, mModel, label2);
    mList->setWhatsThis(mModel->data(QModelIndex(), Qt::WhatsThisRole).toString());
    // Following the current row instead of clicks makes the arrow keys open pages too.
    connect(mList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](QModelIndex const& current) { openCurrentItem(current); });
    connect(mModel, &CommandSearchResultModel::selectItem, this, &HelpCommandsPane::openItem);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(mEntry);
    layout->addWidget(mSubstring);
    layout->addWidget(mCase);
    layout->addWidget(mSimilar);
    layout->addWidget(label2);
    layout->addWidget(mList, 1);
    mNote = paneNote(this);
    connect(mNote, &QLabel::linkActivated, this, &HelpCommandsPane::noteLinkActivated);
    layout->addWidget(mNote);
    // Needs the check boxes to exist. The timer is made afterwards and stays idle until
    // showEvent() starts it.
    readSettings();
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &HelpCommandsPane::updateCommandList);
}

HelpCommandsPane::~HelpCommandsPane()
{
    // The check boxes can still be read here, since child widgets are deleted later, by the base
    // class destructor.
    saveSettings();
}

// Only fills in the entry; the search follows at the next timer tick, once the pane is visible. An
// empty name puts the cursor into the field instead.
void HelpCommandsPane::showCommand(QString const& name)
{
    mEntry->setText(name);
    if (name.isEmpty())
        mEntry->setFocus(Qt::OtherFocusReason);
}

void HelpCommandsPane::readSettings()
{
    QSettings settings;
    mSubstring->setChecked(settings.value(kCmdSubstrKey, true).toBool());
    mCase->setChecked(settings.value(kCmdCaseKey, false).toBool());
    mSimilar->setChecked(settings.value(kCmdSimilarKey, false).toBool());
}

void HelpCommandsPane::saveSettings()
{
    QSettings settings;
    settings.setValue(kCmdSubstrKey, mSubstring->isChecked());
    settings.setValue(kCmdCaseKey, mCase->isChecked());
    settings.setValue(kCmdSimilarKey, mSimilar->isChecked());
}

void HelpCommandsPane::onHelpPageChanged(QUrl const& url)
{
    followPage(mList, url);
}

void HelpCommandsPane::openCurrentItem(QModelIndex const& index)
{
    // The index is invalid when the model is cleared and the list loses its current row; no page
    // must be asked for then.
    if (index.isValid())
        emit showPage(index.data(Qt::UserRole).toUrl());
}

void HelpCommandsPane::openItem(int i)
{
    QModelIndex const index = mModel->index(i);
    openCurrentItem(index);
    // Select adds to the selection without clearing it, which is enough because the search emptied
    // the list just before.
    mList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
}

// Runs at every timer tick, so it returns at once while neither the text nor a check box has
// changed.
void HelpCommandsPane::updateCommandList()
{
    if (!mModel->changeSearchOptions(mEntry->text(), mSubstring->isChecked(), mCase->isChecked(),
                                     mSimilar->isChecked()))
        return;
    mList->clearSelection();
    if (!mModel->searchCommands())
        searchFailed();
    // Must come after the search, as the note depends on the number of rows found.
    updateNote();
}

// Builds the note shown when a text has no match: similar names as links, at most twelve, then a
// link that hands the text to the full-text search. The schemes "cmd:" and "search:" are the ones
// noteLinkActivated() tells apart.
void HelpCommandsPane::updateNote()
{
    QString const text = mEntry->text().trimmed();
    if (text.isEmpty() || mModel->rowCount() > 0) {
        mNote->hide();
        return;
    }
    // The names the kernel's own look-up would propose; none for a pattern.
    QStringList similar;
    if (!HelpIndex::isHelpPattern(text))
        mModel->helpIndex()->similarCommands(text, similar);
    QString html = tr("No command matches <b>%1</b>.").arg(text.toHtmlEscaped());
    if (!similar.isEmpty()) {
        QStringList links;
        // A name is percent-encoded in the link and HTML-escaped in the text: "a<b" gives
        // cmd:a%3Cb, so no quote or bracket can end the attribute. Both values go into one arg()
        // call, because a second call would take a sequence like %20 in the encoded name for a
        // place marker.
        for (QString const& name : similar.mid(0, 12))
            links.append(
                QStringLiteral("<a href=\"cmd:%1\">%2</a>")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)), name.toHtmlEscaped()));
        html += QLatin1Char(' ') + tr("Similar names: %1.").arg(links.join(QStringLiteral(", ")));
    }
    html += QStringLiteral("<br><a href=\"search:\">%1</a>")
                .arg(tr("Search the help text for %1").arg(text.toHtmlEscaped()));
    mNote->setText(html);
    mNote->show();
}

void HelpCommandsPane::noteLinkActivated(QString const& link)
{
    // The four characters of "cmd:" are cut off and the rest is decoded. Setting the entry is
    // enough, as the next tick notices the new text and searches.
    if (link.startsWith(QLatin1String("cmd:")))
        mEntry->setText(QUrl::fromPercentEncoding(link.mid(4).toLatin1()));
    else if (link == QLatin1String("search:"))
        emit searchTextWanted(mEntry->text().trimmed());
}

void HelpCommandsPane::searchFailed()
{
    failureBox(this, mModel->helpIndex(), tr("Can not search in command index file."));
}

// hideEvent() emptied the list but the model kept its options, so a tick alone would see no change
// and leave the list empty. Hence the search here; text entered while the pane was hidden is
// picked up by the first tick.
void HelpCommandsPane::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!mModel->searchCommands())
        searchFailed();
    mTimer->start(kPollInterval);
}

void HelpCommandsPane::hideEvent(QHideEvent* e)
{
    mTimer->stop();
    mList->clearSelection();
    mModel->clear();
    QWidget::hideEvent(e);
}

// Keywords.

HelpIndexModel::HelpIndexModel(HelpIndex* index, QObject* parent)
    : QAbstractListModel(parent),
      mIndex(index)
{}

int HelpIndexModel::rowCount(QModelIndex const& parent) const
{
    // A negative count from the index is taken as an empty list, since a model must not report
    // fewer than zero rows.
    return parent.isValid() ? 0 : qMax(0, mIndex->numKeywords());
}

QVariant HelpIndexModel::data(QModelIndex const& index, int role) const
{
    if (role == Qt::WhatsThisRole)
        return tr("List of keywords in the help index. Select an item to open its help page.");
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return getKeyword(index.row());
    // The topics are looked up under a role of their own, so that painting the list costs no topic
    // look-up.
    if (role == kTopicsRole)
        return mIndex->keywordTopics(getKeyword(index.row()));
    return QVariant();
}

// Returns a keyword through a window of names read in one go, so that scrolling does not query the
// index for each row. The window is replaced inside this const method whenever a row lies outside
// it.
QString HelpIndexModel::getKeyword(int row) const
{
    if (mFirst >= 0 && row >= mFirst && row < mFirst + mWindow.size())
        return mWindow[row - mFirst];
    if (row < 0 || row >= mIndex->numKeywords())
        return QString();
    // Half the window is placed before the row, so scrolling either way stays inside it for a
    // while. If it held 100 names, row 500 would load from 450 and row 20 from 0.
    mFirst = qMax(0, row - kWindowSize / 2);
    mWindow = mIndex->keywords(mFirst, kWindowSize);
    // The index may return fewer names than asked for; a row beyond them gives an empty string.
    return row - mFirst < mWindow.size() ? mWindow[row - mFirst] : QString();
}

// Finds the row for a text, which must be lower case already because only the keywords are lowered
// here. An invalid index means the look-up gave no row; the text is stored even then, so the poll
// does not repeat it.
QModelIndex HelpIndexModel::setLookupText(QString const& text)
{
    mLookupText = text;
    // The window can answer only if its first name does not match: otherwise earlier matches may
    // lie before it, and the index is asked. A later hit is the first of all only as long as
    // keywords with the same beginning stand together.
    if (mFirst >= 0 && !mWindow.isEmpty() && !mWindow.first().toLower().startsWith(text)) {
        for (int i = 1; i < mWindow.size(); ++i)
            if (mWindow[i].toLower().startsWith(text))
                return index(mFirst + i);
    }
    int const row = mIndex->searchKeyword(text);
    return row < 0 ? QModelIndex() : index(row);
}

HelpIndexPane::HelpIndexPane(HelpIndex* index, QWidget* parent) : QWidget(parent)
{
    auto* label = new QLabel(tr("&Look For:"), this);
    mEntry = new QLineEdit(this);
    mEntry->setWhatsThis(tr("Enter keyword to search for here."));
    label->setBuddy(mEntry);
    mModel = new HelpIndexModel(index, this);
    mList = new QListView(this);
    mList->setModel(mModel);
    // Lets the view take one row's size for all instead of measuring each, which would pull the
    // whole keyword list through the window.
    mList->setUniformItemSizes(true);
    connect(mList, &QListView::clicked, this, &HelpIndexPane::openClicked);
    connect(mList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](QModelIndex const& current) { openKeyword(current); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mEntry);
    layout->addWidget(mList, 1);
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &HelpIndexPane::updateIndexList);
}

void HelpIndexPane::onHelpPageChanged(QUrl const&)
{
    // Cleared for every page: a keyword can have several topics, and its row has no single URL to
    // compare.
    mList->clearSelection();
}

// Opens a keyword's page: directly for one topic, after a choice for several, and not at all for
// none. The topic's position in the list is what keywordUrl() takes.
void HelpIndexPane::openKeyword(QModelIndex const& index)
{
    if (mBusy || !index.isValid())
        return;
    // The dialog runs its own event loop, in which the poll timer may move the current row and
    // call this method again; the flag drops such calls.
    mBusy = true;
    QString const keyword = index.data(Qt::DisplayRole).toString();
    QStringList const topics = index.data(HelpIndexModel::kTopicsRole).toStringList();
    HelpIndex* helpIndex = mModel->helpIndex();
    if (topics.size() > 1) {
        ChooseHelpIndexTopicDlg dialog(keyword, topics, this);
        if (dialog.exec() == QDialog::Accepted && dialog.helpTopicIndex() >= 0)
            emit showPage(helpIndex->keywordUrl(keyword, dialog.helpTopicIndex()));
    } else if (topics.size() == 1) {
        emit showPage(helpIndex->keywordUrl(keyword, 0));
    }
    mBusy = false;
}

void HelpIndexPane::openClicked(QModelIndex const& index)
{
    if (QApplication::mouseButtons() != Qt::LeftButton &&
        QApplication::mouseButtons() != Qt::NoButton)
        return;
    if (!noModifier())
        return;
    // Clicking the row that is already current raises no currentChanged, so it is opened here. For
    // another row, making it current opens it through that signal.
    if (index == mList->currentIndex())
        openKeyword(index);
    else
        mList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
}

void HelpIndexPane::updateIndexList()
{
    // Brings the text into the form setLookupText() compares with: "  Plot  Range " becomes "plot
    // range".
    QString const text = mEntry->text().simplified().toLower();
    if (text == mModel->lookupText())
        return;
    mList->clearSelection();
    QModelIndex const row = mModel->setLookupText(text);
    if (!row.isValid()) {
        if (!mFailureShown) {
            // Set before the box opens, since ticks go on while it is up. Later failures stay
            // silent.
            mFailureShown = true;
            failureBox(this, mModel->helpIndex(), tr("Can not search in keyword index file."));
        }
        return;
    }
    // This also opens the keyword, as currentChanged leads to openKeyword(). Typing on without
    // leaving the row changes nothing and opens nothing again.
    mList->selectionModel()->setCurrentIndex(row, QItemSelectionModel::Select);
    mList->scrollTo(row, QAbstractItemView::EnsureVisible);
}

void HelpIndexPane::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    mTimer->start(HelpCommandsPane::kPollInterval);
}

void HelpIndexPane::hideEvent(QHideEvent* e)
{
    mTimer->stop();
    QWidget::hideEvent(e);
}

ChooseHelpIndexTopicDlg::ChooseHelpIndexTopicDlg(QString const& keyword, QStringList const& topics,
                                                 QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Choose Help Topic"));
    setWhatsThis(tr("Choose a help topic for the given keyword."));
    auto* label = new QLabel(tr("Choose a &topic for %1:").arg(keyword), this);
    mList = new QListWidget(this);
    // Topics are added in the order given, so a list row is also the topic's index that the caller
    // uses.
    mList->addItems(topics);
    label->setBuddy(mList);
    connect(mList, &QListWidget::itemSelectionChanged, this,
            &ChooseHelpIndexTopicDlg::chooseSelectedUrl);
    connect(mList, &QListWidget::itemDoubleClicked, this,
            &ChooseHelpIndexTopicDlg::listDoubleClicked);
    auto* display = new QPushButton(tr("&Display"), this);
    display->setDefault(true);
    connect(display, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(tr("&Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(display);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mList);
    layout->addLayout(buttons);
    // The first topic is chosen from the start, so Display works at once. Without topics there is
    // no item 0 to select.
    if (!topics.isEmpty()) {
        mList->item(0)->setSelected(true);
        mTopic = 0;
    }
}

void ChooseHelpIndexTopicDlg::chooseSelectedUrl()
{
    QList<QListWidgetItem*> const selected = mList->selectedItems();
    // If the selection becomes empty, the topic chosen last stays in force.
    if (!selected.isEmpty())
        mTopic = mList->row(selected.first());
}

void ChooseHelpIndexTopicDlg::listDoubleClicked(QListWidgetItem* item)
{
    // The first click of the pair has selected the row already, so the topic is set when the
    // dialog closes.
    if (item && noModifier())
        accept();
}

// Full text.

TextSearchResultModel::TextSearchResultModel(HelpIndex* index, QObject* parent)
    : QAbstractListModel(parent),
      mIndex(index)
{}

// Fills the list with the pages found. An unclosed bracket empties the list but counts as success,
// so that the pane explains it in its note; false stands for a failed look-up of the index.
bool TextSearchResultModel::searchText(QString const& text, bool english)
{
    clear();
    if (mFailed || !searchQueryBalanced(text))
        return true;
    std::vector<uint32_t> ids;
    if (!mIndex->searchText(text, english, ids)) {
        mFailed = true;
        return false;
    }
    if (!ids.empty()) {
        beginInsertRows(QModelIndex(), 0, int(ids.size()) - 1);
        mPageIds = std::move(ids);
        endInsertRows();
    }
    return true;
}

void TextSearchResultModel::clear()
{
    if (mPageIds.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(mPageIds.size()) - 1);
    mPageIds.clear();
    endRemoveRows();
}

int TextSearchResultModel::rowCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : int(mPageIds.size());
}

QVariant TextSearchResultModel::data(QModelIndex const& index, int role) const
{
    if (role == Qt::WhatsThisRole)
        return tr(
            "List of help pages matching the given search criteria. Select an item to open the "
            "help page.");
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    uint32_t const id = mPageIds[size_t(index.row())];
    // The title serves as the tool tip too, so it can be read in full when the list is too narrow.
    auto title = [&] { return mIndex->pageTitle(id); };
    return resultRowData(role, title, title, [&] { return mIndex->pageUrl(id); });
}

HelpSearchPane::HelpSearchPane(HelpIndex* index, QWidget* parent) : QWidget(parent)
{
    setWhatsThis(tr("Allows for full text searching in Kalixs help files."));
    auto* label1 = new QLabel(tr("1. &Enter text and click Search:"), this);
    mEntry = new QLineEdit(this);
    // The empty bold element at the start makes Qt treat the text as rich text, since its test
    // looks for a tag before the first line break.
    mEntry->setWhatsThis(tr(
        "<b></b>Enter text to search for, then click Search.\nYou may enter boolean search "
        "expressions:\n"
        "<table>\n<tr><td><b>A B</b></td><td>searches for text containing both A and B,</td></tr>\n"
        "<tr><td><b>A - B</b></td><td>searches for text containing A but not B,</td></tr>\n"
        "<tr><td><b>A | B</b></td><td>searches for text containing A or B or "
        "both.</td></tr>\n</table>\n"
        "Braces <b>( )</b> may be used to group terms."));
    label1->setBuddy(mEntry);
    connect(mEntry, &QLineEdit::returnPressed, this, &HelpSearchPane::searchText);
    mEnglish = new QCheckBox(tr("E&nglish"), this);
    mEnglish->setWhatsThis(
        tr("Check this when using english words in the search text. In un-checked the "
           "search text is assumed to be in german words."));
    // Where the box is hidden, its state still goes into every search; it is checked unless a
    // saved setting says otherwise.
    mEnglish->setVisible(QLocale().language() == QLocale::German);
    mSearch = new QPushButton(tr("&Search"), this);
    mSearch->setWhatsThis(tr("Click this button to start the text search."));
    connect(mSearch, &QPushButton::clicked, this, &HelpSearchPane::searchText);
    mModel = new TextSearchResultModel(index, this);
    auto* label2 = new QLabel(tr("2. &Select help page to display:"), this);
    mList = resultList(this, mModel, label2);
    connect(mList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](QModelIndex const& current) { openCurrentItem(current); });
    auto* row = new QHBoxLayout;
    row->addWidget(mEnglish, 1);
    row->addWidget(mSearch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(mEntry);
    layout->addLayout(row);
    layout->addWidget(label2);
    layout->addWidget(mList, 1);
    mNote = paneNote(this);
    // The whole link is the percent-encoded search text, so following it needs no scheme to be
    // told apart.
    connect(mNote, &QLabel::linkActivated, this,
            [this](QString const& link) { search(QUrl::fromPercentEncoding(link.toLatin1())); });
    layout->addWidget(mNote);
    readSettings();
}

HelpSearchPane::~HelpSearchPane()
{
    saveSettings();
}

void HelpSearchPane::readSettings()
{
    mEnglish->setChecked(QSettings().value(kSrchEnglKey, true).toBool());
}

void HelpSearchPane::saveSettings()
{
    QSettings().setValue(kSrchEnglKey, mEnglish->isChecked());
}

void HelpSearchPane::onHelpPageChanged(QUrl const& url)
{
    followPage(mList, url);
}

void HelpSearchPane::openCurrentItem(QModelIndex const& index)
{
    if (index.isValid())
        emit showPage(index.data(Qt::UserRole).toUrl());
}

void HelpSearchPane::search(QString const& text)
{
    mEntry->setText(text);
    searchText();
}

// Runs the search and then explains an empty list: an unclosed bracket, nothing but common words,
// or no page found. With pages found or an empty text, html stays empty and the note is hidden.
void HelpSearchPane::searchText()
{
    QString const text = mEntry->text().trimmed();
    if (!mModel->searchText(text, mEnglish->isChecked())) {
        mNote->hide();
        failureBox(this, mModel->helpIndex(), tr("Can not search in text index file."));
        return;
    }
    QString html;
    if (!searchQueryBalanced(text)) {
        // Offers the words without the brackets.
        QString words = text;
        // Both kinds of bracket are dropped, so the text offered is balanced: "(sin cos" offers
        // "sin cos". If only brackets were typed, nothing remains and no link is added.
        words.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        words = words.simplified();
        html = tr("The search text <b>%1</b> has a \"(\" that is not closed.")
                   .arg(text.toHtmlEscaped());
        if (!words.isEmpty())
            html += QStringLiteral("<br><a href=\"%1\">%2</a>")
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(words)),
                             tr("Search for %1").arg(words.toHtmlEscaped()));
    } else if (!text.isEmpty() && mModel->rowCount() == 0) {
        int others = 0;
        QStringList const common = searchStopWords(text, mEnglish->isChecked(), &others);
        QStringList shown;
        for (QString const& word : common)
            shown << QStringLiteral("<b>%1</b>").arg(word.toHtmlEscaped());
        // With others at 0 the text held nothing but common words, which is the whole reason for
        // the empty list. With two common words and one other, the note says that no page was
        // found and then names the two left out.
        if (!common.isEmpty() && others == 0)
            html =
                common.size() == 1
                    ? tr("%1 is too common a word to search for.").arg(shown.first())
                    : tr("%1 are too common to search for.").arg(shown.join(QStringLiteral(", ")));
        else
            html = tr("No help page contains <b>%1</b>.").arg(text.toHtmlEscaped());
        if (!common.isEmpty() && others > 0)
            html += QLatin1Char(' ') +
                    tr("Left out as too common: %1.").arg(shown.join(QStringLiteral(", ")));
    }
    mNote->setText(html);
    mNote->setVisible(!html.isEmpty());
}
