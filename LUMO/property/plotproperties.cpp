/*
 * Builds the tree of editable properties from a catalogue of PropCat and PropInfo elements and
 * gives the properties a common way to read and write the document. PlotPropertyCategory::make
 * walks the catalogue, and makeProperty picks a class from rule tables by Dom, Opt and Type. A
 * property asks its model for the observed element at each access and finds its value there by
 * Dom, or in a child marked with Opt. Edits go through writeModel, which makes an undo step and
 * marks enclosing elements inconsistent; document changes come down through the categories and end
 * in dataChanged.
 */
#include "plotproperties.h"

#include "plotexprproperties.h"
#include "plotpropertiesimpl.h"
#include "plotpropertiesview.h"

#include "dom/mdom_document.h"
#include "plot/plot_document.h"
#include "plot/plot_element.h"
#include "plot/plot_tokens.h"
#include "uicore/uiservices.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QTextStream>
#include <QWidget>

#include <memory>

using namespace PlotDom;

namespace {

// A null text gives an empty string, as QString::fromLocal8Bit does for a null pointer.
QString local8(const Mut::FixedStringBase<char>& s)
{
    return QString::fromLocal8Bit(s.text());
}

QString tokenText(Mut::Token t)
{
    return QString::fromUtf8(t.text());
}

// Also false when the variant holds something other than a token.
bool isToken(const Mut::Variant& v, Mut::Token t)
{
    const Mut::TokenVariant* tv = Mut::dynamicCast<Mut::TokenVariant>(&v);
    return tv && tv->val() == t;
}

// The category names the catalogue uses, translated in the context
// "PlotPropertyCategory".
const char* const categoryTitles[] = {
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Animation"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Annotation"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Arrows"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Arrow Tips"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Asymptotes"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Axes"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Calculation"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Camera & Light"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Definition"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Grid Lines"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Layout"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Lines"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Points"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Style"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Surface"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Text"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Tick Marks"),
    QT_TRANSLATE_NOOP("PlotPropertyCategory", "Tip"),
};

// A name from the table is translated; another one is shown as the catalogue has it, so an
// unlisted category still gets a title.
QString categoryTitle(const Mut::FixedStringBase<char>& name)
{
    // A null name is treated as the empty one and gives an empty title.
    const char* text = name.text() ? name.text() : "";
    for (const char* t : categoryTitles)
        if (qstrcmp(t, text) == 0)
            return QCoreApplication::translate("PlotPropertyCategory", t);
    return QString::fromLocal8Bit(text);
}

typedef PlotProperty* (*MakeProperty)(PropInfo*, PlotPropertyCategory*);

// Gives the constructors of the property classes one common signature, so that the tables below
// can hold them as plain function pointers.
template <class P>
PlotProperty* makeOf(PropInfo* info, PlotPropertyCategory* parent)
{
    return new P(info, parent);
}

// One row of a rule table: the token id of a Type and what builds its property.
struct TypeRule {
    int type;
    MakeProperty make;  // null while the class is not there
};

// Value types: allowed with or without Opt, also in style mode.
const TypeRule valueTypes[] = {
    {id_Enum, makeOf<ExplicitEnumProperty>},
    {id_String, makeOf<StringProperty>},
    {id_Bool, makeOf<BoolProperty>},
    {id_Color, makeOf<ColorProperty>},
    {id_ColorList, makeOf<ColorListProperty>},
    {id_Font, makeOf<FontProperty>},
    {id_Float, makeOf<FloatProperty>},
    {id_FloatOrNaN, makeOf<FloatOrNaNProperty>},
    {id_NonNegFloat, makeOf<NonNegFloatProperty>},
    {id_PosFloat, makeOf<PosFloatProperty>},
    {id_ScenePos, makeOf<ScenePosProperty>},
    {id_NonNegSize, makeOf<NonNegSizeProperty>},
    {id_PosSize, makeOf<PosSizeProperty>},
    {id_TipAngle, makeOf<TipAngleProperty>},
    {id_Int, makeOf<IntProperty>},
    {id_NonNegInt, makeOf<NonNegIntProperty>},
    {id_PosInt, makeOf<PosIntProperty>},
    {id_Token, makeOf<TokenProperty>},
    {id_HorAlignment, makeOf<HorAlignmentProperty>},
    {id_AxisTitleAlignment, makeOf<AxisTitleAlignmentProperty>},
    {id_LineStyle, makeOf<LineStyleProperty>},
    {id_PointStyle, makeOf<PointStyleProperty>},
    {id_PointStyle3d, makeOf<PointStyle3dProperty>},
    {id_ColorType, makeOf<ColorTypeProperty>},
    {id_Shading, makeOf<ShadingProperty>},
    {id_ArrowLength, makeOf<ArrowLengthProperty>},
    {id_Axes, makeOf<AxesProperty>},
    {id_CoordinateType2d, makeOf<CoordinateType2dProperty>},
    {id_TitleOrientation, makeOf<TitleOrientationProperty>},
    {id_TicksLabelStyle, makeOf<TicksLabelStyleProperty>},
    {id_LegendPlacement, makeOf<LegendPlacementProperty>},
    {id_BackgroundStyle, makeOf<BackgroundStyleProperty>},
    {id_Layout, makeOf<LayoutProperty>},
    {id_OutputUnits, makeOf<OutputUnitsProperty>},
    {id_TipStyle, makeOf<TipStyleProperty>},
    {id_FillStyle, makeOf<FillStyleProperty>},
    {id_FillPattern, makeOf<FillPatternProperty>},
    {id_VertAlignment, makeOf<VertAlignmentProperty>},
    {id_Lighting, makeOf<LightingProperty>},
    {id_Scaling, makeOf<ScalingProperty>},
    {id_TicksNumber, makeOf<TicksNumberProperty>},
    {id_AnimationStyle, makeOf<AnimationStyleProperty>},
    {id_Extension, makeOf<ExtensionProperty>},
};

// Content types: only without Opt and outside style mode.
const TypeRule contentTypes[] = {
    {id_Title, makeOf<TitleProperty>},
    {id_TextObjTitle, makeOf<TextObjTitleProperty>},
    {id_Expression, makeOf<ExpressionProperty>},
    {id_ViewingBox, makeOf<ViewingBoxProperty>},
    {id_ValExpression, makeOf<ValExpressionProperty>},
    {id_TextOrientation, makeOf<TextOrientationProperty>},
    {id_Ticks, makeOf<TicksProperty>},
    {id_Points2d, makeOf<Points2dProperty>},
    {id_Points3d, makeOf<Points3dProperty>},
    {id_Matrix2d, makeOf<Matrix2dProperty>},
    {id_Matrix3d, makeOf<Matrix3dProperty>},
};

// Expressions by Type (Dom Expr), then the sequence and colour-function
// children, which take no Type.
const TypeRule exprTypes[] = {
    {id_Angle, makeOf<AngleExprProperty>},
    {id_SpotAngle, makeOf<SpotAngleExprProperty>},
    {id_ViewingAngle, makeOf<ViewingAngleExprProperty>},
    {id_Intensity, makeOf<IntensityExprProperty>},
};
// For a Dom Expr entry whose Type is missing or not in exprTypes.
const MakeProperty makeExpr = makeOf<ExprProperty>;
const MakeProperty makeExprSeq = makeOf<ExprSeqProperty>;
const MakeProperty makeColorFunc = makeOf<ColorFuncProperty>;

// The first matching row wins; null when the table does not have the type.
template <size_t N>
const TypeRule* findRule(const TypeRule (&rules)[N], int type)
{
    for (const TypeRule& r : rules)
        if (r.type == type)
            return &r;
    return nullptr;
}

// A property of the rule's class. A type whose class is not built yet is
// no broken entry: it answers null without a warning.
PlotProperty* run(MakeProperty make, PropInfo* info, PlotPropertyCategory* parent, bool& broken)
{
    // By now the rules have accepted the entry, so even a null make is not reported as an error.
    broken = false;
    return make ? make(info, parent) : nullptr;
}

// Whether the blank-separated words of an Enum text hold any word.
bool hasEnumWords(const PropInfo* info)
{
    return !ExplicitEnumProperty::words(info).isEmpty();
}

// The property class the rules choose for info, or null; broken tells a
// refused entry from one whose class is not there yet.
PlotProperty* makeProperty(PlotPropertyCategory* parent, PropInfo* info, bool styleMode,
                           bool& broken)
{
    // The early returns below all mean a refused entry; only run sets this back to false.
    broken = true;
    if (!info)
        return nullptr;
    const Mut::Token dom = info->getDom(), opt = info->getOpt(), type = info->getType();
    if (dom.isNull()) {
        // In style mode a refused entry is expected and says nothing.
        if (!styleMode)
            qWarning("Error in PropInfo: property 'Dom' missing.");
        return nullptr;
    }
    // Only a Dom Expr entry is looked up with the 0 of a missing Type. ExprSeq and ColorFunc use
    // no table, and the other entries are refused below when Type is null.
    const int typeId = type.isNull() ? 0 : getTokenId(type.text());
    if (dom == tok_Expr || dom == tok_ExprSeq || dom == tok_ColorFunc) {
        // The Opt token tells one such child of an element from another, so an entry without it is
        // refused.
        if (styleMode || opt.isNull())
            return nullptr;
        if (dom == tok_Expr) {
            const TypeRule* r = findRule(exprTypes, typeId);
            return run(r ? r->make : makeExpr, info, parent, broken);
        }
        if (!type.isNull())
            return nullptr;
        return run(dom == tok_ExprSeq ? makeExprSeq : makeColorFunc, info, parent, broken);
    }
    // A Prop child is likewise known only by its Opt.
    if (dom == tok_Prop && (styleMode || opt.isNull()))
        return nullptr;
    if (styleMode &&
        (dom == tok_Name || dom == tok_Visible || dom == tok_Bottom || dom == tok_Left))
        return nullptr;
    if (type.isNull())
        return nullptr;
    if (const TypeRule* r = findRule(valueTypes, typeId)) {
        // An Enum without words would have no value to offer, so it counts as a broken entry.
        if (typeId == id_Enum && !hasEnumWords(info))
            return nullptr;
        return run(r->make, info, parent, broken);
    }
    if (const TypeRule* r = findRule(contentTypes, typeId)) {
        // A Title entry with an Opt, for example, ends here with broken still true, and outside
        // style mode parsePropCat warns about it.
        if (!opt.isNull() || styleMode)
            return nullptr;
        return run(r->make, info, parent, broken);
    }
    return nullptr;
}

// One map for all properties, created at the first use and filled by PlotProperty::info.
QHash<QString, QString>& infoMap()
{
    static QHash<QString, QString> infos;
    return infos;
}

// The dynamic property of the editor widget through which setLoadedValue and differsFromLoaded
// share the value.
const char loadedKey[] = "kalixLoadedValue";

}  // namespace

