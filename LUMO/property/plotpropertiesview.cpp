/*
 * Shows the properties of the selected plot element as a two-column tree, names beside values, and
 * edits the values in place. The model builds the tree from a description element found for the
 * selected one and listens to the document: attribute, text and child events refresh rows,
 * selection events swap the tree. The delegate passes painting data and editors on to the property
 * behind a cell, and a commit travels through that property into the document, whose events come
 * back to the model. Since such a commit can delete the tree and its editors, several steps are
 * queued, and tree changes wait while a modal edit runs.
 */
#include "plotpropertiesview.h"

#include "plotpropertyeditors.h"

#include "plot/plot_element.h"
#include "plot/plot_tokens.h"
#include "uicore/gridcell.h"
#include "uicore/uiservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>

using namespace PlotDom;

namespace {

// Read by the view's constructor and written by its destructor, so the width of the name column
// carries over to the next view.
const char headerWidthKey[] = "plot/browserheaderwidth";

// 2 or 3 for a style in a 2D or 3D part of the plot, else 0.
int styleDimension(MDom::Element* style)
{
    // The style's parent decides. Directly under a canvas there is no dimension of its own, so the
    // first 2D or 3D scene among the canvas's children settles it: children Scene3d, Scene2d give
    // 3.
    MDom::Node* parent = style->parentNode();
    if (!parent)
        return 0;
    const Mut::Token name = parent->nodeName();
    if (name == tok_Scene2d || name == tok_CoordinateSystem2d || name == tok_Group2d)
        return 2;
    if (name == tok_Scene3d || name == tok_CoordinateSystem3d || name == tok_Group3d)
        return 3;
    if (name == tok_Canvas)
        for (MDom::Node* n = parent->firstChild(); n; n = n->nextSibling()) {
            if (n->nodeName() == tok_Scene2d)
                return 2;
            if (n->nodeName() == tok_Scene3d)
                return 3;
        }
    return 0;
}

}  // namespace

// --- model -----------------------------------------------------------------

PlotPropertiesModel::PlotPropertiesModel(QObject* parent)
    : QAbstractItemModel(parent),
      mRoot(new PlotPropertyRoot(this))
{}

PlotPropertiesModel::~PlotPropertiesModel()
{
    // Detaching comes first because it can still rebuild the tree, which replaces mRoot; the root
    // deleted below is then the last one.
    setDocument(nullptr);
    delete mRoot;
}

// An index carries a bare pointer to its node. Indexes made before a rebuild therefore point to
// deleted nodes and must not be passed in; the model reset is what tells views to drop them.
PlotPropertyNode* PlotPropertiesModel::node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<PlotPropertyNode*>(index.internalPointer()) : nullptr;
}

QModelIndex PlotPropertiesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!active() || row < 0 || column < 0 || column > 1)
        return QModelIndex();
    // The invalid parent stands for the root category. A property as parent has no children:
    // asCategory gives null and the result is an invalid index.
    PlotPropertyCategory* cat = parent.isValid() ? node(parent)->asCategory() : mRoot;
    if (!cat || row >= cat->size())
        return QModelIndex();
    return createIndex(row, column, cat->at(row));
}

QModelIndex PlotPropertiesModel::parent(const QModelIndex& index) const
{
    PlotPropertyNode* n = active() ? node(index) : nullptr;
    // The category holding the node is the parent row. Nodes held directly by mRoot are top-level
    // rows, so their parent is the invalid index.
    PlotPropertyCategory* cat = n ? n->category() : nullptr;
    if (!cat || cat == mRoot || !cat->category())
        return QModelIndex();
    // Column 0: both cells of a row share one parent, as row selection needs.
    return createIndex(cat->category()->indexOf(cat), 0, cat);
}

int PlotPropertiesModel::rowCount(const QModelIndex& parent) const
{
    if (!active())
        return 0;
    if (!parent.isValid())
        return mRoot->size();
    PlotPropertyCategory* cat = node(parent)->asCategory();
    return cat ? cat->size() : 0;
}

int PlotPropertiesModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant PlotPropertiesModel::data(const QModelIndex& index, int role) const
{
    PlotPropertyNode* n = active() ? node(index) : nullptr;
    if (!n)
        return QVariant();
    if (role == Qt::WhatsThisRole)
        return tr(
            "Select a property of the graphics object to edit it. "
            "Press F1 for help about the current property.");
    PlotProperty* p = n->asProperty();
    // Both columns answer the help role with the property's title, so showHelp works whichever
    // cell is current. Categories have no answer, which showHelp takes as no help.
    if (p && role == HelpCommandRole)
        return p->title();
    if (p && index.column() == 1)
        return p->data(role);
    if (index.column() == 0 && role == Qt::DisplayRole)
        return n->title();
    return QVariant();
}

