// The property tree of the property grid: categories built from the PropCat
// elements of an object type, properties built from its PropInfo elements,
// and the base that reads a property's value from the plot document and
// writes it back as one undoable change.
#ifndef KALIX_LUMO_PROPERTY_PLOTPROPERTIES_H
#define KALIX_LUMO_PROPERTY_PLOTPROPERTIES_H

#include "mut/mut_ref.h"
#include "mut/mut_token.h"
#include "mut/mut_variant.h"
#include "plot/plot_propmeta.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QDialog;
class QIODevice;
class QWidget;
class PlotPropertiesModel;
class PlotPropertyCategory;
class PlotProperty;

namespace MDom {
class Document;
class Element;
class Node;
}  // namespace MDom

// The Type of an element of the plot; null for a node that is no element
// or has no readable Type.
Mut::Token plotElementType(MDom::Node* node);

// Item roles of the grid and the object tree that carry help.
enum PlotPropertyRole { HelpCommandRole = Qt::UserRole + 3, HelpContextRole = Qt::UserRole + 4 };

class PlotPropertyNode {
public:
    explicit PlotPropertyNode(PlotPropertyCategory* parent) : mCategory(parent) {}
    PlotPropertyNode(const PlotPropertyNode&) = delete;
    PlotPropertyNode& operator=(const PlotPropertyNode&) = delete;
    virtual ~PlotPropertyNode() = default;

    PlotPropertyCategory* category() const { return mCategory; }

    virtual PlotPropertiesModel* model() const;
    virtual PlotPropertyCategory* asCategory() { return nullptr; }
    virtual PlotProperty* asProperty() { return nullptr; }
    virtual QString title() const = 0;
    // Document events, passed down the tree by the grid model.
    virtual void propertyChanged(MDom::Element* element, Mut::Token attribute);
    virtual void textChanged(MDom::Node* node);
    virtual void childrenChanged(MDom::Node* node);

private:
    PlotPropertyCategory* mCategory;
};

class PlotPropertyCategory : public PlotPropertyNode {
public:
    PlotPropertyCategory(const QString& title, PlotPropertyCategory* parent)
        : PlotPropertyNode(parent),
          mTitle(title)
    {}
    ~PlotPropertyCategory() override;

    PlotPropertyCategory* asCategory() override { return this; }
    QString title() const override { return mTitle; }
    void propertyChanged(MDom::Element* element, Mut::Token attribute) override;
    void textChanged(MDom::Node* node) override;
    void childrenChanged(MDom::Node* node) override;

    void add(PlotPropertyNode* node) { mChildren.append(node); }
    int size() const { return mChildren.size(); }
    PlotPropertyNode* at(int i) const { return mChildren.at(i); }
    int indexOf(const PlotPropertyNode* node) const
    {
        return mChildren.indexOf(const_cast<PlotPropertyNode*>(node));
    }

    // A category for cat under parent (not yet added to it), or null when
    // nothing of cat is left in it. In style mode the grid shows an object
    // style, and what cannot be a default is left out.
    static PlotPropertyCategory* make(PlotPropertyCategory* parent, PlotDom::PropCat* cat,
                                      bool styleMode);
    // Adds the categories and properties of the children of cat; whether
    // this category then holds anything.
    bool parsePropCat(MDom::Element* cat, bool styleMode);

private:
    QString mTitle;
    QList<PlotPropertyNode*> mChildren;
};

class PlotPropertyRoot : public PlotPropertyCategory {
public:
    explicit PlotPropertyRoot(PlotPropertiesModel* model)
        : PlotPropertyCategory(QStringLiteral("root category"), nullptr),
          mModel(model)
    {}
    PlotPropertiesModel* model() const override { return mModel; }

private:
    PlotPropertiesModel* mModel;
};

// A handle on a property that answers null once the property is gone (the
// grid rebuilds its tree whenever it observes another element).
class PlotPropertyHandle {
public:
    PlotPropertyHandle() = default;
    PlotProperty* get() const
    {
        std::shared_ptr<PlotProperty*> p = mLife.lock();
        return p ? *p : nullptr;
    }

private:
    friend class PlotProperty;
    explicit PlotPropertyHandle(const std::shared_ptr<PlotProperty*>& life) : mLife(life) {}
    std::weak_ptr<PlotProperty*> mLife;
};

class PlotProperty : public PlotPropertyNode {
public:
    PlotProperty(PlotDom::PropInfo* info, PlotPropertyCategory* parent);
    ~PlotProperty() override;

