// What one sheet may hold besides its table cells: the reader takes a sheet
// of up to its budget of blocks (paragraphs, cells, ends of frames and
// tables) and refuses one beyond with a message, whatever makes the blocks;
// cells beyond a table's size are dropped, not piled into its last cell; a
// sheet that needs more memory than is left is refused before the toolkit
// runs out; and what the reader would refuse is never written.
#include "memory_limit.h"
#include "sheet_read.h"
#include "sheet_test.h"

#include "sheet/sheetdocument.h"
#include "sheetio/ioexception.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

QByteArray const kLetter = "<p><s>y</s></p>";
QSizeF const kPage(600, 800);

QByteArray sheetOf(QByteArray const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet><body>" + body + "</body></sheet>\n";
}

QString blocksRefusal(qint64 blocks)
{
    return QStringLiteral("The sheet holds %1 paragraphs or more; a sheet may hold at most 196608 "
                          "paragraphs, table cells included.")
        .arg(blocks);
}

QString charactersRefusal(qint64 characters)
{
    return QStringLiteral("The sheet holds %1 characters or more; a sheet may hold at most 4194304 "
                          "characters.")
        .arg(characters);
}

}  // namespace

// Paragraphs, tables of one cell, calculations and breaks inside a run all
// count: a sheet of exactly the budget is read, one block more is refused
// and leaves nothing behind.
TEST(SheetBudget, ASheetHoldsAtMostItsBudgetOfBlocks)
{
    ASSERT_EQ(Sheet::kMaxSheetBlocks, 196608);
    int const n = Sheet::kMaxSheetBlocks;
    // Five blocks short of the budget, made quickly by breaks in one run.
    QByteArray const near = "<p><s>" + QByteArray(n - 6, '\n') + "</s></p>";
    // A table of one cell is two blocks, a calculation of an input and an
    // output three.
    QByteArray const table = "<table rows=\"1\" cols=\"1\"></table>";
    QByteArray const calc = "<calc><kxIn><s>y</s></kxIn><kxOut><s>y</s></kxOut></calc>";
    struct Case {
        char const* name;
        QByteArray body;
        qint64 refusedAt;  // 0: read
    } const cases[] = {
        {"paragraphs up to the budget", near + kLetter.repeated(5), 0},
        {"one paragraph beyond", near + kLetter.repeated(6), n + 1},
        {"tables of one cell", near + table.repeated(3), n + 1},
        {"calculations", near + calc.repeated(2), n + 1},
        {"a table of 2 x 3", near + "<table rows=\"2\" cols=\"3\"></table>", n + 2},
        {"breaks in one run", "<p><s>" + QByteArray(n, '\n') + "</s></p>", n + 1},
    };
    for (Case const& c : cases) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        QString const refusal = readSheet(sheet, sheetOf(c.body));
        if (c.refusedAt == 0) {
            EXPECT_TRUE(refusal.isEmpty()) << c.name << ": " << refusal.toStdString();
            EXPECT_EQ(sheet.blockCount(), n) << c.name;
        } else {
            EXPECT_EQ(refusal.toStdString(), blocksRefusal(c.refusedAt).toStdString()) << c.name;
            EXPECT_TRUE(sheet.toPlainText().isEmpty()) << c.name;
            EXPECT_EQ(sheet.findChildren<QTextFrame*>().size(), 1) << c.name;
        }
    }
}

// A sheet at either budget is saved and read back whole; one beyond it is
// not written, so that the file keeps the sheet saved before.
TEST(SheetBudget, WhatTheReaderWouldRefuseIsNotWritten)
{
    int const blocks = Sheet::kMaxSheetBlocks;
    int const characters = Sheet::kMaxSheetCharacters;
    struct Case {
        char const* name;
        QString atBudget;  // fills a new sheet to the budget
        qint64 (*count)(QTextDocument const&);
        qint64 budget;
        QString refusal;  // of one paragraph more
    } const cases[] = {
        {"blocks", QString(blocks - 1, QLatin1Char('\n')),
         [](QTextDocument const& d) { return qint64(d.blockCount()); }, blocks, blocksRefusal(blocks + 1)},
        {"characters", QString(characters - 1, QLatin1Char('y')),
         [](QTextDocument const& d) { return qint64(d.characterCount()); }, characters,
         charactersRefusal(characters + 1)},
    };
    for (Case const& c : cases) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        QTextCursor cursor(&sheet);
        cursor.insertText(c.atBudget);
        ASSERT_EQ(c.count(sheet), c.budget) << c.name;
        QBuffer saved;
        saved.open(QIODevice::WriteOnly);
        sheet.putXml(saved, QSize(96, 96));
        SheetDocument again(nullptr, nullptr, nullptr);
        EXPECT_TRUE(readSheet(again, saved.data()).isEmpty()) << c.name;
        EXPECT_EQ(c.count(again), c.budget) << c.name;

        cursor.insertBlock();
        QBuffer beyond;
        beyond.open(QIODevice::WriteOnly);
        try {
            sheet.putXml(beyond, QSize(96, 96));
            ADD_FAILURE() << c.name << ": a sheet beyond the budget was written";
        } catch (IOException const& e) {
            EXPECT_EQ(e.message().toStdString(), c.refusal.toStdString()) << c.name;
        }
        EXPECT_TRUE(beyond.data().isEmpty()) << c.name;
    }
}

