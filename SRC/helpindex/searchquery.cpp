// The full-text query: words, white space (and), "|" (or), "-" (but not)
// and parentheses, evaluated over the word hits of the search index.
#include "helpindex/helpindex.h"

#include "SRCHIDX/stemmer.h"

#include <QLocale>

#include <algorithm>

namespace {

// A hit packs two values in 32 bits: the page in the low 24, its count in the top 8. For example
// 0x03000012 is page 0x12 with count 3.
constexpr uint32_t kPageMask = 0x00ffffffu;

uint32_t countOf(uint32_t hit)
{
    return hit >> 24;
}

// Splits the query into tokens on demand for the parse functions below. White space between terms
// becomes And, but is swallowed before a closing parenthesis, a "-" or "|", or the end, so "cat
// -dog" yields Word, Minus, Word, End.
class Scanner {
public:
    enum Token { Word, End, Open, Close, Minus, Or, And, None };

    Scanner(QString const& text, Stemmer::Language language) : mText(text), mLanguage(language) {}

    Token next()
    {
        if (mPushed != None) {
            Token const t = mPushed;
            mPushed = None;
            return t;
        }
        for (;;) {
            bool white = false;
            while (peek().isSpace()) {
                ++mPos;
                white = true;
            }
            QChar const c = get();
            if (white) {
                if (c.isNull())
                    return End;
                if (c == QLatin1Char(')'))
                    return Close;
                if (c == QLatin1Char('-'))
                    return operatorToken(Minus);
                if (c == QLatin1Char('|'))
                    return operatorToken(Or);
                // The character belongs to the next term. Stepping back leaves it unread with no
                // white space before it, so the following call scans it instead of returning And
                // again.
                --mPos;
                return And;
            }
            if (c.isNull())
                return End;
            if (c == QLatin1Char(')'))
                return Close;
            if (c == QLatin1Char('('))
                return operatorToken(Open);
            if (c == QLatin1Char('-'))
                return operatorToken(Minus);
            if (c == QLatin1Char('|'))
                return operatorToken(Or);
            if (c.isLetter() || c == QLatin1Char('_')) {
                if (readWord(c))
                    return Word;
            }
            // Anything else, and a dropped word, is skipped.
        }
    }

    // There is one slot only: next() must take the token before another is handed back.
    void pushBack(Token t) { mPushed = t; }
    QByteArray const& word() const { return mNormalized; }
    // The word's forms in indexes made before spellings were joined.
    QList<QByteArray> formerForms() { return mStemmer.formerForms(mWord, mLanguage); }

private:
    QChar peek() const { return mPos < mText.size() ? mText.at(mPos) : QChar(); }
    // Advances even past the end, so mPos can exceed the size; bounds checks have to use < or >=,
    // not equality.
    QChar get() { return mPos < mText.size() ? mText.at(mPos++) : (++mPos, QChar()); }
    static bool wordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    // After an operator, trailing white space up to the end ends the query.
    Token operatorToken(Token t)
    {
        while (peek().isSpace())
            ++mPos;
        return mPos >= mText.size() ? End : t;
    }

    // Joins parts across "::" only when a word character follows: "a::b" is one word, while "a::"
    // stops at "a". False when normalize returns non-zero, and next() then skips the word. The raw
    // spelling stays in mWord for formerForms(), which must therefore be called before another
    // word is read.
    bool readWord(QChar first)
    {
        mWord = first;
        for (;;) {
            while (wordChar(peek()))
                mWord += mText.at(mPos++);
            if (mPos + 2 < mText.size() && mText.at(mPos) == QLatin1Char(':') &&
                mText.at(mPos + 1) == QLatin1Char(':') && wordChar(mText.at(mPos + 2))) {
                mWord += QLatin1String("::");
                mPos += 2;
                continue;
            }
            break;
        }
        return mStemmer.normalize(mWord, mLanguage, mNormalized) == 0;
    }

