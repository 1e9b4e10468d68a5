// The property grid over real plot documents: the tree it builds from the
// catalogue, enumerated values read and written as undo steps, the keys of
// the view and the "..." button's modal run.
#include "plotgrid_test.h"
#include "LUMO/property/plotproperties.h"
#include "LUMO/property/plotpropertiesimpl.h"
#include "LUMO/property/plotpropertiesview.h"
#include "LUMO/property/plotpropertyeditors.h"
#include "dom/mdom_range.h"
#include "plot/plot_canvas.h"
#include "plot/plot_tokens.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace PlotDom;
using namespace LumoTest;

namespace {

// Elements from the canvas down to the function are stored as consistent, so a test can see which
// of them an edit marks. The 3d scene is there for its group with a Default style, whose rows
// depend on where it stands.
const char* const plotXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"200\" Height=\"100\" Layout=\"Absolute\" Consistent=\"1\">"
    "<Scene2d Left=\"20\" Bottom=\"10\" Width=\"100\" Height=\"50\" Consistent=\"1\"><CoordinateSystem2d Consistent=\"1\">"
    "<Obj2d Type=\"Function2d\" LineStyle=\"Dashed\" LineColorType=\"Functional\" Consistent=\"1\"></Obj2d>"
    "</CoordinateSystem2d></Scene2d>"
    "<Scene3d><CoordinateSystem3d><Group3d><ObjStyle Type=\"Default\"></ObjStyle></Group3d></CoordinateSystem3d></Scene3d>"
    "</Canvas>\n";

// A value that is no token gives an empty string, which differs from each style name the tests
// compare with.
QString tokenOf(PlotElement* e, Mut::Token attr)
{
    const Mut::Variant v = e->getProperty(attr);
    const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
    return t ? QString::fromUtf8(t->val().text()) : QString();
}

// A missing attribute counts as consistent. Only a stored false is a mark.
bool consistent(MDom::Element* e)
{
    const Mut::Variant v = e->getAttribute(tok_Consistent);
    const Mut::BoolVariant* b = Mut::dynamicCast<Mut::BoolVariant>(&v);
    return !b || b->val();
}

// Warnings written while it lives.
struct Warnings {
    // The list is static because the handler is a plain function and has no object to write to. It
    // is emptied at the start, so use one of these at a time. Messages are collected whatever
    // their type and are not passed on.
    Warnings() { previous = qInstallMessageHandler(&Warnings::handle); texts().clear(); }
    ~Warnings() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { texts() << text; }
    static QStringList& texts()
    {
        static QStringList t;
        return t;
    }
    QtMessageHandler previous;
};

// A plot read from XML, a grid model over it and a way to find rows.
struct Grid : PlotGridTest {
    // Finds the elements anew for each test. The pointers belong to the tree of doc and go stale
    // when it is read again.
    void SetUp() override
    {
        load(plotXml);
        canvas = doc->documentElement();
        function = find(canvas, tok_Obj2d);
    }

    QStringList titles(const QModelIndex& parent = QModelIndex())
    {
        QStringList t;
        // Only the direct children of parent are listed, so without an argument these are the
        // top-level categories.
        for (int r = 0; r < model.rowCount(parent); ++r)
            t << model.index(r, 0, parent).data().toString();
        return t;
    }
    // Loads an editor from the property, lets change run on it, commits.
    void edit(PlotProperty* p, const std::function<void(QComboBox*)>& change)
    {
        // Made without a parent, so the test owns the editor. The order is that of a real edit:
        // load the value, let the user act, commit. A failed check leaves this helper but not the
        // test that called it.
        std::unique_ptr<QWidget> w(p->createEditor(nullptr));
        QComboBox* combo = qobject_cast<QComboBox*>(w.get());
        ASSERT_TRUE(combo);
        p->setEditorData(combo);
        change(combo);
        p->getEditorData(combo);
    }
    static void choose(QComboBox* c, const QString& text)
    {
        c->setCurrentIndex(c->findText(text));
        // Changing the index in code does not send activated(), which Qt keeps for a choice by the
        // user. The properties tell a deliberate choice from an untouched editor, so the signal is
        // sent by hand.
        emit c->activated(c->currentIndex());
    }
    // An ObjType of the plot's own for Function2d, from XML inside it.
    void ownType(const std::string& cats)
    {
        std::string xml = plotXml;
        // Replacing zero characters inserts the type before the scene. Reading the document again
        // replaces its elements, so both pointers have to be looked up afterwards.
        xml.replace(xml.find("<Scene2d"), 0, "<ObjType Type=\"Function2d\">" + cats + "</ObjType>");
        reload(xml);
        canvas = doc->documentElement();
        function = find(canvas, tok_Obj2d);
    }