// Characters count as QTextDocument counts them, each paragraph's end
// included: a sheet of exactly the budget is read, one character more is
// refused and leaves nothing behind. A run far beyond the budget is refused
// before it is read whole.
TEST(SheetBudget, ASheetHoldsAtMostItsBudgetOfCharacters)
{
    ASSERT_EQ(Sheet::kMaxSheetCharacters, 4194304);
    int const n = Sheet::kMaxSheetCharacters;
    auto run = [](qint64 size, char const* unit = "y") {
        return "<p><s>" + QByteArray(unit).repeated(int(size)) + "</s></p>";
    };
    struct Case {
        char const* name;
        QByteArray body;
        qint64 refusedAt;  // 0: read; -1: refused, at least the budget
    } const cases[] = {
        {"one run up to the budget", run(n - 1), 0},
        {"one character beyond", run(n), n + 1},
        {"two paragraphs up to the budget", run(n - 3) + kLetter, 0},
        {"two paragraphs beyond", run(n - 3) + run(2), n + 1},
        {"lines up to the budget", "<p><s>" + (QByteArray(63, 'y') + '\n').repeated(n / 64).left(n - 1) + "</s></p>", 0},
        {"lines beyond", "<p><s>" + (QByteArray(63, 'y') + '\n').repeated(n / 64) + "</s></p>", n + 1},
        {"two-byte letters beyond", run(n, "\xc3\xa9"), n + 1},
        {"a run far beyond", run(4 * qint64(n)), -1},
    };
    for (Case const& c : cases) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        QString const refusal = readSheet(sheet, sheetOf(c.body));
        if (c.refusedAt == 0) {
            EXPECT_TRUE(refusal.isEmpty()) << c.name << ": " << refusal.toStdString();
            EXPECT_EQ(sheet.characterCount(), n) << c.name;
            continue;
        }
        if (c.refusedAt > 0) {
            EXPECT_EQ(refusal.toStdString(), charactersRefusal(c.refusedAt).toStdString()) << c.name;
        } else {
            QRegularExpressionMatch const m =
                QRegularExpression(QStringLiteral("^The sheet holds (\\d+) characters or more; "))
                    .match(refusal);
            EXPECT_TRUE(m.hasMatch()) << c.name << ": " << refusal.toStdString();
            EXPECT_GT(m.captured(1).toLongLong(), n) << c.name;
        }
        EXPECT_TRUE(sheet.toPlainText().isEmpty()) << c.name;
    }

}

// A table of one cell given a million cells more: the extra cells are
// dropped with their content and a warning, the table keeps its one cell
// and what follows it is read as usual.
TEST(SheetBudget, CellsBeyondATablesSizeAreDropped)
{
    struct Case {
        char const* name;
        QByteArray rows;
        qint64 dropped;
    } const cases[] = {
        {"a million more in its row",
         "<tr>" + QByteArray("<td><p><s>kept</s></p></td>") + QByteArray("<td><p><s>more</s></p></td>").repeated(1000000) +
             "</tr>",
         1000000},
        {"rows beyond, with tables in them",
         "<tr><td><p><s>kept</s></p></td></tr>" +
             QByteArray("<tr><td><table rows=\"2\" cols=\"2\"></table><p><s>more</s></p></td></tr>").repeated(3),
         3},
    };
    for (Case const& c : cases) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        WarningCatcher warnings;
        QString const refusal =
            readSheet(sheet, sheetOf("<table rows=\"1\" cols=\"1\">" + c.rows + "</table><p><s>after</s></p>"), kPage);
        EXPECT_TRUE(refusal.isEmpty()) << c.name << ": " << refusal.toStdString();
        QList<QTextTable*> const tables = sheet.findChildren<QTextTable*>();
        ASSERT_EQ(tables.size(), 1) << c.name;
        QTextTableCell const cell = tables[0]->cellAt(0, 0);
        QTextCursor inCell = cell.firstCursorPosition();
        inCell.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        EXPECT_EQ(inCell.selectedText().toStdString(), "kept") << c.name;
        EXPECT_FALSE(sheet.toPlainText().contains(QStringLiteral("more"))) << c.name;
        EXPECT_TRUE(sheet.toPlainText().endsWith(QStringLiteral("after"))) << c.name;
        EXPECT_EQ(warnings.messages,
                  QStringList({QStringLiteral("notebook sheet: invalid table cell"),
                               QStringLiteral("notebook sheet: %1 cells beyond the table's size dropped")
                                   .arg(c.dropped)}))
            << c.name;
    }
}

// Under a limit on the address space a sheet that would need more than is
// left is refused with a message before anything runs out; nothing of it
// stays, and a small sheet is still read and laid out there.
TEST(SheetBudget, ASheetBeyondTheMemoryLeftIsRefused)
{
#ifdef KALIX_NO_MEMORY_LIMIT
    GTEST_SKIP() << "needs a limit on the address space";
#endif
    // Two tables of 256 x 256 cells: within the budgets, about 130 MiB.
    QByteArray const large = sheetOf(QByteArray("<table rows=\"256\" cols=\"256\"></table>").repeated(2));
    QByteArray const small = sheetOf(kLetter.repeated(100));
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QString refusal, smallRefusal;
    {
        AddressSpaceLimit limit(64u << 20);
        ASSERT_TRUE(limit.isSet());
        refusal = readSheet(sheet, large, kPage);
        EXPECT_TRUE(sheet.findChildren<QTextTable*>().isEmpty());
        smallRefusal = readSheet(sheet, small, kPage);
        EXPECT_GT(sheet.documentLayout()->documentSize().height(), 0);
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^The sheet needs (\\d+) MiB of memory or more; only (\\d+) MiB are left\\.$"))
                    .match(refusal)
                    .hasMatch())
        << refusal.toStdString();
    EXPECT_TRUE(smallRefusal.isEmpty()) << smallRefusal.toStdString();
    EXPECT_EQ(sheet.blockCount(), 100);
    // Without the limit the large sheet is read.
    EXPECT_TRUE(readSheet(sheet, large, kPage).isEmpty());
    EXPECT_EQ(Sheet::tableCellCount(&sheet), Sheet::kMaxSheetTableCells);
}