Qt::ItemFlags PlotPropertiesModel::flags(const QModelIndex& index) const
{
    PlotPropertyNode* n = active() ? node(index) : nullptr;
    if (!n)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    PlotProperty* p = n->asProperty();
    // Only the value cell of a writable property can be edited; clicks on its name get there
    // through buddy.
    if (index.column() == 1 && p && !p->isReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

// Views open an editor on the buddy of the cell that was triggered. Sending the name cell to the
// value cell of the same node lets a click or key on either one edit the value.
QModelIndex PlotPropertiesModel::buddy(const QModelIndex& index) const
{
    if (index.isValid() && index.column() == 0)
        return createIndex(index.row(), 1, index.internalPointer());
    return index;
}

QVariant PlotPropertiesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Property");
    if (section == 1)
        return tr("Value");
    return QVariant();
}

// Gives the value cell of a node, the one to repaint after a change. The root has no category and
// so no index, nor has a node its category does not list.
QModelIndex PlotPropertiesModel::modelIndex(PlotPropertyNode* node) const
{
    PlotPropertyCategory* cat = node ? node->category() : nullptr;
    if (!cat)
        return QModelIndex();
    const int row = cat->indexOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, 1, node);
}

void PlotPropertiesModel::emitDataChanged(PlotProperty* property)
{
    const QModelIndex i = modelIndex(property);
    if (i.isValid())
        emit dataChanged(i, i);
}

// Finds the element whose PropCat children define the grid. Canvases, scenes and the like are
// looked up by their node name; objects, transforms and styles by their type. A null result leaves
// the grid empty.
MDom::Element* PlotPropertiesModel::description(MDom::Element* e, bool& styleMode) const
{
    styleMode = false;
    const Mut::Token name = e->nodeName();
    const bool style = name == tok_ObjStyle;
    if (!style && name != tok_Obj2d && name != tok_Obj3d && name != tok_Transform2d &&
        name != tok_Transform3d)
        return mDocument->getStdObjType(name);
    styleMode = style;
    const Mut::Token type = plotElementType(e);
    if (type.isNull())
        return nullptr;
    // A default style names no object type, so its surroundings choose the description. Only a
    // dimension of 2 picks the 2D one; 3 and the undecided 0 both give the 3D one.
    if (style && type == tok_Default)
        return mDocument->getStdObjType(styleDimension(e) == 2 ? tok_ObjStyle2d : tok_ObjStyle3d);
    // A plot may carry its own descriptions of object types.
    if (MDom::Element* root = mDocument->documentElement())
        for (MDom::Node* n = root->firstChild(); n; n = n->nextSibling())
            if (n->nodeName() == tok_ObjType && n->asElement() &&
                plotElementType(n->asElement()) == type)
                return n->asElement();
    return mDocument->getStdObjType(type);
}

void PlotPropertiesModel::observeElement(MDom::Element* element)
{
    if (element == mElement)
        return;
    rebuild(element);
}

// Replaces the whole tree, even for the element already shown; observeElement is the variant that
// skips that case. A null element, one of another document or one without a description leaves an
// empty root.
void PlotPropertiesModel::rebuild(MDom::Element* element)
{
    // Keeps the element alive through the reset, while member references are dropped and listeners
    // of the signals run.
    const Mut::Ref<MDom::Element> keep(element);
    // Must come before the old root is deleted: views hold indexes with pointers into it, and the
    // reset makes them let go.
    beginResetModel();
    mElement = nullptr;
    mDescription = nullptr;
    delete mRoot;
    mRoot = new PlotPropertyRoot(this);
    emit infoChanged(QString());
    bool styleMode = false;
    MDom::Element* type = nullptr;
    if (element && mDocument && element->ownerDocument() == mDocument) {
        // A lookup that throws counts as no description, so beginResetModel still gets its
        // endResetModel.
        try {
            type = description(element, styleMode);
        } catch (...) {
            type = nullptr;
        }
    }
    if (type) {
        mElement = element;
        mDescription = type;
        for (MDom::Node* n = type->firstChild(); n; n = n->nextSibling())
            if (n->nodeName() == tok_PropCat)
                if (PlotPropertyCategory* c =
                        PlotPropertyCategory::make(mRoot, dynamic_cast<PropCat*>(n), styleMode))
                    mRoot->add(c);
    }
    endResetModel();
    // Sent after the reset has ended, so that listeners asking the model back find the finished
    // tree.
    emit selectionChanged();
    emit consistentChanged();
    emit contentsChanged();
}

