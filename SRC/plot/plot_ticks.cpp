/*
 * Holds the explicit tick positions of an axis and writes them as commands. An axis element
 * accepts only TickPos children and prints them as a bracketed list; a TickPos prints its position
 * expression and, if it has one, its label.
 */
#include "plot/plot_ticks.h"

#include "plot/plot_cmd.h"
#include "plot/plot_expr.h"

namespace PlotDom {

// Shared by the three axis classes so that a clone gets its own class; a shallow copy has no
// children.
template <class T>
T* XTicksAt::copy(bool deep)
{
    return fillClone(new T(ownerDocument()), [&](T* c) {
        if (deep)
            cloneChildren(c);
    });
}

MDom::Node* XTicksAt::cloneNode(bool deep)
{
    return copy<XTicksAt>(deep);
}

MDom::Node* YTicksAt::cloneNode(bool deep)
{
    return copy<YTicksAt>(deep);
}

MDom::Node* ZTicksAt::cloneNode(bool deep)
{
    return copy<ZTicksAt>(deep);
}

// Checks the whole sibling chain from newNodes on; an empty chain passes, so children can be
// removed.
bool XTicksAt::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        if (n->nodeName() != getToken(id_TickPos))
            return false;
    return true;
}

void XTicksAt::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << tagName().text() << '=';
    if (!firstChild()) {
        cmd << "NIL";
    } else {
        cmd << '[';
        for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
            if (PlotElement* c = dynamic_cast<PlotElement*>(n))
                c->putCmd(cmd);
        cmd << ']';
    }
    cmd.endItem();
}

// A new TickPos already owns a VExpr child. The reference in hold keeps that element alive until
// it is attached and frees it if attaching fails.
TickPos::TickPos(MDom::Document* doc) : OptionedPlotElement(doc)
{
    if (MDom::Element* v = doc->createElement(getToken(id_VExpr))) {
        Mut::Ref<MDom::Node> hold(v);
        replaceChildrenRaw(nullptr, 0, v);
    }
}

MDom::Node* TickPos::cloneNode(bool deep)
{
    return fillClone(new TickPos(ownerDocument()), [&](TickPos* c) {
        if (!deep)
            return;
        // The constructor has already made a VExpr; left in place, it would precede the cloned one
        // and putCmd would print it instead.
        if (MDom::Node* fresh = c->firstChild())
            c->replaceChildrenRaw(fresh, 1, nullptr);
        cloneChildren(c);
    });
}

uint32_t TickPos::tagNameToOptionChildFlag(Mut::Token tag) const
{
    static int const ids[] = {id_VExpr, id_Title};
    return optionFlagOf(tag, ids);
}

// The first usable VExpr and Title count, in either order. Position p with label s gives (p)=s, p
// alone gives p, and a label without position gives (NIL)=s.
void TickPos::putCmd(CmdOStream& cmd)
{
    SeqExprElement* position = nullptr;
    StringElement* label = nullptr;
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling()) {
        if (n->nodeName() == getToken(id_VExpr) && !position)
            position = dynamic_cast<SeqExprElement*>(n);
        else if (n->nodeName() == getToken(id_Title) && !label)
            label = dynamic_cast<StringElement*>(n);
    }
    cmd.beginItem();
    if (label)
        cmd << '(';
    if (position)
        position->putCmd(cmd);
    else
        cmd << "NIL";
    if (label) {
        cmd << ")=";
        label->putCmdString(cmd);
    }
    cmd.endItem();
}

}  // namespace PlotDom