// The Type attribute as a token, or the null token when the node is no element, has no Type or
// holds something other than a token in it. The node itself must not be null.
Mut::Token plotElementType(MDom::Node* node)
{
    MDom::Element* e = node->asElement();
    if (!e || !e->hasAttribute(PlotDom::tok_Type))
        return Mut::Token();
    const Mut::Variant v = e->getAttribute(PlotDom::tok_Type);
    const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
    return t ? t->val() : Mut::Token();
}

// --- nodes -----------------------------------------------------------------

PlotPropertiesModel* PlotPropertyNode::model() const
{
    // The question passes upwards through the categories; a node without a category has no model.
    return mCategory ? mCategory->model() : nullptr;
}

// By default a node ignores document changes. Categories override these three to pass the change
// on, and properties to test whether it concerns them.
void PlotPropertyNode::propertyChanged(MDom::Element*, Mut::Token) {}
void PlotPropertyNode::textChanged(MDom::Node*) {}
void PlotPropertyNode::childrenChanged(MDom::Node*) {}

PlotPropertyCategory::~PlotPropertyCategory()
{
    // A category owns its nodes, so deleting the topmost one deletes the whole tree.
    qDeleteAll(mChildren);
}

// Passes the change to every child without a test of its own; the properties filter it.
void PlotPropertyCategory::propertyChanged(MDom::Element* element, Mut::Token attribute)
{
    for (PlotPropertyNode* n : mChildren)
        n->propertyChanged(element, attribute);
}

