/*
 * Turns the parsed book into the members of the notebook's help file and into plain pages with an
 * index for the terminal. Both front ends start from layout, which puts a page into a list of
 * items in reading order and fills in the text of bare links; sheet and terminalPage then print
 * the same items in their own form. resolve should pass before anything is written, because the
 * writers take link targets as known. While a sheet is written the text it shows is collected, and
 * the search index counts its words from that. The anchor texts of a page are made on demand and
 * kept, shared by the link check and both layouts.
 */
#include "helpwriters.h"

#include "SRCHIDX/stemmer.h"
#include "sheetio/xmlio.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace HelpGen {

char const* const kTerminalIndexName = ".kalixhelpindextty";

namespace {

// Stands for a line feed inside an example, so that input or output of several lines stays within
// one calculation of the sheet.
QChar const kLineSeparator(0x2028);

// One piece of a laid-out page, the same for both front ends.
struct Item {
    // The kind decides which fields are filled: spans for the text kinds, also name for Entry,
    // lines for Code, input and lines for Example.
    enum Kind { Title, Subtitle, Heading, Para, Code, Bullet, Entry, Example };
    Kind kind = Para;
    QList<Span> spans;
    QString name;
    QStringList lines;
    QString input;
    bool plot = false;
    // Title and Heading: the anchor at it, empty when an earlier heading of
    // the page has it.
    QString anchor;
};

Item textItem(Item::Kind kind, QList<Span> const& spans)
{
    Item item;
    item.kind = kind;
    item.spans = spans;
    return item;
}

// The text becomes one plain span without a look at its markup, so backquotes or brackets in a
// page title are shown as they stand.
Item textItem(Item::Kind kind, QString const& text)
{
    return textItem(kind, QList<Span>{Span{Span::Text, text, QString()}});
}

// A page without a summary borrows the description of its first command; with neither the result
// is empty and callers leave the line out.
QString summaryOf(Page const& page)
{
    if (!page.summary.isEmpty())
        return page.summary;
    return page.commands.isEmpty() ? QString() : page.commands.first().description;
}

// Running text is split into spans here, while code and examples are copied line by line, so that
// backquotes and double brackets in them are not taken for markup.
Item blockItem(Block const& b)
{
    Item item;
    switch (b.kind) {
    case Block::Para:
        return textItem(Item::Para, parseSpans(b.text));
    case Block::Heading:
        return textItem(Item::Heading, parseSpans(b.text));
    case Block::Item:
        return textItem(Item::Bullet, parseSpans(b.text));
    case Block::Code:
        item.kind = Item::Code;
        item.lines = b.lines;
        return item;
    case Block::Example:
        item.kind = Item::Example;
        item.input = b.input;
        item.lines = b.lines;
        item.plot = b.plot;
        return item;
    }
    return item;
}

// Keeps what the reader sees and drops targets and kinds: a link to "a" shown as "b" adds "b".
// Anchor names, terminal text and the words of the search index are made from this.
QString spansText(QList<Span> const& spans)
{
    QString text;
    for (Span const& s : spans)
        text += s.text;
    return text;
}

// The text a bare link shows: a command's name, a page's title, an
// anchor's heading (from the anchors of the page, made once per page).
QString linkText(Book const& book, QString const& target, AnchorTexts const& anchorsOf)
{
    // "plot#errors" is split into the name "plot" and, further down, the anchor "errors"; without
    // "#" the whole target is the name.
    int const hash = target.indexOf(QLatin1Char('#'));
    QString const name = hash < 0 ? target : target.left(hash);
    int page = book.pageIndex(name);
    if (hash < 0) {
        // A command wins over a page of the same name, so the link shows the command as written. A
        // target that is neither also comes back unchanged.
        if (book.commandPage(name) >= 0 || page < 0)
            return target;
        return book.pages[page].title;
    }
    // With an anchor the name is tried as a page first and then as a command, the same order as in
    // targetPage, so the text shown belongs to the page the link opens.
    if (page < 0)
        page = book.commandPage(name);
    if (page < 0)
        return target;
    // An anchor the page does not have falls back to the target as written.
    return anchorsOf(page).value(target.mid(hash + 1), target);
}

// A list entry that links to a page, with its summary.
Item linkItem(Page const& page)
{
    // The title is given as the link's text and the page name as its target, so the entry reads as
    // the title even before layout fills in bare links.
    QList<Span> spans{Span{Span::Link, page.title, page.name}};
    QString const s = summaryOf(page);
    if (!s.isEmpty()) {
        spans << Span{Span::Text, QStringLiteral(": "), QString()};
        spans << parseSpans(s);
    }
    return textItem(Item::Bullet, spans);
}

// A page in reading order: title and summary, calling forms, what it does,
// arguments, result, errors, examples, the pages of a chapter, see also;
// with its anchors, its links as written.
QList<Item> layoutItems(Book const& book, Page const& shownPage)
{
    // Checked cases run in the tests; the page does not show them.
    Page page = shownPage;
    // The blocks are filtered in a copy before anything is laid out, so a hidden case neither
    // starts the examples part nor counts towards its heading: one shown and one hidden example at
    // the end of a page give "Example".
    page.blocks.clear();
    for (Block const& b : shownPage.blocks)
        if (!(b.kind == Block::Example && b.hidden))
            page.blocks << b;
    QList<Item> items;
    items << textItem(Item::Title, page.title);
    QString const summary = summaryOf(page);
    if (!summary.isEmpty())
        items << textItem(Item::Subtitle, parseSpans(summary));
    if (!page.calls.isEmpty()) {
        items << textItem(Item::Heading, QStringLiteral("Calling forms"));
        Item code;
        code.kind = Item::Code;
        code.lines = page.calls;
        items << code;
    }
    // Splits the blocks at the first shown example. What stands before it is the description and
    // goes ahead of the arguments; what follows, including text between examples, goes under the
    // examples heading in its written order.
    int first = 0;
    while (first < page.blocks.size() && page.blocks[first].kind != Block::Example)
        items << blockItem(page.blocks[first++]);
    // Used for arguments and errors alike. An empty list adds no heading, so such a page has no
    // "arguments" or "errors" anchor to link to.
    auto entries = [&](QString const& heading, QList<HelpGen::Entry> const& list) {
        if (list.isEmpty())
            return;
        items << textItem(Item::Heading, heading);
        for (HelpGen::Entry const& e : list) {
            Item item = textItem(Item::Entry, parseSpans(e.text));
            item.name = e.name;
            items << item;
        }
    };
    entries(QStringLiteral("Arguments"), page.args);
    if (!page.result.isEmpty()) {
        items << textItem(Item::Heading, QStringLiteral("Result"));
        items << textItem(Item::Para, parseSpans(page.result));
    }
    entries(QStringLiteral("Errors"), page.errors);
    if (first < page.blocks.size()) {
        // One anchor however many examples there are.
        Item heading =
            textItem(Item::Heading, page.blocks.size() - first > 1 ? QStringLiteral("Examples")
                                                                   : QStringLiteral("Example"));
        // Set beforehand, as the loop below would otherwise derive "example" from the singular
        // heading and links to "examples" would break once a page is down to one.
        heading.anchor = QStringLiteral("examples");
        items << heading;
        while (first < page.blocks.size())
            items << blockItem(page.blocks[first++]);
    }
    if (!page.children.isEmpty()) {
        items << textItem(Item::Heading, QStringLiteral("Pages of this chapter"));
        for (int c : page.children)
            items << linkItem(book.pages[c]);
    }
    // The first page lists the other chapters; it leaves itself out so that it does not link to
    // itself.
    if (page.name == QLatin1String("index")) {
        items << textItem(Item::Heading, QStringLiteral("Reference"));
        for (Page const& chapter : book.pages) {
            if (chapter.chapter && chapter.name != page.name)
                items << linkItem(chapter);
        }
    }
    if (!page.see.isEmpty()) {
        QList<Span> spans{Span{Span::Text, QStringLiteral("See also: "), QString()}};
        for (int i = 0; i < page.see.size(); ++i) {
            if (i > 0)
                spans << Span{Span::Text, QStringLiteral(", "), QString()};
            // Text and target are equal, which marks a bare link: layout later puts the page's
            // title or the command's name in its place.
            spans << Span{Span::Link, page.see[i], page.see[i]};
        }
        items << textItem(Item::Para, spans);
    }
    // Anchors: "top" at the title, each heading's name at its first heading.
    QSet<QString> anchors;
    // Runs once all items stand in their final order, since the first heading with a name gets the
    // anchor. A written heading "Errors" in the description comes before the generated one and
    // takes "errors"; the generated one then has none. A heading "Top" gets none either, because
    // the title has taken that name.
    for (Item& item : items) {
        if (item.kind != Item::Title && item.kind != Item::Heading)
            continue;
        QString const name = item.kind == Item::Title ? QStringLiteral("top")
                             : item.anchor.isEmpty()  ? anchorName(spansText(item.spans))
                                                      : item.anchor;
        // Cleared even where a name was set beforehand: if a written heading has already taken
        // "examples", the generated heading must not repeat it in the sheet.
        item.anchor.clear();
        if (!name.isEmpty() && !anchors.contains(name)) {
            anchors << name;
            item.anchor = name;
        }
    }
    return items;
}

// The page as shown.
QList<Item> layout(Book const& book, Page const& page, AnchorTexts const& anchorsOf)
{
    // Link texts are filled in after the layout, not during it. Equal text and target are the sign
    // of a bare link, so a link with its own wording keeps that wording.
    QList<Item> items = layoutItems(book, page);
    // A bare link to a page shows the page's title; one to a command its
    // name; one to an anchor the text of its heading.
    for (Item& item : items)
        for (Span& span : item.spans)
            if (span.kind == Span::Link && span.text == span.target)
                span.text = linkText(book, span.target, anchorsOf);
    return items;
}

// ---------------------------------------------------------------------------
// Sheets

char const* const kSheetStyles =
    "<styles>\n"
    "<textStyle id=\"t\"/>\n"
    "<textStyle id=\"ti\" italic=\"1\"/>\n"
    "<textStyle id=\"th\" size=\"16\" bold=\"1\"/>\n"
    "<textStyle id=\"t2\" size=\"12\" bold=\"1\"/>\n"
    "<textStyle id=\"tc\" family=\"Generic Monospace\" fixedPitch=\"1\"/>\n"
    "<textStyle id=\"tin\" family=\"Generic Monospace\" bold=\"1\" color=\"#b00000\" "
    "fixedPitch=\"1\"/>\n"
    "<textStyle id=\"tout\" family=\"Generic Monospace\" color=\"#000080\" fixedPitch=\"1\"/>\n"
    "<textStyle id=\"ta\" underline=\"1\" color=\"#1a4fb4\"/>\n"
    "<paraStyle id=\"p\" bottomMargin=\"100\"/>\n"
    "<paraStyle id=\"ph\" bottomMargin=\"60\"/>\n"
    "<paraStyle id=\"p2\" topMargin=\"160\" bottomMargin=\"80\"/>\n"
    "<paraStyle id=\"pc\" leftMargin=\"360\"/>\n"
    "<paraStyle id=\"pl\" bottomMargin=\"60\"/>\n"
    "<paraStyle id=\"pin\"/>\n"
    "<paraStyle id=\"pout\" topMargin=\"60\"/>\n"
    "<frameStyle id=\"fc\" border=\"0\" margin=\"60\" padding=\"60\"/>\n"
    "<listStyle id=\"l\" label=\"Disc\"/>\n"
    "</styles>\n";

// Writes the body parts of one sheet into a buffer that the caller has opened and that must
// outlive the writer. The style names passed in have to be ids from kSheetStyles.
class SheetWriter {
public:
    SheetWriter(QBuffer& out, std::function<QString(QString const&)> link)
        : mOut(out),
          mLink(std::move(link))
    {}

