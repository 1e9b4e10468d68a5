/*
 * Turns a word into the key under which a search index lists it, or reports that it has none.
 * normalize checks the characters, lower-cases, joins British spellings to American ones, stems,
 * and then consults the stop word tables, which therefore meet stems. formerForms repeats this
 * without the joining. The libstemmer handles are created when first needed, reused by later calls
 * and freed by the destructor.
 */
#include "stemmer.h"

#include <libstemmer.h>

#include <cstring>

namespace {

// Stop word tables, Latin-1, matched against stems.
char const* const gEnglishStopWords[] = {
    "a",          "about",     "above",   "after",   "again",   "against",  "all",        "am",
    "an",         "and",       "any",     "are",     "as",      "at",       "be",         "because",
    "been",       "before",    "being",   "below",   "between", "both",     "but",        "by",
    "did",        "do",        "does",    "doing",   "down",    "during",   "each",       "few",
    "for",        "from",      "further", "had",     "has",     "have",     "having",     "he",
    "her",        "here",      "hers",    "herself", "him",     "himself",  "his",        "how",
    "i",          "if",        "in",      "into",    "is",      "it",       "its",        "itself",
    "me",         "more",      "most",    "my",      "myself",  "no",       "nor",        "not",
    "of",         "off",       "on",      "once",    "only",    "or",       "other",      "our",
    "ours",       "ourselves", "out",     "over",    "own",     "same",     "she",        "so",
    "some",       "such",      "than",    "that",    "the",     "their",    "theirs",     "them",
    "themselves", "then",      "there",   "these",   "they",    "this",     "those",      "through",
    "to",         "too",       "under",   "until",   "up",      "very",     "was",        "we",
    "were",       "what",      "when",    "where",   "which",   "while",    "who",        "whom",
    "why",        "with",      "you",     "your",    "yours",   "yourself", "yourselves", nullptr,
};

// A hex escape takes in all hex digits that follow it, so some words are split into two literals:
// in one piece, the b and e of "ber" would join the escape before them. Such a pair is one entry,
// and a comma between its halves would make two. The null at the end stops inTable.
char const* const gGermanStopWords[] = {
    "aber",
    "alle",
    "allem",
    "allen",
    "aller",
    "alles",
    "als",
    "also",
    "am",
    "an",
    "ander",
    "andere",
    "anderem",
    "anderen",
    "anderer",
    "anderes",
    "anderm",
    "andern",
    "anderr",
    "anders",
    "auch",
    "auf",
    "aus",
    "bei",
    "bin",
    "bis",
    "bist",
    "da",
    "damit",
    "dann",
    "das",
    "dass",
    "dasselbe",
    "da\xdf"
    "",
    "dazu",
    "dein",
    "deine",
    "deinem",
    "deinen",
    "deiner",
    "deines",
    "dem",
    "demselben",
    "den",
    "denn",
    "denselben",
    "der",
    "derer",
    "derselbe",
    "derselben",
    "des",
    "desselben",
    "dessen",
    "dich",
    "die",
    "dies",
    "diese",
    "dieselbe",
    "dieselben",
    "diesem",
    "diesen",
    "dieser",
    "dieses",
    "dir",
    "doch",
    "dort",
    "du",
    "durch",
    "ein",
    "eine",
    "einem",
    "einen",
    "einer",
    "eines",
    "einig",
    "einige",
    "einigem",
    "einigen",
    "einiger",
    "einiges",
    "einmal",
    "er",
    "es",
    "etwas",
    "euch",
    "euer",
    "eure",
    "eurem",
    "euren",
    "eurer",
    "eures",
    "f\xfc"
    "r",
    "gegen",
    "gewesen",
    "hab",
    "habe",
    "haben",
    "hat",
    "hatte",
    "hatten",
    "hier",
    "hin",
    "hinter",
    "ich",
    "ihm",
    "ihn",
    "ihnen",
    "ihr",
    "ihre",
    "ihrem",
    "ihren",
    "ihrer",
    "ihres",
    "im",
    "in",
    "indem",
    "ins",
    "ist",
    "jede",
    "jedem",
    "jeden",
    "jeder",
    "jedes",
    "jene",
    "jenem",
    "jenen",
    "jener",
    "jenes",
    "jetzt",
    "kann",
    "kein",
    "keine",
    "keinem",
    "keinen",
    "keiner",
    "keines",
    "k\xf6"
    "nnen",
    "k\xf6"
    "nte",
    "machen",
    "man",
    "manche",
    "manchem",
    "manchen",
    "mancher",
    "manches",
    "mein",
    "meine",
    "meinem",
    "meinen",
    "meiner",
    "meines",
    "mich",
    "mir",
    "mit",
    "muss",
    "musste",
    "nach",
    "nicht",
    "nichts",
    "noch",
    "nun",
    "nur",
    "ob",
    "oder",
    "ohne",
    "sehr",
    "sein",
    "seine",
    "seinem",
    "seinen",
    "seiner",
    "seines",
    "selbst",
    "sich",
    "sie",
    "sind",
    "so",
    "solche",
    "solchem",
    "solchen",
    "solcher",
    "solches",
    "soll",
    "sollte",
    "sondern",
    "sonst",
    "um",
    "und",
    "uns",
    "unse",
    "unsem",
    "unsen",
    "unser",
    "unses",
    "unter",
    "viel",
    "vom",
    "von",
    "vor",
    "war",
    "waren",
    "warst",
    "was",
    "weg",
    "weil",
    "weiter",
    "welche",
    "welchem",
    "welchen",
    "welcher",
    "welches",
    "wenn",
    "werde",
    "werden",
    "wie",
    "wieder",
    "will",
    "wir",
    "wird",
    "wirst",
    "wo",
    "wollen",
    "wollte",
    "w\xe4"
    "hrend",
    "w\xfc"
    "rde",
    "w\xfc"
    "rden",
    "\xfc"
    "ber",
    "zu",
    "zum",
    "zur",
    "zwar",
    "zwischen",
    nullptr,
};

// Comparing lengths first keeps "the" from matching "them" and memcmp within both strings. The
// scan runs to the null entry, so the words may stand in any order.
bool inTable(char const* const* table, QByteArray const& word)
{
    for (; *table; ++table)
        if (std::strlen(*table) == size_t(word.size()) &&
            std::memcmp(*table, word.constData(), word.size()) == 0)
            return true;
    return false;
}

}  // namespace

