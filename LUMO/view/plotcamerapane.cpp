/*
 * Lists the properties of the active 3D camera as rows of name and value and lets the user edit
 * the values in place. The model keeps a copy in mCamera, which a timer refreshes from the widget
 * given to setView. An edit goes from the delegate through getEditorData into mCamera and on to
 * the view by setActiveCameraPos. mValid tells whether the last poll found a camera; without one
 * the value column is empty and read-only. The pane joins model, tree and delegate and remembers
 * the width of the first column.
 */
#include "plotcamerapane.h"

#include "uicore/gridcell.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QTimerEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const char headerWidthKey[] = "plot/camctlheaderwidth";
const int pollInterval = 500;  // ms
// Enough digits that an edited value reads back as typed.
const int editorDigits = 12;

// Indexed by row, so the order has to match field and flagValue: 0 to 2 position, 3 to 5 focal
// point, 6 angle, 8 to 10 up vector, and the flags at 7 and 11.
const char* const rowNames[PlotCameraControlModel::RowCount] = {
    "CameraPositionX", "CameraPositionY", "CameraPositionZ", "FocalPointX",
    "FocalPointY",     "FocalPointZ",     "ViewingAngle",    "OrthogonalProjection",
    "UpVectorX",       "UpVectorY",       "UpVectorZ",       "KeepUpVector",
};

QString editorText(double value)
{
    // Rounds to 12 significant digits: 0.30000000000000004 is shown as 0.3. The text can thus
    // differ from the stored value, which is why getEditorData compares texts before it reads a
    // number.
    return QString::number(value, 'g', editorDigits);
}

}  // namespace

// --- model -----------------------------------------------------------------

PlotCameraControlModel::PlotCameraControlModel(QObject* parent) : QAbstractItemModel(parent)
{
    mCamera.viewAngle = 1.0;
}

PlotCameraControlModel::~PlotCameraControlModel()
{
    if (mTimer)
        killTimer(mTimer);
}

QModelIndex PlotCameraControlModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only the root has children, which keeps the tree a flat list; a valid parent therefore gets
    // no index.
    if (parent.isValid() || row < 0 || row >= RowCount || column < 0 || column > 1)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex PlotCameraControlModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int PlotCameraControlModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount;
}

int PlotCameraControlModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QModelIndex PlotCameraControlModel::buddy(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    // Views edit the buddy of a cell, so starting an edit on a name opens the value beside it:
    // cell (4, 0) leads to (4, 1).
    return index.column() == 0 ? this->index(index.row(), 1) : index;
}

Qt::ItemFlags PlotCameraControlModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    // Name cells are never editable, and value cells only while the last poll found a camera.
    if (!mView || !mValid || index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (isFlagRow(index.row()))
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable |
               Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

// Maps a row to its number inside mCamera: row 4 is focalPoint[1] and row 9 is upVector[1]. The
// flag rows 7 and 11 give null, so callers have to test the result. A negative row must not get
// here, as it would index in front of the array.
double* PlotCameraControlModel::field(int row)
{
    if (row < 3)
        return &mCamera.position[row];
    if (row < 6)
        return &mCamera.focalPoint[row - 3];
    if (row == 6)
        return &mCamera.viewAngle;
    if (row >= 8 && row <= 10)
        return &mCamera.upVector[row - 8];
    return nullptr;
}

double PlotCameraControlModel::fieldValue(int row) const
{
    // The cast only lets reading share the row mapping of field; nothing is changed through it.
    const double* f = const_cast<PlotCameraControlModel*>(this)->field(row);
    return f ? *f : 0;
}

bool PlotCameraControlModel::flagValue(int row) const
{
    // Any row other than OrthogonalRow is answered with the keep-up flag, so callers test
    // isFlagRow first.
    return row == OrthogonalRow ? mCamera.orthogonal : mCamera.keepUpVector;
}

QVariant PlotCameraControlModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    if (index.column() == 0)
        return role == Qt::DisplayRole ? QString::fromLatin1(rowNames[row]) : QVariant();
    if (!mView || !mValid)
        return QVariant();
    if (role == Qt::DisplayRole && !isFlagRow(row))
        return fieldValue(row);
    if (role == Qt::CheckStateRole && isFlagRow(row))
        return flagValue(row) ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

QVariant PlotCameraControlModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Property");
    if (section == 1)
        return tr("Value");
    return QVariant();
}

