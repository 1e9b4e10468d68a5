#include "sheet/sheetbudget.h"

#include "sheet/sheetdocument.h"

#include <QCoreApplication>

namespace {

QString tr(char const* text)
{
    return QCoreApplication::translate("IOException", text);
}

}  // namespace

QString SheetBlocksRefused::message() const
{
    return tr("The sheet holds %1 paragraphs or more; a sheet may hold at most %2 paragraphs, "
              "table cells included.")
        .arg(mBlocks)
        .arg(Sheet::kMaxSheetBlocks);
}

QString SheetCellsRefused::message() const
{
    return tr("The sheet's tables hold %1 cells or more; the tables of a sheet may hold at most "
              "%2 cells in all.")
        .arg(mCells)
        .arg(Sheet::kMaxSheetTableCells);
}
