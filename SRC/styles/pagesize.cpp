// The paper sizes a page style can name, with their words in XML, their
// descriptions and their dimensions in twips.
#include "style.h"

#include <QCoreApplication>

namespace {

constexpr double kMmTwips = 56.69291339;  // 1440 / 25.4, as stored

// One row of the table. The row number and the code are different things: A4 is in row 4 but has
// code 0, so the functions below must convert between them.
struct PageSizeInfo {
    int size;
    // The untranslated name, which is also the key for look-ups by word.
    char const* word;
    // Source text for the translation context "PageStyle"; null in the terminating row, which
    // therefore must not be translated.
    char const* description;
    // Width and height are both 0 for Custom, which has no fixed dimensions.
    double width;
    double height;
};

// Each macro expands to two initialisers, width and height. MM(210, 297) gives about 11905.5 and
// 16837.8 twips, IN(8.5, 11) gives 12240 and 15840.
#define MM(w, h) (w) * kMmTwips, (h)*kMmTwips
#define IN(w, h) (w) * 1440.0, (h)*1440.0

// Rows 0 to 30, then the terminating row. Every code 0 to 30 occurs once.
PageSizeInfo const gPageSizeInfos[PageStyle::kPageSizeCount + 1] = {
    {5, "A0", QT_TRANSLATE_NOOP("PageStyle", "A0 (841 x 1189 mm)"), MM(841, 1189)},
    {6, "A1", QT_TRANSLATE_NOOP("PageStyle", "A1 (594 x 841 mm)"), MM(594, 841)},
    {7, "A2", QT_TRANSLATE_NOOP("PageStyle", "A2 (420 x 594 mm)"), MM(420, 594)},
    {8, "A3", QT_TRANSLATE_NOOP("PageStyle", "A3 (297 x 420 mm)"), MM(297, 420)},
    {0, "A4", QT_TRANSLATE_NOOP("PageStyle", "A4 (210x297 mm, 8.26x11.7 inches)"), MM(210, 297)},
    {9, "A5", QT_TRANSLATE_NOOP("PageStyle", "A5 (148 x 210 mm)"), MM(148, 210)},
    {10, "A6", QT_TRANSLATE_NOOP("PageStyle", "A6 (105 x 148 mm)"), MM(105, 148)},
    {11, "A7", QT_TRANSLATE_NOOP("PageStyle", "A7 (74 x 105 mm)"), MM(74, 105)},
    {12, "A8", QT_TRANSLATE_NOOP("PageStyle", "A8 (52 x 74 mm)"), MM(52, 74)},
    {13, "A9", QT_TRANSLATE_NOOP("PageStyle", "A9 (37 x 52 mm)"), MM(37, 52)},
    {14, "B0", QT_TRANSLATE_NOOP("PageStyle", "B0 (1000 x 1414 mm)"), MM(1000, 1414)},
    {15, "B1", QT_TRANSLATE_NOOP("PageStyle", "B1 (707 x 1000 mm)"), MM(707, 1000)},
    {17, "B2", QT_TRANSLATE_NOOP("PageStyle", "B2 (500 x 707 mm)"), MM(500, 707)},
    {18, "B3", QT_TRANSLATE_NOOP("PageStyle", "B3 (353 x 500 mm)"), MM(353, 500)},
    {19, "B4", QT_TRANSLATE_NOOP("PageStyle", "B4 (250 x 353 mm)"), MM(250, 353)},
    {1, "B5", QT_TRANSLATE_NOOP("PageStyle", "B5 (176 x 250 mm, 6.93x9.84 inches)"), MM(176, 250)},
    {20, "B6", QT_TRANSLATE_NOOP("PageStyle", "B6 (125 x 176 mm)"), MM(125, 176)},
    {21, "B7", QT_TRANSLATE_NOOP("PageStyle", "B7 (88 x 125 mm)"), MM(88, 125)},
    {22, "B8", QT_TRANSLATE_NOOP("PageStyle", "B8 (62 x 88 mm)"), MM(62, 88)},
    {23, "B9", QT_TRANSLATE_NOOP("PageStyle", "B9 (44 x 62 mm)"), MM(44, 62)},
    {16, "B10", QT_TRANSLATE_NOOP("PageStyle", "B10 (31 x 44 mm)"), MM(31, 44)},
    {24, "C5E", QT_TRANSLATE_NOOP("PageStyle", "C5E (163 x 229 mm)"), MM(162, 229)},
    {26, "DLE", QT_TRANSLATE_NOOP("PageStyle", "DLE (110 x 220 mm)"), MM(110, 220)},
    {4, "Executive", QT_TRANSLATE_NOOP("PageStyle", "Executive (7.5x10 inches, 191x254 mm)"),
     IN(7.5, 10)},
    {27, "Folio", QT_TRANSLATE_NOOP("PageStyle", "Folio (210 x 330 mm)"), IN(8.5, 13)},
    {28, "Ledger", QT_TRANSLATE_NOOP("PageStyle", "Ledger (432 x 279 mm)"), IN(17, 11)},
    {3, "Legal", QT_TRANSLATE_NOOP("PageStyle", "Legal (8.5x14 inches, 216x356 mm)"), IN(8.5, 14)},
    {2, "Letter", QT_TRANSLATE_NOOP("PageStyle", "Letter (8.5x11 inches, 216x279 mm)"),
     IN(8.5, 11)},
    {29, "Tabloid", QT_TRANSLATE_NOOP("PageStyle", "Tabloid (279 x 432 mm)"), IN(11, 17)},
    {25, "Comm10E", QT_TRANSLATE_NOOP("PageStyle", "US Common #10 Envelope (105 x 241 mm)"),
     IN(4.125, 9.5)},
    {30, "Custom", QT_TRANSLATE_NOOP("PageStyle", "Custom"), 0, 0},
    {30, "Custom", nullptr, 0, 0},
};

#undef MM
#undef IN

// The words as tokens, interned on first use.
Mut::Token const* words()
{
    // The initialiser runs once, even if several threads make the first call together, and no
    // token is created during static initialisation.
    static Mut::Token const* const tokens = [] {
        static Mut::Token t[PageStyle::kPageSizeCount + 1];
        // The bound is inclusive so that the terminating row gets its token too; pageSizeToken
        // returns it for unknown codes.
        for (int i = 0; i <= PageStyle::kPageSizeCount; ++i)
            t[i] = Mut::Token(gPageSizeInfos[i].word, false);
        return t;
    }();
    return tokens;
}

}  // namespace

