/*
 * Presents a plot document's element tree as a one-column Qt item tree and keeps the tree, the
 * document and the selection in step. An index carries a raw node pointer and rows are not cached,
 * so row lookups walk the siblings and count those isTreeNode accepts. Document events arrive in
 * onEvent and the batch hooks; a structural change ends in a full model reset, after which the
 * selection is taken again from the document. Since a reset loses the expanded rows, the view
 * stores them as paths on batchStarted and looks them up again on batchEnded.
 */
#include "plotobjectsview.h"

#include "plotproperties.h"
#include "plotpropertiesimpl.h"

#include "plot/plot_object.h"
#include "plot/plot_tokens.h"
#include "uicore/uiservices.h"

#include <algorithm>

#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QSettings>
#include <QHeaderView>

using namespace PlotDom;

namespace {

// The constructor reads this key, taking true when it is absent, and setHideDefaults writes it.
const char hideDefaultsKey[] = "plot/hidedefaults";

// The Name attribute decoded from the local 8-bit encoding, the same one setData writes. Empty
// when the node is no element, has no Name, or holds it as another variant type.
QString nameText(MDom::Node* node)
{
    MDom::Element* e = node->asElement();
    if (!e || !e->hasAttribute(tok_Name))
        return QString();
    // s below points into v, so v has to live until the text is converted.
    const Mut::Variant v = e->getAttribute(tok_Name);
    const Mut::FixedStringVariant* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v);
    return s ? QString::fromLocal8Bit(s->val().text()) : QString();
}

// A null token gives an empty string, which the callers test before they fall back to another
// label.
QString text(Mut::Token t)
{
    return t.isNull() ? QString() : QString::fromUtf8(t.text());
}

// The kinds that are always rows and may be renamed (the canvas too).
bool isStructural(Mut::Token name)
{
    return name == tok_Obj2d || name == tok_Obj3d || name == tok_Group2d || name == tok_Group3d ||
           name == tok_Transform2d || name == tok_Transform3d || name == tok_CoordinateSystem2d ||
           name == tok_CoordinateSystem3d || name == tok_Scene2d || name == tok_Scene3d;
}

// ObjStyle is left out on purpose of this test: isTreeNode has a rule of its own for it, since it
// can stay a row while defaults are hidden.
bool isStyle(Mut::Token name)
{
    return name == tok_CoordinateSystem2dStyle || name == tok_CoordinateSystem3dStyle ||
           name == tok_Scene2dStyle || name == tok_Scene3dStyle;
}

QString objectIconName(Mut::Token type)
{
    // The table holds the addresses of the tokens, so their values are read at the comparison and
    // not when the table is set up.
    static const struct {
        const Mut::Token* type;
        const char* icon;
    } icons[] = {
        {&tok_Curve2d, "curve"},
        {&tok_Curve3d, "curve"},
        {&tok_Implicit2d, "curve"},
        {&tok_Function2d, "function2d"},
        {&tok_Function3d, "function2d"},
        {&tok_VectorField2d, "field"},
        {&tok_VectorField3d, "field"},
        {&tok_Surface, "surface"},
        {&tok_Implicit3d, "surface"},
        {&tok_Camera, "camera"},
        {&tok_AmbientLight, "light"},
        {&tok_PointLight, "light"},
        {&tok_DistantLight, "light"},
        {&tok_SpotLight, "light"},
        {&tok_ClippingBox, "clippingbox"},
        {&tok_Arrow2d, "arrow"},
        {&tok_Arrow3d, "arrow"},
        {&tok_Text2d, "text"},
        {&tok_Text3d, "text"},
        {&tok_Line2d, "line"},
        {&tok_Line3d, "line"},
        {&tok_Point2d, "point"},
        {&tok_Point3d, "point"},
        {&tok_Circle2d, "circle"},
        {&tok_Ellipse2d, "circle"},
        {&tok_Circle3d, "circle"},
        {&tok_Rectangle, "rectangle"},
        {&tok_Plane, "rectangle"},
        {&tok_Box, "box"},
        {&tok_Cone, "cone"},
        {&tok_Sphere, "sphere"},
        {&tok_Hatch, "hatch"},
    };
    if (!type.isNull())
        for (const auto& i : icons)
            if (*i.type == type)
                return QLatin1String(i.icon);
    // Reached for a null type as well as for one the table does not list.
    return QStringLiteral("polygon");
}

}  // namespace

