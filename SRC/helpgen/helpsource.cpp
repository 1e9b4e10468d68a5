/*
 * Reads the source text of the help into a Book: readBook() takes the title, name, version and
 * chapter files from the book file, and one ChapterReader then reads those files line by line.
 * Pages go into one flat list in reading order, and a chapter refers to its pages by their index
 * there. Mistakes are collected as messages with file and line while reading goes on, so one run
 * reports many of them. anchorName() and parseSpans() work on single texts and need no book.
 */
#include "helpsource.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace HelpGen {

namespace {

// The first character of a line that no help file may hold (it would make
// the help file's XML unreadable, or is not text), or -1.
int forbiddenChar(QString const& line)
{
    for (QChar const c : line) {
        ushort const u = c.unicode();
        // Tab is the one control character allowed. Callers cut the carriage return at a line's
        // end first; one inside a line is refused here.
        if ((u < 0x20 && u != '\t') || u == 0xfffe || u == 0xffff)
            return u;
    }
    return -1;
}

// The lines of a file's text, every byte decoded: a zero byte is a
// character of its line (and refused there), not the end of the text.
QStringList textLines(QByteArray const& bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size()).split(QLatin1Char('\n'));
}

QString forbiddenMessage(int c)
{
    // Pads to four hexadecimal digits: 0x1b is shown as U+001B.
    return QStringLiteral("control character U+%1 (not allowed in help text)")
        .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

bool validPageName(QString const& name)
{
    // "index" and "plot_2d" pass; "2d", "a-b" and the empty name do not.
    static QRegularExpression const re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// The text after a directive's name, trimmed.
QString rest(QString const& line, int nameLength)
{
    return line.mid(nameLength).trimmed();
}

// "name | text": both parts; false without the bar.
bool splitBar(QString const& text, Entry& entry)
{
    // The first bar with a blank on both sides splits, so "n | a | b" gives "n" and "a | b", while
    // "a|b" is not split. The entry may be partly filled when the result is false.
    int const bar = text.indexOf(QLatin1String(" | "));
    if (bar < 0)
        return false;
    entry.name = text.left(bar).trimmed();
    entry.text = text.mid(bar + 3).trimmed();
    return !entry.name.isEmpty() && !entry.text.isEmpty();
}

// Gathers lines into mBlock while mOpen is set and moves the block to the current page when
// something ends it. The same object reads all chapters one after another, so read() resets the
// page and chapter for each file.
class ChapterReader {
public:
    ChapterReader(Book& book, QStringList& errors) : mBook(book), mErrors(errors) {}

    void read(QString const& path)
    {
        QFile file(path);
        mFile = QFileInfo(path).fileName();
        if (!file.open(QIODevice::ReadOnly)) {
            mErrors << QStringLiteral("%1: cannot be read").arg(path);
            return;
        }
        QStringList const lines = textLines(file.readAll());
        // Without this reset, text ahead of the first page of a file would join the last page of
        // the file before it. Each file therefore has to open a chapter of its own.
        mPage = -1;
        mChapter = -1;
        for (int i = 0; i < lines.size(); ++i) {
            mLine = i + 1;
            QString line = lines[i];
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            int const bad = forbiddenChar(line);
            if (bad >= 0) {
                error(forbiddenMessage(bad));
                // The line is dropped without ending the open block, and so is a "%%" line below:
                // a paragraph goes on across either.
                continue;
            }
            if (line.startsWith(QLatin1String("%%")))
                continue;
            readLine(line);
        }
        // The open block has to be stored first, because finishPage() looks for an example among
        // the page's stored blocks and would miss one that ends the file.
        endBlock();
        finishPage();
    }

private:
    void error(QString const& text)
    {
        mErrors << QStringLiteral("%1:%2: %3").arg(mFile).arg(mLine).arg(text);
    }

    // The pointer holds only until a page is appended to the book, which may move the list; mPage
    // stays valid.
    Page* page() { return mPage < 0 ? nullptr : &mBook.pages[mPage]; }

    // The order of the tests is the grammar. Directives and empty lines end any block, even an
    // example. An open example then takes all other lines except a new example's start, so output
    // that begins with "- ", "## " or four spaces stays output.
    void readLine(QString const& line)
    {
        if (line.startsWith(QLatin1Char('@'))) {
            endBlock();
            directive(line);
            return;
        }
        Page* p = page();
        if (!p) {
            if (!line.trimmed().isEmpty())
                error(QStringLiteral("text before the first page"));
            return;
        }
        if (line.trimmed().isEmpty()) {
            endBlock();
            return;
        }
        if (line.startsWith(QLatin1String(">> ")) || line.startsWith(QLatin1String("?> "))) {
            endBlock();
            Block b;
            b.kind = Block::Example;
            b.input = line.mid(3);
            b.hidden = line.startsWith(QLatin1Char('?'));
            b.line = mLine;
            mBlock = b;
            mOpen = true;
            return;
        }
        if (mOpen && mBlock.kind == Block::Example) {
            // The three marks count only ahead of the first output line; later the same text is
            // output. ">> a = 1" followed by ".. b = 2" gives the input "a = 1", a line break and
            // "b = 2".
            if (line.startsWith(QLatin1String(".. ")) && mBlock.lines.isEmpty()) {
                mBlock.input += QLatin1Char('\n') + line.mid(3);
            } else if (line == QLatin1String("%plot") && mBlock.lines.isEmpty()) {
                mBlock.plot = true;
            } else if (line == QLatin1String("%scilab") && mBlock.lines.isEmpty()) {
                mBlock.scilab = true;
            } else if (mBlock.plot) {
                error(QStringLiteral("a plot example prints nothing else"));
            } else {
                // A line that is "%" alone stands for an empty output line.
                mBlock.lines << (line == QLatin1String("%") ? QString() : line);
            }
            return;
        }
        if (line.startsWith(QLatin1String("    "))) {
            // Indented lines in a row form one block, and an empty line between them starts a
            // second. Only four blanks are cut, so a line indented by six keeps two.
            if (!(mOpen && mBlock.kind == Block::Code)) {
                endBlock();
                mBlock = Block();
                mBlock.kind = Block::Code;
                mBlock.line = mLine;
                mOpen = true;
            }
            mBlock.lines << line.mid(4);
            return;
        }
        if (line.startsWith(QLatin1String("## "))) {
            endBlock();
            Block b;
            b.kind = Block::Heading;
            b.text = line.mid(3).trimmed();
            b.line = mLine;
            // A heading is complete with its line and is stored at once, never left open, so the
            // next line cannot continue it.
            p->blocks << b;
            return;
        }
        if (line.startsWith(QLatin1String("- "))) {
            endBlock();
            // A fresh Block also drops the lines and flags of the block before, such as plot or
            // hidden.
            mBlock = Block();
            mBlock.kind = Block::Item;
            mBlock.text = line.mid(2).trimmed();
            mBlock.line = mLine;
            mOpen = true;
            return;
        }
        // A wrapped paragraph or list item is joined by single blanks: "- one" and then "two" give
        // the item "one two".
        if (mOpen && (mBlock.kind == Block::Para || mBlock.kind == Block::Item)) {
            mBlock.text += QLatin1Char(' ') + line.trimmed();
            return;
        }
        endBlock();
        mBlock = Block();
        mBlock.kind = Block::Para;
        mBlock.text = line.trimmed();
        mBlock.line = mLine;
        mOpen = true;
    }

    void endBlock()
    {
        // With nothing open this does nothing, so callers may end a block without asking whether
        // there is one.
        if (!mOpen)
            return;
        mOpen = false;
        if (Page* p = page()) {
            if (mBlock.kind == Block::Example && mBlock.input.trimmed().isEmpty())
                error(QStringLiteral("an example without input"));
            p->blocks << mBlock;
        }
    }

    void startPage(QString const& name, bool chapter)
    {
        // The page before is checked while mPage still points to it. Its last block was stored
        // already, as readLine() calls endBlock() ahead of each directive.
        finishPage();
        if (!validPageName(name)) {
            error(QStringLiteral("'%1' is not a page name (letters, digits and _)").arg(name));
            // Lines up to the next valid page are then reported rather than added to the page
            // before. mChapter stays, so later pages still join the current chapter.
            mPage = -1;
            return;
        }
        // The second page is added all the same, which lets its own lines be checked; pageIndex()
        // keeps finding the first.
        if (mBook.pageIndex(name) >= 0)
            error(QStringLiteral("page '%1' defined twice").arg(name));
        Page p;
        p.name = name;
        p.file = mFile;
        p.line = mLine;
        p.chapter = chapter;
        mBook.pages << p;
        mPage = int(mBook.pages.size()) - 1;
        if (chapter) {
            // A chapter is a page itself. With the chapter at index 4, the next page gets index 5
            // and the chapter's children hold 5.
            mChapter = mPage;
        } else if (mChapter < 0) {
            error(QStringLiteral("page '%1' outside of a chapter").arg(name));
        } else {
            mBook.pages[mChapter].children << mPage;
        }
    }

    void finishPage()
    {
        Page* p = page();
        if (!p)
            return;
        // These messages name the line where the page starts, since mLine has moved on to its end.
        if (p->title.isEmpty())
            mErrors << QStringLiteral("%1:%2: page '%3' has no title")
                           .arg(p->file)
                           .arg(p->line)
                           .arg(p->name);
        if (!p->commands.isEmpty() && p->calls.isEmpty())
            mErrors << QStringLiteral("%1:%2: page '%3' has no calling form")
                           .arg(p->file)
                           .arg(p->line)
                           .arg(p->name);
        // Only pages that document commands need a calling form and an example, and a hidden "?> "
        // example does not count.
        bool example = false;
        for (Block const& b : p->blocks)
            example = example || (b.kind == Block::Example && !b.hidden);
        if (!p->commands.isEmpty() && !example)
            mErrors << QStringLiteral("%1:%2: page '%3' has no example")
                           .arg(p->file)
                           .arg(p->line)
                           .arg(p->name);
    }

    void directive(QString const& line)
    {
        int const space = line.indexOf(QLatin1Char(' '));
        QString const name = space < 0 ? line : line.left(space);
        QString const text = space < 0 ? QString() : rest(line, space);
        if (name == QLatin1String("@chapter") || name == QLatin1String("@page")) {
            startPage(text, name == QLatin1String("@chapter"));
            return;
        }
        // The pointer stays valid below, as only startPage() appends pages and that case has
        // returned above.
        Page* p = page();
        if (!p) {
            error(QStringLiteral("%1 before the first page").arg(name));
            return;
        }
        if (text.isEmpty()) {
            error(QStringLiteral("%1 without text").arg(name));
            return;
        }
        // A repeated title, summary or result replaces the earlier one, while commands, keywords,
        // calls, arguments, errors and references add up.
        if (name == QLatin1String("@title")) {
            p->title = text;
        } else if (name == QLatin1String("@summary")) {
            p->summary = text;
            p->summaryLine = mLine;
        } else if (name == QLatin1String("@cmd")) {
            Command c;
            c.line = mLine;
            int const s = text.indexOf(QLatin1Char(' '));
            // "sin sine of x" gives the name "sin" and the description "sine of x".
            c.name = s < 0 ? text : text.left(s);
            c.description = s < 0 ? QString() : text.mid(s + 1).trimmed();
            if (c.description.isEmpty())
                error(QStringLiteral("command '%1' without a description").arg(c.name));
            // Asked before the command is added, or it would find itself. The search covers all
            // pages so far, this one included.
            if (mBook.commandPage(c.name) >= 0)
                error(QStringLiteral("command '%1' documented twice").arg(c.name));
            p->commands << c;
        } else if (name == QLatin1String("@key")) {
            p->keywords << text;
        } else if (name == QLatin1String("@call")) {
            p->calls << text;
        } else if (name == QLatin1String("@arg") || name == QLatin1String("@error")) {
            Entry e;
            e.line = mLine;
            if (!splitBar(text, e))
                error(QStringLiteral("%1 wants 'what | text'").arg(name));
            else if (name == QLatin1String("@arg"))
                p->args << e;
            else
                p->errors << e;
        } else if (name == QLatin1String("@result")) {
            p->result = text;
            p->resultLine = mLine;
        } else if (name == QLatin1String("@see")) {
            // The names are not looked up here: a page further on is not known yet.
            p->see << text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            p->seeLine = mLine;
        } else {
            error(QStringLiteral("unknown directive %1").arg(name));
        }
    }

    Book& mBook;
    QStringList& mErrors;
    QString mFile;
    int mLine = 0;
    int mPage = -1;
    int mChapter = -1;
    Block mBlock;
    // mBlock means something only while this is set.
    bool mOpen = false;
};

}  // namespace

int Book::pageIndex(QString const& name) const
{
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i].name == name)
            return i;
    return -1;
}