    MDom::Element* canvas = nullptr;
    MDom::Element* function = nullptr;
};

// Translates only the category "Camera & Light".
class CategoryTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* text, const char*, int) const override
    {
        if (qstrcmp(context, "PlotPropertyCategory") == 0 && qstrcmp(text, "Camera & Light") == 0)
            return QStringLiteral("Kamera & Licht");
        // A null string means no translation, so Qt falls back to the source text.
        return QString();
    }
};

}  // namespace

TEST_F(Grid, FunctionShowsItsCategoriesAndValues)
{
    select(function);
    EXPECT_EQ(model.element(), function);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Property");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Value");
    EXPECT_TRUE(titles().contains("Style")) << titles().join(",").toStdString();
    // row() gives the index in the name column. The value is its sibling in column 1.
    const QModelIndex style = row("LineStyle");
    ASSERT_TRUE(style.isValid());
    EXPECT_EQ(style.sibling(style.row(), 1).data().toString(), "Dashed");
    EXPECT_EQ(style.data(HelpCommandRole).toString(), "LineStyle");
    EXPECT_TRUE(model.flags(style.sibling(style.row(), 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(style) & Qt::ItemIsEditable);
    // Names cannot be edited. The buddy sends an edit started on the name over to the value beside
    // it.
    EXPECT_EQ(model.buddy(style).column(), 1);
    // Another output unit repaints every value, top-level rows at once.
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    // The unit is set on the canvas while the function is shown, so the grid has to react to a
    // change outside its own element.
    static_cast<PlotElement*>(canvas)->setProperty(tok_OutputUnits, Mut::TokenVariant(tok_In));
    ASSERT_GE(cells.count(), 1);
    for (const QList<QVariant>& c : cells) {
        // The range runs down the value column from the first to the last top-level row, instead
        // of one signal per property.
        EXPECT_EQ(c[0].toModelIndex(), model.index(0, 1));
        EXPECT_EQ(c[1].toModelIndex(), model.index(model.rowCount() - 1, 1));
    }
    // A batch empties the grid; the selection it leaves shows at its end.
    doc->beginBatchChanges();
    // Elements may be replaced during a batch, so the grid lets go of its rows at the start and
    // does not wait for the end.
    EXPECT_EQ(model.rowCount(), 0);
    doc->selectElement(canvas);
    doc->endBatchChanges();
    EXPECT_EQ(model.element(), doc->selectedElement());
    select(function);
    EXPECT_EQ(model.element(), function);
    // Deselecting empties the grid.
    doc->deselect();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(Grid, PlotsOwnTypeReplacesTheStandardOne)
{
    CategoryTranslator tr;
    QCoreApplication::installTranslator(&tr);
    // The entity is read as a plain ampersand, so the name matches the translator's text. The last
    // category has only a nested one, whose single entry has an unknown type. Nothing usable
    // remains, and neither gets a row.
    ownType("<PropCat Name=\"Camera &amp; Light\"><PropInfo Dom=\"LineStyle\" Type=\"LineStyle\"/></PropCat>"
            "<PropCat Name=\"lines\"><PropInfo Dom=\"LineColorType\" Type=\"ColorType\"/></PropCat>"
            "<PropCat Name=\"Empty\"><PropCat Name=\"Inner\"><PropInfo Dom=\"LineWidth\" Type=\"NoSuchType\"/>"
            "</PropCat></PropCat>");
    {
        // Rows are built when the element is selected, so this is where the warning has to appear.
        Warnings w;
        select(function);
        EXPECT_EQ(w.texts(), QStringList({"Error in PropInfo: error in property 'LineWidth'."}));
    }
    // The translator is gone before the titles are read, yet the translated one still shows.
    // Category names are therefore translated while the rows are built, not each time they are
    // asked for.
    QCoreApplication::removeTranslator(&tr);
    EXPECT_EQ(titles(), QStringList({"Kamera & Licht", "lines"}));
    EXPECT_EQ(titles(model.index(1, 0)), QStringList({"LineColorType"}));
}

TEST_F(Grid, BrokenCatalogueEntriesAreReported)
{
    // Builds one catalogue entry. A null argument leaves its attribute out, which differs from an
    // empty one.
    auto info = [this](const char* dom, const char* type, const char* enumText) {
        MDom::Element* e = doc->createElement(tok_PropInfo);
        if (dom)
            e->setAttribute(tok_Dom, Mut::TokenVariant(Mut::Token(dom, true)));
        if (type)
            e->setAttribute(tok_Type, Mut::TokenVariant(Mut::Token(type, true)));
        if (enumText)
            e->setAttribute(tok_Enum, Mut::FixedStringVariant(Mut::FixedStringBase<char>(enumText)));
        return e;
    };
    Mut::Ref<MDom::Element> cat = doc->createElement(tok_PropCat);
    cat->setAttribute(tok_Name, Mut::FixedStringVariant(Mut::FixedStringBase<char>("Lines")));
    Mut::Ref<MDom::Element> noDom = info(nullptr, "LineStyle", nullptr);
    cat->appendChild(noDom);
    // An enumeration of blanks has no items and is an error. In the next entry a run of blanks
    // separates like a single one, so "a  b   c" gives three items.
    cat->appendChild(info("Foo", "Enum", "   "));
    cat->appendChild(info("Bar", "Enum", "a  b   c"));
    cat->appendChild(info("Visible", "NoSuchType", nullptr));
    {
        Warnings w;
        PlotPropertyRoot root(&model);
        // The test owns the category. The root is declared before it and so outlives it.
        std::unique_ptr<PlotPropertyCategory> c(
            PlotPropertyCategory::make(&root, static_cast<PropCat*>(cat.get()), false));
        ASSERT_TRUE(c);
        EXPECT_EQ(w.texts(), QStringList({"Error in PropInfo: property 'Dom' missing.",
                                          "Error in PropInfo: error in property 'Foo'.",
                                          "Error in PropInfo: error in property 'Visible'."}));
        // Enum "a  b   c": three items.
        ASSERT_EQ(c->size(), 1);
        EnumProperty* e = dynamic_cast<ExplicitEnumProperty*>(c->at(0));
        ASSERT_TRUE(e);
        std::unique_ptr<QWidget> w2(e->createEditor(nullptr));
        QComboBox* combo = qobject_cast<QComboBox*>(w2.get());
        ASSERT_EQ(combo->count(), 3);
        // Joining the texts also shows that no item is empty or carries a blank.
        EXPECT_EQ(combo->itemText(0) + combo->itemText(1) + combo->itemText(2), "abc");
    }
    {
        // Style mode prints nothing.
        Warnings w;
        PlotPropertyRoot root(&model);
        std::unique_ptr<PlotPropertyCategory> c(
            PlotPropertyCategory::make(&root, static_cast<PropCat*>(cat.get()), true));
        EXPECT_TRUE(w.texts().isEmpty()) << w.texts().join("|").toStdString();
    }
}

TEST_F(Grid, DefaultStyleUnderGroup3dShowsTheStyleOf3d)
{
    select(find(canvas, tok_ObjStyle));
    ASSERT_TRUE(model.element());
    // The rows are those of ObjStyle3d that can be defaults.
    QStringList expected;
    // Works out the expected titles straight from the standard type, passing over options and the
    // attributes that make no sense as a default. Nodes that are no PropInfo are taken as
    // categories and searched in turn.
    std::function<void(MDom::Node*)> walk = [&](MDom::Node* n) {
        for (MDom::Node* c = n->firstChild(); c; c = c->nextSibling()) {
            if (PropInfo* i = dynamic_cast<PropInfo*>(c)) {
                const Mut::Token dom = i->getDom();
                if (!i->getOpt().isNull() || dom == tok_Name || dom == tok_Visible || dom == tok_Expr ||
                    dom == tok_ExprSeq || dom == tok_ColorFunc || dom == tok_Prop)
                    continue;
                // Style mode gives null for an entry it cannot show, and then no row is expected.
                // What it does return belongs to the caller.
                if (PlotProperty* p = PlotProperty::make(nullptr, i, true)) {
                    expected << p->title();
                    delete p;
                }
            } else {
                walk(c);
            }
        }
    };
    // The selected style has type Default, which says nothing about dimension. Standing under a
    // Group3d makes it use the entries of ObjStyle3d.
    walk(doc->getStdObjType(tok_ObjStyle3d));
    QStringList shown;
    std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            // Categories have no property behind them and are left out. The walk goes depth first
            // like the one over the catalogue, so the two lists can be compared in order.
            if (model.rowCount(i) == 0 && static_cast<PlotPropertyNode*>(i.internalPointer())->asProperty())
                shown << i.data().toString();
            rows(i);
        }
    };
    rows(QModelIndex());
    // Two empty lists would be equal as well, so this keeps the comparison below meaningful.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(shown.contains("Visible"));
}