void PlotPropertiesModel::setDocument(PlotDocument* document)
{
    if (document == mDocument)
        return;
    // The old tree goes while its document is still the current one, and at once, even during a
    // modal edit. The new document's selection is taken up by afterBatchChanges and does wait for
    // such an edit to end.
    observeElement(nullptr);
    switchObserved(mDocument, document, this);
    afterBatchChanges();
}

void PlotPropertiesModel::currentChanged(const QModelIndex& current)
{
    PlotPropertyNode* n = active() ? node(current) : nullptr;
    PlotProperty* p = n ? n->asProperty() : nullptr;
    emit infoChanged(p ? p->info() : QString());
}

void PlotPropertiesModel::beginModalEdit()
{
    // Calls nest, and each needs its endModalEdit; until the count is back at 0, requestObserve
    // only notes what to show.
    ++mModalDepth;
}

void PlotPropertiesModel::endModalEdit()
{
    // Only the outermost end acts: from depth 2 the first call leaves 1 and the pending request
    // stays. A call at depth 0 does nothing.
    if (mModalDepth > 0 && --mModalDepth == 0 && mPending)
        // Not from inside the editor that ends its run: the rebuild closes it.
        QTimer::singleShot(0, this, &PlotPropertiesModel::applyPending);
}

void PlotPropertiesModel::requestObserve(MDom::Element* element)
{
    if (mModalDepth > 0) {
        // A later request overwrites an earlier one, so a deselection followed by a new selection
        // ends up as just the new element. The separate flag is needed because null is a request
        // too: show nothing.
        mPending = true;
        mPendingElement = element;
        return;
    }
    observeElement(element);
}

void PlotPropertiesModel::applyPending()
{
    // Another modal edit may have begun between the timer's start and this call. The request then
    // stays pending, and the end of that edit schedules it again.
    if (!mPending || mModalDepth > 0)
        return;
    mPending = false;
    // Takes over the reference before the member is cleared, so the element lives on until this
    // method is done.
    const Mut::Ref<MDom::Element> element = mPendingElement;
    mPendingElement = nullptr;
    if (element && element == mElement && mDocument && element->ownerDocument() == mDocument) {
        // The same element with the same description keeps its tree (and an
        // open editor); its values are shown again.
        bool styleMode = false;
        MDom::Element* type = nullptr;
        try {
            type = description(element, styleMode);
        } catch (...) {}
        // A failed lookup leaves type null, which differs from the description in use, so the tree
        // is rebuilt rather than kept.
        if (type == mDescription) {
            if (mRoot->size() > 0)
                emit dataChanged(index(0, 0), index(mRoot->size() - 1, 1));
            emit contentsChanged();
            return;
        }
    }
    rebuild(element);
}

void PlotPropertiesModel::unObserve(Mut::Token)
{
    setDocument(nullptr);
}

void PlotPropertiesModel::beforeBatchChanges()
{
    // Empties the grid for the length of the batch; afterBatchChanges fills it again from the
    // selection. During a modal edit both are only noted, so the tree can survive the batch.
    requestObserve(nullptr);
}

void PlotPropertiesModel::afterBatchChanges()
{
    requestObserve(mDocument ? mDocument->selectedElement() : nullptr);
}

