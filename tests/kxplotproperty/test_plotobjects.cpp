// The object tree and the object browser pane over real plot documents:
// rows, names, icons and help of the tree, selection both ways, renaming as
// an undo step, hiding the defaults, and a user editing a line width.
#include "plotgrid_test.h"
#include "LUMO/property/ploteditpane.h"
#include "LUMO/property/plotobjectsview.h"
#include "LUMO/property/plotproperties.h"
#include "LUMO/property/plotpropertiesview.h"
#include "plot/plot_element.h"
#include "plot/plot_tokens.h"
#include "uicore/command.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <vector>

using namespace PlotDom;
using namespace LumoTest;

namespace {

// The canvas holds its style first and the scene second, with no whitespace between them, which is
// why tests reach the scene through firstChild()->nextSibling(). The group holds two styles, so
// index 1 in find() picks the one of type Default.
const char* const plotXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"200\" Height=\"100\" Layout=\"Absolute\">"
    "<Scene2dStyle/>"
    "<Scene2d Left=\"20\" Bottom=\"10\" Width=\"100\" Height=\"50\"><ObjStyle Type=\"Function2d\"/>"
    "<CoordinateSystem2d>"
    "<Obj2d Type=\"Function2d\" LineWidth=\"0.35\"></Obj2d>"
    "<Group2d Name=\"g\"><ObjStyle Type=\"Function2d\"/><ObjStyle Type=\"Default\"/>"
    "<Obj2d Type=\"Point2d\"/></Group2d>"
    "</CoordinateSystem2d></Scene2d>"
    "</Canvas>\n";

// An unnamed element and a name stored as another variant type both give an empty string. The
// bytes are decoded with the local 8-bit encoding, so the comparison with an accented name further
// down needs a locale that can hold it.
QString nameOf(MDom::Element* e)
{
    const Mut::Variant v = e->getAttribute(tok_Name);
    const Mut::FixedStringVariant* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v);
    return s ? QString::fromLocal8Bit(s->val().text()) : QString();
}

// Returns -1 when the value is no double, so a missing width fails the comparison with 0.35 or
// 0.75. The cast is unchecked: e must be a PlotElement.
double lineWidth(MDom::Element* e)
{
    const Mut::Variant v = static_cast<PlotElement*>(e)->getProperty(tok_LineWidth);
    const Mut::DoubleVariant* d = Mut::dynamicCast<Mut::DoubleVariant>(&v);
    return d ? d->val() : -1;
}

// The rows of the whole tree, depth first, indented by depth.
QStringList rows(const QAbstractItemModel& m, const QModelIndex& parent = QModelIndex(),
                 const QString& indent = QString())
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        // One space is added per level: the canvas has none, "  CoordinateSystem2d" is two levels
        // below it and "    Point2d" four. The expected lists thus check parentage as well as
        // order.
        out << indent + i.data().toString();
        out << rows(m, i, indent + QLatin1Char(' '));
    }
    return out;
}

// Reports of the model tester while it lives. The tree's invisible root is
// enabled, which the tester's convention does not expect.
struct ModelTestReports {
    // The handler is process-wide, so the old one is kept and put back at the end. Nested handlers
    // have to be undone in reverse order, or a dead one would be reinstalled.
    ModelTestReports() { previous = qInstallMessageHandler(&ModelTestReports::handle); }
    ~ModelTestReports() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The tester logs under this category, and its messages become failures of the running
        // test, apart from the one about the root. Messages of other categories go to stderr,
        // except debug output, which is dropped.
        if (qstrcmp(context.category, "qt.modeltest") == 0) {
            if (!text.contains("flags == Qt::ItemIsDropEnabled"))
                ADD_FAILURE() << text.toStdString();
        } else if (type != QtDebugMsg) {
            fprintf(stderr, "%s\n", qPrintable(text));
        }
    }
    QtMessageHandler previous;
};

