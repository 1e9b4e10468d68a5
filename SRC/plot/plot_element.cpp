/*
 * Gives the plot tree's elements their attributes, inherited properties, child checks and
 * kernel-command output. Named access goes through the Property that propertyInfo finds: lookups
 * and the may-tests answer false for an unknown name, while reads and writes report it and throw.
 * A changed value travels two ways: normalizing drops stored values equal to the inherited one,
 * and propagation fires an event on each element whose value may have changed. Each element also
 * keeps a lazily built index of its style and non-style children, which has to follow both child
 * and style attribute changes. Command output opens an item, writes attributes, then children, and
 * closes it.
 */
#include "plot/plot_element.h"

#include "plot/plot_cmd.h"
#include "plot/plot_document.h"
#include "plot/plot_object.h"
#include "plot/plot_values.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace PlotDom {

// The value comes from a function holding a local static, so a static initializer elsewhere can
// call that function before this constant is set up.
Mut::Token const tok_AfterPropertyChange = afterPropertyChangeToken();

Mut::Token afterPropertyChangeToken()
{
    static Mut::Token const t("AfterPropertyChange", false);
    return t;
}

// ---------------------------------------------------------------------------
// PlotElement

PlotDocument* PlotElement::plotDocument() const
{
    // Null both when there is no owner document and when the owner is some other kind of document,
    // so callers have to test it.
    return dynamic_cast<PlotDocument*>(ownerDocument());
}

// Without a plot document the message is dropped silently; callers that must stop also throw or
// return false themselves.
void PlotElement::domError(char const* format, ...)
{
    PlotDocument* doc = plotDocument();
    if (!doc)
        return;
    va_list args;
    va_start(args, format);
    doc->domError(format, args);
    va_end(args);
}

void PlotElement::unknownProperty(Mut::Token name) const
{
    // The cast is needed because domError is not const. A null token has a null text, which %s may
    // not be given, hence the empty string.
    const_cast<PlotElement*>(this)->domError("unknown property '%s' [node '%s']\n",
                                             name.text() ? name.text() : "", nodeName().text());
    throw MDom::DomException(15);
}

// Never returns null: unknownProperty always throws, so callers use the result without a test.
Property* PlotElement::requireProperty(Mut::Token name) const
{
    Property* p = propertyInfo(name);
    if (!p)
        unknownProperty(name);
    return p;
}

// The element must have an owner document here, as the pointer is used without a test.
void PlotElement::fireAfterPropertyChange(Mut::Token name)
{
    AfterPropertyChangeEvent ev(this, name);
    ownerDocument()->fireEvent(ev);
}

Mut::Variant PlotElement::getAttribute(Mut::Token name) const
{
    Property* p = requireProperty(name);
    Mut::Variant v;
    // A property that is known but gives no value ends in the same exception 15 as an unknown
    // name, only without an error message.
    if (!p->getAttribute(const_cast<PlotElement*>(this), v))
        throw MDom::DomException(15);
    return v;
}

bool PlotElement::hasAttribute(Mut::Token name) const
{
    // An unknown name is simply not there: this and the may-tests answer false where the raw
    // setters throw.
    Property* p = propertyInfo(name);
    return p && p->hasAttribute(const_cast<PlotElement*>(this));
}

bool PlotElement::maySetAttribute(Mut::Token name, Mut::Variant const& value)
{
    Property* p = propertyInfo(name);
    return p && p->maySetAttribute(this, value);
}

bool PlotElement::mayRemoveAttribute(Mut::Token name)
{
    Property* p = propertyInfo(name);
    return p && p->mayRemoveAttribute(this);
}

void PlotElement::setAttributeRaw(Mut::Token name, Mut::Variant const& value)
{
    requireProperty(name)->setAttributeRaw(this, value);
}

void PlotElement::removeAttributeRaw(Mut::Token name)
{
    requireProperty(name)->removeAttributeRaw(this);
}

bool PlotElement::afterSetAttribute(MDom::Element* source, Mut::Token name)
{
    return afterAttributeChange(source, name);
}

bool PlotElement::afterRemoveAttribute(MDom::Element* source, Mut::Token name)
{
    return afterAttributeChange(source, name);
}

