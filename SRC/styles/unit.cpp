/*
 * Names, formats and converts lengths in px, pt, mm and in; the conversions switch on mCode and
 * rest on one inch being 72 pt, 25.4 mm, 1440 twips or dpi pixels.
 */
#include "unit.h"

#include <QCoreApplication>

QStringList const& Unit::names()
{
    // Built once, on the first call, so the names keep the language active at that moment; the
    // order must match the Code values, since name() indexes the list with mCode.
    static QStringList const list = {
        QCoreApplication::translate("Unit", "px"),
        QCoreApplication::translate("Unit", "pt"),
        QCoreApplication::translate("Unit", "mm"),
        QCoreApplication::translate("Unit", "in"),
    };
    return list;
}

QString Unit::name() const
{
    QStringList const& list = names();
    return mCode >= 0 && mCode < list.size() ? list.at(mCode) : QString();
}

QString Unit::format(double value) const
{
    return QString::number(value, 'f', mCode == in ? 3 : 2);
}

double Unit::toPx(double value, int dpi) const
{
    switch (mCode) {
    case px:
        return value;
    case pt:
        // 36 pt at 96 dpi gives 36 * 96 / 72 = 48 px; value is a double, so the division keeps its
        // fraction.
        return value * dpi / 72;
    case mm:
        return value * dpi / 25.4;
    case in:
        return value * dpi;
    default:
        return 0;
    }
}

double Unit::fromPx(double pixels, int dpi) const
{
    switch (mCode) {
    case px:
        return pixels;
    case pt:
        return pixels * 72 / dpi;
    case mm:
        return pixels * 25.4 / dpi;
    case in:
        return pixels / dpi;
    default:
        return 0;
    }
}

double Unit::toTwips(double value, int dpi) const
{
    switch (mCode) {
    case px:
        return value * 1440 / dpi;
    case pt:
        return value * 20;
    case mm:
        return value * 1440 / 25.4;
    case in:
        return value * 1440;
    default:
        return 0;
    }
}

double Unit::fromTwips(double twips, int dpi) const
{
    switch (mCode) {
    case px:
        return twips * dpi / 1440;
    case pt:
        return twips / 20;
    case mm:
        return twips * 25.4 / 1440;
    case in:
        return twips / 1440;
    default:
        return 0;
    }
}