// Gives each test a freshly read document, a model over it and a tester watching that model. Tests
// ask at() for indexes again after a reset, because a reset makes earlier ones invalid.
struct Objects : ::testing::Test {
    void SetUp() override
    {
        // The model reads the stored choice when it is constructed, so the settings of an earlier
        // test have to go before the model is made.
        QSettings().remove(QStringLiteral("plot"));
        R2dTest::readInto(doc, plotXml);
        canvas = doc->documentElement();
        function = find(canvas, tok_Obj2d);
        group = find(canvas, tok_Group2d);
        model.reset(new PlotObjectsModel);
        // Attached before the document is set, so the reset that brings the rows is checked too.
        // In Warning mode a violation is logged instead of aborting, and the message handler turns
        // the log line into a failure.
        tester.reset(new QAbstractItemModelTester(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning));
        model->setDocument(doc);
    }
    void TearDown() override
    {
        // The tester refers to the model, so it goes first.
        tester.reset();
        model.reset();
    }
    QModelIndex at(MDom::Node* n) { return model->index(n); }
    // The rows with children, from the canvas down to the group.
    std::vector<MDom::Node*> branches()
    {
        // Parents come before their children, so expanding in this order works from the top down.
        // The list is built from the fixture's pointers at each call and is usable only while
        // these belong to the current tree.
        return {canvas, canvas->firstChild()->nextSibling(), function->parentNode(), group};
    }