void PlotElement::setAttributeString(Mut::Token name, char const* text)
{
    requireProperty(name)->setAttributeString(this, text);
}

bool PlotElement::hasProperty(Mut::Token name) const
{
    return propertyInfo(name) != nullptr;
}

Mut::Variant PlotElement::getProperty(Mut::Token name)
{
    return requireProperty(name)->getProperty(this);
}

void PlotElement::setProperty(Mut::Token name, Mut::Variant const& value)
{
    // The new value has to be stored before the children are visited, since they compare their own
    // stored values with what this element now yields.
    requireProperty(name)->setProperty(this, value);
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->normalizeAttribute(this, name);
}

bool PlotElement::isPropertyEnabled(Mut::Token name)
{
    Property* p = propertyInfo(name);
    return p && p->isPropertyEnabled(this);
}

// The base element inherits nothing and knows no property; with these defaults every named read or
// write throws until a subclass overrides propertyInfo.
MDom::Element* PlotElement::inheritingFrom(Mut::Token)
{
    return nullptr;
}
void PlotElement::getInheritanceChain(std::vector<PlotElement*>&) {}
Property* PlotElement::propertyInfo(Mut::Token) const
{
    return nullptr;
}
bool PlotElement::isStyle() const
{
    return false;
}
void PlotElement::normalizeAttribute(MDom::Element*, Mut::Token) {}
void PlotElement::normalizeAttributes() {}
void PlotElement::putCmd(CmdOStream&) {}

// Opens an item and a parenthesis that only endCmdCall closes, so the two must be called in pairs,
// with the element's own arguments written in between.
void PlotElement::beginCmdCall(CmdOStream& cmd, char const* name)
{
    cmd.beginItem();
    cmd << "plot::" << name << "(\n";
}

void PlotElement::endCmdCall(CmdOStream& cmd)
{
    // The children are written inside the still open parenthesis and so become arguments of this
    // call.
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->putCmd(cmd);
    cmd << ')';
    cmd.endItem();
}

void PlotElement::normalizeChildren(MDom::Element* from, Mut::Token name)
{
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->normalizeAttribute(from, name);
}

void PlotElement::normalizeChildren()
{
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->normalizeAttributes();
}
void PlotElement::getNextAnimationTime(double, bool, double&) {}

// The answer steers propagateAfterAttributeChange: true lets the walk go on to the children, false
// ends it here. An unknown property ends it.
bool PlotElement::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    Property* p = propertyInfo(name);
    return p && p->afterAttributeChange(this, source);
}

void PlotElement::fixupTree()
{
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->fixupTree();
}

// Parents hear of the change before their children, and a false answer cuts off the whole subtree
// below this element, not just the element itself.
void PlotElement::propagateAfterAttributeChange(MDom::Element* source, Mut::Token name)
{
    if (!afterAttributeChange(source, name))
        return;
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->propagateAfterAttributeChange(source, name);
}

// Follows inheritingFrom for this one name from source to source, so e is found also when it is
// not the nearest. An element that is no PlotElement ends the chain.
bool PlotElement::inheritingElement(MDom::Element* e, Mut::Token name)
{
    MDom::Element* from = inheritingFrom(name);
    // Bounded: a chain longer than the tree is depth can only be a cycle.
    for (unsigned steps = 0; from && steps < 100000; ++steps) {
        if (from == e)
            return true;
        PlotElement* p = dynamic_cast<PlotElement*>(from);
        from = p ? p->inheritingFrom(name) : nullptr;
    }
    return false;
}

bool PlotElement::lostValue(MDom::Element* source, Mut::Token name)
{
    // Once its value is gone the source is off every inheritance walk, so
    // whoever inherited it can no longer be told apart: all hear of it. A
    // source taken out of the document has lost all its values.
    PlotElement* s = dynamic_cast<PlotElement*>(source);
    // The source must know the property at all, otherwise a missing attribute would say nothing
    // about a lost value. An element never loses a value to itself.
    return s && s != this && s->propertyInfo(name) &&
           (!s->hasAttribute(name) || !s->isDocumentChild());
}