    // The visible text in the order written, one string for each paragraph, example input and
    // example output. The search index is counted from it, so a new method that writes text has to
    // add to it as well.
    QStringList shown;

    // For fixed markup; text from the book goes through putXmlCData or putXmlAttrData so that
    // characters such as "&" are escaped.
    void raw(char const* text) { putXmlRaw(mOut, text); }

    // A run of text; a link with a ref, an anchor with a name.
    void run(QString const& text, char const* style, QString const& ref = QString(),
             char const* kxType = nullptr, QString const& name = QString())
    {
        // An empty run writes no element at all, so an anchor name passed with it would be lost;
        // paragraph relies on knowing this.
        if (text.isEmpty())
            return;
        // One element serves both purposes: a link that opens a heading carries its ref and the
        // heading's anchor name together.
        bool const anchor = !ref.isEmpty() || !name.isEmpty();
        raw(anchor ? "<a" : "<s");
        if (!ref.isEmpty()) {
            raw(" ref=\"");
            putXmlAttrData(mOut, ref);
            raw("\"");
        }
        if (!name.isEmpty()) {
            raw(" name=\"");
            putXmlAttrData(mOut, name);
            raw("\"");
        }
        raw(" style=\"");
        raw(style);
        raw("\"");
        if (kxType) {
            raw(" kxType=\"");
            raw(kxType);
            raw("\"");
        }
        raw(">");
        putXmlCData(mOut, text);
        raw(anchor ? "</a>" : "</s>");
    }

