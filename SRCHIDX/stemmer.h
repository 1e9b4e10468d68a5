// Normalises the words of the help's full-text search to the form in which
// help files list them: lower case, Latin-1, stemmed, stop words dropped.
#ifndef KALIX_SRCHIDX_STEMMER_H
#define KALIX_SRCHIDX_STEMMER_H

#include <QByteArray>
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
    // 2: the word is rejected. result is empty unless 0 is answered.
    int normalize(QString const& word, Language language, QByteArray& result);

    // The Snowball stem of a lower-case Latin-1 word; the word itself when
    // no stemmer can be had.
    QByteArray stemEnglish(QByteArray const& word);
    QByteArray stemGerman(QByteArray const& word);

    static bool stopEnglish(QByteArray const& word);
    static bool stopGerman(QByteArray const& word);
    // Whether normalize drops the word as a stop word of the language.
    bool isStopWord(QString const& word, Language language);

private:
    QByteArray stem(sb_stemmer*& stemmer, char const* algorithm, QByteArray const& word);

    sb_stemmer* mEnglish = nullptr;
    sb_stemmer* mGerman = nullptr;
};

#endif