// Keeps the style index in step with the child list. Only a null first, which appends, can keep
// the index: places are counted in child order, and an insertion further up would shift them.
void PlotElement::replaceChildrenRaw(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    // Appending, as reading does, extends the index; anything else builds
    // it anew when next asked.
    bool const append = !first && mStyleIndex;
    if (!append)
        mStyleIndex.reset();
    MDom::Element::replaceChildrenRaw(first, count, newNodes);
    // Once appended, the new nodes are the tail of the child list, so following their siblings
    // meets only new ones. The index is tested again in case it was dropped during the call above.
    if (append && mStyleIndex)
        for (MDom::Node* n = newNodes; n; n = n->nextSibling())
            indexChild(*mStyleIndex, n);
}

// Built at the first request and kept until a change resets it. The returned reference dies with
// that reset, so it must not be held across changes to the children.
PlotElement::StyleIndex& PlotElement::styleIndex()
{
    if (!mStyleIndex) {
        mStyleIndex = std::make_unique<StyleIndex>();
        for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
            indexChild(*mStyleIndex, n);
    }
    return *mStyleIndex;
}

// Must be called in child order, because a style's place is its position among the styles of its
// type. An ObjStyle goes to the style lists, an element that is no style to inheriting, and
// another kind of style to neither.
void PlotElement::indexChild(StyleIndex& index, MDom::Node* n)
{
    PlotElement* e = dynamic_cast<PlotElement*>(n);
    if (!e)
        return;
    ObjStyle* s = e->nodeName() == getToken(id_ObjStyle) ? dynamic_cast<ObjStyle*>(e) : nullptr;
    if (!s) {
        if (!e->isStyle())
            index.inheriting.push_back(e);
        return;
    }
    char const* const type = s->getType().text();
    index.styles.push_back(s);
    std::vector<ObjStyle*>& same = index.byType[type];
    // The size before the push is the position the style is about to get: with two styles of the
    // type already listed, its place is 2.
    index.place[s] = same.size();
    same.push_back(s);
    // The last style is the first to set what no earlier one sets.
    auto asked = index.first.find(type);
    if (asked != index.first.end())
        for (AttributeValue const& a : s->attributes()) {
            // A cached null for a name becomes this style; a cached style stays, as it comes
            // earlier; a name never asked for gets no entry and is searched for when needed.
            auto it = asked->second.find(a.name.text());
            if (it != asked->second.end() && !it->second)
                it->second = s;
        }
}

std::vector<ObjStyle*> const& PlotElement::styleChildren()
{
    return styleIndex().styles;
}

std::vector<ObjStyle*> const& PlotElement::styleChildren(Mut::Token type)
{
    // A shared empty list lets a reference be returned for a type without styles, and looking with
    // find adds no entry for it.
    static std::vector<ObjStyle*> const none;
    StyleIndex& index = styleIndex();
    auto it = index.byType.find(type.text());
    return it == index.byType.end() ? none : it->second;
}

std::vector<PlotElement*> const& PlotElement::inheritingChildren()
{
    return styleIndex().inheriting;
}

// Remembers each answer by type and name, including null for none, so a repeated question costs no
// search. The inner map compares text addresses, not characters, so equal tokens must share one
// text.
ObjStyle* PlotElement::firstStyleSetting(Mut::Token type, Mut::Token name)
{
    StyleIndex& index = styleIndex();
    std::map<char const*, ObjStyle*>& asked = index.first[type.text()];
    auto it = asked.find(name.text());
    if (it != asked.end())
        return it->second;
    ObjStyle* found = nullptr;
    for (ObjStyle* s : styleChildren(type))
        if (s->hasAttribute(name)) {
            found = s;
            break;
        }
    // Storing null matters too: it tells "searched, none sets it" from "never asked", and
    // indexChild and styleAttributeChanged update such entries later.
    asked[name.text()] = found;
    return found;
}

