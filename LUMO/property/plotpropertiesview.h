// The property grid: a model over the property tree of the element selected
// in a plot document, the delegate that paints rows and runs the properties'
// editors, and the two-column tree view.
#ifndef KALIX_LUMO_PROPERTY_PLOTPROPERTIESVIEW_H
#define KALIX_LUMO_PROPERTY_PLOTPROPERTIESVIEW_H

#include "plotproperties.h"

#include "dom/mdom_document.h"
#include "mut/mut_ref.h"
#include "plot/plot_document.h"

#include <QAbstractItemModel>
#include <QItemDelegate>
#include <QTreeView>

class PlotPropertiesModel : public QAbstractItemModel, public MDom::IDocObserver {
    Q_OBJECT
public:
    explicit PlotPropertiesModel(QObject* parent = nullptr);
    ~PlotPropertiesModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    PlotDom::PlotDocument* document() const { return mDocument; }
    MDom::Element* element() const { return mElement; }
    bool canEvaluate() const { return false; }
    PlotPropertyRoot* root() const { return mRoot; }
    // The value cell of node (invalid for the root).
    QModelIndex modelIndex(PlotPropertyNode* node) const;
    void emitDataChanged(PlotProperty* property);
    // Shows the properties of element (null: none).
    void observeElement(MDom::Element* element);

    // While a property's modal dialog runs, changes of the observed element
    // and batch changes wait until the last run ends, so the editor that
    // runs the dialog stays alive.
    void beginModalEdit();
    void endModalEdit();

    // The document observer.
    void unObserve(Mut::Token type) override;
    void beforeBatchChanges() override;
    void afterBatchChanges() override;
    void onEvent(MDom::DomEvent& event) override;

signals:
    void infoChanged(const QString& info);
    void selectionChanged();
    void consistentChanged();
    void contentsChanged();

public slots:
    void setDocument(PlotDom::PlotDocument* document);
    void currentChanged(const QModelIndex& current);

private:
    PlotPropertyNode* node(const QModelIndex& index) const;
    bool active() const { return mDocument && mElement; }
    // The object type that describes element, and whether it is a style.
    MDom::Element* description(MDom::Element* element, bool& styleMode) const;
    void requestObserve(MDom::Element* element);
    void applyPending();
    void rebuild(MDom::Element* element);

    Mut::Ref<PlotDom::PlotDocument> mDocument;
    Mut::Ref<MDom::Element> mElement;
    Mut::Ref<MDom::Element> mDescription;
    PlotPropertyRoot* mRoot;
    int mModalDepth = 0;
    bool mPending = false;
    Mut::Ref<MDom::Element> mPendingElement;
};

class PlotPropertiesDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void helpWanted();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

class PlotPropertiesView : public QTreeView {
    Q_OBJECT
public:
    PlotPropertiesView(PlotPropertiesModel* model, QWidget* parent = nullptr);
    ~PlotPropertiesView() override;

public slots:
    void slotClicked(const QModelIndex& index);
    // The help of the current row's property.
    void showHelp();

protected:
    // A click that opens a flag's check box also toggles it, so one click
    // on any flag changes it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    // Widens the name column to the widest name shown: names are read in
    // full, also on a first run with no width stored.
    void fitNames();

private:
    void fitNamesSoon();

    QPersistentModelIndex mOpenedFlag;
    bool mFitPending = false;
};

#endif
