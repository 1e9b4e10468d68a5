/*
 * Fills three panes for finding help pages: a contents tree, a topics tree and a list of
 * bookmarks. Each entry keeps its target as user data, and choosing one emits showPage() with a
 * URL; the panes load no page themselves. In the other direction selectItem() and
 * onHelpPageChanged() receive the URL shown and adjust the highlight. That must not count as a
 * choice, or showing a page would open one again, so signals are blocked or the slots ignore the
 * empty selection.
 */
#include "helppanes.h"

#include "helpindex/helpindex.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

QString reference(QTreeWidgetItem const* item)
{
    return item->data(0, Qt::UserRole).toString();
}

// A tree of entries that open pages. Taking the focus makes the first
// entry current when none is, which must not open its page over the page
// being read: only a choice of the user does.
class PaneTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        QSignalBlocker quiet(this);
        QTreeWidget::focusInEvent(e);
    }
};

QTreeWidget* makeTree(QWidget* pane, QString const& header,
                      std::function<bool(QTreeWidget*)> const& fill)
{
    auto* tree = new PaneTree(pane);
    tree->setHeaderLabel(header);
    tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    // The tree is filled before its owner connects any signal, so building it opens nothing. The
    // result is not used: without an index the tree just stays empty.
    fill(tree);
    tree->setHeaderHidden(true);
    if (QTreeWidgetItem* first = tree->topLevelItem(0))
        first->setSelected(true);
    return tree;
}

void layOut(QWidget* pane, QTreeWidget* tree)
{
    auto* layout = new QHBoxLayout(pane);
    layout->addWidget(tree, 1);
}

// Opens the entry a click or Return chose, also the current one: after
// Back it no longer names the page shown.
template <class Pane>
void openChosen(Pane* pane, QTreeWidget* tree)
{
    // The pane is the context object, so the connection ends with it.
    QObject::connect(tree, &QTreeWidget::itemClicked, pane, [pane, tree](QTreeWidgetItem* item) {
        if (item == tree->currentItem())
            pane->openCurrentItem(item);
    });
    QObject::connect(tree, &QTreeWidget::itemActivated, pane,
                     [pane](QTreeWidgetItem* item) { pane->openCurrentItem(item); });
}

// The first entry below top, depth first in pre-order, that matches.
QTreeWidgetItem* findBelow(QTreeWidgetItem* top, std::function<bool(QString const&)> const& match)
{
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem* child = top->child(i);
        // The child is tested before its own subtree, and top itself is never tested.
        if (match(reference(child)))
            return child;
        if (QTreeWidgetItem* found = findBelow(child, match))
            return found;
    }
    return nullptr;
}

}  // namespace

HelpContentPane::HelpContentPane(HelpIndex* index, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Contents"));
    setWhatsThis(tr("Shows the table of contents of the help files."));
    mTree = makeTree(this, tr("Help Topic"),
                     [index](QTreeWidget* tree) { return index && index->makeContentTree(tree); });
    connect(mTree, &QTreeWidget::currentItemChanged, this, &HelpContentPane::openCurrentItem);
    openChosen(this, mTree);
    layOut(this, mTree);
}

void HelpContentPane::openCurrentItem(QTreeWidgetItem* item)
{
    // The current item becomes null when the tree loses its entries.
    if (!item)
        return;
    QString const ref = reference(item);
    if (ref.isEmpty())
        return;
    QString path;
    // Only the top level entry names the help file; the levels between do not matter.
    // "plots.xml#axes" anywhere below "guide.zelhlp" gives "guide.zelhlp/plots.xml#axes", and the
    // top entry itself "guide.zelhlp/index.xml".
    if (item->parent()) {
        QTreeWidgetItem* top = item;
        while (top->parent())
            top = top->parent();
        path = reference(top) + QLatin1Char('/') + ref;
    } else {
        path = ref + QStringLiteral("/index.xml");
    }
    emit showPage(QUrl(HelpIndex::kUrlPrefix + path));
}