// Corrects the cached first-setting style after one attribute came (present) or went. With no
// index there is nothing to correct, and the next request builds it from the current attributes.
void PlotElement::styleAttributeChanged(ObjStyle* style, Mut::Token name, bool present)
{
    if (!mStyleIndex)
        return;
    StyleIndex& index = *mStyleIndex;
    auto at = index.place.find(style);
    // A null name, as copyAttributes passes on, stands for any number of changes, and a new type
    // moves the style to another list. Neither can be patched, nor can a style the index does not
    // hold, so the index is dropped.
    if (name.isNull() || name == getToken(id_Type) || at == index.place.end()) {
        mStyleIndex.reset();
        return;
    }
    char const* const type = style->getType().text();
    auto asked = index.first.find(type);
    if (asked == index.first.end())
        return;
    auto it = asked->second.find(name.text());
    if (it == asked->second.end())
        return;
    std::vector<ObjStyle*> const& same = index.byType[type];
    if (present) {
        // The lowest place wins. If the cached style is at 2 and the one at 1 gains the attribute,
        // 1 takes over; if the one at 3 gains it, 2 stays.
        if (!it->second || at->second < index.place[it->second])
            it->second = style;
    } else if (it->second == style) {
        // None before it sets the attribute: the next that does, if any.
        it->second = nullptr;
        // The search starts behind the style itself: if the one at 1 loses the attribute and of 2
        // and 3 only 3 has it, 3 becomes the answer.
        for (std::size_t k = at->second + 1; k < same.size(); ++k)
            if (same[k]->hasAttribute(name)) {
                it->second = same[k];
                break;
            }
    }
}

void PlotElement::replaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    // The new nodes are gathered first because their sibling links change once they join the tree;
    // the references also keep them alive until they have been normalized.
    std::vector<Mut::Ref<MDom::Node>> inserted;
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        inserted.push_back(n);
    MDom::Node::replaceChildren(first, count, newNodes);
    // Normalizing has to wait until the nodes are in place, as what they inherit depends on their
    // parents.
    for (MDom::Node* n : inserted)
        if (PlotElement* e = dynamic_cast<PlotElement*>(n))
            e->normalizeAttributes();
}

// ---------------------------------------------------------------------------
// ContentPlotElement

bool ContentPlotElement::allowedContentChild(MDom::Node* n) const
{
    return allowedContentChild(n->nodeName());
}