// Turns a word into its code. An unknown or null word gives 30, the code of Custom, so only ok
// tells a failed look-up from a real "Custom". ok may be null if the caller does not need to know.
int PageStyle::pageSize(Mut::Token word, bool* ok)
{
    Mut::Token const* w = words();
    for (int i = 0; i < kPageSizeCount; ++i) {
        if (w[i] == word && !word.isNull()) {
            if (ok)
                *ok = true;
            return gPageSizeInfos[i].size;
        }
    }
    if (ok)
        *ok = false;
    return gPageSizeInfos[kPageSizeCount].size;
}

int PageStyle::pageSizeOfText(char const* word, bool* ok)
{
    // Called for its side effect; the returned pointer is not needed here.
    words();  // the table's words exist before the look-up
    return pageSize(Mut::Token::find(word), ok);
}

// The reverse of pageSize: code 0 gives "A4", and a code that is not in the table gives "Custom".
Mut::Token PageStyle::pageSizeToken(int code)
{
    for (int i = 0; i < kPageSizeCount; ++i)
        if (gPageSizeInfos[i].size == code)
            return words()[i];
    return words()[kPageSizeCount];
}

// The list follows the row order, so a position in it is an index for pageSizeInfo and not a code.
// The texts are translated on each call and follow the translators installed at that time.
QStringList PageStyle::pageSizeDescriptions()
{
    QStringList list;
    for (int i = 0; i < kPageSizeCount; ++i)
        list << QCoreApplication::translate("PageStyle", gPageSizeInfos[i].description);
    return list;
}

// Finds the row of a code, for example 4 for code 0 (A4). A code that is not in the table gives
// row 0, the A0 row.
int PageStyle::pageSizeInfoIndex(int code)
{
    for (int i = 0; i < kPageSizeCount; ++i)
        if (gPageSizeInfos[i].size == code)
            return i;
    return 0;
}

// Takes a row index, not a code; pageSizeInfoIndex converts one to the other. An index of -1 or 31
// yields code 30 with width and height 0, so the three outputs are always set.
void PageStyle::pageSizeInfo(int index, int& code, double& width, double& height)
{
    // Outside the table: the terminating row, never memory beyond it.
    PageSizeInfo const& row =
        gPageSizeInfos[index >= 0 && index < kPageSizeCount ? index : kPageSizeCount];
    code = row.size;
    width = row.width;
    height = row.height;
}