Plot3dCameraInterface* PlotCameraControlModel::camera3d() const
{
    // The cast gives null for a widget without the camera interface, so such a view is treated
    // like no view.
    return mView ? qobject_cast<Plot3dCameraInterface*>(mView.data()) : nullptr;
}

void PlotCameraControlModel::setView(QWidget* view)
{
    // Stops the old timer first, so that at most one runs; 0 stands for none.
    if (mTimer) {
        killTimer(mTimer);
        mTimer = 0;
    }
    mView = view;
    // Fills or empties the values at once instead of after the first 500 ms. For a null view this
    // is also the last update, since no timer follows.
    updateData();
    if (view)
        mTimer = startTimer(pollInterval);
}

void PlotCameraControlModel::announceAll()
{
    emit dataChanged(index(0, 0), index(RowCount - 1, 1));
}

void PlotCameraControlModel::updateData()
{
    const bool wasValid = mValid;
    mValid = false;
    Plot3dCameraInterface* camera = camera3d();
    if (!camera) {
        if (wasValid)
            announceAll();
        return;
    }
    // Queried into a copy, so a failed query leaves mCamera as it was and a successful one can be
    // compared with it.
    Graph3D::MCameraInfo info = mCamera;
    if (camera->activeCameraPos(info)) {
        mValid = true;
        // An unchanged camera is not announced, which spares the tree a repaint at every poll.
        // After an invalid spell even an equal camera is, because the cells were empty until then.
        if (wasValid && info == mCamera)
            return;
        mCamera = info;
        announceAll();
    } else if (wasValid) {
        announceAll();
    }
}

void PlotCameraControlModel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == mTimer && mTimer)
        updateData();
}

QWidget* PlotCameraControlModel::createEditor(QWidget* parent, int row) const
{
    if (isFlagRow(row))
        return new QCheckBox(parent);
    if (row < 0 || row >= RowCount)
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setText(QStringLiteral("0"));
    // Being a child of the line edit, the validator is deleted along with it.
    auto* validator = new QDoubleValidator(edit);
    validator->setDecimals(editorDigits);
    edit->setValidator(validator);
    return edit;
}

void PlotCameraControlModel::setEditorData(QWidget* editor, int row) const
{
    if (isFlagRow(row)) {
        if (auto* box = qobject_cast<QCheckBox*>(editor))
            box->setChecked(flagValue(row));
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(editorText(fieldValue(row)));
    }
}

void PlotCameraControlModel::getEditorData(QWidget* editor, int row)
{
    // Kept to tell at the end whether the editor changed anything.
    const Graph3D::MCameraInfo before = mCamera;
    if (isFlagRow(row)) {
        if (auto* box = qobject_cast<QCheckBox*>(editor))
            (row == OrthogonalRow ? mCamera.orthogonal : mCamera.keepUpVector) = box->isChecked();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        double* f = field(row);
        // The text as shown stands for the exact value: leaving it untouched
        // changes nothing.
        if (f && edit->text() != editorText(*f)) {
            bool ok = false;
            // Text that does not parse as a number leaves the field alone, so the comparison below
            // finds no change.
            const double value = edit->text().toDouble(&ok);
            if (ok)
                *f = value;
        }
    }
    // Walking through the rows commits every editor: only a change moves
    // the camera.
    if (mCamera == before)
        return;
    // mCamera holds the edit already. If the view ends up with a different camera, the next poll
    // brings that one back into the rows.
    if (Plot3dCameraInterface* camera = camera3d())
        camera->setActiveCameraPos(mCamera);
}

// --- delegate --------------------------------------------------------------

namespace {

// Also checks the type of the model, so cameraModel cannot return null for an index that passed
// this test.
bool isValueCell(const QModelIndex& index)
{
    return index.isValid() && index.column() == 1 &&
           qobject_cast<const PlotCameraControlModel*>(index.model());
}

PlotCameraControlModel* cameraModel(const QModelIndex& index)
{
    return const_cast<PlotCameraControlModel*>(
        qobject_cast<const PlotCameraControlModel*>(index.model()));
}

}  // namespace

