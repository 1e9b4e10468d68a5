// The camera pane of the side bar: the camera of the active 3D plot view as
// a table of twelve values, polled twice a second and edited in place. The
// edits go straight to the view, outside the plot document and its undo.
#ifndef KALIX_LUMO_VIEW_PLOTCAMERAPANE_H
#define KALIX_LUMO_VIEW_PLOTCAMERAPANE_H

#include "scene3d/scene3d_view.h"

#include <QAbstractItemModel>
#include <QItemDelegate>
#include <QPointer>
#include <QWidget>

class QTreeView;

// What the pane asks of a 3D plot view: the camera of its active scene
// view. activeCameraPos answers false, info untouched, without one;
// setActiveCameraPos then does nothing.
class Plot3dCameraInterface {
public:
    virtual ~Plot3dCameraInterface() = default;
    virtual bool activeCameraPos(Graph3D::MCameraInfo& info) = 0;
    virtual void setActiveCameraPos(const Graph3D::MCameraInfo& info) = 0;
};

#define Plot3dCameraInterface_iid "com.quorvel.kalix.Plot3dCameraInterface"
Q_DECLARE_INTERFACE(Plot3dCameraInterface, Plot3dCameraInterface_iid)

class PlotCameraControlModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum { RowCount = 12, OrthogonalRow = 7, KeepUpVectorRow = 11 };

    explicit PlotCameraControlModel(QObject* parent = nullptr);
    ~PlotCameraControlModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The editor of a value row, filling it from the camera, and taking its
    // value back (sent to the view when it changed the camera).
    QWidget* createEditor(QWidget* parent, int row) const;
    void setEditorData(QWidget* editor, int row) const;
    void getEditorData(QWidget* editor, int row);

    QWidget* view() const { return mView; }
    bool isValid() const { return mValid; }
    const Graph3D::MCameraInfo& camera() const { return mCamera; }

public slots:
    // Any widget; one that implements Plot3dCameraInterface shows its camera.
    void setView(QWidget* view);
    // Polls the view's camera and announces a change.
    void updateData();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Plot3dCameraInterface* camera3d() const;
    static bool isFlagRow(int row) { return row == OrthogonalRow || row == KeepUpVectorRow; }
    double* field(int row);
    double fieldValue(int row) const;
    bool flagValue(int row) const;
    void announceAll();

    QPointer<QWidget> mView;
    Graph3D::MCameraInfo mCamera;
    int mTimer = 0;
    bool mValid = false;
};

class PlotCameraControlDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

class PlotCameraPane : public QWidget {
    Q_OBJECT
public:
    explicit PlotCameraPane(QWidget* parent = nullptr);
    ~PlotCameraPane() override;

    PlotCameraControlModel* model() const { return mModel; }
    QTreeView* view() const { return mView; }

public slots:
    void setView(QWidget* view);

private:
    PlotCameraControlModel* mModel;
    QTreeView* mView;
};

#endif