// Only the incoming nodes are tested, so a pure removal is always accepted. The first bad node is
// reported and refuses the whole change.
bool ContentPlotElement::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    for (MDom::Node* n = newNodes; n; n = n->nextSibling()) {
        if (!allowedContentChild(n)) {
            domError("not a valid content child '%s' [parent '%s']\n", n->nodeName().text(),
                     nodeName().text());
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// OptionedPlotElement

uint32_t OptionedPlotElement::maskWithout(MDom::Node* first, unsigned count) const
{
    // Each option child owns one bit. With mask 6, taking out the child with bit 2 leaves 4.
    // Content children have flag 0 and leave the mask alone.
    uint32_t mask = mOptionMask;
    MDom::Node* n = first;
    for (unsigned k = 0; k < count && n; ++k, n = n->nextSibling())
        mask &= ~tagNameToOptionChildFlag(n->nodeName());
    return mask;
}

// Judges the option set as it would be after the change. The replaced children are taken off
// first, so an option may be exchanged for another with the same tag without counting as defined
// twice.
bool OptionedPlotElement::mayReplaceChildren(MDom::Node* first, unsigned count,
                                             MDom::Node* newNodes)
{
    uint32_t mask = maskWithout(first, count);
    for (MDom::Node* n = newNodes; n; n = n->nextSibling()) {
        uint32_t const bit = tagNameToOptionChildFlag(n->nodeName());
        if (bit) {
            if (mask & bit) {
                domError("option child '%s' defined twice [parent '%s']\n", n->nodeName().text(),
                         nodeName().text());
                return false;
            }
            // Adding the bit at once also catches a tag that comes twice within the new nodes.
            mask |= bit;
        } else if (!allowedContentChild(n)) {
            domError("not a valid content child '%s' [parent '%s']\n", n->nodeName().text(),
                     nodeName().text());
            return false;
        }
    }
    if (mask & ~allowedOptionChildren()) {
        domError("illegal option child [parent '%s']\n", nodeName().text());
        return false;
    }
    // Checked on the resulting mask, so removals are covered: with 3 mandatory and a mask of 1,
    // bit 2 is missing and the change is refused.
    if (mandatoryOptionChildren() & ~mask) {
        domError("missing option child [parent '%s']\n", nodeName().text());
        return false;
    }
    return true;
}

void OptionedPlotElement::replaceChildrenRaw(MDom::Node* first, unsigned count,
                                             MDom::Node* newNodes)
{
    // The mask is worked out before the base call, which relinks the nodes: afterwards the sibling
    // chains no longer describe the removed and the added ones. No check is made here; that is the
    // job of mayReplaceChildren.
    uint32_t mask = maskWithout(first, count);
    for (MDom::Node* n = newNodes; n; n = n->nextSibling())
        mask |= tagNameToOptionChildFlag(n->nodeName());
    mOptionMask = mask;
    ContentPlotElement::replaceChildrenRaw(first, count, newNodes);
}

// ---------------------------------------------------------------------------
// AttributeListElement

std::vector<AttributeValue>::const_iterator AttributeListElement::find(Mut::Token name) const
{
    // A null token has no text to give to strcmp, so it must be turned away before the search.
    if (name.isNull())
        return mAttributes.end();
    // The list is sorted by the characters of the names, which makes a binary search possible. It
    // yields the first name not less than the one sought, so equality still has to be tested.
    auto it = std::lower_bound(mAttributes.begin(), mAttributes.end(), name,
                               [](AttributeValue const& a, Mut::Token k) {
                                   return std::strcmp(a.name.text(), k.text()) < 0;
                               });
    return it != mAttributes.end() && it->name == name ? it : mAttributes.end();
}

// The pointer leads into the vector and is valid only until the list of attributes changes.
AttributeValue const* AttributeListElement::attributeValue(Mut::Token name) const
{
    auto it = find(name);
    return it == mAttributes.end() ? nullptr : &*it;
}

// Replaces the whole list of the other element rather than merging. The null name tells its hook
// that any attribute may have changed.
void AttributeListElement::copyAttributes(AttributeListElement* other) const
{
    other->mAttributes = mAttributes;
    other->attributeChanged(Mut::Token(), true);
}

bool AttributeListElement::hasAttribute(Mut::Token name) const
{
    return attributeValue(name) != nullptr;
}

// Answers only for what is stored here; inherited and default values come from getProperty. A
// missing attribute is reported and throws.
Mut::Variant AttributeListElement::getAttribute(Mut::Token name) const
{
    if (AttributeValue const* a = attributeValue(name))
        return a->value;
    const_cast<AttributeListElement*>(this)->domError(
        "illegal attribute '%s' [node '%s']\n", name.text() ? name.text() : "", nodeName().text());
    throw MDom::DomException(15);
}

void AttributeListElement::setAttributeRaw(Mut::Token name, Mut::Variant const& value)
{
    if (name.isNull())
        return;
    auto it = std::lower_bound(mAttributes.begin(), mAttributes.end(), name,
                               [](AttributeValue const& a, Mut::Token k) {
                                   return std::strcmp(a.name.text(), k.text()) < 0;
                               });
    if (it != mAttributes.end() && it->name == name)
        it->value = value;
    else
        mAttributes.insert(it, AttributeValue{name, value});
    attributeChanged(name, true);
}

void AttributeListElement::removeAttributeRaw(Mut::Token name)
{
    // Removing what is not stored does nothing and does not call the hook.
    auto it = find(name);
    if (it == mAttributes.end())
        return;
    mAttributes.erase(it);
    attributeChanged(name, false);
}

// Called after each raw change of the stored list, for subclasses that keep something derived from
// it; a null name means the whole list.
void AttributeListElement::attributeChanged(Mut::Token, bool) {}

void AttributeListElement::putAttributesXml(std::ostream& os)
{
    for (AttributeValue const& a : mAttributes)
        if (Property* p = propertyInfo(a.name))
            p->putXml(os, a.value);
}

void AttributeListElement::afterParentChanged()
{
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        n->afterParentChanged();
}

bool AttributeListElement::hasProperty(Mut::Token name) const
{
    return attributeValue(name) || propertyInfo(name);
}

// Tries the stored value, then the inherited one, then the default. A mandatory property has to be
// stored on the element itself, so its absence throws before inheritance is considered.
Mut::Variant AttributeListElement::getProperty(Mut::Token name)
{
    if (AttributeValue const* a = attributeValue(name))
        return a->value;
    Property* p = requireProperty(name);
    if (p->mandatory()) {
        domError("mandatory property '%s' missing [node '%s']\n", name.text(), nodeName().text());
        throw MDom::DomException(15);
    }
    if (p->inherited())
        if (PlotElement* from = dynamic_cast<PlotElement*>(inheritingFrom(name)))
            return from->getProperty(name);
    return p->defaultValue(this);
}

// Stores an inherited property only where it differs from what would be inherited. If 2 is
// inherited and 5 is stored, setting 2 removes the 5, while setting 3 stores 3.
void AttributeListElement::setProperty(Mut::Token name, Mut::Variant const& value)
{
    Property* p = requireProperty(name);
    if (p->inherited()) {
        PlotElement* from = dynamic_cast<PlotElement*>(inheritingFrom(name));
        if (from && from->getProperty(name) == value) {
            // With nothing stored the effective value is already the wanted one, and no dependent
            // needs a visit.
            if (hasAttribute(name)) {
                removeAttribute(name);
                normalizeInheritingAttributes(name);
            }
            return;
        }
    }
    setAttribute(name, value);
    normalizeInheritingAttributes(name);
}

void AttributeListElement::normalizeAttribute(MDom::Element* from, Mut::Token name)
{
    // The stored value is compared only if from is this element's nearest source for the name;
    // equality with a more distant one would not make it redundant.
    if (from && inheritingFrom(name) == from) {
        Property* p = propertyInfo(name);
        PlotElement* src = dynamic_cast<PlotElement*>(from);
        if (p && p->inherited() && src) {
            AttributeValue const* a = attributeValue(name);
            if (a && a->value == src->getProperty(name))
                removeAttribute(name);
        }
    }
    // The walk goes on with the same from even when nothing was removed here, since elements
    // further down may take their value from it directly.
    normalizeChildren(from, name);
}

void AttributeListElement::normalizeAttributes()
{
    std::size_t i = 0;
    while (i < mAttributes.size()) {
        Mut::Token const name = mAttributes[i].name;
        Property* p = propertyInfo(name);
        PlotElement* from =
            p && p->inherited() ? dynamic_cast<PlotElement*>(inheritingFrom(name)) : nullptr;
        if (from && mAttributes[i].value == from->getProperty(name)) {
            // A removal moves the next attribute into index i, so i stays: taking B out of A, B, C
            // at index 1 puts C there. Advancing would skip C.
            removeAttribute(name);
            if (i < mAttributes.size() && mAttributes[i].name == name)
                ++i;  // the removal was refused
            continue;
        }
        ++i;
    }
    normalizeChildren();
}

// ---------------------------------------------------------------------------
// LibraryElement

bool LibraryElement::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    // Decides for a change made elsewhere whether this element's effective value is touched. An
    // own change skips these tests and always fires.
    if (source != this) {
        Property* p = propertyInfo(name);
        bool const inherits = p && p->inherited() && !hasAttribute(name);
        if (!inheritingElement(source, name)) {
            // A lost value may have been this element's; the walk goes on
            // below either way.
            if (inherits && lostValue(source, name))
                fireAfterPropertyChange(name);
            return true;
        }
        // A stored value hides the source from this element and from those that inherit through
        // it, so no event is fired and the walk stops.
        if (!inherits)
            return false;
    }
    fireAfterPropertyChange(name);
    return true;
}

void LibraryElement::normalizeInheritingAttributes(Mut::Token) {}

void LibraryElement::getNextAnimationTime(double t, bool backward, double& next)
{
    // All children work on the same next, so each can refine what the earlier ones left there.
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            c->getNextAnimationTime(t, backward, next);
}

void LibraryElement::putCmdName(CmdOStream& cmd)
{
    cmd << tagName().text();
}

// Leaves the item and its parenthesis open, so endCmdCall has to follow, as in putCmd. Attributes
// without a known property are left out.
void LibraryElement::putCmdOptions(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << "plot::";
    putCmdName(cmd);
    cmd << "(\n";
    for (AttributeValue const& a : attributes())
        if (Property* p = propertyInfo(a.name))
            p->putCmd(cmd, a.value);
}

void LibraryElement::putCmd(CmdOStream& cmd)
{
    putCmdOptions(cmd);
    endCmdCall(cmd);
}

Mut::FixedStringBase<char> LibraryElement::getId()
{
    // Goes through getProperty, so an inherited or default value counts as well. A value that is
    // not a string gives an empty result.
    Mut::Variant const v = getProperty(getToken(id_id));
    Mut::FixedStringVariant const* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v);
    return s ? s->val() : Mut::FixedStringBase<char>();
}