void PlotPropertiesModel::onEvent(MDom::DomEvent& event)
{
    const Mut::Token type = event.type();
    // A typed property change and a plain attribute change are treated alike: the tree is told the
    // element and the attribute name. An event of another class or without a target element is
    // dropped before contentsChanged.
    if (type == afterPropertyChangeToken() || type == MDom::tok_AfterSetAttribute ||
        type == MDom::tok_AfterRemoveAttribute) {
        const MDom::DomAttributeEvent* ae = dynamic_cast<MDom::DomAttributeEvent*>(&event);
        MDom::Element* target = event.target() ? event.target()->asElement() : nullptr;
        if (!ae || !target)
            return;
        // Sizes are stored in millimetres and shown in the output unit, so a new unit changes
        // displayed values whose own attributes did not change. The value column is therefore
        // refreshed instead of one property.
        if (ae->name() == tok_OutputUnits) {
            // Once per change: a typed property change also sets the attribute.
            if (type != afterPropertyChangeToken() && active() && mRoot->size() > 0)
                emit dataChanged(index(0, 1), index(mRoot->size() - 1, 1));
        } else {
            mRoot->propertyChanged(target, ae->name());
            if (ae->name() == tok_Consistent && target->nodeName() == tok_Canvas)
                emit consistentChanged();
        }
        emit contentsChanged();
    } else if (type == MDom::tok_AfterReplaceText) {
        mRoot->textChanged(event.target());
        emit contentsChanged();
    } else if (type == MDom::tok_AfterReplaceChildren) {
        mRoot->childrenChanged(event.target());
        emit contentsChanged();
    } else if (type == MDom::tok_AfterSelectionChange) {
        requestObserve(mDocument ? mDocument->selectedElement() : nullptr);
    } else if (type == MDom::tok_BeforeDeselect) {
        // Lets go of the element before it is deselected; the AfterSelectionChange event then
        // brings the next one.
        requestObserve(nullptr);
    }
}

// --- delegate --------------------------------------------------------------

namespace {

// Marks the widget the delegate made, among the widgets it is made of.
const char kEditorProperty[] = "plotPropertyEditor";

PlotProperty* propertyAt(const QModelIndex& index)
{
    // The internal pointer may be cast only for indexes of this model, hence the check. Categories
    // give null, so callers treat them like cells without a property.
    if (!index.isValid() || !qobject_cast<const PlotPropertiesModel*>(index.model()))
        return nullptr;
    return static_cast<PlotPropertyNode*>(index.internalPointer())->asProperty();
}

}  // namespace

void PlotPropertiesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!index.isValid()) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    // Changes go to a copy: category rows turn bold and lose the selection, value cells are not
    // highlighted, and no cell shows a focus frame. The rule below is still drawn with the
    // untouched option.
    QStyleOptionViewItem opt = option;
    const bool isProperty = propertyAt(index) != nullptr;
    if (!isProperty) {
        opt.font.setWeight(75);
        opt.state &= ~QStyle::State_Selected;
    }
    if (index.column() == 1)
        opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    QItemDelegate::paint(painter, opt, index);
    if (!isProperty)
        return;
    // Disabled takes precedence; only an enabled cell is told apart by whether its window is
    // active.
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled
            ? (option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
            : QPalette::Disabled;
    drawGridCellRule(painter, option, index.column() != 0, group);
}

QSize PlotPropertiesDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    return QItemDelegate::sizeHint(option, index) + QSize(0, 2);
}

QWidget* PlotPropertiesDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const
{
    PlotProperty* p = propertyAt(index);
    if (!p || p->isReadOnly())
        return nullptr;
    QWidget* editor = p->createEditor(parent);
    if (editor) {
        editor->installEventFilter(const_cast<PlotPropertiesDelegate*>(this));
        // Keys typed into a part of the editor (the line edit of a text
        // with a dialog button) pass here too: Tab moves the focus within
        // such an editor before it could reach the editor itself.
        editor->setProperty(kEditorProperty, true);
        for (QWidget* part : editor->findChildren<QWidget*>())
            part->installEventFilter(const_cast<PlotPropertiesDelegate*>(this));
    }
    // A picked colour and a toggled flag reach the document at once; the
    // commit may rebuild the grid, so it runs from the event loop.
    auto* self = const_cast<PlotPropertiesDelegate*>(this);
    // QCheckBox::clicked comes from the user or from click(), not from setChecked, so a state set
    // by code commits nothing.
    if (auto* color = qobject_cast<PlotPropertyColorBttn*>(editor))
        connect(color, &PlotPropertyColorBttn::colorPicked, self,
                [self, color] { emit self->commitData(color); });
    else if (auto* box = qobject_cast<QCheckBox*>(editor))
        connect(
            box, &QCheckBox::clicked, self, [self, box] { emit self->commitData(box); },
            Qt::QueuedConnection);
    return editor;
}

void PlotPropertiesDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (PlotProperty* p = propertyAt(index))
        p->setEditorData(editor);
}

void PlotPropertiesDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                          const QModelIndex& index) const
{
    PlotProperty* p = propertyAt(index);
    if (!p)
        return;
    // Writing the value changes the document, which may rebuild the tree and delete this property.
    // The handle tells afterwards whether it still exists; p itself must not be used before that
    // check.
    const PlotPropertyHandle h = p->handle();
    p->getEditorData(editor);
    if ((p = h.get()))
        p->clearCachedDisplay();
}