// --- model -----------------------------------------------------------------

PlotObjectsModel::PlotObjectsModel(QObject* parent)
    : QAbstractItemModel(parent),
      mHideDefaults(QSettings().value(QLatin1String(hideDefaultsKey), true).toBool()),
      mSelection(new QItemSelectionModel(this, this))
{
    // Only the newly selected part is passed on. When the last row is deselected that part is
    // empty, which changeSelection turns into a deselect of the document.
    connect(mSelection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { changeSelection(selected); });
}

PlotObjectsModel::~PlotObjectsModel()
{
    // mDocument is null when none was set or after unObserve, and then there is nothing to leave.
    if (mDocument)
        mDocument->removeObserver(this);
}

MDom::Node* PlotObjectsModel::node(const QModelIndex& index)
{
    return index.isValid() ? static_cast<MDom::Node*>(index.internalPointer()) : nullptr;
}

// Decides which child nodes become rows. rowOf, rowCount and index all filter through it, so that
// their row numbers agree; a change of its answer needs a model reset. The canvas is not accepted
// here, since it is the root row, and callers that mean it too test for it themselves.
bool PlotObjectsModel::isTreeNode(MDom::Node* node) const
{
    if (!node)
        return false;
    const Mut::Token name = node->nodeName();
    if (isStructural(name))
        return true;
    if (name == tok_ObjStyle) {
        if (!mHideDefaults)
            return true;
        // With defaults hidden, an ObjStyle directly below a Group2d or Group3d stays a row, while
        // one below a Scene2d does not.
        MDom::Node* parent = node->parentNode();
        return parent && (parent->nodeName() == tok_Group2d || parent->nodeName() == tok_Group3d);
    }
    return isStyle(name) && !mHideDefaults;
}

// Counts the rows before node among its siblings. For an Obj2d, a hidden style element and a
// second Obj2d, the second object gets row 1. The node itself is not tested.
int PlotObjectsModel::rowOf(MDom::Node* node) const
{
    int row = 0;
    for (MDom::Node* n = node->previousSibling(); n; n = n->previousSibling())
        if (isTreeNode(n))
            ++row;
    return row;
}

QModelIndex PlotObjectsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!mDocument || column != 0 || row < 0)
        return QModelIndex();
    // The top level has exactly one row, the document element.
    if (!parent.isValid()) {
        MDom::Element* root = mDocument->documentElement();
        return root && row == 0 ? createIndex(0, 0, root) : QModelIndex();
    }
    int i = 0;
    // The && lets i advance on tree nodes only. For row 1 the first tree node compares 0 and
    // raises i, and the second one matches.
    for (MDom::Node* n = node(parent)->firstChild(); n; n = n->nextSibling())
        if (isTreeNode(n) && i++ == row)
            return createIndex(row, 0, n);
    return QModelIndex();
}

QModelIndex PlotObjectsModel::index(MDom::Node* node) const
{
    if (!node)
        return QModelIndex();
    // The canvas is row 0 whatever siblings come before it, in agreement with the root index made
    // above.
    if (node->nodeName() == tok_Canvas)
        return createIndex(0, 0, node);
    return createIndex(rowOf(node), 0, node);
}

QModelIndex PlotObjectsModel::parent(const QModelIndex& index) const
{
    MDom::Node* n = node(index);
    if (!n || !mDocument || n->nodeName() == tok_Canvas)
        return QModelIndex();
    MDom::Node* p = n->parentNode();
    // The document itself is no row, so a node directly below it is at the top level.
    if (!p || p == mDocument.get())
        return QModelIndex();
    return this->index(p);
}