Mut::FixedStringBase<char> LibraryElement::getName()
{
    Mut::Variant const v = getProperty(getToken(id_Name));
    Mut::FixedStringVariant const* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v);
    return s ? s->val() : Mut::FixedStringBase<char>();
}

bool LibraryElement::getConsistent()
{
    Mut::Variant const v = getProperty(getToken(id_Consistent));
    Mut::BoolVariant const* b = Mut::dynamicCast<Mut::BoolVariant>(&v);
    // A value of any other type than bool counts as not consistent.
    return b && b->val();
}

// ---------------------------------------------------------------------------
// StyleElement

namespace {

// The index is asked again at each step: f may change the children.
template <class F>
void forInheritingChildren(MDom::Node* parent, F f)
{
    if (PlotElement* p = dynamic_cast<PlotElement*>(parent)) {
        for (std::size_t k = 0; k < p->inheritingChildren().size(); ++k)
            f(p->inheritingChildren()[k]);
        return;
    }
    // A parent that is no PlotElement has no index, so its children are walked directly, leaving
    // out the styles.
    for (MDom::Node* n = parent->firstChild(); n; n = n->nextSibling())
        if (PlotElement* c = dynamic_cast<PlotElement*>(n))
            if (!c->isStyle())
                f(c);
}

template <class F>
void forInheritingSiblings(MDom::Element* style, F f)
{
    if (MDom::Node* parent = style->parentNode())
        forInheritingChildren(parent, f);
}

// Each attribute the style carries has come or gone for parent's children.
void announceStyle(StyleElement* style, MDom::Node* parent)
{
    // The names are copied first because the handlers called below may change the style's
    // attributes, which would upset a loop over the live list.
    std::vector<Mut::Token> names;
    for (AttributeValue const& a : style->attributes())
        names.push_back(a.name);
    for (Mut::Token name : names)
        forInheritingChildren(
            parent, [&](PlotElement* c) { c->propagateAfterAttributeChange(style, name); });
}

}  // namespace

