/*
 * Finds the word to complete and applies the answer to the text. wordFromContext() gives the word
 * with its range, and insertCompletion() takes such a range back together with the answer. It then
 * beeps, appends the prefix, or opens a pop-up whose choice arrives in insertCompletedWord(). Both
 * methods check the range again, because the text can change in between.
 */
#include "wordcompletion.h"

#include "uicore/completepopup.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace WordCompletion {

bool isWordCharacter(QChar c)
{
    ushort const u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
           u == ':';
}

bool hasWordFromContext(QTextEdit const& editor)
{
    QTextCursor const cursor = editor.textCursor();
    if (cursor.hasSelection())
        return true;
    int const pos = cursor.position();
    return pos > 0 && isWordCharacter(editor.document()->characterAt(pos - 1));
}

QString wordFromContext(QTextEdit const& editor, int& start, int& end)
{
    QTextCursor cursor = editor.textCursor();
    if (cursor.hasSelection()) {
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
        return cursor.selectedText();
    }
    start = end = cursor.position();
    QTextDocument const* doc = editor.document();
    // Goes back from the cursor only; characters after it are not part of the word. In "1+abs"
    // with the cursor at 5, start moves to 2 and stops at the "+".
    while (start >= 1 && isWordCharacter(doc->characterAt(start - 1)))
        --start;
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

QStringList words(QByteArray const& list)
{
    QString text = QString::fromLocal8Bit(list);
    // Spaces go first, so "sin, sinh, " gives just "sin" and "sinh".
    text.remove(QLatin1Char(' '));
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace WordCompletion

// The editor is also the parent, which ties the completer's lifetime to it.
WordCompleter::WordCompleter(QTextEdit* editor) : QObject(editor), mEditor(editor) {}

bool WordCompleter::inText(int start, int end) const
{
    // The count includes the final separator, so the last cursor position is one less; an empty
    // document has count 1 and allows only 0.
    return start >= 0 && start <= end && end < mEditor->document()->characterCount();
}

void WordCompleter::insertCompletion(int start, int end, char const* list, char const* prefix)
{
    // The text may have shrunk while the kernel answered: a word that lies
    // past its end is gone.
    if (!inText(start, end))
        return;
    if (qstrcmp(list, "\\") == 0) {
        QApplication::beep();
        return;
    }
    QStringList const words = WordCompletion::words(QByteArray(list));
    // Without candidates the prefix is the missing rest of the word: "si" with "n" becomes "sin".
    if (words.isEmpty()) {
        QString const text = QString::fromLocal8Bit(prefix);
        if (text.isEmpty())
            return;
        QTextCursor cursor(mEditor->document());
        cursor.setPosition(end);
        cursor.beginEditBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
        mEditor->setTextCursor(cursor);
        mEditor->ensureCursorVisible();
        return;
    }
    // Created once and reused. The window owns it, and the guarded pointer turns null if the
    // window deletes it.
    if (!mPopup) {
        mPopup = new CompletePopUp(mEditor->window());
        connect(mPopup, &CompletePopUp::completionSelected, this,
                &WordCompleter::insertCompletedWord);
    }
    mPopup->setWordList(start, end, words);
    // The cursor rectangle is in viewport coordinates and has to be mapped to those of the editor.
    mPopup->popup(mEditor, mEditor->viewport()->mapTo(mEditor, mEditor->cursorRect().topRight()));
}

void WordCompleter::insertCompletedWord(int selBegin, int selEnd, QString const& word)
{
    if (!inText(selBegin, selEnd))
        return;
    QTextCursor cursor(mEditor->document());
    cursor.setPosition(selBegin);
    cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    // Replaces the selected word; the edit block makes this one undo step.
    cursor.insertText(word);
    cursor.endEditBlock();
    mEditor->setTextCursor(cursor);
    mEditor->ensureCursorVisible();
}