int Book::commandPage(QString const& command) const
{
    // Gives the index of the page, not of the command. The comparison is exact in case, and the
    // first page wins.
    for (int i = 0; i < pages.size(); ++i)
        for (Command const& c : pages[i].commands)
            if (c.name == command)
                return i;
    return -1;
}

// The result tells whether the list of errors is empty, so messages already in it at the call also
// make it false. The book keeps what was read even then.
bool readBook(QString const& bookPath, Book& book, QStringList& errors)
{
    QFile file(bookPath);
    if (!file.open(QIODevice::ReadOnly)) {
        errors << QStringLiteral("%1: cannot be read").arg(bookPath);
        return false;
    }
    QString const bookName = QFileInfo(bookPath).fileName();
    QStringList chapters;
    QStringList const lines = textLines(file.readAll());
    for (int i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // Checked before trimming, because trimmed() would silently remove a form feed or vertical
        // tab at either end.
        int const bad = forbiddenChar(raw);
        QString const line = raw.trimmed();
        if (bad >= 0) {
            errors
                << QStringLiteral("%1:%2: %3").arg(bookName).arg(i + 1).arg(forbiddenMessage(bad));
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1String("%%")))
            continue;
        int const space = line.indexOf(QLatin1Char(' '));
        QString const name = space < 0 ? line : line.left(space);
        QString const text = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (name == QLatin1String("@book"))
            book.title = text;
        else if (name == QLatin1String("@name"))
            book.name = text;
        else if (name == QLatin1String("@version"))
            book.version = text;
        else if (name == QLatin1String("@chapters"))
            chapters << text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else
            errors << QStringLiteral("%1:%2: unknown line '%3'").arg(bookName).arg(i + 1).arg(line);
    }
    // The chapters that were named are still read, so their mistakes are reported in the same run.
    if (book.title.isEmpty() || book.version.isEmpty() || chapters.isEmpty())
        errors << QStringLiteral("%1: @book, @version and @chapters are needed").arg(bookName);

    QString const dir = QFileInfo(bookPath).absolutePath();
    ChapterReader reader(book, errors);
    // Chapter files are taken relative to the book file's directory, and their order sets the
    // order of the pages.
    for (QString const& c : chapters)
        reader.read(dir + QLatin1Char('/') + c);
    if (!book.pages.isEmpty() && book.pages.first().name != QLatin1String("index"))
        errors << QStringLiteral("%1: the first chapter must be the page 'index'").arg(bookName);
    return errors.isEmpty();
}

