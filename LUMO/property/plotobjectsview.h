// The object tree of the plot browser: a model over the structure of a plot
// document (canvas, scenes, coordinate systems, groups, transformations,
// objects and, on request, the style elements) and its one-column view.
#ifndef KALIX_LUMO_PROPERTY_PLOTOBJECTSVIEW_H
#define KALIX_LUMO_PROPERTY_PLOTOBJECTSVIEW_H

#include "dom/mdom_document.h"
#include "mut/mut_ref.h"
#include "plot/plot_document.h"

#include <QAbstractItemModel>
#include <QItemSelection>
#include <QPixmap>
#include <QTreeView>

class QItemSelectionModel;

class PlotObjectsModel : public QAbstractItemModel, public MDom::IDocObserver {
    Q_OBJECT
public:
    explicit PlotObjectsModel(QObject* parent = nullptr);
    ~PlotObjectsModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    PlotDom::PlotDocument* document() const { return mDocument; }
    // The node of a row; null for the invalid index.
    static MDom::Node* node(const QModelIndex& index);
    bool hideDefaults() const { return mHideDefaults; }
    // Stores the choice in "plot/hidedefaults", deselects and rebuilds.
    void setHideDefaults(bool on);
    QItemSelectionModel* selectionModel() const { return mSelection; }
    // The row of node (also of a node that is no row itself); invalid for null.
    QModelIndex index(MDom::Node* node) const;
    bool isTreeNode(MDom::Node* node) const;

    static QString nodeDisplayName(MDom::Node* node);
    static QPixmap nodePixmap(MDom::Node* node);
    static QPixmap getPixmap(const QString& name);
    // "plot::" and the object type's name; empty when there is none.
    static QString nodeHelpContext(MDom::Node* node);

    // The document observer.
    void unObserve(Mut::Token type) override;
    void beforeBatchChanges() override;
    void afterBatchChanges() override;
    void onEvent(MDom::DomEvent& event) override;

public slots:
    void setDocument(PlotDom::PlotDocument* document);
    void changeSelection(const QItemSelection& selected);

signals:
    // Around a batch of document changes (a reload of the plot among them),
    // before the old rows go and after the tree is rebuilt.
    void batchStarted();
    void batchEnded();

private:
    // The row of node among its parent's tree-node children.
    int rowOf(MDom::Node* node) const;
    void selectDocumentSelection();

    Mut::Ref<PlotDom::PlotDocument> mDocument;
    bool mHideDefaults;
    bool mInBatch = false;
    // Open replacements of children outside a batch (a zoom storing its
    // view, an edit): each is a batch of its own for the view's place.
    int mReplacing = 0;
    QItemSelectionModel* mSelection;
};

class PlotObjectsView : public QTreeView {
    Q_OBJECT
public:
    PlotObjectsView(PlotObjectsModel* model, QWidget* parent = nullptr);

    // Expands index and every row below it (invalid: the whole tree).
    void expandChildren(const QModelIndex& index);

public slots:
    void slotClicked(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A click below the rows reaches slotClicked too, with no index.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A row found again by its position, tag and object type at each level.
    struct Step {
        int row;
        Mut::Token name;
        Mut::Token type;
    };
    using Path = QVector<Step>;
    Path pathOf(const QModelIndex& index) const;
    QModelIndex find(const Path& path) const;
    void collectExpanded(const QModelIndex& parent);
    // Keeps the expanded rows and the selected row across a rebuild of the
    // tree (a recalculated plot replacing the old one); rows no longer there
    // stay collapsed or unselected.
    void savePlace();
    void restorePlace();

    QVector<Path> mExpanded;
    Path mSelected;
    bool mPlaceSaved = false;
};

#endif