int PlotObjectsModel::rowCount(const QModelIndex& parent) const
{
    // As usual in Qt models, only column 0 has children. The invalid index has column -1 and
    // passes on to the root case.
    if (!mDocument || parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return mDocument->documentElement() ? 1 : 0;
    int count = 0;
    for (MDom::Node* n = node(parent)->firstChild(); n; n = n->nextSibling())
        if (isTreeNode(n))
            ++count;
    return count;
}

int PlotObjectsModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant PlotObjectsModel::data(const QModelIndex& index, int role) const
{
    MDom::Node* n = node(index);
    if (!n || !mDocument || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return nodeDisplayName(n);
    case Qt::DecorationRole:
        return QIcon(nodePixmap(n));
    case Qt::WhatsThisRole:
        return tr(
            "Select an object of the graphics to inspect and edit its properties. Press F1 "
            "for help about the current object.");
    // Read by the view's keyPressEvent when F1 is pressed.
    case HelpContextRole:
        return nodeHelpContext(n);
    default:
        return QVariant();
    }
}

Qt::ItemFlags PlotObjectsModel::flags(const QModelIndex& index) const
{
    MDom::Node* n = node(index);
    if (!n)
        return Qt::ItemIsEnabled;
    const Mut::Token name = n->nodeName();
    // The same test as in setData, so that an editor opens only on rows whose new name can be
    // accepted.
    if (isStructural(name) || name == tok_Canvas)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Renames an element. The row is not refreshed here: the document reports the changed Name
// attribute to onEvent, which emits dataChanged. An empty name is refused and leaves the old one.
bool PlotObjectsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    MDom::Node* n = node(index);
    if (!n || role != Qt::EditRole || !mDocument)
        return false;
    const QString name = value.toString();
    MDom::Element* e = n->asElement();
    if (name.isEmpty() || !e || !(isStructural(e->nodeName()) || e->nodeName() == tok_Canvas))
        return false;
    const QByteArray bytes = name.toLocal8Bit();
    // The rename is an undo step of its own.
    mDocument->newUndoTask();
    bool done = true;
    try {
        e->setAttribute(tok_Name,
                        Mut::FixedStringVariant(Mut::FixedStringBase<char>(bytes.constData())));
    } catch (...) {
        done = false;
    }
    // Reached after a failed write too, so that the next edit does not join this step.
    mDocument->newUndoTask();
    return done;
}

void PlotObjectsModel::setDocument(PlotDocument* document)
{
    // Setting the same document again must not reset the model, which would collapse the view.
    if (document == mDocument)
        return;
    switchObserved(mDocument, document, this);
    // Outside a batch this only resets and selects. batchEnded is not emitted then, so the view
    // does not try to apply the old document's expanded rows to the new one.
    afterBatchChanges();
}

void PlotObjectsModel::setHideDefaults(bool on)
{
    if (on == mHideDefaults)
        return;
    mHideDefaults = on;
    QSettings().setValue(QLatin1String(hideDefaultsKey), on);
    // The selected element may be a style whose row is about to go, so the selection is given up
    // before the rows are rebuilt.
    if (mDocument)
        mDocument->deselect();
    afterBatchChanges();
}

// Carries the selection from the rows to the document. The view allows a single selected row, so
// the top left index of the first range is enough.
void PlotObjectsModel::changeSelection(const QItemSelection& selected)
{
    if (!mDocument)
        return;
    MDom::Node* n = selected.isEmpty() ? nullptr : node(selected.first().topLeft());
    if (MDom::Element* e = n ? n->asElement() : nullptr) {
        // Ends the round trip: selectDocumentSelection selects a row, which calls back here, and
        // by then the document already has that element selected.
        if (mDocument->selectedElement() != e)
            mDocument->selectElement(e);
    } else if (mDocument->selectedElement()) {
        mDocument->deselect();
    }
}

// Carries the selection from the document to the rows. Without a selected element it leaves the
// rows as they are; onEvent does the clearing.
void PlotObjectsModel::selectDocumentSelection()
{
    if (MDom::Element* e = mDocument ? mDocument->selectedElement() : nullptr)
        mSelection->select(index(static_cast<MDom::Node*>(e)), QItemSelectionModel::ClearAndSelect);
}

// The document is dropped inside the reset, so that indexes holding its node pointers become
// invalid along with it.
void PlotObjectsModel::unObserve(Mut::Token)
{
    beginResetModel();
    mDocument = nullptr;
    endResetModel();
}

// Must run while the old rows still exist, because the view answers batchStarted by walking them
// in savePlace.
void PlotObjectsModel::beforeBatchChanges()
{
    mInBatch = true;
    emit batchStarted();
}

// Rebuilds the rows, then the selection, then tells the view. The order matters: restorePlace
// looks up its paths in the new rows and checks whether the document's selection is already back.
void PlotObjectsModel::afterBatchChanges()
{
    beginResetModel();
    endResetModel();
    // The reset cleared the selection model without a signal, so the document still has its
    // selected element and it can be selected again here.
    selectDocumentSelection();
    if (mInBatch) {
        mInBatch = false;
        emit batchEnded();
    }
}

void PlotObjectsModel::onEvent(MDom::DomEvent& event)
{
    const Mut::Token type = event.type();
    if (type == MDom::tok_BeforeReplaceChildren) {
        // The view notes its expanded rows and selection while the old
        // rows are still there.
        if (mReplacing++ == 0 && !mInBatch)
            beforeBatchChanges();
    } else if (type == MDom::tok_AfterReplaceChildren) {
        // Nested replacements outside a batch count 1, 2, 1, 0: the first one saves the view's
        // place and only the last one rebuilds the rows. The lower bound keeps an end without a
        // beginning from making the count negative.
        mReplacing = std::max(0, mReplacing - 1);
        if (mReplacing == 0 || !mInBatch)
            afterBatchChanges();
    } else if (type == MDom::tok_AfterSetAttribute || type == MDom::tok_AfterRemoveAttribute) {
        const MDom::DomAttributeEvent* ae = dynamic_cast<MDom::DomAttributeEvent*>(&event);
        MDom::Node* target = event.target();
        // Name is the one attribute whose change refreshes a row here. The canvas is named apart
        // because isTreeNode refuses it.
        if (ae && target && ae->name() == tok_Name &&
            (isTreeNode(target) || target->nodeName() == tok_Canvas)) {
            const QModelIndex i = index(target);
            emit dataChanged(i, i);
        }
    } else if (type == MDom::tok_AfterReplaceText) {
        // An object's row may show its legend text or its expression.
        MDom::Node* n = event.target();
        // Looks at the changed node and two levels above it. For text inside an object's legend
        // child, up is 0 at the text, 1 at the child and 2 at the object.
        for (int up = 0; n && up < 3; ++up, n = n->parentNode()) {
            if (n->nodeName() == tok_Obj2d || n->nodeName() == tok_Obj3d) {
                const QModelIndex i = index(n);
                if (i.isValid())
                    emit dataChanged(i, i);
                break;
            }
        }
    } else if (type == MDom::tok_AfterSelectionChange) {
        // A selection collapsed in the document leaves no row selected.
        if (mDocument && !mDocument->selectedElement())
            mSelection->clear();
        else
            selectDocumentSelection();
    } else if (type == MDom::tok_BeforeDeselect) {
        mSelection->clear();
    }
}

// --- presentation ----------------------------------------------------------

QString PlotObjectsModel::nodeDisplayName(MDom::Node* node)
{
    const Mut::Token name = node->nodeName();
    if (name == tok_ObjStyle) {
        const Mut::Token type = plotElementType(node);
        // The empty text is tested as well, so that the label never starts with a blank where the
        // type should be.
        if (!type.isNull() && type != tok_Default && !text(type).isEmpty())
            return tr("%1 Defaults").arg(text(type));
        return tr("Object Defaults");
    }
    if (name == tok_CoordinateSystem2dStyle)
        return tr("2D Coordinate System Defaults");
    if (name == tok_CoordinateSystem3dStyle)
        return tr("3D Coordinate System Defaults");
    if (name == tok_Scene2dStyle)
        return tr("2D Scene Defaults");
    if (name == tok_Scene3dStyle)
        return tr("3D Scene Defaults");
    // The first text that is not empty wins: the Name, for an object its legend and then its
    // defining expression, after that the Type, and at last the tag name. The cast to ObjectBase
    // is tried only when there is no Name.
    QString shown = nameText(node);
    // Objects of one type differ by their legend text or their expression.
    if (auto* object = shown.isEmpty() ? dynamic_cast<ObjectBase*>(node) : nullptr) {
        QString legend;
        if (MDom::Node* l = object->findChild(tok_LegendText))
            if (getElemText(l, legend))
                shown = legend.simplified();
        if (shown.isEmpty())
            shown = QString::fromStdString(object->definingText()).simplified();
    }
    if (shown.isEmpty())
        shown = text(plotElementType(node));
    return shown.isEmpty() ? text(name) : shown;
}

// The tag name chooses the icon; only Obj2d and Obj3d ask for their Type as well, through
// objectIconName.
QPixmap PlotObjectsModel::nodePixmap(MDom::Node* node)
{
    const Mut::Token name = node->nodeName();
    QString icon;
    if (name == tok_Obj2d || name == tok_Obj3d)
        icon = objectIconName(plotElementType(node));
    else if (name == tok_Group2d || name == tok_Group3d)
        icon = QStringLiteral("group");
    else if (name == tok_Transform2d || name == tok_Transform3d)
        icon = QStringLiteral("transform");
    else if (name == tok_CoordinateSystem2d || name == tok_CoordinateSystem3d)
        icon = QStringLiteral("coordsys");
    else if (name == tok_Scene2d || name == tok_Scene3d)
        icon = QStringLiteral("scene");
    else if (name == tok_Canvas)
        icon = QStringLiteral("canvas");
    else if (name == tok_ObjStyle || isStyle(name))
        icon = QStringLiteral("default");
    else
        icon = QStringLiteral("polygon");
    return getPixmap(icon);
}

QPixmap PlotObjectsModel::getPixmap(const QString& name)
{
    // Every visible row asks at every repaint: each picture is decoded once.
    const QString path = QStringLiteral("plotobjs/") + name + QStringLiteral(".png");
    QPixmap pixmap;
    if (QPixmapCache::find(path, &pixmap))
        return pixmap;
    pixmap = UiData::pixmap(path);
    // A picture that could not be loaded is not cached, so it is looked for again at the next
    // request.
    if (!pixmap.isNull())
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}

// A style element leads to the page of what it styles: a Scene2dStyle gives the page of Scene2d.
// An ObjStyle uses its Type, and with the type Default it has no page.
QString PlotObjectsModel::nodeHelpContext(MDom::Node* node)
{
    const Mut::Token name = node->nodeName();
    Mut::Token page;
    if (name == tok_ObjStyle) {
        page = plotElementType(node);
        if (page == tok_Default)
            page = Mut::Token();
    } else if (name == tok_CoordinateSystem2dStyle) {
        page = tok_CoordinateSystem2d;
    } else if (name == tok_CoordinateSystem3dStyle) {
        page = tok_CoordinateSystem3d;
    } else if (name == tok_Scene2dStyle) {
        page = tok_Scene2d;
    } else if (name == tok_Scene3dStyle) {
        page = tok_Scene3d;
    } else {
        page = plotElementType(node);
        // Elements without a Type, such as an untyped group, are looked up by their tag name.
        if (page.isNull())
            page = name;
    }
    return page.isNull() ? QString() : QStringLiteral("plot::") + text(page);
}

// --- view ------------------------------------------------------------------

PlotObjectsView::PlotObjectsView(PlotObjectsModel* model, QWidget* parent) : QTreeView(parent)
{
    // The model has to come first: setModel gives the view a new selection model, and Qt refuses a
    // selection model that belongs to another model.
    setModel(model);
    setSelectionModel(model->selectionModel());
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QAbstractItemView::clicked, this, &PlotObjectsView::slotClicked);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    header()->hide();
    connect(model, &PlotObjectsModel::batchStarted, this, &PlotObjectsView::savePlace);
    connect(model, &PlotObjectsModel::batchEnded, this, &PlotObjectsView::restorePlace);
}

