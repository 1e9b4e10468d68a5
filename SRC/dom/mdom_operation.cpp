#include "dom/mdom_operation.h"

#include "dom/mdom_document.h"
#include "dom/mdom_range.h"

#include <cstring>

namespace MDom {

namespace {

// Fires the "Before" event of a change that moves ranges. The ranges move
// first; when a later observer refuses the change (throws), they move back.
void fireBefore(Document* doc, DomEvent& event)
{
    // In a batch no observer hears of the change and the ranges stay put.
    RangeList* ranges = doc->batchDepth() == 0 ? doc->rangeList() : nullptr;
    std::vector<RangeList::Bounds> saved;
    if (ranges)
        saved = ranges->bounds();
    try {
        doc->fireEvent(event);
    } catch (...) {
        if (ranges)
            ranges->restore(saved);
        throw;
    }
}

}  // namespace

ReplaceChildrenOperation::ReplaceChildrenOperation(Document* doc, Node* parent, Node* first,
                                                   unsigned count, Node* newNodes)
    : ModelOperation(doc),
      mParent(parent),
      mFirst(first),
      mCount(0)
{
    for (Node* n = first; n && mCount < count; n = n->nextSibling())
        ++mCount;
    for (Node* n = newNodes; n; n = n->nextSibling())
        mNodes.push_back(n);
}

// Links the nodes to insert into one chain and answers its first node. A node
// that was put into a list outside the document since the last run is taken
// out of it first, and noted in adopted.
Node* ReplaceChildrenOperation::chainNodes(std::vector<Home>& adopted)
{
    for (Mut::Ref<Node> const& n : mNodes) {
        if (Node* p = n->parentNode()) {
            adopted.push_back(Home{n, p, n->nextSibling()});
            p->replaceChildrenRaw(n, 1, nullptr);
        }
    }
    for (Mut::Ref<Node> const& n : mNodes)
        n->unchain();
    for (std::size_t i = 1; i < mNodes.size(); ++i) {
        Node* prev = mNodes[i - 1];
        Node* n = mNodes[i];
        n->ref();
        prev->mNext = n;
        n->mPrev = prev;
    }
    return mNodes.empty() ? nullptr : mNodes.front().get();
}

// Puts nodes back where they were found, last first, unless that place is
// now in the document, which only a recorded change may alter.
void ReplaceChildrenOperation::returnHomes(std::vector<Home> const& homes)
{
    for (std::size_t i = homes.size(); i-- > 0;) {
        Home const& h = homes[i];
        if (h.node->parentNode() || h.parent->isDocumentChild())
            continue;
        h.node->unchain();
        Node* next = h.next && h.next->parentNode() == h.parent ? h.next.get() : nullptr;
        h.parent->replaceChildrenRaw(next, 0, h.node);
    }
}

void ReplaceChildrenOperation::doit()
{
    mChanged = false;
    // Changes outside the document are not recorded: the reference child may
    // have left the parent while both were out of the tree. Then the nodes go
    // to the end and nothing is taken out.
    if (mFirst && mFirst->parentNode() != mParent) {
        mFirst = nullptr;
        mCount = 0;
    }
    std::vector<Home> adopted;
    Node* const newNodes = chainNodes(adopted);
    BeforeReplaceChildrenEvent before(mParent, mFirst, newNodes, mCount);
    try {
        fireBefore(mDocument, before);
    } catch (...) {
        returnHomes(adopted);
        throw;
    }

    std::vector<Mut::Ref<Node>> removed;
    for (Node* n = mFirst; n && removed.size() < mCount; n = n->nextSibling())
        removed.push_back(n);
    Node* ref = newNodes;
    if (!ref)
        ref = removed.empty() ? mFirst.get() : removed.back()->nextSibling();
    mParent->replaceChildrenRaw(mFirst, mCount, newNodes);
    // The inverse is in place before any hook or observer runs.
    std::vector<Mut::Ref<Node>> inserted;
    inserted.swap(mNodes);
    mNodes.swap(removed);
    mFirst = ref;
    mCount = unsigned(inserted.size());
    // The nodes now taken out go back to where the last run found them.
    std::vector<Home> homes;
    homes.swap(mHomes);
    mHomes.swap(adopted);
    returnHomes(homes);
    mChanged = true;

    for (Mut::Ref<Node> const& n : mNodes)
        n->afterRemovedFrom(mParent);
    for (Mut::Ref<Node> const& n : inserted)
        n->afterParentChanged();

    AfterReplaceChildrenEvent after(mParent);
    mDocument->fireEvent(after);
}

ReplaceTextOperation::ReplaceTextOperation(Document* doc, Text* text, unsigned offset,
                                           unsigned count, char const* bytes)
    : ModelOperation(doc),
      mText(text),
      mOffset(offset),
      mCount(count)
{
    if (bytes && *bytes) {
        std::size_t const len = std::strlen(bytes);
        mBytes.reset(new char[len + 1]);
        std::memcpy(mBytes.get(), bytes, len + 1);
    }
}

void ReplaceTextOperation::doit()
{
    mChanged = false;
    // The text may have been cut while it was out of the tree, where changes
    // are not recorded.
    if (mOffset > mText->length())
        mOffset = mText->length();
    BeforeReplaceTextEvent before(mText, mOffset, mCount, mBytes.get());
    fireBefore(mDocument, before);

    std::unique_ptr<char[]> old = mText->substringData(mOffset, mCount);
    mText->replaceDataRaw(mOffset, mCount, mBytes.get());
    mCount = mBytes ? unsigned(std::strlen(mBytes.get())) : 0;
    mBytes = std::move(old);
    mChanged = true;

    AfterReplaceTextEvent after(mText);
    mDocument->fireEvent(after);
}

AttributeOperation::AttributeOperation(Document* doc, Element* e, Mut::Token name)
    : ModelOperation(doc),
      mElement(e),
      mName(name),
      mHad(e->hasAttribute(name))
{}

// Stores value; when the element had the attribute, value takes the old one.
void AttributeOperation::setValue(Mut::Variant& value)
{
    mChanged = false;
    mElement->propagateBeforeSetAttribute(mElement, mName, value);
    BeforeSetAttributeEvent before(mElement, mName, value);
    mDocument->fireEvent(before);
    // The attribute may have been removed while the element was out of the
    // tree, where changes are not recorded.
    if (mHad && mElement->hasAttribute(mName)) {
        Mut::Variant old = mElement->getAttribute(mName);
        mElement->setAttributeRaw(mName, value);
        value = old;
    } else {
        mElement->setAttributeRaw(mName, value);
    }
    mChanged = true;
    mElement->propagateAfterSetAttribute(mElement, mName);
    AfterSetAttributeEvent after(mElement, mName);
    mDocument->fireEvent(after);
}

void AttributeOperation::remove()
{
    mChanged = false;
    mElement->propagateBeforeRemoveAttribute(mElement, mName);
    BeforeRemoveAttributeEvent before(mElement, mName);
    mDocument->fireEvent(before);
    mElement->removeAttributeRaw(mName);
    mChanged = true;
    mElement->propagateAfterRemoveAttribute(mElement, mName);
    AfterRemoveAttributeEvent after(mElement, mName);
    mDocument->fireEvent(after);
}

SetAttributeOperation::SetAttributeOperation(Document* doc, Element* e, Mut::Token name,
                                             Mut::Variant const& value)
    : AttributeOperation(doc, e, name),
      mValue(value)
{}

void SetAttributeOperation::doit()
{
    setValue(mValue);
}

void SetAttributeOperation::undo()
{
    if (mHad)
        setValue(mValue);
    else
        remove();
}

RemoveAttributeOperation::RemoveAttributeOperation(Document* doc, Element* e, Mut::Token name)
    : AttributeOperation(doc, e, name)
{
    if (mHad)
        mValue = e->getAttribute(name);
}

void RemoveAttributeOperation::doit()
{
    if (mHad)
        remove();
}

void RemoveAttributeOperation::undo()
{
    if (!mHad)
        return;
    // The stored value stays for the next redo.
    Mut::Variant v = mValue;
    bool const had = mHad;
    mHad = false;
    try {
        setValue(v);
    } catch (...) {
        mHad = had;
        throw;
    }
    mHad = had;
}

}  // namespace MDom
