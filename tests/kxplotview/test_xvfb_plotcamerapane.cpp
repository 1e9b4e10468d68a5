// The camera pane on a real 3D scene: the twelve rows, the poll that shows
// camera moves and stays quiet otherwise, and edits that go straight to the
// scene's camera.
#include "view_test.h"
#include "LUMO/view/plotcamerapane.h"
#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_canvas.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using Graph3D::MCameraInfo;

namespace {

// The surface carries no Img3d content, because the tests compare camera values and never look at
// pixels of the scene.
const char* const sceneXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas><Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\"><CoordinateSystem3d>"
    "<Obj3d Type=\"Surface\"/></CoordinateSystem3d></Scene3d></Canvas>\n";

struct ImageWidget : MQGLWidget {
    MQtCanvas* makeCanvas() override { return new MQtImageCanvas(this, 96); }
};

}  // namespace

// A 3D view of the tests: a plot document mirrored in a scene canvas whose
// active scene's camera is the one shown.
class CameraHost : public QWidget, public Plot3dCameraInterface {
    Q_OBJECT
    Q_INTERFACES(Plot3dCameraInterface)
public:
    CameraHost()
    {
        // The document is filled first, so the scene canvas is built over a complete tree.
        R2dTest::readInto(doc, sceneXml);
        sc = new Graph3D::MSceneCanvas(gl.canvas(), doc.get(), nullptr);
        // Neither the host nor gl is ever shown, so the canvas gets its area by hand from the
        // requested size, before the update that works with it.
        sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
        sc->updateCanvas();
        sc->resetViews(true);
    }
    // Returns false without an active scene and then leaves info untouched; the pane must show
    // empty values in that case.
    bool activeCameraPos(MCameraInfo& info) override
    {
        Graph3D::MScene* s = sc->getActiveScene();
        return s && s->getView()->getCameraInfo(info);
    }
    // Counts each call, even one that finds no active scene, so sets == 0 proves that the pane
    // sent nothing.
    void setActiveCameraPos(const MCameraInfo& info) override
    {
        ++sets;
        if (Graph3D::MScene* s = sc->getActiveScene())
            s->getView()->setCameraInfo(info);
    }
    // Goes by position and not by the active scene, so it also works after deactivate().
    Graph3D::MSceneView* sceneView() const { return sc->getScenes().at(0)->getView(); }
    void activate() { sc->setActiveScene(sc->getScenes().at(0).get()); }
    void deactivate() { sc->setActiveScene(nullptr); }
    // EXPECT_TRUE does not stop the test: without an active scene it records a failure and still
    // returns the unfilled info.
    MCameraInfo camera()
    {
        MCameraInfo info;
        EXPECT_TRUE(activeCameraPos(info));
        return info;
    }

    // Members are destroyed in reverse order, so sc lets go of its scene canvas before gl and doc,
    // which it was built on, go away.
    Mut::Ref<PlotDom::PlotDocument> doc = new PlotDom::PlotDocument;
    ImageWidget gl;
    Mut::Ref<Graph3D::MSceneCanvas> sc;
    int sets = 0;
};