void PlotPropertyCategory::textChanged(MDom::Node* node)
{
    for (PlotPropertyNode* n : mChildren)
        n->textChanged(node);
}

void PlotPropertyCategory::childrenChanged(MDom::Node* node)
{
    for (PlotPropertyNode* n : mChildren)
        n->childrenChanged(node);
}

// The caller owns the result. It is null without a cat and also when no usable entry was found in
// it, so empty categories do not appear.
PlotPropertyCategory* PlotPropertyCategory::make(PlotPropertyCategory* parent, PropCat* cat,
                                                 bool styleMode)
{
    if (!cat)
        return nullptr;
    std::unique_ptr<PlotPropertyCategory> c(
        new PlotPropertyCategory(categoryTitle(cat->getName()), parent));
    // Returning here lets the unique_ptr delete the category that stayed empty.
    if (!c->parsePropCat(cat, styleMode))
        return nullptr;
    return c.release();
}

// Adds the nodes in catalogue order. Child nodes that are neither a PropCat nor a PropInfo are
// skipped.
bool PlotPropertyCategory::parsePropCat(MDom::Element* cat, bool styleMode)
{
    for (MDom::Node* n = cat ? cat->firstChild() : nullptr; n; n = n->nextSibling()) {
        MDom::Element* e = n->asElement();
        if (!e)
            continue;
        if (e->nodeName() == tok_PropCat) {
            // A subcategory that came out empty is null and is not added, so a category holding
            // nothing but empty ones is dropped as well.
            if (PlotPropertyCategory* c = make(this, dynamic_cast<PropCat*>(e), styleMode))
                add(c);
        } else if (PropInfo* info = dynamic_cast<PropInfo*>(e)) {
            bool broken = false;
            // One warning at most for each entry: a missing Dom has already been reported by
            // makeProperty, a class that is not there yet leaves broken false, and style mode
            // stays silent.
            if (PlotProperty* p = makeProperty(this, info, styleMode, broken))
                add(p);
            else if (broken && !styleMode && !info->getDom().isNull())
                qWarning("Error in PropInfo: error in property '%s'.", info->getDom().text());
        }
    }
    return size() > 0;
}

