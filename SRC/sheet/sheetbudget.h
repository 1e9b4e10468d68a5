// Sheets refused as a whole: beyond what a sheet may hold. Reading drops
// what was read of such a sheet unseen; saving writes nothing.
#ifndef KALIX_SHEET_SHEETBUDGET_H
#define KALIX_SHEET_SHEETBUDGET_H

#include "sheetio/ioexception.h"

#include <QtGlobal>

class SheetRefused : public IOException {
public:
    SheetRefused() : IOException(IOException::BadFormat) {}
};

// More blocks than Sheet::kMaxSheetBlocks; blocks is how many it holds or
// would hold at least.
class SheetBlocksRefused : public SheetRefused {
public:
    explicit SheetBlocksRefused(qint64 blocks) : mBlocks(blocks) {}
    QString message() const override;

private:
    qint64 mBlocks;
};

// More cells than Sheet::kMaxSheetTableCells in all.
class SheetCellsRefused : public SheetRefused {
public:
    explicit SheetCellsRefused(qint64 cells) : mCells(cells) {}
    QString message() const override;

private:
    qint64 mCells;
};

#endif