    Mut::Ref<PlotDocument> doc = new PlotDocument;
    // Plain pointers into the tree of doc. Reading the XML again replaces the elements, so a test
    // that reloads has to look up those it still uses.
    MDom::Element* canvas = nullptr;
    MDom::Element* function = nullptr;
    MDom::Element* group = nullptr;
    ModelTestReports reports;
    std::unique_ptr<PlotObjectsModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

TEST_F(Objects, RowsNamesIconsAndHelpFollowHideDefaults)
{
    ASSERT_TRUE(model->hideDefaults());
    // Hiding the defaults takes away the canvas's Scene2dStyle and the scene's own style, but the
    // two styles inside the group stay. A style of type Default reads "Object Defaults", one of
    // type Function2d reads "Function2d Defaults".
    EXPECT_EQ(rows(*model), QStringList({"Canvas", " Scene2d", "  CoordinateSystem2d", "   Function2d",
                                         "   g", "    Function2d Defaults", "    Object Defaults",
                                         "    Point2d"}));
    const QModelIndex f = at(function);
    EXPECT_EQ(f.data(HelpContextRole).toString(), "plot::Function2d");
    EXPECT_FALSE(f.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(PlotObjectsModel::nodePixmap(function).size(), QSize(16, 16));
    // A picture asked for again is the one decoded the first time; a name
    // without a picture stays empty.
    EXPECT_EQ(PlotObjectsModel::getPixmap("scene").cacheKey(),
              PlotObjectsModel::getPixmap("scene").cacheKey());
    EXPECT_FALSE(PlotObjectsModel::getPixmap("scene").isNull());
    EXPECT_TRUE(PlotObjectsModel::getPixmap("no-such-picture").isNull());
    const QModelIndex defaults = at(find(group, tok_ObjStyle, 1));
    EXPECT_EQ(defaults.data().toString(), "Object Defaults");
    // A style of type Default belongs to no single object type and so has an empty help context.
    // The F1 test below relies on this.
    EXPECT_EQ(defaults.data(HelpContextRole).toString(), "");
    EXPECT_EQ(at(find(group, tok_ObjStyle)).data(HelpContextRole).toString(), "plot::Function2d");
    EXPECT_EQ(at(group).data(HelpContextRole).toString(), "plot::Group2d");
    EXPECT_EQ(at(canvas).data(HelpContextRole).toString(), "plot::Canvas");
    // Style rows refuse renaming, while the canvas row can be edited although it has no name yet.
    EXPECT_FALSE(model->flags(defaults) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(at(canvas)) & Qt::ItemIsEditable);

    // Every icon of the tree is there.
    for (const char* icon : {"curve", "function2d", "field", "surface", "camera", "light",
                             "clippingbox", "arrow", "text", "line", "point", "circle", "rectangle",
                             "box", "cone", "sphere", "hatch", "polygon", "group", "transform",
                             "coordsys", "scene", "canvas", "default"})
        EXPECT_FALSE(PlotObjectsModel::getPixmap(icon).isNull()) << icon;

    // Shown defaults: the scene's styles appear, named and helped by their scene.
    doc->selectElement(function);
    // Created after the first rows were read, so it counts just the resets made by switching. The
    // function was selected beforehand to give the deselection checked below something to clear.
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    model->setHideDefaults(false);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(doc->selectedElement(), nullptr);
    EXPECT_FALSE(QSettings().value("plot/hidedefaults").toBool());
    EXPECT_EQ(rows(*model).mid(0, 4), QStringList({"Canvas", " 2D Scene Defaults", " Scene2d",
                                                   "  Function2d Defaults"}));
    const QModelIndex sceneStyle = at(find(canvas, tok_Scene2dStyle));
    // With defaults shown the style takes row 0 and pushes the scene to row 1. The rows inside the
    // coordinate system keep their numbers, as the checks on function and group show.
    EXPECT_EQ(sceneStyle.row(), 0);
    EXPECT_EQ(sceneStyle.data(HelpContextRole).toString(), "plot::Scene2d");
    EXPECT_FALSE(model->flags(sceneStyle) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(sceneStyle) & Qt::ItemIsSelectable);
    EXPECT_EQ(at(function).row(), 0);
    EXPECT_EQ(at(group).row(), 1);
    // A new model starts from the stored choice.
    EXPECT_FALSE(PlotObjectsModel().hideDefaults());
    model->setHideDefaults(true);
    EXPECT_EQ(resets.count(), 2);
    // Setting the value it already has causes no second reset, so views keep their state.
    model->setHideDefaults(true);
    EXPECT_EQ(resets.count(), 2);
}

TEST_F(Objects, NamesFollowTheDocumentAndRenamesAreUndoSteps)
{
    // This index is used to the end of the test, which works only because a changed name is
    // announced by dataChanged. If renaming rebuilt the tree, f would be stale.
    const QModelIndex f = at(function);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    function->setAttribute(tok_Name, Mut::FixedStringVariant(Mut::FixedStringBase<char>("f")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), f);
    EXPECT_EQ(f.data().toString(), "f");
    // Other attributes do not touch the tree.
    function->setAttribute(tok_LineWidth, Mut::DoubleVariant(1.0));
    EXPECT_EQ(changed.count(), 1);

    // Drops what the direct attribute changes may have recorded, so that canUndo() below speaks
    // for setData() alone.
    doc->clearUndoStack();
    // An empty string and an invalid variant are both refused, so a name cannot be erased through
    // the tree.
    for (const QVariant& refused : {QVariant(QString()), QVariant()}) {
        EXPECT_FALSE(model->setData(f, refused));
        EXPECT_EQ(nameOf(function), "f");
    }
    // Refused for two different reasons: the first row is a style, and the second call names a
    // role that is not the edit role.
    EXPECT_FALSE(model->setData(at(find(group, tok_ObjStyle)), "x"));
    EXPECT_FALSE(model->setData(f, "x", Qt::DisplayRole));
    EXPECT_FALSE(doc->canUndo());

    // The accented letter checks that the name survives the way from QString to the stored bytes
    // and back.
    EXPECT_TRUE(model->setData(f, QString::fromUtf8("sin\u00e9")));
    EXPECT_EQ(nameOf(function), QString::fromUtf8("sin\u00e9"));
    EXPECT_EQ(f.data().toString(), QString::fromUtf8("sin\u00e9"));
    // Undone as one step, apart from any edit before it.
    doc->undo();
    EXPECT_EQ(nameOf(function), "f");
    EXPECT_EQ(f.data().toString(), "f");
}

// Objects of one type differ in their rows: a name, else the legend text,
// else the expression that defines them; a changed expression shows.
TEST_F(Objects, ObjectRowsShowWhatTellsThemApart)
{
    const QModelIndex f = at(function);
    // With no name, no legend and no expression, the type is what remains to show.
    EXPECT_EQ(f.data().toString(), "Function2d");
    Mut::Ref<MDom::Element> expr(doc->createElement(tok_Expr));
    static_cast<PlotElement*>(expr.get())->setAttributeString(tok_Opt, "Function");
    expr->appendChild(doc->createTextNode("sin(x)"));
    function->appendChild(expr.get());
    // Appending a child changes the structure, so the index is asked for again instead of reusing
    // f.
    EXPECT_EQ(at(function).data().toString(), "sin(x)");
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Editing the text of an existing child does not change the structure, so one dataChanged is
    // enough. The line break becomes a space, "x^2\n+ 1" giving "x^2 + 1", which keeps the row on
    // one line.
    expr->firstChild()->asText()->setData("x^2\n+ 1");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(at(function).data().toString(), "x^2 + 1");

    Mut::Ref<MDom::Element> legend(doc->createElement(tok_LegendText));
    legend->appendChild(doc->createTextNode("parabola"));
    function->appendChild(legend.get());
    // The expression is still there, but the legend text ranks above it. The name set next ranks
    // above both.
    EXPECT_EQ(at(function).data().toString(), "parabola");
    function->setAttribute(tok_Name, Mut::FixedStringVariant(Mut::FixedStringBase<char>("f")));
    EXPECT_EQ(at(function).data().toString(), "f");
}

TEST_F(Objects, SelectionTravelsBothWays)
{
    // The selection model belongs to the objects model, so both directions can be tested without a
    // view.
    QItemSelectionModel* sel = model->selectionModel();
    sel->select(at(group), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(doc->selectedElement(), group);
    doc->selectElement(function);
    ASSERT_EQ(sel->selectedIndexes().size(), 1);
    EXPECT_EQ(sel->selectedIndexes()[0], at(function));
    doc->deselect();
    EXPECT_TRUE(sel->selectedIndexes().isEmpty());
    // Selected again first, because the deselection above left nothing for clearSelection() to
    // carry to the document.
    sel->select(at(function), QItemSelectionModel::ClearAndSelect);
    sel->clearSelection();
    EXPECT_EQ(doc->selectedElement(), nullptr);
    // A rebuild keeps the document's selection shown.
    doc->selectElement(group);
    // Calling the hook directly forces the rebuild without running a batch.
    model->afterBatchChanges();
    ASSERT_EQ(sel->selectedIndexes().size(), 1);
    EXPECT_EQ(sel->selectedIndexes()[0], at(group));
}

TEST_F(Objects, StructureChangesRebuildAndDocumentsComeAndGo)
{
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    MDom::Element* point = find(group, tok_Obj2d);
    group->removeChild(point);
    // How many resets one removal causes is left open. What counts is that the tree was rebuilt
    // and the group is down from three children to its two styles.
    EXPECT_GE(resets.count(), 1);
    EXPECT_EQ(model->rowCount(at(group)), 2);

    Mut::Ref<PlotDocument> empty = new PlotDocument;
    model->setDocument(empty);
    // A document that has read nothing has no canvas and therefore no rows, and index() has to
    // cope with that.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->index(0, 0).isValid());
    model->setDocument(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
    // With no document set, asking for a node must still be harmless: the index has no valid
    // parent.
    EXPECT_FALSE(model->index(function).parent().isValid());
    model->setDocument(doc);
    EXPECT_EQ(model->rowCount(), 1);
}

// --- widgets ---------------------------------------------------------------

// Stands for the shell's main window, known to the pane by its class name.
class MainWindow : public QWidget {
    Q_OBJECT
public slots:
    // Being a slot, it can be found by name through the meta-object. It only counts its calls.
    void updateCommandStates() { ++updates; }

public:
    int updates = 0;
};

namespace {

struct XvfbObjects : Objects {
    void click(QAbstractItemView& view, const QPoint& at)
    {
        // Item views take mouse events on their viewport, and visualRect() gives viewport
        // coordinates, so both fit together. The short wait lets queued work finish before the
        // test looks at the result.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(20);
    }
};

}  // namespace

TEST_F(XvfbObjects, KeysClicksAndExpansion)
{
    PlotObjectsView view(model.get());
    // A second listener on the same document. It shows that a click in the tree reaches the
    // property grid by way of the document's selection.
    PlotPropertiesModel grid;
    grid.setDocument(doc);
    view.resize(300, 400);
    // Rows under a collapsed parent have no visual rectangle, so the tree is opened before
    // anything in it can be clicked.
    view.expandChildren(QModelIndex());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.isHeaderHidden());
    for (MDom::Node* n : {static_cast<MDom::Node*>(canvas), canvas->firstChild()->nextSibling(),
                          static_cast<MDom::Node*>(group)})
        EXPECT_TRUE(view.isExpanded(at(n)));

    click(view, view.visualRect(at(function)).center());
    EXPECT_EQ(doc->selectedElement(), function);
    // The list is shared between tests, so old requests have to go before the first comparison.
    helpRequests().clear();
    QTest::keyClick(&view, Qt::Key_F1);
    EXPECT_EQ(helpRequests(), QStringList({"plot::Function2d"}));
    view.setCurrentIndex(at(find(group, tok_ObjStyle, 1)));
    QTest::keyClick(&view, Qt::Key_F1);
    // This row has an empty help context, so F1 adds nothing and the list still holds the single
    // request made before.
    EXPECT_EQ(helpRequests(), QStringList({"plot::Function2d"}));

    // Below the last row: nothing selected, in the document too.
    click(view, view.visualRect(at(function)).center());
    EXPECT_GT(grid.rowCount(), 0);
    // Five pixels above the lower edge. The few rows do not reach that far down in a view 400
    // pixels high.
    click(view, QPoint(10, view.viewport()->height() - 5));
    EXPECT_EQ(doc->selectedElement(), nullptr);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
}

// A reload replaces every element (a recalculated plot does): the view
// finds its expanded rows and its selection again by position, tag and type,
// and drops them once the object is gone.
TEST_F(XvfbObjects, ReloadKeepsExpansionAndSelection)
{
    PlotObjectsView view(model.get());
    PlotPropertiesModel grid;
    grid.setDocument(doc);
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (MDom::Node* n : branches())
        view.expand(at(n));
    view.setCurrentIndex(at(find(group, tok_Obj2d)));
    ASSERT_EQ(plotElementType(doc->selectedElement()), tok_Point2d);

    R2dTest::readInto(doc, plotXml);
    // The reload left the old pointers stale. Canvas and group are looked up again, while function
    // is not and must not be used from here on.
    canvas = doc->documentElement();
    group = find(canvas, tok_Group2d);
    MDom::Element* point = find(group, tok_Obj2d);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(doc->selectedElement(), point);
    EXPECT_EQ(view.currentIndex(), at(point));
    EXPECT_EQ(grid.element(), point);
    EXPECT_GT(grid.rowCount(), 0);
    EXPECT_TRUE(view.isExpanded(at(group)));
    EXPECT_TRUE(view.isExpanded(at(canvas->firstChild()->nextSibling())));

    // The group's point became a circle: nothing is selected.
    QString other = QString::fromLatin1(plotXml);
    // Only the type differs. Position and tag still match, so this case shows that the type alone
    // is enough to give up the selection, while the unchanged group stays expanded.
    other.replace(QStringLiteral("<Obj2d Type=\"Point2d\"/>"),
                  QStringLiteral("<Obj2d Type=\"Circle2d\"/>"));
    R2dTest::readInto(doc, other.toStdString());
    EXPECT_EQ(doc->selectedElement(), nullptr);
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_TRUE(view.isExpanded(at(find(doc->documentElement(), tok_Group2d))));
}

// A zoom stores its view and an edit appends an option child: each
// replaces children outside a batch, and the tree keeps its expanded rows
// and its selection through both.
TEST_F(XvfbObjects, ChangedChildrenKeepExpansionAndSelection)
{
    PlotObjectsView view(model.get());
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (MDom::Node* n : branches())
        view.expand(at(n));
    view.setCurrentIndex(at(function));
    ASSERT_EQ(doc->selectedElement(), function);

    // Appending, appending elsewhere and removing are three structure changes in a row, and none
    // replaces existing elements. That is why the fixture's pointers and branches() can still be
    // used for the checks.
    Mut::Ref<MDom::Element> stored(doc->createElement(tok_View2d));
    MDom::Node* const scene = canvas->firstChild()->nextSibling();
    scene->appendChild(stored.get());
    Mut::Ref<MDom::Element> option(doc->createElement(tok_Prop));
    function->appendChild(option.get());
    scene->removeChild(stored.get());
    for (MDom::Node* n : branches())
        EXPECT_TRUE(view.isExpanded(at(n))) << PlotObjectsModel::nodeDisplayName(n).toStdString();
    EXPECT_EQ(doc->selectedElement(), function);
    EXPECT_EQ(view.currentIndex(), at(function));
}

TEST_F(XvfbObjects, PaneShowsTreeGridAndHelpLine)
{
    QSettings().remove(QStringLiteral("plot"));
    // Held by pointer because the pane is destroyed midway, to see what a later pane takes over
    // from it.
    auto pane = std::make_unique<PlotEditPane>();
    EXPECT_EQ(pane->windowTitle(), "Object Browser");
    pane->resize(320, 520);
    pane->setDocument(doc);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    PlotObjectsView* tree = pane->objectsView();
    PlotPropertiesView* grid = pane->propertiesView();
    ASSERT_EQ(pane->splitter()->count(), 3);
    EXPECT_EQ(pane->splitter()->widget(0), tree);
    EXPECT_EQ(pane->splitter()->widget(1), grid);
    EXPECT_EQ(pane->splitter()->widget(2), pane->infoLabel());
    // The pane has a model of its own. Indexes for its tree must come from objectsModel(), since
    // those from at() belong to the fixture's model.
    EXPECT_TRUE(tree->isExpanded(pane->objectsModel()->index(group)));

    // The user picks the function and types a new line width.
    QModelIndex f = pane->objectsModel()->index(function);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(f).center());
    QTest::qWait(20);
    ASSERT_EQ(doc->selectedElement(), function);
    PlotPropertiesModel* props = pane->propertiesModel();
    ASSERT_GT(props->rowCount(), 0);
    grid->expandAll();
    QModelIndex width;
    // A std::function, because the lambda has to call itself to descend into the categories.
    std::function<void(const QModelIndex&)> look = [&](const QModelIndex& parent) {
        for (int r = 0; r < props->rowCount(parent); ++r) {
            const QModelIndex i = props->index(r, 0, parent);
            if (i.data().toString() == "LineWidth")
                width = i;
            look(i);
        }
    };
    look(QModelIndex());
    ASSERT_TRUE(width.isValid());
    // The click below uses the row's rectangle, which hits the viewport only when the row is
    // scrolled into it.
    grid->scrollTo(width);
    doc->clearUndoStack();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(width).center());
    QTest::qWait(30);
    EXPECT_FALSE(pane->infoLabel()->text().isEmpty());
    QLineEdit* editor = grid->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // The editor opens with the old value. Selecting it lets the typed digits replace it instead
    // of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "0.75");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_DOUBLE_EQ(lineWidth(function),
                     0.75);
    const QImage shot = pane->grab().toImage();
    if (const char* dir = getenv("KXLUMO_PNG_DIR"))
        shot.save(QString(dir) + "/object_browser.png");
    // The tree's icons and the selected row's highlight are drawn.
    const QRect row = tree->visualRect(pane->objectsModel()->index(function));
    // The row's rectangle is in viewport coordinates but the picture is of the whole pane, so the
    // corner is mapped first.
    const QPoint origin = tree->viewport()->mapTo(pane.get(), row.topLeft());
    int coloured = 0;
    for (int x = origin.x(); x < origin.x() + 40; ++x)
        for (int y = origin.y(); y < origin.y() + row.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Counts pixels that are clearly coloured or dark. A white one has saturation 0 and
            // value 255 and adds nothing, a black one has value 0 and adds one, so a strip that
            // stayed blank ends at 0.
            coloured += c.saturation() > 60 || c.value() < 120;
        }
    EXPECT_GT(coloured, 10);
    doc->undo();
    EXPECT_DOUBLE_EQ(lineWidth(function),
                     0.35);