// --- the property base -----------------------------------------------------

PlotProperty::PlotProperty(PropInfo* info, PlotPropertyCategory* parent)
    : PlotPropertyNode(parent),
      mInfo(info),
      mLife(std::make_shared<PlotProperty*>(this))
{}

// mLife is a shared cell holding the address of this property. Copies of the shared pointer
// outlive the property and read null from here on.
PlotProperty::~PlotProperty()
{
    *mLife = nullptr;
}

// Applies the same rules to a single entry. A refused entry and one without a class both give
// null, and the caller cannot tell them apart.
PlotProperty* PlotProperty::make(PlotPropertyCategory* parent, PropInfo* info, bool styleMode)
{
    bool broken = false;
    return makeProperty(parent, info, styleMode, broken);
}

// Takes the Name when it is neither null nor empty, then the Opt, then the Dom. info uses the
// result as its key, so another title also finds another help text.
QString PlotProperty::title() const
{
    if (mInfo->getName().text() && *mInfo->getName().text())
        return local8(mInfo->getName());
    if (!mInfo->getOpt().isNull())
        return tokenText(mInfo->getOpt());
    return tokenText(mInfo->getDom());
}

QVariant PlotProperty::data(int) const
{
    return QVariant();
}

void PlotProperty::setDialogData(QDialog*) const {}
void PlotProperty::editorDataChanged(QWidget*) {}
void PlotProperty::clearCachedDisplay() {}

// The new element is not yet in the tree. It gets its Opt at once, because isThisOption could not
// recognise it without one after it is inserted.
MDom::Element* PlotProperty::createElement(MDom::Document* doc)
{
    MDom::Element* e = doc->createElement(mInfo->getDom());
    if (e && isOptProperty())
        e->setAttribute(tok_Opt, Mut::TokenVariant(mInfo->getOpt()));
    return e;
}

// A property with an Opt always counts as needing a recalculation; for the others the catalogue
// entry decides.
bool PlotProperty::recalc() const
{
    return isOptProperty() || mInfo->getRecalc();
}

// False only when a change would need a recalculation and there is no model that can evaluate.
bool PlotProperty::canEvaluate() const
{
    PlotPropertiesModel* m = model();
    return (m && m->canEvaluate()) || !recalc();
}

bool PlotProperty::isEnabled() const
{
    return canEvaluate();
}

// Asked from the model at each call and not stored, so a property never holds on to an element the
// model has left. Null without a model.
MDom::Element* PlotProperty::element() const
{
    PlotPropertiesModel* m = model();
    return m ? m->element() : nullptr;
}

