// Formulas in the kernel's mcode: a MathContent value read into a tree of
// math nodes, and a tree written back as one.
#ifndef KALIX_MATHEDIT_MT_2D_PARSER_H
#define KALIX_MATHEDIT_MT_2D_PARSER_H

#include "mcode/mt_mcode.h"

#include <string>

namespace Tark {

class MathNode;
class MathTemplate;
class TemplateTable;

class MT_2D_Parser : public MTmcodeParser {
public:
    MT_2D_Parser();
    explicit MT_2D_Parser(MTscanner* scanner);
    explicit MT_2D_Parser(MTmcodeParser* other);
    ~MT_2D_Parser() override;

    // Reads one MathContent value: 0 with the top node (unreferenced) and
    // the text part, or the status of the first failure with both untouched.
    int read(TemplateTable* table, MathNode** node, std::string& text);
    // Reads one content object, without the MathContent wrapper.
    int readContent(TemplateTable* table, MathNode** node);
    // Writes node as a MathContent value; the first failing status of the
    // stream or of a hook, else 0.
    int write(TemplateTable* table, MathNode* node, bool header);

    Stat buildHeader(MTmcodeHeader const* h) override;
    Stat buildCatString(void* p, unsigned long length) override;
    Stat buildCatStatList(void* p, unsigned long length) override;
    Stat buildCatIdent(void* p, unsigned long length) override;
    Stat buildCatInt(void* p, unsigned long length) override;
    Stat buildCatApm(void* p, unsigned long length) override;
    Stat buildCatFloat(void* p, unsigned long length) override;
    Stat buildCatRat(void* p, unsigned long length) override;
    Stat buildCatComplex(void* p, unsigned long length) override;
    Stat buildCatDom(void* p, unsigned long length) override;
    Stat buildCatExt(void* p, unsigned long length) override;
    Stat writeCatString(void const* p, unsigned long length) override;
    Stat writeCatIdent(void const* p, unsigned long length) override;
    Stat writeCatInt(void const* p, unsigned long length) override;
    Stat writeCatFloat(void const* p, unsigned long length) override;
    Stat writeCatRat(void const* p, unsigned long length) override;
    Stat writeCatComplex(void const* p, unsigned long length) override;
    Stat writeCatDom(void const* p, unsigned long length) override;
    Stat writeCatExt(void const* p, unsigned long length) override;

private:
    struct Target;
    struct Output;

    // Parses one value of the target's kind with the table's templates; 0
    // with the node (unreferenced) in *node, or the status of the failure.
    int readTarget(TemplateTable* table, MathNode** node, Target& t);
    // A token: its length, then an XDR string of that length, into mToken.
    Stat getstring();
    Stat putstring(char const* s);
    // A number or string token as a node of the atom template name.
    Stat atom(Target* t, char const* name);
    // The token as an atom where content is wanted, as the text where a string is.
    Stat atom_or_text(void* p, char const* name);
    Stat content_element(Target* t, unsigned long length);
    Stat write_node(MathNode const* node);
    Stat write_string(char const* s);
    MathTemplate* cached(MathTemplate*& slot, char const* name);

    std::string mToken;
    TemplateTable* mTable = nullptr;
    MathTemplate* mString = nullptr;
    MathTemplate* mIdent = nullptr;
    MathTemplate* mNumber = nullptr;
    MathTemplate* mDummy = nullptr;
};

}  // namespace Tark

#endif