void PlotPropertiesDelegate::updateEditorGeometry(QWidget* editor,
                                                  const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    if (!editor)
        return;
    // Repeats the layout QItemDelegate uses for painting, so that the editor lands exactly over
    // the drawn text instead of filling the cell.
    const QVariant decorationData = index.data(Qt::DecorationRole);
    const QPixmap pixmap = decoration(option, decorationData);
    QRect pixmapRect = pixmap.rect();
    const QString text = index.data(Qt::EditRole).toString();
    QRect textRect(0, 0, editor->fontMetrics().horizontalAdvance(text),
                   editor->fontMetrics().lineSpacing());
    const QVariant checkData = index.data(Qt::CheckStateRole);
    QRect checkRect = doCheck(option, textRect, checkData);
    doLayout(option, &checkRect, &pixmapRect, &textRect, false);
    QRect r = textRect;
    if (checkData.isValid()) {
        // Widens the editor to the left over the check mark and a gap of 2: text starting at 40
        // with a mark 13 wide puts the left edge at 25.
        r.setLeft(textRect.left() - checkRect.width() - 2);
    } else if (qobject_cast<PlotPropertyBttn*>(editor)) {
        // Buttons sit at the right end, at least as wide as the text is high. QRect's right edge
        // is inclusive, hence the + 1: right 199 and width 20 give left 180.
        const int width = qMax(editor->minimumWidth(), textRect.height());
        r.setLeft(textRect.right() - width + 1);
    }
    r.setBottom(r.bottom() - 1);
    editor->setGeometry(r);
}