    // Hiding the defaults: stored, deselected, expanded again.
    Command command(nullptr);
    pane->viewPlotHideDefaultsUpdate(command);
    EXPECT_TRUE(command.isEnabled());
    EXPECT_TRUE(command.isChecked());
    pane->viewPlotHideDefaults();
    // The command holds the state of the last update, so it is asked again after the switch.
    pane->viewPlotHideDefaultsUpdate(command);
    EXPECT_TRUE(command.isEnabled());
    EXPECT_FALSE(command.isChecked());
    EXPECT_FALSE(QSettings().value("plot/hidedefaults").toBool());
    EXPECT_EQ(doc->selectedElement(), nullptr);
    EXPECT_EQ(props->rowCount(), 0);
    // The switch resets the model, and a reset collapses a tree view, so the pane has to expand
    // the rows anew.
    EXPECT_TRUE(tree->isExpanded(pane->objectsModel()->index(find(canvas, tok_Scene2d))));
    pane->viewPlotHideDefaults();
    EXPECT_TRUE(QSettings().value("plot/hidedefaults").toBool());

    // No document: all three empty.
    doc->selectElement(function);
    EXPECT_GT(props->rowCount(), 0);
    // Text is put in by hand, so that an empty label afterwards proves setDocument(nullptr)
    // cleared it.
    pane->infoLabel()->setText("x");
    pane->setDocument(nullptr);
    EXPECT_EQ(tree->model()->rowCount(), 0);
    EXPECT_EQ(props->rowCount(), 0);
    EXPECT_TRUE(pane->infoLabel()->text().isEmpty());

