// What the properties whose value is one child element share: the accepted
// dialog of their "..." button, which document changes concern them, and
// writing a new child in one undo step.
#ifndef KALIX_LUMO_PROPERTY_PLOTLISTCHILD_H
#define KALIX_LUMO_PROPERTY_PLOTLISTCHILD_H

#include "plotproperties.h"
#include "plotpropertyeditors.h"
#include "dom/mdom_document.h"

#include <QDialog>

#include <functional>

// The button's dialog when the user accepted it, else null.
template <class Dlg = QDialog>
Dlg* acceptedDialog(QWidget* editor)
{
    PlotPropertyBttn* button = qobject_cast<PlotPropertyBttn*>(editor);
    if (!button || !button->isModified())
        return nullptr;
    return qobject_cast<Dlg*>(button->editor());
}

// The property's child, or a node at most depth levels below it, changed.
inline bool isListChange(const PlotProperty* p, MDom::Node* node, int depth)
{
    MDom::Element* observed = p->element();
    if (!node || !observed)
        return false;
    if (node == observed)
        return true;
    MDom::Node* below = node;
    for (int level = 0; level < depth && below; ++level) {
        MDom::Node* parent = below->parentNode();
        if (parent == observed)
            return p->isThisOption(below);
        below = parent;
    }
    return false;
}

// Replaces the property's child by a new one that fill completes while it
// is detached, as one undo step; fill throws to leave the document as it
// was. Nothing when there is no child and nothing to store (empty).
inline void replaceListChild(PlotProperty* p, bool empty,
                             const std::function<void(MDom::Document*, MDom::Element*)>& fill)
{
    MDom::Element* old = p->findPropertyChild();
    if (!old && empty)
        return;
    const Mut::Ref<MDom::Element> keep(old);
    p->writeModel([p, old, &fill](MDom::Element* e) {
        MDom::Document* doc = e->ownerDocument();
        const Mut::Ref<MDom::Element> list(p->createElement(doc));
        if (!list)
            throw MDom::DomException(9);
        fill(doc, list.get());
        if (old && old->parentNode() == e)
            e->replaceChild(list.get(), old);
        else
            e->appendChild(list.get());
    });
}

#endif