// Describes a row without an index or node pointer, neither of which can be relied on after a
// reset. The walk goes upwards and prepends, so the path reads from the root down.
PlotObjectsView::Path PlotObjectsView::pathOf(const QModelIndex& index) const
{
    Path path;
    for (QModelIndex i = index; i.isValid(); i = i.parent()) {
        MDom::Node* n = PlotObjectsModel::node(i);
        path.prepend({i.row(), n->nodeName(), plotElementType(n)});
    }
    return path;
}

// Follows the path from the invalid index, so its first step is the root row. A missing row, or
// one of another tag or type at that position, ends the search with the invalid index; an empty
// path gives that too.
QModelIndex PlotObjectsView::find(const Path& path) const
{
    QModelIndex index;
    for (const Step& step : path) {
        index = model()->index(step.row, 0, index);
        MDom::Node* n = PlotObjectsModel::node(index);
        if (!n || n->nodeName() != step.name || plotElementType(n) != step.type)
            return QModelIndex();
    }
    return index;
}

// Goes down only into expanded rows, so what was expanded below a collapsed row is not kept. A
// parent is stored before its children.
void PlotObjectsView::collectExpanded(const QModelIndex& parent)
{
    const int rows = model()->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model()->index(row, 0, parent);
        if (isExpanded(child)) {
            mExpanded.append(pathOf(child));
            collectExpanded(child);
        }
    }
}

