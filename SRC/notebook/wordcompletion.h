// Completing the word before the cursor of a text view: the word that is
// asked for, and what the kernel's answer does to the text.
#ifndef KALIX_NOTEBOOK_WORDCOMPLETION_H
#define KALIX_NOTEBOOK_WORDCOMPLETION_H

#include "uicore/completepopup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTextEdit;

namespace WordCompletion {

// Digits, ASCII letters, "_" and ":" (so that a name with "::" is one word).
bool isWordCharacter(QChar c);
// A selection, or a word character before the cursor.
bool hasWordFromContext(QTextEdit const& editor);
// The selected text, or the word characters before the cursor; start and
// end are its range in the document.
QString wordFromContext(QTextEdit const& editor, int& start, int& end);
// The candidates of an answer list: commas separate, spaces mean nothing,
// empty items are dropped.
QStringList words(QByteArray const& list);

}  // namespace WordCompletion

// Shows a completion answer in a text view: a beep for "\\", the prefix
// appended to the word, or a pop-up of candidates that replace the word.
class WordCompleter : public QObject {
    Q_OBJECT
public:
    explicit WordCompleter(QTextEdit* editor);

    void insertCompletion(int start, int end, char const* list, char const* prefix);
    // The pop-up of the last list answer; null before the first.
    CompletePopUp* popup() const { return mPopup; }

public slots:
    void insertCompletedWord(int selBegin, int selEnd, QString const& word);

private:
    // start..end lies in the text.
    bool inText(int start, int end) const;

    QTextEdit* mEditor;
    QPointer<CompletePopUp> mPopup;
};

#endif