namespace {

struct XvfbCamera : ::testing::Test {
    void SetUp() override
    {
        // The pane takes its name column width from this setting when it is built, so a width left
        // by an earlier test has to go first.
        QSettings().remove(QStringLiteral("plot/camctlheaderwidth"));
        pane.reset(new PlotCameraPane);
        // Both pointers are borrowed from the pane and dangle after pane.reset().
        model = pane->model();
        view = pane->view();
        pane->resize(300, 400);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    QModelIndex value(int row) { return model->index(row, 1); }
    // The value cells, shown and checked, as one text.
    std::string values()
    {
        QStringList out;
        // A number row gives only text and a check row only its state, so each row adds one piece.
        // Twelve empty rows join to eleven bars.
        for (int r = 0; r < model->rowCount(); ++r)
            out << value(r).data().toString() + value(r).data(Qt::CheckStateRole).toString();
        return out.join(QLatin1Char('|')).toStdString();
    }
    // Opens the editor of row by making it current.
    template <class Editor>
    Editor* openEditor(int row)
    {
        // The name cell becomes current, but the editor sits on the value cell, its buddy. The
        // wait lets it open; the cast gives null if the editor is of another type.
        view->setCurrentIndex(model->index(row, 0));
        QTest::qWait(20);
        return qobject_cast<Editor*>(view->indexWidget(value(row)));
    }

    std::unique_ptr<PlotCameraPane> pane;
    PlotCameraControlModel* model = nullptr;
    QTreeView* view = nullptr;
};

// Copies the skipped field from b into a copy of a and compares the whole. That field itself goes
// unchecked, so the caller has to test it separately.
bool sameExcept(const MCameraInfo& a, const MCameraInfo& b, double MCameraInfo::*skip)
{
    MCameraInfo x = a;
    x.*skip = b.*skip;
    return x == b;
}

}  // namespace

TEST_F(XvfbCamera, TableShowsTheActiveCameraAndItsMoves)
{
    EXPECT_EQ(pane->windowTitle(), "Camera Control");
    ASSERT_EQ(model->rowCount(), 12);
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    EXPECT_FALSE(model->index(12, 0).isValid());
    EXPECT_FALSE(model->index(0, 2).isValid());
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Property");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Value");
    QStringList names;
    for (int r = 0; r < 12; ++r)
        names << model->index(r, 0).data().toString();
    EXPECT_EQ(names, QStringList({"CameraPositionX", "CameraPositionY", "CameraPositionZ",
                                  "FocalPointX", "FocalPointY", "FocalPointZ", "ViewingAngle",
                                  "OrthogonalProjection", "UpVectorX", "UpVectorY", "UpVectorZ",
                                  "KeepUpVector"}));
    EXPECT_EQ(model->buddy(model->index(3, 0)), value(3));
    EXPECT_EQ(model->buddy(value(3)), value(3));

    // No view, then a view without an active scene: names only.
    const std::string empty(11, '|');
    EXPECT_EQ(values(), empty);
    EXPECT_FALSE(model->flags(value(0)) & Qt::ItemIsEditable);
    CameraHost host;
    host.deactivate();
    pane->setView(&host);
    EXPECT_EQ(values(), empty);
    EXPECT_FALSE(model->flags(value(7)) & Qt::ItemIsEditable);