void PlotObjectsView::savePlace()
{
    mExpanded.clear();
    collectExpanded(QModelIndex());
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    mSelected = selected.isEmpty() ? Path() : pathOf(selected.first());
    mPlaceSaved = true;
}

void PlotObjectsView::restorePlace()
{
    // Each saved place is used once; without one there is nothing to restore.
    if (!mPlaceSaved)
        return;
    mPlaceSaved = false;
    for (const Path& path : qAsConst(mExpanded)) {
        const QModelIndex index = find(path);
        if (index.isValid())
            expand(index);
    }
    mExpanded.clear();
    const QModelIndex selected = mSelected.isEmpty() ? QModelIndex() : find(mSelected);
    mSelected.clear();
    // A selection the document kept through the changes stands, and is
    // the current row again.
    if (selected.isValid() && !selectionModel()->hasSelection()) {
        // Selecting the row also reaches changeSelection through the selection model, so the
        // document selects the new element.
        selectionModel()->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
        scrollTo(selected);
    } else if (selectionModel()->hasSelection() && !currentIndex().isValid()) {
        // selectDocumentSelection selects a row without making it current, and F1 asks the current
        // row. NoUpdate moves the current row and leaves the selection alone.
        selectionModel()->setCurrentIndex(selectionModel()->selectedIndexes().first(),
                                          QItemSelectionModel::NoUpdate);
    }
}

// A click on a row needs nothing here. The invalid index comes from mouseReleaseEvent, and
// clearing the rows makes changeSelection deselect in the document.
void PlotObjectsView::slotClicked(const QModelIndex& index)
{
    if (!index.isValid())
        clearSelection();
}

void PlotObjectsView::expandChildren(const QModelIndex& index)
{
    // The invalid index cannot be expanded itself; the recursion then starts at its rows.
    if (index.isValid())
        expand(index);
    const int rows = model()->rowCount(index);
    for (int row = 0; row < rows; ++row)
        expandChildren(model()->index(row, 0, index));
}

void PlotObjectsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        const QString help = currentIndex().data(HelpContextRole).toString();
        if (!help.isEmpty())
            ContextHelp::showCommand(help);
        // Ignored whether or not there was a page, so Qt offers the key to the parent widget.
        event->ignore();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void PlotObjectsView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    // Qt emits clicked only for a valid index, so a click beside the rows is reported here, after
    // the base class has finished with the event.
    if (event->button() == Qt::LeftButton && !indexAt(event->pos()).isValid())
        emit clicked(QModelIndex());
}
