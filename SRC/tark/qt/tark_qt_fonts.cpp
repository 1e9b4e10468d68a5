/*
 * Looks for two font files in a list of folders and registers each with Qt, unless its family is
 * already known.
 */
#include "tark/qt/tark_qt_canvas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace Tark {

namespace {

// Where the math fonts may be: the given folder, the installation tree
// around the program (<root>/linux/bin beside <root>/share/fonts), then the
// build's stage.
QStringList font_dirs(QString const& first)
{
    QStringList dirs;
    if (!first.isEmpty())
        dirs << first;
    // applicationDirPath() needs an application object; without one this folder is left out.
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + "/../../share/fonts";
#ifdef KXTARK_FONT_BUILD_DIR
    dirs << QString::fromLocal8Bit(KXTARK_FONT_BUILD_DIR);
#endif
    return dirs;
}

bool add_font(QString const& file, QString const& family, QString const& first)
{
    // A known family ends the search, so a repeated call does not load the file again.
    if (QFontDatabase().families().contains(family))
        return true;
    for (QString const& dir : font_dirs(first)) {
        QString const path = QDir(dir).filePath(file);
        if (!QFile::exists(path))
            continue;
        int const id = QFontDatabase::addApplicationFont(path);
        // A file counts if it loads and really holds the family; otherwise the next folder is
        // tried.
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family))
            return true;
    }
    return false;
}

}  // namespace

bool register_math_fonts(QString const& dir)
{
    // Both fonts are tried before the results are combined, so a missing first one does not stop
    // the second.
    bool const ext = add_font("QVMathExt.ttf", "QV Math Ext", dir);
    bool const open = add_font("QVMathOpenFace.ttf", "QV Math Open Face", dir);
    return ext && open;
}

}  // namespace Tark