QWidget* PlotCameraControlDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                 const QModelIndex& index) const
{
    if (!isValueCell(index))
        return nullptr;
    QWidget* editor = cameraModel(index)->createEditor(parent, index.row());
    if (!editor)
        return nullptr;
    // Sends the editor's events through eventFilter below, which takes the Up and Down keys away
    // from it.
    editor->installEventFilter(const_cast<PlotCameraControlDelegate*>(this));
    // A flag takes effect as it is ticked.
    if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        auto* self = const_cast<PlotCameraControlDelegate*>(this);
        // The view answers commitData by calling setModelData, so the tick reaches the camera
        // while the editor stays open.
        connect(box, &QCheckBox::toggled, self, [self, box] { emit self->commitData(box); });
    }
    return editor;
}

void PlotCameraControlDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (isValueCell(index)) {
        // Without the block, setting the box to the camera's value would fire toggled and be
        // committed as if the user had ticked it.
        const QSignalBlocker block(editor);
        cameraModel(index)->setEditorData(editor, index.row());
    }
}

void PlotCameraControlDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                             const QModelIndex& index) const
{
    if (isValueCell(index))
        cameraModel(index)->getEditorData(editor, index.row());
}

QSize PlotCameraControlDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    return QItemDelegate::sizeHint(option, index) + QSize(0, 2);
}

void PlotCameraControlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (!index.isValid()) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // Only the name of the current row is highlighted; no focus frame.
    if (index.column() == 1)
        opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    QItemDelegate::paint(painter, opt, index);

    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // Drawn after the cell so that the cell does not paint over it, and with the original option,
    // whose state still has the selection and focus bits.
    drawGridCellRule(painter, option, index.column() == 1, group);
}

void PlotCameraControlDelegate::updateEditorGeometry(QWidget* editor,
                                                     const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const
{
    const QFontMetrics metrics(editor->font());
    QRect text(0, 0, metrics.horizontalAdvance(index.data(Qt::EditRole).toString()),
               metrics.lineSpacing());
    QRect decoration;
    QRect check;
    const QVariant state = index.data(Qt::CheckStateRole);
    if (state.isValid())
        check = doCheck(option, option.rect, state);
    // Runs the layout that QItemDelegate also uses for painting, so the editor lands where the
    // value is drawn. The last argument, false, asks for final positions inside the cell and not
    // for a size hint.
    doLayout(option, &check, &decoration, &text, false);
    // The check box editor covers the indicator.
    if (state.isValid())
        text.setLeft(text.left() - check.width() - 2);
    // The grid line stays visible.
    text.setBottom(text.bottom() - 1);
    // For a flag with an indicator 13 pixels wide, the left edge has moved 15 pixels to the left
    // by now.
    editor->setGeometry(text);
}

bool PlotCameraControlDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With Ctrl held, the arrows take the normal way through the base class. Presses and
        // releases are treated alike, so the editor does not see one without the other.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            !(key->modifiers() & Qt::ControlModifier)) {
            // To the view, which moves to the row above or below.
            key->ignore();
            // True keeps the key from the editor; as it is marked ignored, Qt offers it to the
            // parent widget next.
            return true;
        }
    }
    return QItemDelegate::eventFilter(object, event);
}

// --- pane ------------------------------------------------------------------

PlotCameraPane::PlotCameraPane(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(tr("Camera Control"));
    setWhatsThis(tr("Observe and edit the properties of the 3D graphics camera."));

    mModel = new PlotCameraControlModel(this);
    mView = new QTreeView(this);
    mView->setModel(mModel);
    // The tree takes ownership of neither model nor delegate, so both are made children of the
    // pane.
    mView->setItemDelegate(new PlotCameraControlDelegate(this));
    mView->setSelectionMode(QAbstractItemView::SingleSelection);
    mView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mView->setRootIsDecorated(false);
    // CurrentChanged opens an editor whenever the current row changes. Together with buddy and
    // eventFilter this lets the arrow keys walk from value to value with an editor open on each.
    mView->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked);
    mView->setAlternatingRowColors(true);
    mView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QHeaderView* header = mView->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    bool ok = false;
    // With nothing stored the conversion fails and the header keeps its default width; 0 and
    // negative widths are passed over too.
    const int width = QSettings().value(QLatin1String(headerWidthKey)).toInt(&ok);
    if (ok && width > 0)
        header->resizeSection(0, width);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mView, 1);
}

PlotCameraPane::~PlotCameraPane()
{
    // The tree is a child widget, deleted only after this destructor body, so its header can still
    // be read here.
    if (QHeaderView* header = mView->header())
        QSettings().setValue(QLatin1String(headerWidthKey), header->sectionSize(0));
}

void PlotCameraPane::setView(QWidget* view)
{
    mModel->setView(view);
}