TEST_F(Grid, LineStyleEditsAreOneUndoStepAndUnchangedEditorsWriteNothing)
{
    select(function);
    PlotProperty* p = property("LineStyle");
    ASSERT_TRUE(p);
    std::unique_ptr<QWidget> w(p->createEditor(nullptr));
    QComboBox* combo = qobject_cast<QComboBox*>(w.get());
    p->setEditorData(combo);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0) + "," + combo->itemText(1) + "," + combo->itemText(2), "Solid,Dashed,Dotted");
    EXPECT_EQ(combo->currentText(), "Dashed");
    // Moving through the row writes nothing.
    p->getEditorData(combo);
    EXPECT_FALSE(doc->canUndo());
    edit(p, [](QComboBox* c) { choose(c, "Dotted"); });
    PlotElement* f = static_cast<PlotElement*>(function);
    EXPECT_EQ(tokenOf(f, tok_LineStyle), "Dotted");
    EXPECT_EQ(property("LineStyle")->data(Qt::DisplayRole).toString(), "Dotted");
    doc->undo();
    EXPECT_EQ(tokenOf(f, tok_LineStyle), "Dashed");
    // One undo brought back the old style and emptied the stack, so the edit was a single step.
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(Grid, LeavingFunctionalColoursMarksThePlotInconsistent)
{
    select(function);
    PlotProperty* p = property("LineColorType");
    ASSERT_TRUE(p);
    edit(p, [](QComboBox* c) { choose(c, "Flat"); });
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineColorType), "Flat");
    // The mark climbs from the function over the coordinate system and the scene to the canvas.
    // The loop stops at the document, which is no element.
    for (MDom::Node* n = function; n != doc; n = n->parentNode())
        EXPECT_FALSE(consistent(n->asElement())) << n->nodeName().text();
    // The value and the marks on the ancestors come back together, so they were written as one
    // step.
    doc->undo();
    for (MDom::Node* n = function; n != doc; n = n->parentNode())
        EXPECT_TRUE(consistent(n->asElement())) << n->nodeName().text();
    edit(property("LineColorType"), [](QComboBox* c) { choose(c, "Flat"); });
    doc->undo();
    // From Functional to Flat marked; from Flat to Rainbow does not.
    static_cast<PlotElement*>(function)->setProperty(tok_LineColorType, Mut::TokenVariant(tok_Flat));
    doc->clearUndoStack();
    edit(property("LineColorType"), [](QComboBox* c) { choose(c, "Rainbow"); });
    EXPECT_TRUE(consistent(function) && consistent(canvas));
}

