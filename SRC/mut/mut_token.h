// Interned strings: every distinct text has one entry in a process-wide
// table, so a token is one pointer and tokens compare by pointer.
#ifndef MUT_TOKEN_H
#define MUT_TOKEN_H

namespace Mut {

class Token {
public:
    // The null token.
    Token() : mText(nullptr) {}

    // The token for text (null text: the null token). With copy false the
    // table may keep text itself, which must then live for the whole run;
    // with copy true a new text is copied into the table.
    // Throws std::bad_alloc when the table or the copy cannot grow.
    Token(char const* text, bool copy);

    // Interns every text of a list ending with a null entry (null list:
    // nothing), with the same copy rule.
    static void create(char const** texts, bool copy);

    // The existing token for text, or the null token; never inserts.
    static Token find(char const* text);

    // The interned text (null for the null token).
    char const* text() const { return mText; }
    operator char const*() const { return mText; }
    bool isNull() const { return mText == nullptr; }

    bool operator==(Token const& o) const { return mText == o.mText; }
    bool operator!=(Token const& o) const { return mText != o.mText; }

    // Inspection of the table (for diagnostics and tests): number of
    // entries, capacity in entries, and the text of entry i in table order
    // (null when i is out of range).
    static unsigned int tableCount();
    static unsigned int tableCapacity();
    static char const* tableEntry(unsigned int i);

private:
    char const* mText;
};

}  // namespace Mut

#endif