    Stemmer mStemmer;
    QString mText;
    Stemmer::Language mLanguage;
    int mPos = 0;
    Token mPushed = None;
    QString mWord;
    QByteArray mNormalized;
};

bool parseOrTerm(Scanner& scanner, HelpIndex const* index, std::vector<uint32_t>& result);

// Reads one word or one parenthesised group into result. Leading And tokens are skipped, so the
// white space left behind by a dropped first word does no harm. A token that starts no term is
// handed back and result stays as it came.
bool parseTerm(Scanner& scanner, HelpIndex const* index, std::vector<uint32_t>& result)
{
    Scanner::Token t = scanner.next();
    while (t == Scanner::And)
        t = scanner.next();
    if (t == Scanner::Word) {
        if (!index->searchWordPositions(scanner.word().constData(), result))
            return false;
        // A help file indexed before British and American spellings were
        // joined lists them apart.
        for (QByteArray const& form : scanner.formerForms()) {
            std::vector<uint32_t> more;
            if (!index->searchWordPositions(form.constData(), more))
                return false;
            setUnite(result, more);
        }
        return true;
    }
    if (t == Scanner::Open) {
        // Only the closing parenthesis decides whether the group succeeds.
        parseOrTerm(scanner, index, result);
        t = scanner.next();
        while (t == Scanner::And)
            t = scanner.next();
        if (t == Scanner::Close)
            return true;
        scanner.pushBack(t);
        return false;
    }
    scanner.pushBack(t);
    return true;
}

// Folds terms from left to right: And, or a group directly after a term, narrows the result, and
// Minus removes pages. This binds tighter than Or, so "a b | c -d" is read as (a and b) or (c but
// not d).
bool parseAndTerm(Scanner& scanner, HelpIndex const* index, std::vector<uint32_t>& result)
{
    if (!parseTerm(scanner, index, result))
        return false;
    std::vector<uint32_t> scratch;
    for (;;) {
        Scanner::Token const t = scanner.next();
        if (t == Scanner::And || t == Scanner::Open) {
            if (t == Scanner::Open)
                scanner.pushBack(t);
            if (!parseTerm(scanner, index, scratch))
                return false;
            setIntersect(result, scratch);
        } else if (t == Scanner::Minus) {
            if (!parseTerm(scanner, index, scratch))
                return false;
            setMinus(result, scratch);
        } else {
            scanner.pushBack(t);
            return true;
        }
    }
}

// Lowest level of precedence, used for the whole query and for a group. The first token that is no
// Or is handed back, which lets parseTerm look for the group's closing parenthesis.
bool parseOrTerm(Scanner& scanner, HelpIndex const* index, std::vector<uint32_t>& result)
{
    if (!parseAndTerm(scanner, index, result))
        return false;
    std::vector<uint32_t> scratch;
    for (;;) {
        Scanner::Token const t = scanner.next();
        if (t != Scanner::Or) {
            scanner.pushBack(t);
            return true;
        }
        if (!parseAndTerm(scanner, index, scratch))
            return false;
        setUnite(result, scratch);
    }
}

bool wordFrequencyOrdering(uint32_t a, uint32_t b)
{
    return countOf(a) > countOf(b);
}

}  // namespace

void setUnite(std::vector<uint32_t>& a, std::vector<uint32_t> const& b)
{
    if (a.empty()) {
        a = b;
        return;
    }
    for (uint32_t const hit : b) {
        auto const same = std::find_if(
            a.begin(), a.end(), [hit](uint32_t x) { return (x & kPageMask) == (hit & kPageMask); });
        if (same == a.end()) {
            a.push_back(hit);
        } else {
            // Capped because the count has only eight bits: 200 + 100 is stored as 255, whereas
            // the bare shift would leave 44.
            uint32_t const sum = std::min<uint32_t>(countOf(*same) + countOf(hit), 255);
            *same = (*same & kPageMask) | (sum << 24);
        }
    }
}

namespace {

bool containsPage(std::vector<uint32_t> const& v, uint32_t hit)
{
    return std::any_of(v.begin(), v.end(),
                       [hit](uint32_t x) { return (x & kPageMask) == (hit & kPageMask); });
}

}  // namespace

// Keeps the hits of a whose page is also in b. The counts of b are not added, so in "cat dog" a
// page is ranked by its count for "cat" alone.
void setIntersect(std::vector<uint32_t>& a, std::vector<uint32_t> const& b)
{
    if (b.empty()) {
        a.clear();
        return;
    }
    a.erase(std::remove_if(a.begin(), a.end(), [&b](uint32_t x) { return !containsPage(b, x); }),
            a.end());
}

void setMinus(std::vector<uint32_t>& a, std::vector<uint32_t> const& b)
{
    if (b.empty())
        return;
    a.erase(std::remove_if(a.begin(), a.end(), [&b](uint32_t x) { return containsPage(b, x); }),
            a.end());
}

namespace {

// German is chosen only when english is false and the default locale is German; otherwise the
// query is treated as English.
Stemmer::Language queryLanguage(bool english)
{
    return english || QLocale().language() != QLocale::German ? Stemmer::English : Stemmer::German;
}

}  // namespace

// Lists each stop word once per spelling and, if others is given, sets it to the number of
// remaining words, repeats included. A digit cannot start a word, so "3rd" is looked up as "rd",
// as in the scanner.
QStringList searchStopWords(QString const& query, bool english, int* others)
{
    // Words as the scanner reads them: a letter or "_" starts one.
    Stemmer stemmer;
    Stemmer::Language const language = queryLanguage(english);
    QStringList stop;
    int rest = 0;
    auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (int i = 0; i < query.size();) {
        if (!query.at(i).isLetter() && query.at(i) != QLatin1Char('_')) {
            ++i;
            continue;
        }
        int const start = i;
        while (i < query.size() &&
               (wordChar(query.at(i)) ||
                (query.at(i) == QLatin1Char(':') && i + 2 < query.size() &&
                 query.at(i + 1) == QLatin1Char(':') && wordChar(query.at(i + 2)))))
            i += query.at(i) == QLatin1Char(':') ? 2 : 1;
        QString const word = query.mid(start, i - start);
        if (!stemmer.isStopWord(word, language))
            ++rest;
        else if (!stop.contains(word))
            stop.append(word);
    }
    if (others)
        *others = rest;
    return stop;
}

bool evaluateSearchQuery(QString const& query, bool english, HelpIndex const* index,
                         std::vector<uint32_t>& pageIds)
{
    Stemmer::Language const language = queryLanguage(english);
    Scanner scanner(query, language);
    bool const ok = parseOrTerm(scanner, index, pageIds);
    // Sorting by descending count has to come before the mask, which removes the counts. Both
    // steps also run after a failed parse, so pageIds then holds plain page numbers for whatever
    // was gathered.
    std::sort(pageIds.begin(), pageIds.end(), wordFrequencyOrdering);
    for (uint32_t& id : pageIds)
        id &= kPageMask;
    return ok;
}
