// The colour-list dialog and with it the behaviour every list dialog shares:
// where Insert puts a colour, the states of the buttons, the rows it shows,
// and OK committing while every rejection brings the saved list back.
#include "lumo_test.h"
#include "LUMO/property/plotpropertyeditors.h"
#include "uicore/colordlg.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

using namespace LumoTest;

namespace {

// Runs act; every colour dialog that comes up meanwhile is read (its start
// colour) and answered: OK with the next colour of answers, Cancel for an
// invalid one.
QList<QColor> answeringColors(QList<QColor> answers, const std::function<void()>& act)
{
    QList<QColor> seen;
    ModalWatcher watcher([&](QWidget* w) {
        ColorDlg* dlg = qobject_cast<ColorDlg*>(w);
        if (!dlg || answers.isEmpty())
            return;
        seen << dlg->color();
        const QColor answer = answers.takeFirst();
        if (answer.isValid()) {
            dlg->setColor(answer);
            dlg->accept();
        } else {
            dlg->reject();
        }
    });
    act();
    return seen;
}

// The colours the rows show: the swatch's inside with the percentage's alpha.
QList<QColor> rows(ColorListPropertyDlg& dlg)
{
    QList<QColor> shown;
    QListWidget* list = static_cast<QListWidget*>(dlg.view());
    for (int r = 0; r < list->count(); ++r) {
        QColor c = list->item(r)->data(Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(7, 7);
        c.setAlpha(qRound(list->item(r)->text().trimmed().chopped(1).toInt() * 255 / 100.0));
        shown << c;
    }
    return shown;
}

struct ButtonStates {
    bool edit, remove, removeAll;
};

void expectButtons(ColorListPropertyDlg& dlg, ButtonStates s, int line)
{
    SCOPED_TRACE(line);
    EXPECT_EQ(dlg.editButton()->isEnabled(), s.edit);
    EXPECT_EQ(dlg.removeButton()->isEnabled(), s.remove);
    EXPECT_EQ(dlg.removeAllButton()->isEnabled(), s.removeAll);
}

void clickRow(ColorListPropertyDlg& dlg, int row)
{
    QListWidget* list = static_cast<QListWidget*>(dlg.view());
    list->setCurrentRow(row);
    dlg.slotClicked(list->model()->index(row, 0));
}

const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), white(Qt::white);

}  // namespace

TEST(ColorListDialog, BuildsItsButtonsAndShowsEmptyLists)
{
    ColorListPropertyDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Color List");
    EXPECT_EQ(dlg.whatsThis(), "Edit a list of colors.");
    EXPECT_EQ(dlg.view()->whatsThis(), "A list of constant colors.");
    QStringList labels;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        labels << b->text();
    EXPECT_EQ(labels, QStringList({"Insert", "Edit", "Remove", "Remove All", "Help", "OK", "Cancel"}));
    EXPECT_TRUE(dlg.findChildren<QPushButton*>().at(5)->isDefault());
    EXPECT_EQ(dlg.removeAllButton()->toolTip(), "Remove all colors");
    EXPECT_EQ(dlg.editButton()->whatsThis(), "Edit the selected color.");
    expectButtons(dlg, {false, false, true}, __LINE__);
    // An empty list leaves Remove All as it is.
    dlg.setColors({});
    expectButtons(dlg, {false, false, true}, __LINE__);
    EXPECT_TRUE(dlg.colors().isEmpty());

    // The rows show their swatches left of the buttons.
    dlg.setColors({red, QColor(0, 0, 255, 64)});
    dlg.resize(320, 240);
    const QImage shot = dlg.grab().toImage();
    if (const char* dir = std::getenv("KXLUMO_KEEP_OUTPUT"))
        shot.save(QString::fromUtf8(dir) + "/color_list.png");
    int reds = 0, blues = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width() / 2; ++x) {
            reds += shot.pixel(x, y) == 0xffff0000u;
            blues += shot.pixel(x, y) == 0xff0000ffu;
        }
    EXPECT_EQ(reds, 144);
    EXPECT_EQ(blues, 144);
}

