// Sheets refused as a whole: beyond what a sheet may hold, or beyond the
// memory the process may still take. Reading drops what was read of such a
// sheet unseen; saving writes nothing.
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

// More characters than Sheet::kMaxSheetCharacters.
class SheetCharactersRefused : public SheetRefused {
public:
    explicit SheetCharactersRefused(qint64 characters) : mCharacters(characters) {}
    QString message() const override;

private:
    qint64 mCharacters;
};

// A sheet that needs about needed bytes (0: not known) where room bytes are
// left (-1: no limit).
class SheetMemoryRefused : public SheetRefused {
public:
    SheetMemoryRefused(qint64 needed, qint64 room) : mNeeded(needed), mRoom(room) {}
    QString message() const override;

private:
    qint64 mNeeded;
    qint64 mRoom;
};

namespace Sheet {
// Bytes the process may still map below its limits on address space and on
// data; -1 when neither is set.
qint64 addressRoom();
}  // namespace Sheet

#endif
