// Small crafted notebooks that once crashed the notebook: each is refused
// with a message or opened, through the notebook with the real sheet editor
// on a window.
#include "../kxsheet/boxanswer.h"
#include "../kxsheet/memory_limit.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/sheetfragmentmimedata.h"
#include "shell/application.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Window {
    std::unique_ptr<QWidget> widget{new QWidget};
    QPointer<Notebook> notebook = Notebook::create(widget.get());
};

QByteArray nested(char const* open, char const* inner, char const* close, int depth)
{
    return "<?xml version=\"1.0\"?>\n<sheet><body>" + QByteArray(open).repeated(depth) + inner +
           QByteArray(close).repeated(depth) + "</body></sheet>\n";
}

} // namespace

// Nesting deeper than the reader takes, or a table of more cells than the
// editor makes, is refused with a message naming the file and the limit; the notebook
// stays empty and usable. Nesting up to the limit and absurd page margins
// open.
TEST(NotebookHostileFiles, DeepNestingIsRefusedAndAbsurdSizesOpen)
{
    char const* const p = "<p><s>x</s></p>";
    struct Case {
        char const* name;
        QByteArray sheet;
        bool opens;
        char const* limit = "64";
    } const cases[] = {
        {"tables", nested("<table rows=\"1\" cols=\"1\"><tr><td>", p, "</td></tr></table>", 10000), false},
        {"frames", nested("<frame>", p, "</frame>", 10000), false},
        {"calculations", nested("<calc>", p, "</calc>", 10000), false},
        {"frames at the limit", nested("<frame>", p, "</frame>", 64), true},
        {"tables within the limit", nested("<table rows=\"1\" cols=\"1\"><tr><td>", p, "</td></tr></table>", 12),
         true},
        {"huge table", nested("<table rows=\"2147483647\" cols=\"2147483647\"><tr><td>", p, "</td></tr></table>", 1),
         false, "65536"},
        {"300 x 300 table", nested("<table rows=\"300\" cols=\"300\"><tr><td>", p, "</td></tr></table>", 1), false,
         "65536"},
        {"huge margins",
         "<?xml version=\"1.0\"?>\n<sheet><styles><pageStyle id=\"body\" margin=\"2e10\" width=\"3e10\"/></styles>"
         "<body><p><s>x</s></p></body></sheet>\n",
         true},
    };
    QTemporaryDir dir;
    for (Case const& c : cases) {
        QString const path = dir.filePath(QStringLiteral("crafted.kq"));
        QFile::remove(path);
        ASSERT_TRUE(writeSheetNotebook(path, c.sheet)) << c.name;
        Window w;
        ASSERT_TRUE(w.notebook->newDocument());
        BoxAnswer answer;
        bool const opened = w.notebook->openDocument(path);
        EXPECT_EQ(opened, c.opens) << c.name;
        if (c.opens) {
            EXPECT_TRUE(w.notebook->edit()->document()->toPlainText().contains(QLatin1Char('x'))) << c.name;
            EXPECT_GT(w.notebook->edit()->lineWrapColumnOrWidth(), 0) << c.name;
        } else {
            ASSERT_EQ(answer.texts.size(), 1) << c.name;
            EXPECT_TRUE(answer.texts[0].contains(QLatin1String(c.limit)))
                << c.name << " " << answer.texts[0].toStdString();
            EXPECT_TRUE(answer.texts[0].startsWith(QStringLiteral("Can not open '%1': ").arg(path)))
                << c.name << " " << answer.texts[0].toStdString();
            EXPECT_TRUE(w.notebook->edit()->document()->toPlainText().isEmpty()) << c.name;
            EXPECT_FALSE(w.notebook->isModified()) << c.name;
        }
        w.widget->show();
        w.widget->repaint();
    }
}

// The editor makes no table the reader would refuse: the table dialog's
// largest answers give a message and no table.
TEST(NotebookHostileFiles, NoTableIsMadeThatCouldNotBeReadBack)
{
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    SheetEdit* edit = w.notebook->edit();
    BoxAnswer answer;
    edit->insertTable(999, 999);
    edit->insertTable(300, 300);
    ASSERT_EQ(answer.texts.size(), 2);
    EXPECT_TRUE(answer.texts[0].contains(QStringLiteral("65536"))) << answer.texts[0].toStdString();
    auto tables = [&] { return edit->document()->findChildren<QTextTable*>().size(); };
    EXPECT_EQ(tables(), 0);
    edit->insertTable(2, 3);
    EXPECT_EQ(tables(), 1);
}

// A paste whose tables would take the sheet over its budget of cells is
// refused with a message: the sheet saved afterwards would not open.
TEST(NotebookHostileFiles, NoPasteTakesTheSheetOverItsTableBudget)
{
    Window w;
    ASSERT_TRUE(w.notebook->newDocument());
    SheetEdit* edit = w.notebook->edit();
    QTextDocument big;
    QTextCursor at(&big);
    for (int i = 0; i < 5; ++i) {
        at.insertTable(256, 256);
        at.movePosition(QTextCursor::End);
    }
    // into text, after the sheet's input
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    end.insertBlock();
    edit->setTextCursor(end);
    BoxAnswer answer;
    QApplication::clipboard()->setMimeData(
        new SheetFragmentMimeData(edit->document(), QTextDocumentFragment(&big)));
    edit->paste();
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts[0].contains(QString::number(Sheet::kMaxSheetTableCells))) << answer.texts[0].toStdString();
    EXPECT_EQ(edit->document()->findChildren<QTextTable*>().size(), 0);

    QTextDocument small;
    QTextCursor(&small).insertTable(2, 2);
    QApplication::clipboard()->setMimeData(
        new SheetFragmentMimeData(edit->document(), QTextDocumentFragment(&small)));
    edit->paste();
    EXPECT_EQ(answer.texts.size(), 1);
    EXPECT_EQ(edit->document()->findChildren<QTextTable*>().size(), 1);
}
