// Normalises the words of the help's full-text search to the form in which
// help files list them: lower case, Latin-1, stemmed, stop words dropped.
#ifndef KALIX_SRCHIDX_STEMMER_H
#define KALIX_SRCHIDX_STEMMER_H

#include <QByteArray>
#include <QList>
#include <QString>

struct sb_stemmer;

class Stemmer {
public:
    // Any other value normalises without stemming and stop words.
    enum Language { English = 1, German = 2 };

    Stemmer() = default;
    ~Stemmer();
    Stemmer(Stemmer const&) = delete;
    Stemmer& operator=(Stemmer const&) = delete;

    // 0: result holds the normalised word; 1: a character beyond Latin-1;
    // 2: the word is rejected. result is empty unless 0 is answered. In
    // English, British spellings are taken as American ones before the
    // stem is made (-ise, -isation, -yse as -ize, -ization, -yze), so that
    // either spelling finds the other.
    int normalize(QString const& word, Language language, QByteArray& result);
    // The forms normalize gave a word before spellings were joined, for
    // search indexes made then: the word's own and its British spelling's,
    // where they differ from normalize's; none outside English.
    QList<QByteArray> formerForms(QString const& word, Language language);

    // A lower-case Latin-1 word in its American spelling (analyse as
    // analyze, realisation as realization), and in its British one; the
    // word itself when it has no such ending.
    static QByteArray americanSpelling(QByteArray const& word);
    static QByteArray britishSpelling(QByteArray const& word);

    // The Snowball stem of a lower-case Latin-1 word; the word itself when
    // no stemmer can be had.
    QByteArray stemEnglish(QByteArray const& word);
    QByteArray stemGerman(QByteArray const& word);

    static bool stopEnglish(QByteArray const& word);
    static bool stopGerman(QByteArray const& word);
    // Whether normalize drops the word as a stop word of the language.
    bool isStopWord(QString const& word, Language language);

private:
    // normalize, with or without joining spellings.
    int normalize(QString const& word, Language language, bool join, QByteArray& result);
    QByteArray stem(sb_stemmer*& stemmer, char const* algorithm, QByteArray const& word);

    sb_stemmer* mEnglish = nullptr;
    sb_stemmer* mGerman = nullptr;
};

#endif