// This object alone owns the handles; a copy would delete them a second time, hence the deleted
// copy operations.
Stemmer::~Stemmer()
{
    if (mEnglish)
        sb_stemmer_delete(mEnglish);
    if (mGerman)
        sb_stemmer_delete(mGerman);
}

namespace {

// British endings and their American spellings, longest first; a word is
// respelled only when at least stem letters come before the ending, so
// that rise, wise, raise, noise or prise stay as they are.
struct Spelling {
    char const* british;
    char const* american;
    // Letters required before the ending: with 3, realise (4 before ise) is respelled and raise
    // (2) is not; with 2, analyse (4 before yse) is respelled.
    int stem;
};

// No ending here is the tail of another, so a word fits one row at most. A new row that changes
// this must stand before the shorter ending, as respell takes the first match.
Spelling const kSpellings[] = {
    {"isations", "izations", 3}, {"isation", "ization", 3}, {"isable", "izable", 3},
    {"isers", "izers", 3},       {"ising", "izing", 3},     {"iser", "izer", 3},
    {"ised", "ized", 3},         {"ises", "izes", 3},       {"ise", "ize", 3},
    {"ysers", "yzers", 2},       {"ysing", "yzing", 2},     {"yser", "yzer", 2},
    {"ysed", "yzed", 2},         {"yses", "yzes", 2},       {"yse", "yze", 2},
};

// Replaces the tail and leaves the rest of the word alone. The minimum is the same in both
// directions, so realise becomes realize and can be turned back.
QByteArray respell(QByteArray const& word, bool toAmerican)
{
    for (Spelling const& s : kSpellings) {
        QByteArray const from = toAmerican ? s.british : s.american;
        if (word.size() >= from.size() + s.stem && word.endsWith(from))
            return word.left(word.size() - from.size()) + (toAmerican ? s.american : s.british);
    }
    return word;
}

}  // namespace

QByteArray Stemmer::americanSpelling(QByteArray const& word)
{
    return respell(word, true);
}

QByteArray Stemmer::britishSpelling(QByteArray const& word)
{
    return respell(word, false);
}

int Stemmer::normalize(QString const& word, Language language, QByteArray& result)
{
    return normalize(word, language, true, result);
}

