// What the build makes of the help source: the members of the help file the
// notebook's help window reads (pages as sheets, table of contents with the
// command and keyword entries, topics, the full-text index) and the
// terminal help (plain-text pages and the index the kernel's help reads).
#ifndef KALIX_HELPGEN_HELPWRITERS_H
#define KALIX_HELPGEN_HELPWRITERS_H

#include "helpsource.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace HelpGen {

// A file the build writes: its name (a help file member, or a file of the
// terminal help folder) and its bytes.
struct OutputFile {
    QString name;
    QByteArray data;
};

// The anchors of a page (by its index in the book) and the text a bare link
// to each shows.
using AnchorTexts = std::function<QHash<QString, QString> const&(int)>;

// The name of the terminal help's index file in its folder.
extern char const* const kTerminalIndexName;

class Writer {
public:
    explicit Writer(Book const& book) : mBook(book) {}

    // Checks that every link and "see also" names a page or a command, and
    // every link to an anchor an anchor of its page; false with messages
    // "file:line: text" otherwise.
    bool resolve(QStringList& errors) const;

    // Every member of the help file, "_mimetype.txt" first.
    QList<OutputFile> helpFileMembers() const;
    // Every file of the terminal help: a page per help page, the index.
    QList<OutputFile> terminalFiles() const;
    // The terminal's index: names and the pages they lead to, sorted.
    QList<QPair<QString, QString>> terminalIndex() const;

    // The normalised words of the shown text of a sheet page and how often
    // each occurs, as the help window's full-text search reads them.
    static QMap<QByteArray, int> pageWords(QStringList const& blocks);

private:
    // The page a link or "see also" leads to, empty when none.
    QString targetPage(QString const& target) const;
    // A link's reference in the help file: the member, "#" and the anchor.
    QString linkRef(QString const& target) const;
    // The anchors of a page, laid out once: a page's links to anchors cost
    // a look-up each, not a layout of the page they lead to.
    QHash<QString, QString> const& anchorTexts(int page) const;
    AnchorTexts anchorsOf() const;
    QByteArray sheet(Page const& page, QStringList& shownBlocks) const;
    QByteArray terminalPage(Page const& page) const;
    QByteArray helpContent() const;
    QByteArray helpTopics() const;
    QByteArray searchIndex(QList<QStringList> const& shown) const;
    QByteArray contentList() const;

    Book const& mBook;
    mutable QHash<int, QHash<QString, QString>> mAnchorTexts;
};

}  // namespace HelpGen

#endif