    // A paragraph of spans; with an anchor name, its first run carries it.
    void paragraph(char const* paraStyle, char const* textStyle, QList<Span> const& spans,
                   char const* plainStyle, QString anchor = QString())
    {
        raw("<p style=\"");
        raw(paraStyle);
        raw("\" textStyle=\"");
        raw(textStyle);
        raw("\">");
        for (Span const& s : spans) {
            if (s.kind == Span::Link) {
                run(s.text, "ta", mLink(s.target), nullptr, anchor);
            } else {
                run(s.text, s.kind == Span::Code ? "tc" : plainStyle, QString(), nullptr, anchor);
            }
            // The anchor is handed on until a run with text has really written it, then cleared so
            // that the name occurs once. With spans "" and "Errors" the second one carries it.
            if (!s.text.isEmpty())
                anchor.clear();
        }
        raw("</p>\n");
        shown << spansText(spans);
    }

    void example(Item const& item)
    {
        QString input = item.input;
        // The line feeds become line separators, so an input of three lines is one run in one
        // input field and not three calculations.
        input.replace(QLatin1Char('\n'), kLineSeparator);
        // Calculations look as in a notebook: bold input, output below it.
        raw("<calc style=\"fc\"><kxIn style=\"pin\" textStyle=\"tin\"><kxLang>");
        run(input, "tin");
        raw("</kxLang></kxIn>");
        shown << input;
        // A case that prints nothing, as one that draws a plot, gets no output part and adds no
        // empty string to the shown text.
        if (!item.lines.isEmpty()) {
            raw("<cStep><kxOp name=\"eval\"/><kxOut style=\"pout\" textStyle=\"tout\">");
            for (int i = 0; i < item.lines.size(); ++i) {
                QString const& line = item.lines[i];
                // The type is chosen line by line from how the line starts, so an output can mix
                // them: "Warning: a" followed by "3" gives a run of type _oth and one of type
                // _res.
                char const* type = line.startsWith(QLatin1String("Error:"))     ? "_err"
                                   : line.startsWith(QLatin1String("Warning:")) ? "_oth"
                                                                                : "_res";
                // The separator goes with each line but the last, so the output does not end in an
                // empty line.
                run(i + 1 < item.lines.size() ? line + kLineSeparator : line, "tout", QString(),
                    type);
            }
            raw("</kxOut></cStep>");
            shown << item.lines.join(kLineSeparator);
        }
        raw("</calc>\n");
    }

private:
    QBuffer& mOut;
    std::function<QString(QString const&)> mLink;
};

// ---------------------------------------------------------------------------
// Terminal pages

int const kWidth = 76;
// Terminal escape sequences for bold and for normal text. A title or heading has to close with the
// second, or the text below it would be bold too.
char const* const kBold = "\x1b[1m";
char const* const kPlain = "\x1b[0m";

// Fills lines greedily; the width includes the indent, so an indent of 4 leaves 72 characters for
// text. Runs of blanks shrink to one, and empty text gives an empty string without a line end.
QString wrap(QString const& text, int indent, int width = kWidth)
{
    QString out;
    QString line;
    QString const pad(indent, QLatin1Char(' '));
    for (QString const& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first word of a line is taken whatever its length: a word longer than the width
        // stands on a line of its own and sticks out, rather than being cut or leaving an empty
        // line before it.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            out += pad + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        out += pad + line + QLatin1Char('\n');
    return out;
}

}  // namespace

// The name of the page a target leads to, with any anchor ignored. A page name is tried before a
// command, and an empty result means that neither exists, which resolve reports.
QString Writer::targetPage(QString const& target) const
{
    QString const name = target.section(QLatin1Char('#'), 0, 0);
    if (mBook.pageIndex(name) >= 0)
        return name;
    int const c = mBook.commandPage(name);
    return c < 0 ? QString() : mBook.pages[c].name;
}

// If "plot" is a command on the page "graphics", "plot#errors" becomes "graphics.xml#errors". An
// unknown target would leave just ".xml" as the file name, which is why resolve comes first.
QString Writer::linkRef(QString const& target) const
{
    int const hash = target.indexOf(QLatin1Char('#'));
    QString ref = targetPage(target) + QStringLiteral(".xml");
    if (hash >= 0)
        ref += target.mid(hash);
    return ref;
}

// Maps each anchor of a page to the text of its heading and keeps the map under the page's index,
// so a book with many links lays out a page for this once. The reference leads into the kept
// entry; callers read from it at once and do not hold it across another call.
QHash<QString, QString> const& Writer::anchorTexts(int page) const
{
    auto it = mAnchorTexts.constFind(page);
    if (it != mAnchorTexts.constEnd())
        return it.value();
    QHash<QString, QString> texts;
    // Uses layoutItems and not layout. layout asks for anchor texts to fill in bare links, so two
    // pages linking to each other's anchors would call each other without end.
    for (Item const& item : layoutItems(mBook, mBook.pages[page]))
        if (!item.anchor.isEmpty())
            texts.insert(item.anchor, item.kind == Item::Title ? mBook.pages[page].title
                                                               : spansText(item.spans));
    return mAnchorTexts.insert(page, texts).value();
}

// Lets the free layout functions reach the kept anchor texts. The function holds this writer's
// address and must not be used after the writer is gone.
AnchorTexts Writer::anchorsOf() const
{
    return [this](int page) -> QHash<QString, QString> const& { return anchorTexts(page); };
}

// Gathers all problems instead of stopping at the first, so one run shows everything to correct.
// The result looks at the whole list: messages already in it when the call is made also give
// false.
bool Writer::resolve(QStringList& errors) const
{
    // The terminal finds a page by its title and keywords: each must be a
    // name it can look up (at most 63 characters, no wildcard), and a title
    // no other page's title or command.
    QMap<QString, int> titles;
    QMap<QString, int> commands;
    for (int i = 0; i < mBook.pages.size(); ++i)
        for (Command const& c : mBook.pages[i].commands)
            commands.insert(c.name.toLower(), i);
    for (int i = 0; i < mBook.pages.size(); ++i) {
        Page const& page = mBook.pages[i];
        // A name of 63 characters passes and one of 64 is refused. The backslash matters for the
        // index file too, where two of them separate a name from its page.
        for (QString const& name : QStringList(page.title) + page.keywords)
            if (name.size() > 63 || name.contains(QLatin1Char('?')) ||
                name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('\\')))
                errors << QStringLiteral(
                              "%1:%2: '%3' cannot be looked up at the terminal "
                              "(more than 63 characters, or ?, * or \\)")
                              .arg(page.file)
                              .arg(page.line)
                              .arg(name);
        QString const key = page.title.toLower();
        int const other = titles.value(key, -1);
        int const command = commands.value(key, -1);
        // A page may bear the name of its own command, as a page "Plot" that documents "plot"; the
        // same title on another page is an error, because case is ignored.
        if (other >= 0 || (command >= 0 && command != i))
            errors << QStringLiteral("%1:%2: title '%3' is also that of page '%4'")
                          .arg(page.file)
                          .arg(page.line)
                          .arg(page.title, mBook.pages[other >= 0 ? other : command].name);
        // Entered after the check, so a page does not clash with itself. Of two pages with one
        // title the later is reported and the message names the earlier.
        titles.insert(key, i);
    }
    for (Page const& page : mBook.pages) {
        auto check = [&](QList<Span> const& spans, int line) {
            for (Span const& s : spans) {
                if (s.kind != Span::Link)
                    continue;
                // The target is now a page name even if the link named a command, so the look-up
                // of its anchors below finds a valid index.
                QString const target = targetPage(s.target);
                QString const where = QStringLiteral("%1:%2: ").arg(page.file).arg(line);
                if (target.isEmpty()) {
                    errors << where +
                                  QStringLiteral("link to '%1', which is no page and no command")
                                      .arg(s.target);
                } else if (s.target.contains(QLatin1Char('#')) &&
                           !anchorTexts(mBook.pageIndex(target))
                                .contains(s.target.section(QLatin1Char('#'), 1))) {
                    errors << where +
                                  QStringLiteral("link to '%1', which is no anchor of page '%2'")
                                      .arg(s.target, target);
                }
            }
        };
        // Code and examples are skipped because their text is shown as written; double brackets in
        // them are no links.
        for (Block const& b : page.blocks)
            if (b.kind != Block::Code && b.kind != Block::Example)
                check(parseSpans(b.text), b.line);
        for (Entry const& e : page.args + page.errors)
            check(parseSpans(e.text), e.line);
        check(parseSpans(page.result), page.resultLine);
        check(parseSpans(page.summary), page.summaryLine);
        for (Command const& c : page.commands)
            check(parseSpans(c.description), c.line);
        // These entries name whole pages or commands, so one with "#" is refused even when the
        // page before it exists.
        for (QString const& s : page.see)
            if (targetPage(s).isEmpty() || s.contains(QLatin1Char('#')))
                errors << QStringLiteral("%1:%2: see also '%3', which is no page and no command")
                              .arg(page.file)
                              .arg(page.seeLine)
                              .arg(s);
    }
    return errors.isEmpty();
}