// Runs for the editors and for the child widgets createEditor found in them. Returning true ends
// the event here, false lets the widget handle it, and what falls out of the switch gets the usual
// delegate treatment, such as committing on Return.
bool PlotPropertiesDelegate::eventFilter(QObject* object, QEvent* event)
{
    QWidget* editor = qobject_cast<QWidget*>(object);
    if (!editor)
        return QItemDelegate::eventFilter(object, event);
    if (!editor->property(kEditorProperty).toBool()) {
        // A part of an editor: only Tab is taken, as the editor takes it.
        QWidget* whole = editor->parentWidget();
        // Climbs to the widget marked in createEditor; from there on a Tab pressed in a part is
        // handled as if the whole editor had received it.
        while (whole && !whole->property(kEditorProperty).toBool())
            whole = whole->parentWidget();
        if (!whole || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return false;
        editor = whole;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        QKeyEvent* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (event->type() != QEvent::KeyPress)
                return true;
            ModalPropertyEditorInterface* modal =
                qobject_cast<ModalPropertyEditorInterface*>(editor);
            // While the editor's own dialog or popup runs, Tab is swallowed, as moving on would
            // close the editor beneath it.
            if (modal && modal->isEditing())
                return true;
            // Committed as by Return, then on to the next or previous row;
            // from the event loop, as the commit may rebuild the grid.
            if (QSpinBox* spin = qobject_cast<QSpinBox*>(editor))
                spin->interpretText();
            const EndEditHint hint = key->key() == Qt::Key_Tab ? EditNextItem : EditPreviousItem;
            // The commit may delete the editor, and so may anything that runs before the queued
            // call. The guarded pointer turns null then, which is why it is tested before each
            // signal.
            QPointer<QWidget> done(editor);
            QMetaObject::invokeMethod(
                this,
                [this, done, hint] {
                    if (done)
                        emit commitData(done);
                    if (done)
                        emit closeEditor(done, hint);
                },
                Qt::QueuedConnection);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Makes the spin box take over text still being typed, before the base filter at the
            // end commits its value.
            if (QSpinBox* spin = qobject_cast<QSpinBox*>(editor))
                spin->interpretText();
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!(key->modifiers() & Qt::ControlModifier)) {
                // To the view, which moves to the row above or below.
                event->ignore();
                return true;
            }
            // With Ctrl held the arrow stays with the editor, for instance to step a spin box.
            return false;
        case Qt::Key_F1:
            if (key->modifiers() == Qt::NoModifier) {
                // Press and release are both kept from the editor, but only the press asks for
                // help, so one keystroke opens it once.
                if (event->type() == QEvent::KeyPress)
                    emit helpWanted();
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
        break;
    }
    case QEvent::FocusOut: {
        ModalPropertyEditorInterface* modal = qobject_cast<ModalPropertyEditorInterface*>(editor);
        // Focus that goes to the editor's own dialog or popup must not count as leaving: the base
        // filter would commit and close the editor while it is still in use.
        if (modal && modal->isEditing()) {
            event->ignore();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QItemDelegate::eventFilter(object, event);
}

// --- view ------------------------------------------------------------------

PlotPropertiesView::PlotPropertiesView(PlotPropertiesModel* model, QWidget* parent)
    : QTreeView(parent)
{
    // The header has its two sections only once the model is set, so this must precede the
    // resizeSection below.
    setModel(model);
    PlotPropertiesDelegate* delegate = new PlotPropertiesDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &PlotPropertiesDelegate::helpWanted, this, &PlotPropertiesView::showHelp);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(true);
    setIndentation(indentation() * 3 / 4);
    // Moving to a row opens its editor at once, and a click on the row already selected opens it
    // again.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked);
    connect(this, &QTreeView::clicked, this, &PlotPropertiesView::slotClicked);
    setAlternatingRowColors(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    bool ok = false;
    const int width = QSettings().value(QLatin1String(headerWidthKey)).toInt(&ok);
    // A missing or unreadable setting leaves ok false, and the header's default width stays.
    if (ok && width > 0)
        header()->resizeSection(0, width);
    connect(this, &QTreeView::expanded, this, &PlotPropertiesView::fitNamesSoon);
    connect(model, &QAbstractItemModel::modelReset, this, &PlotPropertiesView::fitNamesSoon);
    connect(model, &QAbstractItemModel::rowsInserted, this, &PlotPropertiesView::fitNamesSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, &PlotPropertiesView::fitNamesSoon);
    fitNamesSoon();
}

void PlotPropertiesView::fitNamesSoon()
{
    // Once the rows are laid out.
    if (mFitPending)
        return;
    // Several signals in one go, such as a reset followed by expansions, end in a single fitNames
    // call.
    mFitPending = true;
    // Looked up by name at run time, so fitNames must stay a slot or invokable, and renaming it
    // means changing this string too.
    QMetaObject::invokeMethod(this, "fitNames", Qt::QueuedConnection);
}

void PlotPropertiesView::fitNames()
{
    // Cleared first, so that a request arriving from here on queues another pass.
    mFitPending = false;
    const int need = sizeHintForColumn(0);
    // The column only grows. With a section of 120, a need of 150 widens it to 150, while a need
    // of 100 leaves it, which also preserves a larger width set by the user.
    if (need > header()->sectionSize(0))
        header()->resizeSection(0, need);
}

PlotPropertiesView::~PlotPropertiesView()
{
    QSettings().setValue(QLatin1String(headerWidthKey), header()->sectionSize(0));
}

void PlotPropertiesView::slotClicked(const QModelIndex& index)
{
    if (!index.isValid())
        clearSelection();
}

// A press on a flag's row makes it current, and that creates the check box only during the press,
// too late for the box to receive it. The cell is remembered here so that the release can complete
// the click.
void PlotPropertiesView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->pos());
    // Must be asked before the base class runs, as that call may open the editor. A box that was
    // there already handles its clicks itself and must not be toggled a second time.
    const bool hadEditor = at.isValid() && indexWidget(at);
    QTreeView::mousePressEvent(event);
    mOpenedFlag = QPersistentModelIndex();
    if (hadEditor || event->button() != Qt::LeftButton)
        return;
    auto* box = qobject_cast<QCheckBox*>(indexWidget(at));
    // Only a press on the box itself counts; one elsewhere in the row just opens the editor.
    if (box && box->geometry().contains(event->pos()))
        mOpenedFlag = at;
}

void PlotPropertiesView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared up front, so one press toggles at most once. The index is persistent: if
    // the tree was rebuilt in between, it has become invalid and nothing is toggled.
    const QPersistentModelIndex opened = mOpenedFlag;
    mOpenedFlag = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(event);
    // Releasing over another cell cancels the toggle, as with an ordinary button.
    if (!opened.isValid() || indexAt(event->pos()) != opened)
        return;
    if (auto* box = qobject_cast<QCheckBox*>(indexWidget(opened)))
        box->click();
}

void PlotPropertiesView::showHelp()
{
    // The name is empty for a category or when no row is current, and then no help opens.
    const QString name = currentIndex().data(HelpCommandRole).toString();
    if (!name.isEmpty())
        ContextHelp::showCommand(name);
}
