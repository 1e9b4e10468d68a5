/*
 * Lets message arguments carry formulas: content in the MathContent domain is read into a node
 * with the table's templates, and node arguments are written back through the same kind of 2D
 * parser. Other domains and argument types go to the base class.
 */
#include "mathedit/math_client.h"

#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"

#include <cstring>

namespace Tark {

MathArgParser::MathArgParser(TemplateTable* table, long client_id, MTscanner* scanner)
    : VarArgParser(client_id, scanner),
      mTable(table)
{}

MTmcodeParser::Stat MathArgParser::onBuildCatExt(char const* domain, unsigned long count,
                                                 VarArg*& out)
{
    out = nullptr;
    if (std::strcmp(domain, "MathContent") != 0)
        return VarArgParser::onBuildCatExt(domain, count, out);
    if (count != 1 || !mTable)
        return CreateError;
    MT_2D_Parser p(this);
    MathNode* node = nullptr;
    // A read that reports success but leaves no node counts as a failure too, so MathNodeArg is
    // not built around null.
    if (p.readContent(mTable, &node) != 0 || !node)
        return CreateError;
    out = new MathNodeArg(node);
    return NoError;
}

MTmcodeParser::Stat MathArgParser::writeVarArg(VarArg const* v)
{
    // A null argument also fails this cast and is left to the base class.
    MathNodeArg const* m = dynamic_cast<MathNodeArg const*>(v);
    if (!m)
        return VarArgParser::writeVarArg(v);
    if (!m->math_node() || !mTable)
        return CreateError;
    MT_2D_Parser p(this);
    return p.write(mTable, m->math_node(), false) == 0 ? NoError : CreateError;
}

std::unique_ptr<VarArgParser> MathClientCallHandler::parser(MTscanner* scanner)
{
    return std::make_unique<MathArgParser>(template_table(), client_id(), scanner);
}

}  // namespace Tark
