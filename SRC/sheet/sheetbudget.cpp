/*
 * Words the refusals of sheets that are too large and measures the memory the process may still
 * map. The count messages set the number carried by the exception beside the fixed limit. A
 * negative room means no known limit, both in the result of addressRoom and in the memory message.
 */
#include "sheet/sheetbudget.h"

#include "sheet/sheetdocument.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Looks texts up in the "IOException" context, so their translations belong there.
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

QString SheetCharactersRefused::message() const
{
    return tr("The sheet holds %1 characters or more; a sheet may hold at most %2 characters.")
        .arg(mCharacters)
        .arg(Sheet::kMaxSheetCharacters);
}

QString SheetMemoryRefused::message() const
{
    qint64 const mib = 1 << 20;
    if (mRoom < 0)
        return tr("There is not enough memory to open the sheet.");
    if (mNeeded <= 0)
        return tr("The sheet needs more memory than the %1 MiB left.").arg(mRoom / mib);
    // The need is rounded up and the room down: 2097153 bytes needed show as 3 MiB, 2097151 bytes
    // left as 1 MiB.
    return tr("The sheet needs %1 MiB of memory or more; only %2 MiB are left.")
        .arg((mNeeded + mib - 1) / mib)
        .arg(mRoom / mib);
}

qint64 Sheet::addressRoom()
{
    // Pages mapped in all and pages of data, as the limits count them.
    unsigned long long mapped = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
    // The file counts in pages. Unless all six numbers are read, usage counts as 0 and the whole
    // limit as room.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &mapped, &resident, &shared, &text,
                        &library, &data) != 6)
            mapped = data = 0;
        std::fclose(statm);
    }
    long const pageSize = sysconf(_SC_PAGESIZE);
    qint64 const page = pageSize > 0 ? pageSize : 4096;
    qint64 room = -1;
    struct Limit {
        int resource;
        qint64 used;
    };
    for (Limit const limit :
         {Limit{RLIMIT_AS, qint64(mapped) * page}, Limit{RLIMIT_DATA, qint64(data) * page}}) {
        struct rlimit r {};
        if (getrlimit(limit.resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
            continue;
        // Held at 0 when usage is above the limit, since a negative value would read as no limit.
        // The smaller remainder wins: 300 and 200 bytes left give 200.
        qint64 const left = std::max<qint64>(0, qint64(r.rlim_cur) - limit.used);
        room = room < 0 ? left : std::min(room, left);
    }
    return room;
}
