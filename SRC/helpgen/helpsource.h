// The help source: a book of chapters, each a page with pages below it,
// read from plain-text files that are easy to write and review. Every help
// page and index the build ships is made from this one model.
//
// The book file names the chapter files:
//     @book TITLE          @name NAME          @version N
//     @chapters a.kxh b.kxh ...
// A chapter file holds pages. Lines starting with "%%" are comments. The
// text of a file is UTF-8; control characters other than tab and line
// feed (a line may end in CR LF) and U+FFFE and U+FFFF are refused.
//
// Directives, one to a line:
//     @chapter NAME, @page NAME   a chapter (first the page "index") or a
//                                 page of the chapter above it
//     @title TEXT                 the title; the terminal finds the page by
//                                 its title as well as by its name
//     @summary TEXT               one line under the title
//     @cmd NAME DESCRIPTION       a command the page documents
//     @key WORD                   a keyword of the keyword index and of the
//                                 terminal's index
//     @call FORM                  a calling form
//     @arg WHAT | TEXT            an argument
//     @result TEXT                what the call returns
//     @error MESSAGE | WHEN       an error the kernel prints, as it prints
//                                 it; some case of the page prints it
//     @see NAME NAME ...          pages or commands to see as well
// Running text: paragraphs separated by blank lines, "## " headings, "- "
// list items, lines indented by four blanks as code, `code` and links
// [[target]] or [[target|text]], where the target is a page or a command,
// optionally followed by "#" and an anchor of that page.
//
// Anchors: every page has "top" at its title, and every heading an anchor
// made of its text: lower case, each run of characters other than letters
// and digits one "-", none at either end ("## Floats and DIGITS" gives
// "floats-and-digits"; the headings the pages are laid out with too, as
// "calling-forms", "errors" and "examples", also over a single example).
//
// Cases, run in the kernel by the help's tests in page order:
//     >> INPUT        an example shown on the page; ".. MORE" lines
//                     continue its input, the lines after it are what the
//                     kernel prints ("%" alone for an empty line) up to a
//                     blank line or a directive
//     ?> INPUT        a checked case: written and run like an example but
//                     not shown, for what the text states without an example
// A line "%plot" after the input says the case draws a plot and prints
// nothing else; "%scilab" that it needs Scilab, so it runs only where
// Scilab is installed.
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
    // Example: a checked case, run but not shown.
    bool hidden = false;
    // Example: needs Scilab.
    bool scilab = false;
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