// Splits each line at its first colon: "Width:Size: in mm" gives the key "Width" and the text
// "Size: in mm". Lines without a colon are skipped, and a repeated key replaces the earlier text.
// The device must already be open for reading.
void PlotProperty::readInfos(QIODevice* device, QHash<QString, QString>& infos)
{
    if (!device)
        return;
    QTextStream in(device);
    // Without this, QTextStream in Qt 5 would decode the text by the system's locale.
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            infos.insert(line.left(colon), line.mid(colon + 1));
    }
}

QString PlotProperty::info() const
{
    QHash<QString, QString>& infos = infoMap();
    // The file is read at the first request and its texts are kept. While the map is still empty,
    // as after a failed open, the next call tries again.
    if (infos.isEmpty()) {
        std::unique_ptr<QIODevice> device(UiData::stream(QStringLiteral("propinfo.cfg")));
        if (device && (device->isOpen() || device->open(QIODevice::ReadOnly)))
            readInfos(device.get(), infos);
    }
    const QString text = infos.value(title());
    // Rich text is ours only: a document's own text shows as it stands.
    return text.isEmpty() ? local8(mInfo->getInfo()).toHtmlEscaped() : text;
}

void PlotProperty::dataChanged()
{
    if (PlotPropertiesModel* m = model())
        m->emitDataChanged(this);
}

// Compares the tag and, for a property with an Opt, the Opt token too: two Expr children with
// different Opt belong to different properties. The parent is not checked, so callers that need a
// direct child of the observed element test that themselves.
bool PlotProperty::isThisOption(MDom::Node* node) const
{
    if (!node || node->nodeName() != mInfo->getDom())
        return false;
    if (!isOptProperty())
        return true;
    MDom::Element* e = node->asElement();
    return e && e->hasAttribute(tok_Opt) && isToken(e->getAttribute(tok_Opt), mInfo->getOpt());
}

// The direct child that stores this property, the first one if several match. Null when the
// element has none or there is no element.
MDom::Element* PlotProperty::findPropertyChild() const
{
    MDom::Element* e = element();
    if (!e)
        return nullptr;
    if (!isOptProperty()) {
        MDom::Node* n = e->findChild(mInfo->getDom());
        return n ? n->asElement() : nullptr;
    }
    for (MDom::Node* n = e->firstChild(); n; n = n->nextSibling())
        if (n->asElement() && isThisOption(n))
            return n->asElement();
    return nullptr;
}

// The value the element gives for Dom. An element that is no PlotElement and a read that throws
// both give an empty variant, so callers see no exception.
Mut::Variant PlotProperty::modelDomProperty() const
{
    PlotElement* e = dynamic_cast<PlotElement*>(element());
    if (!e)
        return Mut::Variant();
    try {
        return e->getProperty(mInfo->getDom());
    } catch (...) {
        return Mut::Variant();
    }
}

void PlotProperty::setModelDomProperty(const Mut::Variant& value)
{
    const Mut::Token dom = mInfo->getDom();
    writeModel([dom, &value](MDom::Element* e) {
        PlotElement* pe = dynamic_cast<PlotElement*>(e);
        // The exception ends in writeModel, which then returns false and refreshes the shown
        // value.
        if (!pe)
            throw MDom::DomException(9);
        pe->setProperty(dom, value);
    });
}

// Null stands for an absent option, one without Val, and one whose Val is not a string or cannot
// be read. The caller does not own the characters and should use them before the next write.
const char* PlotProperty::modelOptProperty() const
{
    if (!isOptProperty())
        return nullptr;
    MDom::Element* child = findPropertyChild();
    if (!child || !child->hasAttribute(tok_Val))
        return nullptr;
    try {
        // The block of the string is shared with the attribute, so the
        // characters stay valid while the attribute keeps that value.
        const Mut::Variant v = child->getAttribute(tok_Val);
        if (const Mut::FixedStringVariant* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v))
            return s->val().text();
    } catch (...) {}
    return nullptr;
}

void PlotProperty::setModelOptProperty(const char* text)
{
    MDom::Element* e = element();
    if (!e || !e->ownerDocument())
        return;
    const Mut::FixedStringVariant value{Mut::FixedStringBase<char>(text)};
    if (MDom::Element* child = findPropertyChild()) {
        // Keeps the child alive should a reaction to the write remove it from the document.
        Mut::Ref<MDom::Element> keep(child);
        writeModel([child, &value](MDom::Element*) { child->setAttribute(tok_Val, value); });
        return;
    }
    Mut::Ref<MDom::Element> child;
    // A new child is completed before it is inserted. If this fails, the document has not been
    // touched and no undo step was opened; otherwise the insertion is the only change to its tree.
    try {
        child = createElement(e->ownerDocument());
        if (!child)
            return;
        child->setAttribute(tok_Val, value);
    } catch (...) {
        return;
    }
    writeModel([&child](MDom::Element* parent) { parent->appendChild(child); });
}