    PlotProperty* asProperty() override { return this; }
    QString title() const override;
    void propertyChanged(MDom::Element* element, Mut::Token attribute) override;
    void childrenChanged(MDom::Node* node) override;

    virtual bool isReadOnly() const { return false; }
    virtual QVariant data(int role) const;
    virtual QWidget* createEditor(QWidget* parent) = 0;
    virtual void setEditorData(QWidget* editor) const = 0;
    virtual void getEditorData(QWidget* editor) = 0;
    // The editor buttons and modal dialogs: filling a dialog, reading the
    // value back from the editor, and dropping a display text kept since.
    virtual void setDialogData(QDialog* dialog) const;
    virtual void editorDataChanged(QWidget* editor);
    virtual void clearCachedDisplay();
    // A new detached child element for an option or content property.
    virtual MDom::Element* createElement(MDom::Document* doc);
    // Whether a change makes the plot need recalculation.
    virtual bool recalc() const;
    virtual bool canEvaluate() const;
    virtual bool isEnabled() const;

    // A property of the class that info asks for, or null.
    static PlotProperty* make(PlotPropertyCategory* parent, PlotDom::PropInfo* info,
                              bool styleMode);

    PlotDom::PropInfo* propInfo() const { return mInfo.get(); }
    PlotPropertyHandle handle() const { return PlotPropertyHandle(mLife); }
    // The observed element of the grid, or null.
    MDom::Element* element() const;
    // The one-line help text as rich text (a document's own text escaped).
    QString info() const;
    // Repaints the value cell.
    void dataChanged();
    bool isOptProperty() const { return !mInfo->getOpt().isNull(); }
    bool isThisOption(MDom::Node* node) const;
    MDom::Element* findPropertyChild() const;

    // The value of an attribute property: set, inherited or default; empty
    // without element or when the model refuses.
    Mut::Variant modelDomProperty() const;
    void setModelDomProperty(const Mut::Variant& value);
    // The Val text of an option property's child, or null.
    const char* modelOptProperty() const;
    void setModelOptProperty(const char* text);

    // Runs write on the observed element as one undo step: a new undo task
    // before and after, whatever happens; Consistent set to false on the
    // element and its ancestors when recalc() (asked before the write) holds
    // and the write went through; every exception of the model caught. The
    // value cell is repainted after a refused write. False when nothing was
    // written. The property may be gone when this returns.
    bool writeModel(const std::function<void(MDom::Element*)>& write);

    // Editors remember what they were loaded with, and write only a value
    // that differs from it.
    static void setLoadedValue(QWidget* editor, const QVariant& value);
    static bool differsFromLoaded(const QWidget* editor, const QVariant& value);

    // Reads the lines "title:text" of a help file into infos (a later line
    // of a title replaces an earlier one; lines without ':' are skipped).
    static void readInfos(QIODevice* device, QHash<QString, QString>& infos);

private:
    Mut::Ref<PlotDom::PropInfo> mInfo;
    std::shared_ptr<PlotProperty*> mLife;
};

// The overrides a property class declares for its cell editor: how the cell
// edits the value, with data() too when the cell also shows it its own way.
#define KALIX_PROPERTY_EDIT_OVERRIDES                   \
    QWidget* createEditor(QWidget* parent) override;    \
    void setEditorData(QWidget* editor) const override; \
    void getEditorData(QWidget* editor) override
#define KALIX_PROPERTY_EDITOR_OVERRIDES     \
    QVariant data(int role) const override; \
    KALIX_PROPERTY_EDIT_OVERRIDES

// The overrides of a property edited in a dialog behind the cell's button:
// the button editor is loaded by the dialog, not by setEditorData().
#define KALIX_PROPERTY_DIALOG_OVERRIDES                 \
    QVariant data(int role) const override;             \
    QWidget* createEditor(QWidget* parent) override;    \
    void setEditorData(QWidget*) const override {}      \
    void getEditorData(QWidget* editor) override;       \
    void setDialogData(QDialog* dialog) const override; \
    void editorDataChanged(QWidget* editor) override

// The overrides of a property kept as children of its property child: it
// follows their texts and children rather than an attribute.
#define KALIX_PROPERTY_CHILDREN_OVERRIDES                        \
    void propertyChanged(MDom::Element*, Mut::Token) override {} \
    void textChanged(MDom::Node* node) override;                 \
    void childrenChanged(MDom::Node* node) override

#endif