// Gives two forms at most. For realize, the typed form equals today's, so what can be added is the
// stem of realise. For realise, the typed form is added if it differs, and the British one, being
// equal to it, is left out. A word that normalize rejects yields an empty list.
QList<QByteArray> Stemmer::formerForms(QString const& word, Language language)
{
    QList<QByteArray> forms;
    QByteArray now;
    if (language != English || normalize(word, language, true, now) != 0)
        return forms;
    QByteArray typed, british;
    if (normalize(word, language, false, typed) == 0 && typed != now)
        forms.append(typed);
    // toLatin1 loses nothing here, as the first normalize has turned away characters beyond 0xff.
    QString const respelled =
        QString::fromLatin1(britishSpelling(americanSpelling(word.toLower().toLatin1())));
    if (normalize(respelled, language, false, british) == 0 && british != now &&
        !forms.contains(british))
        forms.append(british);
    return forms;
}

int Stemmer::normalize(QString const& word, Language language, bool join, QByteArray& result)
{
    result.clear();
    if (word.size() < 2) {
        if (word == QLatin1String("E")) {
            result = "e";
            return 0;
        }
        if (word == QLatin1String("I")) {
            result = "I";
            return 0;
        }
        return 2;
    }
    for (QChar const c : word)
        if (c.unicode() > 0xff)
            return 1;
    // Rejects a_b but lets __b through, whose first character is an underscore too.
    if (word.at(1) == QLatin1Char('_') && word.at(0) != QLatin1Char('_'))
        return 2;
    // The loop begins at the second character, so the first may be anything: 2024 and x86 are
    // rejected, h2o goes on.
    bool digitsOnly = true;
    for (int i = 1; i < word.size() && digitsOnly; ++i)
        digitsOnly = word.at(i).isDigit();
    if (digitsOnly)
        return 2;
    result = word.toLower().toLatin1();
    if (language == English) {
        // Respelling has to come before stemming, because the stemmer may cut the very ending that
        // respell looks for.
        result = stemEnglish(join ? americanSpelling(result) : result);
        if (stopEnglish(result))
            result.clear();
    } else if (language == German) {
        result = stemGerman(result);
        if (stopGerman(result))
            result.clear();
    }
    // One test covers both stop words, cleared above, and stems of a single letter.
    if (result.size() > 1)
        return 0;
    result.clear();
    return 2;
}

// normalize answers 2 for several reasons; this singles out the stop words, so its spelling, stem
// and table steps must stay in line with normalize. One-letter words give false, even those in the
// tables.
bool Stemmer::isStopWord(QString const& word, Language language)
{
    if (word.size() < 2 || (language != English && language != German))
        return false;
    for (QChar const c : word)
        if (c.unicode() > 0xff)
            return false;
    QByteArray const lower = word.toLower().toLatin1();
    return language == English ? stopEnglish(stemEnglish(americanSpelling(lower)))
                               : stopGerman(stemGerman(lower));
}

// Does not join spellings itself; callers that want realise and realize to meet apply
// americanSpelling first.
QByteArray Stemmer::stemEnglish(QByteArray const& word)
{
    return stem(mEnglish, "english", word);
}

QByteArray Stemmer::stemGerman(QByteArray const& word)
{
    return stem(mGerman, "german", word);
}

// The handle comes by reference so that one created here stays in mEnglish or mGerman. If creation
// fails, the word is returned unstemmed and the next call tries again. The encoding named here
// must match the Latin-1 bytes the callers pass.
QByteArray Stemmer::stem(sb_stemmer*& stemmer, char const* algorithm, QByteArray const& word)
{
    if (word.isEmpty())
        return word;
    if (!stemmer)
        stemmer = sb_stemmer_new(algorithm, "ISO_8859_1");
    if (!stemmer)
        return word;
    sb_symbol const* out =
        sb_stemmer_stem(stemmer, reinterpret_cast<sb_symbol const*>(word.constData()), word.size());
    if (!out)
        return word;
    // The library owns out and reuses it for the next word, so the bytes are copied before
    // returning.
    return QByteArray(reinterpret_cast<char const*>(out), sb_stemmer_length(stemmer));
}

// Does no stemming or lower-casing, so the caller passes a finished stem.
bool Stemmer::stopEnglish(QByteArray const& word)
{
    return inTable(gEnglishStopWords, word);
}

bool Stemmer::stopGerman(QByteArray const& word)
{
    return inTable(gGermanStopWords, word);
}