// The common path of edits: runs write on the observed element as an undo step of its own, then
// marks the enclosing elements if a recalculation is needed. Exceptions do not leave it; the
// result tells whether write finished. Without an element or a document it returns false and does
// nothing.
bool PlotProperty::writeModel(const std::function<void(MDom::Element*)>& write)
{
    MDom::Element* e = element();
    MDom::Document* doc = e ? e->ownerDocument() : nullptr;
    if (!doc)
        return false;
    // Reactions to the write may drop the element or the document. Both references are declared
    // before the bracket and so are released after it, which lets its destructor still use the
    // document.
    const Mut::Ref<MDom::Element> keepElement(e);
    const Mut::Ref<MDom::Document> keepDocument(doc);
    // The write may also lead to this property being deleted, so after it the property is reached
    // only through the handle.
    const PlotPropertyHandle self = handle();
    // Closes the undo task on every way out, so the next edit is its own step.
    struct UndoBracket {
        // Starts a fresh task, so that the write does not join an earlier edit.
        explicit UndoBracket(MDom::Document* d) : doc(d) { doc->newUndoTask(); }
        ~UndoBracket() { doc->newUndoTask(); }
        MDom::Document* doc;
    } bracket(doc);
    bool written = false;
    try {
        // Read before the write, because this object may no longer exist afterwards.
        const bool mark = recalc();
        write(e);
        written = true;
        if (mark) {
            // Goes from the element up to, but not including, the document. For an object in a
            // scene on a canvas that looks at all three, and those without a Consistent attribute
            // are passed over.
            for (MDom::Node* n = e; n && n != doc; n = n->parentNode()) {
                MDom::Element* a = n->asElement();
                if (!a || !a->hasAttribute(tok_Consistent))
                    continue;
                const Mut::Variant v = a->getAttribute(tok_Consistent);
                const Mut::BoolVariant* b = Mut::dynamicCast<Mut::BoolVariant>(&v);
                // An attribute that is already false is not written again; one that holds no bool
                // is overwritten with false.
                if (!b || b->val())
                    a->setAttribute(tok_Consistent, Mut::BoolVariant(false));
            }
        }
    } catch (...) {}
    // After a failed write the display is refreshed, so that it shows the stored value and not the
    // refused one. A failure while marking does not count, since written is already true by then.
    if (!written)
        if (PlotProperty* p = self.get())
            p->dataChanged();
    return written;
}

void PlotProperty::setLoadedValue(QWidget* editor, const QVariant& value)
{
    if (editor)
        editor->setProperty(loadedKey, value);
}

// Tells whether an editor's value was really changed. Without a remembered value any value counts
// as changed; without an editor nothing does.
bool PlotProperty::differsFromLoaded(const QWidget* editor, const QVariant& value)
{
    if (!editor)
        return false;
    const QVariant loaded = editor->property(loadedKey);
    return !loaded.isValid() || loaded != value;
}

void PlotProperty::propertyChanged(MDom::Element* element, Mut::Token attribute)
{
    MDom::Element* observed = this->element();
    if (!element || !observed)
        return;
    // A property with an Opt lives in a child, so there any attribute of the matching child
    // counts. Otherwise only the attribute named by Dom on the observed element itself does.
    if (isOptProperty()) {
        if (element->parentNode() == observed && isThisOption(element))
            dataChanged();
    } else if (element == observed && attribute == mInfo->getDom()) {
        dataChanged();
    }
}

// Only properties with an Opt react here, as their value is a child that can come and go.
void PlotProperty::childrenChanged(MDom::Node* node)
{
    if (!isOptProperty() || !node)
        return;
    MDom::Element* observed = element();
    if (!observed)
        return;
    // When the observed element's own children changed, the event does not say which one, so the
    // property refreshes in any case. Below that, only its own child concerns it.
    if (node == observed || (node->parentNode() == observed && isThisOption(node)))
        dataChanged();
}