void HelpContentPane::selectItem(QUrl const& url)
{
    if (url == mSelectedUrl)
        return;
    QString const path = url.path();
    // An empty URL, as sent after a failed load, takes the highlight away.
    if (path.isEmpty()) {
        mTree->clearSelection();
        mSelectedUrl.clear();
        return;
    }
    auto const [fileName, pagePart] = HelpIndex::pagePath(path);
    // (a lambda takes no structured binding)
    QString const page = pagePart;

    QTreeWidgetItem* top = nullptr;
    for (int i = 0; i < mTree->topLevelItemCount() && !top; ++i)
        if (reference(mTree->topLevelItem(i)) == fileName)
            top = mTree->topLevelItem(i);
    if (!top)
        return;

    // The entry of the page itself, else its first anchored entry.
    QString const pageAnchor = page + QLatin1Char('#');
    // Two passes, so that an entry for the whole page wins even when an anchored one stands before
    // it.
    auto pageSearch = [&] {
        if (QTreeWidgetItem* exact =
                findBelow(top, [&](QString const& ref) { return ref == page; }))
            return exact;
        return findBelow(top, [&](QString const& ref) { return ref.startsWith(pageAnchor); });
    };
    QTreeWidgetItem* target = nullptr;
    if (url.hasFragment()) {
        QString const anchored = pageAnchor + url.fragment();
        // The entry for this very anchor is preferred; without one the page's entry has to do.
        target = findBelow(top, [&](QString const& ref) { return ref == anchored; });
        if (!target)
            target = pageSearch();
    } else if (page == QLatin1String("index.xml")) {
        // The counterpart of openCurrentItem(), which opens "index.xml" for a top level entry.
        target = top;
    } else {
        target = pageSearch();
    }
    if (!target) {
        mTree->clearSelection();
        // Coming back to that page marks its entry again.
        mSelectedUrl.clear();
        return;
    }
    mSelectedUrl = url;
    if (!target->isSelected()) {
        mTree->clearSelection();
        target->setSelected(true);
    }
    if (mTree->currentItem() != target) {
        // Marking the page shown opens nothing: the entry may name another
        // anchor of the page than the one shown.
        QSignalBlocker quiet(mTree);
        mTree->setCurrentItem(target);
        mTree->scrollToItem(target, QAbstractItemView::EnsureVisible);
    }
}

HelpTopicsPane::HelpTopicsPane(HelpIndex* index, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Topics"));
    setWhatsThis(tr("Shows the topics of the help files."));
    mTree = makeTree(this, tr("Help Topic"),
                     [index](QTreeWidget* tree) { return index && index->makeTopicsTree(tree); });
    connect(mTree, &QTreeWidget::currentItemChanged, this, &HelpTopicsPane::openCurrentItem);
    openChosen(this, mTree);
    layOut(this, mTree);
}

void HelpTopicsPane::openCurrentItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    QUrl const url = item->data(0, Qt::UserRole).toUrl();
    // Topics that only group others carry no URL and open nothing.
    if (url.isValid() && !url.isEmpty())
        emit showPage(url);
}

void HelpTopicsPane::onHelpPageChanged(QUrl const& url)
{
    QTreeWidgetItem* current = mTree->currentItem();
    if (current && current->data(0, Qt::UserRole).toUrl() == url)
        return;
    // The current item stays as it is, so no change is signalled and no page opens.
    mTree->clearSelection();
}

HelpBookmarksPane::HelpBookmarksPane(HelpIndex* index, QWidget* parent)
    : QWidget(parent),
      mIndex(index)
{
    setWhatsThis(tr("Manages your bookmarks for help topics."));
    mList = new QListWidget(this);
    // Loaded before the signal is connected, so filling the list opens no bookmark.
    if (mIndex)
        mIndex->makeBookmarkList(mList);
    mList->setWhatsThis(tr("Your bookmarks for help topics. Click an entry to open its topic."));
    connect(mList, &QListWidget::itemSelectionChanged, this, &HelpBookmarksPane::openSelected);

    mNew = new QPushButton(tr("&New"), this);
    mNew->setWhatsThis(tr("Click to create a new bookmark for the current help topic."));
    // addBookmark() is overloaded; this picks the one without arguments.
    connect(mNew, &QPushButton::clicked, this, QOverload<>::of(&HelpBookmarksPane::addBookmark));
    mDelete = new QPushButton(tr("&Delete"), this);
    mDelete->setWhatsThis(tr("Click to delete the selected bookmark."));
    connect(mDelete, &QPushButton::clicked, this, &HelpBookmarksPane::deleteSelected);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mList, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(mNew);
    row->addWidget(mDelete);
    layout->addLayout(row);
}

bool HelpBookmarksPane::addBookmark(QString const& title, QString const& topic, QUrl const& url)
{
    // The list owns the new item. It stays there even when saving fails, which only the result
    // tells.
    auto* item = new QListWidgetItem(title, mList);
    item->setToolTip(topic);
    item->setData(Qt::UserRole, url);
    return mIndex && mIndex->saveBookmarksList(mList);
}

void HelpBookmarksPane::openSelected()
{
    QList<QListWidgetItem*> const selected = mList->selectedItems();
    // Clearing the selection also triggers this slot, and the empty list then opens nothing.
    if (!selected.isEmpty())
        emit showPage(selected.first()->data(Qt::UserRole).toUrl());
}

void HelpBookmarksPane::deleteSelected()
{
    QList<QListWidgetItem*> const selected = mList->selectedItems();
    if (selected.isEmpty())
        return;
    {
        // The list selects the next entry itself, which must not open it.
        QSignalBlocker quiet(mList);
        // takeItem() hands the item to the caller, who has to delete it.
        delete mList->takeItem(mList->row(selected.first()));
        mList->clearSelection();
    }
    if (mIndex)
        mIndex->saveBookmarksList(mList);
}

void HelpBookmarksPane::onHelpPageChanged(QUrl const& url)
{
    QListWidgetItem* current = mList->currentItem();
    if (current && current->data(Qt::UserRole).toUrl() == url)
        return;
    // With the old mark gone, clicking the same bookmark selects it anew and opens its page again.
    mList->clearSelection();
}