// Lays the page out and writes its items in order. The writer and the direct putXmlCData call
// share one buffer, so the order of the calls is the order in the file. shownBlocks is replaced,
// not added to.
QByteArray Writer::sheet(Page const& page, QStringList& shownBlocks) const
{
    QByteArray data;
    QBuffer out(&data);
    out.open(QIODevice::WriteOnly);
    SheetWriter w(out, [this](QString const& t) { return linkRef(t); });
    w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet>\n<title>");
    putXmlCData(out, page.title);
    w.raw("</title>\n");
    w.raw(kSheetStyles);
    w.raw("<body>\n");
    QList<Item> const items = layout(mBook, page, anchorsOf());
    for (int i = 0; i < items.size(); ++i) {
        Item const& item = items[i];
        switch (item.kind) {
        case Item::Title:
            w.paragraph("ph", "th", item.spans, "th", item.anchor);
            break;
        case Item::Subtitle:
            w.paragraph("p", "ti", item.spans, "ti");
            break;
        case Item::Heading:
            w.paragraph("p2", "t2", item.spans, "t2", item.anchor);
            break;
        case Item::Para:
            w.paragraph("p", "t", item.spans, "t");
            break;
        // Each line is a paragraph of its own, which keeps the line breaks and makes each line a
        // separate string of the shown text.
        case Item::Code:
            for (QString const& line : item.lines)
                w.paragraph("pc", "tc", {Span{Span::Code, line, QString()}}, "tc");
            break;
        case Item::Bullet:
        case Item::Entry: {
            // The layout has no items for the start and end of a list, so both are found from the
            // neighbours: for a paragraph, two bullets and a heading, the first bullet opens the
            // list and the second closes it. Bullets and entries next to each other share one
            // list.
            bool const opens =
                i == 0 || (items[i - 1].kind != Item::Bullet && items[i - 1].kind != Item::Entry);
            if (opens)
                w.raw("<list style=\"l\">\n");
            w.raw("<li>");
            QList<Span> spans = item.spans;
            if (item.kind == Item::Entry) {
                // Prepended in reverse order, so that the name comes first, then the colon, then
                // the text.
                spans.prepend(Span{Span::Text, QStringLiteral(": "), QString()});
                spans.prepend(Span{Span::Code, item.name, QString()});
            }
            w.paragraph("pl", "t", spans, "t");
            w.raw("</li>\n");
            bool const closes = i + 1 == items.size() || (items[i + 1].kind != Item::Bullet &&
                                                          items[i + 1].kind != Item::Entry);
            if (closes)
                w.raw("</list>\n");
            break;
        }
        case Item::Example:
            w.example(item);
            break;
        }
    }
    w.raw("</body>\n</sheet>\n");
    shownBlocks = w.shown;
    return data;
}