    // Sizes come back in a new pane.
    pane->splitter()->setSizes({100, 300, 120});
    // Read back instead of assuming 100, 300 and 120: these add up to the full height of 520 and
    // leave no room for the handles, so the splitter adjusts them.
    const QList<int> sizes = pane->splitter()->sizes();
    grid->header()->resizeSection(0, 137);
    // The first pane is gone before the second exists, so the sizes can travel only through
    // something that outlives a pane. The second gets the same outer size, as sections scale with
    // it.
    pane.reset();
    PlotEditPane again;
    again.resize(320, 520);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.splitter()->sizes(), sizes);
    EXPECT_EQ(again.propertiesView()->header()->sectionSize(0), 137);
}

TEST_F(XvfbObjects, CommandStatesFollowTheGridInTheMainWindow)
{
    MainWindow main;
    auto* pane = new PlotEditPane(&main);
    pane->setDocument(doc);
    // Taken after setDocument(), which may already have caused updates. The difference is then due
    // to the selection.
    const int before = main.updates;
    doc->selectElement(function);
    EXPECT_GT(main.updates, before);
    // Under any other window the pane connects nothing (and warns of no slot).
    QWidget other;
    auto* alone = new PlotEditPane(&other);
    alone->setDocument(doc);
    doc->deselect();
}