void StyleElement::afterParentChanged()
{
    AttributeListElement::afterParentChanged();
    if (MDom::Node* parent = parentNode())
        announceStyle(this, parent);
}

// The former parent is passed in because the style is no longer linked to it. Its children can no
// longer find the style by inheritance and hear of the change through lostValue.
void StyleElement::afterRemovedFrom(MDom::Node* parent)
{
    announceStyle(this, parent);
}

bool StyleElement::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    if (source != this) {
        Property* p = propertyInfo(name);
        // A foreign change matters only if the style could take its value from the source, or
        // could have before the value was lost, and has no value of its own to hide it.
        if ((!inheritingElement(source, name) && !lostValue(source, name)) || hasAttribute(name) ||
            !p || !p->inherited())
            return false;
    }
    fireAfterPropertyChange(name);
    // A style passes its values to its siblings rather than to its children. They get the original
    // source, so that their own inheritance tests look for the right element. The false answer
    // below then keeps the walk out of the style's children.
    forInheritingSiblings(this,
                          [&](PlotElement* c) { c->propagateAfterAttributeChange(source, name); });
    return false;
}

void StyleElement::normalizeInheritingAttributes(Mut::Token name)
{
    // The style itself is named as the source, so only those siblings that take this value from it
    // drop an equal one of their own.
    forInheritingSiblings(this, [&](PlotElement* c) { c->normalizeAttribute(this, name); });
}

void StyleElement::putCmd(CmdOStream& cmd)
{
    for (AttributeValue const& a : attributes())
        putCmdAttribute(cmd, a);
}