QByteArray Writer::terminalPage(Page const& page) const
{
    // One chunk per item; a blank line between chunks, none after a heading
    // or between the lines of one list.
    QString out;
    Item::Kind last = Item::Title;
    bool first = true;
    for (Item const& item : layout(mBook, page, anchorsOf())) {
        QString const text = spansText(item.spans);
        bool const listed = item.kind == Item::Bullet || item.kind == Item::Entry;
        // A title is treated like a heading here, so the summary follows directly below it.
        if (!first && last != Item::Heading && last != Item::Title &&
            !(listed && (last == Item::Bullet || last == Item::Entry)))
            out += QLatin1Char('\n');
        first = false;
        last = item.kind;
        switch (item.kind) {
        case Item::Title:
        case Item::Heading:
            out += QLatin1String(kBold) + text + QLatin1String(kPlain) + QLatin1Char('\n');
            break;
        case Item::Subtitle:
            out += wrap(text, 0);
            break;
        case Item::Para:
            out += wrap(text, 4);
            break;
        case Item::Code:
            for (QString const& line : item.lines)
                out += QStringLiteral("    ") + line + QLatin1Char('\n');
            break;
        case Item::Bullet:
            // The text is wrapped at column 6 and the two blanks before its first line are then
            // overwritten with the dash, so continuation lines stand under the text and not under
            // the dash.
            out += wrap(text, 6).replace(4, 2, QStringLiteral("- "));
            break;
        case Item::Entry:
            // The name has a line to itself and is not wrapped, so a long error message keeps the
            // form in which it is printed.
            out += QStringLiteral("    ") + item.name + QLatin1Char('\n') + wrap(text, 8);
            break;
        case Item::Example: {
            // The first line gets the input prompt and continuation lines the other one. Neither
            // input nor output is wrapped, since a changed line break would alter the example.
            QStringList const input = item.input.split(QLatin1Char('\n'));
            for (int i = 0; i < input.size(); ++i)
                out += QLatin1String(i == 0 ? "    >> " : "    &> ") + input[i] + QLatin1Char('\n');
            for (QString const& line : item.lines)
                out += QStringLiteral("    ") + line + QLatin1Char('\n');
            break;
        }
        }
    }
    return out.toUtf8();
}

