// The help source: a book of chapters, each a page with pages below it,
// read from plain-text files that are easy to write and review. Every help
// page and index the build ships is made from this one model.
#ifndef KALIX_HELPGEN_HELPSOURCE_H
#define KALIX_HELPGEN_HELPSOURCE_H

#include <QList>
#include <QString>
#include <QStringList>

namespace HelpGen {

// A piece of running text: plain, code, or a link to a page (its target is
// a page name, optionally with "#" and an anchor).
struct Span {
    enum Kind { Text, Code, Link };
    Kind kind = Text;
    QString text;
    QString target;
};

struct Block {
    enum Kind { Para, Heading, Code, Item, Example };
    Kind kind = Para;
    // Para, Heading and Item: the text with its markup.
    QString text;
    // Code: its lines. Example: the lines the kernel prints.
    QStringList lines;
    // Example: the input, lines joined by line feeds.
    QString input;
    // Example: the input draws a plot instead of printing a result.
    bool plot = false;
    int line = 0;
};

struct Command {
    QString name;
    QString description;
    int line = 0;
};

// An argument or an error: what it is, and what is said of it.
struct Entry {
    QString name;
    QString text;
    int line = 0;
};

struct Page {
    QString name;  // member name without ".xml"; terminal page without ".help"
    QString title;
    QString summary;
    QString file;
    int line = 0;
    bool chapter = false;
    QList<Command> commands;
    QStringList keywords;
    QStringList calls;
    QList<Entry> args;
    QString result;
    QList<Entry> errors;
    QStringList see;
    // The lines of the directives above that are no lists.
    int summaryLine = 0;
    int resultLine = 0;
    int seeLine = 0;
    QList<Block> blocks;
    // Indexes into Book::pages of the pages below a chapter.
    QList<int> children;
};

struct Book {
    QString title;
    QString name;
    QString version;
    // Chapters and their pages in reading order: every chapter is followed
    // by its own pages.
    QList<Page> pages;

    int pageIndex(QString const& name) const;
    // The page that documents a command, -1 when none.
    int commandPage(QString const& command) const;
};

// Reads the book file (its chapters are the files it names, beside it).
// On failure returns false with messages of the form "file:line: text".
bool readBook(QString const& bookPath, Book& book, QStringList& errors);

// The anchor of a heading: its text in lower case, each run of characters
// other than letters and digits one "-", none at either end.
QString anchorName(QString const& heading);

// The running text of a paragraph with its markup: `code` and [[target]] or
// [[target|text]]. Targets are resolved by the caller.
QList<Span> parseSpans(QString const& text);

}  // namespace HelpGen

#endif