TEST_F(Grid, LayoutMovesTheScenesInOneUndoStep)
{
    select(canvas);
    PlotProperty* p = property("Layout");
    ASSERT_TRUE(p);
    MDom::Element* scene = find(canvas, tok_Scene2d);
    // Gives -1.0 if the scene has no numeric position. It is read at each call, because the layout
    // change rewrites it.
    auto left = [&] {
        const Mut::Variant v = static_cast<PlotElement*>(scene)->getProperty(tok_Left);
        return Mut::dynamicCast<Mut::DoubleVariant>(&v) ? Mut::dynamicCast<Mut::DoubleVariant>(&v)->val() : -1.0;
    };
    const double before = left();
    // The current layout writes nothing.
    edit(p, [](QComboBox* c) { choose(c, "Absolute"); });
    EXPECT_FALSE(doc->canUndo());
    edit(p, [](QComboBox* c) { choose(c, "Relative"); });
    EXPECT_EQ(static_cast<Canvas*>(canvas)->getLayout(), tok_Relative);
    EXPECT_NE(left(), before);
    doc->undo();
    EXPECT_EQ(static_cast<Canvas*>(canvas)->getLayout(), tok_Absolute);
    // The exact old number returns, so the undo restores the stored position instead of computing
    // it back from the relative one.
    EXPECT_EQ(left(), before);
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(Grid, OptionChildIsAppendedOnceAndEditsStayApart)
{
    // The first entry is an option: its value lives in a child element of the function, not in an
    // attribute, and its row is titled by Opt. The second offers Circles, which the attribute
    // itself does not accept.
    ownType("<PropCat Name=\"Lines\"><PropInfo Dom=\"Prop\" Opt=\"Hatch\" Type=\"Enum\" Enum=\"up down\"/>"
            "<PropInfo Dom=\"LineStyle\" Type=\"Enum\" Enum=\"Solid Circles Dotted\" Recalc=\"1\"/></PropCat>");
    select(function);
    EnumProperty* opt = dynamic_cast<EnumProperty*>(property("Hatch"));
    ASSERT_TRUE(opt);
    // Nothing stored: the combo shows its first item, and keeping it writes nothing.
    edit(opt, [](QComboBox*) {});
    EXPECT_FALSE(doc->canUndo());
    edit(opt, [](QComboBox* c) { choose(c, "down"); });
    MDom::Element* child = opt->findPropertyChild();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->parentNode(), function);
    EXPECT_STREQ(opt->modelOptProperty(), "down");
    // Hatch has no Recalc in its entry, but writing the option marks the function all the same.
    EXPECT_FALSE(consistent(function));
    // The child count must stay the same when the value changes, which shows that the existing
    // child is rewritten and no second one is added.
    const unsigned children = function->items();
    edit(opt, [](QComboBox* c) { choose(c, "up"); });
    EXPECT_EQ(function->items(), children);
    EXPECT_STREQ(opt->modelOptProperty(), "up");
    doc->undo();
    EXPECT_STREQ(opt->modelOptProperty(), "down");
    doc->undo();
    // The first undo brought back "down". The second takes the child away again, together with the
    // mark.
    EXPECT_FALSE(opt->findPropertyChild());
    EXPECT_TRUE(consistent(function));

    // Choosing the item shown for a missing value explicitly writes it.
    edit(opt, [](QComboBox* c) { choose(c, "up"); });
    EXPECT_STREQ(opt->modelOptProperty(), "up");
    doc->undo();

    // A refused write (Circles is no line style) marks nothing, shows the
    // stored value again and leaves the next edit its own step.
    PlotProperty* style = property("LineStyle");
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    edit(style, [](QComboBox* c) { choose(c, "Circles"); });
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dashed");
    EXPECT_TRUE(consistent(function));
    EXPECT_FALSE(doc->canUndo());
    // The single dataChanged makes the view read the cell again, so the refused text does not stay
    // on screen.
    EXPECT_EQ(cells.count(), 1);
    edit(style, [](QComboBox* c) { choose(c, "Dotted"); });
    EXPECT_FALSE(consistent(function));
    // A refused edit between two good ones. The undo after Solid gives Dotted and the next one
    // Dashed, so the refusal neither left a step nor joined its neighbours.
    edit(style, [](QComboBox* c) { choose(c, "Circles"); });
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dotted");
    edit(style, [](QComboBox* c) { choose(c, "Solid"); });
    doc->undo();
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dotted");
    doc->undo();
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dashed");
    EXPECT_TRUE(consistent(function));
}

