// Formulas as values of the client calls: a value that holds a node tree,
// written and read as a MathContent value.
#ifndef KALIX_MATHEDIT_MATH_CLIENT_H
#define KALIX_MATHEDIT_MATH_CLIENT_H

#include "glyph/math_node.h"
#include "tark/tark_clientcall.h"

namespace Tark {

class TemplateTable;

// Holds one reference to its node (null allowed); a clone shares the node.
class MathNodeArg : public VarArg {
public:
    explicit MathNodeArg(MathNode* node) : mNode(node) {}
    VarArg* clone() const override { return new MathNodeArg(mNode.get()); }
    long cat_type() const override { return 36; }
    long cat_childs() const override { return 2; }
    MathNode* math_node() const { return mNode.get(); }

protected:
    char letter() const override { return 'm'; }

private:
    Mut::Ref<MathNode> mNode;
};

class MathArgParser : public VarArgParser {
public:
    MathArgParser(TemplateTable* table, long client_id, MTscanner* scanner);

    Stat onBuildCatExt(char const* domain, unsigned long count, VarArg*& out) override;
    Stat writeVarArg(VarArg const* v) override;

private:
    TemplateTable* mTable;
};

// A call handler whose calls may carry formulas.
class MathClientCallHandler : public ClientCallHandler {
public:
    using ClientCallHandler::invoke;
    std::unique_ptr<VarArgParser> parser(MTscanner* scanner) override;
    virtual TemplateTable* template_table() = 0;
};

}  // namespace Tark

#endif
