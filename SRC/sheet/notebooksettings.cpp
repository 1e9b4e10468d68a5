/*
 * Keeps a notebook's default formats in fixed slots, picked by item token, and carries them to and
 * from an XML document. Getters answer an item without a slot with an empty format, and setters
 * ignore it. Both toXml and saveUserSettings write through putXml. Reading runs from readXml to
 * parseSettings, whose handler stores values straight into the settings object while the parse
 * goes on. A new slot therefore needs its getter, its setter, a line in putXml and a case in
 * readStyle.
 */
#include "notebooksettings.h"

#include "sheetio/zel_token.h"
#include "sheet/sheetservices.h"

#include <QBuffer>
#include <QFile>

const QString kNotebookSettingsFileName = QStringLiteral("notebook_settings.xml");

using namespace Zel;

namespace {

constexpr int kFormulaObject = 103;

// Carries the formula object type even when nothing else is set. It serves as the initial output
// format, as the answer for items without a math slot and as the base that a mathStyle element is
// read into.
MathFormat emptyMathFormat()
{
    MathFormat f;
    f.setObjectType(kFormulaObject);
    return f;
}

// Index 0 to 3 of "body", "td", "kxIn", "kxOut"; -1 for others.
int textItem(Mut::Token item)
{
    if (item == tok_body)
        return 0;
    if (item == tok_td)
        return 1;
    if (item == tok_kxIn)
        return 2;
    if (item == tok_kxOut)
        return 3;
    return -1;
}

}  // namespace

NotebookSettings::NotebookSettings(QSize const& resolution)
    : mResolution(resolution),
      mOutputMath(emptyMathFormat())
{}

// The array must keep the order of textItem: tok_td gives 1, which picks mCellChar. The -1 for
// other items is caught before it can index the array.
QTextCharFormat NotebookSettings::defaultCharFormat(Mut::Token item) const
{
    QTextCharFormat const* formats[] = {&mBodyChar, &mCellChar, &mInputChar, &mOutputChar};
    int const i = textItem(item);
    return i < 0 ? QTextCharFormat() : *formats[i];
}

void NotebookSettings::setDefaultCharFormat(QTextCharFormat const& format, Mut::Token item)
{
    QTextCharFormat* formats[] = {&mBodyChar, &mCellChar, &mInputChar, &mOutputChar};
    int const i = textItem(item);
    if (i >= 0)
        *formats[i] = format;
}

// Only "kxOut" has a math slot; other items get the bare formula format, so the result has its
// object type either way.
MathFormat NotebookSettings::defaultMathFormat(Mut::Token item) const
{
    return item == tok_kxOut ? mOutputMath : emptyMathFormat();
}

void NotebookSettings::setDefaultMathFormat(MathFormat const& format, Mut::Token item)
{
    if (item == tok_kxOut)
        mOutputMath = format;
}

QTextBlockFormat NotebookSettings::defaultBlockFormat(Mut::Token item) const
{
    QTextBlockFormat const* formats[] = {&mBodyBlock, &mCellBlock, &mInputBlock, &mOutputBlock};
    int const i = textItem(item);
    return i < 0 ? QTextBlockFormat() : *formats[i];
}

void NotebookSettings::setDefaultBlockFormat(QTextBlockFormat const& format, Mut::Token item)
{
    QTextBlockFormat* formats[] = {&mBodyBlock, &mCellBlock, &mInputBlock, &mOutputBlock};
    int const i = textItem(item);
    if (i >= 0)
        *formats[i] = format;
}

QTextTableFormat NotebookSettings::defaultTableFormat(Mut::Token item) const
{
    return item == tok_body ? mTable : QTextTableFormat();
}

void NotebookSettings::setDefaultTableFormat(QTextTableFormat const& format, Mut::Token item)
{
    if (item == tok_body)
        mTable = format;
}

// Frames have two slots, "body" and "calc". The text items "td", "kxIn" and "kxOut" have none and
// get an empty format.
QTextFrameFormat NotebookSettings::defaultFrameFormat(Mut::Token item) const
{
    if (item == tok_body)
        return mFrame;
    if (item == tok_calc)
        return mCalcFrame;
    return QTextFrameFormat();
}

void NotebookSettings::setDefaultFrameFormat(QTextFrameFormat const& format, Mut::Token item)
{
    if (item == tok_body)
        mFrame = format;
    else if (item == tok_calc)
        mCalcFrame = format;
}

QTextListFormat NotebookSettings::defaultListFormat(Mut::Token item) const
{
    return item == tok_body ? mList : QTextListFormat();
}

void NotebookSettings::setDefaultListFormat(QTextListFormat const& format, Mut::Token item)
{
    if (item == tok_body)
        mList = format;
}

PageStyle NotebookSettings::defaultPageStyle(Mut::Token item) const
{
    return item == tok_body ? mPage : PageStyle();
}

void NotebookSettings::setDefaultPageStyle(PageStyle const& style, Mut::Token item)
{
    if (item == tok_body)
        mPage = style;
}