QString anchorName(QString const& heading)
{
    QString name;
    // Marks a run of other characters; the dash is written only when a letter or digit follows.
    // "Sine & cosine (2)" becomes "sine-cosine-2", without dashes at the ends. A heading with no
    // letter or digit gives an empty name.
    bool gap = false;
    for (QChar const c : heading) {
        if (c.isLetterOrNumber()) {
            if (gap && !name.isEmpty())
                name += QLatin1Char('-');
            name += c.toLower();
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// "see `sin` or [[cos|cosine]]" gives the text "see ", the code "sin", the text " or " and a link
// to "cos" shown as "cosine". What stands inside a mark is not parsed again.
QList<Span> parseSpans(QString const& text)
{
    QList<Span> spans;
    QString plain;
    // Stores the plain text gathered so far ahead of a code or link span, which keeps the order;
    // two marks side by side get no empty text between them.
    auto flush = [&]() {
        if (!plain.isEmpty())
            spans << Span{Span::Text, plain, QString()};
        plain.clear();
    };
    int i = 0;
    while (i < text.size()) {
        QChar const c = text[i];
        if (c == QLatin1Char('`')) {
            int const end = text.indexOf(QLatin1Char('`'), i + 1);
            // False both for a mark that is never closed (-1) and for an empty pair. The character
            // then falls through to the plain text and the scan moves on by one.
            if (end > i + 1) {
                flush();
                spans << Span{Span::Code, text.mid(i + 1, end - i - 1), QString()};
                i = end + 1;
                continue;
            }
        } else if (text.midRef(i, 2) == QLatin1String("[[")) {
            int const end = text.indexOf(QLatin1String("]]"), i + 2);
            if (end > i + 2) {
                flush();
                QString const inner = text.mid(i + 2, end - i - 2);
                int const bar = inner.indexOf(QLatin1Char('|'));
                Span s;
                s.kind = Span::Link;
                // Without a bar the target is also the text shown. Only the first bar splits:
                // "a|b|c" links to "a" and shows "b|c".
                s.target = (bar < 0 ? inner : inner.left(bar)).trimmed();
                s.text = bar < 0 ? s.target : inner.mid(bar + 1).trimmed();
                spans << s;
                i = end + 2;
                continue;
            }
        }
        plain += c;
        ++i;
    }
    flush();
    return spans;
}

}  // namespace HelpGen