// Counts the words of a page by their normal form, so different forms that the stemmer maps to one
// add up. The blocks are read one at a time, so no word runs from one into the next.
QMap<QByteArray, int> Writer::pageWords(QStringList const& blocks)
{
    // Words as the full-text query reads them: a letter or "_" starts one,
    // letters, digits and "_" continue it, "::" joins word parts.
    QMap<QByteArray, int> words;
    Stemmer stemmer;
    auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (QString const& text : blocks) {
        int i = 0;
        while (i < text.size()) {
            QChar const c = text[i];
            // A digit cannot start a word: "2x" is counted as "x", and a number alone is passed
            // over.
            if (!c.isLetter() && c != QLatin1Char('_')) {
                ++i;
                continue;
            }
            QString word(c);
            ++i;
            for (;;) {
                while (i < text.size() && wordChar(text[i]))
                    word += text[i++];
                // The colons are taken when a word character follows, so "a::b" is one word while
                // "a::" gives "a". The look ahead also makes sure that the next round reads at
                // least one character.
                if (i + 2 < text.size() && text[i] == QLatin1Char(':') &&
                    text[i + 1] == QLatin1Char(':') && wordChar(text[i + 2])) {
                    word += QLatin1String("::");
                    i += 2;
                    continue;
                }
                break;
            }
            QByteArray normal;
            // A result other than 0 means there is no normal form to count, and the word is left
            // out of the index.
            if (stemmer.normalize(word, Stemmer::English, normal) == 0)
                ++words[normal];
        }
    }
    return words;
}