TEST(PropInfoFile, LinesAreCutAtTheirFirstColon)
{
    // "LineWidth:Width: in mm" keeps its second colon in the value, and the line without a colon
    // is skipped. Blanks around a key belong to it, and of the two lines for A the later one wins.
    // Three entries remain.
    QByteArray text("LineWidth:Width: in mm\n no colon\n Key :x\nA:1\nA:2\n");
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    QHash<QString, QString> infos;
    PlotProperty::readInfos(&buffer, infos);
    EXPECT_EQ(infos.value("LineWidth"), "Width: in mm");
    EXPECT_EQ(infos.value(" Key "), "x");
    EXPECT_EQ(infos.value("A"), "2");
    EXPECT_EQ(infos.size(), 3);
}

namespace {

// A line style edited by the test, read-only or through a "..." dialog
// holding one line edit.
class TestLineStyle : public PlotProperty {
public:
    TestLineStyle(PropInfo* info, PlotPropertyCategory* parent, bool readOnly)
        : PlotProperty(info, parent), readOnly(readOnly)
    {}
    bool isReadOnly() const override { return readOnly; }
    // Both variants edit LineStyle like the catalogue's own row, so they need titles of their own
    // for row() to find them.
    QString title() const override { return readOnly ? "Fixed" : "Dialog"; }
    QVariant data(int role) const override
    {
        // Read from the element at each call instead of being kept, so an undo shows without
        // further work.
        const Mut::Variant v = modelDomProperty();
        const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
        return role == Qt::DisplayRole && t ? QString::fromUtf8(t->val().text()) : QVariant();
    }
    QWidget* createEditor(QWidget* parent) override
    {
        QDialog* dlg = new QDialog(parent);
        new QLineEdit(dlg);
        return new PlotPropertyBttn(this, dlg, parent);
    }
    // The button has no value to load. The dialog gets it in setDialogData() instead.
    void setEditorData(QWidget*) const override {}
    void setDialogData(QDialog* dialog) const override
    {
        dialog->findChild<QLineEdit*>()->setText(data(Qt::DisplayRole).toString());
    }
    void editorDataChanged(QWidget*) override { ++changes; }
    void getEditorData(QWidget* editor) override
    {
        PlotPropertyBttn* b = qobject_cast<PlotPropertyBttn*>(editor);
        // Without an accepted dialog there is nothing to commit, so leaving the row writes
        // nothing.
        if (!b || !b->isModified())
            return;
        const QString text = b->editor()->findChild<QLineEdit*>()->text();
        // Text that is no known token gives a null token and is not written.
        const Mut::Token t = Mut::Token::find(text.toUtf8().constData());
        if (!t.isNull())
            setModelDomProperty(Mut::TokenVariant(t));
    }