    // The spy starts after setView(), so it counts only what the poll and later updates report.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    host.activate();
    // Nothing tells the pane about the activation; the poll has to find it. The whole table is
    // reported in one signal, not one per row.
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 3000);
    const MCameraInfo shown = host.camera();
    EXPECT_DOUBLE_EQ(value(0).data().toDouble(), shown.position[0]);
    EXPECT_DOUBLE_EQ(value(6).data().toDouble(), shown.viewAngle);
    EXPECT_DOUBLE_EQ(value(10).data().toDouble(), shown.upVector[2]);
    EXPECT_EQ(value(7).data(Qt::CheckStateRole).toInt(), shown.orthogonal ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(value(11).data(Qt::CheckStateRole).toInt(), shown.keepUpVector ? Qt::Checked : Qt::Unchecked);
    EXPECT_FALSE(value(7).data(Qt::DisplayRole).isValid());
    // Editors are not filled through the edit role but through setEditorData().
    EXPECT_FALSE(value(0).data(Qt::EditRole).isValid());
    EXPECT_TRUE(model->flags(value(7)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model->flags(value(0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);

    // An unmoved camera is quiet; a turned one shows at the next poll.
    model->updateData();
    // Neither the direct update above nor the polls during this wait may emit, as the camera is
    // equal to the one shown.
    QTest::qWait(600);
    EXPECT_EQ(changes.count(), 1);
    // Turns the scene's view directly, past setActiveCameraPos(), so sets stays 0 and only polling
    // can reveal the move.
    ASSERT_TRUE(host.sceneView()->rotateCamera(Graph3D::MSceneView::TurnLeft, 20));
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, 3000);
    EXPECT_NE(value(0).data().toDouble(), shown.position[0]);
    EXPECT_DOUBLE_EQ(value(0).data().toDouble(), host.camera().position[0]);
    EXPECT_EQ(host.sets, 0);

    // The view goes away: names only again.
    {
        // Dies at the end of the block while still set as the pane's view, so the pane has to
        // notice the loss by itself.
        CameraHost gone;
        gone.activate();
        pane->setView(&gone);
        EXPECT_NE(values(), empty);
    }
    QTRY_COMPARE_WITH_TIMEOUT(values(), empty, 3000);
    pane->setView(nullptr);
    EXPECT_EQ(values(), empty);
}

TEST_F(XvfbCamera, EditsGoStraightToTheCamera)
{
    CameraHost host;
    host.activate();
    pane->setView(&host);
    const MCameraInfo before = host.camera();

    // Walking through the rows with the editors open moves nothing.
    QLineEdit* edit = openEditor<QLineEdit>(0);
    ASSERT_TRUE(edit);
    // The text is rounded to 12 digits: 1/3 would read 0.333333333333. Writing untouched text back
    // would therefore shift the camera, which the exact comparison after the walk would catch.
    EXPECT_EQ(edit->text(), QString::number(before.position[0], 'g', 12));
    // Eleven presses lead from row 0 to row 11, each sent to the open editor and not to the view.
    for (int r = 0; r < 11; ++r) {
        QWidget* editor = view->indexWidget(value(view->currentIndex().row()));
        ASSERT_TRUE(editor) << r;
        QTest::keyClick(editor, Qt::Key_Down);
        QTest::qWait(10);
        EXPECT_EQ(view->currentIndex().row(), r + 1);
    }
    EXPECT_EQ(host.sets, 0);
    EXPECT_TRUE(host.camera() == before);

    // Typing 2 into the viewing angle: 2 radians, the rest unchanged.
    edit = openEditor<QLineEdit>(6);
    ASSERT_TRUE(edit);
    // Without the selection the typed digit would join the old text instead of replacing it.
    edit->selectAll();
    QTest::keyClicks(edit, "2");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(20);
    // Return and the closing of the editor together must send one change, not two.
    EXPECT_EQ(host.sets, 1);
    MCameraInfo after = host.camera();
    EXPECT_NEAR(after.viewAngle, 2, 1e-12);
    EXPECT_TRUE(sameExcept(after, before, &MCameraInfo::viewAngle));

    // Text that is no number changes nothing and sends nothing.
    std::unique_ptr<QWidget> own(model->createEditor(nullptr, 6));
    auto* line = qobject_cast<QLineEdit*>(own.get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "0");
    model->setEditorData(line, 6);
    EXPECT_EQ(line->text(), "2");
    line->setText(QStringLiteral("-"));
    // Reads the editor back into the camera; a lone minus sign is what a half-typed negative
    // number looks like.
    model->getEditorData(line, 6);
    EXPECT_EQ(host.sets, 1);
    EXPECT_EQ(model->createEditor(nullptr, 12), nullptr);

    // The projection switches as the box is ticked.
    QCheckBox* box = openEditor<QCheckBox>(7);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    // No Return follows: the toggle alone must reach the camera, as the second call counted.
    QTest::keyClick(box, Qt::Key_Space);
    QTest::qWait(20);
    EXPECT_TRUE(host.sceneView()->getIsOrthogonal());
    EXPECT_TRUE(host.camera().orthogonal);
    EXPECT_EQ(host.sets, 2);

    const QImage shot = pane->grab().toImage();
    if (const char* dir = getenv("KXLUMO_PNG_DIR"))
        shot.save(QString(dir) + "/camera_pane.png");
    EXPECT_FALSE(shot.isNull());
}

TEST_F(XvfbCamera, NameColumnWidthPersists)
{
    view->header()->resizeSection(0, 151);
    // The width must be stored by the time the pane is destroyed, so this comes before the next
    // pane is built.
    pane.reset();
    PlotCameraPane again;
    EXPECT_EQ(again.view()->header()->sectionSize(0), 151);
    EXPECT_FALSE(again.view()->header()->sectionsClickable());
    // A stored width of 0 would leave the names invisible, so a new pane must not adopt it.
    QSettings().setValue("plot/camctlheaderwidth", 0);
    PlotCameraPane zero;
    EXPECT_GT(zero.view()->header()->sectionSize(0), 0);
    EXPECT_NE(zero.view()->header()->sectionSize(0), 0);
}

#include "test_xvfb_plotcamerapane.moc"