namespace {

// One index member being written: the declaration line, then elements one
// to a line, their attributes escaped.
class MemberWriter {
public:
    // Opens the root element at once and finish closes it, so what is written in between lies
    // inside the root. Just the pointer to the name is kept, which suits the string literals
    // passed here.
    explicit MemberWriter(char const* root)
    {
        mOut.setBuffer(&mData);
        mOut.open(QIODevice::WriteOnly);
        putXmlRaw(mOut, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<");
        putXmlRaw(mOut, root);
        putXmlRaw(mOut, ">\n");
        mRoot = root;
    }

    // How a start tag ends: a line of its own, text to follow on the line,
    // or an empty element.
    enum Kind { Line, Inline, Empty };

    // <name a="v" ...>; attributes with a null value are left out.
    void start(char const* name, std::initializer_list<std::pair<char const*, QString>> attributes,
               Kind kind = Line)
    {
        putXmlRaw(mOut, "<");
        putXmlRaw(mOut, name);
        for (auto const& a : attributes) {
            // Null and empty differ: an empty string that is not null is still written, as an
            // attribute without content.
            if (a.second.isNull())
                continue;
            putXmlRaw(mOut, " ");
            putXmlRaw(mOut, a.first);
            putXmlRaw(mOut, "=\"");
            putXmlAttrData(mOut, a.second);
            putXmlRaw(mOut, "\"");
        }
        putXmlRaw(mOut, kind == Empty ? "/>\n" : kind == Inline ? ">" : ">\n");
    }
    void text(QString const& t) { putXmlCData(mOut, t); }
    void raw(char const* t) { putXmlRaw(mOut, t); }
    void end(char const* name)
    {
        putXmlRaw(mOut, "</");
        putXmlRaw(mOut, name);
        putXmlRaw(mOut, ">\n");
    }
    // Closes the root and returns the text. To be called once, at the end, as a second call would
    // add another end tag.
    QByteArray finish()
    {
        end(mRoot);
        return mData;
    }

private:
    QByteArray mData;
    QBuffer mOut;
    char const* mRoot;
};

// The member name of a page's sheet. It has to agree with the names given in helpFileMembers and
// linkRef, or the indexes and links would point to members that do not exist.
QString member(Page const& page)
{
    return page.name + QStringLiteral(".xml");
}

}  // namespace

QByteArray Writer::helpContent() const
{
    MemberWriter w("help");
    // An empty book name is turned into a null string so that the attribute is left out instead of
    // written empty.
    w.start("content",
            {{"title", mBook.title}, {"name", mBook.name.isEmpty() ? QString() : mBook.name}});
    // Leaves its element open, so that the pages of a chapter can be nested in the chapter's
    // section; the caller has to write the end tag.
    auto section = [&](Page const& page) {
        w.start("section", {{"title", page.title}, {"ref", member(page)}});
        for (Command const& c : page.commands) {
            w.start("cmd", {{"title", c.name}}, MemberWriter::Inline);
            // The markup is taken away because the element holds plain text. Links are not filled
            // in here, so a bare one shows its target.
            w.text(spansText(parseSpans(c.description)));
            w.end("cmd");
        }
        for (QString const& k : page.keywords)
            w.start("keyword", {{"title", k}}, MemberWriter::Empty);
    };
    // Pages below a chapter are passed over here and reached through the chapter's children, which
    // nests them and keeps them from being listed twice.
    for (Page const& page : mBook.pages) {
        if (!page.chapter)
            continue;
        section(page);
        for (int c : page.children) {
            section(mBook.pages[c]);
            w.end("section");
        }
        w.end("section");
    }
    w.end("content");
    return w.finish();
}

QByteArray Writer::helpTopics() const
{
    MemberWriter w("topics");
    for (Page const& page : mBook.pages) {
        if (!page.chapter)
            continue;
        // A chapter without pages is written as an empty element and needs no end tag, hence the
        // early continue below.
        w.start("top", {{"title", page.title}, {"ref", member(page)}},
                page.children.isEmpty() ? MemberWriter::Empty : MemberWriter::Line);
        if (page.children.isEmpty())
            continue;
        for (int c : page.children)
            w.start("top", {{"title", mBook.pages[c].title}, {"ref", member(mBook.pages[c])}},
                    MemberWriter::Empty);
        w.end("top");
    }
    return w.finish();
}

// Expects one list of shown text per page, in the order of the book. Pages are numbered first and
// the words then refer to those numbers: a word found three times on page 0 and once on page 4 is
// written with "0:3 4:1".
QByteArray Writer::searchIndex(QList<QStringList> const& shown) const
{
    MemberWriter w("index");
    QMap<QByteArray, QList<QPair<int, int>>> hits;
    for (int i = 0; i < mBook.pages.size(); ++i) {
        w.start("s", {{"n", member(mBook.pages[i])}, {"i", QString::number(i)}},
                MemberWriter::Empty);
        QMap<QByteArray, int> const words = pageWords(shown[i]);
        for (auto it = words.begin(); it != words.end(); ++it)
            hits[it.key()] << qMakePair(i, it.value());
    }
    // The map hands out the words in sorted order and the pages were added by rising number, so
    // the same book gives the same bytes and with them the same version hash.
    for (auto it = hits.begin(); it != hits.end(); ++it) {
        // Words are Latin-1 bytes; the member is UTF-8.
        w.start("w", {{"n", QString::fromLatin1(it.key())}}, MemberWriter::Inline);
        QStringList pairs;
        for (auto const& hit : it.value())
            pairs << QStringLiteral("%1:%2").arg(hit.first).arg(hit.second);
        w.text(pairs.join(QLatin1Char(' ')));
        w.end("w");
    }
    return w.finish();
}

QByteArray Writer::contentList() const
{
    MemberWriter w("content");
    for (Page const& page : mBook.pages) {
        // Marks the page "index" as the main sheet; the others are written with "0".
        bool const main = page.name == QLatin1String("index");
        w.start("sheet",
                {{"name", member(page)}, {"title", page.title}, {"main", main ? "1" : "0"}},
                MemberWriter::Empty);
    }
    return w.finish();
}

QList<OutputFile> Writer::helpFileMembers() const
{
    QList<OutputFile> pages;
    QList<QStringList> shown;
    // The sheets are made first although they come last in the file, because writing them yields
    // the shown text that the search index needs.
    for (Page const& page : mBook.pages) {
        QStringList blocks;
        pages << OutputFile{page.name + QStringLiteral(".xml"), sheet(page, blocks)};
        shown << blocks;
    }
    QList<OutputFile> members;
    members << OutputFile{QStringLiteral("_mimetype.txt"),
                          QByteArrayLiteral("application/x-kalix-help+zip\n")};
    MemberWriter settings("settings");
    settings.raw("<title>");
    settings.text(mBook.title);
    settings.end("title");
    members << OutputFile{QStringLiteral("_settings.xml"), settings.finish()};
    members << OutputFile{QStringLiteral("_content.xml"), contentList()};
    members << OutputFile{QStringLiteral("_help_content.xml"), helpContent()};
    members << OutputFile{QStringLiteral("_help_topics.xml"), helpTopics()};
    members << OutputFile{QStringLiteral("_search_index.xml"), searchIndex(shown)};
    members << pages;

    // The version changes with the content, so the notebook rebuilds its
    // index whenever the help file is new.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Takes in names and contents of the members gathered so far. The version member is added
    // afterwards, as it cannot be part of its own hash.
    for (OutputFile const& m : members) {
        hash.addData(m.name.toUtf8());
        hash.addData(m.data);
    }
    // Book version "3" gives "3.", the first 12 hex digits of the hash and a line feed.
    QByteArray const version = mBook.version.toUtf8() + '.' + hash.result().toHex().left(12) + '\n';
    // Position 1 puts the version right behind the type member, which stays first.
    members.insert(1, OutputFile{QStringLiteral("_help_version.txt"), version});
    return members;
}

QList<QPair<QString, QString>> Writer::terminalIndex() const
{
    // A name leads to one page, whatever its case: a command to its page,
    // then a title, a page name, a keyword to theirs, the first page in
    // reading order among equals. Names that differ from it only in case
    // and lead to the same page stay, so an exact look-up finds them too.
    struct Offer {
        QString name;
        QString page;
        int rank;
    };
    QList<Offer> offers;
    for (Page const& page : mBook.pages) {
        for (Command const& c : page.commands)
            offers << Offer{c.name, page.name, 0};
        offers << Offer{page.title, page.name, 1};
        offers << Offer{page.name, page.name, 2};
        for (QString const& k : page.keywords)
            offers << Offer{k, page.name, 3};
    }
    QMap<QString, Offer> best;
    for (Offer const& o : offers) {
        auto it = best.find(o.name.toLower());
        // The comparison is strict, so among offers of equal rank the first in reading order
        // stays, while a better rank replaces it even if it comes later.
        if (it == best.end() || o.rank < it.value().rank)
            best.insert(o.name.toLower(), o);
    }
    QList<QPair<QString, QString>> index;
    QSet<QString> names;
    for (Offer const& o : offers) {
        // With a command "plot" on page a and a keyword "Plot" on page b, the name belongs to a
        // and the keyword is dropped. A title "PLOT" of page a is kept, as it leads to the same
        // page. The set removes exact repeats, such as a page whose title is also its name.
        if (best.value(o.name.toLower()).page == o.page && !names.contains(o.name)) {
            names << o.name;
            index << qMakePair(o.name, o.page);
        }
    }
    // Names that differ just in case compare as equal at first and are then ordered by their
    // characters, "Plot" before "plot", so the order is fixed on each run.
    std::sort(index.begin(), index.end(), [](auto const& a, auto const& b) {
        int const c = a.first.compare(b.first, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.first < b.first;
    });
    return index;
}

// One file per page and the index at the end. An index line is the name, two backslashes and the
// page name without ".help"; resolve refuses titles and keywords with a backslash, so in those the
// separator cannot be mistaken.
QList<OutputFile> Writer::terminalFiles() const
{
    QList<OutputFile> files;
    for (Page const& page : mBook.pages)
        files << OutputFile{page.name + QStringLiteral(".help"), terminalPage(page)};
    QByteArray lines;
    for (auto const& e : terminalIndex())
        lines += e.first.toUtf8() + "\\\\" + e.second.toUtf8() + '\n';
    files << OutputFile{QString::fromLatin1(kTerminalIndexName), lines};
    return files;
}

}  // namespace HelpGen
