// The plot extent, the tool cursors and the animation time dialog.
#include "view_test.h"

#include "LUMO/view/plotutils.h"

#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace LumoTest;
using R2dTest::canvasXml;
using R2dTest::readInto;

namespace {

// Where the pictures go for a look when KXLUMO_KEEP_OUTPUT names a folder.
void keep(const QImage& img, const char* name)
{
    if (const char* dir = std::getenv("KXLUMO_KEEP_OUTPUT"))
        img.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

} // namespace

TEST(PlotExtent, CanvasMillimetresBecomeTwips)
{
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    long w = -1, h = -1;
    EXPECT_FALSE(getPlotDocumentExtent(nullptr, w, h));
    EXPECT_FALSE(getPlotDocumentExtent(doc, w, h));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    readInto(doc, canvasXml("Width=\"120\" Height=\"80\""));
    ASSERT_TRUE(getPlotDocumentExtent(doc, w, h));
    EXPECT_EQ(w, 6804);
    EXPECT_EQ(h, 4536);
}

// Cursors are made once for the whole run and gone after the last window
// closed, so one test walks through their whole life.
TEST(PlotCursors, MadeOnceReusedAndGoneAfterTheLastWindow)
{
    QWidget w;
    SetPlotCursor* first = SetPlotCursor::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SetPlotCursor::instance(), first);

    struct Case {
        void (*set)(QWidget*);
        const char* name;
        QPoint hot;
    } const cases[] = {
        {SetPlotCursor::move, "move", {12, 12}},     {SetPlotCursor::query, "query", {10, 10}},
        {SetPlotCursor::rotate, "rotate", {13, 2}},  {SetPlotCursor::zoom, "zoom", {11, 10}},
        {SetPlotCursor::zoomIn, "zoomIn", {3, 4}},   {SetPlotCursor::zoomOut, "zoomOut", {3, 4}},
        {SetPlotCursor::zoomBox, "zoomBox", {6, 6}},
    };
    QImage sheet(7 * 40, 40, QImage::Format_RGB32);
    sheet.fill(QColor(180, 200, 230));
    int i = 0;
    for (const Case& c : cases) {
        c.set(&w);
        QCursor cur = w.cursor();
        EXPECT_EQ(cur.shape(), Qt::BitmapCursor) << c.name;
        EXPECT_EQ(cur.hotSpot(), c.hot) << c.name;
        const QImage bits = cur.bitmap(Qt::ReturnByValue).toImage(),
                     mask = cur.mask(Qt::ReturnByValue).toImage();
        EXPECT_EQ(bits.size(), QSize(32, 32)) << c.name;
        // Some pixels are black, some white, most are transparent, and the
        // hot spot lies on or next to the drawing.
        int black = 0, white = 0, clear = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool m = qGray(mask.pixel(x, y)) < 128, b = qGray(bits.pixel(x, y)) < 128;
                (m ? (b ? black : white) : clear)++;
                sheet.setPixel(i * 40 + 4 + x, 4 + y, m ? (b ? 0xff000000 : 0xffffffff) : sheet.pixel(i * 40 + 4 + x, 4 + y));
            }
        EXPECT_GT(black, 20) << c.name;
        EXPECT_GT(white, 20) << c.name;
        EXPECT_GT(clear, 400) << c.name;
        EXPECT_LT(qGray(mask.pixel(c.hot)), 128) << c.name << " hot spot is transparent";
        ++i;
    }
    keep(sheet.scaled(sheet.size() * 4), "cursors");
    EXPECT_EQ(SetPlotCursor::instance(), first);

    emit qApp->lastWindowClosed();
    QTest::qWait(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SetPlotCursor::instance(), nullptr);
    w.setCursor(Qt::IBeamCursor);
    for (const Case& c : cases) {
        c.set(&w);
        EXPECT_EQ(w.cursor().shape(), Qt::IBeamCursor) << c.name;
    }
}

TEST(XvfbAnimationTimeDlg, ShowsTheTimeAndChecksTheRange)
{
    QWidget parent;
    AnimationTimeDlg dlg(0, 2, 0.5, &parent);
    auto* edit = dlg.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "0.5");
    EXPECT_EQ(dlg.windowTitle(), "Set Animation Time");
    EXPECT_TRUE(dlg.whatsThis().contains("between 0 and 2 seconds"));
    QPushButton* ok = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "OK")
            ok = b;
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());

    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    keep(dlg.grab().toImage(), "timedialog");

    // Away from the edit, so that the warning has to bring the focus back.
    ok->setFocus();
    // Past the end: a warning naming the range, the dialog stays open with
    // the focus in the edit. The validator lets 2.0001 stand while typing.
    QStringList warnings;
    ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            warnings << box->text();
            box->accept();
        }
    });
    for (const char* bad : {"2.0001", "", "-"}) {
        edit->setText(bad);
        ok->click();
        EXPECT_TRUE(dlg.isVisible()) << bad;
        EXPECT_EQ(dlg.result(), 0) << bad;
        QTest::qWait(20);
        EXPECT_EQ(dlg.focusWidget(), edit) << bad;
    }
    const QString expected = "Choose a time between 0 and 2 seconds.";
    EXPECT_EQ(warnings, (QStringList{expected, expected, expected}));

    // A typed 3 is refused by the validator as it goes; OK brings the warning.
    edit->clear();
    QTest::keyClicks(edit, "3");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(warnings.size(), 4);

    edit->clear();
    QTest::keyClicks(edit, "1.5");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.animationTime(), 1.5);

    // Both bounds are accepted.
    AnimationTimeDlg end(0, 2, 0, &parent);
    end.findChild<QLineEdit*>()->setText("2");
    end.validate();
    EXPECT_EQ(end.result(), int(QDialog::Accepted));
}