TEST_F(XvfbObjects, DocumentInfoTextsShowLiterally)
{
    std::string xml = plotXml;
    // Replacing zero characters inserts the type in front of the canvas's first child. The XML
    // reader turns the Info text into <b>x</b>, and the pane has to escape it again for the label
    // to show the tags as characters.
    xml.replace(xml.find("<Scene2dStyle"), 0,
                "<ObjType Type=\"Function2d\"><PropCat Name=\"Style\">"
                "<PropInfo Dom=\"LineStyle\" Type=\"LineStyle\" Name=\"Own\" Info=\"&lt;b&gt;x&lt;/b&gt;\"/>"
                "</PropCat></ObjType>");
    Mut::Ref<PlotDocument> own = new PlotDocument;
    R2dTest::readInto(own, xml);
    PlotEditPane pane;
    pane.resize(320, 520);
    pane.setDocument(own);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    own->selectElement(find(own->documentElement(), tok_Obj2d));
    PlotPropertiesView* grid = pane.propertiesView();
    grid->expandAll();
    const QModelIndex cat = pane.propertiesModel()->index(0, 0);
    // The document's own type replaces the standard one, so the first row of the first category is
    // the entry inserted above. Its title comes from Name, not from Dom.
    const QModelIndex row = pane.propertiesModel()->index(0, 0, cat);
    ASSERT_EQ(row.data().toString(), "Own");
    grid->setCurrentIndex(row);
    QTest::qWait(20);
    EXPECT_EQ(pane.infoLabel()->text(), "&lt;b&gt;x&lt;/b&gt;");
    const QImage shot = pane.infoLabel()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

#include "test_plotobjects.moc"