    bool readOnly;
    int changes = 0;
};

struct XvfbGrid : Grid {
    // Adds a test property to the first category (before a view shows it).
    TestLineStyle* addTestProperty(bool readOnly)
    {
        info = doc->createElement(tok_PropInfo);
        info->setAttribute(tok_Dom, Mut::TokenVariant(tok_LineStyle));
        PlotPropertyCategory* cat = model.root()->at(0)->asCategory();
        // The property refers to the entry, which belongs to no tree, so the fixture's reference
        // keeps it alive. A second call would replace that reference, so a test can add one such
        // property at most.
        TestLineStyle* p = new TestLineStyle(static_cast<PropInfo*>(info.get()), cat, readOnly);
        cat->add(p);
        return p;
    }
    void show(PlotPropertiesView& view)
    {
        view.resize(400, 500);
        view.expandAll();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    Mut::Ref<MDom::Element> info;
};

}  // namespace

TEST_F(XvfbGrid, KeysMoveEditAndAskForHelp)
{
    select(function);
    addTestProperty(true);
    PlotPropertiesView view(&model);
    show(view);
    const QModelIndex style = row("LineStyle");
    click(view, style);
    QComboBox* combo = qobject_cast<QComboBox*>(view.indexWidget(value(style)));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), "Dashed");
    // Keys go to the focused widget, and the editor has to receive them first for the delegate's
    // filter to be tested.
    combo->setFocus();

    // F1 asks the help window for the row's title.
    helpRequests().clear();
    QTest::keyClick(combo, Qt::Key_F1);
    EXPECT_EQ(helpRequests(), QStringList({"LineStyle"}));

    // Up and Down go to the view, with Ctrl to the editor.
    QKeyEvent ctrlDown(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QObject* delegate = view.itemDelegate();
    // The filter is called directly to see its answer: false lets the combo box have the key, true
    // means the delegate has dealt with it.
    EXPECT_FALSE(delegate->eventFilter(combo, &ctrlDown));
    EXPECT_TRUE(delegate->eventFilter(combo, &down));
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::qWait(20);
    EXPECT_EQ(view.currentIndex().row(), style.row() + 1);
    EXPECT_NE(view.currentIndex().data(HelpCommandRole).toString(), "LineStyle");
    // The editor was closed by moving on without a choice, so no undo step may appear.
    EXPECT_FALSE(doc->canUndo());

    // A read-only row is selectable but opens no editor.
    const QModelIndex fixed = row("Fixed");
    ASSERT_TRUE(fixed.isValid());
    click(view, fixed);
    EXPECT_EQ(view.currentIndex().row(), fixed.row());
    EXPECT_TRUE(view.selectionModel()->isSelected(fixed));
    EXPECT_FALSE(view.indexWidget(value(fixed)));
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(XvfbGrid, HeaderWidthAndHelpTextsPersist)
{
    select(function);
    {
        PlotPropertiesView view(&model);
        show(view);
        // The view goes out of scope right after this, and the next one must find the width
        // without knowing the first.
        view.header()->resizeSection(0, 137);
    }
    doc->deselect();
    select(function);
    PlotPropertiesView view(&model);
    EXPECT_EQ(view.header()->sectionSize(0), 137);

    // The shipped help line of the row's title.
    QFile file(QStringLiteral(KALIX_UI_SOURCE "/propinfo.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QHash<QString, QString> infos;
    PlotProperty::readInfos(&file, infos);
    // Makes sure the shipped file has this line. Otherwise an empty text would match an empty text
    // below.
    ASSERT_FALSE(infos.value("LineStyle").isEmpty());
    QString shown;
    QObject receiver;
    // The receiver is declared after the string it helps to fill, so it dies first and ends the
    // connection while the string still exists.
    QObject::connect(&model, &PlotPropertiesModel::infoChanged, &receiver, [&](const QString& t) { shown = t; });
    model.currentChanged(row("LineStyle"));
    EXPECT_EQ(shown, infos.value("LineStyle"));
    model.currentChanged(QModelIndex());
    EXPECT_EQ(shown, "");
}

TEST_F(XvfbGrid, DialogButtonOutlivesFocusLossAndBatchChanges)
{
    select(function);
    TestLineStyle* p = addTestProperty(false);
    PlotPropertiesView view(&model);
    show(view);
    const QModelIndex dialogRow = row("Dialog");
    click(view, dialogRow);
    // A guarded pointer, which turns null if the view deletes the editor. The later checks use
    // this to see whether the button survived.
    QPointer<PlotPropertyBttn> button = qobject_cast<PlotPropertyBttn*>(view.indexWidget(value(dialogRow)));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "...");
    EXPECT_FALSE(button->isEditing());

    int runs = 0;
    bool sawInterface = false;
    QString seen;
    {
        // The callback acts as the user while click() below is held up by the open dialog. It
        // answers the first run with accept and the second with reject.
        ModalWatcher watcher([&](QWidget* w) {
            QDialog* dlg = qobject_cast<QDialog*>(w);
            if (!dlg || !button)
                return;
            QLineEdit* line = dlg->findChild<QLineEdit*>();
            seen = line->text();
            sawInterface = button->isEditing() && qobject_cast<ModalPropertyEditorInterface*>(button.data()) &&
                           button->qt_metacast("com.quorvel.kalix.ModalPropertyEditorInterface");
            // Losing the focus normally closes an editor in a view. While its dialog runs, the
            // button must stay.
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(button, &out);
            if (++runs == 1) {
                line->setText("Dotted");
                // A replot: the view selects the function again.
                doc->beginBatchChanges();
                doc->endBatchChanges();
                doc->selectElement(function);
                dlg->accept();
            } else {
                line->setText("Solid");
                dlg->reject();
            }
        });
        button->click();
        ASSERT_TRUE(button);
        EXPECT_TRUE(sawInterface);
        EXPECT_EQ(seen, "Dashed");
        EXPECT_TRUE(button->isModified());
        // Accepting reports the change once. The rejected second run below leaves the count at 1.
        EXPECT_EQ(p->changes, 1);
        // The second run shows the dialog as the first one left it.
        button->click();
        // The line still holds the first run's text and not the stored "Dashed", so the dialog is
        // filled from the property just once.
        EXPECT_EQ(seen, "Dotted");
        EXPECT_EQ(p->changes, 1);
    }
    EXPECT_EQ(runs, 2);
    // Gives a delayed deletion the chance to happen before the button is checked again.
    QTest::qWait(20);
    // The batch kept the element and its tree: the editor is still open.
    ASSERT_TRUE(button);
    EXPECT_EQ(model.element(), function);
    // The reject restored nothing in the dialog but keeps the accepted value.
    button->editor()->findChild<QLineEdit*>()->setText("Dotted");
    button->setFocus();
    // Return commits through getEditorData(), which still finds the button modified by the first
    // run and writes the text now in the dialog.
    QTest::keyClick(button, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dotted");
    doc->undo();
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dashed");
}

TEST_F(XvfbGrid, UserPicksDottedForTheSelectedFunction)
{
    PlotPropertiesView view(&model);
    show(view);
    EXPECT_EQ(model.rowCount(), 0);
    select(function);
    // show() expanded an empty grid. The rows came with the selection and have to be opened now to
    // get a rectangle that can be clicked.
    view.expandAll();
    QTest::qWait(20);
    const QModelIndex style = row("LineStyle");
    ASSERT_TRUE(style.isValid());
    EXPECT_EQ(value(style).data().toString(), "Dashed");
    const QImage shot = view.grab().toImage();
    if (const char* dir = std::getenv("KXLUMO_KEEP_OUTPUT"))
        shot.save(QString::fromUtf8(dir) + "/property_grid.png");
    // Some dark text on the light rows.
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 80;
    EXPECT_GT(dark, 100);

    click(view, style);
    QComboBox* combo = qobject_cast<QComboBox*>(view.indexWidget(value(style)));
    ASSERT_TRUE(combo);
    combo->setFocus();
    // Both Dashed and Dotted begin with D. The typed letters together fit only Dotted, which the
    // combo box finds by its keyboard search.
    QTest::keyClicks(combo, "Dot");
    EXPECT_EQ(combo->currentText(), "Dotted");
    QTest::keyClick(combo, Qt::Key_Return);
    QTest::qWait(20);
    // Return has also closed the editor, so the value read next comes from the model and not from
    // a combo box still open.
    EXPECT_FALSE(view.indexWidget(value(style)));
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dotted");
    EXPECT_EQ(value(row("LineStyle")).data().toString(), "Dotted");
    doc->undo();
    EXPECT_EQ(tokenOf(static_cast<PlotElement*>(function), tok_LineStyle), "Dashed");
    EXPECT_FALSE(doc->canUndo());
}