TEST(ColorListDialog, InsertEditAndRemoveWorkOnTheCurrentRow)
{
    ColorListPropertyDlg dlg(nullptr);
    dlg.setColors({red, green});
    // No current row: the new colour goes to the top; it starts white.
    EXPECT_EQ(answeringColors({blue}, [&] { dlg.insertItem(); }), QList<QColor>({white}));
    EXPECT_EQ(rows(dlg), QList<QColor>({blue, red, green}));
    EXPECT_EQ(dlg.view()->currentIndex().row(), 0);
    expectButtons(dlg, {true, true, true}, __LINE__);
    EXPECT_EQ(dlg.colors(), QList<QColor>({red, green}));

    // After the current row, made current.
    clickRow(dlg, 1);
    answeringColors({QColor(Qt::yellow)}, [&] { dlg.insertItem(); });
    EXPECT_EQ(rows(dlg), QList<QColor>({blue, red, Qt::yellow, green}));
    EXPECT_EQ(dlg.view()->currentIndex().row(), 2);
    EXPECT_TRUE(static_cast<QListWidget*>(dlg.view())->item(2)->isSelected());

    // A cancelled colour dialog changes nothing.
    answeringColors({QColor()}, [&] { dlg.insertItem(); });
    EXPECT_EQ(rows(dlg).size(), 4);
    clickRow(dlg, 3);
    answeringColors({QColor()}, [&] { dlg.editItem(); });
    EXPECT_EQ(rows(dlg).last(), green);

    // Edit starts from the row's colour and replaces it.
    EXPECT_EQ(answeringColors({QColor(Qt::cyan)}, [&] { dlg.editItem(); }), QList<QColor>({green}));
    EXPECT_EQ(rows(dlg), QList<QColor>({blue, red, Qt::yellow, Qt::cyan}));
    EXPECT_EQ(dlg.view()->currentIndex().row(), 3);
    expectButtons(dlg, {true, true, true}, __LINE__);

    // An invalid index clears the selection; Remove then does nothing.
    dlg.slotClicked(QModelIndex());
    expectButtons(dlg, {false, false, true}, __LINE__);
    dlg.removeItem();
    EXPECT_EQ(rows(dlg).size(), 4);

    clickRow(dlg, 1);
    dlg.removeItem();
    EXPECT_EQ(rows(dlg), QList<QColor>({blue, Qt::yellow, Qt::cyan}));
    expectButtons(dlg, {false, false, true}, __LINE__);
    for (int left = 2; left >= 0; --left) {
        clickRow(dlg, 0);
        dlg.removeItem();
        expectButtons(dlg, {false, false, left > 0}, __LINE__);
    }
    EXPECT_TRUE(rows(dlg).isEmpty());

    // Remove All on an empty list.
    dlg.setColors({red});
    clickRow(dlg, 0);
    dlg.removeAllItems();
    dlg.removeAllItems();
    EXPECT_TRUE(rows(dlg).isEmpty());
    expectButtons(dlg, {false, false, false}, __LINE__);
}

TEST(ColorListDialog, RowsShowAnOpaqueSwatchAndTheOpacity)
{
    ColorItem item;
    EXPECT_FALSE(item.color().isValid());
    const struct {
        int alpha;
        const char* text;
    } cases[] = {{255, " 100%"}, {128, " 50%"}, {0, " 0%"}, {1, " 0%"}, {3, " 1%"}};
    for (const auto& c : cases) {
        item.setColor(QColor(0, 0, 255, c.alpha));
        EXPECT_EQ(item.data(Qt::DisplayRole).toString(), c.text) << c.alpha;
        const QImage swatch = item.data(Qt::DecorationRole).value<QPixmap>().toImage();
        ASSERT_EQ(swatch.size(), QSize(14, 14));
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) {
                const bool frame = x == 0 || y == 0 || x == 13 || y == 13;
                ASSERT_EQ(swatch.pixel(x, y), frame ? 0xff000000u : 0xff0000ffu) << x << "," << y;
            }
        EXPECT_FALSE(item.data(Qt::ToolTipRole).isValid());
    }

    // A half-transparent colour keeps its alpha through OK.
    ColorListPropertyDlg dlg(nullptr);
    answeringColors({QColor(255, 0, 0, 128)}, [&] { dlg.insertItem(); });
    EXPECT_EQ(static_cast<QListWidget*>(dlg.view())->item(0)->text(), " 50%");
    dlg.checkReturnValue();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(dlg.colors().size(), 1);
    EXPECT_EQ(dlg.colors()[0].alpha(), 128);
    EXPECT_EQ(dlg.colors()[0].rgba(), 0x80ff0000u);
}

TEST(ColorListDialog, OkCommitsAndEveryRejectionRestores)
{
    ColorListPropertyDlg dlg(nullptr);
    dlg.setColors({red, green});
    enum Way { Cancel, Escape, Close };
    for (Way way : {Cancel, Escape, Close}) {
        SCOPED_TRACE(int(way));
        QList<QColor> shownAtStart;
        ModalWatcher watcher([&](QWidget* w) {
            if (w != &dlg)
                return;
            shownAtStart = rows(dlg);
            dlg.removeAllItems();
            if (way == Cancel)
                dlg.findChildren<QPushButton*>().at(6)->click();
            else if (way == Escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_EQ(shownAtStart, QList<QColor>({red, green}));
        EXPECT_EQ(dlg.colors(), QList<QColor>({red, green}));
        EXPECT_EQ(rows(dlg), QList<QColor>({red, green}));
    }

    // OK on an emptied list commits the empty list.
    ModalWatcher watcher([&](QWidget* w) {
        if (w != &dlg)
            return;
        dlg.removeAllItems();
        dlg.findChildren<QPushButton*>().at(5)->click();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(dlg.colors().isEmpty());
    EXPECT_TRUE(rows(dlg).isEmpty());
}