void StyleElement::putCmdAttribute(CmdOStream& cmd, AttributeValue const& a)
{
    if (Property* p = propertyInfo(a.name))
        p->putCmd(cmd, getCmdType(), a.value);
}

// ---------------------------------------------------------------------------
// Character data

bool textNodesOnly(PlotElement& parent, MDom::Node* newNodes)
{
    // An empty list passes, which allows all the text to be removed.
    for (MDom::Node* n = newNodes; n; n = n->nextSibling()) {
        if (!n->asText()) {
            parent.domError("not a text node child [parent '%s']\n", parent.nodeName().text());
            return false;
        }
    }
    return true;
}

bool PCDataElement::mayReplaceChildren(MDom::Node*, unsigned, MDom::Node* newNodes)
{
    return textNodesOnly(*this, newNodes);
}

bool PCDataElement::isEmpty(bool blanks) const
{
    // A child that is no text counts as content, and text without data counts as nothing. With
    // blanks false, any data makes the element non-empty, even a string of length zero.
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling()) {
        MDom::Text* t = n->asText();
        if (!t)
            return false;
        char const* d = t->data();
        if (!d)
            continue;
        if (!blanks)
            return false;
        for (char const* p = d; *p; ++p)
            if (static_cast<unsigned char>(*p) > 32)
                return false;
    }
    return true;
}

void PCDataElement::putCmdPCData(CmdOStream& cmd) const
{
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (MDom::Text* t = n->asText())
            if (t->data())
                cmd << t->data();
}

void StringElement::putCmd(CmdOStream& cmd)
{
    cmd.beginItem();
    cmd << tagName().text() << '=';
    putCmdString(cmd);
    cmd.endItem();
}

void StringElement::putCmdString(CmdOStream& cmd)
{
    cmd << '"';
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        if (MDom::Text* t = n->asText())
            PlotDom::putCmdString(cmd.stream(), t->data());
    cmd << '"';
}

void PCDataElement::putCmdNamed(CmdOStream& cmd, Mut::Token name) const
{
    cmd.beginItem();
    cmd << (name.text() ? name.text() : "") << '=';
    // Blank content becomes NIL, so something always follows the equals sign. The parentheses keep
    // a list together as one value: the text 1, 2 under the name X gives X=(1, 2).
    if (isEmpty(true)) {
        cmd << "NIL";
    } else {
        cmd << '(';
        putCmdPCData(cmd);
        cmd << ')';
    }
    cmd.endItem();
}

void NamedExprElement::putCmd(CmdOStream& cmd)
{
    putCmdNamed(cmd, tagName());
}

void SeqExprElement::putCmd(CmdOStream& cmd)
{
    // Unlike putCmdNamed this adds neither item nor parentheses, so the text 1, 2 goes out as it
    // stands.
    if (isEmpty(true))
        cmd << "NIL";
    else
        putCmdPCData(cmd);
}

// ---------------------------------------------------------------------------
// PrimitiveBase

MDom::Element* PrimitiveBase::inheritingFrom(Mut::Token name)
{
    MDom::Node* parent = parentNode();
    // Inheritance skips the direct parent and starts at the grandparent. A primitive without one,
    // or with one that is no PlotElement, inherits nothing.
    PlotElement* grand = parent ? dynamic_cast<PlotElement*>(parent->parentNode()) : nullptr;
    if (!grand)
        return nullptr;
    // A grandparent that has the attribute is the source itself; otherwise its own source is
    // passed on, so the result is the nearest holder.
    if (grand->hasAttribute(name))
        return grand;
    return grand->inheritingFrom(name);
}

void PrimitiveBase::getInheritanceChain(std::vector<PlotElement*>& chain)
{
    MDom::Node* parent = parentNode();
    PlotElement* grand = parent ? dynamic_cast<PlotElement*>(parent->parentNode()) : nullptr;
    if (!grand)
        return;
    // The chain is ordered from the nearest outward and, unlike inheritingFrom, includes the
    // grandparent whether or not it holds a value.
    chain.push_back(grand);
    grand->getInheritanceChain(chain);
}

bool PrimitiveBase::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

}  // namespace PlotDom