QByteArray NotebookSettings::toXml(bool userDefaults) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    putXml(buffer, userDefaults);
    return buffer.data();
}

// Title and start-up are left out when empty as well as for user defaults. Reading a document
// without them leaves the present values alone, so parsing over a used object keeps its old title,
// script and command.
void NotebookSettings::putXml(QIODevice& d, bool userDefaults) const
{
    putXmlRaw(d, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n");
    if (!userDefaults) {
        if (!mDocumentTitle.isEmpty()) {
            putXmlRaw(d, "<title>");
            putXmlCData(d, xmlText(mDocumentTitle));
            putXmlRaw(d, "</title>\n");
        }
        // One element holds both values: the script as an attribute, the command as text. It is
        // written when either is set, so a script alone gives an element with empty text, which
        // reads back as an empty command.
        if (!mStartUpScript.isEmpty() || !mStartUpCommand.isEmpty()) {
            if (mStartUpScript.isEmpty()) {
                putXmlRaw(d, "<startUp>");
            } else {
                putXmlRaw(d, "<startUp script=\"");
                putXmlAttrData(d, xmlText(mStartUpScript));
                putXmlRaw(d, "\">");
            }
            putXmlCData(d, xmlText(mStartUpCommand));
            putXmlRaw(d, "</startUp>\n");
        }
    }
    // Each kind and item pair written here has its slot in readStyle, and the two lists must stay
    // in step. Block, table and frame styles also take the resolution, because their pixel lengths
    // only have a meaning together with it.
    putXmlRaw(d, "<styles>\n");
    TextStyle(mBodyChar).putXml(d, QStringLiteral("Text"), "body");
    TextStyle(mCellChar).putXml(d, QStringLiteral("Table Cell Text"), "td");
    TextStyle(mInputChar).putXml(d, QStringLiteral("Input Text"), "kxIn");
    TextStyle(mOutputChar).putXml(d, QStringLiteral("Output Text"), "kxOut");
    MathStyle(mOutputMath).putXml(d, QStringLiteral("Math"), "kxOut");
    ParaStyle(mBodyBlock, mResolution).putXml(d, QStringLiteral("Paragraph"), "body");
    ParaStyle(mCellBlock, mResolution).putXml(d, QStringLiteral("Table Cell Paragraph"), "td");
    ParaStyle(mInputBlock, mResolution).putXml(d, QStringLiteral("Input Paragraph"), "kxIn");
    ParaStyle(mOutputBlock, mResolution).putXml(d, QStringLiteral("Output Paragraph"), "kxOut");
    TableStyle(mTable, mResolution).putXml(d, QStringLiteral("Table"), "body");
    FrameStyle(mFrame, mResolution).putXml(d, QStringLiteral("Frame"), "body");
    FrameStyle(mCalcFrame, mResolution).putXml(d, QStringLiteral("Calculation"), "calc");
    ListStyle(mList).putXml(d, QStringLiteral("List"), "body");
    mPage.putXml(d, QStringLiteral("Page"), "body");
    putXmlRaw(d, "</styles>\n</settings>\n");
}

// Every exception becomes false here. The handler has by then changed the object in place, so a
// caller that needs all or nothing has to parse into a copy.
bool NotebookSettings::readXml(QIODevice& device)
{
    try {
        NotebookSettingsHandler::parseSettings(*this, device);
        return true;
    } catch (...) {
        return false;
    }
}

bool NotebookSettings::saveUserSettings() const
{
    // Without a user data folder there is nowhere to save.
    QString const dir = SheetServices::userDataDir();
    QFile file(dir + QLatin1Char('/') + kNotebookSettingsFileName);
    // The folder is tested before the file is opened, since an empty one would make the path
    // "/notebook_settings.xml" in the root folder. Opening truncates, so the earlier defaults are
    // gone from here on.
    if (dir.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("Could not open Notebook settings file.");
        return false;
    }
    try {
        putXml(file, true);
    } catch (...) {
        // When putXml throws, the file holds a partial document, so it is removed instead of being
        // left for a later read.
        file.close();
        file.remove();
        qWarning("Could not save Notebook settings file.");
        return false;
    }
    return true;
}

// The handler lives for one parse, so its collected text starts empty each time. Exceptions from
// the parser pass through to the caller.
void NotebookSettingsHandler::parseSettings(NotebookSettings& settings, QIODevice& device)
{
    NotebookSettingsHandler handler(settings);
    XmlParser parser(&handler);
    parser.parseAll(device);
}

void NotebookSettingsHandler::startElement(int, int id,
                                           std::vector<Xml::Attribute> const& attributes)
{
    // Text counts only directly inside a title or startUp element, up to the first child. With
    // "<title>a<b>c</b>d</title>" the child switches collecting off and the title becomes "a".
    mCollect = false;
    if (id == tok_startUp.id()) {
        // Starts empty, so a startUp element without a script attribute clears a script set
        // before.
        QString script;
        for (Xml::Attribute const& a : attributes)
            if (a.id == tok_script.id())
                script = QString::fromUtf8(a.value);
        mSettings.mStartUpScript = script;
        mCollect = true;
    } else if (id == tok_title.id()) {
        mCollect = true;
    } else {
        readStyle(id, attributes);
    }
}

// Stores one style element in the slot named by its default attribute. The element's kind picks
// the reader and the group of slots, the item picks the slot within it.
void NotebookSettingsHandler::readStyle(int id, std::vector<Xml::Attribute> const& attributes)
{
    char const* element = nullptr;
    // Also filters the elements: "settings", "styles" and unknown names match no kind and end
    // here. The name found is kept for the warning below.
    for (TokenRef kind : {tok_textStyle, tok_mathStyle, tok_paraStyle, tok_tableStyle,
                          tok_frameStyle, tok_listStyle, tok_pageStyle})
        if (kind.id() == id)
            element = kind.text();
    if (!element)
        return;
    char const* item = nullptr;
    for (Xml::Attribute const& a : attributes)
        if (a.id == tok_default.id())
            item = a.value;
    // A style that is not the default for an item has no slot to go to and is skipped without a
    // warning.
    if (!item || !*item)
        return;

    NotebookSettings& s = mSettings;
    QSize const res = s.mResolution;
    int const itemId = getTokenId(item);
    // The same numbering as textItem, but on ids, because the item arrives as attribute text. It
    // must match the order of the format arrays below.
    int const text = itemId == tok_body.id()    ? 0
                     : itemId == tok_td.id()    ? 1
                     : itemId == tok_kxIn.id()  ? 2
                     : itemId == tok_kxOut.id() ? 3
                                                : -1;
    QString styleId;
    // Cleared when the style was read but its item has no slot of that kind. When a getXml call
    // fails, the method returns at once, with the slot unchanged and no warning.
    bool known = true;
    if (id == tok_textStyle.id()) {
        QTextCharFormat f;
        if (!TextStyle::getXml(attributes, styleId, f))
            return;
        QTextCharFormat* formats[] = {&s.mBodyChar, &s.mCellChar, &s.mInputChar, &s.mOutputChar};
        // Assigns and tests in one step: known becomes false for an index of -1, which must not
        // reach the array.
        if ((known = text >= 0))
            *formats[text] = f;
    } else if (id == tok_mathStyle.id()) {
        // Starts with the formula object type already set, before the attributes are read into it.
        MathFormat f = emptyMathFormat();
        if (!MathStyle::getXml(attributes, styleId, f))
            return;
        if ((known = itemId == tok_kxOut.id()))
            s.mOutputMath = f;
    } else if (id == tok_paraStyle.id()) {
        QTextBlockFormat f;
        if (!ParaStyle::getXml(attributes, res, styleId, f))
            return;
        QTextBlockFormat* formats[] = {&s.mBodyBlock, &s.mCellBlock, &s.mInputBlock,
                                       &s.mOutputBlock};
        if ((known = text >= 0))
            *formats[text] = f;
    } else if (id == tok_tableStyle.id()) {
        QTextTableFormat f;
        if (!TableStyle::getXml(attributes, res, styleId, f))
            return;
        if ((known = itemId == tok_body.id()))
            s.mTable = f;
    } else if (id == tok_frameStyle.id()) {
        QTextFrameFormat f;
        if (!FrameStyle::getXml(attributes, res, styleId, f))
            return;
        if (itemId == tok_body.id())
            s.mFrame = f;
        else if (itemId == tok_calc.id())
            s.mCalcFrame = f;
        else
            known = false;
    } else if (id == tok_listStyle.id()) {
        QTextListFormat f;
        if (!ListStyle::getXml(attributes, styleId, f))
            return;
        if ((known = itemId == tok_body.id()))
            s.mList = f;
    } else {
        // Only pageStyle is left for this branch, as other elements returned at the check of the
        // kind.
        PageStyle p;
        if (!PageStyle::getXml(attributes, styleId, p))
            return;
        if ((known = itemId == tok_body.id()))
            s.mPage = p;
    }
    // An item that does not fit the kind, such as "calc" on a textStyle, costs only that style;
    // the parse goes on.
    if (!known)
        qWarning("Notebook settings: unknown default '%s' for %s.",
                 QString::fromUtf8(item).toLocal8Bit().constData(), element);
}

// Takes over the text once the element is complete; an empty element stores an empty string.
void NotebookSettingsHandler::endElement(int, int id)
{
    if (id == tok_startUp.id() || id == tok_title.id()) {
        QString const text = QString::fromUtf8(mText);
        if (id == tok_startUp.id())
            mSettings.mStartUpCommand = text;
        else
            mSettings.mDocumentTitle = text;
        // Without this, a title "A" followed by the command "run" would give the command "Arun".
        mText.clear();
    }
    mCollect = false;
}

// Appends, since the text of one element may come in several pieces. Raw bytes are kept until
// endElement decodes them, so a UTF-8 character split between two pieces stays whole.
void NotebookSettingsHandler::characterData(char const* data, unsigned int length)
{
    if (mCollect)
        mText.append(data, int(length));
}
