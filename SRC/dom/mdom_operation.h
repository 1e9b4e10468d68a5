// The undoable changes of a document tree. The child and text operations are
// their own inverse: after each run they hold what undoes that run.
#ifndef MDOM_OPERATION_H
#define MDOM_OPERATION_H

#include "dom/mdom_node.h"
#include "mut/mut_undo.h"

#include <vector>

namespace MDom {

class ModelOperation : public Mut::Operation {
public:
    explicit ModelOperation(Document* doc) : mDocument(doc) {}
    Document* document() const { return mDocument; }
    // Whether the last run made its change, so that the operation now holds
    // its inverse, even when a hook or an observer threw afterwards.
    bool changed() const { return mChanged; }

protected:
    Document* mDocument;
    bool mChanged = false;
};

class ReplaceChildrenOperation : public ModelOperation {
public:
    ReplaceChildrenOperation(Document* doc, Node* parent, Node* first, unsigned count,
                             Node* newNodes);
    void doit() override;
    void undo() override { doit(); }
    void redo() override { doit(); }

private:
    // Where a node to insert was found when it had been put into a list
    // outside the document since the last run.
    struct Home {
        Mut::Ref<Node> node;
        Mut::Ref<Node> parent;
        Mut::Ref<Node> next;
    };
    Node* chainNodes(std::vector<Home>& adopted);
    static void returnHomes(std::vector<Home> const& homes);

    Mut::Ref<Node> mParent;
    // Held: a change outside the tree may take it out of the parent.
    Mut::Ref<Node> mFirst;
    unsigned mCount;
    // The nodes to insert, held one by one: the links of a removed run are
    // not to be trusted once its nodes were used elsewhere in the meantime.
    std::vector<Mut::Ref<Node>> mNodes;
    std::vector<Home> mHomes;  // of the nodes the last run inserted
};

class ReplaceTextOperation : public ModelOperation {
public:
    ReplaceTextOperation(Document* doc, Text* text, unsigned offset, unsigned count,
                         char const* bytes);
    void doit() override;
    void undo() override { doit(); }
    void redo() override { doit(); }

private:
    Mut::Ref<Text> mText;
    unsigned mOffset;
    unsigned mCount;
    std::unique_ptr<char[]> mBytes;
};

class AttributeOperation : public ModelOperation {
public:
    AttributeOperation(Document* doc, Element* e, Mut::Token name);

protected:
    void setValue(Mut::Variant& value);
    void remove();

    Mut::Ref<Element> mElement;
    Mut::Token mName;
    bool mHad;
};

class SetAttributeOperation : public AttributeOperation {
public:
    SetAttributeOperation(Document* doc, Element* e, Mut::Token name, Mut::Variant const& value);
    void doit() override;
    void undo() override;
    void redo() override { doit(); }

private:
    Mut::Variant mValue;
};

class RemoveAttributeOperation : public AttributeOperation {
public:
    RemoveAttributeOperation(Document* doc, Element* e, Mut::Token name);
    void doit() override;
    void undo() override;
    void redo() override { doit(); }

private:
    Mut::Variant mValue;
};

}  // namespace MDom

#endif
