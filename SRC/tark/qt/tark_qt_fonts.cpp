#include "tark/qt/tark_qt_canvas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace Tark {

namespace {

// Where the math fonts may be: the installed tree next to the program, then
// the build tree.
QStringList font_dirs()
{
    QStringList dirs;
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + "/../share/kalix/fonts";
#ifdef KXTARK_FONT_BUILD_DIR
    dirs << QString::fromLocal8Bit(KXTARK_FONT_BUILD_DIR);
#endif
    return dirs;
}

bool add_font(QString const& file, QString const& family)
{
    if (QFontDatabase().families().contains(family))
        return true;
    for (QString const& dir : font_dirs()) {
        QString const path = QDir(dir).filePath(file);
        if (!QFile::exists(path))
            continue;
        int const id = QFontDatabase::addApplicationFont(path);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family))
            return true;
    }
    return false;
}

} // namespace

bool register_math_fonts()
{
    bool const ext = add_font("QVMathExt.ttf", "QV Math Ext");
    bool const open = add_font("QVMathOpenFace.ttf", "QV Math Open Face");
    return ext && open;
}

} // namespace Tark
